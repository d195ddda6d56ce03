#pragma once

// The tokenizer: one source text in, all its tokens or its first lexical error out.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lexer/Token.h"
#include "util/Misc.h"

namespace Vastrel::QZV::Lexer {

struct LexerError {
    enum Reason : std::uint32_t {
        InvalidCharacter = 0,           // a byte of no class outside comments and literals
        UnterminatedStringLiteral = 1,  // index: the opening quote
        UnknownSymbolOrOperand = 2,     // an operator run that is no operator; info: the run
        TokenTooLong = 3,               // a run or literal text over 65535 bytes; index: its start
        SourceTooLarge = 4,             // a source of 2^32 bytes or more; index 0
    };

    Reason reason;
    std::uint32_t index;
    std::string info;

    LexerError(Reason reason, unsigned int index, std::string info = "");
    LexerError(const LexerError&) = default;
    LexerError(LexerError&&) noexcept = default;
    LexerError& operator=(const LexerError&) = default;
    LexerError& operator=(LexerError&&) noexcept = default;
    ~LexerError() = default;
};

// "InvalidCharacter" and so on; "UNKNOWN" for a value outside the enumeration.
const char* LexerErrorReasonName(LexerError::Reason reason);

// The state of one TokenizeFile call.
struct LexerContext {
    const std::string& source;  // not owned; read during the call only
    std::uint32_t index;
    std::vector<Token> tokens;
    std::uint32_t length;

    explicit LexerContext(const std::string& source);
};

inline Token::Token(const LexerContext& context, unsigned int start, unsigned short count, TokenType tokenType)
    : type(tokenType), length(count), index(start), contents(nullptr) {
    if (IsTypeClass<TokenClass::UserDefined>(type)) {
        contents = new char[length + 1];
        std::memcpy(contents, context.source.data() + index, length);
        contents[length] = '\0';
    }
}

// Tokens in source order (no end-of-file token is added), or the first error.
Util::ReturnVal<std::vector<Token>, LexerError> TokenizeFile(const std::string& source);

}  // namespace Vastrel::QZV::Lexer
