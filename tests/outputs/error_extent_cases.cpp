// Prints the table of ErrorExtentCases.h as JSON, for the playground's test of the WebAssembly module:
// an array of {"name", "text" (the source's bytes in hexadecimal), "reason", "begin", "end" (the bytes
// covered), "startPosition", "endPosition" ([line, character] in an editor's UTF-16 positions)}, without
// the rows that only a source of 2^32 bytes has.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "ErrorExtentCases.h"

namespace {

std::string Hex(const std::string& bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

}  // namespace

int main() {
    using Vastrel::QZV::Lexer::LexerError;
    nlohmann::json rows = nlohmann::json::array();
    for (const Vastrel::Testing::ExtentCase& row : Vastrel::Testing::ErrorExtentCases()) {
        if (row.reason == LexerError::SourceTooLarge) {
            continue;
        }
        rows.push_back({{"name", row.name},
                        {"text", Hex(row.source)},
                        {"reason", Vastrel::QZV::Lexer::LexerErrorReasonName(row.reason)},
                        {"begin", row.covered.begin},
                        {"end", row.covered.end},
                        {"startPosition", {row.start.line, row.start.character}},
                        {"endPosition", {row.end.line, row.end.character}}});
    }
    std::puts(rows.dump().c_str());
    return 0;
}
