/*
 * Feeds the stream's bytes to a FrameReader and acts on the frames it gives back: a message goes
 * to the handler, an oversized one is logged and possibly answered here, and a malformed header
 * ends the session. The session's end is remembered in `broken` or by the handler, and later bytes
 * are then refused unread.
 */
#include "qzls/rpc/Connection.h"

#include "qzls/rpc/OversizedRequest.h"

#include <string>
#include <utility>

namespace Vastrel::Qzls {

Connection::Connection(MessageHandler& handler, Sink write, Sink log)
    : handler(handler), write(std::move(write)), log(std::move(log)) {}

bool Connection::Receive(std::string_view bytes) {
    if (broken || handler.Exited()) {
        return false;
    }
    reader.Append(bytes);
    while (std::optional<Frame> frame = reader.Next()) {
        switch (frame->kind) {
            case Frame::Kind::Message:
                handler.HandleMessage(frame->body);
                // Asked after each message, so that frames behind an `exit` in the same read are
                // not handled.
                if (handler.Exited()) {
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
                // Besides stopping later calls, this makes ExitStatus return 1 whatever the
                // handler says.
                broken = true;
                return false;
        }
    }
    return true;
}

}  // namespace Vastrel::Qzls
