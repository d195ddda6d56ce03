#pragma once

// Byte index to line and column for a whole file at once, in 32 bits, so that lines past the 65,535th
// and columns past 65,535 come out right. By default it counts as Util::GetLocationAtStringIndex does:
// only a line feed ends a line, and every byte (a tab, a carriage return, each byte of a UTF-8 sequence)
// is one column. Editors count otherwise: a line ends at "\n", "\r\n" or a lone "\r", lines and columns
// start at 0, and a column counts UTF-8 or UTF-16 code units; LineIndex has that mode as well.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Vastrel::Diagnostics {

struct SourcePosition {
    std::uint32_t line;    // 1-based; 0 for an index beyond the text
    std::uint32_t column;  // 1-based, in bytes; 0 for an index beyond the text

    bool operator==(const SourcePosition&) const = default;
};

// The bytes of one line, without its line feed and without a carriage return just before that.
struct SourceLine {
    std::uint32_t start;  // index of the line's first byte
    std::string_view text;
};

// What ends a line. LineFeed: only "\n" (a "\r" just before it is left out of the line's text).
// AnyBreak: "\n", "\r\n" and a "\r" not followed by "\n", as the editor protocol counts lines.
enum class LineBreaks : std::uint8_t { LineFeed, AnyBreak };

// What an editor's column counts: bytes of UTF-8, or UTF-16 code units (a character outside the Basic
// Multilingual Plane is two). A byte that starts no valid UTF-8 sequence counts as one unit, as the
// replacement character that a decoder puts in its place.
enum class ColumnUnit : std::uint8_t { Utf8, Utf16 };

// An editor's position: both 0-based, the character in code units of some ColumnUnit.
struct LinePosition {
    std::uint32_t line;
    std::uint32_t character;

    bool operator==(const LinePosition&) const = default;
};

// Finds every line start in one pass, so that each later lookup is a binary search, not a scan.
class LineIndex {
public:
    // The text must outlive the index.
    explicit LineIndex(std::string_view text, LineBreaks breaks = LineBreaks::LineFeed);

    // Accepts an index equal to the text's length: the position just after the last byte.
    [[nodiscard]] SourcePosition At(std::uint32_t index) const;

    // `line` is 1-based; an empty line for a number beyond the last line. The text has no line break.
    [[nodiscard]] SourceLine Line(std::uint32_t line) const;

    // At least 1: an empty text is one empty line, and a text ending in a line break has an empty
    // last line after it.
    [[nodiscard]] std::uint32_t LineCount() const { return static_cast<std::uint32_t>(lineStarts.size()); }

    // The editor's position of a byte index; an index beyond the text is taken as its length, one
    // inside a line break as the end of that line's text, one inside a character as its start.
    [[nodiscard]] LinePosition PositionAt(std::uint32_t index, ColumnUnit unit) const;

    // The byte index of an editor's position; nothing for a line beyond the last. A character past the
    // line's end is taken as its end, one inside a character (between the two UTF-16 units of a
    // character outside the BMP, or inside a UTF-8 sequence) as that character's start.
    [[nodiscard]] std::optional<std::uint32_t> IndexAt(LinePosition position, ColumnUnit unit) const;

private:
    friend class ColumnCursor;

    // 0-based; the index just past the line's text, before its line break.
    [[nodiscard]] std::uint32_t TextEnd(std::uint32_t line) const;

    std::string_view text;
    std::vector<std::uint32_t> lineStarts;
    LineBreaks breaks;
};

// Editor positions of byte indexes that never decrease from one call to the next, in time linear in
// the text however many are asked for: what a walk over a file's tokens needs.
class ColumnCursor {
public:
    // The index must outlive the cursor.
    ColumnCursor(const LineIndex& lineIndex, ColumnUnit columnUnit) : lines(lineIndex), unit(columnUnit) {}

    [[nodiscard]] LinePosition At(std::uint32_t index);

    // The index just past the text of the line that the last position was on, before its line break.
    [[nodiscard]] std::uint32_t LineTextEnd() const { return lines.TextEnd(line); }

    // Where the line after that one starts; the text's length after the last line.
    [[nodiscard]] std::uint32_t NextLineStart() const {
        return line + 1 < lines.lineStarts.size() ? lines.lineStarts[line + 1]
                                                  : static_cast<std::uint32_t>(lines.text.size());
    }

private:
    const LineIndex& lines;
    ColumnUnit unit;
    std::uint32_t line = 0;
    std::uint32_t index = 0;  // of the last position asked for, or the line's start
    std::uint32_t units = 0;  // from the line's start to `index`
};

// Positions of indexes visited in ascending order, in one forward pass over the text and without an index
// of its lines: the way to place every error of a file. An index before the last one starts over.
class PositionCursor {
public:
    // The text must outlive the cursor.
    explicit PositionCursor(std::string_view source) : text(source) {}

    // As PositionOf: {0, 0} for an index beyond the text.
    SourcePosition At(std::uint32_t index);

    // The index of the first byte of the line that holds the last index given to At().
    [[nodiscard]] std::uint32_t LineStart() const { return lineStart; }

private:
    std::string_view text;
    std::uint32_t reached = 0;
    std::uint32_t line = 1;
    std::uint32_t lineStart = 0;
};

// For a single position: one scan up to the index, without building an index.
SourcePosition PositionOf(std::string_view text, std::uint32_t index);

// The line that holds the byte at `index`; a line feed belongs to the line it ends. An index beyond
// the text is taken as the text's length.
SourceLine LineContaining(std::string_view text, std::uint32_t index);

}  // namespace Vastrel::Diagnostics
