/*
 * Drives a session from raw bytes: Receive appends each read to the frame reader and drains it,
 * and a frame's kind decides whether its body goes to the server, is answered as oversized, or
 * ends the session. A malformed header sets `broken`, which ExitStatus turns into 1. Frames queued
 * behind the one that makes the server exit stay unread.
 */
#include "qzls/Connection.h"

#include "qzls/OversizedRequest.h"

#include <string>
#include <utility>

namespace Vastrel::Qzls {

// The sinks are declared before `server`, so they copy the parameters before these are moved into
// it; in the other order they could hold nothing.
Connection::Connection(Sink write, Sink log, std::optional<ColumnUnit> forcedUnit)
    : write(write),
      log(log),
      server([write = std::move(write)](std::string_view body) { write(EncodeFrame(body)); }, std::move(log),
             forcedUnit) {}

bool Connection::Receive(std::string_view bytes) {
    if (broken || server.Exited()) {
        return false;
    }
    reader.Append(bytes);
    while (std::optional<Frame> frame = reader.Next()) {
        switch (frame->kind) {
            case Frame::Kind::Message:
                server.HandleMessage(frame->body);
                if (server.Exited()) {
                    return false;
                }
                break;
            case Frame::Kind::Oversized:
                log("qzls: a message of " + std::to_string(frame->size) + " bytes, over the limit of " +
                    std::to_string(maxBodySize) + ", was skipped");
                if (const std::optional<std::string> answer = OversizedAnswer(frame->body, frame->size, maxBodySize)) {
                    write(EncodeFrame(*answer));
                }
                break;
            case Frame::Kind::Malformed:
                log("qzls: error: cannot read the message header: " + frame->problem);
                broken = true;
                return false;
        }
    }
    return true;
}

}  // namespace Vastrel::Qzls
