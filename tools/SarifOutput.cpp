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
#include <vector>

#include "common/FileUri.h"
#include "common/JsonWriter.h"
#include "diagnostics/SourcePositions.h"
#include "tools/Output.h"

namespace Vastrel::Qzlex {

using Common::JsonWriter;
using Diagnostics::ColumnUnit;
using Diagnostics::LineBreaks;
using Diagnostics::PositionCursor;
using Diagnostics::PositionRules;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;

namespace Internal {
namespace {

using Layout = JsonWriter::Layout;

constexpr std::string_view sourceRoot = "%SRCROOT%";

// SARIF counts lines as editors do: a line ends at "\n", "\r\n" or a lone "\r".
constexpr PositionRules regionRules{LineBreaks::AnyBreak, ColumnUnit::Utf16, 1};

struct ArtifactUri {
    std::string uri;
    bool underRoot;  // relative to %SRCROOT%
};

// The URI of a file named by `path`, as given, with `root` the absolute working directory (empty when
// unknown, and then a relative path stays relative to %SRCROOT% without saying where that is).
ArtifactUri UriOf(std::string_view path, const std::filesystem::path& root) {
    const std::filesystem::path given(path);
    if (!given.is_absolute() && root.empty()) {
        return {Common::UriReferenceOfPath(given.lexically_normal().string()), true};
    }
    const std::filesystem::path absolute = (given.is_absolute() ? given : root / given).lexically_normal();
    const std::filesystem::path relative = absolute.lexically_relative(root);
    const bool under = !root.empty() && !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
    if (under) {
        return {Common::UriReferenceOfPath(relative.string()), true};
    }
    return {Common::FileUriOfPath(absolute.string()), false};
}

std::filesystem::path WorkingDirectory() {
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    return failure ? std::filesystem::path() : directory.lexically_normal();
}

// {"uri":...,"uriBaseId":"%SRCROOT%"} or {"uri":"file:///..."}
std::string ArtifactLocation(const ArtifactUri& artifact) {
    std::string location;
    JsonWriter writer(location);
    writer.BeginObject().Key("uri").String(artifact.uri);
    if (artifact.underRoot) {
        writer.Key("uriBaseId").String(sourceRoot);
    }
    writer.EndObject();
    return location;
}

// {"startLine":L,"startColumn":C,"endLine":M,"endColumn":E}
void WriteRegion(JsonWriter& writer, SourcePosition start, SourcePosition end) {
    const std::array<std::pair<std::string_view, std::uint32_t>, 4> fields{{
        {"startLine", start.line},
        {"startColumn", start.column},
        {"endLine", end.line},
        {"endColumn", end.column},
    }};
    writer.BeginObject();
    for (const auto& [key, value] : fields) {
        writer.Key(key).Number(value);
    }
    writer.EndObject();
}

// {"id":...,"shortDescription":{"text":...},"defaultConfiguration":{"level":"error"}}
void WriteRule(JsonWriter& writer, LexerError::Reason reason) {
    writer.BeginObject()
        .Key("id")
        .String(QZV::Lexer::LexerErrorReasonName(reason))
        .Key("shortDescription")
        .BeginObject()
        .Key("text")
        .String(QZV::Lexer::LexerErrorReasonDescription(reason))
        .EndObject()
        .Key("defaultConfiguration")
        .BeginObject()
        .Key("level")
        .String("error")
        .EndObject()
        .EndObject();
}

void WriteTool(JsonWriter& writer, ToolInformation tool) {
    writer.Key("tool").BeginObject(Layout::Indented).Key("driver").BeginObject(Layout::Indented);
    writer.Key("name").String("qzlex").Key("version").String(tool.version);
    writer.Key("informationUri").String(tool.informationUri);
    writer.Key("rules").BeginArray(Layout::Indented);
    // A reason's value is its rule's index.
    for (std::uint32_t value = 0; value < QZV::Lexer::errorReasonCount; ++value) {
        WriteRule(writer, static_cast<LexerError::Reason>(value));
    }
    writer.EndArray().EndObject().EndObject();
}

// {"%SRCROOT%": {"uri":"file:///.../"}}: the working directory, as a folder.
void WriteSourceRoot(JsonWriter& writer, const std::filesystem::path& root) {
    std::string rootUri = Common::FileUriOfPath(root.string());
    if (rootUri.back() != '/') {
        rootUri += '/';
    }
    writer.Key("originalUriBaseIds").BeginObject(Layout::Spaced).Key(sourceRoot);
    writer.BeginObject().Key("uri").String(rootUri).EndObject().EndObject();
}

// The log up to the opening of the run's results.
void WriteLogStart(JsonWriter& writer, ToolInformation tool, const std::filesystem::path& root) {
    writer.BeginObject(Layout::Indented)
        .Key("$schema")
        .String("https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json")
        .Key("version")
        .String("2.1.0")
        .Key("runs")
        .BeginArray(Layout::Indented)
        .BeginObject(Layout::Indented);
    WriteTool(writer, tool);
    if (!root.empty()) {
        WriteSourceRoot(writer, root);
    }
    writer.Key("columnKind").String("utf16CodeUnits").Key("results").BeginArray(Layout::Indented);
}

class SarifOutput final : public OutputFormat {
public:
    SarifOutput(OutputBuffer& out, ToolInformation tool)
        : out(out), writer(out.Text()), root(WorkingDirectory()), cursor(std::string_view(), regionRules) {
        WriteLogStart(writer, tool, root);
        out.Collected();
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

        writer.BeginObject()
            .Key("ruleId")
            .String(QZV::Lexer::LexerErrorReasonName(error.reason))
            .Key("ruleIndex")
            .Number(error.reason)
            .Key("level")
            .String("error");
        WriteMessage(writer, report.message);
        BeginPhysicalLocation(writer).Key("region");
        WriteRegion(writer, start, end);
        EndPhysicalLocation(writer).EndObject();
        out.Collected();
    }

    void Unreadable(std::string_view /*reason*/, std::string_view message) override {
        std::string& notification = notifications.emplace_back();
        JsonWriter notificationWriter(notification);
        notificationWriter.BeginObject().Key("level").String("error");
        WriteMessage(notificationWriter, "cannot read '" + path + "': " + std::string(message));
        EndPhysicalLocation(BeginPhysicalLocation(notificationWriter)).EndObject();
    }

    void FileEnds() override {}

    void RunEnds() override {
        writer.EndArray().Key("invocations").BeginArray(Layout::Indented).BeginObject(Layout::Indented);
        writer.Key("executionSuccessful").Bool(notifications.empty());
        if (!notifications.empty()) {
            writer.Key("toolExecutionNotifications").BeginArray(Layout::Indented);
            for (const std::string& notification : notifications) {
                writer.Raw(notification);
            }
            writer.EndArray();
        }
        writer.EndObject().EndArray();              // the invocations
        writer.EndObject().EndArray().EndObject();  // the run, the runs and the log
        out.Append("\n");
    }

private:
    static void WriteMessage(JsonWriter& writer, std::string_view text) {
        writer.Key("message").BeginObject().Key("text").String(text).EndObject();
    }

    // "locations":[{"physicalLocation":{"artifactLocation":{...} and what the location adds
    JsonWriter& BeginPhysicalLocation(JsonWriter& writer) const {
        return writer.Key("locations")
            .BeginArray()
            .BeginObject()
            .Key("physicalLocation")
            .BeginObject()
            .Key("artifactLocation")
            .Raw(location);
    }
    static JsonWriter& EndPhysicalLocation(JsonWriter& writer) { return writer.EndObject().EndObject().EndArray(); }

    OutputBuffer& out;
    JsonWriter writer;
    const std::filesystem::path root;
    std::string location;  // the artifact location of the current file
    std::string path;      // its path as given
    std::string_view source;
    PositionCursor cursor;
    std::vector<std::string> notifications;  // of files that could not be read, as JSON objects
};

}  // namespace
}  // namespace Internal

std::unique_ptr<OutputFormat> MakeSarifOutput(OutputBuffer& out, ToolInformation tool) {
    return std::make_unique<Internal::SarifOutput>(out, tool);
}

}  // namespace Vastrel::Qzlex
