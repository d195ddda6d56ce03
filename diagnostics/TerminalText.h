#pragma once

// Source bytes made safe to show on a terminal: control bytes, bytes that are no valid UTF-8, C1 controls
// and the invisible byte order mark become \xNN escapes, so that no raw escape sequence reaches the
// terminal and every character shown takes one column.

#include <cstddef>
#include <string>
#include <string_view>

namespace Vastrel::Diagnostics {

struct TextUnit {
    enum Kind {
        Plain,    // shown as its own bytes, one column wide
        Tab,      // a tab, which the caller either keeps or escapes
        Escaped,  // shown as \xNN for each of its bytes
    };

    std::size_t length;  // bytes of the text it covers, at least 1
    Kind kind;
};

// The unit of text that starts at `at`, which must lie inside `text`.
TextUnit NextUnit(std::string_view text, std::size_t at);

// Appends \xNN (upper-case hexadecimal) for every byte.
void AppendHexEscapes(std::string& out, std::string_view bytes);

// One line of text for the token dump: line feed, carriage return, tab and backslash as \n, \r, \t and
// \\, every other unsafe byte as \xNN.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace Vastrel::Diagnostics
