#pragma once

// One piece of the scanning core; how the core works is told in README.md in this folder.

// The blocks that the scanning core reads, and the masks that its first stage makes of them: what
// both implementations of the first stage share.

#include <array>
#include <cstddef>
#include <cstdint>

#include "lexer/core/ByteKinds.h"

namespace Vastrel::QZV::Lexer::Internal {

inline constexpr std::uint32_t blockSize = 64;

// One mask per byte kind, indexed by ByteKind: bit i stands for byte i of the block.
using KindMasks = std::array<std::uint64_t, byteKindCount>;

// What the first stage makes of a block: bit i of `starts` is set when a lexeme begins at byte i,
// bit i of `ends` when byte i is just past the end of one.
struct BlockMasks {
    std::uint64_t starts;
    std::uint64_t ends;
};

// Bit i of the result is the parity of bits 0 to i of `bits`.
constexpr std::uint64_t PortablePrefixXor(std::uint64_t bits) {
    for (int shift = 1; shift < 64; shift *= 2) {
        bits ^= bits << shift;
    }
    return bits;
}

// The position of the last block: the one that holds the end of the source (and nothing else when
// the length is a multiple of the block size).
constexpr std::uint32_t LastBase(std::uint32_t length) { return length / blockSize * blockSize; }

}  // namespace Vastrel::QZV::Lexer::Internal
