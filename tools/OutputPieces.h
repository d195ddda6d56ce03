#pragma once

// Small pieces that qzlex's output formats share: which tokens carry text, a token's text, and numbers.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "lexer/Scanner.h"
#include "lexer/Token.h"

namespace Vastrel::Qzlex::Internal {

inline bool CarriesText(QZV::Lexer::Token::TokenType type) {
    return QZV::Lexer::Token::IsTypeClass<QZV::Lexer::TokenClass::UserDefined>(type);
}

inline std::string_view TextOf(std::string_view source, const QZV::Lexer::TokenSpan& token) {
    return source.substr(std::min<std::size_t>(token.index, source.size()), token.length);
}

inline void AppendNumber(std::string& out, std::uint32_t value) {
    char digits[10];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    out.append(digits, result.ptr);
}

}  // namespace Vastrel::Qzlex::Internal
