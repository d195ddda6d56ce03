/*
 * Decides how source text appears on a terminal and how many columns it takes. NextUnit classifies
 * the piece at an index, and AppendShown writes that piece according to its kind, so the two must
 * agree on lengths and widths. AppendEscaped runs both over a whole text and additionally escapes
 * backslashes, tabs and line breaks, which keeps its result on one line.
 */
#include "diagnostics/TerminalText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "diagnostics/DisplayWidthTable.h"

#include "diagnostics/Hex.h"
#include "diagnostics/Utf8.h"

namespace Vastrel::Diagnostics {

namespace Internal {
namespace {

// "<U+202E>"
constexpr std::size_t namedWidth = 8;

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// C1 controls and the zero-width byte order mark would act on, or hide in, a terminal.
bool ShowsSafely(std::uint32_t codePoint) { return !(codePoint >= 0x80 && codePoint <= 0x9F) && codePoint != 0xFEFF; }

}  // namespace
}  // namespace Internal

// Reads text[at] without a check, so `at` must lie inside the text.
TextUnit NextUnit(std::string_view text, std::size_t at) {
    using namespace Internal;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (IsPrintableAscii(byte)) {
        return {1, TextUnit::Plain};
    }
    if (byte == '\t') {
        return {1, TextUnit::Tab};
    }
    if (byte < 0x80) {
        return {1, TextUnit::Escaped};
    }
    const Utf8Sequence sequence = DecodeUtf8(text, at);
    if (sequence.length == 0 || !ShowsSafely(sequence.codePoint)) {
        // An undecodable byte has length 0 but still makes a unit of one byte, so that a caller
        // stepping by the length moves on. A valid character that must not be shown keeps its full
        // length: U+FEFF is one unit of 3 bytes, written \xEF\xBB\xBF.
        return {std::max<std::size_t>(sequence.length, 1), TextUnit::Escaped};
    }
    if (IsBidiControl(sequence.codePoint)) {
        // The fixed width holds because every bidi control has exactly four hex digits.
        return {sequence.length, TextUnit::Named, sequence.codePoint, namedWidth};
    }
    return {sequence.length, TextUnit::Plain, sequence.codePoint, DisplayWidth(sequence.codePoint)};
}

std::size_t DisplayWidth(std::uint32_t codePoint) {
    using Internal::displayWidthRanges;
    using Internal::WidthRange;
    const auto* const end = std::end(displayWidthRanges);
    // Finds the first range that starts after the code point, so only the one before it can
    // contain it. This needs the table sorted and free of overlaps. With ranges 10-20 and 30-40,
    // 25 finds the second, steps back to the first, and gets width 1 because 25 is past 20.
    const auto* const range =
        std::upper_bound(std::begin(displayWidthRanges), end, codePoint,
                         [](std::uint32_t value, const WidthRange& r) { return value < r.first; });
    if (range == std::begin(displayWidthRanges)) {
        return 1;
    }
    const WidthRange& candidate = *std::prev(range);
    return codePoint <= candidate.last ? candidate.width : 1;
}

bool IsBidiControl(std::uint32_t codePoint) {
    return codePoint == 0x061C || codePoint == 0x200E || codePoint == 0x200F ||
           (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069);
}

void AppendShown(std::string& out, std::string_view text, std::size_t at, const TextUnit& unit) {
    switch (unit.kind) {
        case TextUnit::Plain:
        case TextUnit::Tab: out.append(text.substr(at, unit.length)); return;
        case TextUnit::Escaped: AppendHexEscapes(out, text.substr(at, unit.length)); return;
        case TextUnit::Named:
            out += "<U+";
            AppendHex(out, unit.codePoint, 4, HexCase::Upper);
            out += '>';
            return;
    }
}

void AppendHexEscapes(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        out += "\\x";
        // Without the cast, a signed char such as 0xE2 would widen to 0xFFFFFFE2 and print eight
        // digits.
        AppendHex(out, static_cast<unsigned char>(c), 2, HexCase::Upper);
    }
}

void AppendEscaped(std::string& out, std::string_view text) {
    using namespace Internal;
    std::size_t at = 0;
    while (at < text.size()) {
        // Runs of printable ASCII, by far the most of any source, are copied whole.
        std::size_t plainEnd = at;
        while (plainEnd < text.size() && IsPrintableAscii(static_cast<unsigned char>(text[plainEnd])) &&
               text[plainEnd] != '\\') {
            ++plainEnd;
        }
        out.append(text.substr(at, plainEnd - at));
        at = plainEnd;
        if (at == text.size()) {
            break;
        }
        const char c = text[at];
        const TextUnit unit = NextUnit(text, at);
        // Tested before the unit's kind, since NextUnit calls a backslash Plain. Doubling it keeps
        // a literal \x41 in the text distinct from an escape written here.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (unit.kind == TextUnit::Tab) {
            out += "\\t";
        } else {
            AppendShown(out, text, at, unit);
        }
        at += unit.length;
    }
}

}  // namespace Vastrel::Diagnostics
