#pragma once

// The JSON-RPC 2.0 layer under the language server: the envelope of an incoming message checked and
// taken apart, request ids, the error codes of JSON-RPC itself, and the envelopes of responses, errors,
// notifications and requests. What a method's params or result hold is not known here.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Vastrel::Qzls {

namespace ErrorCode {
inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
}  // namespace ErrorCode

// A request's id as JSON text, such as `7` or `"a"`; `null` answers a message whose id is unknown.
using RequestId = std::string;
inline constexpr std::string_view noId = "null";

// A message whose envelope is sound.
struct Message {
    std::string method;
    std::optional<RequestId> id;  // none for a notification
    nlohmann::json params;        // null when the message has none
};

// The answer to a message that cannot be handled at all.
struct EnvelopeError {
    RequestId id;
    int code;
    std::string text;
};

// A message with an id, a result or an error and no method: the client's answer to a request of the
// server's. Only the server knows whether it sent that request; if not, `unexpected` is the answer.
struct ClientResponse {
    RequestId id;
    std::optional<std::string> error;  // the error's message text, when the client answered with one
    EnvelopeError unexpected;
};

std::variant<Message, EnvelopeError, ClientResponse> ReadMessage(std::string_view body);

// `{"jsonrpc":"2.0","id":ID,"result":` and `{"jsonrpc":"2.0","method":"M","params":`: the caller
// appends the result or params and then closes the body with EndMessage.
std::string BeginResponse(std::string_view id);
std::string BeginNotification(std::string_view method);
// `{"jsonrpc":"2.0","id":ID,"method":"M"` for a request of the server's: the caller appends
// `,"params":` and the params if it has any, and then closes the body with EndMessage.
std::string BeginRequest(std::string_view id, std::string_view method);
inline void EndMessage(std::string& body) { body += '}'; }

std::string ErrorResponse(std::string_view id, int code, std::string_view text);

}  // namespace Vastrel::Qzls
