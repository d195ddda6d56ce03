#pragma once

// What a connection hands the bodies of its messages to: the program's own protocol logic, which
// sends its answers by a way of its own.

#include <string_view>

namespace Vastrel::Qzls {

class MessageHandler {
public:
    virtual void HandleMessage(std::string_view body) = 0;
    // Whether the session is over, after which nothing more is handed over.
    [[nodiscard]] virtual bool Exited() const = 0;
    // The process's exit status, once the session is over or when the input ends.
    [[nodiscard]] virtual int ExitStatus() const = 0;

protected:
    MessageHandler() = default;
    MessageHandler(const MessageHandler&) = default;
    MessageHandler& operator=(const MessageHandler&) = default;
    ~MessageHandler() = default;
};

}  // namespace Vastrel::Qzls
