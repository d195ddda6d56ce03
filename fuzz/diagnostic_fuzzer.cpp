// Renders qzlex's caret diagnostic for arbitrary sources and errors. For any error, whatever its index
// or text, the rendering must stay inside the source and show no byte that acts on a terminal. For the
// error that TokenizeFile really finds, the header must name its line and column, and the caret must
// stand in the column where the shown source line shows the offending byte.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Diagnostic.h"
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

// Without colour, nothing but printable text, tabs and the line feeds that end lines.
void CheckSafeForATerminal(std::string_view rendered) {
    for (const char c : rendered) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte >= 0x20 || c == '\t' || c == '\n', "a control byte reaches the terminal");
        Check(byte != 0x7F, "a DEL byte reaches the terminal");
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

std::string HexEscape(unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
}

// Where, in the shown form of a source line, the shown form of the byte at `index` starts. The shown
// line keeps each byte of the source or replaces it by its \xNN escape, in order.
std::size_t ShownOffsetOf(std::string_view shown, std::string_view line, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (at < shown.size() && shown[at] == line[i]) {
            ++at;
        } else {
            Check(shown.substr(at, 4) == HexEscape(byte), "the shown line is not the source line");
            at += 4;
        }
    }
    return at;
}

// What a terminal needs before the caret to reach the column of shown[0, offset): a tab under each
// tab, a space under each other character (the bytes that continue a UTF-8 character add none).
std::string LeadFor(std::string_view shownPrefix) {
    std::string lead;
    for (const char c : shownPrefix) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            lead += '\t';
        } else if (byte < 0x80 || byte >= 0xC0) {
            lead += ' ';
        }
    }
    return lead;
}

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
    const std::string_view line = source.substr(lineStart, lineEnd - lineStart);
    const std::string_view shown = lines[1];
    const std::size_t offset = ShownOffsetOf(shown, line, index - lineStart);
    ShownOffsetOf(shown, line, line.size());  // the whole line is shown, byte for byte or escaped

    const std::string_view caretLine = lines[2];
    const std::size_t caret = caretLine.find('^');
    Check(caret != std::string_view::npos, "no caret");
    Check(caretLine.substr(0, caret) == LeadFor(shown.substr(0, offset)), "the caret is not under the byte");
    if (index - lineStart < line.size()) {
        const auto byte = static_cast<unsigned char>(source[index]);
        Check(shown.substr(offset, 1) == std::string_view(&source[index], 1) ||
                  shown.substr(offset, 4) == HexEscape(byte),
              "the byte under the caret is not the offending one");
    }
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
