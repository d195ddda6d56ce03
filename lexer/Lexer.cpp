// The scanning core: the only code that knows the lexical rules. TokenizeFile, both TokenizeSpans
// and Scanner are loops over it.
//
// How it scans
// ------------
// The source is read in blocks of 64 bytes, in two stages.
//
// The first stage classifies a whole block at once and turns it into two 64-bit masks, one bit per
// byte: `starts`, the bytes where a lexeme begins, and `ends`, the bytes just past the end of one.
//  1. Each byte gets its kind (ByteKind below): letter, digit, operator, symbol, whitespace, '#',
//     '"' or invalid, as one mask per kind. The portable path looks every byte up in the kind
//     table; the AVX2 path compares 32 bytes at a time and must agree with the table on every
//     byte value (the tests run both paths against each other).
//  2. Comments. Every '#' opens or closes a comment, inside a string literal too, and nothing else
//     does; so "inside a comment" is the running parity of the '#' bits: their prefix XOR, with the
//     parity at the end of the previous block carried in.
//  3. Literals. Every '"' outside a comment opens or closes a literal; "inside a literal" is the
//     prefix XOR of those quote bits, carried across blocks the same way. A comment inside a
//     literal is thereby part of the literal.
//  4. Outside both, a run of letters, of digits, of operators or of invalid bytes starts where the
//     byte before is not of its kind, and ends where the byte is not; a symbol is one byte; a
//     literal and a top-level comment start at their opening mark and end past their closing one.
//     Each of these is a shift by one bit and a mask, with the last bit of the block carried in.
//
// The second stage takes the starts in order with countr_zero, and pairs each with the next end
// (lexemes never overlap, so the n-th start and the n-th end belong together; a long lexeme's end
// lies in a later block). The kind of the lexeme's first byte and its length then decide what it
// is, with table look-ups and no branch on the text in the common case: a keyword is found by one
// multiplication and one comparison of words. Errors, operator runs of two or more bytes, pieces
// over 65535 bytes and the piece open at the end take one careful branch, a switch over the byte
// kinds.
//
// The faces that push tokens run the first stage 16 blocks ahead of the second, in one call; the
// pull scanner classifies one block at a time and decodes all its lexemes together, then hands
// them out one per Next().
//
// A lexeme whose end is not found before the end of the source runs to the end: an unterminated
// literal or an unclosed comment. The block that holds the end of the source is copied into a
// local block padded with spaces, so that nothing is read beyond source.size() and every run
// ends at the end of the source. Every byte is classified once, every decision moves forward, and
// the work is linear in the length of the source.

#include "lexer/Lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "lexer/ScanPath.h"
#include "lexer/Scanner.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VASTREL_LEXER_AVX2 1
#else
#define VASTREL_LEXER_AVX2 0
#endif

namespace Vastrel::QZV::Lexer {

namespace Internal {
namespace {

// What a byte is outside comments and string literals; every byte has exactly one kind.
enum class ByteKind : std::uint8_t {
    Invalid,  // NUL, bytes from 0x80 up, '_', '.', ';' and every other byte of no class
    Whitespace,
    Digit,
    Letter,
    Operator,
    Symbol,
    CommentMark,  // '#'
    Quote,        // '"'
};

constexpr std::array<ByteKind, 256> MakeKindTable() {
    std::array<ByteKind, 256> table{};
    const auto mark = [&table](std::string_view bytes, ByteKind kind) {
        for (const unsigned char c : bytes) {
            table[c] = kind;
        }
    };
    mark("0123456789", ByteKind::Digit);
    mark("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", ByteKind::Letter);
    mark(" \t\n\r", ByteKind::Whitespace);
    mark("+-*/%=", ByteKind::Operator);
    mark(",:()[]{}<>", ByteKind::Symbol);
    mark("#", ByteKind::CommentMark);
    mark("\"", ByteKind::Quote);
    return table;
}

constexpr std::array<ByteKind, 256> byteKinds = MakeKindTable();

constexpr ByteKind KindOf(char c) { return byteKinds[static_cast<unsigned char>(c)]; }

// The byte classes by their names; the core itself works on whole masks of them.
[[maybe_unused]] constexpr bool IsNumeric(char c) { return KindOf(c) == ByteKind::Digit; }
[[maybe_unused]] constexpr bool IsAlpha(char c) { return KindOf(c) == ByteKind::Letter; }
[[maybe_unused]] constexpr bool IsWhitespace(char c) { return KindOf(c) == ByteKind::Whitespace; }
[[maybe_unused]] constexpr bool IsOperator(char c) { return KindOf(c) == ByteKind::Operator; }
constexpr bool IsSymbol(char c) { return KindOf(c) == ByteKind::Symbol; }

// A constant map from short texts to token types in which no two keys share a slot: a lookup
// computes one slot from the text's length and its first and last bytes, and compares the one
// key stored there. Construction records whether the keys really fell into distinct slots.
class TextTable {
public:
    using Entry = std::pair<std::string_view, Token::TokenType>;

    template <std::size_t N>
    constexpr explicit TextTable(const std::array<Entry, N>& entries) {
        for (const auto& [key, type] : entries) {
            Slot& slot = slots[SlotOf(key)];
            collisionFree = collisionFree && slot.key.empty() && !key.empty();
            slot = {key, type};
        }
    }

    [[nodiscard]] constexpr bool CollisionFree() const { return collisionFree; }

    [[nodiscard]] constexpr std::optional<Token::TokenType> Find(std::string_view text) const {
        if (text.empty()) {
            return std::nullopt;
        }
        const Slot& slot = slots[SlotOf(text)];
        return SameText(slot.key, text) ? std::optional(slot.type) : std::nullopt;
    }

    static constexpr std::size_t slotCount = 32;

    // The one slot that a text of `size` bytes from `first` to `last` can have.
    static constexpr std::size_t SlotOf(std::size_t size, unsigned char first, unsigned char last) {
        return (4 * (size + first) + last) % slotCount;
    }

    static constexpr std::size_t SlotOf(std::string_view text) {
        return SlotOf(text.size(), static_cast<unsigned char>(text.front()), static_cast<unsigned char>(text.back()));
    }

private:
    struct Slot {
        std::string_view key;
        Token::TokenType type = Token::UNDEFINED;
    };

    // A byte loop: the keys are a few bytes long, too short to be worth a call of memcmp.
    static constexpr bool SameText(std::string_view key, std::string_view text) {
        if (key.size() != text.size()) {
            return false;
        }
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (key[i] != text[i]) {
                return false;
            }
        }
        return true;
    }

    std::array<Slot, slotCount> slots{};
    bool collisionFree = true;
};

// A constant map from a byte to a token type: the byte is the slot.
class ByteTable {
public:
    using Entry = std::pair<char, Token::TokenType>;

    template <std::size_t N>
    constexpr explicit ByteTable(const std::array<Entry, N>& entries) {
        types.fill(Token::UNDEFINED);
        for (const auto& [key, type] : entries) {
            types[static_cast<unsigned char>(key)] = type;
        }
    }

    // UNDEFINED for a byte that is no key.
    [[nodiscard]] constexpr Token::TokenType operator[](char c) const { return types[static_cast<unsigned char>(c)]; }

private:
    std::array<Token::TokenType, 256> types{};
};

struct TypeRow {
    Token::TokenType type;
    TokenClass::ClassMask tokenClass;
    std::uint16_t offset;
    std::string_view spelling;
};

constexpr std::array typeRows{
#define VASTREL_QZ_TYPE_ROW(Type, Class, Offset, Spelling) TypeRow{Token::Type, TokenClass::Class, (Offset), Spelling},
    VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_ROW)
#undef VASTREL_QZ_TYPE_ROW
};

// Within each class, the offsets count up from 0 in the order of the rows.
constexpr bool OffsetsCountUpWithinEachClass() {
    for (std::size_t i = 0; i < typeRows.size(); ++i) {
        std::uint16_t before = 0;
        for (std::size_t j = 0; j < i; ++j) {
            before += typeRows[j].tokenClass == typeRows[i].tokenClass ? 1 : 0;
        }
        if (typeRows[i].offset != before) {
            return false;
        }
    }
    return true;
}
static_assert(OffsetsCountUpWithinEachClass(), "a token type's offset must count up from 0 within its class");

template <bool (*InClass)(char)>
constexpr bool SpelledIn(std::string_view spelling) {
    if (spelling.empty()) {
        return false;
    }
    for (const char c : spelling) {
        if (!InClass(c)) {
            return false;
        }
    }
    return true;
}

constexpr bool IsSingleSymbol(std::string_view spelling) { return spelling.size() == 1 && IsSymbol(spelling[0]); }

// Every spelling goes into exactly one of the three tables.
constexpr bool EverySpellingHasOneTable() {
    for (const TypeRow& row : typeRows) {
        const int tables = (SpelledIn<IsOperator>(row.spelling) ? 1 : 0) + (IsSingleSymbol(row.spelling) ? 1 : 0) +
                           (SpelledIn<IsAlpha>(row.spelling) ? 1 : 0);
        if (tables != (row.spelling.empty() ? 0 : 1)) {
            return false;
        }
    }
    return true;
}
static_assert(EverySpellingHasOneTable(), "a spelling must be an operator run, one symbol or a word");

template <bool (*InTable)(std::string_view)>
constexpr std::size_t CountRows() {
    std::size_t count = 0;
    for (const TypeRow& row : typeRows) {
        count += InTable(row.spelling) ? 1 : 0;
    }
    return count;
}

template <bool (*InTable)(std::string_view)>
constexpr auto TextEntries() {
    std::array<TextTable::Entry, CountRows<InTable>()> entries{};
    std::size_t next = 0;
    for (const TypeRow& row : typeRows) {
        if (InTable(row.spelling)) {
            entries[next++] = {row.spelling, row.type};
        }
    }
    return entries;
}

constexpr auto SymbolEntries() {
    std::array<ByteTable::Entry, CountRows<IsSingleSymbol>()> entries{};
    std::size_t next = 0;
    for (const TypeRow& row : typeRows) {
        if (IsSingleSymbol(row.spelling)) {
            entries[next++] = {row.spelling[0], row.type};
        }
    }
    return entries;
}

constexpr auto operatorEntries = TextEntries<SpelledIn<IsOperator>>();
constexpr auto symbolEntries = SymbolEntries();
constexpr auto keywordEntries = TextEntries<SpelledIn<IsAlpha>>();

static_assert(TextTable(operatorEntries).CollisionFree() && TextTable(keywordEntries).CollisionFree(),
              "two keys share a slot; change TextTable::SlotOf");

constexpr bool SymbolTableMatchesClass() {
    const ByteTable table(symbolEntries);
    for (int c = 0; c < 256; ++c) {
        const bool isKey = table[static_cast<char>(c)] != Token::UNDEFINED;
        if (isKey != IsSymbol(static_cast<char>(c))) {
            return false;
        }
    }
    return true;
}
static_assert(SymbolTableMatchesClass(), "the keys of symbolMap must be exactly the symbol characters");

const TextTable operatorMap(operatorEntries);
const ByteTable symbolMap(symbolEntries);
const TextTable keywords(keywordEntries);

constexpr std::uint32_t maxTokenLength = std::numeric_limits<std::uint16_t>::max();

constexpr Lexeme TokenLexeme(Token::TokenType type, std::uint32_t start, std::uint32_t end) {
    return {Lexeme::Kind::Token, type, LexerError::InvalidCharacter, start, end - start};
}

constexpr Lexeme ErrorLexeme(LexerError::Reason reason, std::uint32_t start, std::uint32_t end) {
    return {Lexeme::Kind::Error, Token::UNDEFINED, reason, start, end - start};
}

constexpr Lexeme CommentLexeme(std::uint32_t start, std::uint32_t end) {
    return {Lexeme::Kind::Comment, Token::UNDEFINED, LexerError::InvalidCharacter, start, end - start};
}

constexpr Lexeme EndLexeme(std::uint32_t length) {
    return {Lexeme::Kind::End, Token::UNDEFINED, LexerError::InvalidCharacter, length, 0};
}

// A letter or digit run of `type` that starts at `start` and ends at `end`.
constexpr Lexeme RunLexeme(Token::TokenType type, std::uint32_t start, std::uint32_t end) {
    return end - start > maxTokenLength ? ErrorLexeme(LexerError::TokenTooLong, start, end)
                                        : TokenLexeme(type, start, end);
}

// ---- The first stage: a block of 64 bytes into masks ----

constexpr std::uint32_t blockSize = 64;

// One mask per byte kind, indexed by ByteKind: bit i stands for byte i of the block.
using KindMasks = std::array<std::uint64_t, 8>;

constexpr std::size_t IndexOf(ByteKind kind) { return static_cast<std::size_t>(kind); }

struct BlockMasks {
    std::uint64_t starts;
    std::uint64_t ends;
};

// Bit i of the result is the parity of bits 0 to i of `bits`.
constexpr std::uint64_t PrefixXor(std::uint64_t bits) {
    for (int shift = 1; shift < 64; shift *= 2) {
        bits ^= bits << shift;
    }
    return bits;
}

struct Portable {
    static KindMasks Classify(const unsigned char* block) {
        KindMasks masks{};
        for (std::uint32_t i = 0; i < blockSize; ++i) {
            masks[IndexOf(KindOf(static_cast<char>(block[i])))] |= std::uint64_t{1} << i;
        }
        return masks;
    }

    static std::uint64_t PrefixXor(std::uint64_t bits) { return Internal::PrefixXor(bits); }

    static std::uint32_t Refill(BlockCursor& cursor, Lexeme* ready);
    static void MaskBlocks(const char* text, std::uint32_t base, std::uint32_t count, std::uint64_t (&carries)[7],
                           BlockMasks* masks);
    static BlockMasks MaskBlock(const char* text, std::uint32_t length, std::uint32_t base, std::uint64_t (&carries)[7],
                                std::array<unsigned char, blockSize>& padded);
};

#if VASTREL_LEXER_AVX2

// The instructions that the vector path uses beyond x86-64's baseline; its functions are compiled
// for them and run only where the processor has them all.
#define VASTREL_VECTOR_TARGET gnu::target("avx2,bmi,bmi2,pclmul")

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

struct Avx2 {
    // Each byte of 32 compared at once; every result byte is all ones or zero.
    struct KindVectors {
        __m256i whitespace, letter, digit, notOperator, notSymbol, hash, quote;
    };

    [[VASTREL_VECTOR_TARGET]] static __m256i RowOf(VectorRow row) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(vectorRows[row].data()));
    }

    // Bytes at most `count` after `offset` is added: in range.
    [[VASTREL_VECTOR_TARGET]] static __m256i InRange(__m256i bytes, VectorRow offset, VectorRow count) {
        const __m256i shifted = _mm256_add_epi8(bytes, RowOf(offset));
        return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, RowOf(count)), shifted);
    }

    [[VASTREL_VECTOR_TARGET]] static KindVectors ClassifyVectors(__m256i bytes) {
        // Whitespace: the table's byte at a byte's low nibble is that byte itself only for ' ',
        // '\t', '\n' and '\r'; a byte from 0x80 up looks up zero.
        const __m256i nibble = RowOf(lowNibble);
        const __m256i groups = _mm256_and_si256(
            _mm256_shuffle_epi8(RowOf(highTable), _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)),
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

    [[VASTREL_VECTOR_TARGET]] static std::uint64_t Bits(__m256i low, __m256i high) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
               (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
    }

    [[VASTREL_VECTOR_TARGET]] static KindMasks Classify(const unsigned char* block) {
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
            ~(masks[IndexOf(ByteKind::Whitespace)] | masks[IndexOf(ByteKind::Letter)] |
              masks[IndexOf(ByteKind::Digit)] | masks[IndexOf(ByteKind::Operator)] | masks[IndexOf(ByteKind::Symbol)] |
              masks[IndexOf(ByteKind::CommentMark)] | masks[IndexOf(ByteKind::Quote)]);
        return masks;
    }

    // A carry-less multiplication by all ones.
    [[VASTREL_VECTOR_TARGET]] static std::uint64_t PrefixXor(std::uint64_t bits) {
        const __m128i product =
            _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
    }

    [[VASTREL_VECTOR_TARGET]] static std::uint32_t Refill(BlockCursor& cursor, Lexeme* ready);
    [[VASTREL_VECTOR_TARGET]] static void MaskBlocks(const char* text, std::uint32_t base, std::uint32_t count,
                                                     std::uint64_t (&carries)[7], BlockMasks* masks);
    [[VASTREL_VECTOR_TARGET]] static BlockMasks MaskBlock(const char* text, std::uint32_t length, std::uint32_t base,
                                                          std::uint64_t (&carries)[7],
                                                          std::array<unsigned char, blockSize>& padded);
};

bool VectorPathSupported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi") != 0 &&
           __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("pclmul") != 0;
}

#else

bool VectorPathSupported() { return false; }

#endif

// What a block passes on to the next: masks of it whose last bit the next block needs (in
// BlockCursor::carries). Inside a comment or a literal, a run of letters, digits, operators or
// invalid bytes, or the last bytes of symbols, literals and comments.
enum Carry : std::size_t { commentOpen, literalOpen, letterRun, digitRun, operatorRun, invalidRun, lastBytes };

// Steps 2 to 4 of the first stage (see the top of this file).
template <class Path>
[[gnu::always_inline]] inline BlockMasks MaskLexemes(const KindMasks& kinds, std::uint64_t (&carries)[7]) {
    const auto kind = [&kinds](ByteKind kind) { return kinds[IndexOf(kind)]; };
    const auto lastBit = [&carries](Carry carry) { return carries[carry] >> 63; };
    const auto region = [&carries](Carry carry) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(carries[carry]) >> 63);
    };

    const std::uint64_t hashes = kind(ByteKind::CommentMark);
    const std::uint64_t inComment = Path::PrefixXor(hashes) ^ region(commentOpen);  // opening '#' on, closing off
    const std::uint64_t comments = inComment | hashes;
    const std::uint64_t quotes = kind(ByteKind::Quote) & ~comments;
    const std::uint64_t inLiteral = Path::PrefixXor(quotes) ^ region(literalOpen);  // likewise the quotes
    const std::uint64_t literals = inLiteral | quotes;
    const std::uint64_t outside = ~(comments | literals);

    const std::uint64_t symbols = kind(ByteKind::Symbol) & outside;
    const std::uint64_t last = symbols | (quotes & ~inLiteral) | (hashes & ~inComment & ~literals);
    std::uint64_t starts = symbols | (quotes & inLiteral) | (hashes & inComment & ~literals);
    std::uint64_t ends = (last << 1) | lastBit(lastBytes);
    const auto run = [&](ByteKind runKind, Carry carry) {
        const std::uint64_t members = kind(runKind) & outside;
        const std::uint64_t afterMember = (members << 1) | lastBit(carry);
        starts |= members & ~afterMember;
        ends |= afterMember & ~members;
        carries[carry] = members;
    };
    run(ByteKind::Letter, letterRun);
    run(ByteKind::Digit, digitRun);
    run(ByteKind::Operator, operatorRun);
    run(ByteKind::Invalid, invalidRun);
    carries[commentOpen] = inComment;
    carries[literalOpen] = inLiteral;
    carries[lastBytes] = last;
    return {starts, ends};
}

// The block that holds the end of the source, copied into `padded` and filled up with spaces.
[[gnu::noinline]] const unsigned char* PaddedBlock(const char* text, std::uint32_t length, std::uint32_t base,
                                                   std::array<unsigned char, blockSize>& padded) {
    padded.fill(' ');
    if (length > base) {
        std::memcpy(padded.data(), text + base, length - base);
    }
    return padded.data();
}

// The block of the source that starts at `base`, which is never beyond the end of the source.
template <class Path>
[[gnu::always_inline]] inline BlockMasks MaskBlockInline(const char* text, std::uint32_t length, std::uint32_t base,
                                                         std::uint64_t (&carries)[7],
                                                         std::array<unsigned char, blockSize>& padded) {
    const unsigned char* const block = std::uint64_t{base} + blockSize <= length
                                           ? reinterpret_cast<const unsigned char*>(text) + base
                                           : PaddedBlock(text, length, base, padded);
    return MaskLexemes<Path>(Path::Classify(block), carries);
}

// The same as a call of its own: the loops over the pieces keep their registers to themselves.
template <class Path>
[[gnu::always_inline]] inline BlockMasks MaskBlock(const char* text, std::uint32_t length, std::uint32_t base,
                                                   std::uint64_t (&carries)[7],
                                                   std::array<unsigned char, blockSize>& padded) {
    return Path::MaskBlock(text, length, base, carries, padded);
}

[[gnu::noinline]] BlockMasks Portable::MaskBlock(const char* text, std::uint32_t length, std::uint32_t base,
                                                 std::uint64_t (&carries)[7],
                                                 std::array<unsigned char, blockSize>& padded) {
    return MaskBlockInline<Portable>(text, length, base, carries, padded);
}

#if VASTREL_LEXER_AVX2
[[VASTREL_VECTOR_TARGET]] [[gnu::noinline]] BlockMasks Avx2::MaskBlock(const char* text, std::uint32_t length,
                                                                       std::uint32_t base, std::uint64_t (&carries)[7],
                                                                       std::array<unsigned char, blockSize>& padded) {
    return MaskBlockInline<Avx2>(text, length, base, carries, padded);
}
#endif

// `count` whole blocks from `base` on, in one loop that keeps the constants and the carries in
// registers.
template <class Path>
[[gnu::always_inline]] inline void MaskBlocksInline(const char* text, std::uint32_t base, std::uint32_t count,
                                                    std::uint64_t (&carries)[7], BlockMasks* masks) {
    std::uint64_t state[7];
    std::memcpy(state, carries, sizeof state);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto* block = reinterpret_cast<const unsigned char*>(text) + base + std::size_t{i} * blockSize;
        masks[i] = MaskLexemes<Path>(Path::Classify(block), state);
    }
    std::memcpy(carries, state, sizeof state);
}

[[gnu::noinline]] void Portable::MaskBlocks(const char* text, std::uint32_t base, std::uint32_t count,
                                            std::uint64_t (&carries)[7], BlockMasks* masks) {
    MaskBlocksInline<Portable>(text, base, count, carries, masks);
}

#if VASTREL_LEXER_AVX2
[[VASTREL_VECTOR_TARGET]] [[gnu::noinline]] void Avx2::MaskBlocks(const char* text, std::uint32_t base,
                                                                  std::uint32_t count, std::uint64_t (&carries)[7],
                                                                  BlockMasks* masks) {
    MaskBlocksInline<Avx2>(text, base, count, carries, masks);
}
#endif

// The position of the last block: the one that holds the end of the source (and nothing else when
// the length is a multiple of the block size).
constexpr std::uint32_t LastBase(std::uint32_t length) { return length / blockSize * blockSize; }

enum Stage : std::uint8_t { beforeFirstBlock, insideSource, lastBlock };

// ---- The second stage: the masks into lexemes ----

// The bytes [start, end) of one lexeme; `open` when no end was found before the end of the source.
struct Piece {
    std::uint32_t start;
    std::uint32_t end;
    bool open;
};

// The pieces that end in the block at `base`, in order: the pending one, if it ends there, then those
// that start there; the last of them may remain pending. False when `onPiece` returned false.
template <class OnPiece>
[[gnu::always_inline]] inline bool PiecesOfBlock(BlockMasks masks, std::uint32_t base, std::uint32_t& start,
                                                 bool& pending, OnPiece& onPiece) {
    auto [starts, ends] = masks;
    if (pending) {
        if (ends == 0) {
            return true;
        }
        pending = false;
        const std::uint32_t end = base + static_cast<std::uint32_t>(std::countr_zero(ends));
        ends &= ends - 1;
        if (!onPiece(Piece{start, end, false})) {
            return false;
        }
    }
    while (starts != 0) {
        start = base + static_cast<std::uint32_t>(std::countr_zero(starts));
        starts &= starts - 1;
        if (ends == 0) {
            pending = true;
            return true;
        }
        const std::uint32_t end = base + static_cast<std::uint32_t>(std::countr_zero(ends));
        ends &= ends - 1;
        if (!onPiece(Piece{start, end, false})) {
            return false;
        }
    }
    return true;
}

// Hands the pieces of the whole source to `onPiece` in order, until it returns false.
template <class Path, class OnPiece>
[[gnu::always_inline]] inline void ForEachPiece(const char* text, std::uint32_t length, OnPiece& onPiece) {
    constexpr std::uint32_t chunkBlocks = 16;  // the first stage runs this many blocks ahead
    std::uint64_t carries[7] = {};
    std::array<unsigned char, blockSize> padded;  // NOLINT(*-member-init): filled for the last block only
    BlockMasks masks[chunkBlocks];                // NOLINT(*-member-init): filled before each use
    std::uint32_t start = 0;
    bool pending = false;
    const std::uint32_t lastBase = LastBase(length);
    for (std::uint32_t base = 0;;) {
        const std::uint32_t count = std::min((lastBase - base) / blockSize, chunkBlocks);
        if (count == 0) {
            masks[0] = MaskBlock<Path>(text, length, base, carries, padded);
        } else {
            Path::MaskBlocks(text, base, count, carries, masks);
        }
        for (std::uint32_t i = 0; i < std::max(count, 1U); ++i) {
            if (!PiecesOfBlock(masks[i], base + i * blockSize, start, pending, onPiece)) {
                return;
            }
        }
        if (count == 0) {
            break;
        }
        base += count * blockSize;
    }
    if (pending) {
        onPiece.Open(Piece{start, length, true});
    }
}

// What the first byte of a piece says about it in the common case.
struct LeadInfo {
    Token::TokenType type = Token::UNDEFINED;  // Identifier for a letter, unless it is a keyword
    Lexeme::Kind kind = Lexeme::Kind::Token;   // Comment for '#'
    std::uint8_t quoted = 0;                   // 1 for a quote: the token's text lies inside
    std::uint32_t plainSize = 0;               // longer pieces are careful, as are those open at the end
};
static_assert(sizeof(LeadInfo) == 8, "one load, and an index scaled by 8");

constexpr std::uint32_t anySize = std::numeric_limits<std::uint32_t>::max();

constexpr std::array<LeadInfo, 256> MakeLeadTable() {
    std::array<LeadInfo, 256> table{};
    const ByteTable symbols(symbolEntries);
    for (int c = 0; c < 256; ++c) {
        LeadInfo& info = table[static_cast<std::size_t>(c)];
        switch (KindOf(static_cast<char>(c))) {
            case ByteKind::Letter:
                info.type = Token::Identifier;
                info.plainSize = maxTokenLength;
                break;
            case ByteKind::Digit:
                info.type = Token::NumLiteral;
                info.plainSize = maxTokenLength;
                break;
            case ByteKind::Quote:
                info.type = Token::StringLiteral;
                info.quoted = 1;
                info.plainSize = maxTokenLength + 2;
                break;
            case ByteKind::Symbol:
                info.type = symbols[static_cast<char>(c)];
                info.plainSize = 1;
                break;
            case ByteKind::Operator: info.plainSize = 1; break;
            case ByteKind::CommentMark:
                info.kind = Lexeme::Kind::Comment;
                info.plainSize = anySize;
                break;
            case ByteKind::Whitespace:  // never the first byte of a piece
            case ByteKind::Invalid: break;
        }
    }
    for (const auto& [key, type] : operatorEntries) {
        if (key.size() == 1) {
            table[static_cast<unsigned char>(key.front())].type = type;
        }
    }
    return table;
}

constexpr std::array<LeadInfo, 256> leadTable = MakeLeadTable();

// The keywords as words: a word holds a text's first bytes as a load from memory gives them, up
// to 7, and in the byte that is left the text's length, or 7 for any longer text. Every keyword
// is shorter than 7 bytes, so one comparison of two words compares both text and length.
constexpr std::uint32_t wordBytes = 7;

// (Counts and lengths are 64 bits wide here: a 32-bit value that the compiler spills and reloads
// as 64 bits would stall the reload.)
constexpr std::uint64_t LeadingBytes(std::uint64_t count) {  // count <= wordBytes
    return std::endian::native == std::endian::little ? (std::uint64_t{1} << (8 * count)) - 1
                                                      : ~(~std::uint64_t{0} >> (8 * count));
}

constexpr std::uint64_t LengthByte(std::uint64_t length) {
    return std::endian::native == std::endian::little ? length << 56 : length;
}

// Where byte i of a word loaded from memory lies in it.
constexpr std::uint32_t ByteShift(std::uint32_t i) {
    return std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
}

constexpr std::uint64_t WordOf(std::string_view text) {
    std::uint64_t word = LengthByte(static_cast<std::uint32_t>(text.size()));
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        word |= std::uint64_t{static_cast<unsigned char>(text[i])} << ByteShift(i);
    }
    return word;
}

struct KeywordSlot {
    std::uint64_t word = 0;  // no text's word is 0: its length byte is not
    std::uint32_t type = Token::UNDEFINED;
};

// The slot of a word: the top bits of its product with a multiplier under which no two keywords
// share a slot, found when this compiles.
constexpr std::size_t keywordSlotBits = 5;

constexpr std::size_t KeywordSlotOf(std::uint64_t word, std::uint64_t multiplier) {
    return static_cast<std::size_t>((word * multiplier) >> (64 - keywordSlotBits));
}

constexpr bool SeparatesKeywords(std::uint64_t multiplier) {
    std::array<bool, std::size_t{1} << keywordSlotBits> taken{};
    for (const auto& entry : keywordEntries) {
        bool& slot = taken[KeywordSlotOf(WordOf(entry.first), multiplier)];
        if (slot) {
            return false;
        }
        slot = true;
    }
    return true;
}

constexpr std::uint64_t FindKeywordMultiplier() {
    std::uint64_t candidate = 0x9E3779B97F4A7C15;  // odd, with its bits well mixed
    for (int tries = 0; tries < 1000 && !SeparatesKeywords(candidate); ++tries) {
        candidate += 0x2545F4914F6CDD1E;  // stays odd
    }
    return candidate;
}

constexpr std::uint64_t keywordMultiplier = FindKeywordMultiplier();
static_assert(SeparatesKeywords(keywordMultiplier), "no multiplier tried gives every keyword a slot of its own");

constexpr std::array<KeywordSlot, std::size_t{1} << keywordSlotBits> MakeKeywordSlots() {
    std::array<KeywordSlot, std::size_t{1} << keywordSlotBits> slots{};
    for (const auto& [key, type] : keywordEntries) {
        slots[KeywordSlotOf(WordOf(key), keywordMultiplier)] = {WordOf(key), type};
    }
    return slots;
}

// Both tables of the second stage side by side, so that one register addresses them.
struct SecondStageTables {
    std::array<LeadInfo, 256> lead;
    std::array<KeywordSlot, std::size_t{1} << keywordSlotBits> keywords;
};

constexpr SecondStageTables tables{leadTable, MakeKeywordSlots()};

constexpr bool KeywordsFitAWord() {
    for (const auto& entry : keywordEntries) {
        if (entry.first.size() >= wordBytes) {
            return false;
        }
    }
    return true;
}
static_assert(KeywordsFitAWord(), "the keyword test compares texts of at most 6 bytes in one word");

// The keyword that the piece spells, or else the type that its first byte says; with no branch on
// the text. (A piece that is no letter run never matches: its first byte is no letter.)
[[gnu::always_inline]] inline Token::TokenType TypeOf(const char* text, std::uint32_t length, Piece piece,
                                                      const LeadInfo& lead) {
    const std::uint64_t size = std::min<std::uint64_t>(piece.end - piece.start, wordBytes);
    std::uint64_t word = 0;
    if (length - piece.start >= sizeof word) [[likely]] {
        std::memcpy(&word, text + piece.start, sizeof word);
    } else {  // near the end of the source: only the bytes that count, and none beyond the end
        for (std::uint32_t i = 0; i < size; ++i) {
            word |= std::uint64_t{static_cast<unsigned char>(text[piece.start + i])} << ByteShift(i);
        }
    }
    word = (word & LeadingBytes(size)) | LengthByte(size);
    const KeywordSlot& slot = tables.keywords[KeywordSlotOf(word, keywordMultiplier)];
    // A select by arithmetic: as a branch it would follow the text, which no predictor can.
    const std::uint32_t match = 0U - static_cast<std::uint32_t>(slot.word == word);
    return static_cast<Token::TokenType>(lead.type ^ ((lead.type ^ slot.type) & match));
}

// Whatever the common case leaves: errors, operator runs, long pieces, an open end.
[[gnu::noinline]] Lexeme CarefulLexeme(const char* text, std::uint32_t length, Piece piece) {
    const std::uint32_t start = piece.start;
    const std::uint32_t end = piece.end;
    const std::string_view bytes(text + start, end - start);
    switch (KindOf(text[start])) {
        case ByteKind::Letter: return RunLexeme(keywords.Find(bytes).value_or(Token::Identifier), start, end);
        case ByteKind::Digit: return RunLexeme(Token::NumLiteral, start, end);
        case ByteKind::Operator: {
            const auto op = operatorMap.Find(bytes);
            return op ? TokenLexeme(*op, start, end) : ErrorLexeme(LexerError::UnknownSymbolOrOperand, start, end);
        }
        case ByteKind::Symbol: return TokenLexeme(symbolMap[text[start]], start, end);
        case ByteKind::Quote:
            if (piece.open) {
                return ErrorLexeme(LexerError::UnterminatedStringLiteral, start, length);
            }
            return end - start - 2 > maxTokenLength ? ErrorLexeme(LexerError::TokenTooLong, start, end)
                                                    : TokenLexeme(Token::StringLiteral, start, end);
        case ByteKind::CommentMark: return CommentLexeme(start, end);
        case ByteKind::Whitespace:  // never the first byte of a piece
        case ByteKind::Invalid: break;
    }
    return ErrorLexeme(LexerError::InvalidCharacter, start, end);
}

[[gnu::always_inline]] inline Lexeme LexemeOf(const char* text, std::uint32_t length, Piece piece) {
    const LeadInfo& lead = tables.lead[static_cast<unsigned char>(text[piece.start])];
    const std::uint32_t size = piece.end - piece.start;
    if (size > lead.plainSize) {
        return CarefulLexeme(text, length, piece);
    }
    return {lead.kind, TypeOf(text, length, piece, lead), LexerError::InvalidCharacter, piece.start, size};
}

// ---- The faces' loops ----

bool TooLarge(std::string_view source) { return source.size() > std::numeric_limits<std::uint32_t>::max(); }

ScanPath& PathInForce() {
    static ScanPath path = DefaultScanPath();
    return path;
}

BlockCursor StartCursor(std::string_view source) {
    return {source.data(),
            TooLarge(source) ? 0 : static_cast<std::uint32_t>(source.size()),
            0,
            {},
            0,
            false,
            beforeFirstBlock,
            static_cast<std::uint8_t>(PathInForce())};
}

// A token lexeme as the token it stands for: a literal without its quotes.
[[gnu::always_inline]] inline TokenSpan SpanOf(const Lexeme& lexeme) {
    const std::uint32_t quoted = lexeme.type == Token::StringLiteral ? 1 : 0;
    return {lexeme.type, lexeme.index + quoted, lexeme.length - 2 * quoted};
}

// The token of each piece to `emit`, up to the first error. (A function object rather than a
// lambda, so that its call can be marked for inlining: compilers are not all willing otherwise.)
template <class Emit>
struct TokensOfPieces {
    std::string_view source;
    Emit& emit;
    std::optional<LexerError> error;

    [[gnu::always_inline]] bool operator()(Piece piece) {
        const char* const text = source.data();
        const auto length = static_cast<std::uint32_t>(source.size());
        const LeadInfo& lead = tables.lead[static_cast<unsigned char>(text[piece.start])];
        const std::uint32_t size = piece.end - piece.start;
        if (size > lead.plainSize) [[unlikely]] {
            return Careful(piece);
        }
        if (lead.kind == Lexeme::Kind::Token) {
            emit(TokenSpan{TypeOf(text, length, piece, lead), piece.start + lead.quoted, size - 2U * lead.quoted});
        }
        return true;
    }

    // The piece that runs to the end of the source.
    void Open(Piece piece) { Careful(piece); }

    bool Careful(Piece piece) {
        const Lexeme lexeme = CarefulLexeme(source.data(), static_cast<std::uint32_t>(source.size()), piece);
        if (lexeme.kind == Lexeme::Kind::Error) {
            error = ToLexerError(source, lexeme);
            return false;
        }
        if (lexeme.kind == Lexeme::Kind::Token) {
            emit(SpanOf(lexeme));
        }
        return true;
    }
};

template <class Path, class Emit>
[[gnu::always_inline]] inline std::optional<LexerError> ScanTokens(std::string_view source, Emit& emit) {
    TokensOfPieces<Emit> tokens{source, emit, std::nullopt};
    ForEachPiece<Path>(source.data(), static_cast<std::uint32_t>(source.size()), tokens);
    return std::move(tokens.error);
}

// Stores a lexeme as two whole words, so that the two loads that read it back later are served
// from the store buffer; field by field, each load would wait for the stores to reach the cache.
[[gnu::always_inline]] inline void Store(const Lexeme& lexeme, Lexeme* at) {
    static_assert(sizeof(Lexeme) == 16 && offsetof(Lexeme, type) == 2 && offsetof(Lexeme, reason) == 4 &&
                  offsetof(Lexeme, index) == 8 && offsetof(Lexeme, length) == 12);
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t words[2] = {
            static_cast<std::uint64_t>(lexeme.kind) | std::uint64_t{lexeme.type} << 16 |
                std::uint64_t{lexeme.reason} << 32,
            lexeme.index | std::uint64_t{lexeme.length} << 32,
        };
        std::memcpy(static_cast<void*>(at), words, sizeof words);
    } else {
        *at = lexeme;
    }
}

// The lexeme of each piece, stored one after the other from `next` on.
struct LexemesOfPieces {
    const char* text;
    std::uint32_t length;
    Lexeme* next;

    [[gnu::always_inline]] bool operator()(Piece piece) {
        Store(LexemeOf(text, length, piece), next++);
        return true;
    }
};

// Decodes the lexemes that end in the cursor's next blocks into `ready`, up to the first block that
// has any; their number, or 0 at the end of the source.
template <class Path>
[[gnu::always_inline]] inline std::uint32_t RefillFrom(BlockCursor& cursor, Lexeme* ready) {
    std::array<unsigned char, blockSize> padded;  // NOLINT(*-member-init): filled for the last block only
    // Locals, not the cursor's fields: the stores into `ready` could otherwise alias them.
    const char* const text = cursor.text;
    const std::uint32_t length = cursor.length;
    std::uint32_t start = cursor.pendingStart;
    bool pending = cursor.pending;
    LexemesOfPieces decode{text, length, ready};
    while (cursor.stage != lastBlock && decode.next == ready) {
        const std::uint32_t base = cursor.stage == beforeFirstBlock ? 0 : cursor.base + blockSize;
        const BlockMasks masks = MaskBlock<Path>(text, length, base, cursor.carries, padded);
        cursor.stage = base == LastBase(length) ? lastBlock : insideSource;
        cursor.base = base;
        PiecesOfBlock(masks, base, start, pending, decode);
    }
    if (cursor.stage == lastBlock && decode.next == ready && pending) {
        pending = false;
        Store(CarefulLexeme(text, length, Piece{start, length, true}), decode.next++);
    }
    cursor.pendingStart = start;
    cursor.pending = pending;
    return static_cast<std::uint32_t>(decode.next - ready);
}

[[gnu::noinline]] std::uint32_t Portable::Refill(BlockCursor& cursor, Lexeme* ready) {
    return RefillFrom<Portable>(cursor, ready);
}

#if VASTREL_LEXER_AVX2
[[VASTREL_VECTOR_TARGET]] [[gnu::noinline]] std::uint32_t Avx2::Refill(BlockCursor& cursor, Lexeme* ready) {
    return RefillFrom<Avx2>(cursor, ready);
}
#endif

std::uint32_t Refill(BlockCursor& cursor, Lexeme* ready) {
#if VASTREL_LEXER_AVX2
    if (cursor.path == static_cast<std::uint8_t>(ScanPath::Avx2)) {
        return Avx2::Refill(cursor, ready);
    }
#endif
    return Portable::Refill(cursor, ready);
}

// At least the number of tokens in the source: the lexeme starts, from the first stage alone.
template <class Path>
[[gnu::always_inline]] inline std::size_t CountStarts(std::string_view source) {
    const char* const text = source.data();
    const auto length = static_cast<std::uint32_t>(source.size());
    std::uint64_t carries[7] = {};
    std::array<unsigned char, blockSize> padded;  // NOLINT(*-member-init): filled for the last block only
    std::size_t starts = 0;
    for (std::uint32_t base = 0;; base += blockSize) {
        starts += static_cast<std::size_t>(std::popcount(MaskBlock<Path>(text, length, base, carries, padded).starts));
        if (base == LastBase(length)) {
            return starts;
        }
    }
}

struct PushSpans {
    std::vector<TokenSpan>& spans;
    [[gnu::always_inline]] void operator()(const TokenSpan& span) const { spans.push_back(span); }
};

struct PushTokens {
    LexerContext& context;
    [[gnu::always_inline]] void operator()(const TokenSpan& span) const {
        context.tokens.emplace_back(context, span.index, static_cast<unsigned short>(span.length), span.type);
    }
};

// Each face once per path: the vector path's copy is compiled for the vector instructions.
#define VASTREL_FACES(Path, ...)                                                                                  \
    /* The spans go into a vector of the function's own, which the compiler tracks better than one */             \
    /* behind a reference. */                                                                                     \
    __VA_ARGS__ std::optional<LexerError> SpansOn##Path(std::string_view source, std::vector<TokenSpan>& spans) { \
        std::vector<TokenSpan> own = std::move(spans);                                                            \
        PushSpans push{own};                                                                                      \
        auto error = ScanTokens<Path>(source, push);                                                              \
        spans = std::move(own);                                                                                   \
        return error;                                                                                             \
    }                                                                                                             \
    __VA_ARGS__ std::optional<LexerError> TokensOn##Path(std::string_view source, LexerContext& context) {        \
        PushTokens push{context};                                                                                 \
        return ScanTokens<Path>(source, push);                                                                    \
    }                                                                                                             \
    __VA_ARGS__ std::size_t CountOn##Path(std::string_view source) { return CountStarts<Path>(source); }

VASTREL_FACES(Portable)
#if VASTREL_LEXER_AVX2
VASTREL_FACES(Avx2, [[VASTREL_VECTOR_TARGET]])
#endif

std::optional<LexerError> ScanSpans(std::string_view source, std::vector<TokenSpan>& spans) {
#if VASTREL_LEXER_AVX2
    if (PathInForce() == ScanPath::Avx2) {
        return SpansOnAvx2(source, spans);
    }
#endif
    return SpansOnPortable(source, spans);
}

std::optional<LexerError> ScanIntoContext(std::string_view source, LexerContext& context) {
#if VASTREL_LEXER_AVX2
    if (PathInForce() == ScanPath::Avx2) {
        return TokensOnAvx2(source, context);
    }
#endif
    return TokensOnPortable(source, context);
}

std::size_t CountLexemeStarts(std::string_view source) {
#if VASTREL_LEXER_AVX2
    if (PathInForce() == ScanPath::Avx2) {
        return CountOnAvx2(source);
    }
#endif
    return CountOnPortable(source);
}

}  // namespace

ScanPath DefaultScanPath() {
    const char* forced = std::getenv("VASTREL_LEXER_SCAN");  // NOLINT(concurrency-mt-unsafe): read once
    if (forced != nullptr && std::string_view(forced) == "portable") {
        return ScanPath::Portable;
    }
    return VectorPathSupported() ? ScanPath::Avx2 : ScanPath::Portable;
}

ScanPath SetScanPath(ScanPath path) {
    PathInForce() = path == ScanPath::Avx2 && !VectorPathSupported() ? ScanPath::Portable : path;
    return PathInForce();
}

ScanPath CurrentScanPath() { return PathInForce(); }

}  // namespace Internal

LexerError::LexerError(Reason reason, unsigned int index, std::string info)
    : reason(reason), index(index), info(std::move(info)) {}

const char* LexerErrorReasonName(LexerError::Reason reason) {
    switch (reason) {
        case LexerError::InvalidCharacter: return "InvalidCharacter";
        case LexerError::UnterminatedStringLiteral: return "UnterminatedStringLiteral";
        case LexerError::UnknownSymbolOrOperand: return "UnknownSymbolOrOperand";
        case LexerError::TokenTooLong: return "TokenTooLong";
        case LexerError::SourceTooLarge: return "SourceTooLarge";
    }
    return "UNKNOWN";
}

LexerContext::LexerContext(const std::string& source)
    : source(source), index(0), length(static_cast<std::uint32_t>(source.size())) {}

Util::ReturnVal<std::vector<Token>, LexerError> TokenizeFile(const std::string& source) {
    if (Internal::TooLarge(source)) {
        return Util::FunctionFail<LexerError>(LexerError::SourceTooLarge, 0u);
    }
    LexerContext context(source);
    auto error = Internal::ScanIntoContext(source, context);
    if (error) {
        return Util::FunctionFail<LexerError>(std::move(*error));
    }
    return std::move(context.tokens);
}

std::optional<LexerError> TokenizeSpans(std::string_view source, std::vector<TokenSpan>& spans) {
    spans.clear();
    if (Internal::TooLarge(source)) {
        return LexerError(LexerError::SourceTooLarge, 0u);
    }
    return Internal::ScanSpans(source, spans);
}

// Room for as many spans as the first stage counts lexemes, so that the vector's memory is
// allocated once and touched once.
Util::ReturnVal<std::vector<TokenSpan>, LexerError> TokenizeSpans(std::string_view source) {
    if (Internal::TooLarge(source)) {
        return Util::FunctionFail<LexerError>(LexerError::SourceTooLarge, 0u);
    }
    std::vector<TokenSpan> spans;
    spans.reserve(Internal::CountLexemeStarts(source));
    auto error = Internal::ScanSpans(source, spans);
    if (error) {
        return Util::FunctionFail<LexerError>(std::move(*error));
    }
    return spans;
}

Scanner::Scanner(std::string_view source)
    : cursor(Internal::StartCursor(source)), tooLarge(Internal::TooLarge(source)) {}

// The lexemes of a block are decoded together, in a loop that keeps its state in registers; most
// calls only hand out the next of them.
Lexeme Scanner::Next() {
    if (readyNext < readyCount) [[likely]] {
        return ready[readyNext++];
    }
    if (tooLarge) {
        tooLarge = false;
        return Internal::ErrorLexeme(LexerError::SourceTooLarge, 0, 0);
    }
    readyCount = static_cast<std::uint8_t>(Internal::Refill(cursor, ready.data()));
    readyNext = 0;
    if (readyCount == 0) {
        return Internal::EndLexeme(cursor.length);
    }
    return ready[readyNext++];
}

LexerError ToLexerError(std::string_view source, const Lexeme& error) {
    std::string info;
    if (error.reason == LexerError::UnknownSymbolOrOperand) {
        info = std::string(source.substr(error.index, error.length));
    }
    return {error.reason, error.index, std::move(info)};
}

Token::TokenType RunTypeOf(char first) {
    using Internal::ByteKind;
    switch (Internal::KindOf(first)) {
        case ByteKind::Quote: return Token::StringLiteral;
        case ByteKind::Digit: return Token::NumLiteral;
        case ByteKind::Letter: return Token::Identifier;
        default: return Token::UNDEFINED;
    }
}

}  // namespace Vastrel::QZV::Lexer
