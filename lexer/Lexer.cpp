#include "lexer/Lexer.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace Vastrel::QZV {

namespace Internal {
namespace {

using Lexer::Token;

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

constexpr bool IsNumeric(char c) { return KindOf(c) == ByteKind::Digit; }
constexpr bool IsAlpha(char c) { return KindOf(c) == ByteKind::Letter; }
constexpr bool IsWhitespace(char c) { return KindOf(c) == ByteKind::Whitespace; }
constexpr bool IsOperator(char c) { return KindOf(c) == ByteKind::Operator; }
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

private:
    struct Slot {
        std::string_view key;
        Token::TokenType type = Token::UNDEFINED;
    };

    static constexpr std::size_t slotCount = 32;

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

    static constexpr std::size_t SlotOf(std::string_view text) {
        const auto first = static_cast<unsigned char>(text.front());
        const auto last = static_cast<unsigned char>(text.back());
        return (4 * (text.size() + first) + last) % slotCount;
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

constexpr std::array<TextTable::Entry, 7> operatorEntries{{
    {"+", Token::Add},
    {"-", Token::Sub},
    {"*", Token::Mul},
    {"/", Token::Div},
    {"%", Token::Mod},
    {"==", Token::Eql},
    {"=", Token::Assign},
}};

constexpr std::array<ByteTable::Entry, 10> symbolEntries{{
    {',', Token::Comma},
    {':', Token::Colon},
    {'[', Token::OpenBracket},
    {']', Token::CloseBracket},
    {'{', Token::OpenBrace},
    {'}', Token::CloseBrace},
    {'(', Token::OpenParen},
    {')', Token::CloseParen},
    {'<', Token::OpenCrocodile},
    {'>', Token::CloseCrocodile},
}};

constexpr std::array<TextTable::Entry, 7> keywordEntries{{
    {"for", Token::For},
    {"while", Token::While},
    {"if", Token::If},
    {"elif", Token::ElseIf},
    {"else", Token::Else},
    {"return", Token::Return},
    {"func", Token::FunctionDef},
}};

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

// First position at or after `from` whose byte is not of the class. The string's terminating
// NUL, which belongs to no class, ends every run at the end of the source.
template <bool (*InClass)(char)>
std::uint32_t RunEnd(const char* text, std::uint32_t from) {
    while (InClass(text[from])) {
        ++from;
    }
    return from;
}

// Eight bytes at a time: the high bit of each byte of a word tells whether that byte is outside
// a class, exactly, with no byte carrying into its neighbour.
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x80 * ones;

constexpr std::uint64_t Broadcast(char c) { return ones * static_cast<unsigned char>(c); }

constexpr std::uint64_t NonLetterBytes(std::uint64_t word) {
    // Upper case folded onto lower case and the high bits dropped, so that sums cannot carry.
    const std::uint64_t folded = (word | Broadcast(0x20)) & ~highBits;
    const std::uint64_t atLeastA = folded + Broadcast(0x80 - 'a');
    const std::uint64_t aboveZ = folded + Broadcast(0x80 - 'z' - 1);
    const std::uint64_t letters = atLeastA & ~aboveZ & ~word & highBits;
    return ~letters & highBits;
}

// Every byte value in every position of a word, between neighbours inside and outside the class,
// is judged as the predicate judges it.
template <bool (*InClass)(char), std::uint64_t (*OutsideBytes)(std::uint64_t)>
constexpr bool AgreesWithPredicate(char inside, char outside) {
    for (int shift = 0; shift < 64; shift += 8) {
        const std::uint64_t lane = std::uint64_t{0xFF} << shift;
        for (int c = 0; c < 256; ++c) {
            const std::uint64_t own = InClass(static_cast<char>(c)) ? 0 : std::uint64_t{0x80} << shift;
            const std::uint64_t byte = static_cast<std::uint64_t>(c) << shift;
            if (OutsideBytes((Broadcast(inside) & ~lane) | byte) != own ||
                OutsideBytes((Broadcast(outside) & ~lane) | byte) != ((highBits & ~lane) | own)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(AgreesWithPredicate<IsAlpha, NonLetterBytes>('a', '\x80') &&
              AgreesWithPredicate<IsAlpha, NonLetterBytes>('Z', '@'));
static_assert(std::endian::native == std::endian::little, "WideRunEnd takes the first byte from the low bits");

// RunEnd a word at a time while a whole word (the terminating NUL included) is left. Identifiers
// are the most frequent tokens, and a loop over single bytes pays a mispredicted branch at the
// end of almost every one. (Whitespace runs are mostly a single space, which the byte loop
// handles faster.)
template <bool (*InClass)(char), std::uint64_t (*OutsideBytes)(std::uint64_t)>
std::uint32_t WideRunEnd(const char* text, std::uint32_t length, std::uint32_t from) {
    while (length + 1 - from >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + from, sizeof word);
        const std::uint64_t outside = OutsideBytes(word);
        if (outside != 0) {
            return from + static_cast<std::uint32_t>(std::countr_zero(outside)) / 8;
        }
        from += sizeof word;
    }
    return RunEnd<InClass>(text, from);
}

// Position of the first `wanted` byte in [from, to), or `to` if there is none.
std::uint32_t Find(const char* text, std::uint32_t from, std::uint32_t to, char wanted) {
    const void* found = std::memchr(text + from, wanted, to - from);
    return found != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(found) - text) : to;
}

// Position of the '#' that closes the comment opened at `open`, or `length` if none does.
std::uint32_t CommentEnd(const char* text, std::uint32_t length, std::uint32_t open) {
    return Find(text, open + 1, length, '#');
}

// Position of the quote that closes the literal opened at `open`, or `length` if none does.
// A '#' inside a literal still opens a comment, and a quote inside that comment closes nothing.
// Both searches only move forward, so the cost stays linear however many comments there are.
std::uint32_t StringLiteralEnd(const char* text, std::uint32_t length, std::uint32_t open) {
    std::uint32_t position = open + 1;
    std::uint32_t quote = Find(text, position, length, '"');
    for (;;) {
        const std::uint32_t hash = Find(text, position, quote, '#');
        if (hash == quote) {
            return quote;
        }
        const std::uint32_t close = CommentEnd(text, length, hash);
        if (close == length) {
            return length;
        }
        position = close + 1;
        if (position > quote) {
            quote = Find(text, position, length, '"');
        }
    }
}

void Append(Lexer::LexerContext& context, std::uint32_t start, std::uint32_t length, Token::TokenType type) {
    context.tokens.emplace_back(context, start, static_cast<unsigned short>(length), type);
}

}  // namespace
}  // namespace Internal

namespace Lexer {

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
    using namespace Internal;
    using Fail = Util::FunctionFail<LexerError>;

    if (source.size() > std::numeric_limits<std::uint32_t>::max()) {
        return Fail(LexerError::SourceTooLarge, 0u);
    }

    LexerContext context(source);
    const char* const text = source.c_str();  // text[length] is the NUL that ends every run
    const std::uint32_t length = context.length;
    std::uint32_t position = 0;
    for (;;) {
        // Whitespace first: most tokens are followed by some.
        position = RunEnd<IsWhitespace>(text, position);
        const ByteKind kind = KindOf(text[position]);
        // The other kinds in the order of their frequency in typical source. The end of the
        // source is found last, at the terminating NUL, which is of no class.
        const std::uint32_t start = position;
        if (kind == ByteKind::Letter) {
            position = WideRunEnd<IsAlpha, NonLetterBytes>(text, length, start + 1);
            if (position - start > maxTokenLength) {
                return Fail(LexerError::TokenTooLong, start);
            }
            const std::string_view word(text + start, position - start);
            Append(context, start, position - start, keywords.Find(word).value_or(Token::Identifier));
        } else if (kind == ByteKind::Symbol) {
            Append(context, start, 1, symbolMap[text[start]]);
            position = start + 1;
        } else if (kind == ByteKind::Operator) {
            position = RunEnd<IsOperator>(text, start + 1);
            const std::string_view run(text + start, position - start);
            const auto op = operatorMap.Find(run);
            if (!op) {
                return Fail(LexerError::UnknownSymbolOrOperand, start, std::string(run));
            }
            Append(context, start, position - start, *op);
        } else if (kind == ByteKind::Digit) {
            position = RunEnd<IsNumeric>(text, start + 1);
            if (position - start > maxTokenLength) {
                return Fail(LexerError::TokenTooLong, start);
            }
            Append(context, start, position - start, Token::NumLiteral);
        } else if (kind == ByteKind::Quote) {
            const std::uint32_t close = StringLiteralEnd(text, length, start);
            if (close == length) {
                return Fail(LexerError::UnterminatedStringLiteral, start);
            }
            if (close - start - 1 > maxTokenLength) {
                return Fail(LexerError::TokenTooLong, start);
            }
            Append(context, start + 1, close - start - 1, Token::StringLiteral);
            position = close + 1;
        } else if (kind == ByteKind::CommentMark) {
            const std::uint32_t close = CommentEnd(text, length, start);
            position = close == length ? length : close + 1;
        } else if (start < length) {
            return Fail(LexerError::InvalidCharacter, start);
        } else {
            break;
        }
    }
    return std::move(context.tokens);
}

}  // namespace Lexer
}  // namespace Vastrel::QZV
