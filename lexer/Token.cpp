/*
 * Gives tokens their printable form and their deep copy. The name table is generated from the
 * token list, and a type value becomes a slot in it by arithmetic rather than a search. Both the
 * bare name and the padded log head are read through that slot, so they agree on values that name
 * no type. A log line is that head followed by the quoted text or EMPTY, padded at the end.
 */
#include "lexer/Token.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Vastrel::QZV::Lexer {

namespace {

constexpr std::size_t logColumns = 25;
constexpr std::string_view logSeparator = " | ";

// The names of the table's types by TypeLayout::IndexOf, then UNDEFINED's and that of a value that
// names no type.
constexpr std::size_t undefinedSlot = TypeLayout::typeCount;
constexpr std::size_t unknownSlot = TypeLayout::typeCount + 1;
constexpr std::array<const char*, TypeLayout::typeCount + 2> typeNames = {
#define VASTREL_QZ_TYPE_NAME(Type, Class, Offset, Spelling) "Token::" #Type,
    VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_NAME)
#undef VASTREL_QZ_TYPE_NAME
        "Token::UNDEFINED",
    "UNKNOWN",
};

std::size_t NameSlot(Token::TokenType type) {
    if (type == Token::UNDEFINED) {
        return undefinedSlot;
    }
    const std::size_t index = TypeLayout::IndexOf(type);
    // IndexOf reports a value that names no type as typeCount, which is also undefinedSlot, so it
    // must be moved on to unknownSlot or it would print as UNDEFINED.
    return index < TypeLayout::typeCount ? index : unknownSlot;
}

void AppendPlain(std::string& out, std::string_view text) { out.append(text); }

char* CopyText(const char* text, std::size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

Token::Token(const Token& other) : type(other.type), length(other.length), index(other.index), contents(nullptr) {
    if (other.contents != nullptr) {
        // The whole span: a literal's text may hold NUL bytes, which a strlen would cut off.
        contents = CopyText(other.contents, other.length);
    }
}

const std::string& LogHead(Token::TokenType type) {
    static const std::array<std::string, typeNames.size()> heads = [] {
        std::array<std::string, typeNames.size()> made;
        for (std::size_t slot = 0; slot < typeNames.size(); ++slot) {
            made[slot] = typeNames[slot];
            // The max keeps resize from cutting a name longer than the column: "Token::Add" gains
            // 15 spaces.
            made[slot].resize(std::max(made[slot].size(), logColumns), ' ');
            made[slot] += logSeparator;
        }
        return made;
    }();
    return heads[NameSlot(type)];
}

std::string Token::LogStr() const {
    std::string line;
    AppendLogLine(
        line, type,
        contents != nullptr ? std::optional<std::string_view>(std::string_view(contents, length)) : std::nullopt,
        AppendPlain);
    // The text, too, is left-aligned in 25 columns.
    const std::size_t textEnd = LogHead(type).size() + logColumns;
    // The quotes count towards the 25 columns, and longer text is kept whole.
    line.resize(std::max(line.size(), textEnd), ' ');
    return line;
}

const char* TokenTypeName(Token::TokenType type) { return typeNames[NameSlot(type)]; }

const char* TokenClassName(Token::TokenType type) {
    // Only class bits are compared: 0x802 gives 0x800, UserDefined, and an offset beyond the
    // class's types still yields the class name.
    switch (static_cast<std::uint32_t>(type) & ~TypeLayout::offsetMask) {
#define VASTREL_QZ_CLASS_NAME(Class, Mask) \
    case TokenClass::Class: return #Class;
        VASTREL_QZ_TOKEN_CLASSES(VASTREL_QZ_CLASS_NAME)
#undef VASTREL_QZ_CLASS_NAME
        default: return "UNKNOWN";
    }
}

}  // namespace Vastrel::QZV::Lexer
