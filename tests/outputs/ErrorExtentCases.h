#pragma once

// One table of lexical errors, a row for each kind of extent, with the bytes that each error covers and
// how the outputs show them: the caret line of qzlex's diagnostic, and the range in an editor's
// positions, which qzls publishes, the module marks and SARIF gives from 1. error_extent_tests checks
// the native outputs against it; error_extent_cases prints it for the playground's test of the module.

#include <string>
#include <vector>

#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace Vastrel::Testing {

struct ExtentCase {
    std::string name;
    std::string source;
    QZV::Lexer::LexerError::Reason reason;  // of the source's first error
    QZV::Lexer::ByteRange covered;
    std::string caret;  // the caret line; empty where no source line is shown
    // In an editor's positions: lines from 0 ended by "\n", "\r\n" or a lone "\r", characters in UTF-16 units.
    Diagnostics::LinePosition start;
    Diagnostics::LinePosition end;
};

inline std::vector<ExtentCase> ErrorExtentCases() {
    using QZV::Lexer::LexerError;
    const std::string a70000(70000, 'a');
    const std::string sevens(70000, '7');
    const std::string b40000(40000, 'b');
    const std::string c30000(30000, 'c');
    const std::string eighty(80, '~');
    return {
        {"InvalidRun", "a = ^^^ b", LexerError::InvalidCharacter, {4, 7}, "    ^~~", {0, 4}, {0, 7}},
        // Two wide characters before it: 7 display columns, 5 UTF-16 units, 9 bytes.
        {"InvalidRunAfterMultiByteText",
         "\"\xE6\x97\xA5\xE6\x9C\xAC\" ;; x",
         LexerError::InvalidCharacter,
         {9, 11},
         "       ^~",
         {0, 5},
         {0, 7}},
        // An invalid run of two characters: one column wide, then two.
        {"InvalidRunOfUtf8Characters",
         "x = \xC3\xA9\xE6\x97\xA5 y",
         LexerError::InvalidCharacter,
         {4, 9},
         "    ^~~",
         {0, 4},
         {0, 6}},
        {"UnknownOperatorRun", "x =-- 1", LexerError::UnknownSymbolOrOperand, {2, 5}, "  ^~~", {0, 2}, {0, 5}},
        // A character outside the BMP before it: 2 display columns, 2 UTF-16 units, 4 bytes.
        {"UnknownOperatorAfterAstralCharacter",
         "\"\xF0\x9F\x98\x80\" =- 1",
         LexerError::UnknownSymbolOrOperand,
         {7, 9},
         "     ^~",
         {0, 5},
         {0, 7}},
        {"UnterminatedToTheLineFeed",
         "x\ny = \"ab c\nmore",
         LexerError::UnterminatedStringLiteral,
         {6, 11},
         "    ^~~~~",
         {1, 4},
         {1, 9}},
        {"UnterminatedBeforeCrLf",
         "x\r\ny \"ab c\r\nmore",
         LexerError::UnterminatedStringLiteral,
         {5, 10},
         "  ^~~~~",
         {1, 2},
         {1, 7}},
        // A lone "\r" ends the line for the range; the caret's line, ended by "\n" alone, shows it as \x0D.
        {"UnterminatedBeforeLoneCr",
         "s = \"ab\rcd",
         LexerError::UnterminatedStringLiteral,
         {4, 7},
         "    ^~~",
         {0, 4},
         {0, 7}},
        {"UnterminatedToTheEndOfTheSource",
         "s = \"never closed",
         LexerError::UnterminatedStringLiteral,
         {4, 17},
         "    ^" + std::string(12, '~'),
         {0, 4},
         {0, 17}},
        {"TooLongIdentifier",
         "x " + a70000 + " y",
         LexerError::TokenTooLong,
         {2, 70002},
         "  ^" + eighty,
         {0, 2},
         {0, 70002}},
        {"TooLongNumberAfterMultiByteComment",
         "#\xC3\xA9# " + sevens,
         LexerError::TokenTooLong,
         {5, 70005},
         "    ^" + eighty,
         {0, 4},
         {0, 70004}},
        // Through its closing quote on the next line; the caret line shows the first line only.
        {"TooLongLiteralOverTwoLines",
         "t = \"" + b40000 + "\n" + c30000 + "\" x",
         LexerError::TokenTooLong,
         {4, 70007},
         "    ^" + eighty,
         {0, 4},
         {1, 30001}},
        // Only a source of 2^32 bytes has it; the row's source stands for one, as qzlex shows it: no line.
        {"SourceTooLarge", "", LexerError::SourceTooLarge, {0, 0}, "", {0, 0}, {0, 0}},
    };
}

}  // namespace Vastrel::Testing
