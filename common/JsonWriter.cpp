// The JSON writer.

#include "common/JsonWriter.h"

#include "diagnostics/JsonString.h"

namespace Vastrel::Common {

void JsonWriter::NewLine(std::size_t levels) {
    out += '\n';
    out.append(2 * (outerLevels + levels), ' ');
}

void JsonWriter::Separate() {
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (needsComma) {
        out += ',';
    }
    switch (Current()) {
        case Layout::Compact: break;
        case Layout::Spaced:
            if (needsComma) {
                out += ' ';
            }
            break;
        case Layout::Indented: NewLine(depth); break;
    }
    needsComma = true;
}

JsonWriter& JsonWriter::Open(char bracket, Layout layout) {
    Separate();
    out += bracket;
    if (depth < laidOutDepth) {
        layouts[depth] = layout;
    }
    ++depth;
    needsComma = false;
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
    // An empty container closes on the line it opened on.
    if (Current() == Layout::Indented && needsComma) {
        NewLine(depth - 1);
    }
    if (depth > 0) {
        --depth;
    }
    out += bracket;
    needsComma = true;
    return *this;
}

void JsonWriter::NameSeparator() {
    out.append(Current() == Layout::Compact ? ":" : ": ");
    afterKey = true;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    Separate();
    out.append("\"").append(name).append("\"");
    NameSeparator();
    return *this;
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

JsonWriter& JsonWriter::Raw(std::string_view json) {
    Separate();
    out.append(json);
    return *this;
}

}  // namespace Vastrel::Common
