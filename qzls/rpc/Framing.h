#pragma once

// The base protocol's framing: each message is a header block of "Name: value" lines, of which
// Content-Length is the one that counts, an empty line, and then exactly that many bytes of body.
// The reader takes the bytes as they come (several messages in one read, one message over many)
// and hands out whole bodies; it never holds an oversized body, which it skips so that the stream
// stays in step, keeping only its first bytes, where a request's id is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vastrel::Qzls {

inline constexpr std::size_t maxBodySize = std::size_t{64} << 20;
// A header block that grows past this without ending is no header block.
inline constexpr std::size_t maxHeaderSize = std::size_t{64} * 1024;
// Of an oversized body, the first bytes kept, where a request's id is to be found.
inline constexpr std::size_t oversizedHeadSize = std::size_t{64} * 1024;

struct Frame {
    enum class Kind : std::uint8_t {
        Message,    // `body` holds one whole message body
        Oversized,  // a body of `size` bytes, over maxBodySize, was read and thrown away but for its
                    // first oversizedHeadSize bytes, in `body`
        Malformed,  // the header could not be parsed; `problem` says why. The stream cannot resume.
    };

    Kind kind;
    std::string body;
    std::uint64_t size = 0;
    std::string problem;
};

class FrameReader {
public:
    explicit FrameReader(std::size_t bodyLimit = maxBodySize) : bodyLimit(bodyLimit) {}

    void Append(std::string_view bytes);

    // The next complete frame, or nothing until more bytes arrive. After a Malformed frame it
    // returns nothing more.
    std::optional<Frame> Next();

    // Bytes received that belong to no complete frame yet: a partial header or body.
    [[nodiscard]] bool HasPartialFrame() const { return buffered() > 0 || state != State::Header; }

private:
    enum class State : std::uint8_t { Header, Body, Discard, Broken };

    [[nodiscard]] std::size_t buffered() const { return buffer.size() - consumed; }
    std::optional<Frame> ReadHeader();
    void Compact();
    // Throws away bytes of an oversized body, keeping the first of them in `head`; how many it took.
    std::size_t Discard(std::string_view bytes);

    std::size_t bodyLimit;
    std::string buffer;
    std::size_t consumed = 0;  // bytes at the front of buffer already handed out
    State state = State::Header;
    std::uint64_t bodyLength = 0;  // of the body being read or skipped
    std::uint64_t skipped = 0;     // bytes of an oversized body thrown away so far
    std::string head;              // the first bytes of the oversized body
};

// "Content-Length: N\r\n\r\n" followed by the body.
std::string EncodeFrame(std::string_view body);

}  // namespace Vastrel::Qzls
