// The JSON writer of qzls's messages; strings are escaped by the JSON library.

#include "qzls/JsonWriter.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace Vastrel::Qzls {

namespace Internal {
namespace {

// Printable ASCII but the quote and the backslash stands in JSON as it is. Most strings the server
// writes are such (names, URIs, diagnostic texts), and copying them skips the escaping's cost.
bool NeedsNoEscaping(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return byte >= ' ' && byte <= '~' && byte != '"' && byte != '\\'; });
}

}  // namespace
}  // namespace Internal

void AppendJsonString(std::string& out, std::string_view text) {
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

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

JsonWriter& JsonWriter::String(std::string_view text) {
    Separate();
    if (Internal::NeedsNoEscaping(text)) {
        out.append(1, '"').append(text).append(1, '"');
    } else {
        AppendJsonString(out, text);
    }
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
