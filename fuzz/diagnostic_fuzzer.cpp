// Renders qzlex's caret diagnostic for arbitrary sources and errors. For any error, whatever its index
// or text, the rendering must stay inside the source and show no byte that acts on a terminal. For the
// error that TokenizeFile really finds, the header must name its line and column, and the caret must
// stand in the column where the shown source line shows the offending byte.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/TerminalText.h"
#include "lexer/Lexer.h"

namespace {

using Vastrel::QZV::Lexer::LexerError;
using Vastrel::QZV::Lexer::TokenizeFile;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "diagnostic invariant broken: %s\n", what);
        std::abort();
    }
}

std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        Check(end != std::string_view::npos, "a rendered line without its line feed");
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Without colour, nothing but printable text, tabs and the line feeds that end lines, and no bidirectional
// control (UTF-8 E2 80 AA..AE, E2 81 A6..A9, D8 9C, E2 80 8E..8F).
void CheckSafeForATerminal(std::string_view rendered) {
    for (const char c : rendered) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte >= 0x20 || c == '\t' || c == '\n', "a control byte reaches the terminal");
        Check(byte != 0x7F, "a DEL byte reaches the terminal");
    }
    for (const std::string_view bidi :
         {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6",
          "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9", "\xD8\x9C", "\xE2\x80\x8E", "\xE2\x80\x8F"}) {
        Check(rendered.find(bidi) == std::string_view::npos, "a bidirectional control reaches the terminal");
    }
}

std::string WithoutColour(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\033') {
            const std::size_t end = text.find('m', i);
            Check(end != std::string_view::npos, "an unfinished colour sequence");
            i = end;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The shown form of one source byte or character: itself, \xNN escapes, or <U+XXXX> for a bidirectional
// control. Escapes and names are recognised by aligning with the source, since the source may hold a
// backslash or '<' itself.
std::string HexEscape(unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
}

struct Alignment {
    bool matches = false;
    std::size_t reached = 0;  // the source index just after the last byte shown
    std::string lead;         // what a terminal needs before the caret: tabs kept, spaces for columns
};

// Whether `shown` is the shown form of line[from, reached) for some `reached`, each unit as the library
// shows it: the caret's byte is never hidden inside a wider character, escaped bytes go one by one.
Alignment Align(std::string_view shown, std::string_view line, std::size_t from, std::size_t caret) {
    using Vastrel::Diagnostics::TextUnit;
    Alignment alignment;
    std::size_t at = 0;
    std::size_t i = from;
    while (at < shown.size() && i < line.size()) {
        const TextUnit unit = Vastrel::Diagnostics::NextUnit(line, i);
        std::string expected;
        std::size_t length = unit.length;
        std::size_t columns = unit.width;
        if (unit.kind == TextUnit::Escaped || (i < caret && i + unit.length > caret)) {
            expected = HexEscape(static_cast<unsigned char>(line[i]));
            length = 1;
            columns = 4;
        } else {
            Vastrel::Diagnostics::AppendShown(expected, line, i, unit);
            columns = unit.kind == TextUnit::Named ? expected.size() : columns;
        }
        if (shown.substr(at, expected.size()) != expected) {
            return alignment;
        }
        if (i < caret) {
            alignment.lead += unit.kind == TextUnit::Tab ? std::string(1, '\t') : std::string(columns, ' ');
        }
        at += expected.size();
        i += length;
    }
    alignment.reached = i;
    alignment.matches = at == shown.size() && from <= caret && (caret < i || i == line.size());
    return alignment;
}

// The shown line is the whole line, or an excerpt with "..." where it was cut, that holds the caret's byte;
// the caret stands under it.
void CheckCaret(std::string_view source, const LexerError& error) {
    const std::string rendered = Vastrel::Diagnostics::RenderDiagnostic(source, error, "input.qz", false);
    CheckSafeForATerminal(rendered);
    Check(WithoutColour(Vastrel::Diagnostics::RenderDiagnostic(source, error, "input.qz", true)) == rendered,
          "colour changes more than the colours");
    const std::vector<std::string_view> lines = LinesOf(rendered);
    Check(lines.size() >= 3, "no source line or no caret line");

    const std::size_t index = error.index;
    const std::size_t lastFeed = index == 0 ? std::string_view::npos : source.rfind('\n', index - 1);
    const std::size_t lineStart = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
    std::size_t lineFeeds = 0;
    for (std::size_t i = 0; i < index; ++i) {
        lineFeeds += source[i] == '\n' ? 1 : 0;
    }
    const std::string header =
        "input.qz:" + std::to_string(lineFeeds + 1) + ':' + std::to_string(index - lineStart + 1) + ": error: ";
    Check(lines[0].substr(0, header.size()) == header, "the header names another position");

    std::size_t lineEnd = source.find('\n', index);
    lineEnd = lineEnd == std::string_view::npos ? source.size() : lineEnd;
    if (lineEnd > lineStart && source[lineEnd - 1] == '\r') {
        --lineEnd;
    }
    const std::string_view line = source.substr(0, lineEnd);
    const std::string_view shown = lines[1];
    // About 100 columns (at most 8 bytes each, for a name such as <U+202E>), plus characters of no width
    // within the 2,048 bytes that the excerpt may reach on either side of the caret.
    Check(shown.size() <= 2 * 2048 + 8 * 110, "an excerpt longer than its reach");

    // Each reading of the shown line: with or without "..." at either end; the excerpt starts at the line's
    // start or, after a leading "...", at some byte before the caret.
    const std::string_view caretLine = lines[2];
    const std::size_t caret = caretLine.find('^');
    Check(caret != std::string_view::npos, "no caret");
    const std::string_view caretLead = caretLine.substr(0, caret);

    // Shown text can be read in more than one way (the source may hold "\x0D" or "..." itself), so the
    // caret must stand under the byte in one of the readings.
    bool excerpt = false;
    bool underTheByte = false;
    for (const bool cutBefore : {false, true}) {
        for (const bool cutAfter : {false, true}) {
            std::string_view body = shown;
            if ((cutBefore && body.substr(0, 3) != "...") ||
                (cutAfter && (body.size() < 3 || body.substr(body.size() - 3) != "..."))) {
                continue;
            }
            body.remove_prefix(cutBefore ? 3 : 0);
            body.remove_suffix(cutAfter && body.size() >= 3 ? 3 : 0);
            const std::string lead = cutBefore ? "   " : "";
            const std::size_t earliest =
                cutBefore ? std::max(lineStart + 1, index > 2100 ? index - 2100 : 0) : lineStart;
            for (std::size_t from = cutBefore ? index : lineStart; from + 1 > earliest && !underTheByte; --from) {
                const Alignment alignment = Align(body, line, from, index);
                if (alignment.matches && (cutAfter || alignment.reached == lineEnd)) {
                    excerpt = true;
                    underTheByte = caretLead == lead + alignment.lead;
                }
                if (from == 0) {
                    break;
                }
            }
        }
    }
    Check(excerpt, "the shown line is no excerpt of the source line around the caret");
    if (!underTheByte) {
        std::fprintf(stderr, "rendered:\n%s", rendered.c_str());
    }
    Check(underTheByte, "the caret is not under the byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto reason = static_cast<LexerError::Reason>(input.ConsumeIntegral<std::uint8_t>() % 8);
    const auto rawIndex = input.ConsumeIntegral<std::uint32_t>();
    const std::string info = input.ConsumeRandomLengthString(64);
    const std::string path = input.ConsumeRandomLengthString(32);
    const bool colour = input.ConsumeBool();
    const std::string source = input.ConsumeRemainingBytesAsString();

    // Any error at all, even one that no scan could produce: only safe, bounded reading is asked.
    const std::uint32_t index = (rawIndex & 1u) != 0 ? rawIndex : (rawIndex >> 1) % (source.size() + 2);
    const LexerError anyError(reason, index, info);
    const std::string any = Vastrel::Diagnostics::RenderDiagnostic(source, anyError, path, colour);
    Check(!any.empty() && any.back() == '\n', "a diagnostic that does not end its line");
    if (!colour) {
        CheckSafeForATerminal(any);
    }

    auto result = TokenizeFile(source);
    if (result.Failed()) {
        CheckCaret(source, result.Error());
    }
    return 0;
}
