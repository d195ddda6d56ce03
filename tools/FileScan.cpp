// One pass of the scanner over a file, for qzlex.

#include "tools/FileScan.h"

namespace Vastrel::Qzlex {

using QZV::Lexer::Lexeme;
using QZV::Lexer::TokenSpan;

bool ScanFile(std::string_view source, std::vector<TokenSpan>* tokens, const ErrorSink& onError) {
    if (tokens != nullptr) {
        // The caller may pass the same vector for file after file, so tokens of the previous one
        // must go even when this source has none.
        tokens->clear();
    }
    std::vector<TokenSpan>* keeping = tokens;
    QZV::Lexer::Scanner scanner(source);
    bool clean = true;
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        if (lexeme.kind == Lexeme::Kind::Token) {
            if (keeping != nullptr) {
                keeping->push_back(QZV::Lexer::TokenSpanOf(lexeme));
            }
        } else if (lexeme.kind == Lexeme::Kind::Error) {
            // Only the first error finds `keeping` set: it drops the tokens so far, and the null
            // pointer then stops later ones from being added while the scan goes on.
            if (keeping != nullptr) {
                keeping->clear();
                keeping = nullptr;
            }
            clean = false;
            onError(lexeme);
        }
    }
    return clean;
}

}  // namespace Vastrel::Qzlex
