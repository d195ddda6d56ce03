#pragma once

// The lexical error reasons, in one place, with the limits that two of them name (Limits.h). LexerError::Reason,
// LexerErrorReasonName, LexerErrorReasonDescription (the rules of qzlex's SARIF logs) and the count of
// reasons are all generated from this list, so that they cannot drift apart.

#include <bit>
#include <cstdint>
#include <string>

#include "lexer/Limits.h"

namespace Vastrel::QZV::Lexer {

// "65,535": the decimal digits in groups of three, as messages and descriptions write a limit.
inline std::string GroupedDigits(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, 1, ',');
    }
    return digits;
}

}  // namespace Vastrel::QZV::Lexer

// X(Reason, Value, Description): the enumerator, whose spelling is the reason's name; its value,
// counting up from 0 in the order of the list; and one sentence that says what it is, as a text or as
// an expression that makes a std::string with the numbers of the limits.
#define VASTREL_QZ_ERROR_REASONS(X)                                                                                    \
    X(InvalidCharacter, 0, "A byte that belongs to no token, outside comments and string literals.")                   \
    X(UnterminatedStringLiteral, 1, "A string literal that no quote closes.")                                          \
    X(UnknownSymbolOrOperand, 2, "A run of operator characters that is no operator, such as '=-'.")                    \
    X(TokenTooLong, 3, "A token or a string literal's text of more than " + GroupedDigits(maxTokenLength) + " bytes.") \
    X(SourceTooLarge, 4, "A source of 2^" + std::to_string(std::bit_width(maxSourceLength)) + " bytes or more.")
