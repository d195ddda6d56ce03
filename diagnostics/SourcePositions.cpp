#include "diagnostics/SourcePositions.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/Utf8.h"

namespace Vastrel::Diagnostics {

namespace Internal {
namespace {

// Where the line that starts at `start` ends: its line feed, or the end of the text.
std::size_t LineEnd(std::string_view text, std::size_t start) {
    const std::size_t feed = text.find('\n', start);
    return feed == std::string_view::npos ? text.size() : feed;
}

SourceLine MakeLine(std::string_view text, std::size_t start) {
    std::size_t end = LineEnd(text, start);
    if (end > start && text[end - 1] == '\r') {
        --end;
    }
    return {static_cast<std::uint32_t>(start), text.substr(start, end - start)};
}

void FindLineFeeds(std::string_view text, std::vector<std::uint32_t>& lineStarts) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin; at < end;) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (feed == nullptr) {
            break;
        }
        at = static_cast<const char*>(feed) + 1;
        lineStarts.push_back(static_cast<std::uint32_t>(at - begin));
    }
}

void FindAnyBreaks(std::string_view text, std::vector<std::uint32_t>& lineStarts) {
    if (text.find('\r') == std::string_view::npos) {
        FindLineFeeds(text, lineStarts);  // the usual case, and the fast one
        return;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char byte = text[at];
        if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            ++at;
        } else if (byte != '\r' && byte != '\n') {
            continue;
        }
        lineStarts.push_back(static_cast<std::uint32_t>(at + 1));
    }
}

struct Unit {
    std::uint32_t bytes;
    std::uint32_t units;
};

// The character at `at` (inside `text`) in bytes and in code units of `unit`.
Unit UnitAt(std::string_view text, std::size_t at, ColumnUnit unit) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
        return {1, 1};
    }
    const Utf8Sequence sequence = DecodeUtf8(text, at);
    if (sequence.length == 0) {
        return {1, 1};
    }
    const auto bytes = static_cast<std::uint32_t>(sequence.length);
    if (unit == ColumnUnit::Utf8) {
        return {bytes, bytes};
    }
    return {bytes, sequence.codePoint >= 0x10000 ? 2u : 1u};
}

// The bytes of `text` that make up at most `units` code units, never ending inside a character.
std::uint32_t BytesOfUnits(std::string_view text, std::uint32_t units, ColumnUnit unit) {
    std::uint32_t bytes = 0;
    std::uint32_t counted = 0;
    while (bytes < text.size()) {
        const Unit next = UnitAt(text, bytes, unit);
        if (counted + next.units > units) {
            break;
        }
        counted += next.units;
        bytes += next.bytes;
    }
    return bytes;
}

// Adds to `units` the code units of the whole characters from `from` up to `to`, and returns where
// it stopped: `to`, or the start of a character that `to` falls inside.
std::uint32_t AdvanceTo(std::string_view text, std::uint32_t from, std::uint32_t to, ColumnUnit unit,
                        std::uint32_t& units) {
    while (from < to) {
        const Unit next = UnitAt(text, from, unit);
        if (from + next.bytes > to) {
            break;
        }
        from += next.bytes;
        units += next.units;
    }
    return from;
}

}  // namespace
}  // namespace Internal

LineIndex::LineIndex(std::string_view text, LineBreaks breaks) : text(text), breaks(breaks) {
    lineStarts.push_back(0);
    if (breaks == LineBreaks::AnyBreak) {
        Internal::FindAnyBreaks(text, lineStarts);
    } else {
        Internal::FindLineFeeds(text, lineStarts);
    }
}

std::uint32_t LineIndex::TextEnd(std::uint32_t line) const {
    if (line + 1 >= lineStarts.size()) {
        if (breaks == LineBreaks::AnyBreak) {
            return static_cast<std::uint32_t>(text.size());
        }
        const SourceLine last = Internal::MakeLine(text, lineStarts.back());
        return last.start + static_cast<std::uint32_t>(last.text.size());
    }
    std::uint32_t end = lineStarts[line + 1] - 1;  // the line feed, or a lone carriage return
    if (end > lineStarts[line] && text[end] == '\n' && text[end - 1] == '\r') {
        --end;
    }
    return end;
}

LinePosition LineIndex::PositionAt(std::uint32_t index, ColumnUnit unit) const {
    const std::uint32_t clamped = std::min(index, static_cast<std::uint32_t>(text.size()));
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), clamped);
    const auto line = static_cast<std::uint32_t>(after - lineStarts.begin() - 1);
    std::uint32_t units = 0;
    Internal::AdvanceTo(text, lineStarts[line], std::min(clamped, TextEnd(line)), unit, units);
    return {line, units};
}

std::optional<std::uint32_t> LineIndex::IndexAt(LinePosition position, ColumnUnit unit) const {
    if (position.line >= lineStarts.size()) {
        return std::nullopt;
    }
    const std::uint32_t start = lineStarts[position.line];
    const std::string_view lineText = text.substr(start, TextEnd(position.line) - start);
    return start + Internal::BytesOfUnits(lineText, position.character, unit);
}

LinePosition ColumnCursor::At(std::uint32_t target) {
    const std::string_view text = lines.text;
    target = std::min(target, static_cast<std::uint32_t>(text.size()));
    const std::vector<std::uint32_t>& starts = lines.lineStarts;
    if (line + 1 < starts.size() && starts[line + 1] <= target) {
        // Only the lines that the walk skips are searched, so a walk over the text stays linear.
        line = static_cast<std::uint32_t>(std::upper_bound(starts.begin() + line + 1, starts.end(), target) -
                                          starts.begin() - 1);
        index = starts[line];
        units = 0;
    }
    index = Internal::AdvanceTo(text, index, std::min(target, lines.TextEnd(line)), unit, units);
    return {line, units};
}

SourcePosition LineIndex::At(std::uint32_t index) const {
    if (index > text.size()) {
        return {0, 0};
    }
    // The last line start at or before the index.
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), index);
    const auto line = static_cast<std::uint32_t>(after - lineStarts.begin());
    return {line, index - *(after - 1) + 1};
}

SourceLine LineIndex::Line(std::uint32_t line) const {
    if (line == 0 || line > lineStarts.size()) {
        return {static_cast<std::uint32_t>(text.size()), {}};
    }
    if (breaks == LineBreaks::AnyBreak) {
        const std::uint32_t start = lineStarts[line - 1];
        return {start, text.substr(start, TextEnd(line - 1) - start)};
    }
    return Internal::MakeLine(text, lineStarts[line - 1]);
}

SourcePosition PositionCursor::At(std::uint32_t index) {
    if (index > text.size()) {
        return {0, 0};
    }
    if (index < reached) {
        *this = PositionCursor(text);
    }
    const char* const begin = text.data();
    const char* const end = begin + index;
    for (const char* at = begin + reached; at < end;) {
        const void* feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (feed == nullptr) {
            break;
        }
        at = static_cast<const char*>(feed) + 1;
        ++line;
        lineStart = static_cast<std::uint32_t>(at - begin);
    }
    reached = index;
    return {line, index - lineStart + 1};
}

SourcePosition PositionOf(std::string_view text, std::uint32_t index) {
    if (index > text.size()) {
        return {0, 0};
    }
    const std::string_view before = text.substr(0, index);
    const auto feeds = static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lastFeed = before.rfind('\n');
    const std::size_t lineStart = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
    return {feeds + 1, static_cast<std::uint32_t>(index - lineStart + 1)};
}

SourceLine LineContaining(std::string_view text, std::uint32_t index) {
    const std::size_t clamped = std::min<std::size_t>(index, text.size());
    const std::size_t lastFeed = clamped == 0 ? std::string_view::npos : text.rfind('\n', clamped - 1);
    return Internal::MakeLine(text, lastFeed == std::string_view::npos ? 0 : lastFeed + 1);
}

}  // namespace Vastrel::Diagnostics
