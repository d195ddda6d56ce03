#pragma once

// Compiler-style messages for lexical errors and for files that cannot be read, as pure functions of
// their inputs, so that they can be tested and fuzzed without running the program.

#include <string>
#include <string_view>

#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace Vastrel::Diagnostics {

// What the error found, e.g. "invalid character '^'" or "unknown operator '=-'": no path, no position.
// Source text quoted in it is cut to 32 bytes, at a character boundary, and "..." follows the cut.
std::string DescribeLexerError(std::string_view source, const QZV::Lexer::LexerError& error);

// "PATH:LINE:COL: error: MESSAGE", the source line, a caret line with ^ under the first byte that the
// error covers (QZV::Lexer::OffendingRange) and ~ under the rest of it on that line, as far as the line
// is shown and at most 80 columns of it, and a note where one helps; each line ends in a line feed. A
// line wider than about 100 columns is shown as an excerpt around the error, with "..." where it was
// cut. The caret line keeps the line's tabs and counts display columns: two for a wide character, none
// for a combining mark, 4 for a \xNN escape. Whatever index or info the error carries, nothing outside
// `source` is read. With `colour`, "error:" is bold red and the caret line green.
std::string RenderDiagnostic(std::string_view source, const QZV::Lexer::LexerError& error, std::string_view path,
                             bool colour);

// A lexical error as a tool reports it, placed and described once for every form it is shown in.
struct ErrorReport {
    QZV::Lexer::LexerError error;
    // Where a PositionCursor with the default rules puts the error's index, or the source's length when
    // the index lies beyond it.
    SourcePosition position;
    std::string message;            // DescribeLexerError's
    QZV::Lexer::ByteRange covered;  // what the error covers, from OffendingRange
};

// Places and describes an error of `source` with a cursor over it: given in source order, every error
// of a source is placed in one forward pass, however many there are and however long their lines.
ErrorReport MakeErrorReport(std::string_view source, QZV::Lexer::LexerError error, PositionCursor& positions);
// The same for an error lexeme of the Scanner, whose extent is known without scanning it again.
ErrorReport MakeErrorReport(std::string_view source, const QZV::Lexer::Lexeme& error, PositionCursor& positions);

// RenderDiagnostic for an error already placed and described.
std::string RenderDiagnostic(std::string_view source, const ErrorReport& report, std::string_view path, bool colour);

// The same, with `shown` in its PATH:LINE:COL in place of the report's position: the error's place as a
// reader that counts columns otherwise (such as in display columns) expects it. The excerpt and the caret
// line are the same.
std::string RenderDiagnostic(std::string_view source, const ErrorReport& report, std::string_view path, bool colour,
                             SourcePosition shown);

// "PATH: note: MESSAGE" and a line feed, for a remark about a whole file.
std::string RenderNote(std::string_view path, std::string_view message, bool colour);

// "PROGRAM: error: MESSAGE" and a line feed; the message is shown with unsafe bytes escaped.
std::string RenderToolError(std::string_view program, std::string_view message, bool colour);

// Bytes that would act on a terminal or break a line become \xNN; everything else is kept.
std::string ShownSafely(std::string_view text);

// Source text as a message quotes it: shown safely, cut to 32 bytes at a character boundary, with "..."
// after the cut.
std::string QuotedSourceText(std::string_view text);

}  // namespace Vastrel::Diagnostics
