#pragma once

// The tokenizer: one source text in, all its tokens or its first lexical error out.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "lexer/ErrorReasons.h"
#include "lexer/Token.h"
#include "util/Misc.h"

namespace Vastrel::QZV::Lexer {

// index: where the offending text starts (for UnterminatedStringLiteral its quote, for SourceTooLarge
// 0); info: for UnknownSymbolOrOperand, the operator run.
struct LexerError {
    enum Reason : std::uint32_t {
#define VASTREL_QZ_REASON_ENUMERATOR(Reason, Value, Description) Reason = (Value),
        VASTREL_QZ_ERROR_REASONS(VASTREL_QZ_REASON_ENUMERATOR)
#undef VASTREL_QZ_REASON_ENUMERATOR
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

// Every reason, in the order of their values.
inline constexpr LexerError::Reason errorReasons[] = {
#define VASTREL_QZ_REASON_ENTRY(Reason, Value, Description) LexerError::Reason,
    VASTREL_QZ_ERROR_REASONS(VASTREL_QZ_REASON_ENTRY)
#undef VASTREL_QZ_REASON_ENTRY
};

// How many reasons there are; a reason's value is its position in the list, from 0 to errorReasonCount - 1.
inline constexpr auto errorReasonCount = static_cast<std::uint32_t>(std::size(errorReasons));

static_assert([] {
    for (std::uint32_t position = 0; position < errorReasonCount; ++position) {
        if (errorReasons[position] != position) {
            return false;
        }
    }
    return true;
}());

// "InvalidCharacter" and so on; "UNKNOWN" for a value outside the enumeration.
const char* LexerErrorReasonName(LexerError::Reason reason);

// One sentence that says what the reason is, such as "A string literal that no quote closes."; empty for
// a value outside the enumeration.
std::string LexerErrorReasonDescription(LexerError::Reason reason);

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
