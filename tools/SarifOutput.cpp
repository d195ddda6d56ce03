// qzlex's SARIF 2.1.0 format: one log with one run for all files. The tool names a rule for each lexical
// error reason; each lexical error is a result at a region, the bytes that the error covers
// (QZV::Lexer::OffendingRange), whose columns count UTF-16 code units (SARIF's default column kind); a
// file that cannot be read is a tool execution notification. Files under the working directory are
// named by URIs relative to %SRCROOT%, the others by absolute file: URIs.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "diagnostics/Hex.h"
#include "diagnostics/JsonString.h"
#include "diagnostics/SourcePositions.h"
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

// {"startLine":L,"startColumn":C,"endLine":M,"endColumn":E}
void AppendRegion(std::string& out, SourcePosition start, SourcePosition end) {
    const std::array<std::pair<std::string_view, std::uint32_t>, 4> fields{{
        {"startLine", start.line},
        {"startColumn", start.column},
        {"endLine", end.line},
        {"endColumn", end.column},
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
    // A reason's value is its rule's index.
    for (std::uint32_t value = 0; value < QZV::Lexer::errorReasonCount; ++value) {
        const auto reason = static_cast<LexerError::Reason>(value);
        log += value == 0 ? "\n            " : ",\n            ";
        log += R"({"id":)";
        AppendJsonString(log, QZV::Lexer::LexerErrorReasonName(reason));
        log += R"(,"shortDescription":{"text":)";
        AppendJsonString(log, QZV::Lexer::LexerErrorReasonDescription(reason));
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
        const SourcePosition start = cursor.At(report.covered.begin);
        const SourcePosition end = cursor.At(report.covered.end);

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
        AppendRegion(text, start, end);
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
