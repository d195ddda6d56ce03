#pragma once

// A session over a byte stream: the frames read from it, handed one by one to the server, whose
// messages go back out framed.

#include <functional>
#include <optional>
#include <string_view>

#include "qzls/Framing.h"
#include "qzls/Server.h"

namespace Vastrel::Qzls {

class Connection {
public:
    // `write` takes framed bytes for standard output, `log` lines for standard error (without line feed).
    using Sink = std::function<void(std::string_view)>;
    // `forcedUnit`, when set, is the position encoding whatever the client offers.
    Connection(Sink write, Sink log, std::optional<ColumnUnit> forcedUnit = std::nullopt);

    // Handles every complete frame in the bytes read so far. False once the session is over: after
    // `exit`, or after a header that cannot be parsed.
    bool Receive(std::string_view bytes);

    // The process's exit status once Receive returned false, or when the input ended: 0 after
    // `shutdown` and then `exit` or the end of the input; 1 otherwise.
    [[nodiscard]] int ExitStatus() const { return broken ? 1 : server.ExitStatus(); }

    // Whether the bytes so far end inside a message, as when a client dies while writing one.
    [[nodiscard]] bool InsideMessage() const { return reader.HasPartialFrame(); }

private:
    Sink write;
    Sink log;
    FrameReader reader;
    Server server;
    bool broken = false;
};

}  // namespace Vastrel::Qzls
