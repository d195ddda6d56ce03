// qzlex's SARIF 2.1.0 format: one log with one run for all files. The tool names a rule for each lexical
// error reason; each lexical error is a result at a region whose columns count UTF-16 code units (SARIF's
// default column kind); a file that cannot be read is a tool execution notification. Files under the
// working directory are named by URIs relative to %SRCROOT%, the others by absolute file: URIs.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "diagnostics/Hex.h"
#include "diagnostics/JsonString.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/Utf8.h"
#include "tools/Output.h"
#include "tools/OutputPieces.h"

namespace Vastrel::Qzlex {

using Diagnostics::AppendJsonString;
using Diagnostics::ColumnUnit;
using Diagnostics::LineBreaks;
using Diagnostics::PositionCursor;
using Diagnostics::PositionRules;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;

namespace Internal {
namespace {

struct Rule {
    LexerError::Reason reason;
    std::string_view description;
};

// In the order of the reasons' values, so that a reason's value is its rule's index.
constexpr std::array<Rule, 5> rules{{
    {LexerError::InvalidCharacter, "A byte that belongs to no token, outside comments and string literals."},
    {LexerError::UnterminatedStringLiteral, "A string literal that no quote closes."},
    {LexerError::UnknownSymbolOrOperand, "A run of operator characters that is no operator, such as '=-'."},
    {LexerError::TokenTooLong, "A token or a string literal's text of more than 65,535 bytes."},
    {LexerError::SourceTooLarge, "A source of 2^32 bytes or more."},
}};

constexpr bool InReasonOrder() {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].reason != i) {
            return false;
        }
    }
    return true;
}
static_assert(InReasonOrder());

constexpr std::string_view sourceRoot = "%SRCROOT%";

// SARIF counts lines as editors do: a line ends at "\n", "\r\n" or a lone "\r".
constexpr PositionRules regionRules{LineBreaks::AnyBreak, ColumnUnit::Utf16, 1};

bool IsUnreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// A path's bytes as the path of a URI: '/' and the unreserved characters kept, every other byte %XX.
std::string PercentEncoded(std::string_view path) {
    std::string uri;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) || c == '/') {
            uri += c;
        } else {
            uri += '%';
            Diagnostics::AppendHex(uri, byte, 2, Diagnostics::HexCase::Upper);
        }
    }
    return uri;
}

std::string FileUri(const std::filesystem::path& absolute) { return "file://" + PercentEncoded(absolute.string()); }

struct ArtifactUri {
    std::string uri;
    bool underRoot;  // relative to %SRCROOT%
};

// The URI of a file named by `path`, as given, with `root` the absolute working directory (empty when
// unknown, and then a relative path stays relative to %SRCROOT% without saying where that is).
ArtifactUri UriOf(std::string_view path, const std::filesystem::path& root) {
    const std::filesystem::path given(path);
    if (!given.is_absolute() && root.empty()) {
        return {PercentEncoded(given.lexically_normal().string()), true};
    }
    const std::filesystem::path absolute = (given.is_absolute() ? given : root / given).lexically_normal();
    const std::filesystem::path relative = absolute.lexically_relative(root);
    const bool under = !root.empty() && !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
    if (under) {
        return {PercentEncoded(relative.string()), true};
    }
    return {FileUri(absolute), false};
}

std::filesystem::path WorkingDirectory() {
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    return failure ? std::filesystem::path() : directory.lexically_normal();
}

// {"uri":...,"uriBaseId":"%SRCROOT%"} or {"uri":"file:///..."}
std::string ArtifactLocation(const ArtifactUri& artifact) {
    std::string location = R"({"uri":)";
    AppendJsonString(location, artifact.uri);
    if (artifact.underRoot) {
        location += R"(,"uriBaseId":)";
        AppendJsonString(location, sourceRoot);
    }
    location += '}';
    return location;
}

// A region that runs to the end of its line covers at most this many bytes: one more than a token may
// have, so that it always holds the byte that made a token too long, and the regions of the errors on a
// line of many megabytes are counted in time linear in the line.
constexpr std::uint32_t longestRegion = 65536;

// Where the offending text ends: one character, the operator run, or for a literal or a run that goes
// on, the end of its line (at most longestRegion bytes away), as the caret of a text diagnostic
// underlines it; nothing for a whole source.
std::uint32_t OffendingEnd(std::string_view source, const LexerError& error, std::uint32_t index,
                           std::uint32_t lineTextEnd) {
    switch (error.reason) {
        case LexerError::InvalidCharacter: {
            if (index >= source.size()) {
                return index;
            }
            const Diagnostics::Utf8Sequence sequence = Diagnostics::DecodeUtf8(source, index);
            return index + static_cast<std::uint32_t>(sequence.length == 0 ? 1 : sequence.length);
        }
        case LexerError::UnknownSymbolOrOperand:
            return std::min(lineTextEnd, index + static_cast<std::uint32_t>(error.info.size()));
        case LexerError::UnterminatedStringLiteral:
        case LexerError::TokenTooLong: return lineTextEnd - index > longestRegion ? index + longestRegion : lineTextEnd;
        default: return index;
    }
}

// UTF-16 code units of source[from, to), which holds no line break.
std::uint32_t Utf16Units(std::string_view source, std::uint32_t from, std::uint32_t to) {
    PositionCursor units(source.substr(from, to - from), {LineBreaks::AnyBreak, ColumnUnit::Utf16, 0});
    return units.At(to - from).column;
}

// {"startLine":L,"startColumn":C,"endLine":L,"endColumn":E}
void AppendRegion(std::string& out, SourcePosition start, std::uint32_t endColumn) {
    const std::array<std::pair<std::string_view, std::uint32_t>, 4> fields{{
        {"startLine", start.line},
        {"startColumn", start.column},
        {"endLine", start.line},
        {"endColumn", endColumn},
    }};
    char separator = '{';
    for (const auto& [key, value] : fields) {
        out += separator;
        AppendJsonString(out, key);
        out += ':';
        AppendNumber(out, value);
        separator = ',';
    }
    out += '}';
}

// The log up to the opening of the run's results.
std::string LogStart(ToolInformation tool, const std::filesystem::path& root) {
    std::string log = R"({
  "$schema": "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json",
  "version": "2.1.0",
  "runs": [
    {
      "tool": {
        "driver": {
          "name": "qzlex",
          "version": )";
    AppendJsonString(log, tool.version);
    log += R"(,
          "informationUri": )";
    AppendJsonString(log, tool.informationUri);
    log += R"(,
          "rules": [)";
    for (const Rule& rule : rules) {
        log += rule.reason == 0 ? "\n            " : ",\n            ";
        log += R"({"id":)";
        AppendJsonString(log, QZV::Lexer::LexerErrorReasonName(rule.reason));
        log += R"(,"shortDescription":{"text":)";
        AppendJsonString(log, rule.description);
        log += R"(},"defaultConfiguration":{"level":"error"}})";
    }
    log += "\n          ]\n        }\n      },\n";
    if (!root.empty()) {
        log += R"(      "originalUriBaseIds": {")";
        log += sourceRoot;
        log += R"(": {"uri":)";
        std::string rootUri = FileUri(root);
        if (rootUri.back() != '/') {
            rootUri += '/';
        }
        AppendJsonString(log, rootUri);
        log += "}},\n";
    }
    log += R"(      "columnKind": "utf16CodeUnits",
      "results": [)";
    return log;
}

class SarifOutput final : public OutputFormat {
public:
    SarifOutput(OutputBuffer& out, ToolInformation tool)
        : out(out), root(WorkingDirectory()), cursor(std::string_view(), regionRules) {
        out.Append(LogStart(tool, root));
    }

    void FileBegins(std::string_view name) override {
        location = ArtifactLocation(UriOf(name, root));
        path = name;
        source = {};
        cursor = PositionCursor(source, regionRules);
    }

    void Source(std::string_view text) override {
        source = text;
        cursor = PositionCursor(source, regionRules);
    }

    void Tokens(std::string_view /*source*/, const std::vector<QZV::Lexer::TokenSpan>& /*tokens*/) override {}

    void LexicalError(const Diagnostics::ErrorReport& report) override {
        const LexerError& error = report.error;
        const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(error.index, source.size()));
        const SourcePosition start = cursor.At(index);
        const std::uint32_t end = OffendingEnd(source, error, index, cursor.LineTextEnd());

        std::string& text = out.Text();
        text += results++ == 0 ? "\n        " : ",\n        ";
        text += R"({"ruleId":)";
        AppendJsonString(text, QZV::Lexer::LexerErrorReasonName(error.reason));
        text += R"(,"ruleIndex":)";
        AppendNumber(text, static_cast<std::uint32_t>(error.reason));
        text += R"(,"level":"error","message":{"text":)";
        AppendJsonString(text, report.message);
        text += R"(},"locations":[{"physicalLocation":{"artifactLocation":)";
        text += location;
        text += R"(,"region":)";
        AppendRegion(text, start, start.column + Utf16Units(source, index, end));
        text += "}}]}";
        out.Collected();
    }

    void Unreadable(std::string_view /*reason*/, std::string_view message) override {
        notifications += notifications.empty() ? "\n            " : ",\n            ";
        notifications += R"({"level":"error","message":{"text":)";
        AppendJsonString(notifications, "cannot read '" + path + "': " + std::string(message));
        notifications += R"(},"locations":[{"physicalLocation":{"artifactLocation":)";
        notifications += location;
        notifications += "}}]}";
    }

    void FileEnds() override {}

    void RunEnds() override {
        out.Append(results == 0 ? "],\n" : "\n      ],\n");
        out.Append(R"(      "invocations": [
        {
          "executionSuccessful": )");
        out.Append(notifications.empty() ? "true" : "false");
        if (!notifications.empty()) {
            out.Append(",\n          \"toolExecutionNotifications\": [" + notifications + "\n          ]");
        }
        out.Append("\n        }\n      ]\n    }\n  ]\n}\n");
    }

private:
    OutputBuffer& out;
    const std::filesystem::path root;
    std::string location;  // the artifact location of the current file
    std::string path;      // its path as given
    std::string_view source;
    PositionCursor cursor;
    std::size_t results = 0;
    std::string notifications;  // of files that could not be read, as JSON objects
};

}  // namespace
}  // namespace Internal

std::unique_ptr<OutputFormat> MakeSarifOutput(OutputBuffer& out, ToolInformation tool) {
    return std::make_unique<Internal::SarifOutput>(out, tool);
}

}  // namespace Vastrel::Qzlex
