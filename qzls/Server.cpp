#include "qzls/Server.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "diagnostics/JsonString.h"
#include "qzls/Analysis.h"

#ifndef QZLS_VERSION
#error "QZLS_VERSION must be defined by the build"
#endif

namespace Vastrel::Qzls {

using nlohmann::json;

const char* Version() { return QZLS_VERSION; }

struct Server::Message {
    std::string method;
    std::optional<std::string> id;  // the id as JSON text; none for a notification
    const json& params;             // null when the message has none
};

namespace Internal {
namespace {

// Params that a method cannot use; the text says what is wrong with them.
class BadParams : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

const json& Field(const json& object, const char* name, const char* where) {
    if (!object.is_object()) {
        throw BadParams(std::string(where) + " is not an object");
    }
    const auto found = object.find(name);
    if (found == object.end()) {
        throw BadParams(std::string(where) + " has no \"" + name + "\"");
    }
    return *found;
}

std::string StringField(const json& object, const char* name, const char* where) {
    const json& value = Field(object, name, where);
    if (!value.is_string()) {
        throw BadParams(std::string(where) + "." + name + " is not a string");
    }
    return value.get<std::string>();
}

std::int64_t IntegerField(const json& object, const char* name, const char* where) {
    const json& value = Field(object, name, where);
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
        throw BadParams(std::string(where) + "." + name + " is not an integer");
    }
    return value.get<std::int64_t>();
}

// A uinteger of the protocol; anything past 2^32 - 1 is as far as the text can go anyway.
std::uint32_t UnsignedField(const json& object, const char* name, const char* where) {
    const json& value = Field(object, name, where);
    if (!value.is_number_unsigned()) {  // the parser gives every integer from 0 up this type
        throw BadParams(std::string(where) + "." + name + " is not a non-negative integer");
    }
    const auto number = value.get<std::uint64_t>();
    return number > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(number);
}

LinePosition PositionField(const json& object, const char* name, const char* where) {
    const json& position = Field(object, name, where);
    const std::string inner = std::string(where) + "." + name;
    return {UnsignedField(position, "line", inner.c_str()), UnsignedField(position, "character", inner.c_str())};
}

TextRange RangeField(const json& object, const char* where) {
    const json& range = Field(object, "range", where);
    const std::string inner = std::string(where) + ".range";
    return {PositionField(range, "start", inner.c_str()), PositionField(range, "end", inner.c_str())};
}

std::string UriOf(const json& params) {
    return StringField(Field(params, "textDocument", "params"), "uri", "textDocument");
}

void AppendPosition(std::string& out, const LinePosition& position) {
    out.append(R"({"line":)")
        .append(std::to_string(position.line))
        .append(R"(,"character":)")
        .append(std::to_string(position.character))
        .append("}");
}

ColumnUnit NegotiatedUnit(const json& params) {
    const json* encodings = &params;
    for (const char* name : {"capabilities", "general", "positionEncodings"}) {
        if (!encodings->is_object() || !encodings->contains(name)) {
            return ColumnUnit::Utf16;
        }
        encodings = &(*encodings)[name];
    }
    if (encodings->is_array()) {
        for (const json& encoding : *encodings) {
            if (encoding == "utf-8") {
                return ColumnUnit::Utf8;
            }
        }
    }
    return ColumnUnit::Utf16;
}

json Capabilities(ColumnUnit unit) {
    json tokenTypes = json::array();
    for (const std::string_view name : semanticTypeNames) {
        tokenTypes.push_back(name);
    }
    return {
        {"positionEncoding", unit == ColumnUnit::Utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"semanticTokensProvider",
         {{"legend", {{"tokenTypes", tokenTypes}, {"tokenModifiers", json::array()}}},
          {"full", true},
          {"range", true}}},
        {"foldingRangeProvider", true},
    };
}

std::vector<TextChange> ContentChanges(const json& params) {
    const json& changes = Field(params, "contentChanges", "params");
    if (!changes.is_array()) {
        throw BadParams("params.contentChanges is not an array");
    }
    std::vector<TextChange> parsed;
    parsed.reserve(changes.size());
    for (const json& change : changes) {
        TextChange next{std::nullopt, StringField(change, "text", "a content change")};
        if (change.is_object() && change.contains("range")) {
            next.range = RangeField(change, "a content change");
        }
        parsed.push_back(std::move(next));
    }
    return parsed;
}

}  // namespace
}  // namespace Internal

Server::Server(Sink send, Sink log) : send(std::move(send)), log(std::move(log)) {}

void Server::SendResult(const Message& message, std::string_view resultJson) {
    std::string body = R"({"jsonrpc":"2.0","id":)";
    body.append(*message.id).append(R"(,"result":)").append(resultJson).append("}");
    Send(body);
}

void Server::SendError(std::string_view idJson, int code, std::string_view text) {
    std::string body = R"({"jsonrpc":"2.0","id":)";
    body.append(idJson).append(R"(,"error":{"code":)").append(std::to_string(code)).append(R"(,"message":)");
    Diagnostics::AppendJsonString(body, text);
    body.append("}}");
    Send(body);
}

void Server::HandleMessage(std::string_view body) {
    if (state == State::Exited) {
        return;
    }
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        SendError("null", ErrorCode::parseError, "the message is not JSON");
        return;
    }
    if (!parsed.is_object()) {
        SendError("null", ErrorCode::invalidRequest, "the message is not a JSON object");
        return;
    }
    std::optional<std::string> id;
    bool badId = false;
    if (const auto found = parsed.find("id"); found != parsed.end()) {
        if (found->is_string() || found->is_number_integer()) {
            id = Internal::Dump(*found);
        } else {
            badId = true;
        }
    }
    const std::string idJson = id.value_or("null");
    const auto jsonrpc = parsed.find("jsonrpc");
    if (jsonrpc == parsed.end() || *jsonrpc != "2.0") {
        SendError(idJson, ErrorCode::invalidRequest, R"(the message's "jsonrpc" is not "2.0")");
        return;
    }
    if (badId) {
        SendError("null", ErrorCode::invalidRequest, R"(the message's "id" is neither an integer nor a string)");
        return;
    }
    const auto method = parsed.find("method");
    if (method == parsed.end() || !method->is_string()) {
        SendError(idJson, ErrorCode::invalidRequest, R"(the message has no "method" string)");
        return;
    }
    static const json noParams;
    const auto params = parsed.find("params");
    const Message message{method->get<std::string>(), id, params == parsed.end() ? noParams : *params};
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

void Server::HandleRequest(const Message& message) {
    if (state == State::Uninitialized && message.method != "initialize") {
        SendError(*message.id, ErrorCode::serverNotInitialized, "the server is not initialized yet");
        return;
    }
    if (state == State::ShutDown) {
        SendError(*message.id, ErrorCode::invalidRequest, "the server is shut down; only exit is accepted");
        return;
    }
    try {
        Dispatch(message);
    } catch (const Internal::BadParams& problem) {
        SendError(*message.id, ErrorCode::invalidParams, std::string(message.method) + ": " + problem.what());
    } catch (const json::exception& problem) {
        SendError(*message.id, ErrorCode::invalidParams, std::string(message.method) + ": " + problem.what());
    }
}

void Server::Dispatch(const Message& message) {
    const std::string& method = message.method;
    if (method == "initialize") {
        Initialize(message);
    } else if (method == "shutdown") {
        state = State::ShutDown;
        shutdownReceived = true;
        SendResult(message, "null");
    } else if (method == "textDocument/semanticTokens/full") {
        SemanticTokensFull(message);
    } else if (method == "textDocument/semanticTokens/range") {
        SemanticTokensRange(message);
    } else if (method == "textDocument/foldingRange") {
        FoldingRanges(message);
    } else {
        SendError(*message.id, ErrorCode::methodNotFound, "no such method: " + method);
    }
}

void Server::HandleNotification(const Message& message) {
    const std::string& method = message.method;
    // Before initialize and after shutdown, notifications are dropped, as the protocol says.
    if (state != State::Running) {
        return;
    }
    try {
        if (method == "textDocument/didOpen") {
            DidOpen(message);
        } else if (method == "textDocument/didChange") {
            DidChange(message);
        } else if (method == "textDocument/didClose") {
            DidClose(message);
        }
        // initialized, $/cancelRequest and every other notification need nothing.
    } catch (const Internal::BadParams& problem) {
        Log("qzls: ignored " + method + ": " + problem.what());
    } catch (const json::exception& problem) {
        Log("qzls: ignored " + method + ": " + problem.what());
    }
}

void Server::Initialize(const Message& message) {
    if (state != State::Uninitialized) {
        SendError(*message.id, ErrorCode::invalidRequest, "the server is already initialized");
        return;
    }
    if (!message.params.is_object() && !message.params.is_null()) {
        throw Internal::BadParams("params is not an object");
    }
    unit = Internal::NegotiatedUnit(message.params);
    const json result = {{"capabilities", Internal::Capabilities(unit)},
                         {"serverInfo", {{"name", "qzls"}, {"version", Version()}}}};
    state = State::Running;
    SendResult(message, Internal::Dump(result));
}

const Document& Server::RequireDocument(const Message& message) const {
    const std::string uri = Internal::UriOf(message.params);
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        throw Internal::BadParams("no open document has the URI " + uri);
    }
    return *found->second;
}

void Server::SemanticTokensFull(const Message& message) {
    const Document& document = RequireDocument(message);
    std::string result = R"({"data":)";
    AppendSemanticTokens(result, document, unit);
    result += '}';
    SendResult(message, result);
}

void Server::SemanticTokensRange(const Message& message) {
    const Document& document = RequireDocument(message);
    std::string problem;
    const std::optional<ByteSpan> span = document.Span(Internal::RangeField(message.params, "params"), unit, problem);
    if (!span) {
        throw Internal::BadParams(problem);
    }
    std::string result = R"({"data":)";
    AppendSemanticTokens(result, document, unit, *span);
    result += '}';
    SendResult(message, result);
}

void Server::FoldingRanges(const Message& message) {
    json ranges = json::array();
    for (const FoldingRange& range : CollectFoldingRanges(RequireDocument(message))) {
        json item = {{"startLine", range.startLine}, {"endLine", range.endLine}};
        if (range.comment) {
            item["kind"] = "comment";
        }
        ranges.push_back(std::move(item));
    }
    SendResult(message, Internal::Dump(ranges));
}

void Server::DidOpen(const Message& message) {
    const json& item = Internal::Field(message.params, "textDocument", "params");
    std::string uri = Internal::StringField(item, "uri", "textDocument");
    std::string text = Internal::StringField(item, "text", "textDocument");
    const std::int64_t version = Internal::IntegerField(item, "version", "textDocument");
    if (text.size() > maxDocumentSize) {
        throw Internal::BadParams("the document of " + std::to_string(text.size()) + " bytes is over the limit of " +
                                  std::to_string(maxDocumentSize));
    }
    if (documents.count(uri) != 0) {
        Log("qzls: " + uri + " was open already; its text is replaced");
    }
    auto document = std::make_unique<Document>(std::move(text), version);
    const Document& opened = *document;
    documents[uri] = std::move(document);
    PublishDiagnostics(uri, &opened, version);
}

void Server::DidChange(const Message& message) {
    const json& item = Internal::Field(message.params, "textDocument", "params");
    const std::string uri = Internal::StringField(item, "uri", "textDocument");
    const std::int64_t version = Internal::IntegerField(item, "version", "textDocument");
    const std::vector<TextChange> changes = Internal::ContentChanges(message.params);
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        throw Internal::BadParams("no open document has the URI " + uri);
    }
    if (const std::optional<std::string> problem = found->second->Apply(changes, version, unit)) {
        throw Internal::BadParams(*problem);
    }
    PublishDiagnostics(uri, found->second.get(), version);
}

void Server::DidClose(const Message& message) {
    const std::string uri = Internal::UriOf(message.params);
    const auto found = documents.find(uri);
    if (found == documents.end()) {
        throw Internal::BadParams("no open document has the URI " + uri);
    }
    const std::int64_t version = found->second->Version();
    documents.erase(found);
    PublishDiagnostics(uri, nullptr, version);
}

void Server::PublishDiagnostics(const std::string& uri, const Document* document, std::int64_t version) {
    // Written directly, without the JSON library: this goes out after every change.
    std::string body = R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":)";
    Diagnostics::AppendJsonString(body, uri);
    body.append(R"(,"version":)").append(std::to_string(version));
    body.append(R"(,"diagnostics":[)");
    if (document != nullptr) {
        bool first = true;
        for (const LexicalDiagnostic& found : CollectDiagnostics(*document, unit)) {
            body.append(first ? "" : ",").append(R"({"range":{"start":)");
            Internal::AppendPosition(body, found.start);
            body.append(R"(,"end":)");
            Internal::AppendPosition(body, found.end);
            body.append(R"(},"severity":1,"source":"qzls","code":")")
                .append(QZV::Lexer::LexerErrorReasonName(found.reason))
                .append(R"(","message":)");
            Diagnostics::AppendJsonString(body, found.message);
            body.append("}");
            first = false;
        }
    }
    body.append("]}}");
    Send(body);
}

}  // namespace Vastrel::Qzls
