#include "diagnostics/Diagnostic.h"

#include <algorithm>
#include <cstdint>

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
    return std::string(what) + " too long: the limit is 65,535 bytes";
}

bool ShowsSourceLine(const LexerError& error) { return error.reason != LexerError::SourceTooLarge; }

// How many bytes from the error's index the ~ should cover, the caret's byte included.
std::size_t OffendingLength(const LexerError& error, std::size_t restOfLine) {
    switch (error.reason) {
        case LexerError::UnknownSymbolOrOperand: return std::max<std::size_t>(error.info.size(), 1);
        case LexerError::UnterminatedStringLiteral:
        case LexerError::TokenTooLong: return std::max<std::size_t>(restOfLine, 1);
        default: return 1;
    }
}

struct Marked {
    std::string shownLine;
    std::string lead;    // tabs and spaces up to the caret
    std::string marker;  // the caret and the tildes
};

void AppendMarker(Marked& marked, const TextUnit& unit, std::size_t width) {
    std::size_t tildes = width;
    if (marked.marker.empty()) {
        marked.marker += '^';
        tildes = width - 1;
    } else if (unit.kind == TextUnit::Tab) {
        marked.marker += '\t';
        return;
    }
    const std::size_t used = marked.marker.size() - 1;
    marked.marker.append(std::min(tildes, maxTildes - std::min(used, maxTildes)), '~');
}

// Shows the line safely and puts the marker under the bytes [caret, spanEnd) of it.
Marked MarkLine(std::string_view line, std::size_t caret, std::size_t spanEnd) {
    Marked marked;
    std::size_t at = 0;
    while (at < line.size()) {
        TextUnit unit = NextUnit(line, at);
        // Escaped bytes are marked one by one, and the caret's byte is never hidden inside a wider character.
        if (unit.kind == TextUnit::Escaped || (at < caret && at + unit.length > caret)) {
            unit = {1, TextUnit::Escaped};
        }
        const std::string_view bytes = line.substr(at, unit.length);
        std::size_t width = 1;
        if (unit.kind == TextUnit::Escaped) {
            AppendHexEscapes(marked.shownLine, bytes);
            width = 4 * unit.length;
        } else {
            marked.shownLine.append(bytes);
        }
        if (at < caret) {
            marked.lead.append(unit.kind == TextUnit::Tab ? std::string(1, '\t') : std::string(width, ' '));
        } else if (at < spanEnd) {
            AppendMarker(marked, unit, width);
        }
        at += unit.length;
    }
    if (marked.marker.empty()) {
        marked.marker = "^";  // the caret is at the end of the line
    }
    return marked;
}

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
        if (unit.kind == TextUnit::Escaped) {
            AppendHexEscapes(shown, text.substr(at, unit.length));
        } else {
            shown.append(text.substr(at, unit.length));
        }
        at += unit.length;
    }
    return shown;
}

std::string DescribeLexerError(std::string_view source, const LexerError& error) {
    using namespace Internal;
    switch (error.reason) {
        case LexerError::InvalidCharacter: return DescribeInvalidCharacter(source, error.index);
        case LexerError::UnterminatedStringLiteral: return "unterminated string literal";
        case LexerError::UnknownSymbolOrOperand: return "unknown operator '" + ShownSafely(error.info) + "'";
        case LexerError::TokenTooLong: return DescribeTooLong(source, error.index);
        case LexerError::SourceTooLarge: return "source too large: the limit is 4,294,967,295 bytes";
    }
    return "unknown lexical error " + std::to_string(static_cast<std::uint32_t>(error.reason));
}

std::string RenderDiagnostic(std::string_view source, const LexerError& error, std::string_view path, bool colour) {
    using namespace Internal;
    const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(error.index, source.size()));
    const SourcePosition position = PositionOf(source, index);

    std::string text = Painted(Location(path, position), bold, colour) + ' ' + Painted("error:", boldRed, colour) +
                       ' ' + DescribeLexerError(source, error) + '\n';
    if (ShowsSourceLine(error)) {
        const SourceLine line = LineContaining(source, index);
        const std::size_t caret = std::min<std::size_t>(index - line.start, line.text.size());
        const std::size_t length = OffendingLength(error, line.text.size() - caret);
        const Marked marked = MarkLine(line.text, caret, caret + length);
        text.append(marked.shownLine).append("\n");
        text.append(marked.lead).append(Painted(marked.marker, green, colour)).append("\n");
    }
    if (error.reason == LexerError::InvalidCharacter && index == 0 && StartsWithByteOrderMark(source)) {
        text += Painted(Location(path, position), bold, colour) + ' ' + Painted("note:", boldCyan, colour) +
                " the file starts with a UTF-8 byte order mark; save it without one\n";
    }
    return text;
}

std::string RenderToolError(std::string_view program, std::string_view message, bool colour) {
    return ShownSafely(program) + ": " + Internal::Painted("error:", Internal::boldRed, colour) + ' ' +
           ShownSafely(message) + '\n';
}

}  // namespace Vastrel::Diagnostics
