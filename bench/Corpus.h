#pragma once

// The inputs of the benchmarks: generated corpora with their tokens, and pathological texts.

#include <cstdint>
#include <string>
#include <vector>

#include "lexer/Lexer.h"

namespace Vastrel::Bench {

// What the floor needs to rebuild one token: where it starts, how long it is, what it is.
struct Span {
    std::uint32_t index;
    std::uint16_t length;
    QZV::Lexer::Token::TokenType type;
};

std::vector<Span> SpansOf(const std::vector<QZV::Lexer::Token>& tokens);

// The floor of the data model: the tokens of `spans` built in place at the end of a fresh vector,
// with the same text copies TokenizeFile makes. Returns the number of tokens built.
std::size_t BuildTokens(const std::string& source, const std::vector<Span>& spans);

bool SameTokens(const std::vector<QZV::Lexer::Token>& expected, const std::vector<QZV::Lexer::Token>& actual);

using LexResult = Util::ReturnVal<std::vector<QZV::Lexer::Token>, QZV::Lexer::LexerError>;

// Both succeeded with the same tokens, or both failed with the same reason, index and info.
bool SameResult(LexResult& expected, LexResult& actual);

// Token types that never occur in `tokens` (of all the types the lexer can produce).
std::vector<QZV::Lexer::Token::TokenType> MissingTypes(const std::vector<QZV::Lexer::Token>& tokens);

// Pathological texts of `size` bytes.
std::string LetterRun(std::size_t size);          // one identifier
std::string OneComment(std::size_t size);         // one closed comment
std::string OpenStringLiteral(std::size_t size);  // a literal that never closes
std::string TinyTokens(std::size_t size);         // "x=1," over and over: one token per byte

}  // namespace Vastrel::Bench
