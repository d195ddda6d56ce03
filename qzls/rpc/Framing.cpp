/*
 * Cuts a byte stream into frames with a state machine: Append stores bytes in `buffer`, and Next
 * moves between the header and body states until a frame is whole or the bytes run out. `consumed`
 * marks how much of the buffer's front is used up, and Compact drops that part from time to time.
 * An oversized body is counted off in `skipped` by both Append and Next. The caller should repeat
 * Next after an Append until it returns nothing, since one read can hold several frames.
 */
#include "qzls/rpc/Framing.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace Vastrel::Qzls {

namespace Internal {
namespace {

std::string_view Trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The form of std::equal with both ends also compares the lengths, so a mere prefix of the
    // name does not match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Both members can be set, when a bad line follows a good Content-Length, so `problem` must be
// looked at first. Without a problem, `length` holds a value.
struct HeaderResult {
    std::optional<std::uint64_t> length;
    std::string problem;  // set when the header cannot be used
};

// Parses the header block without its closing empty line; lines end in "\r\n" (a bare "\n" is
// taken too).
HeaderResult ParseHeader(std::string_view block) {
    HeaderResult result;
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            result.problem = "a header line without a colon";
            return result;
        }
        if (!EqualsIgnoringCase(Trimmed(line.substr(0, colon)), "Content-Length")) {
            continue;  // Content-Type and any other header change nothing
        }
        const std::string_view value = Trimmed(line.substr(colon + 1));
        std::uint64_t length = 0;
        const auto [end_of_number, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // from_chars stops at the first character that is no digit and still reports success, so
        // "12x" is caught only by the end pointer. A sign or a number over 64 bits sets `error`.
        if (value.empty() || error != std::errc() || end_of_number != value.data() + value.size()) {
            result.problem = "a Content-Length that is not a non-negative decimal number";
            return result;
        }
        // The loop goes on to the remaining lines, so of several Content-Length lines the last one
        // counts.
        result.length = length;
    }
    if (!result.length) {
        result.problem = "a header without Content-Length";
    }
    return result;
}

// Where the header block ends: the index just past its empty line, and the block's own length.
struct HeaderEnd {
    std::size_t block;
    std::size_t total;
};

// In "Content-Length: 5\r\n\r\n" the line feed at index 20 ends the empty line: `block` is 18,
// which still includes the first "\r" for ParseHeader to strip, and `total` is 21, where the body
// starts.
std::optional<HeaderEnd> FindHeaderEnd(std::string_view text) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        // The empty line: "\n" right after the previous line's "\n", with or without a "\r" between.
        if (at >= 1 && text[at - 1] == '\n') {
            return HeaderEnd{at - 1, at + 1};
        }
        if (at >= 2 && text[at - 1] == '\r' && text[at - 2] == '\n') {
            return HeaderEnd{at - 2, at + 1};
        }
        // The text opens with an empty line. The block is then empty, and ParseHeader refuses it
        // for want of a Content-Length.
        if (at == 0 || (at == 1 && text[0] == '\r')) {
            return HeaderEnd{0, at + 1};
        }
    }
    return std::nullopt;
}

}  // namespace
}  // namespace Internal

void FrameReader::Append(std::string_view bytes) {
    if (state == State::Broken) {
        return;
    }
    // Next returns in this state only with the buffer used up, so these bytes continue the body
    // directly. What lies behind the body's end stays in `bytes` and is buffered.
    if (state == State::Discard) {
        // Thrown away at once, so that an oversized body is never held.
        bytes.remove_prefix(Discard(bytes));
    }
    Compact();
    buffer.append(bytes);
}

std::size_t FrameReader::Discard(std::string_view bytes) {
    // Never takes more than the body has left: with 30 bytes to go and 50 given it takes 30, and
    // the other 20 belong to the next frame. The caller must step over the bytes taken.
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(bodyLength - skipped, bytes.size()));
    if (head.size() < oversizedHeadSize) {
        head.append(bytes.substr(0, std::min(take, oversizedHeadSize - head.size())));
    }
    skipped += take;
    return take;
}

void FrameReader::Compact() {
    // Waiting until half the buffer is used up keeps the moving cheap: of 100 bytes, 40 consumed
    // stay in place, while 50 are erased and the other 50 move. Views into the buffer do not
    // survive this.
    if (consumed > 0 && consumed >= buffer.size() / 2) {
        buffer.erase(0, consumed);
        consumed = 0;
    }
}

// Returns a frame only for a header that cannot be used. Nothing means either an incomplete header
// or one read in full, and Next tells them apart by whether `consumed` moved.
std::optional<Frame> FrameReader::ReadHeader() {
    using namespace Internal;
    const std::string_view pending = std::string_view(buffer).substr(consumed);
    // The search stops at maxHeaderSize even when more is buffered, so a header's fate does not
    // depend on how the reads were split.
    const std::optional<HeaderEnd> end = FindHeaderEnd(pending.substr(0, std::min(pending.size(), maxHeaderSize)));
    if (!end) {
        if (pending.size() >= maxHeaderSize) {
            state = State::Broken;
            return Frame{Frame::Kind::Malformed, {}, 0, "a header longer than 64 KiB"};
        }
        return std::nullopt;
    }
    HeaderResult header = ParseHeader(pending.substr(0, end->block));
    consumed += end->total;
    if (!header.problem.empty()) {
        state = State::Broken;
        return Frame{Frame::Kind::Malformed, {}, 0, std::move(header.problem)};
    }
    bodyLength = *header.length;
    // A body of exactly bodyLimit bytes is still read whole.
    state = bodyLength > bodyLimit ? State::Discard : State::Body;
    skipped = 0;
    head.clear();
    return std::nullopt;
}

std::optional<Frame> FrameReader::Next() {
    for (;;) {
        switch (state) {
            case State::Broken: return std::nullopt;
            case State::Header: {
                const std::size_t before = consumed;
                if (std::optional<Frame> broken = ReadHeader()) {
                    return broken;
                }
                if (consumed == before) {
                    return std::nullopt;  // the header is not complete yet
                }
                break;
            }
            case State::Body: {
                // A Content-Length of 0 passes at once and gives a Message with an empty body.
                if (buffered() < bodyLength) {
                    return std::nullopt;
                }
                Frame frame{Frame::Kind::Message, buffer.substr(consumed, static_cast<std::size_t>(bodyLength)), 0, {}};
                consumed += static_cast<std::size_t>(bodyLength);
                state = State::Header;
                Compact();
                return frame;
            }
            case State::Discard: {
                // Takes the part of the body that came in with the header. When Append has already
                // skipped the rest, this takes nothing, and the buffer starts with the next
                // header.
                consumed += Discard(std::string_view(buffer).substr(consumed));
                Compact();
                if (skipped < bodyLength) {
                    return std::nullopt;
                }
                state = State::Header;
                return Frame{Frame::Kind::Oversized, std::exchange(head, {}), bodyLength, {}};
            }
        }
    }
}

std::string EncodeFrame(std::string_view body) {
    // The length counts bytes, not characters, as the reader does: the body "{}" is sent as
    // "Content-Length: 2", the empty line and the two bytes.
    std::string frame = "Content-Length: ";
    frame.append(std::to_string(body.size())).append("\r\n\r\n").append(body);
    return frame;
}

}  // namespace Vastrel::Qzls
