#include "lexer/Token.h"

#include <cstring>
#include <iomanip>
#include <sstream>

namespace Vastrel::QZV::Lexer {

namespace {

const char* TokenTypeToCStr(Token::TokenType type) {
    switch (type) {
#define VASTREL_QZ_TYPE_NAME(Type, Class, Offset, Spelling) \
    case Token::Type: return "Token::" #Type;
        VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_NAME)
#undef VASTREL_QZ_TYPE_NAME
        case Token::UNDEFINED: return "Token::UNDEFINED";
    }
    return "UNKNOWN";
}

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

std::string Token::LogStr() const {
    std::ostringstream text;
    text << std::left << std::setw(25) << TokenTypeToCStr(type) << " | " << std::setw(25);
    if (contents != nullptr) {
        text << ('"' + std::string(contents) + '"');
    } else {
        text << "EMPTY";
    }
    return text.str();
}

const char* TokenTypeName(Token::TokenType type) { return TokenTypeToCStr(type); }

const char* TokenClassName(Token::TokenType type) {
    switch (static_cast<std::uint32_t>(type) & ~0x1FFu) {
#define VASTREL_QZ_CLASS_NAME(Class, Mask) \
    case TokenClass::Class: return #Class;
        VASTREL_QZ_TOKEN_CLASSES(VASTREL_QZ_CLASS_NAME)
#undef VASTREL_QZ_CLASS_NAME
        default: return "UNKNOWN";
    }
}

}  // namespace Vastrel::QZV::Lexer
