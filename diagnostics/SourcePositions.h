#pragma once

// Byte index to line and column for a whole file at once, in 32 bits, so that lines past the 65,535th
// and columns past 65,535 come out right. Counts as Util::GetLocationAtStringIndex does: only a line
// feed ends a line, and every byte (a tab, a carriage return, each byte of a UTF-8 sequence) is one column.

#include <cstdint>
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

// Finds every line start in one pass, so that each later lookup is a binary search, not a scan.
class LineIndex {
public:
    // The text must outlive the index.
    explicit LineIndex(std::string_view text);

    // Accepts an index equal to the text's length: the position just after the last byte.
    [[nodiscard]] SourcePosition At(std::uint32_t index) const;

    // `line` is 1-based; an empty line for a number beyond the last line.
    [[nodiscard]] SourceLine Line(std::uint32_t line) const;

private:
    std::string_view text;
    std::vector<std::uint32_t> lineStarts;
};

// For a single position: one scan up to the index, without building an index.
SourcePosition PositionOf(std::string_view text, std::uint32_t index);

// The line that holds the byte at `index`; a line feed belongs to the line it ends. An index beyond
// the text is taken as the text's length.
SourceLine LineContaining(std::string_view text, std::uint32_t index);

}  // namespace Vastrel::Diagnostics
