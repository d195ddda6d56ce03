#pragma once

// Just enough UTF-8 to show source text safely and write it as JSON: sequence lengths, code points and
// validity, and how much of an invalid sequence one replacement character stands for.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vastrel::Diagnostics {

struct Utf8Sequence {
    std::size_t length;       // bytes of the sequence; 0 when the bytes at the position are no valid sequence
    std::uint32_t codePoint;  // meaningful only when length > 0
    // When length is 0: the bytes of the longest start of a valid sequence there, at least 1; the part
    // that one U+FFFD replaces, as a replacing decoder counts.
    std::size_t invalidLength;
};

// Decodes the sequence that starts at `at` (which must lie inside `text`), strictly: no overlong forms,
// no surrogates, nothing above U+10FFFF, no sequence cut off by the end of the text.
Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at);

bool IsValidUtf8(std::string_view text);

// A byte that continues a UTF-8 sequence rather than starting a character.
constexpr bool IsUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace Vastrel::Diagnostics
