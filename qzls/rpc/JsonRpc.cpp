// The envelope checks of incoming messages and the bodies of outgoing ones.

#include "qzls/rpc/JsonRpc.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/JsonWriter.h"
#include "diagnostics/JsonString.h"

namespace Vastrel::Qzls {

using nlohmann::json;

namespace Internal {
namespace {

struct IdField {
    std::optional<RequestId> id;  // as JSON text; none for a notification
    bool sound = true;            // false for an id that is neither an integer nor a string
};

IdField IdOf(const json& message) {
    const auto found = message.find("id");
    if (found == message.end()) {
        return {};
    }
    if (found->is_string()) {
        RequestId id;
        Diagnostics::AppendJsonString(id, found->get_ref<const std::string&>());
        return {std::move(id)};
    }
    if (found->is_number_integer()) {
        return {found->dump()};
    }
    return {std::nullopt, false};
}

// The UTF-16 unit of the `\uXXXX` escape at `at`, if that is one.
std::optional<std::uint32_t> UnicodeEscapeAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return std::nullopt;
    }
    std::uint32_t unit = 0;
    const char* digits = text.data() + at + 2;
    const auto [end, error] = std::from_chars(digits, digits + 4, unit, 16);
    if (error != std::errc() || end != digits + 4) {
        return std::nullopt;
    }
    return unit;
}

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Rewrites each escape of a surrogate that is not half of a pair to `\uFFFD`, which has the same
// length: such a string is sound JSON and what a JavaScript client sends for a buffer holding one,
// but the parser refuses it. Every other escape, `\\u` among them, is stepped over whole.
void ReplaceLoneSurrogates(std::string& body) {
    for (std::size_t at = body.find('\\'); at != std::string::npos; at = body.find('\\', at)) {
        const std::optional<std::uint32_t> unit = UnicodeEscapeAt(body, at);
        if (!unit) {
            at += 2;
            continue;
        }
        if (IsHighSurrogate(*unit)) {
            const std::optional<std::uint32_t> next = UnicodeEscapeAt(body, at + 6);
            if (next && IsLowSurrogate(*next)) {
                at += 12;
                continue;
            }
        }
        if (IsHighSurrogate(*unit) || IsLowSurrogate(*unit)) {
            body.replace(at + 2, 4, "FFFD");
        }
        at += 6;
    }
}

std::optional<std::string> ErrorTextOf(const json& response) {
    const auto error = response.find("error");
    if (error == response.end()) {
        return std::nullopt;
    }
    const auto text = error->find("message");  // end() for an error that is no object
    return text != error->end() && text->is_string() ? text->get<std::string>() : error->dump();
}

// The envelope of a response up to its `member`, "result" or "error".
std::string BeginReply(std::string_view id, std::string_view member) {
    std::string body = R"({"jsonrpc":"2.0","id":)";
    body.append(id).append(",\"").append(member).append("\":");
    return body;
}

}  // namespace
}  // namespace Internal

std::variant<Message, EnvelopeError, ClientResponse> ReadMessage(std::string_view body) {
    json parsed;
    if (body.find("\\u") == std::string_view::npos) {
        parsed = json::parse(body, nullptr, false);
    } else {
        std::string repaired(body);
        Internal::ReplaceLoneSurrogates(repaired);
        parsed = json::parse(repaired, nullptr, false);
    }
    if (parsed.is_discarded()) {
        return EnvelopeError{RequestId(noId), ErrorCode::parseError, "the message is not JSON"};
    }
    if (!parsed.is_object()) {
        return EnvelopeError{RequestId(noId), ErrorCode::invalidRequest, "the message is not a JSON object"};
    }
    auto [id, idIsSound] = Internal::IdOf(parsed);
    const RequestId answerId = id.value_or(RequestId(noId));
    // A bad "jsonrpc" is told before a bad id, with the id when it is sound.
    const auto jsonrpc = parsed.find("jsonrpc");
    if (jsonrpc == parsed.end() || *jsonrpc != "2.0") {
        return EnvelopeError{answerId, ErrorCode::invalidRequest, R"(the message's "jsonrpc" is not "2.0")"};
    }
    if (!idIsSound) {
        return EnvelopeError{RequestId(noId), ErrorCode::invalidRequest,
                             R"(the message's "id" is neither an integer nor a string)"};
    }
    const auto method = parsed.find("method");
    if (method == parsed.end() || !method->is_string()) {
        EnvelopeError noMethod{answerId, ErrorCode::invalidRequest, R"(the message has no "method" string)"};
        if (method != parsed.end() || !id || (!parsed.contains("result") && !parsed.contains("error"))) {
            return noMethod;
        }
        return ClientResponse{*id, Internal::ErrorTextOf(parsed), std::move(noMethod)};
    }
    const auto params = parsed.find("params");
    return Message{method->get<std::string>(), std::move(id), params == parsed.end() ? json() : std::move(*params)};
}

std::string BeginResponse(std::string_view id) { return Internal::BeginReply(id, "result"); }

std::string BeginNotification(std::string_view method) {
    std::string body = R"({"jsonrpc":"2.0","method":)";
    Diagnostics::AppendJsonString(body, method);
    body.append(R"(,"params":)");
    return body;
}

std::string BeginRequest(std::string_view id, std::string_view method) {
    std::string body = R"({"jsonrpc":"2.0","id":)";
    body.append(id).append(R"(,"method":)");
    Diagnostics::AppendJsonString(body, method);
    return body;
}

std::string ErrorResponse(std::string_view id, int code, std::string_view text) {
    std::string body = Internal::BeginReply(id, "error");
    Common::JsonWriter(body).BeginObject().Key("code").Number(code).Key("message").String(text).EndObject();
    EndMessage(body);
    return body;
}

}  // namespace Vastrel::Qzls
