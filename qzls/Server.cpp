/*
 * Turns each incoming message body into a call of a typed handler and sends back the encoded
 * result, an error or a notification. HandleMessage sorts messages into responses, requests and
 * notifications, checks them against the session's state, and finds the handler in MethodTable,
 * whose rows also decide which capabilities are announced. Handlers report bad params by throwing
 * InvalidParams; MethodTable::Run catches it, and the caller answers a request with an error but
 * only logs a notification. Initialize must come first, because it fixes the column unit and the
 * client's abilities that later handlers rely on. The open documents and the kept token results
 * are shared by the handlers, and opening or closing a document updates both together.
 */
#include "qzls/Server.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "qzls/Analysis.h"
#include "qzls/PositionEncoding.h"
#include "qzls/PullDiagnostics.h"
#include "qzls/rpc/JsonRpc.h"

#ifndef QZLS_VERSION
#error "QZLS_VERSION must be defined by the build"
#endif

namespace Vastrel::Qzls {

const char* Version() { return QZLS_VERSION; }

namespace Internal {
namespace {

// Used both for the table's row and for the state check in HandleRequest, so the two cannot drift
// apart.
constexpr std::string_view initializeMethod = "initialize";

// What a handler takes: its method's params, after the open document they name for a request about one.
template <class Handler>
struct HandlerTraits;
// Matches a non-const member function of one parameter. The parameter's const and reference are
// stripped, so a handler may take its params by value, as DidOpen does, or by reference, and
// Decode is found on the plain type either way.
template <class Result, class Params>
struct HandlerTraits<Result (Server::*)(Params)> {
    using DecodedParams = std::remove_cvref_t<Params>;
    static constexpr bool takesDocument = false;
};
// The leading const Document& is what selects this form: a handler asks for the open document just
// by declaring that parameter.
template <class Result, class Params>
struct HandlerTraits<Result (Server::*)(const Document&, Params)> {
    using DecodedParams = std::remove_cvref_t<Params>;
    static constexpr bool takesDocument = true;
};

// The bytes of a request's range; InvalidParams for a range that the document cannot hold.
ByteSpan SpanOf(const Document& document, const TextRange& range, ColumnUnit unit) {
    // The thrown problem becomes the text of the error reply, so this may only be called from a
    // handler that runs under MethodTable::Run.
    std::string problem;
    const std::optional<ByteSpan> span = document.Span(range, unit, problem);
    if (!span) {
        throw InvalidParams(problem);
    }
    return *span;
}

}  // namespace
}  // namespace Internal

// Every method the server answers: a new one is a row here and a handler over its typed params.
struct MethodTable {
    enum class Kind : std::uint8_t { Request, Notification };

    struct Row {
        std::string_view name;
        Kind kind;
        // A plain function pointer. The lambdas below capture nothing, because the handler is a
        // template argument, and so they convert to it.
        void (*handle)(Server& server, const Message& message);
        // Several rows may name the same member; didOpen and didClose both announce openClose.
        bool ServerCapabilities::*announces;  // what the initialize answer says of it; null for nothing
    };

    template <auto handler>
    static constexpr Row Request(std::string_view name, bool ServerCapabilities::*announces = nullptr) {
        return {name, Kind::Request,
                [](Server& server, const Message& message) {
                    // Call finishes before SendEncoded begins, so a handler that throws has sent
                    // no part of a response and the error reply is the only answer. A result that
                    // refers to a document, such as SemanticTokens, is encoded right here, before
                    // another message can change that document.
                    server.SendEncoded(BeginResponse(*message.id), Call<handler>(server, message.params));
                },
                announces};
    }

    template <auto handler>
    static auto Call(Server& server, const nlohmann::json& params) {
        using Traits = Internal::HandlerTraits<decltype(handler)>;
        using Params = typename Traits::DecodedParams;
        // Decides at compile time, from the handler's signature, whether the document is looked up
        // first. Handlers that change or remove a document, such as DidChange and DidClose, take
        // only their params and do their own lookup.
        if constexpr (Traits::takesDocument) {
            // A document that is not open is told before anything else wrong with the params.
            TextDocumentParams textDocument = TextDocumentParams::Decode(params);
            const Document& document = *server.FindDocument(textDocument.textDocument.uri)->second;
            // The params decoded for the lookup are already the ones this handler wants, so they
            // are not decoded twice.
            if constexpr (std::is_same_v<Params, TextDocumentParams>) {
                return (server.*handler)(document, textDocument);
            } else {
                return (server.*handler)(document, Params::Decode(params));
            }
        } else {
            return (server.*handler)(Params::Decode(params));
        }
    }

    template <auto handler>
    static constexpr Row Notification(std::string_view name, bool ServerCapabilities::*announces = nullptr) {
        // Whatever the handler returns is dropped, since a notification has no answer.
        return {name, Kind::Notification,
                [](Server& server, const Message& message) { Call<handler>(server, message.params); }, announces};
    }

    static const Row rows[];

    static const Row* Find(std::string_view name, Kind kind);

    // Runs the row's handler; what is wrong with the params, if anything.
    static std::optional<std::string> Run(const Row& row, Server& server, const Message& message) {
        // Only these two kinds of exception count as bad params, the second for JSON of an
        // unexpected shape; anything else passes through to the caller. The text is copied into
        // the returned string before the exception is gone.
        try {
            row.handle(server, message);
        } catch (const InvalidParams& problem) {
            return problem.what();
        } catch (const nlohmann::json::exception& problem) {
            return problem.what();
        }
        return std::nullopt;
    }

    static ServerCapabilities Capabilities(ColumnUnit unit);
    // The result of initialize for the unit, the same in every session and so encoded once.
    static std::string_view InitializeAnswer(ColumnUnit unit);
};

// A row's place in the table carries no meaning, since Find goes by name and kind. A row without a
// second argument is handled but not announced by the table.
const MethodTable::Row MethodTable::rows[] = {
    Request<&Server::Initialize>(Internal::initializeMethod),
    Request<&Server::Shutdown>("shutdown"),
    Request<&Server::SemanticTokensFull>("textDocument/semanticTokens/full", &ServerCapabilities::semanticTokensFull),
    Request<&Server::SemanticTokensRange>("textDocument/semanticTokens/range",
                                          &ServerCapabilities::semanticTokensRange),
    Request<&Server::FoldingRanges>("textDocument/foldingRange", &ServerCapabilities::foldingRange),
    Notification<&Server::DidOpen>("textDocument/didOpen", &ServerCapabilities::openClose),
    Notification<&Server::DidChange>("textDocument/didChange", &ServerCapabilities::incrementalChange),
    Notification<&Server::DidClose>("textDocument/didClose", &ServerCapabilities::openClose),
    Request<&Server::QuickFixes>("textDocument/codeAction", &ServerCapabilities::codeAction),
    Request<&Server::SemanticTokensDelta>("textDocument/semanticTokens/full/delta",
                                          &ServerCapabilities::semanticTokensDelta),
    Request<&Server::Complete>("textDocument/completion", &ServerCapabilities::completion),
    Request<&Server::Highlight>("textDocument/documentHighlight", &ServerCapabilities::documentHighlight),
    Request<&Server::References>("textDocument/references", &ServerCapabilities::references),
    Request<&Server::PrepareRename>("textDocument/prepareRename", &ServerCapabilities::rename),
    Request<&Server::Rename>("textDocument/rename", &ServerCapabilities::rename),
    Request<&Server::SelectionRange>("textDocument/selectionRange", &ServerCapabilities::selectionRange),
    Request<&Server::DocumentDiagnostic>("textDocument/diagnostic", &ServerCapabilities::diagnostic),
    Request<&Server::WorkspaceDiagnostic>("workspace/diagnostic", &ServerCapabilities::diagnostic),
    Notification<&Server::Initialized>("initialized"),
    Notification<&Server::DidChangeWatchedFiles>("workspace/didChangeWatchedFiles"),
};

// The kind is part of the key: textDocument/didOpen sent with an id is looked up as a request,
// finds no row and is answered as an unknown method.
const MethodTable::Row* MethodTable::Find(std::string_view name, Kind kind) {
    const auto found = std::find_if(std::begin(rows), std::end(rows),
                                    [&](const Row& row) { return row.name == name && row.kind == kind; });
    return found == std::end(rows) ? nullptr : found;
}

ServerCapabilities MethodTable::Capabilities(ColumnUnit unit) {
    ServerCapabilities capabilities;
    capabilities.positionEncoding = unit;
    for (const Row& row : rows) {
        if (row.announces != nullptr) {
            // Flags are only ever switched on, so rows that share one do no harm to each other.
            capabilities.*row.announces = true;
        }
    }
    return capabilities;
}

std::string_view MethodTable::InitializeAnswer(ColumnUnit unit) {
    const auto encode = [](ColumnUnit answered) {
        std::string text;
        JsonWriter writer(text);
        Encode(writer, InitializeResult{Capabilities(answered), "qzls", Version()});
        return text;
    };
    // All three answers are encoded on the first call and live until the program ends, which keeps
    // the returned views valid.
    static const std::string utf8 = encode(ColumnUnit::Utf8);
    static const std::string utf16 = encode(ColumnUnit::Utf16);
    static const std::string utf32 = encode(ColumnUnit::Utf32);
    switch (unit) {
        case ColumnUnit::Utf8: return utf8;
        case ColumnUnit::Utf32: return utf32;
        default: return utf16;
    }
}

Server::Server(Sink send, Sink log, std::optional<ColumnUnit> forcedUnit)
    : send(std::move(send)), log(std::move(log)), forcedUnit(forcedUnit) {}

// `body` arrives as a message already begun, with its id or its method. The value is encoded
// straight onto its end, then the message is closed and handed over whole in one call.
template <class Value>
void Server::SendEncoded(std::string body, const Value& value) {
    JsonWriter writer(body);
    Encode(writer, value);
    EndMessage(body);
    send(body);
}

void Server::SendError(std::string_view id, int code, std::string_view text) { send(ErrorResponse(id, code, text)); }

void Server::HandleMessage(std::string_view body) {
    // After exit nothing is answered any more, not even a malformed message.
    if (state == State::Exited) {
        return;
    }
    const std::variant<Message, EnvelopeError, ClientResponse> read = ReadMessage(body);
    if (const auto* error = std::get_if<EnvelopeError>(&read)) {
        SendError(error->id, error->code, error->text);
        return;
    }
    // Responses to the server's own requests are taken in any state but Exited; the state checks
    // in HandleRequest and HandleNotification do not apply to them.
    if (const auto* response = std::get_if<ClientResponse>(&read)) {
        HandleResponse(*response);
        return;
    }
    const Message& message = std::get<Message>(read);
    // Tested before the split by id and before the other state checks, so exit works even when
    // initialize never came.
    if (message.method == "exit") {
        state = State::Exited;  // a notification, but obeyed even when sent with an id
        return;
    }
    if (message.id) {
        HandleRequest(message);
    } else {
        HandleNotification(message);
    }
}

// The state is checked before the method's name, so an unknown method sent before initialize is
// told that the server is not initialized, not that the method is missing.
void Server::HandleRequest(const Message& message) {
    const std::string& id = *message.id;
    const bool initialize = message.method == Internal::initializeMethod;
    if (state == State::Uninitialized && !initialize) {
        SendError(id, ErrorCode::serverNotInitialized, "the server is not initialized yet");
        return;
    }
    // Holds for every request, a second shutdown and a new initialize included.
    if (state == State::ShutDown) {
        SendError(id, ErrorCode::invalidRequest, "the server is shut down; only exit is accepted");
        return;
    }
    if (state == State::Running && initialize) {
        SendError(id, ErrorCode::invalidRequest, "the server is already initialized");
        return;
    }
    const MethodTable::Row* row = MethodTable::Find(message.method, MethodTable::Kind::Request);
    if (row == nullptr) {
        SendError(id, ErrorCode::methodNotFound, "no such method: " + message.method);
        return;
    }
    // A problem means that the handler threw before a response was sent, so this error does not
    // become a second answer to the same id.
    if (const std::optional<std::string> problem = MethodTable::Run(*row, *this, message)) {
        SendError(id, ErrorCode::invalidParams, message.method + ": " + *problem);
    }
}

void Server::HandleNotification(const Message& message) {
    // Before initialize and after shutdown, notifications are dropped, as the protocol says.
    if (state != State::Running) {
        return;
    }
    // initialized, $/cancelRequest and every other notification without a row need nothing.
    const MethodTable::Row* row = MethodTable::Find(message.method, MethodTable::Kind::Notification);
    if (row == nullptr) {
        return;
    }
    // A notification has no id to reply to, so the log is the only place where the problem can
    // show.
    if (const std::optional<std::string> problem = MethodTable::Run(*row, *this, message)) {
        Log("qzls: ignored " + message.method + ": " + *problem);
    }
}

// Reached only through a successful decode: if the params are bad, the state stays Uninitialized
// and the client may try again.
EncodedJson Server::Initialize(const InitializeParams& params) {
    // Chosen before the answer is picked, because the answer announces it. Later positions are
    // converted with this unit in both directions, so changing it during a session would shift
    // them.
    unit = ChoosePositionEncoding(params.positionEncodings, forcedUnit);
    documentChanges = params.documentChanges;
    // Kept for later choices: whether diagnostics are pushed or pulled, whether file watching is
    // registered, and which folders a workspace report covers.
    client = params;
    state = State::Running;
    return {MethodTable::InitializeAnswer(unit)};
}

std::nullptr_t Server::Shutdown(const NoParams& /*params*/) {
    state = State::ShutDown;
    // Recorded apart from the state, because exit overwrites the state with Exited and would erase
    // the trace of an earlier shutdown.
    shutdownReceived = true;
    return nullptr;
}

// Never returns the end iterator, so callers may dereference the result at once; a missing
// document leaves by the exception instead.
Server::Documents::iterator Server::FindDocument(const std::string& uri) {
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        throw InvalidParams("no open document has the URI " + uri);
    }
    return found;
}

// Collects the tokens of the whole text at each request and keeps them as the base that the next
// delta is compared with.
SemanticTokensAnswer Server::SemanticTokensFull(const Document& document, const TextDocumentParams& params) {
    return tokenResults.Full(params.textDocument.uri, SemanticTokenData(document, unit));
}

// The tokens are collected in full here as well: a delta shortens the answer, not the work of
// finding the tokens.
SemanticTokensAnswer Server::SemanticTokensDelta(const Document& document, const SemanticTokensDeltaParams& params) {
    return tokenResults.Delta(params.textDocument.uri, params.previousResultId, SemanticTokenData(document, unit));
}

// Returns a description, not tokens; they are collected while the answer is encoded. Nothing is
// stored in tokenResults, so a range request does not disturb the result that a later delta refers
// to.
SemanticTokens Server::SemanticTokensRange(const Document& document, const SemanticTokensRangeParams& params) {
    return {document, unit, Internal::SpanOf(document, params.range, unit)};
}

std::vector<FoldingRange> Server::FoldingRanges(const Document& document, const TextDocumentParams& /*params*/) {
    return CollectFoldingRanges(document);
}

CodeActions Server::QuickFixes(const Document& document, const CodeActionParams& params) {
    // Converted before the client's filter is consulted, so a range that the document cannot hold
    // is an error even when no quick fixes were asked for.
    const ByteSpan span = Internal::SpanOf(document, params.range, unit);
    CodeActions actions{params.textDocument.uri, {}};
    if (params.Accepts(quickFixKind)) {
        actions.fixes = CollectQuickFixes(document, unit, span);
    }
    return actions;
}

// Taken by value so that the text, which may be large, can be moved into the document instead of
// copied.
void Server::DidOpen(DidOpenTextDocumentParams params) {
    TextDocumentItem& item = params.textDocument;
    // A text of exactly maxDocumentSize bytes is accepted. The check comes before any change, so
    // when it throws, a document already open under the same URI stays as it was.
    if (item.text.size() > maxDocumentSize) {
        throw InvalidParams("the document of " + std::to_string(item.text.size()) + " bytes is over the limit of " +
                            std::to_string(maxDocumentSize));
    }
    if (documents.count(item.uri) != 0) {
        Log("qzls: " + item.uri + " was open already; its text is replaced");
    }
    auto document = std::make_unique<Document>(std::move(item.text), item.version);
    // Taken before the pointer moves into the map. The document itself stays where it is on the
    // heap, so the reference remains good.
    const Document& opened = *document;
    documents[item.uri] = std::move(document);
    // Drops what was kept for an earlier text under this URI; a delta that names the old result id
    // then gets a full answer.
    tokenResults.Forget(item.uri);
    PublishDiagnostics(item.uri, &opened, item.version);
}

void Server::DidChange(const DidChangeTextDocumentParams& params) {
    const VersionedTextDocumentIdentifier& identifier = params.textDocument;
    // Looked up here rather than passed in by Call, which only offers a const document, while this
    // one is about to be changed.
    Document& document = *FindDocument(identifier.uri)->second;
    // Kept token results are left alone on purpose of the delta: they describe the text before the
    // change, which is what the next one is compared with.
    const SyncOutcome outcome = document.Synchronize(params.contentChanges, identifier.version, unit);
    if (outcome.kind == SyncOutcome::Kind::Lost) {
        // The diagnostics published now say so at the document's start. Semantic tokens, folding and the
        // rest go on answering from the server's text, the best it has until the editor sends it whole.
        Log("qzls: ignored textDocument/didChange: " + outcome.problem);
        const std::string message = "qzls could not apply a change to " + identifier.uri + " (" + outcome.problem +
                                    "), so its text there is out of step with the editor's: close the document "
                                    "and reopen it to mend that";
        SendEncoded(BeginNotification("window/showMessage"),
                    ShowMessageParams{ShowMessageParams::Type::Error, message});
    }
    // Runs whether or not the changes could be applied, with the version that the editor sent.
    PublishDiagnostics(identifier.uri, &document, identifier.version);
}

void Server::DidClose(const TextDocumentParams& params) {
    // Refers to the params and not to the map's key, so it is still valid after the erase below.
    const std::string& uri = params.textDocument.uri;
    const auto found = FindDocument(uri);
    // Read before the erase, which destroys the document.
    const std::int64_t version = found->second->Version();
    documents.erase(found);
    tokenResults.Forget(uri);
    // A null document publishes an empty list, which clears the errors that the editor still shows
    // for the closed file.
    PublishDiagnostics(uri, nullptr, version);
}

void Server::PublishDiagnostics(const std::string& uri, const Document* document, std::int64_t version) {
    if (client.pullDiagnostics) {
        return;  // the client asks for them; pushed as well, each error would show twice
    }
    const std::vector<LexicalDiagnostic> diagnostics =
        document != nullptr ? DiagnosticsOf(*document) : std::vector<LexicalDiagnostic>();
    SendEncoded(BeginNotification("textDocument/publishDiagnostics"),
                PublishDiagnosticsParams{uri, version, diagnostics});
}

}  // namespace Vastrel::Qzls

// Diagnostics on request, and the server's own requests to the client.
namespace Vastrel::Qzls {

std::vector<LexicalDiagnostic> Server::DiagnosticsOf(const Document& document) const {
    return CollectDiagnostics(document, unit);
}

// The diagnostics are computed afresh, and the id of the client's previous result goes along to
// the report.
DocumentDiagnosticReport Server::DocumentDiagnostic(const Document& document, const DocumentDiagnosticParams& params) {
    return {MakeDocumentReport(DiagnosticsOf(document), params.previousResultId)};
}

WorkspaceDiagnosticReport Server::WorkspaceDiagnostic(const WorkspaceDiagnosticParams& params) {
    // Bundles the sources of the report instead of finished diagnostics: the folders, the open
    // documents and two callbacks that use this server. The report must therefore not outlive the
    // server.
    WorkspaceDiagnosticReport report{{client.workspaceFolders,
                                      {},
                                      params.previousResultIds,
                                      [this](const Document& document) { return DiagnosticsOf(document); },
                                      [this](std::string_view line) { Log(line); },
                                      // The whole message within the limit: `}}` closes it after the items.
                                      maxAnswerSize - 2}};
    for (const auto& [uri, document] : documents) {
        // Plain pointers without ownership, good only until the document is closed or replaced.
        // The report is encoded while this same request is handled, before either can happen.
        report.sources.openDocuments.emplace_back(uri, document.get());
    }
    return report;
}

void Server::Initialized(const NoParams& /*params*/) {
    // Sent only to a client that said it supports such a registration; the server's own requests
    // wait until the client reports itself initialized.
    if (client.watchedFilesRegistration) {
        const WatchedFilesRegistration registration{"qzls-watched-files", "**/*.qz"};
        SendRequest("client/registerCapability", &registration);
    }
}

void Server::DidChangeWatchedFiles(const DidChangeWatchedFilesParams& /*params*/) {
    // Every report is made afresh from the disk, so the client only needs telling to ask again.
    if (client.diagnosticRefresh) {
        // The type is spelled out because a bare nullptr gives the compiler nothing to deduce
        // Params from. The null pointer makes SendRequest leave out the params member altogether.
        SendRequest<std::nullptr_t>("workspace/diagnostic/refresh", nullptr);
    }
}

template <class Params>
void Server::SendRequest(std::string_view method, const Params* params) {
    const RequestId id = std::to_string(++lastRequestId);
    // Recorded before the message is sent, so the id is already known whenever the response comes
    // in.
    awaitedResponses.insert(id);
    std::string body = BeginRequest(id, method);
    // The params are appended by hand as raw JSON after the begun request, and EndMessage closes
    // the object in both cases.
    if (params != nullptr) {
        body += R"(,"params":)";
        JsonWriter writer(body);
        Encode(writer, *params);
    }
    EndMessage(body);
    send(body);
}

void Server::HandleResponse(const ClientResponse& response) {
    const auto awaited = awaitedResponses.find(response.id);
    if (awaited == awaitedResponses.end()) {
        // No request of the server's has that id: answered as any message without a method.
        SendError(response.unexpected.id, response.unexpected.code, response.unexpected.text);
        return;
    }
    // Each id is good for one response: a second one with the same id is treated as unknown and
    // answered with an error.
    awaitedResponses.erase(awaited);
    // A refusal is only logged, and the content of a successful response is not looked at; no
    // handler waits for either.
    if (response.error) {
        Log("qzls: the client refused request " + response.id + ": " + *response.error);
    }
}

}  // namespace Vastrel::Qzls
