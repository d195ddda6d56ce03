// The position encodings by name, and the choice of a session's.

#include "qzls/PositionEncoding.h"

#include <algorithm>

namespace Vastrel::Qzls {

// Both lookups and the choice run over the one table positionEncodings, so an encoding added there
// is known to all three. The choice takes a forced unit without looking at the offer, and UTF-16
// is the fallback.
std::string_view PositionEncodingName(ColumnUnit unit) {
    const auto* found = std::find_if(std::begin(positionEncodings), std::end(positionEncodings),
                                     [unit](const PositionEncoding& encoding) { return encoding.unit == unit; });
    return found == std::end(positionEncodings) ? "utf-16" : found->name;
}

std::optional<ColumnUnit> PositionEncodingNamed(std::string_view name) {
    const auto* found = std::find_if(std::begin(positionEncodings), std::end(positionEncodings),
                                     [name](const PositionEncoding& encoding) { return encoding.name == name; });
    if (found == std::end(positionEncodings)) {
        return std::nullopt;
    }
    return found->unit;
}

ColumnUnit ChoosePositionEncoding(std::span<const std::string> offered, std::optional<ColumnUnit> forced) {
    if (forced) {
        return *forced;
    }
    // The table's order decides, not the client's: an offer of "utf-16" then "utf-8" gives Utf8.
    // Unknown names match no entry and are passed over.
    for (const PositionEncoding& encoding : positionEncodings) {
        if (std::find(offered.begin(), offered.end(), encoding.name) != offered.end()) {
            return encoding.unit;
        }
    }
    return ColumnUnit::Utf16;
}

}  // namespace Vastrel::Qzls
