#pragma once

// The language server's protocol logic: one message body in, its answers and notifications out,
// with the lifecycle, the open documents and every error answer. No input or output of its own, so
// that tests and fuzzers drive it directly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "qzls/Document.h"

namespace Vastrel::Qzls {

// The project's version, as `qzls --version` and the initialize answer give it.
const char* Version();

namespace ErrorCode {
inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int serverNotInitialized = -32002;
}  // namespace ErrorCode

class Server {
public:
    // `send` takes each outgoing message body; `log` each line for standard error, without its line feed.
    using Sink = std::function<void(std::string_view)>;
    Server(Sink send, Sink log);

    void HandleMessage(std::string_view body);

    // Whether the `exit` notification came; nothing is handled after it.
    [[nodiscard]] bool Exited() const { return state == State::Exited; }
    // For `exit` or for the end of the input: 0 after a `shutdown` request, 1 without one.
    [[nodiscard]] int ExitStatus() const { return shutdownReceived ? 0 : 1; }

    [[nodiscard]] std::size_t OpenDocumentCount() const { return documents.size(); }

private:
    using Documents = std::map<std::string, std::unique_ptr<Document>, std::less<>>;

    enum class State : std::uint8_t { Uninitialized, Running, ShutDown, Exited };
    struct Message;

    void HandleRequest(const Message& message);
    void HandleNotification(const Message& message);
    void Dispatch(const Message& message);

    void Initialize(const Message& message);
    void SemanticTokensFull(const Message& message);
    void SemanticTokensRange(const Message& message);
    void SendSemanticTokens(const Message& message, const Document& document, ByteSpan span);
    void FoldingRanges(const Message& message);
    void DidOpen(const Message& message);
    void DidChange(const Message& message);
    void DidClose(const Message& message);

    const Document& RequireDocument(const Message& message) const;
    // The open document of the URI; bad params when there is none.
    Documents::const_iterator FindDocument(const std::string& uri) const;
    void PublishDiagnostics(const std::string& uri, const Document* document, std::int64_t version);

    void Send(std::string_view body) { send(body); }
    void SendResult(const Message& message, std::string_view resultJson);
    void SendError(std::string_view idJson, int code, std::string_view text);
    void Log(std::string_view line) { log(line); }

    Sink send;
    Sink log;
    State state = State::Uninitialized;
    bool shutdownReceived = false;
    ColumnUnit unit = ColumnUnit::Utf16;
    Documents documents;
};

}  // namespace Vastrel::Qzls
