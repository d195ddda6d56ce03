#include "diagnostics/Diagnostic.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "diagnostics/Hex.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/TerminalText.h"
#include "diagnostics/Utf8.h"
#include "lexer/Scanner.h"

namespace Vastrel::Diagnostics {

using QZV::Lexer::LexerError;

namespace Internal {
namespace {

constexpr std::size_t maxTildes = 80;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view boldRed = "\033[1;31m";
constexpr std::string_view boldCyan = "\033[1;36m";
constexpr std::string_view bold = "\033[1m";
constexpr std::string_view green = "\033[32m";
constexpr std::string_view reset = "\033[0m";

std::string Painted(std::string_view text, std::string_view colourCode, bool colour) {
    if (!colour) {
        return std::string(text);
    }
    std::string painted(colourCode);
    painted.append(text).append(reset);
    return painted;
}

// "U+00E9": at least four upper-case hexadecimal digits.
std::string CodePointName(std::uint32_t codePoint) {
    std::string name = "U+";
    AppendHex(name, codePoint, 4, HexCase::Upper);
    return name;
}

std::string DescribeInvalidCharacter(std::string_view source, std::uint32_t index) {
    if (index >= source.size()) {
        return "invalid character at the end of the input";
    }
    const auto byte = static_cast<unsigned char>(source[index]);
    if (byte > ' ' && byte < 0x7F) {
        return std::string("invalid character '") + static_cast<char>(byte) + "'";
    }
    std::string message = "invalid character ";
    AppendHexEscapes(message, source.substr(index, 1));
    const Utf8Sequence sequence = DecodeUtf8(source, index);
    if (sequence.length > 1) {
        message.append(" (the first byte of the UTF-8 character ")
            .append(CodePointName(sequence.codePoint))
            .append(")");
    }
    return message;
}

std::string DescribeTooLong(std::string_view source, std::uint32_t index) {
    using QZV::Lexer::Token;
    const char first = index < source.size() ? source[index] : '\0';
    const char* what = "token";
    switch (QZV::Lexer::RunTypeOf(first)) {
        case Token::StringLiteral: what = "string literal"; break;
        case Token::NumLiteral: what = "number"; break;
        case Token::Identifier: what = "identifier"; break;
        default: break;
    }
    return std::string(what) + " too long: the limit is " + QZV::Lexer::GroupedDigits(QZV::Lexer::maxTokenLength) +
           " bytes";
}

bool ShowsSourceLine(const LexerError& error) { return error.reason != LexerError::SourceTooLarge; }

// An excerpt shows about this many columns of a long line around the error.
constexpr std::size_t excerptColumns = 100;
// Of which at most this many come before the caret, unless the line ends sooner after it.
constexpr std::size_t leftColumns = 40;
// A tab counts as this many columns towards the excerpt's width.
constexpr std::size_t tabColumns = 8;
// Bytes looked at on either side of the caret: enough for any excerpt, so that an error on a line of
// 50 MB costs as little as one on a short line.
constexpr std::size_t scanBytes = 2048;
constexpr std::string_view ellipsis = "...";

struct ShownUnit {
    std::size_t at;  // index in the source
    TextUnit unit;

    [[nodiscard]] std::size_t Columns() const {
        switch (unit.kind) {
            case TextUnit::Plain: return unit.width;
            case TextUnit::Tab: return tabColumns;
            case TextUnit::Escaped: return 4 * unit.length;
            case TextUnit::Named: return unit.width;
        }
        return 1;
    }
};

// The part of the line around the caret that the scan reaches, as units.
struct LineSpan {
    std::vector<ShownUnit> units;
    std::size_t caretUnit = 0;  // the unit at the caret; units.size() when the caret is at the line's end
    bool cutBefore = false;     // the line goes on before the first unit
    bool cutAfter = false;      // and after the last one
};

// The first byte at or after `at` that does not continue a UTF-8 sequence, but never beyond `limit`.
std::size_t CharacterStart(std::string_view source, std::size_t at, std::size_t limit) {
    while (at < limit && IsUtf8Continuation(source[at])) {
        ++at;
    }
    return at;
}

LineSpan UnitsAround(std::string_view source, std::size_t lineStart, std::size_t caret) {
    LineSpan span;
    const std::size_t first =
        caret - lineStart > scanBytes ? CharacterStart(source, caret - scanBytes, caret) : lineStart;
    span.cutBefore = first > lineStart;
    const std::size_t scanEnd = std::min(source.size(), caret + scanBytes);
    std::size_t end = source.substr(0, scanEnd).find('\n', caret);
    if (end == std::string_view::npos || end > scanEnd) {
        end = scanEnd;
        span.cutAfter = scanEnd < source.size();
        // A character that the scan would cut is left out whole.
        while (span.cutAfter && end > caret + 1 && IsUtf8Continuation(source[end])) {
            --end;
        }
    }
    if (!span.cutAfter && end > caret && source[end - 1] == '\r') {
        --end;
    }
    const std::string_view visible = source.substr(0, end);
    span.caretUnit = std::string_view::npos;
    for (std::size_t at = first; at < end;) {
        TextUnit unit = NextUnit(visible, at);
        // Escaped bytes are marked one by one, and the caret's byte is never hidden inside a wider character.
        if (unit.kind == TextUnit::Escaped || (at < caret && at + unit.length > caret)) {
            unit = {1, TextUnit::Escaped};
        }
        if (at == caret) {
            span.caretUnit = span.units.size();
        }
        span.units.push_back({at, unit});
        at += unit.length;
    }
    if (span.caretUnit == std::string_view::npos) {
        span.caretUnit = span.units.size();
    }
    return span;
}

// [begin, end) of the units to show: the whole line when it fits, else a window around the caret.
std::pair<std::size_t, std::size_t> Window(const LineSpan& span) {
    std::size_t total = 0;
    for (const ShownUnit& unit : span.units) {
        total += unit.Columns();
    }
    if (!span.cutBefore && !span.cutAfter && total <= excerptColumns) {
        return {0, span.units.size()};
    }
    std::size_t begin = span.caretUnit;
    std::size_t width = 0;
    while (begin > 0 && width + span.units[begin - 1].Columns() <= leftColumns) {
        width += span.units[--begin].Columns();
    }
    std::size_t end = span.caretUnit;
    // The caret's own unit is always shown, however wide.
    if (end < span.units.size()) {
        width += span.units[end++].Columns();
    }
    while (end < span.units.size() && width + span.units[end].Columns() <= excerptColumns) {
        width += span.units[end++].Columns();
    }
    while (begin > 0 && width + span.units[begin - 1].Columns() <= excerptColumns) {
        width += span.units[--begin].Columns();
    }
    return {begin, end};
}

struct Marked {
    std::string shownLine;
    std::string lead;    // tabs and spaces up to the caret
    std::string marker;  // the caret and the tildes
};

void AppendMarker(Marked& marked, const ShownUnit& shown) {
    std::size_t tildes = shown.Columns();
    if (marked.marker.empty()) {
        marked.marker += '^';
        tildes = tildes == 0 ? 0 : tildes - 1;
    } else if (shown.unit.kind == TextUnit::Tab) {
        marked.marker += '\t';
        return;
    }
    const std::size_t used = marked.marker.size() - 1;
    marked.marker.append(std::min(tildes, maxTildes - std::min(used, maxTildes)), '~');
}

// An excerpt of the line, shown safely, with the marker under the bytes [caret, spanEnd).
Marked MarkLine(std::string_view source, std::size_t lineStart, std::size_t caret, std::size_t spanEnd) {
    const LineSpan span = UnitsAround(source, lineStart, caret);
    const auto [begin, end] = Window(span);
    Marked marked;
    if (begin > 0 || span.cutBefore) {
        marked.shownLine.append(ellipsis);
        marked.lead.append(ellipsis.size(), ' ');
    }
    for (std::size_t i = begin; i < end; ++i) {
        const ShownUnit& shown = span.units[i];
        AppendShown(marked.shownLine, source, shown.at, shown.unit);
        if (i < span.caretUnit) {
            marked.lead.append(shown.unit.kind == TextUnit::Tab ? std::string(1, '\t')
                                                                : std::string(shown.Columns(), ' '));
        } else if (shown.at < spanEnd) {
            AppendMarker(marked, shown);
        }
    }
    if (end < span.units.size() || span.cutAfter) {
        marked.shownLine.append(ellipsis);
    }
    if (marked.marker.empty()) {
        marked.marker += '^';  // the caret is at the end of the line
    }
    return marked;
}

// The text of a message quotes at most this many bytes of the source, cut at a character boundary.
constexpr std::size_t quotedBytes = 32;

std::string Location(std::string_view path, SourcePosition position) {
    return ShownSafely(path) + ':' + std::to_string(position.line) + ':' + std::to_string(position.column) + ':';
}

bool StartsWithByteOrderMark(std::string_view source) {
    return source.substr(0, byteOrderMark.size()) == byteOrderMark;
}

}  // namespace
}  // namespace Internal

std::string ShownSafely(std::string_view text) {
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        const TextUnit unit = NextUnit(text, at);
        AppendShown(shown, text, at, unit);
        at += unit.length;
    }
    return shown;
}

std::string QuotedSourceText(std::string_view text) {
    using namespace Internal;
    if (text.size() <= quotedBytes) {
        return ShownSafely(text);
    }
    std::size_t cut = quotedBytes;
    while (cut > 0 && IsUtf8Continuation(text[cut])) {
        --cut;
    }
    return ShownSafely(text.substr(0, cut)) + std::string(ellipsis);
}

std::string DescribeLexerError(std::string_view source, const LexerError& error) {
    using namespace Internal;
    switch (error.reason) {
        case LexerError::InvalidCharacter: return DescribeInvalidCharacter(source, error.index);
        case LexerError::UnterminatedStringLiteral: return "unterminated string literal";
        case LexerError::UnknownSymbolOrOperand: return "unknown operator '" + QuotedSourceText(error.info) + "'";
        case LexerError::TokenTooLong: return DescribeTooLong(source, error.index);
        case LexerError::SourceTooLarge:
            return "source too large: the limit is " + QZV::Lexer::GroupedDigits(QZV::Lexer::maxSourceLength) +
                   " bytes";
    }
    return "unknown lexical error " + std::to_string(static_cast<std::uint32_t>(error.reason));
}

namespace {

ErrorReport PlacedReport(std::string_view source, LexerError error, QZV::Lexer::ByteRange covered,
                         PositionCursor& positions) {
    const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(error.index, source.size()));
    const SourcePosition position = positions.At(index);
    std::string message = DescribeLexerError(source, error);
    return {std::move(error), position, std::move(message), covered};
}

}  // namespace

ErrorReport MakeErrorReport(std::string_view source, LexerError error, PositionCursor& positions) {
    const QZV::Lexer::ByteRange covered = QZV::Lexer::OffendingRange(source, error);
    return PlacedReport(source, std::move(error), covered, positions);
}

ErrorReport MakeErrorReport(std::string_view source, const QZV::Lexer::Lexeme& error, PositionCursor& positions) {
    return PlacedReport(source, QZV::Lexer::ToLexerError(source, error), QZV::Lexer::OffendingRange(source, error),
                        positions);
}

std::string RenderDiagnostic(std::string_view source, const ErrorReport& report, std::string_view path, bool colour) {
    return RenderDiagnostic(source, report, path, colour, report.position);
}

std::string RenderDiagnostic(std::string_view source, const ErrorReport& report, std::string_view path, bool colour,
                             SourcePosition shown) {
    using namespace Internal;
    const LexerError& error = report.error;
    const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(error.index, source.size()));
    std::string text = Painted(Location(path, shown), bold, colour) + ' ' + Painted("error:", boldRed, colour) + ' ' +
                       report.message + '\n';
    if (ShowsSourceLine(error)) {
        const std::size_t lineStart = index - std::min<std::size_t>(index, report.position.column - 1);
        const Marked marked = MarkLine(source, lineStart, index, report.covered.end);
        text.append(marked.shownLine).append("\n");
        text.append(marked.lead).append(Painted(marked.marker, green, colour)).append("\n");
    }
    if (error.reason == LexerError::InvalidCharacter && index == 0 && StartsWithByteOrderMark(source)) {
        text += Painted(Location(path, shown), bold, colour) + ' ' + Painted("note:", boldCyan, colour) +
                " the file starts with a UTF-8 byte order mark; save it without one\n";
    }
    return text;
}

std::string RenderDiagnostic(std::string_view source, const LexerError& error, std::string_view path, bool colour) {
    PositionCursor positions(source);
    return RenderDiagnostic(source, MakeErrorReport(source, error, positions), path, colour);
}

std::string RenderNote(std::string_view path, std::string_view message, bool colour) {
    using namespace Internal;
    return Painted(ShownSafely(path) + ':', bold, colour) + ' ' + Painted("note:", boldCyan, colour) + ' ' +
           ShownSafely(message) + '\n';
}

std::string RenderToolError(std::string_view program, std::string_view message, bool colour) {
    return ShownSafely(program) + ": " + Internal::Painted("error:", Internal::boldRed, colour) + ' ' +
           ShownSafely(message) + '\n';
}

}  // namespace Vastrel::Diagnostics
