// One pass of the scanner over a file, for qzlex.

#include "tools/FileScan.h"

namespace Vastrel::Qzlex {

using QZV::Lexer::Lexeme;
using QZV::Lexer::Token;
using QZV::Lexer::TokenSpan;

namespace Internal {
namespace {

// The lexeme of a literal spans its quotes; the token, as TokenizeSpans gives it, only its text.
TokenSpan SpanOf(const Lexeme& lexeme) {
    if (lexeme.type == Token::StringLiteral) {
        return {lexeme.type, lexeme.index + 1, lexeme.length - 2};
    }
    return {lexeme.type, lexeme.index, lexeme.length};
}

}  // namespace
}  // namespace Internal

bool ScanFile(std::string_view source, std::vector<TokenSpan>* tokens, const ErrorSink& onError) {
    if (tokens != nullptr) {
        tokens->clear();
    }
    std::vector<TokenSpan>* keeping = tokens;
    QZV::Lexer::Scanner scanner(source);
    bool clean = true;
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        if (lexeme.kind == Lexeme::Kind::Token) {
            if (keeping != nullptr) {
                keeping->push_back(Internal::SpanOf(lexeme));
            }
        } else if (lexeme.kind == Lexeme::Kind::Error) {
            if (keeping != nullptr) {
                keeping->clear();
                keeping = nullptr;
            }
            clean = false;
            onError(QZV::Lexer::ToLexerError(source, lexeme));
        }
    }
    return clean;
}

}  // namespace Vastrel::Qzlex
