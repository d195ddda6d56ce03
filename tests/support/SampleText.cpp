/*
 * Builds long test texts by repeating short pieces; the runs of 70,000 in WrappingSource push the
 * tokens after them past what a 16-bit column or line holds.
 */
#include "SampleText.h"

namespace Vastrel::Testing {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

std::string WrappingSource() {
    return "func <int> main() {\r\n\tint x = 1\r\n\t\tif (x == 1) { return \"a\tb\" }\r\n" + Repeat(" ", 70000) +
           "far = 2 +\t3\r\n" + Repeat("\r\n", 70000) + "\tlate(x)\n" + Repeat(" ", 70000) + Repeat("y\t", 200) + "\n}";
}

}  // namespace Vastrel::Testing
