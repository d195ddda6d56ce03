#pragma once

// Small pieces that qzlex's output formats share: which tokens carry text, a token's text, and short runs
// of keys and numbers.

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

// A short run of output, such as a token's position, gathered in place and then appended to the output in
// one copy rather than a copy for each piece. It holds 128 bytes: room for a few keys and numbers.
// Its bytes are left unset: only the part written is read, and one is made for each token.
class ShortRun {  // NOLINT(*-member-init)
public:
    ShortRun() = default;  // NOLINT(*-member-init)
    ShortRun(const ShortRun&) = delete;
    ShortRun& operator=(const ShortRun&) = delete;

    ShortRun& operator<<(std::string_view text) {
        text = text.substr(0, static_cast<std::size_t>(std::end(bytes) - at));
        at = std::copy(text.begin(), text.end(), at);
        return *this;
    }
    ShortRun& operator<<(std::uint32_t value) {
        at = std::to_chars(at, std::end(bytes), value).ptr;
        return *this;
    }
    ShortRun& operator<<(char byte) { return *this << std::string_view(&byte, 1); }

    void Spaces(std::size_t count) {
        at = std::fill_n(at, std::min(count, static_cast<std::size_t>(std::end(bytes) - at)), ' ');
    }
    [[nodiscard]] std::size_t Size() const { return static_cast<std::size_t>(at - bytes); }
    [[nodiscard]] std::string_view View() const { return {bytes, Size()}; }
    void AppendTo(std::string& out) const { out.append(bytes, Size()); }

private:
    char bytes[128];
    char* at = bytes;
};

}  // namespace Vastrel::Qzlex::Internal
