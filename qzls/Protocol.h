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

#include "qzls/Analysis.h"
#include "qzls/Document.h"
#include "qzls/JsonWriter.h"
#include "qzls/PullDiagnostics.h"

namespace Vastrel::Qzls {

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
    TextRange range;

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

// The semantic tokens of the bytes `span` of a document, collected while they are encoded, so that
// the answer is written in one pass over the text.
struct SemanticTokens {
    const Document& document;
    ColumnUnit unit;
    ByteSpan span;
};

struct PublishDiagnosticsParams {
    std::string_view uri;
    std::int64_t version;
    std::span<const LexicalDiagnostic> diagnostics;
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

void Encode(JsonWriter& out, const LinePosition& position);
void Encode(JsonWriter& out, const TextRange& range);
void Encode(JsonWriter& out, std::nullptr_t);
void Encode(JsonWriter& out, const EncodedJson& value);
void Encode(JsonWriter& out, const InitializeResult& result);
// The data array relative token by token, as the protocol encodes it.
void Encode(JsonWriter& out, const SemanticTokens& tokens);
void Encode(JsonWriter& out, const std::vector<FoldingRange>& ranges);
void Encode(JsonWriter& out, const PublishDiagnosticsParams& params);
// The diagnostics array, as publishDiagnostics and every report carry it.
void EncodeDiagnostics(JsonWriter& out, std::span<const LexicalDiagnostic> diagnostics);
void Encode(JsonWriter& out, const DocumentDiagnosticReport& result);
void Encode(JsonWriter& out, const WorkspaceDiagnosticReport& result);
void Encode(JsonWriter& out, const WatchedFilesRegistration& params);

}  // namespace Vastrel::Qzls
