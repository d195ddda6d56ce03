#include "diagnostics/SourcePositions.h"

#include <algorithm>
#include <cstring>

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

}  // namespace
}  // namespace Internal

LineIndex::LineIndex(std::string_view text) : text(text) {
    lineStarts.push_back(0);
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
    return Internal::MakeLine(text, lineStarts[line - 1]);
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
