#pragma once

// Two faces of the scanning core beside TokenizeFile, both over a std::string_view that they never
// read beyond and never copy from:
// - TokenizeSpans: the tokens that TokenizeFile gives, as plain spans, or the same first error;
// - Scanner: a pull scanner for parsers and editors that also yields comments and goes on after
//   every error, so that each byte of the source is accounted for.

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Token.h"
#include "lexer/core/PullCursor.h"
#include "util/Misc.h"

namespace Vastrel::QZV::Lexer {

// A token without its text: the bytes [index, index + length) of the source. A literal's span is its
// text without the quotes, as for Token.
struct TokenSpan {
    Token::TokenType type;
    std::uint32_t index;
    std::uint32_t length;

    bool operator==(const TokenSpan&) const = default;
};

// Tokens in source order, or the first error: exactly what TokenizeFile gives on the same bytes.
Util::ReturnVal<std::vector<TokenSpan>, LexerError> TokenizeSpans(std::string_view source);

// The same into a vector that the caller keeps, so that lexing many files reuses one buffer. The
// vector is cleared first; after an error it holds the tokens before the error.
std::optional<LexerError> TokenizeSpans(std::string_view source, std::vector<TokenSpan>& spans);

// A stretch of the source as the scanner sees it. Lexemes come in source order and never overlap;
// every byte outside them is whitespace.
struct Lexeme {
    enum class Kind : std::uint8_t {
        Token,    // `type` tells which; a literal's span includes both quotes
        Comment,  // from its '#' through the closing '#', or to the end of the source
        Error,    // `reason` tells which; the span is the offending text
        End,      // the end of the source; index is its length (0 after SourceTooLarge), length 0
    };

    Kind kind;
    Token::TokenType type;      // Token::UNDEFINED unless kind is Token
    LexerError::Reason reason;  // meaningful only when kind is Error
    std::uint32_t index;
    std::uint32_t length;

    bool operator==(const Lexeme&) const = default;
};
static_assert(sizeof(Lexeme) == sizeof(Internal::LexemeWords));

// The token that a token lexeme stands for, as TokenizeSpans gives it: a literal without its quotes.
inline TokenSpan TokenSpanOf(const Lexeme& lexeme) {
    const std::uint32_t quoted = lexeme.type == Token::StringLiteral ? 1 : 0;
    return {lexeme.type, lexeme.index + quoted, lexeme.length - 2 * quoted};
}

// Pulls lexemes one at a time. After an error it resumes just past the offending text:
// - InvalidCharacter: a maximal run of adjacent invalid bytes;
// - UnknownSymbolOrOperand: the whole operator run;
// - TokenTooLong: the whole letter or digit run, or the literal through its closing quote;
// - UnterminatedStringLiteral: from the quote to the end of the source;
// - SourceTooLarge: a source of 2^32 bytes or more is this one error, at 0 with length 0.
// After the end, Next() keeps returning End. The source must outlive the scanner.
class Scanner {
public:
    explicit Scanner(std::string_view source);

    Lexeme Next() { return std::bit_cast<Lexeme>(next(cursor)); }

private:
    Internal::PullCursor cursor;
    Internal::LexemeWords (*next)(Internal::PullCursor& cursor);  // the scanning core's, for the path in force
};

// The LexerError that TokenizeFile would report for an error lexeme of `source`: its reason, its index
// and, for an operator run, the run's text as info.
LexerError ToLexerError(std::string_view source, const Lexeme& error);

// The bytes [begin, end) of a source.
struct ByteRange {
    std::uint32_t begin;
    std::uint32_t end;

    bool operator==(const ByteRange&) const = default;
};

// The bytes that a lexical error covers, which every tool marks:
// - InvalidCharacter: the run of adjacent invalid bytes;
// - UnknownSymbolOrOperand: the whole operator run;
// - UnterminatedStringLiteral: from the quote to the end of its line, the first "\n" or "\r" after it
//   (or the end of the source);
// - TokenTooLong: the whole run, or the literal through its closing quote, over several lines maybe;
// - SourceTooLarge: nothing, at 0.
// That is the scanner's lexeme, but for a literal never closed, which the scanner takes to the end of
// the source.
ByteRange OffendingRange(std::string_view source, const Lexeme& error);

// The same for an error that TokenizeFile or TokenizeSpans reports, which carries its start alone: the
// lexeme is scanned again from there, where scanning depends on nothing before. An error that no such
// lexeme starts at (one made up, or of another source) covers nothing, at its index or at the end of
// the source, whichever comes first.
ByteRange OffendingRange(std::string_view source, const LexerError& error);

// The type of the token that a run or literal opened by this byte becomes: StringLiteral, NumLiteral
// or Identifier (a keyword's run starts like an identifier); UNDEFINED for any other byte.
Token::TokenType RunTypeOf(char first);

// Which implementation of the scanning core's first stage the scans take, for reports: "avx2" where the
// processor has the instructions (unless the environment variable VASTREL_LEXER_SCAN is "portable"),
// else "portable". The results are the same on both.
const char* ScanPathName();

}  // namespace Vastrel::QZV::Lexer
