#pragma once

// A session over a byte stream: the frames read from it, each message body handed to a handler,
// which sends its own messages by the way its owner gave it (each framed with EncodeFrame, onto the
// same stream as `write`). What the messages mean is the handler's business; the connection answers
// only what never reaches it, a message too large to read.

#include <functional>
#include <string_view>

#include "qzls/rpc/Framing.h"
#include "qzls/rpc/MessageHandler.h"

namespace Vastrel::Qzls {

class Connection {
public:
    // `write` takes framed bytes for standard output, `log` lines for standard error (without line feed).
    using Sink = std::function<void(std::string_view)>;
    // The handler must outlive the connection.
    Connection(MessageHandler& handler, Sink write, Sink log);

    // Handles every complete frame in the bytes read so far. False once the session is over: after
    // the handler's end, or after a header that cannot be parsed.
    bool Receive(std::string_view bytes);

    // The process's exit status once Receive returned false, or when the input ended: the handler's,
    // or 1 after a header that cannot be parsed.
    [[nodiscard]] int ExitStatus() const { return broken ? 1 : handler.ExitStatus(); }

    // Whether the bytes so far end inside a message, as when a client dies while writing one.
    [[nodiscard]] bool InsideMessage() const { return reader.HasPartialFrame(); }

private:
    MessageHandler& handler;
    Sink write;
    Sink log;
    FrameReader reader;
    bool broken = false;
};

}  // namespace Vastrel::Qzls
