// The JSON writer of qzls's messages; strings are escaped by the JSON library.

#include "qzls/JsonWriter.h"

#include <nlohmann/json.hpp>

namespace Vastrel::Qzls {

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
    AppendJsonString(out, text);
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
