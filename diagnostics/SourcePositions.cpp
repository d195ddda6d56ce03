#include "diagnostics/SourcePositions.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "diagnostics/TerminalText.h"
#include "diagnostics/Utf8.h"

namespace Vastrel::Diagnostics {

namespace Internal {
namespace {

// How far ahead of what is asked a cursor looks at the text: far enough that a walk along a line looks
// at each stretch once, not so far that a position near the start of a huge line costs a look at all of
// it.
constexpr std::uint32_t lookAhead = 4096;

// The index of the first `byte` in [from, limit) of `text`, or `limit`.
std::uint32_t Find(std::string_view text, char byte, std::uint32_t from, std::uint32_t limit) {
    if (from >= limit) {
        return limit;  // and an empty text may have no bytes to point at
    }
    const void* found = std::memchr(text.data() + from, byte, limit - from);
    return found == nullptr ? limit : static_cast<std::uint32_t>(static_cast<const char*>(found) - text.data());
}

// Where the first line break in [from, limit) starts, or `limit`.
std::uint32_t FindBreak(std::string_view text, LineBreaks breaks, std::uint32_t from, std::uint32_t limit) {
    if (breaks == LineBreaks::None) {
        return limit;
    }
    if (breaks == LineBreaks::LineFeed) {
        return Find(text, '\n', from, limit);
    }
    // Both bytes are looked for in windows that double in size, so that a text of lone carriage returns
    // is not searched to its next line feed for every line.
    constexpr std::uint32_t firstWindow = 64;
    constexpr std::uint32_t largestWindow = std::uint32_t{1} << 20;
    for (std::uint32_t window = firstWindow; from < limit; window = std::min(2 * window, largestWindow)) {
        const std::uint32_t end = limit - from > window ? from + window : limit;
        const std::uint32_t carriageReturn = Find(text, '\r', from, Find(text, '\n', from, end));
        if (carriageReturn < end) {
            return carriageReturn;  // or the line feed, where no carriage return came first
        }
        from = end;
    }
    return limit;
}

// The bytes of the line break that starts at `at`.
std::uint32_t BreakLength(std::string_view text, LineBreaks breaks, std::uint32_t at) {
    const bool crlf =
        breaks == LineBreaks::AnyBreak && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    return crlf ? 2 : 1;
}

struct Unit {
    std::uint32_t bytes;
    std::uint32_t units;
};

// A tab reaches the next multiple of this many display columns.
constexpr std::uint32_t tabStop = 8;

// The character at `at` (inside `text`) in bytes and in columns of `unit`, `column` columns from the
// line's start.
Unit UnitAt(std::string_view text, std::size_t at, ColumnUnit unit, std::uint32_t column) {
    if (unit == ColumnUnit::Display && text[at] == '\t') {
        return {1, tabStop - column % tabStop};
    }
    if (unit == ColumnUnit::Byte || static_cast<unsigned char>(text[at]) < 0x80) {
        return {1, 1};
    }
    const Utf8Sequence sequence = DecodeUtf8(text, at);
    if (sequence.length == 0) {
        return {1, 1};
    }
    const auto bytes = static_cast<std::uint32_t>(sequence.length);
    switch (unit) {
        case ColumnUnit::Utf8: return {bytes, bytes};
        case ColumnUnit::Utf32: return {bytes, 1};
        case ColumnUnit::Display: return {bytes, static_cast<std::uint32_t>(DisplayWidth(sequence.codePoint))};
        default: return {bytes, sequence.codePoint >= 0x10000 ? 2u : 1u};
    }
}

// The index of the first byte in [from, to) of `text` that is not ASCII, or `to`; a word at a time.
std::uint32_t AsciiEnd(std::string_view text, std::uint32_t from, std::uint32_t to) {
    constexpr std::uint64_t highBits = 0x8080808080808080U;
    for (std::uint64_t word = 0; to - from >= sizeof word; from += sizeof word) {
        std::memcpy(&word, text.data() + from, sizeof word);
        if ((word & highBits) != 0) {
            break;
        }
    }
    while (from < to && static_cast<unsigned char>(text[from]) < 0x80) {
        ++from;
    }
    return from;
}

// Walks whole characters from `from` while they end at or before `to` and keep `units` at most
// `maxUnits`, adding their columns to `units`; returns where it stopped. ASCII, one column a byte in
// every unit but Display, is passed over a word at a time.
std::uint32_t Walk(std::string_view text, std::uint32_t from, std::uint32_t to, ColumnUnit unit, std::uint32_t& units,
                   std::uint32_t maxUnits = std::numeric_limits<std::uint32_t>::max()) {
    if (unit == ColumnUnit::Byte) {
        const std::uint32_t steps = std::min(to - from, maxUnits - units);
        units += steps;
        return from + steps;
    }
    while (from < to) {
        if (unit != ColumnUnit::Display) {
            const std::uint32_t ascii = std::min(AsciiEnd(text, from, to) - from, maxUnits - units);
            from += ascii;
            units += ascii;
            if (from == to) {
                break;
            }
        }
        const Unit next = UnitAt(text, from, unit, units);
        if (from + next.bytes > to || units + next.units > maxUnits) {
            break;
        }
        from += next.bytes;
        units += next.units;
    }
    return from;
}

}  // namespace
}  // namespace Internal

void PositionCursor::FindLineEnd(std::uint32_t limit) {
    using Internal::lookAhead;
    const auto end = static_cast<std::uint32_t>(text.size());
    if (lineEnd.known || (limit <= searched && searched < end)) {
        return;
    }
    // Without line breaks there is nothing to look for: the line ends with the text.
    const bool lookFar = end - searched > lookAhead && rules.breaks != LineBreaks::None;
    const std::uint32_t until = lookFar ? std::max(limit, searched + lookAhead) : end;
    const std::uint32_t found = Internal::FindBreak(text, rules.breaks, searched, until);
    if (found < until) {
        lineEnd = {true, true, found, found + Internal::BreakLength(text, rules.breaks, found)};
    } else if (until == end) {
        lineEnd = {true, false, end, end};
    }
    searched = until;
}

void PositionCursor::EnterNextLine() {
    ++line;
    lineStart = lineEnd.nextStart;
    reached = lineStart;
    searched = lineStart;
    units = 0;
    lineEnd = {};
}

SourcePosition PositionCursor::AtAnyIndex(std::uint32_t index) {
    if (index > text.size()) {
        if (rules.origin != 0) {
            return {0, 0};
        }
        index = static_cast<std::uint32_t>(text.size());
    }
    if (index < reached) {
        *this = PositionCursor(text, rules);
    }
    for (FindLineEnd(index); lineEnd.hasBreak && index >= lineEnd.nextStart; FindLineEnd(index)) {
        EnterNextLine();
    }
    // An end not found yet lies beyond the index.
    const std::uint32_t target = lineEnd.known ? std::min(index, lineEnd.textEnd) : index;
    reached = Internal::Walk(text, reached, target, rules.unit, units);
    FindPlainEnd();
    return {line + rules.origin, units + rules.origin};
}

SourcePosition PositionCursor::AlongTheLine(std::uint32_t index) {
    reached = Internal::Walk(text, reached, index, rules.unit, units);
    FindPlainEnd();
    return {line + rules.origin, units + rules.origin};
}

void PositionCursor::FindPlainEnd() {
    if (rules.unit == ColumnUnit::Display || !lineEnd.known) {
        plainEnd = reached;
    } else if (rules.unit == ColumnUnit::Byte) {
        plainEnd = lineEnd.textEnd;
    } else {
        const std::uint32_t limit =
            lineEnd.textEnd - reached > Internal::lookAhead ? reached + Internal::lookAhead : lineEnd.textEnd;
        plainEnd = Internal::AsciiEnd(text, reached, limit);
    }
}

LineIndex::LineIndex(std::string_view text, LineBreaks breaks) : text(text), breaks(breaks) {
    lineStarts.push_back(0);
    const auto end = static_cast<std::uint32_t>(text.size());
    for (std::uint32_t at = Internal::FindBreak(text, breaks, 0, end); at < end;
         at = Internal::FindBreak(text, breaks, at, end)) {
        at += Internal::BreakLength(text, breaks, at);
        lineStarts.push_back(at);
    }
}

std::uint32_t LineIndex::TextEnd(std::uint32_t line) const {
    const std::uint32_t start = lineStarts[line];
    if (line + 1 >= lineStarts.size()) {
        const auto end = static_cast<std::uint32_t>(text.size());
        const bool strayReturn = breaks == LineBreaks::LineFeed && end > start && text[end - 1] == '\r';
        return strayReturn ? end - 1 : end;
    }
    const std::uint32_t end = lineStarts[line + 1] - 1;  // the line feed, or a lone carriage return
    return end > start && text[end] == '\n' && text[end - 1] == '\r' ? end - 1 : end;
}

std::optional<std::uint32_t> LineIndex::IndexAt(LinePosition position, ColumnUnit unit) const {
    if (position.line >= lineStarts.size()) {
        return std::nullopt;
    }
    std::uint32_t units = 0;
    return Internal::Walk(text, lineStarts[position.line], TextEnd(position.line), unit, units, position.character);
}

SourceLine LineIndex::Line(std::uint32_t line) const {
    if (line == 0 || line > lineStarts.size()) {
        return {static_cast<std::uint32_t>(text.size()), {}};
    }
    const std::uint32_t start = lineStarts[line - 1];
    return {start, text.substr(start, TextEnd(line - 1) - start)};
}

}  // namespace Vastrel::Diagnostics
