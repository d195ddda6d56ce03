// The language's lexical rules for re2c, the same rules as FlexScanner.l: one rule per token kind;
// the keywords overlap the letter run and the operators the operator run, where re2c's longest
// match and then first rule give the same answer as the hand-written lexer.

#include "Re2cScanner.h"

#include <limits>

namespace Vastrel::Bench {

namespace {

using Byte = unsigned char;

// The next piece from `cursor` on, whitespace skipped; `limit` is the end, where the sentinel NUL is.
[[gnu::always_inline]] inline PeerPiece Lex(const Byte* begin, const Byte*& cursor, const Byte* limit) {
    for (;;) {
        const Byte* const start = cursor;
        const auto piece = [&](PeerMatch match, Token::TokenType type = Token::UNDEFINED) {
            return PeerPiece{match, type, static_cast<std::uint32_t>(start - begin),
                             static_cast<std::uint32_t>(cursor - begin)};
        };
        /*!re2c
            re2c:api:style = free-form;
            re2c:define:YYCTYPE = Byte;
            re2c:define:YYCURSOR = cursor;
            re2c:define:YYLIMIT = limit;
            re2c:yyfill:enable = 0;
            re2c:eof = 0;

            comment = "#" [^#]* "#";
            invalid = [^ \t\r\n0-9a-zA-Z+\-*/%=,:()[\]{}<>#"];

            $                                   { return piece(PeerMatch::End); }
            [ \t\r\n]+                          { continue; }
            "#" [^#]* "#"?                      { return piece(PeerMatch::Comment); }
            ["] ([^"#] | comment)* ["]          { return piece(PeerMatch::Literal); }
            ["] ([^"#] | comment)* ("#" [^#]*)? { return piece(PeerMatch::Unterminated); }
            [0-9]+                              { return piece(PeerMatch::Number); }
            "for"                               { return piece(PeerMatch::Typed, Token::For); }
            "while"                             { return piece(PeerMatch::Typed, Token::While); }
            "if"                                { return piece(PeerMatch::Typed, Token::If); }
            "elif"                              { return piece(PeerMatch::Typed, Token::ElseIf); }
            "else"                              { return piece(PeerMatch::Typed, Token::Else); }
            "return"                            { return piece(PeerMatch::Typed, Token::Return); }
            "func"                              { return piece(PeerMatch::Typed, Token::FunctionDef); }
            [a-zA-Z]+                           { return piece(PeerMatch::Word); }
            "+"                                 { return piece(PeerMatch::Typed, Token::Add); }
            "-"                                 { return piece(PeerMatch::Typed, Token::Sub); }
            "*"                                 { return piece(PeerMatch::Typed, Token::Mul); }
            "/"                                 { return piece(PeerMatch::Typed, Token::Div); }
            "%"                                 { return piece(PeerMatch::Typed, Token::Mod); }
            "=="                                { return piece(PeerMatch::Typed, Token::Eql); }
            "="                                 { return piece(PeerMatch::Typed, Token::Assign); }
            [-+*/%=]+                           { return piece(PeerMatch::BadOperatorRun); }
            ","                                 { return piece(PeerMatch::Typed, Token::Comma); }
            ":"                                 { return piece(PeerMatch::Typed, Token::Colon); }
            "["                                 { return piece(PeerMatch::Typed, Token::OpenBracket); }
            "]"                                 { return piece(PeerMatch::Typed, Token::CloseBracket); }
            "{"                                 { return piece(PeerMatch::Typed, Token::OpenBrace); }
            "}"                                 { return piece(PeerMatch::Typed, Token::CloseBrace); }
            "("                                 { return piece(PeerMatch::Typed, Token::OpenParen); }
            ")"                                 { return piece(PeerMatch::Typed, Token::CloseParen); }
            "<"                                 { return piece(PeerMatch::Typed, Token::OpenCrocodile); }
            ">"                                 { return piece(PeerMatch::Typed, Token::CloseCrocodile); }
            invalid+                            { return piece(PeerMatch::Invalid); }
        */
    }
}

bool TooLarge(const std::string& source) { return source.size() > std::numeric_limits<std::uint32_t>::max(); }

const Byte* BytesOf(const std::string& source) { return reinterpret_cast<const Byte*>(source.c_str()); }

}  // namespace

SpanResult Re2cTokenizeSpans(const std::string& source) {
    std::vector<TokenSpan> spans;
    auto error = Re2cTokenizeSpans(source, spans);
    if (error) {
        return Util::FunctionFail<LexerError>(std::move(*error));
    }
    return spans;
}

std::optional<LexerError> Re2cTokenizeSpans(const std::string& source, std::vector<TokenSpan>& spans) {
    if (TooLarge(source)) {
        spans.clear();
        return LexerError(LexerError::SourceTooLarge, 0);
    }
    const Byte* const begin = BytesOf(source);
    const Byte* cursor = begin;
    const Byte* const limit = begin + source.size();
    return PushSpans(
        source, [&] { return Lex(begin, cursor, limit); }, spans);
}

Re2cScanner::Re2cScanner(const std::string& source)
    : begin(BytesOf(source)), cursor(begin), limit(begin + source.size()), tooLarge(TooLarge(source)) {}

Lexeme Re2cScanner::Next() {
    if (tooLarge) {
        tooLarge = false;
        cursor = limit;
        return {Lexeme::Kind::Error, Token::UNDEFINED, LexerError::SourceTooLarge, 0, 0};
    }
    if (cursor == limit) {
        return {Lexeme::Kind::End, Token::UNDEFINED, LexerError::InvalidCharacter,
                static_cast<std::uint32_t>(limit - begin), 0};
    }
    return ToLexeme(Lex(begin, cursor, limit));
}

}  // namespace Vastrel::Bench
