#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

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
namespace TokenClass = Lexer::TokenClass;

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

constexpr bool IsInvalid(char c) { return KindOf(c) == ByteKind::Invalid; }

// First position at or after `from`, and at most `length`, whose byte is not of the class.
template <bool (*InClass)(char)>
std::uint32_t RunEnd(const char* text, std::uint32_t length, std::uint32_t from) {
    while (from < length && InClass(text[from])) {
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

// RunEnd a word at a time while a whole word of the source is left. Identifiers are the most
// frequent tokens, and a loop over single bytes pays a mispredicted branch at the end of almost
// every one. (Whitespace runs are mostly a single space, which the byte loop handles faster.)
template <bool (*InClass)(char), std::uint64_t (*OutsideBytes)(std::uint64_t)>
std::uint32_t WideRunEnd(const char* text, std::uint32_t length, std::uint32_t from) {
    while (length - from >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + from, sizeof word);
        const std::uint64_t outside = OutsideBytes(word);
        if (outside != 0) {
            return from + static_cast<std::uint32_t>(std::countr_zero(outside)) / 8;
        }
        from += sizeof word;
    }
    return RunEnd<InClass>(text, length, from);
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

using Lexer::Lexeme;
using Lexer::LexerError;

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

// A letter or digit run of `Type` that starts at `start` and ends at `end`.
Lexeme RunLexeme(Token::TokenType type, std::uint32_t start, std::uint32_t end) {
    return end - start > maxTokenLength ? ErrorLexeme(LexerError::TokenTooLong, start, end)
                                        : TokenLexeme(type, start, end);
}

// The scanning core, the only code that knows the lexical rules: the next lexeme at or after
// `position` in the `length` bytes of `text`, which it never reads beyond, and the position just
// past it. Every face of the lexer is a loop over this function.
inline Lexeme ScanNext(const char* text, std::uint32_t length, std::uint32_t& position) {
    for (;;) {
        const std::uint32_t start = position;
        if (start == length) {
            return EndLexeme(length);
        }
        switch (KindOf(text[start])) {
            case ByteKind::Whitespace: position = RunEnd<IsWhitespace>(text, length, start + 1); continue;
            case ByteKind::Letter: {
                position = WideRunEnd<IsAlpha, NonLetterBytes>(text, length, start + 1);
                const std::string_view word(text + start, position - start);
                return RunLexeme(keywords.Find(word).value_or(Token::Identifier), start, position);
            }
            case ByteKind::Symbol: position = start + 1; return TokenLexeme(symbolMap[text[start]], start, position);
            case ByteKind::Operator: {
                position = RunEnd<IsOperator>(text, length, start + 1);
                const auto op = operatorMap.Find(std::string_view(text + start, position - start));
                return op ? TokenLexeme(*op, start, position)
                          : ErrorLexeme(LexerError::UnknownSymbolOrOperand, start, position);
            }
            case ByteKind::Digit:
                position = RunEnd<IsNumeric>(text, length, start + 1);
                return RunLexeme(Token::NumLiteral, start, position);
            case ByteKind::Quote: {
                const std::uint32_t close = StringLiteralEnd(text, length, start);
                if (close == length) {
                    position = length;
                    return ErrorLexeme(LexerError::UnterminatedStringLiteral, start, length);
                }
                position = close + 1;
                return close - start - 1 > maxTokenLength ? ErrorLexeme(LexerError::TokenTooLong, start, position)
                                                          : TokenLexeme(Token::StringLiteral, start, position);
            }
            case ByteKind::CommentMark: {
                const std::uint32_t close = CommentEnd(text, length, start);
                position = close == length ? length : close + 1;
                return CommentLexeme(start, position);
            }
            case ByteKind::Invalid:
                position = RunEnd<IsInvalid>(text, length, start + 1);
                return ErrorLexeme(LexerError::InvalidCharacter, start, position);
        }
    }
}

// A token lexeme as the token it stands for: a literal without its quotes.
Lexer::TokenSpan SpanOf(const Lexeme& lexeme) {
    if (lexeme.type == Token::StringLiteral) {
        return {lexeme.type, lexeme.index + 1, lexeme.length - 2};
    }
    return {lexeme.type, lexeme.index, lexeme.length};
}

bool TooLarge(std::string_view source) { return source.size() > std::numeric_limits<std::uint32_t>::max(); }

// Scans the whole source, handing each token to `emit`; the first error, if any, ends the scan.
template <class Emit>
std::optional<LexerError> ScanTokens(std::string_view source, Emit&& emit) {
    if (TooLarge(source)) {
        return LexerError(LexerError::SourceTooLarge, 0u);
    }
    const char* const text = source.data();
    const auto length = static_cast<std::uint32_t>(source.size());
    std::uint32_t position = 0;
    for (;;) {
        const Lexeme lexeme = ScanNext(text, length, position);
        switch (lexeme.kind) {
            case Lexeme::Kind::Token: emit(SpanOf(lexeme)); break;
            case Lexeme::Kind::Comment: break;
            case Lexeme::Kind::Error: return Lexer::ToLexerError(source, lexeme);
            case Lexeme::Kind::End: return std::nullopt;
        }
    }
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
    LexerContext context(source);
    auto error = Internal::ScanTokens(source, [&context](const TokenSpan& span) {
        context.tokens.emplace_back(context, span.index, static_cast<unsigned short>(span.length), span.type);
    });
    if (error) {
        return Util::FunctionFail<LexerError>(std::move(*error));
    }
    return std::move(context.tokens);
}

std::optional<LexerError> TokenizeSpans(std::string_view source, std::vector<TokenSpan>& spans) {
    spans.clear();
    return Internal::ScanTokens(source, [&spans](const TokenSpan& span) { spans.push_back(span); });
}

Util::ReturnVal<std::vector<TokenSpan>, LexerError> TokenizeSpans(std::string_view source) {
    std::vector<TokenSpan> spans;
    auto error = TokenizeSpans(source, spans);
    if (error) {
        return Util::FunctionFail<LexerError>(std::move(*error));
    }
    return spans;
}

Scanner::Scanner(std::string_view source)
    : text(source.data()),
      length(Internal::TooLarge(source) ? 0 : static_cast<std::uint32_t>(source.size())),
      tooLarge(Internal::TooLarge(source)) {}

Lexeme Scanner::Next() {
    if (tooLarge) {
        tooLarge = false;
        return Internal::ErrorLexeme(LexerError::SourceTooLarge, 0, 0);
    }
    return Internal::ScanNext(text, length, position);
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

}  // namespace Lexer
}  // namespace Vastrel::QZV
