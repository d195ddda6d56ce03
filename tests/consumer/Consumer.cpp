// Tokenizes a string with the installed lexer and checks the result; exits 0 only when all is as expected.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/Hex.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/TerminalText.h"
#include "diagnostics/Utf8.h"
#include "lexer/Lexer.h"
#include "lexer/Lexicon.h"
#include "lexer/Scanner.h"
#include "lexer/Token.h"
#include "lexer/TokenTable.h"
#include "util/FileRead.h"
#include "util/Misc.h"

namespace {

using Vastrel::QZV::Lexer::Token;

// A named result handed on, which moves it.
Vastrel::Util::ReturnVal<std::vector<Token>, Vastrel::QZV::Lexer::LexerError> Tokenize(const std::string& source) {
    // Failure travels inside the returned value, so the caller has to test Success() before it
    // reads either the tokens or the error.
    auto result = Vastrel::QZV::Lexer::TokenizeFile(source);
    return result;
}

bool TokensAsExpected() {
    auto result = Tokenize("func <int> main() { return 40 + 2 }");
    if (!result.Success()) {
        std::cerr << "consumer: tokenizing failed with "
                  << Vastrel::QZV::Lexer::LexerErrorReasonName(result.Error().reason) << "\n";
        return false;
    }
    // Thirteen tokens, one for each piece of the source: "int" and "main" both come out as plain
    // identifiers, and whitespace yields nothing.
    const std::vector<Token::TokenType> expected{
        Token::FunctionDef, Token::OpenCrocodile, Token::Identifier, Token::CloseCrocodile, Token::Identifier,
        Token::OpenParen,   Token::CloseParen,    Token::OpenBrace,  Token::Return,         Token::NumLiteral,
        Token::Add,         Token::NumLiteral,    Token::CloseBrace,
    };
    const std::vector<Token>& tokens = result.Result();
    // Sizes are compared first because the loop indexes both vectors with one counter; with `same`
    // in its condition, the loop doesn't run on unequal sizes and stops at the first mismatch.
    bool same = tokens.size() == expected.size();
    for (std::size_t i = 0; same && i < tokens.size(); ++i) {
        same = tokens[i].type == expected[i];
    }
    // Short-circuiting keeps tokens[2] and tokens[9] in range, as they are read only once all 13
    // types have matched. Index 27 is the zero-based byte offset of "40": "func <int> main() { "
    // fills 0 to 19, "return" 20 to 25 and a space 26.
    same = same && std::string(tokens[2].contents) == "int" && tokens[9].index == 27;
    if (!same) {
        std::cerr << "consumer: unexpected tokens\n";
    }
    return same;
}

bool MissingFileReported() {
    auto read = Vastrel::Util::ReadFile("/nonexistent/input.qz");
    // The checks below read the moved-to object, so they also show that the failure and its reason
    // survive a move.
    auto handed = std::move(read);
    if (!handed.Failed() || handed.Error().reason != Vastrel::Util::FileReadError::FileNotFound) {
        std::cerr << "consumer: a missing file was not reported\n";
        return false;
    }
    return true;
}

// The pull scanner sees the comment too, and the caret diagnostic points at the second error.
bool ScannerAndDiagnosticsWork() {
    using Vastrel::QZV::Lexer::Lexeme;
    const std::string source = "x # note # ^ 1 ;";
    Vastrel::QZV::Lexer::Scanner scanner(source);
    std::vector<Lexeme::Kind> kinds;
    std::vector<Lexeme> errors;
    // The End lexeme stops the loop and is not recorded. An Error lexeme does not stop it:
    // scanning goes on past '^' to reach "1" and ';'.
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        kinds.push_back(lexeme.kind);
        if (lexeme.kind == Lexeme::Kind::Error) {
            errors.push_back(lexeme);
        }
    }
    const std::vector<Lexeme::Kind> expected{Lexeme::Kind::Token, Lexeme::Kind::Comment, Lexeme::Kind::Error,
                                             Lexeme::Kind::Token, Lexeme::Kind::Error};
    // This match also guarantees that `errors` holds two entries, which the use of errors[1] below
    // relies on.
    if (kinds != expected) {
        std::cerr << "consumer: unexpected lexemes\n";
        return false;
    }
    const std::string diagnostic = Vastrel::Diagnostics::RenderDiagnostic(
        source, Vastrel::QZV::Lexer::ToLexerError(source, errors[1]), "in.qz", false);
    // rfind with position 0 can match only at the start, so this is a prefix test. The ';' is at
    // byte offset 15, shown as column 16 because columns count from 1.
    if (diagnostic.rfind("in.qz:1:16: error: ", 0) != 0) {
        std::cerr << "consumer: unexpected diagnostic " << diagnostic;
        return false;
    }
    return true;
}

// The lexical facts agree with what the scanner does with the same bytes, at compile time too.
bool LexiconWorks() {
    namespace Lexer = Vastrel::QZV::Lexer;
    static_assert(Lexer::ByteKindOf('#') == Lexer::ByteKind::CommentMark && Lexer::maxTokenLength == 65535);
    bool whileFound = false;
    for (const auto& [spelling, type] : Lexer::keywordSpellings) {
        whileFound = whileFound || (spelling == "while" && type == Token::While);
    }
    const std::string run = "==";
    // "==" must get the same type from the table lookup as from a real scan. The keyword is
    // spelled "elif", so "elseif" must not be found, and "=+" must not pass as one operator.
    const bool same = whileFound && Lexer::KeywordType("elif") == Token::ElseIf && !Lexer::KeywordType("elseif") &&
                      Lexer::OperatorType(run) == Lexer::Scanner(run).Next().type && !Lexer::OperatorType("=+") &&
                      Lexer::ByteKindOf('_') == Lexer::ByteKind::Invalid && Lexer::maxSourceLength == 0xFFFFFFFFu;
    if (!same) {
        std::cerr << "consumer: unexpected lexical facts\n";
    }
    return same;
}

// Embedding the lexer must not bring the log facility along, which would create a log file beside the
// executable at start-up.
bool NoLogFile() {
    // On Linux this link resolves to the running executable, so the path checked is its full name
    // with ".log" appended, whatever the working directory.
    const std::filesystem::path log = std::filesystem::read_symlink("/proc/self/exe").string() + ".log";
    if (std::filesystem::exists(log)) {
        std::cerr << "consumer: " << log << " exists\n";
        return false;
    }
    return true;
}

}  // namespace

int main() {
    // The chain stops at the first check that fails, so later checks do not run and stderr carries
    // only that one's message.
    const bool ok =
        TokensAsExpected() && MissingFileReported() && ScannerAndDiagnosticsWork() && LexiconWorks() && NoLogFile();
    std::cout << (ok ? "consumer: the installed lexer works\n" : "consumer: FAILED\n");
    return ok ? 0 : 1;
}
