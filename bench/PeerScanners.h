#pragma once

// What the generated span scanners (re2c and flex) share: the kinds of match their rules yield and
// how a match becomes a span, a first error or a lexeme. Only the recognition is generated; the
// rest is this one code for both, so that the two differ only in their machines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace Vastrel::Bench {

using QZV::Lexer::Lexeme;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;
using QZV::Lexer::TokenSpan;
using SpanResult = Util::ReturnVal<std::vector<TokenSpan>, LexerError>;

// One match of a generated machine; whitespace is skipped inside the machine.
enum class PeerMatch : std::uint8_t {
    End,
    Comment,         // through the closing '#' or to the end
    Literal,         // both quotes included
    Unterminated,    // from the quote to the end
    Number,          // a digit run
    Word,            // a letter run that is no keyword
    Typed,           // a keyword, operator or symbol; the type comes with it
    BadOperatorRun,  // an operator run that is no operator
    Invalid,         // a run of bytes of no class
};

struct PeerPiece {
    PeerMatch match;
    Token::TokenType type;  // for Typed
    std::uint32_t start;
    std::uint32_t end;
};

// The peers keep their own limit, written out, and are checked to agree with the lexer's.
inline constexpr std::uint32_t peerMaxTokenLength = 65535;
static_assert(peerMaxTokenLength == Vastrel::QZV::Lexer::maxTokenLength);

// The token spans of the pieces that `next` yields, up to the end or the first error.
template <typename NextPiece>
std::optional<LexerError> PushSpans(std::string_view source, NextPiece next, std::vector<TokenSpan>& spans) {
    spans.clear();
    for (;;) {
        const PeerPiece piece = next();
        const std::uint32_t length = piece.end - piece.start;
        switch (piece.match) {
            case PeerMatch::End: return std::nullopt;
            case PeerMatch::Comment: break;
            case PeerMatch::Literal:
                if (length - 2 > peerMaxTokenLength) {
                    return LexerError(LexerError::TokenTooLong, piece.start);
                }
                spans.push_back({Token::StringLiteral, piece.start + 1, length - 2});
                break;
            case PeerMatch::Unterminated: return LexerError(LexerError::UnterminatedStringLiteral, piece.start);
            case PeerMatch::Number:
            case PeerMatch::Word:
                if (length > peerMaxTokenLength) {
                    return LexerError(LexerError::TokenTooLong, piece.start);
                }
                spans.push_back(
                    {piece.match == PeerMatch::Number ? Token::NumLiteral : Token::Identifier, piece.start, length});
                break;
            case PeerMatch::Typed: spans.push_back({piece.type, piece.start, length}); break;
            case PeerMatch::BadOperatorRun:
                return LexerError(LexerError::UnknownSymbolOrOperand, piece.start,
                                  std::string(source.substr(piece.start, length)));
            case PeerMatch::Invalid: return LexerError(LexerError::InvalidCharacter, piece.start);
        }
    }
}

// The lexeme of one piece, as Scanner gives it (reason InvalidCharacter where there is no error).
inline Lexeme ToLexeme(const PeerPiece& piece) {
    const std::uint32_t length = piece.end - piece.start;
    const auto token = [&](Token::TokenType type) {
        return Lexeme{Lexeme::Kind::Token, type, LexerError::InvalidCharacter, piece.start, length};
    };
    const auto error = [&](LexerError::Reason reason) {
        return Lexeme{Lexeme::Kind::Error, Token::UNDEFINED, reason, piece.start, length};
    };
    switch (piece.match) {
        case PeerMatch::End: return {Lexeme::Kind::End, Token::UNDEFINED, LexerError::InvalidCharacter, piece.start, 0};
        case PeerMatch::Comment:
            return {Lexeme::Kind::Comment, Token::UNDEFINED, LexerError::InvalidCharacter, piece.start, length};
        case PeerMatch::Literal:
            return length - 2 > peerMaxTokenLength ? error(LexerError::TokenTooLong) : token(Token::StringLiteral);
        case PeerMatch::Unterminated: return error(LexerError::UnterminatedStringLiteral);
        case PeerMatch::Number:
            return length > peerMaxTokenLength ? error(LexerError::TokenTooLong) : token(Token::NumLiteral);
        case PeerMatch::Word:
            return length > peerMaxTokenLength ? error(LexerError::TokenTooLong) : token(Token::Identifier);
        case PeerMatch::Typed: return token(piece.type);
        case PeerMatch::BadOperatorRun: return error(LexerError::UnknownSymbolOrOperand);
        case PeerMatch::Invalid: return error(LexerError::InvalidCharacter);
    }
    return error(LexerError::InvalidCharacter);
}

}  // namespace Vastrel::Bench
