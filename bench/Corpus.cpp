/*
 * Reduces lexed tokens to spans, rebuilds tokens from them, compares lex results, and makes texts
 * of an exact byte size. Spans carry positions, lengths and types but no text, so a rebuild must
 * get the same source the spans were taken from. Comparison narrows from whole results through
 * token lists to single tokens. The text makers share one repeating helper and overwrite single
 * bytes where a delimiter is needed.
 */
#include "Corpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace Vastrel::Bench {

using QZV::Lexer::LexerContext;
using QZV::Lexer::Token;

std::vector<Span> SpansOf(const std::vector<Token>& tokens) {
    std::vector<Span> spans;
    spans.reserve(tokens.size());
    for (const Token& token : tokens) {
        spans.push_back({token.index, token.length, token.type});
    }
    return spans;
}

std::size_t BuildTokens(const std::string& source, const std::vector<Span>& spans) {
    LexerContext context(source);
    for (const Span& span : spans) {
        context.tokens.emplace_back(context, span.index, span.length, span.type);
    }
    // Just the count leaves this function, so without these two barriers the optimizer could drop
    // the construction being timed.
    benchmark::DoNotOptimize(context.tokens.data());
    benchmark::ClobberMemory();
    return context.tokens.size();
}

namespace {

bool SameToken(const Token& expected, const Token& actual) {
    if (expected.type != actual.type || expected.length != actual.length || expected.index != actual.index) {
        return false;
    }
    // strcmp must not be given null, so null text equals null text and nothing else.
    if (expected.contents == nullptr || actual.contents == nullptr) {
        return expected.contents == actual.contents;
    }
    return std::strcmp(expected.contents, actual.contents) == 0;
}

}  // namespace

bool SameTokens(const std::vector<Token>& expected, const std::vector<Token>& actual) {
    // With both end iterators given, lists of different length compare unequal instead of being
    // read past the shorter end.
    return std::equal(expected.begin(), expected.end(), actual.begin(), actual.end(), SameToken);
}

bool SameResult(LexResult& expected, LexResult& actual) {
    if (expected.Success() != actual.Success()) {
        return false;
    }
    if (expected.Success()) {
        return SameTokens(expected.Result(), actual.Result());
    }
    const auto& want = expected.Error();
    const auto& got = actual.Error();
    return want.reason == got.reason && want.index == got.index && want.info == got.info;
}

std::vector<Token::TokenType> MissingTypes(const std::vector<Token>& tokens) {
    std::vector<Token::TokenType> missing = {
        Token::Add,
        Token::Sub,
        Token::Mul,
        Token::Div,
        Token::Mod,
        Token::Eql,
        Token::For,
        Token::While,
        Token::If,
        Token::ElseIf,
        Token::Else,
        Token::Return,
        Token::FunctionDef,
        Token::StringLiteral,
        Token::NumLiteral,
        Token::Identifier,
        Token::Assign,
        Token::Colon,
        Token::CloseBracket,
        Token::OpenBracket,
        Token::CloseBrace,
        Token::OpenBrace,
        Token::CloseParen,
        Token::OpenParen,
        Token::CloseCrocodile,
        Token::OpenCrocodile,
        Token::Comma,
    };
    for (const Token& token : tokens) {
        // Erasing a type that is already gone changes nothing, so repeated types in the input need
        // no check.
        std::erase(missing, token.type);
        if (missing.empty()) {
            break;
        }
    }
    return missing;
}

namespace {

// Repeats `pattern` up to `size` bytes, cutting the last copy short.
std::string Repeat(std::string_view pattern, std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        // For the pattern "x=1," and size 6, the first pass adds 4 bytes and the second adds
        // substr(0, 2), giving "x=1,x=". The pattern must not be empty, or the loop would never
        // end.
        text.append(pattern.substr(0, size - text.size()));
    }
    return text;
}

// Holds neither # nor a double quote, so the delimiters written over it below are the only ones in
// the text.
constexpr std::string_view prose = "the value is kept in range while we walk over each item (see: notes)\n";

}  // namespace

std::string LetterRun(std::size_t size) { return Repeat("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", size); }

std::string OneComment(std::size_t size) {
    std::string text = Repeat(prose, size);
    // front and back need a non-empty text, and two separate marks need a size of at least 2.
    text.front() = '#';
    text.back() = '#';
    return text;
}

std::string OpenStringLiteral(std::size_t size) {
    std::string text = Repeat(prose, size);
    text.front() = '"';
    return text;
}

std::string TinyTokens(std::size_t size) { return Repeat("x=1,", size); }

}  // namespace Vastrel::Bench
