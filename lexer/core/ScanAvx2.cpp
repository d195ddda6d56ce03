// The scanning core for x86-64 processors with AVX2: the first stage classifies a block 32 bytes at
// a time with table look-ups by nibble, and takes the prefix XOR by a carry-less multiplication. The
// stages and the faces' loops come from the shared headers, compiled here in a namespace of their
// own and, with everything else defined in this file, for the instructions below. Only this file's
// own definitions are: inline functions of the standard library that it uses keep the default
// target, so that the linker never hands the portable path a copy that needs AVX2.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "lexer/core/Blocks.h"
#include "lexer/core/ByteKinds.h"
#include "lexer/core/Faces.h"
#include "lexer/core/PullCursor.h"
#include "lexer/core/SpellingTables.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

namespace Vastrel::QZV::Lexer::Internal {

namespace {

// The instructions beyond x86-64's baseline that the code below is compiled for.
bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("pclmul") != 0;
}

}  // namespace

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,pclmul"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,pclmul")
#endif

namespace Avx2 {
namespace {

// The constants of the classification, as rows of 32 bytes that one instruction loads.
enum VectorRow : std::size_t {
    whitespaceTable,  // at a byte's low nibble, the one whitespace byte with that nibble, if any
    highTable,        // the operator and symbol groups of a byte's high nibble
    lowTable,         // the same of its low nibble
    lowNibble,        // 0x0F
    lowerCase,        // 0x20: folds upper case onto lower case
    letterOffset,     // -'a'
    letterCount,      // 25: the last letter after the offset
    digitOffset,      // -'0'
    digitCount,       // 9
    operatorGroups,   // the groups that hold operators
    symbolGroups,     // the groups that hold symbols
    hashes,           // '#'
    quotes,           // '"'
    rowCount,
};

// Operators and symbols: one bit per group of bytes that share a high nibble; a byte is in a
// group when the rows of both of its nibbles carry the group's bit.
//   bit 0: "%*+-/" (0x2_)   bit 1: "=" (0x3_)   bit 2: "(),": (0x2_)   bit 3: ":<>" (0x3_)
//   bit 4: "[]{}" (0x5_, 0x7_)
constexpr std::array<std::uint8_t, 16> whitespaceNibbles = {' ',  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, '\t', '\n', 0xFF, 0xFF, '\r', 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 16> highNibbles = {0, 0, 1 | 4, 2 | 8, 0, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 16> lowNibbles = {0, 0, 0,     0,      0,     1,          0, 0,
                                                     4, 4, 1 | 8, 1 | 16, 4 | 8, 1 | 2 | 16, 8, 1};

constexpr std::array<std::array<std::uint8_t, 32>, rowCount> MakeRows() {
    std::array<std::array<std::uint8_t, 32>, rowCount> rows{};
    for (std::size_t i = 0; i < 32; ++i) {
        rows[whitespaceTable][i] = whitespaceNibbles[i % 16];  // vpshufb looks up in each half
        rows[highTable][i] = highNibbles[i % 16];
        rows[lowTable][i] = lowNibbles[i % 16];
        rows[lowNibble][i] = 0x0F;
        rows[lowerCase][i] = 0x20;
        rows[letterOffset][i] = static_cast<std::uint8_t>(-'a');
        rows[letterCount][i] = 25;
        rows[digitOffset][i] = static_cast<std::uint8_t>(-'0');
        rows[digitCount][i] = 9;
        rows[operatorGroups][i] = 1 | 2;
        rows[symbolGroups][i] = 4 | 8 | 16;
        rows[hashes][i] = '#';
        rows[quotes][i] = '"';
    }
    return rows;
}

alignas(32) constexpr std::array<std::array<std::uint8_t, 32>, rowCount> vectorRows = MakeRows();

// The kinds that ClassifyVectors and Classify give `byte` in lane `lane` of a vector, one bit per kind
// (none for Invalid, the bytes that no other kind claims), worked out instruction by instruction from
// the rows, so that the rows can be checked against the kind table when this compiles.
constexpr unsigned VectorKindsOf(std::uint8_t byte, std::size_t lane) {
    const auto row = [lane](VectorRow name) { return vectorRows[name][lane]; };
    // vpshufb: zero for an index with its top bit set, else the byte at its low nibble in the lane's half.
    const auto shuffle = [lane](VectorRow name, std::uint8_t index) -> std::uint8_t {
        return (index & 0x80) != 0 ? 0 : vectorRows[name][lane / 16 * 16 + (index & 0x0F)];
    };
    const auto inRange = [&row](std::uint8_t value, VectorRow offset, VectorRow count) {
        const auto shifted = static_cast<std::uint8_t>(value + row(offset));
        return std::min(shifted, row(count)) == shifted;
    };
    // A shift of 16-bit lanes brings the next byte's low bits into the top of an even lane's byte, all
    // of them set here: the nibble mask must clear whatever they are.
    const auto shiftedIn = static_cast<std::uint8_t>(lane % 2 == 0 ? 0xF0 : 0x00);
    const auto highNibble = static_cast<std::uint8_t>(((byte >> 4) | shiftedIn) & row(lowNibble));
    const auto groups =
        static_cast<std::uint8_t>(shuffle(highTable, highNibble) & shuffle(lowTable, byte & row(lowNibble)));
    const auto bit = [](ByteKind kind, bool holds) { return holds ? 1U << IndexOf(kind) : 0U; };
    return bit(ByteKind::Whitespace, shuffle(whitespaceTable, byte) == byte) |
           bit(ByteKind::Letter, inRange(byte | row(lowerCase), letterOffset, letterCount)) |
           bit(ByteKind::Digit, inRange(byte, digitOffset, digitCount)) |
           bit(ByteKind::Operator, (groups & row(operatorGroups)) != 0) |
           bit(ByteKind::Symbol, (groups & row(symbolGroups)) != 0) | bit(ByteKind::CommentMark, byte == row(hashes)) |
           bit(ByteKind::Quote, byte == row(quotes));
}

constexpr bool RowsAgreeWithTheKindTableIn(std::size_t lane) {
    for (unsigned c = 0; c < 256; ++c) {
        const ByteKind kind = KindOf(static_cast<char>(c));
        const unsigned expected = kind == ByteKind::Invalid ? 0U : 1U << IndexOf(kind);
        if (VectorKindsOf(static_cast<std::uint8_t>(c), lane) != expected) {
            return false;
        }
    }
    return true;
}

// One evaluation per lane, so that each stays within the compilers' limit on the steps of one.
template <std::size_t Lane>
constexpr bool laneAgrees = RowsAgreeWithTheKindTableIn(Lane);

template <std::size_t... Lanes>
constexpr bool EveryLaneAgrees(std::index_sequence<Lanes...> /*lanes*/) {
    return (laneAgrees<Lanes> && ...);
}
static_assert(EveryLaneAgrees(std::make_index_sequence<32>{}),
              "the AVX2 rows classify some byte otherwise than the kind table");

// Each byte of 32 compared at once; every result byte is all ones or zero.
struct KindVectors {
    __m256i whitespace, letter, digit, notOperator, notSymbol, hash, quote;
};

__m256i RowOf(VectorRow row) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(vectorRows[row].data())); }

// Bytes at most `count` after `offset` is added: in range.
__m256i InRange(__m256i bytes, VectorRow offset, VectorRow count) {
    const __m256i shifted = _mm256_add_epi8(bytes, RowOf(offset));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, RowOf(count)), shifted);
}

KindVectors ClassifyVectors(__m256i bytes) {
    // Whitespace: the table's byte at a byte's low nibble is that byte itself only for ' ',
    // '\t', '\n' and '\r'; a byte from 0x80 up looks up zero.
    const __m256i nibble = RowOf(lowNibble);
    const __m256i groups =
        _mm256_and_si256(_mm256_shuffle_epi8(RowOf(highTable), _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)),
                         _mm256_shuffle_epi8(RowOf(lowTable), _mm256_and_si256(bytes, nibble)));
    const __m256i zero = _mm256_setzero_si256();
    return {
        _mm256_cmpeq_epi8(_mm256_shuffle_epi8(RowOf(whitespaceTable), bytes), bytes),
        InRange(_mm256_or_si256(bytes, RowOf(lowerCase)), letterOffset, letterCount),
        InRange(bytes, digitOffset, digitCount),
        _mm256_cmpeq_epi8(_mm256_and_si256(groups, RowOf(operatorGroups)), zero),
        _mm256_cmpeq_epi8(_mm256_and_si256(groups, RowOf(symbolGroups)), zero),
        _mm256_cmpeq_epi8(bytes, RowOf(hashes)),
        _mm256_cmpeq_epi8(bytes, RowOf(quotes)),
    };
}

std::uint64_t Bits(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
}

[[gnu::always_inline]] inline KindMasks Classify(const unsigned char* block) {
    const KindVectors low = ClassifyVectors(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block)));
    const KindVectors high = ClassifyVectors(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32)));
    KindMasks masks{};
    masks[IndexOf(ByteKind::Whitespace)] = Bits(low.whitespace, high.whitespace);
    masks[IndexOf(ByteKind::Letter)] = Bits(low.letter, high.letter);
    masks[IndexOf(ByteKind::Digit)] = Bits(low.digit, high.digit);
    masks[IndexOf(ByteKind::Operator)] = ~Bits(low.notOperator, high.notOperator);
    masks[IndexOf(ByteKind::Symbol)] = ~Bits(low.notSymbol, high.notSymbol);
    masks[IndexOf(ByteKind::CommentMark)] = Bits(low.hash, high.hash);
    masks[IndexOf(ByteKind::Quote)] = Bits(low.quote, high.quote);
    masks[IndexOf(ByteKind::Invalid)] =
        ~(masks[IndexOf(ByteKind::Whitespace)] | masks[IndexOf(ByteKind::Letter)] | masks[IndexOf(ByteKind::Digit)] |
          masks[IndexOf(ByteKind::Operator)] | masks[IndexOf(ByteKind::Symbol)] |
          masks[IndexOf(ByteKind::CommentMark)] | masks[IndexOf(ByteKind::Quote)]);
    return masks;
}

// A carry-less multiplication by all ones.
std::uint64_t PrefixXor(std::uint64_t bits) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

// Each builds on the one before (apart, so that no tool sorts them).
#include "lexer/core/FirstStage.h"

#include "lexer/core/SecondStage.h"

#include "lexer/core/FaceLoops.h"

}  // namespace
}  // namespace Avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const ScanFaces* Avx2Faces() {
    static const bool supported = ProcessorHasAvx2();
    return supported ? &Avx2::faces : nullptr;
}

}  // namespace Vastrel::QZV::Lexer::Internal

#else

namespace Vastrel::QZV::Lexer::Internal {

const ScanFaces* Avx2Faces() { return nullptr; }

}  // namespace Vastrel::QZV::Lexer::Internal

#endif
