#include "lexer/Token.h"

#include <cstring>
#include <iomanip>
#include <sstream>

namespace Vastrel::QZV::Lexer {

namespace {

const char* TokenTypeToCStr(Token::TokenType type) {
    switch (type) {
        case Token::Add: return "Token::Add";
        case Token::Sub: return "Token::Sub";
        case Token::Mul: return "Token::Mul";
        case Token::Div: return "Token::Div";
        case Token::Mod: return "Token::Mod";
        case Token::Eql: return "Token::Eql";
        case Token::For: return "Token::For";
        case Token::While: return "Token::While";
        case Token::If: return "Token::If";
        case Token::ElseIf: return "Token::ElseIf";
        case Token::Else: return "Token::Else";
        case Token::Return: return "Token::Return";
        case Token::FunctionDef: return "Token::FunctionDef";
        case Token::StringLiteral: return "Token::StringLiteral";
        case Token::NumLiteral: return "Token::NumLiteral";
        case Token::Identifier: return "Token::Identifier";
        case Token::Assign: return "Token::Assign";
        case Token::Colon: return "Token::Colon";
        case Token::CloseBracket: return "Token::CloseBracket";
        case Token::OpenBracket: return "Token::OpenBracket";
        case Token::CloseBrace: return "Token::CloseBrace";
        case Token::OpenBrace: return "Token::OpenBrace";
        case Token::CloseParen: return "Token::CloseParen";
        case Token::OpenParen: return "Token::OpenParen";
        case Token::CloseCrocodile: return "Token::CloseCrocodile";
        case Token::OpenCrocodile: return "Token::OpenCrocodile";
        case Token::Comma: return "Token::Comma";
        case Token::End_of_file: return "Token::End_of_file";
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
        case TokenClass::Operator: return "Operator";
        case TokenClass::Keyword: return "Keyword";
        case TokenClass::UserDefined: return "UserDefined";
        case TokenClass::Symbols: return "Symbols";
        case TokenClass::Misc: return "Misc";
        default: return "UNKNOWN";
    }
}

}  // namespace Vastrel::QZV::Lexer
