#pragma once

// Compiler-style messages for lexical errors and for files that cannot be read, as pure functions of
// their inputs, so that they can be tested and fuzzed without running the program.

#include <string>
#include <string_view>

#include "lexer/Lexer.h"

namespace Vastrel::Diagnostics {

// What the error found, e.g. "invalid character '^'" or "unknown operator '=-'": no path, no position.
std::string DescribeLexerError(std::string_view source, const QZV::Lexer::LexerError& error);

// "PATH:LINE:COL: error: MESSAGE", the source line, a caret line with ^ under the offending byte and ~ under
// the rest of the offending text, and a note where one helps; each line ends in a line feed. Whatever
// index or info the error carries, nothing outside `source` is read. With `colour`, "error:" is bold red
// and the caret line green.
std::string RenderDiagnostic(std::string_view source, const QZV::Lexer::LexerError& error, std::string_view path,
                             bool colour);

// "PROGRAM: error: MESSAGE" and a line feed; the message is shown with unsafe bytes escaped.
std::string RenderToolError(std::string_view program, std::string_view message, bool colour);

// Bytes that would act on a terminal or break a line become \xNN; everything else is kept.
std::string ShownSafely(std::string_view text);

}  // namespace Vastrel::Diagnostics
