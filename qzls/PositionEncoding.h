#pragma once

// The position encodings the server speaks, by their protocol names, and the one a session uses: the
// one forced on the command line, or the best that the client offers.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/SourcePositions.h"

namespace Vastrel::Qzls {

using Diagnostics::ColumnUnit;

// "utf-8", "utf-16" or "utf-32", best first: a byte column costs the server least.
struct PositionEncoding {
    std::string_view name;
    ColumnUnit unit;
};
inline constexpr PositionEncoding positionEncodings[] = {
    {"utf-8", ColumnUnit::Utf8}, {"utf-16", ColumnUnit::Utf16}, {"utf-32", ColumnUnit::Utf32}};

// The protocol's name of an editor's column unit.
std::string_view PositionEncodingName(ColumnUnit unit);

// The unit of a protocol name; nothing for a name the server does not speak.
std::optional<ColumnUnit> PositionEncodingNamed(std::string_view name);

// The forced unit if any; else the best of those offered, or UTF-16, which every client speaks.
ColumnUnit ChoosePositionEncoding(std::span<const std::string> offered, std::optional<ColumnUnit> forced);

}  // namespace Vastrel::Qzls
