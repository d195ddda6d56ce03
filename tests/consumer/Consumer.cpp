// Tokenizes a string with the installed lexer and checks the result; exits 0 only when all is as expected.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "lexer/Lexer.h"

namespace {

using Vastrel::QZV::Lexer::Token;

bool TokensAsExpected() {
    auto result = Vastrel::QZV::Lexer::TokenizeFile("func <int> main() { return 40 + 2 }");
    if (!result.Success()) {
        std::cerr << "consumer: tokenizing failed with "
                  << Vastrel::QZV::Lexer::LexerErrorReasonName(result.Error().reason) << "\n";
        return false;
    }
    const std::vector<Token::TokenType> expected{
        Token::FunctionDef, Token::OpenCrocodile, Token::Identifier, Token::CloseCrocodile, Token::Identifier,
        Token::OpenParen,   Token::CloseParen,    Token::OpenBrace,  Token::Return,         Token::NumLiteral,
        Token::Add,         Token::NumLiteral,    Token::CloseBrace,
    };
    const std::vector<Token>& tokens = result.Result();
    bool same = tokens.size() == expected.size();
    for (std::size_t i = 0; same && i < tokens.size(); ++i) {
        same = tokens[i].type == expected[i];
    }
    same = same && std::string(tokens[2].contents) == "int" && tokens[9].index == 27;
    if (!same) {
        std::cerr << "consumer: unexpected tokens\n";
    }
    return same;
}

// Embedding the lexer must not bring the log facility along, which would create a log file beside the
// executable at start-up.
bool NoLogFile() {
    const std::filesystem::path log = std::filesystem::read_symlink("/proc/self/exe").string() + ".log";
    if (std::filesystem::exists(log)) {
        std::cerr << "consumer: " << log << " exists\n";
        return false;
    }
    return true;
}

}  // namespace

int main() {
    const bool ok = TokensAsExpected() && NoLogFile();
    std::cout << (ok ? "consumer: the installed lexer works\n" : "consumer: FAILED\n");
    return ok ? 0 : 1;
}
