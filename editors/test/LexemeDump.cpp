// Prints every lexeme that the scanner finds in one file, one JSON object a line, for the checks of
// the editor grammars:
//   {"kind":"Token","type":"Token::Identifier","index":0,"length":3,"line":1,"column":1}
// kind is Token, Comment or Error; a token has "type", an error "reason" instead. index and length
// count bytes of the file. line is 1-based and only a line feed ends a line; column is 1-based and
// counts bytes from the line's first byte (a tab, a carriage return and each byte of a UTF-8
// sequence are one column each), which is how Vim numbers the columns of a buffer line.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace {

using Vastrel::QZV::Lexer::Lexeme;
using Vastrel::QZV::Lexer::LexerErrorReasonName;
using Vastrel::QZV::Lexer::Scanner;
using Vastrel::QZV::Lexer::TokenTypeName;

const char* KindName(Lexeme::Kind kind) {
    switch (kind) {
        case Lexeme::Kind::Token: return "Token";
        case Lexeme::Kind::Comment: return "Comment";
        case Lexeme::Kind::Error: return "Error";
        case Lexeme::Kind::End: return "End";
    }
    return "UNKNOWN";
}

void PrintLexeme(const Lexeme& lexeme, Vastrel::Diagnostics::PositionCursor& positions) {
    const Vastrel::Diagnostics::SourcePosition position = positions.At(lexeme.index);
    std::string line = R"({"kind":")";
    line += KindName(lexeme.kind);
    if (lexeme.kind == Lexeme::Kind::Token) {
        line += R"(","type":")";
        line += TokenTypeName(lexeme.type);
    } else if (lexeme.kind == Lexeme::Kind::Error) {
        line += R"(","reason":")";
        line += LexerErrorReasonName(lexeme.reason);
    }
    line += R"(","index":)" + std::to_string(lexeme.index) + R"(,"length":)" + std::to_string(lexeme.length) +
            R"(,"line":)" + std::to_string(position.line) + R"(,"column":)" + std::to_string(position.column) + "}\n";
    std::cout << line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "qz_lexeme_dump") << " FILE\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "cannot open " << argv[1] << '\n';
        return 2;
    }
    const std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 2;
    }

    Vastrel::Diagnostics::PositionCursor positions(source);
    Scanner scanner(source);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        PrintLexeme(lexeme, positions);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
