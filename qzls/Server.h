#pragma once

// The language server's protocol logic: one message body in, its answers and notifications out,
// with the lifecycle, the open documents and a handler for each method. No input or output of its
// own, so that tests and fuzzers drive it directly.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qzls/Document.h"
#include "qzls/Protocol.h"
#include "qzls/SemanticTokens.h"
#include "qzls/rpc/MessageHandler.h"

namespace Vastrel::Qzls {

// The project's version, as `qzls --version` and the initialize answer give it.
const char* Version();

struct Message;
struct ClientResponse;

namespace ErrorCode {
// The protocol's own code beside those of JSON-RPC: a request before initialize.
inline constexpr int serverNotInitialized = -32002;
}  // namespace ErrorCode

class Server final : public MessageHandler {
public:
    // `send` takes each outgoing message body; `log` each line for standard error, without its line feed.
    using Sink = std::function<void(std::string_view)>;
    // `forcedUnit`, when set, is the position encoding of every session, whatever the client offers.
    Server(Sink send, Sink log, std::optional<ColumnUnit> forcedUnit = std::nullopt);

    void HandleMessage(std::string_view body) override;

    // Whether the `exit` notification came; nothing is handled after it.
    [[nodiscard]] bool Exited() const override { return state == State::Exited; }
    // For `exit` or for the end of the input: 0 after a `shutdown` request, 1 without one.
    [[nodiscard]] int ExitStatus() const override { return shutdownReceived ? 0 : 1; }

    [[nodiscard]] std::size_t OpenDocumentCount() const { return documents.size(); }

private:
    friend struct MethodTable;  // the methods answered, each with its handler (Server.cpp)
    using Documents = std::map<std::string, std::unique_ptr<Document>, std::less<>>;

    enum class State : std::uint8_t { Uninitialized, Running, ShutDown, Exited };

    void HandleRequest(const Message& message);
    void HandleNotification(const Message& message);

    // The handlers, each over its method's typed params (a request about a document gets the open
    // document first); a fault in them throws InvalidParams.
    EncodedJson Initialize(const InitializeParams& params);
    std::nullptr_t Shutdown(const NoParams& params);
    SemanticTokensAnswer SemanticTokensFull(const Document& document, const TextDocumentParams& params);
    SemanticTokens SemanticTokensRange(const Document& document, const SemanticTokensRangeParams& params);
    std::vector<FoldingRange> FoldingRanges(const Document& document, const TextDocumentParams& params);
    void DidOpen(DidOpenTextDocumentParams params);
    void DidChange(const DidChangeTextDocumentParams& params);
    void DidClose(const TextDocumentParams& params);
    CodeActions QuickFixes(const Document& document, const CodeActionParams& params);
    SemanticTokensAnswer SemanticTokensDelta(const Document& document, const SemanticTokensDeltaParams& params);
    // Completion, occurrences, references, rename and selection ranges (ServerNavigation.cpp).
    Completion Complete(const Document& document, const TextDocumentPositionParams& params);
    DocumentHighlights Highlight(const Document& document, const TextDocumentPositionParams& params);
    Locations References(const Document& document, const TextDocumentPositionParams& params);
    RenamePlaceholder PrepareRename(const Document& document, const TextDocumentPositionParams& params);
    WorkspaceEdit Rename(const Document& document, const RenameParams& params);
    SelectionRanges SelectionRange(const Document& document, const SelectionRangeParams& params);
    // The byte index of a position in the document; InvalidParams beyond its last line.
    [[nodiscard]] std::uint32_t IndexOf(const Document& document, LinePosition position) const;
    DocumentDiagnosticReport DocumentDiagnostic(const Document& document, const DocumentDiagnosticParams& params);
    WorkspaceDiagnosticReport WorkspaceDiagnostic(const WorkspaceDiagnosticParams& params);
    void Initialized(const NoParams& params);
    void DidChangeWatchedFiles(const DidChangeWatchedFilesParams& params);

    // The open document of the URI; InvalidParams when there is none.
    [[nodiscard]] Documents::iterator FindDocument(const std::string& uri);
    void PublishDiagnostics(const std::string& uri, const Document* document, std::int64_t version);
    // What a document reports, published or asked for.
    [[nodiscard]] std::vector<LexicalDiagnostic> DiagnosticsOf(const Document& document) const;

    // Sends a request of the server's, with `params` encoded when there are any; the client's answer is
    // taken by HandleResponse.
    template <class Params>
    void SendRequest(std::string_view method, const Params* params);
    void HandleResponse(const ClientResponse& response);

    // Sends `body`, the head of a message from JsonRpc.h, with `value` encoded after it.
    template <class Value>
    void SendEncoded(std::string body, const Value& value);
    void SendError(std::string_view id, int code, std::string_view text);
    void Log(std::string_view line) { log(line); }

    Sink send;
    Sink log;
    State state = State::Uninitialized;
    bool shutdownReceived = false;
    ColumnUnit unit = ColumnUnit::Utf16;
    Documents documents;
    std::optional<ColumnUnit> forcedUnit;
    bool documentChanges = false;  // whether the client takes a rename as versioned documentChanges
    // The last semantic tokens answered for each open document, for a delta against them.
    SemanticTokenResults tokenResults;
    InitializeParams client;  // what the client offered
    std::int64_t lastRequestId = 0;
    std::set<std::string, std::less<>> awaitedResponses;  // the ids of the requests sent, as JSON text
};

}  // namespace Vastrel::Qzls
