// The JSON writer.

#include "common/JsonWriter.h"

#include "diagnostics/JsonString.h"

namespace Vastrel::Common {

// Appends keys, strings, numbers and line breaks to the caller's string, steered by two shared
// flags. needsComma puts a comma before a later member, and afterKey makes the value that follows
// a name skip its separator. A key must therefore be followed by its value before the next key.
void JsonWriter::LineBreak(bool comma, std::size_t levels) {
    // Most breaks are one piece of this, appended at once: qzlex writes one for each token of a file.
    static constexpr std::string_view commaAndBreak = ",\n                                ";
    const std::size_t spaces = 2 * (outerLevels + levels);
    if (spaces + 2 <= commaAndBreak.size()) {
        // With a comma and 4 spaces, substr(0, 6) takes the comma, the line feed and the spaces;
        // without one, substr(1, 5) skips the comma.
        out.append(commaAndBreak.substr(comma ? 0 : 1, (comma ? 2 : 1) + spaces));
        return;
    }
    out.append(comma ? ",\n" : "\n");
    out.append(spaces, ' ');
}

void JsonWriter::SeparateLaidOut(Layout layout) {
    if (layout == Layout::Indented) {
        LineBreak(needsComma, depth);
    } else if (needsComma) {
        out += ", ";
    }
}

void JsonWriter::NameSeparator() {
    out.append(Current() == Layout::Compact ? ":" : ": ");
    afterKey = true;
}

JsonWriter& JsonWriter::EscapedKey(std::string_view name) {
    Separate();
    Diagnostics::AppendJsonString(out, name);
    NameSeparator();
    return *this;
}

JsonWriter& JsonWriter::KeyOnSameLine(std::string_view name) {
    if (Current() != Layout::Indented) {
        return Key(name);
    }
    if (needsComma) {
        out += ',';
    }
    // Separate() is bypassed here, so the flag it would set is set by hand.
    needsComma = true;
    out.append("\"").append(name).append("\"");
    NameSeparator();
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
    Separate();
    Diagnostics::AppendJsonString(out, text);
    return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t number) {
    Separate();
    out += std::to_string(number);
    return *this;
}

}  // namespace Vastrel::Common
