#pragma once

// JSON text written straight into a string, for every message the server sends: a writer that puts
// the commas between members and elements; strings are escaped by Diagnostics::AppendJsonString.

#include <cstdint>
#include <string>
#include <string_view>

namespace Vastrel::Qzls {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out(out) {}

    JsonWriter& BeginObject() { return Open('{'); }
    JsonWriter& EndObject() { return Close('}'); }
    JsonWriter& BeginArray() { return Open('['); }
    JsonWriter& EndArray() { return Close(']'); }

    // A member's name, which must need no escaping; its value follows.
    JsonWriter& Key(std::string_view name);
    // A member's name that may need escaping, such as a URI.
    JsonWriter& EscapedKey(std::string_view name);

    JsonWriter& String(std::string_view text);
    JsonWriter& Number(std::int64_t number);
    JsonWriter& Bool(bool value) { return Raw(value ? "true" : "false"); }
    JsonWriter& Null() { return Raw("null"); }
    // A value that is JSON text already.
    JsonWriter& Raw(std::string_view json);

    // The string written into, for an encoder that appends a long value itself.
    std::string& Out() {
        Separate();
        return out;
    }

private:
    JsonWriter& Open(char bracket);
    JsonWriter& Close(char bracket);
    void Separate();

    std::string& out;
    bool needsComma = false;
};

}  // namespace Vastrel::Qzls
