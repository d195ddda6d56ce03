#include "diagnostics/TerminalText.h"

#include <cstdint>

#include "diagnostics/Hex.h"
#include "diagnostics/Utf8.h"

namespace Vastrel::Diagnostics {

namespace Internal {
namespace {

bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// C1 controls and the zero-width byte order mark would act on, or hide in, a terminal.
bool ShowsSafely(std::uint32_t codePoint) { return !(codePoint >= 0x80 && codePoint <= 0x9F) && codePoint != 0xFEFF; }

}  // namespace
}  // namespace Internal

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
    if (sequence.length == 0) {
        return {1, TextUnit::Escaped};
    }
    return {sequence.length, ShowsSafely(sequence.codePoint) ? TextUnit::Plain : TextUnit::Escaped};
}

void AppendHexEscapes(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        out += "\\x";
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
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (unit.kind == TextUnit::Tab) {
            out += "\\t";
        } else if (unit.kind == TextUnit::Escaped) {
            AppendHexEscapes(out, text.substr(at, unit.length));
        } else {
            out.append(text.substr(at, unit.length));
        }
        at += unit.length;
    }
}

}  // namespace Vastrel::Diagnostics
