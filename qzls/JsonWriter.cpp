// The JSON writer of qzls's messages.

#include "qzls/JsonWriter.h"

#include "diagnostics/JsonString.h"

namespace Vastrel::Qzls {

// Commas come from one flag: writing a name or a value first calls Separate, which adds a comma if
// something came before it at that level. Opening a bracket or writing a key clears the flag, and
// closing a bracket sets it, so {"a":[],"b":1} gets its one comma before "b".
void JsonWriter::Separate() {
    if (needsComma) {
        out += ',';
    }
    needsComma = true;
}

JsonWriter& JsonWriter::Open(char bracket) {
    Separate();
    out += bracket;
    needsComma = false;
    return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
    out += bracket;
    needsComma = true;
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    Separate();
    out.append("\"").append(name).append("\":");
    needsComma = false;
    return *this;
}

JsonWriter& JsonWriter::EscapedKey(std::string_view name) {
    // The name goes through the same escaping as a string value, so the quotes come from
    // AppendJsonString.
    Separate();
    Diagnostics::AppendJsonString(out, name);
    out += ':';
    needsComma = false;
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

}  // namespace Vastrel::Qzls
