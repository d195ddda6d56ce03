#pragma once

// The lexer's unit of output: a typed span of the source that owns its text when it has one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lexer/TokenTable.h"

namespace Vastrel::QZV::Lexer {

struct LexerContext;

namespace TokenClass {
// Every token type carries exactly one of these bits, so class membership is one AND.
enum ClassMask : std::uint16_t {
#define VASTREL_QZ_CLASS_ENUMERATOR(Class, Mask) Class = (Mask),
    VASTREL_QZ_TOKEN_CLASSES(VASTREL_QZ_CLASS_ENUMERATOR)
#undef VASTREL_QZ_CLASS_ENUMERATOR
};
}  // namespace TokenClass

struct Token {
    // Within a class, types count up from the class bit.
    enum TokenType : std::uint16_t {
#define VASTREL_QZ_TYPE_ENUMERATOR(Type, Class, Offset, Spelling) Type = TokenClass::Class + (Offset),
        VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_ENUMERATOR)
#undef VASTREL_QZ_TYPE_ENUMERATOR

            UNDEFINED = 0xFFFF,  // every class bit set
    };

    TokenType type;
    std::uint16_t length;  // bytes of source covered
    std::uint32_t index;   // source position of the first byte
    char* contents;        // owned, zero-terminated copy of the span; only for UserDefined types

    // The caller guarantees that [index, index + length) lies inside the context's source.
    // Defined inline in Lexer.h, where LexerContext is complete, so that the tokenizer's loop
    // inlines it.
    Token(const LexerContext& context, unsigned int index, unsigned short length, TokenType type);
    Token(const Token& other);
    Token(Token&& other) noexcept
        : type(other.type), length(other.length), index(other.index), contents(other.contents) {
        other.contents = nullptr;
    }
    ~Token() {
        delete[] contents;
        contents = nullptr;
    }

    Token& operator=(const Token&) = delete;
    Token& operator=(Token&&) = delete;

    // The type's name and the text (or EMPTY), each left-aligned in 25 columns, joined by " | ".
    [[nodiscard]] std::string LogStr() const;

    template <TokenClass::ClassMask Class>
    static bool IsTypeClass(TokenType type) {
        return (static_cast<std::uint32_t>(type) & static_cast<std::uint32_t>(Class)) != 0;
    }
};

// What a line of the log starts with: the type's name left-aligned in 25 columns, and " | ".
const std::string& LogHead(Token::TokenType type);

// The line that LogStr() prints, without the padding at its end: LogHead(type) and the text (up to its
// first NUL byte, as LogStr() reads its zero-terminated copy) in quotes, written by
// `writeText(out, text)`, or EMPTY for a token without text. Inline, as qzlex writes one per token.
template <typename WriteText>
void AppendLogLine(std::string& out, Token::TokenType type, std::optional<std::string_view> text, WriteText writeText) {
    out += LogHead(type);
    if (!text) {
        out += "EMPTY";
        return;
    }
    out += '"';
    writeText(out, text->substr(0, text->find('\0')));
    out += '"';
}

// "Token::Identifier" and so on; "UNKNOWN" for a value that names no type.
const char* TokenTypeName(Token::TokenType type);

// "Operator", "Keyword", "UserDefined", "Symbols" or "Misc"; "UNKNOWN" for any value carrying no
// class bit or several (UNDEFINED among them).
const char* TokenClassName(Token::TokenType type);

}  // namespace Vastrel::QZV::Lexer
