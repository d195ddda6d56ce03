#pragma once

// The semantic classes of lexemes (keyword, operator, string, number, variable, comment), as qzls's
// semantic tokens and the playground's highlighting both show them. Depends on the lexer alone, so that
// the WebAssembly module takes it without the language server.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lexer/Scanner.h"

namespace Vastrel::Common {

// The legend's token types, in the order of their numbers in the data array. No modifiers.
enum class SemanticType : std::uint8_t { Keyword, Operator, String, Number, Variable, Comment };
inline constexpr std::array<std::string_view, 6> semanticTypeNames = {"keyword", "operator", "string",
                                                                      "number",  "variable", "comment"};

// The class of a lexeme; none for an error and for brackets, braces, commas and the other symbols.
inline std::optional<SemanticType> SemanticTypeOf(const QZV::Lexer::Lexeme& lexeme) {
    using QZV::Lexer::Lexeme;
    using QZV::Lexer::Token;
    if (lexeme.kind == Lexeme::Kind::Comment) {
        return SemanticType::Comment;
    }
    if (lexeme.kind != Lexeme::Kind::Token) {
        return std::nullopt;
    }
    switch (lexeme.type) {
        case Token::StringLiteral: return SemanticType::String;
        case Token::NumLiteral: return SemanticType::Number;
        case Token::Identifier: return SemanticType::Variable;
        case Token::Assign: return SemanticType::Operator;  // a run of operator characters, as `==` is
        default: break;
    }
    if (Token::IsTypeClass<QZV::Lexer::TokenClass::Keyword>(lexeme.type)) {
        return SemanticType::Keyword;
    }
    if (Token::IsTypeClass<QZV::Lexer::TokenClass::Operator>(lexeme.type)) {
        return SemanticType::Operator;
    }
    return std::nullopt;
}

}  // namespace Vastrel::Common
