#pragma once

// What the fuzz targets share: a check that stops the run with a message, and the byte classes of the
// language written out plainly, as an oracle independent of the lexer's tables.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Vastrel::Fuzzing {

inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsOperatorChar(char c) { return c != '\0' && std::string_view("+-*/%=").find(c) != std::string_view::npos; }
inline bool IsSymbolChar(char c) {
    return c != '\0' && std::string_view(",:()[]{}<>").find(c) != std::string_view::npos;
}

}  // namespace Vastrel::Fuzzing
