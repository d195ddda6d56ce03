#pragma once

// Byte index to line and column, in 32 bits, so that lines past the 65,535th and columns past 65,535
// come out right. One forward cursor answers "which line and column is this byte" under a choice of
// rules: by default it counts as Util::GetLocationAtStringIndex does (only a line feed ends a line,
// every byte is one column, both count from 1); editors count otherwise (a line ends at "\n", "\r\n"
// or a lone "\r", lines and columns start at 0, and a column counts UTF-8 or UTF-16 code units, or
// code points). A
// line index finds every line start at once, for the reverse lookup of an editor's position.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Vastrel::Diagnostics {

// A line and a column as the rules that placed them count; with the default rules both are 1-based,
// the column in bytes.
struct SourcePosition {
    std::uint32_t line;    // 0 for an index beyond the text, when counting from 1
    std::uint32_t column;  // 0 for an index beyond the text, when counting from 1

    bool operator==(const SourcePosition&) const = default;
};

// The bytes of one line, without its line feed and without a carriage return just before that.
struct SourceLine {
    std::uint32_t start;  // index of the line's first byte
    std::string_view text;
};

// What ends a line. LineFeed: only "\n" (a "\r" just before it is a column of the line, but is left
// out of a SourceLine's text). AnyBreak: "\n", "\r\n" and a "\r" not followed by "\n", as the editor
// protocol counts lines. None: nothing, the whole text is one line, so that a column is an offset from
// the text's start (in UTF-16 units, where a browser's strings count).
enum class LineBreaks : std::uint8_t { LineFeed, AnyBreak, None };

// What a column counts: bytes of UTF-8, UTF-16 code units (a character outside the Basic Multilingual
// Plane is two) or code points (Utf32: every character one, a combining mark too), never stopping inside
// a character, as an editor counts; or Byte, every byte one column
// wherever it falls; or Display, the columns a terminal shows, as GCC and Emacs count them: a tab to the
// next multiple of 8, a wide character 2, a combining mark 0, any other character 1. A byte that starts
// no valid UTF-8 sequence counts as one unit, as the replacement character that a decoder puts in its
// place.
enum class ColumnUnit : std::uint8_t { Utf8, Utf16, Byte, Display, Utf32 };

// How a cursor counts; the default is that of compilers' messages and of Util::GetLocationAtStringIndex.
struct PositionRules {
    LineBreaks breaks = LineBreaks::LineFeed;
    ColumnUnit unit = ColumnUnit::Byte;
    std::uint32_t origin = 1;  // the number of the first line and of the first column: 0 or 1
};

// An editor's position: both 0-based, the character in code units of some ColumnUnit.
struct LinePosition {
    std::uint32_t line;
    std::uint32_t character;

    bool operator==(const LinePosition&) const = default;
};

// The rules of an editor's positions in the given unit.
constexpr PositionRules EditorRules(ColumnUnit unit) { return {LineBreaks::AnyBreak, unit, 0}; }

// Positions of byte indexes in one forward pass over the text, without an index of its lines, in time
// linear in the text however many are asked for: what a walk over a file's tokens or errors needs. An
// index before the last one asked for starts the walk over from the text's start, so every answer is
// right, and only a walk that goes back is slow.
//
// An index beyond the text is {0, 0} when counting from 1, and the text's end when counting from 0. An
// index inside a line break ("\n" of "\r\n") is the end of that line's text; with an editor's unit, one
// inside a character is that character's start.
class PositionCursor {
public:
    // The text must outlive the cursor.
    explicit PositionCursor(std::string_view source, PositionRules counting = {}) : text(source), rules(counting) {}

    SourcePosition At(std::uint32_t index) {
        // The usual step of a walk over a file's tokens: further along the same line, over bytes that
        // are one column each.
        if (index >= reached && index <= plainEnd) {
            units += index - reached;
            reached = index;
            return {line + rules.origin, units + rules.origin};
        }
        if (lineEnd.known && index >= reached && index <= lineEnd.textEnd) {
            return AlongTheLine(index);
        }
        return AtAnyIndex(index);
    }

    // The index just past the text of the line that the last position was on, before its line break.
    [[nodiscard]] std::uint32_t LineTextEnd() {
        if (!lineEnd.known) {
            FindLineEnd(static_cast<std::uint32_t>(text.size()));
        }
        return lineEnd.textEnd;
    }

    // Where the line after that one starts; the text's length after the last line.
    [[nodiscard]] std::uint32_t NextLineStart() {
        if (!lineEnd.known) {
            FindLineEnd(static_cast<std::uint32_t>(text.size()));
        }
        return lineEnd.nextStart;
    }

private:
    struct LineEnd {
        bool known = false;           // whether the line's end has been found
        bool hasBreak = false;        // whether a line break ends the line (the last line has none)
        std::uint32_t textEnd = 0;    // where its text ends, if known
        std::uint32_t nextStart = 0;  // where the next line starts, if known
    };

    // Looks for the current line's end as far as `limit` and some way beyond, from where the last look
    // stopped: once it is found, every later position on the line is found without looking at the text
    // again, and a position near the start of a huge line does not cost a look at all of it.
    void FindLineEnd(std::uint32_t limit);
    void EnterNextLine();
    SourcePosition AtAnyIndex(std::uint32_t index);
    // An index on the current line at or after the last one, whose end is known.
    SourcePosition AlongTheLine(std::uint32_t index);
    // Finds how far the bytes from `reached` on are one column each, on the line and some way ahead.
    void FindPlainEnd();

    std::string_view text;
    PositionRules rules;
    std::uint32_t line = 0;  // 0-based
    std::uint32_t lineStart = 0;
    std::uint32_t reached = 0;   // of the last position asked for, or the start of the character it is in
    std::uint32_t units = 0;     // columns from the line's start to `reached`
    std::uint32_t searched = 0;  // [lineStart, searched) holds no line break
    // [reached, plainEnd) is one column a byte, and on the line: every byte in the Byte unit, ASCII in the
    // others but Display (where a tab is not); `reached` where that is not known.
    std::uint32_t plainEnd = 0;
    LineEnd lineEnd;
};

// Finds every line start in one pass, so that each lookup of an editor's position is a binary search.
class LineIndex {
public:
    // The text must outlive the index.
    explicit LineIndex(std::string_view text, LineBreaks breaks = LineBreaks::LineFeed);

    // `line` is 1-based; an empty line for a number beyond the last line. The text has no line break.
    [[nodiscard]] SourceLine Line(std::uint32_t line) const;

    // At least 1: an empty text is one empty line, and a text ending in a line break has an empty
    // last line after it.
    [[nodiscard]] std::uint32_t LineCount() const { return static_cast<std::uint32_t>(lineStarts.size()); }

    // The byte index of an editor's position; nothing for a line beyond the last. A character past the
    // line's end is taken as its end, one inside a character (between the two UTF-16 units of a
    // character outside the BMP, or inside a UTF-8 sequence) as that character's start.
    [[nodiscard]] std::optional<std::uint32_t> IndexAt(LinePosition position, ColumnUnit unit) const;

private:
    // 0-based; the index just past the line's text, before its line break.
    [[nodiscard]] std::uint32_t TextEnd(std::uint32_t line) const;

    std::string_view text;
    std::vector<std::uint32_t> lineStarts;
    LineBreaks breaks;
};

}  // namespace Vastrel::Diagnostics
