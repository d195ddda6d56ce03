#pragma once

// Texts that several test programs build their sources from.

#include <cstddef>
#include <string>

namespace Vastrel::Testing {

// `piece` written `times` times in a row.
std::string Repeat(const std::string& piece, std::size_t times);

// A small program with tabs, CR LF line ends, a line of more than 65,535 bytes and more than 65,535
// lines: where 16-bit line and column fields wrap. Its tokens, in order: func < int > main ( ) { (line 1),
// int x = 1 (line 2), if ( x == 1 ) { return "a\tb" } (line 3), far = 2 + 3 (line 4, column 70,001),
// late ( x ) (line 70,005, column 2), 200 times y (line 70,006), } (line 70,007).
std::string WrappingSource();

}  // namespace Vastrel::Testing
