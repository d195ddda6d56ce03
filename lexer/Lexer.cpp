#include "lexer/Lexer.h"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <optional>
#include <utility>

namespace Vastrel::QZV {

namespace Internal {
namespace {

using Lexer::Token;

enum CharClass : std::uint8_t {
    Numeric = 1 << 0,
    Alpha = 1 << 1,
    Whitespace = 1 << 2,
    OperatorChar = 1 << 3,
    SymbolChar = 1 << 4,
};

constexpr std::array<std::uint8_t, 256> MakeClassTable() {
    std::array<std::uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = Numeric;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        table[c] = Alpha;
        table[c - 'a' + 'A'] = Alpha;
    }
    for (const unsigned char c : std::string_view(" \t\n\r")) {
        table[c] = Whitespace;
    }
    for (const unsigned char c : std::string_view("+-*/%=")) {
        table[c] = OperatorChar;
    }
    for (const unsigned char c : std::string_view(",:()[]{}<>")) {
        table[c] = SymbolChar;
    }
    return table;
}

// Bytes from 0x80 up, NUL, '#' and '"' belong to no class.
constexpr std::array<std::uint8_t, 256> charClasses = MakeClassTable();

bool InClass(char c, CharClass charClass) { return (charClasses[static_cast<unsigned char>(c)] & charClass) != 0; }

bool IsNumeric(char c) { return InClass(c, Numeric); }
bool IsAlpha(char c) { return InClass(c, Alpha); }
bool IsWhitespace(char c) { return InClass(c, Whitespace); }
bool IsOperator(char c) { return InClass(c, OperatorChar); }
bool IsSymbol(char c) { return InClass(c, SymbolChar); }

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
        return slot.key == text ? std::optional(slot.type) : std::nullopt;
    }

private:
    struct Slot {
        std::string_view key;
        Token::TokenType type = Token::UNDEFINED;
    };

    static constexpr std::size_t slotCount = 32;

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
        if (isKey != ((charClasses[c] & SymbolChar) != 0)) {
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

// End of the run of `inClass` bytes that starts at `start`. The string's terminating NUL,
// which belongs to no class, stops the run at the end of the source.
std::uint32_t RunEnd(const Lexer::LexerContext& context, std::uint32_t start, bool (*inClass)(char)) {
    const char* text = context.source.c_str();
    std::uint32_t end = start + 1;
    while (inClass(text[end])) {
        ++end;
    }
    return end;
}

// Position of the first `wanted` byte at or after `from`, or the source length if there is none.
std::uint32_t Find(const Lexer::LexerContext& context, std::uint32_t from, char wanted) {
    const char* text = context.source.data();
    const void* found = std::memchr(text + from, wanted, context.length - from);
    return found != nullptr ? static_cast<std::uint32_t>(static_cast<const char*>(found) - text) : context.length;
}

// Position of the '#' that closes the comment opened at `open`, or the source length.
std::uint32_t CommentEnd(const Lexer::LexerContext& context, std::uint32_t open) {
    return Find(context, open + 1, '#');
}

// Position of the quote that closes the literal opened at `open`, or the source length.
// A '#' inside a literal still opens a comment, and a quote inside that comment closes nothing.
std::uint32_t StringLiteralEnd(const Lexer::LexerContext& context, std::uint32_t open) {
    const char* text = context.source.data();
    std::uint32_t position = open + 1;
    while (position < context.length) {
        const char c = text[position];
        if (c == '"') {
            return position;
        }
        if (c == '#') {
            position = CommentEnd(context, position);
            if (position == context.length) {
                break;
            }
        }
        ++position;
    }
    return context.length;
}

std::string_view Span(const Lexer::LexerContext& context, std::uint32_t start, std::uint32_t end) {
    return {context.source.data() + start, end - start};
}

void Append(Lexer::LexerContext& context, std::uint32_t start, std::uint32_t length, Token::TokenType type) {
    context.tokens.emplace_back(context, start, static_cast<unsigned short>(length), type);
}

Token::TokenType WordType(std::string_view word) {
    return keywords.Find(word).value_or(Token::Identifier);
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
    const char* text = source.c_str();
    while (context.index < context.length) {
        const std::uint32_t start = context.index;
        const char c = text[start];

        if (c == '#') {
            const std::uint32_t close = CommentEnd(context, start);
            context.index = close == context.length ? close : close + 1;
        } else if (c == '"') {
            const std::uint32_t close = StringLiteralEnd(context, start);
            if (close == context.length) {
                return Fail(LexerError::UnterminatedStringLiteral, start);
            }
            const std::uint32_t length = close - start - 1;
            if (length > maxTokenLength) {
                return Fail(LexerError::TokenTooLong, start);
            }
            Append(context, start + 1, length, Token::StringLiteral);
            context.index = close + 1;
        } else if (IsNumeric(c) || IsAlpha(c)) {
            const bool isNumber = IsNumeric(c);
            const std::uint32_t end = RunEnd(context, start, isNumber ? IsNumeric : IsAlpha);
            if (end - start > maxTokenLength) {
                return Fail(LexerError::TokenTooLong, start);
            }
            Append(context, start, end - start, isNumber ? Token::NumLiteral : WordType(Span(context, start, end)));
            context.index = end;
        } else if (IsOperator(c)) {
            const std::uint32_t end = RunEnd(context, start, IsOperator);
            const auto op = operatorMap.Find(Span(context, start, end));
            if (!op) {
                return Fail(LexerError::UnknownSymbolOrOperand, start, std::string(Span(context, start, end)));
            }
            Append(context, start, end - start, *op);
            context.index = end;
        } else if (IsSymbol(c)) {
            Append(context, start, 1, symbolMap[c]);
            context.index = start + 1;
        } else if (IsWhitespace(c)) {
            context.index = start + 1;
        } else {
            return Fail(LexerError::InvalidCharacter, start);
        }
    }
    return std::move(context.tokens);
}

}  // namespace Lexer
}  // namespace Vastrel::QZV
