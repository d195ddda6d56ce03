/*
 * Builds a JSON string in one forward pass over the bytes. Runs of plain ASCII are copied as they
 * are, the ASCII bytes that JSON reserves are escaped singly, and bytes from 0x80 up go to the
 * UTF-8 decoder, whose answer decides between copying the sequence and writing U+FFFD. Output is
 * appended, so whatever `out` already held stays in front.
 */
#include "diagnostics/JsonString.h"

#include "diagnostics/Hex.h"
#include "diagnostics/Utf8.h"

namespace Vastrel::Diagnostics {

namespace Internal {
namespace {

// DEL (0x7F) is not caught here and is copied raw, which JSON permits.
bool NeedsCare(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80; }

void AppendEscapedJsonControl(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        default:
            out += "\\u00";
            AppendHex(out, byte, 2, HexCase::Lower);
            return;
    }
}

}  // namespace
}  // namespace Internal

bool AppendJsonString(std::string& out, std::string_view bytes) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    bool valid = true;
    out += '"';
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of plain ASCII, by far the most of any source, are copied whole.
        std::size_t plainEnd = at;
        while (plainEnd < bytes.size() && !Internal::NeedsCare(static_cast<unsigned char>(bytes[plainEnd]))) {
            ++plainEnd;
        }
        out.append(bytes.substr(at, plainEnd - at));
        at = plainEnd;
        if (at == bytes.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            Internal::AppendEscapedJsonControl(out, byte);
            ++at;
            continue;
        }
        const Utf8Sequence sequence = DecodeUtf8(bytes, at);
        if (sequence.length > 0) {
            out.append(bytes.substr(at, sequence.length));
            at += sequence.length;
        } else {
            out.append(replacement);
            // The loop ends only if this step moves forward, so it relies on invalidLength being
            // at least 1 whenever length is 0.
            at += sequence.invalidLength;
            valid = false;
        }
    }
    out += '"';
    return valid;
}

}  // namespace Vastrel::Diagnostics
