#pragma once

// The two limits of the language: on a token and on a whole source.

#include <cstdint>
#include <limits>

namespace Vastrel::QZV::Lexer {

// The most bytes a token's text may have: a word, a number, or a string literal's text between its
// quotes. A longer one is a TokenTooLong error.
inline constexpr std::uint32_t maxTokenLength = std::numeric_limits<std::uint16_t>::max();

// The most bytes a source may have, so that every index fits in 32 bits. A larger one (2^32 bytes or
// more) is refused whole, as one SourceTooLarge error.
inline constexpr std::uint64_t maxSourceLength = std::numeric_limits<std::uint32_t>::max();

}  // namespace Vastrel::QZV::Lexer
