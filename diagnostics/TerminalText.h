#pragma once

// Source bytes made safe to show on a terminal: control bytes, bytes that are no valid UTF-8, C1 controls
// and the invisible byte order mark become \xNN escapes, and the bidirectional controls, which could show
// text in an order other than the bytes', become their names such as <U+202E>. No raw escape sequence
// reaches the terminal, and every character shown has a known width in columns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vastrel::Diagnostics {

struct TextUnit {
    enum Kind {
        Plain,    // shown as its own bytes, `width` columns wide
        Tab,      // a tab, which the caller either keeps or escapes
        Escaped,  // shown as \xNN for each of its bytes
        Named,    // a bidirectional control, shown as <U+XXXX>
    };

    std::size_t length = 0;  // bytes of the text it covers, at least 1
    Kind kind = Plain;
    std::uint32_t codePoint = 0;  // for Plain and Named units
    std::size_t width = 1;        // columns of a Plain unit: 0 for a combining mark, 2 for a wide character
};

// The unit of text that starts at `at`, which must lie inside `text`.
TextUnit NextUnit(std::string_view text, std::size_t at);

// Columns that the code point takes on a terminal: 0, 1 or 2, from the generated Unicode table.
std::size_t DisplayWidth(std::uint32_t codePoint);

// U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
bool IsBidiControl(std::uint32_t codePoint);

// Appends \xNN (upper-case hexadecimal) for every byte.
void AppendHexEscapes(std::string& out, std::string_view bytes);

// Appends the unit as it is shown: its bytes, \xNN escapes or <U+XXXX>; a tab stays a tab.
void AppendShown(std::string& out, std::string_view text, std::size_t at, const TextUnit& unit);

// One line of text for the token dump: line feed, carriage return, tab and backslash as \n, \r, \t and
// \\, every other unsafe byte as \xNN, a bidirectional control as <U+XXXX>.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace Vastrel::Diagnostics
