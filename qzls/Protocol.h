#pragma once

// The language server protocol's values as the server sees them: the typed parameters of each method,
// each type decoded once from a message's params by its `Decode` (a fault in them throws InvalidParams,
// the -32602 answer), and the encoders of results and notifications, which append straight into the
// outgoing text.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/JsonWriter.h"
#include "qzls/Analysis.h"
#include "qzls/DiagnosticEncoders.h"
#include "qzls/Document.h"
#include "qzls/Navigation.h"
#include "qzls/PullDiagnostics.h"
#include "qzls/QuickFixes.h"

namespace Vastrel::Qzls {

using Common::JsonWriter;

// Params that a method cannot use; the text says what is wrong with them.
class InvalidParams : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// For a method whose params are not looked at.
struct NoParams {
    static NoParams Decode(const nlohmann::json& /*params*/) { return {}; }
};

struct InitializeParams {
    std::vector<std::string> positionEncodings;  // capabilities.general.positionEncodings, its strings
    bool documentChanges = false;                // capabilities.workspace.workspaceEdit.documentChanges
    bool pullDiagnostics = false;                // capabilities.textDocument.diagnostic is there
    bool watchedFilesRegistration = false;       // capabilities.workspace.didChangeWatchedFiles.dynamicRegistration
    bool diagnosticRefresh = false;              // capabilities.workspace.diagnostics.refreshSupport
    // The URIs of workspaceFolders, or rootUri when there are none.
    std::vector<std::string> workspaceFolders;

    static InitializeParams Decode(const nlohmann::json& params);
};

struct TextDocumentIdentifier {
    std::string uri;
};

// The params of a method about one document and nothing else (semanticTokens/full, foldingRange,
// didClose).
struct TextDocumentParams {
    TextDocumentIdentifier textDocument;

    static TextDocumentParams Decode(const nlohmann::json& params);
};

struct SemanticTokensRangeParams {
    TextDocumentIdentifier textDocument;
    TextRange range{};

    static SemanticTokensRangeParams Decode(const nlohmann::json& params);
};

struct TextDocumentItem {
    std::string uri;
    std::string text;
    std::int64_t version;
};

struct DidOpenTextDocumentParams {
    TextDocumentItem textDocument;

    static DidOpenTextDocumentParams Decode(const nlohmann::json& params);
};

struct VersionedTextDocumentIdentifier {
    std::string uri;
    std::int64_t version;
};

struct DidChangeTextDocumentParams {
    VersionedTextDocumentIdentifier textDocument;
    std::vector<TextChange> contentChanges;

    static DidChangeTextDocumentParams Decode(const nlohmann::json& params);
};

// What the initialize answer announces; each flag is set by the methods that provide it.
struct ServerCapabilities {
    ColumnUnit positionEncoding = ColumnUnit::Utf16;
    bool openClose = false;
    bool incrementalChange = false;
    bool semanticTokensFull = false;
    bool semanticTokensRange = false;
    bool foldingRange = false;
    bool codeAction = false;  // of the kind quickfix only
    bool completion = false;
    bool documentHighlight = false;
    bool references = false;
    bool rename = false;
    bool selectionRange = false;
    bool semanticTokensDelta = false;
    bool diagnostic = false;
};

struct InitializeResult {
    ServerCapabilities capabilities;
    std::string_view name;
    std::string_view version;
};

// A value that is JSON text already, such as an answer encoded once and sent again and again.
struct EncodedJson {
    std::string_view text;
};

struct PublishDiagnosticsParams {
    std::string_view uri;
    std::int64_t version;
    std::span<const LexicalDiagnostic> diagnostics;
};

// window/showMessage's params.
struct ShowMessageParams {
    enum class Type : std::uint8_t { Error = 1, Warning = 2, Info = 3, Log = 4 };
    Type type;
    std::string_view message;
};

// A position in one document: completion, documentHighlight, references and prepareRename.
struct TextDocumentPositionParams {
    TextDocumentIdentifier textDocument;
    LinePosition position{};

    static TextDocumentPositionParams Decode(const nlohmann::json& params);
};

struct RenameParams {
    TextDocumentIdentifier textDocument;
    LinePosition position;
    std::string newName;

    static RenameParams Decode(const nlohmann::json& params);
};

struct SelectionRangeParams {
    TextDocumentIdentifier textDocument;
    std::vector<LinePosition> positions;

    static SelectionRangeParams Decode(const nlohmann::json& params);
};

struct SemanticTokensDeltaParams {
    TextDocumentIdentifier textDocument;
    std::string previousResultId;

    static SemanticTokensDeltaParams Decode(const nlohmann::json& params);
};

struct DocumentHighlights {
    std::vector<TextRange> ranges;
};

struct Locations {
    std::string uri;
    std::vector<TextRange> ranges;
};

// prepareRename's answer: the identifier's range and text, or null.
struct RenamePlaceholder {
    std::optional<NamedRange> name;
};

// The same new text at every range of one document, as `documentChanges` of the document's version
// when there is one, else as `changes`.
struct WorkspaceEdit {
    std::string uri;
    std::optional<std::int64_t> version;
    std::vector<TextRange> ranges;
    std::string newText;
};

struct SelectionRanges {
    std::vector<std::vector<TextRange>> chains;  // each innermost first
};

struct DocumentDiagnosticParams {
    TextDocumentIdentifier textDocument;
    std::optional<std::string> previousResultId;

    static DocumentDiagnosticParams Decode(const nlohmann::json& params);
};

struct WorkspaceDiagnosticParams {
    std::vector<std::pair<std::string, std::string>> previousResultIds;  // URI and result id

    static WorkspaceDiagnosticParams Decode(const nlohmann::json& params);
};

// What the server does on a change of files needs nothing from the params but that they are sound.
struct DidChangeWatchedFilesParams {
    std::vector<std::string> changedUris;

    static DidChangeWatchedFilesParams Decode(const nlohmann::json& params);
};

// The report of one document, its items encoded already.
struct DocumentDiagnosticReport {
    DocumentReport report;
};

// The workspace report, written while the files are read.
struct WorkspaceDiagnosticReport {
    WorkspaceSources sources;
};

// client/registerCapability's params for one registration of workspace/didChangeWatchedFiles.
struct WatchedFilesRegistration {
    std::string_view id;
    std::string_view globPattern;
};

void Encode(JsonWriter& out, std::nullptr_t);
void Encode(JsonWriter& out, const EncodedJson& value);
void Encode(JsonWriter& out, const InitializeResult& result);
void Encode(JsonWriter& out, const std::vector<FoldingRange>& ranges);
void Encode(JsonWriter& out, const PublishDiagnosticsParams& params);
void Encode(JsonWriter& out, const ShowMessageParams& params);

inline constexpr std::string_view quickFixKind = "quickfix";

struct CodeActionParams {
    TextDocumentIdentifier textDocument;
    TextRange range{};
    std::optional<std::vector<std::string>> only;  // context.only: the kinds asked for

    // Whether `only` lets actions of `kind` through: it is absent, or one of its kinds is `kind` or a
    // kind above it in the dotted hierarchy ("" above all).
    [[nodiscard]] bool Accepts(std::string_view kind) const;

    static CodeActionParams Decode(const nlohmann::json& params);
};

// The quick fixes of one document, each a code action with its diagnostic and a workspace edit.
struct CodeActions {
    std::string uri;
    std::vector<QuickFix> fixes;
};

void Encode(JsonWriter& out, const CodeActions& actions);
void Encode(JsonWriter& out, const Completion& completion);
void Encode(JsonWriter& out, const DocumentHighlights& highlights);
void Encode(JsonWriter& out, const Locations& locations);
void Encode(JsonWriter& out, const RenamePlaceholder& placeholder);
void Encode(JsonWriter& out, const WorkspaceEdit& edit);
void Encode(JsonWriter& out, const SelectionRanges& ranges);
void Encode(JsonWriter& out, const DocumentDiagnosticReport& result);
void Encode(JsonWriter& out, const WorkspaceDiagnosticReport& result);
void Encode(JsonWriter& out, const WatchedFilesRegistration& params);

}  // namespace Vastrel::Qzls
