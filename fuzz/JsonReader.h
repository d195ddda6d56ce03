#pragma once

// A strict JSON reader for checking what a fuzz target writes: it accepts only text of RFC 8259 (with
// UTF-8 strings, escapes decoded and surrogates paired) and hands each value to a checker as it goes,
// building nothing and allocating only the one buffer of a string. The JSON library's reader costs
// several times as much under the sanitizers, most of a target's time when it checks long answers.
//
// The checker has null(), boolean(bool), number_integer(), number_float(), number_unsigned(uint64_t),
// string(const std::string&), key(const std::string&), start_object(), end_object(), start_array()
// and end_array().

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Vastrel::Fuzzing {

template <class Checker>
class JsonReader {
public:
    JsonReader(std::string_view text, Checker& checker)
        : at(text.data()), end(text.data() + text.size()), checker(checker) {}

    // Whether the whole text is one JSON value, with nothing but white space around it.
    bool Read() {
        SkipSpace();
        if (!Value()) {
            return false;
        }
        SkipSpace();
        return at == end;
    }

private:
    bool Value() {
        if (at == end) {
            return false;
        }
        switch (*at) {
            case '{': return Container(true);
            case '[': return Container(false);
            case '"':
                if (!String()) {
                    return false;
                }
                checker.string(buffer);
                return true;
            case 't': return Literal("true") && (checker.boolean(true), true);
            case 'f': return Literal("false") && (checker.boolean(false), true);
            case 'n': return Literal("null") && (checker.null(), true);
            default: return Number();
        }
    }

    // An object or an array from its opening bracket up to and with its closing one.
    bool Container(bool isObject) {
        const char close = isObject ? '}' : ']';
        ++at;
        if (isObject) {
            checker.start_object();
        } else {
            checker.start_array();
        }
        SkipSpace();
        if (!Take(close)) {
            do {
                SkipSpace();
                if (!(isObject ? Member() : Value())) {
                    return false;
                }
                SkipSpace();
            } while (Take(','));
            if (!Take(close)) {
                return false;
            }
        }
        if (isObject) {
            checker.end_object();
        } else {
            checker.end_array();
        }
        return true;
    }

    // `"name": value` in an object.
    bool Member() {
        if (at == end || *at != '"' || !String()) {
            return false;
        }
        checker.key(buffer);
        SkipSpace();
        if (!Take(':')) {
            return false;
        }
        SkipSpace();
        return Value();
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; an integer from 0 up that fits 64 bits is unsigned.
    bool Number() {
        const char* start = at;
        const bool negative = Take('-');
        if (!Take('0')) {
            if (at == end || *at < '1' || *at > '9') {
                return false;
            }
            SkipDigits();
        }
        bool integer = true;
        if (Take('.')) {
            integer = false;
            if (!SkipDigits()) {
                return false;
            }
        }
        if (at != end && (*at == 'e' || *at == 'E')) {
            ++at;
            integer = false;
            if (!Take('+')) {
                Take('-');
            }
            if (!SkipDigits()) {
                return false;
            }
        }
        std::uint64_t value = 0;
        std::int64_t negativeValue = 0;
        if (integer && negative && std::from_chars(start, at, negativeValue).ptr == at) {
            checker.number_integer();
        } else if (integer && std::from_chars(start, at, value).ptr == at) {
            checker.number_unsigned(value);
        } else if (FiniteDouble(start)) {
            checker.number_float();  // a fraction, an exponent or an integer past 64 bits: a double, as in the JSON
                                     // library
        } else {
            return false;  // past the range of a double, which the JSON library rejects
        }
        return true;
    }

    // Whether the number from `start` to `at` is a finite double.
    bool FiniteDouble(const char* start) {
        buffer.assign(start, at);
        return std::isfinite(std::strtod(buffer.c_str(), nullptr));
    }

    // The string at `at` into `buffer`, its escapes decoded.
    bool String() {
        ++at;
        buffer.clear();
        while (at != end) {
            const auto byte = static_cast<unsigned char>(*at);
            if (byte == '"') {
                ++at;
                return true;
            }
            if (byte < 0x20) {
                return false;
            }
            if (byte == '\\') {
                if (!Escape()) {
                    return false;
                }
            } else if (byte < 0x80) {
                buffer += static_cast<char>(byte);
                ++at;
            } else if (!Utf8Sequence()) {
                return false;
            }
        }
        return false;
    }

    bool Escape() {
        ++at;
        if (at == end) {
            return false;
        }
        const char letter = *at++;
        switch (letter) {
            case '"':
            case '\\':
            case '/': buffer += letter; return true;
            case 'b': buffer += '\b'; return true;
            case 'f': buffer += '\f'; return true;
            case 'n': buffer += '\n'; return true;
            case 'r': buffer += '\r'; return true;
            case 't': buffer += '\t'; return true;
            case 'u': return UnicodeEscape();
            default: return false;
        }
    }

    // \uXXXX after the `\u`, a surrogate only as the first of a pair.
    bool UnicodeEscape() {
        std::uint32_t code = 0;
        if (!Hex4(code)) {
            return false;
        }
        if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(code);
        return true;
    }

    bool Hex4(std::uint32_t& code) {
        if (end - at < 4) {
            return false;
        }
        const auto parsed = std::from_chars(at, at + 4, code, 16);
        if (parsed.ptr != at + 4) {
            return false;
        }
        at += 4;
        return true;
    }

    void AppendUtf8(std::uint32_t code) {
        if (code < 0x80) {
            buffer += static_cast<char>(code);
        } else if (code < 0x800) {
            buffer += static_cast<char>(0xC0 | (code >> 6));
            buffer += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            buffer += static_cast<char>(0xE0 | (code >> 12));
            buffer += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            buffer += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            buffer += static_cast<char>(0xF0 | (code >> 18));
            buffer += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            buffer += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            buffer += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // A well-formed multi-byte sequence of UTF-8 (RFC 3629: no overlong form, no surrogate, nothing past
    // U+10FFFF), copied as it is.
    bool Utf8Sequence() {
        const auto lead = static_cast<unsigned char>(*at);
        int continuations = 0;
        unsigned char low = 0x80;  // the range of the second byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (end - at <= continuations) {
            return false;
        }
        for (int i = 1; i <= continuations; ++i) {
            const auto byte = static_cast<unsigned char>(at[i]);
            if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
                return false;
            }
        }
        buffer.append(at, static_cast<std::size_t>(continuations + 1));
        at += continuations + 1;
        return true;
    }

    bool Literal(std::string_view word) {
        if (std::string_view(at, static_cast<std::size_t>(end - at)).substr(0, word.size()) != word) {
            return false;
        }
        at += word.size();
        return true;
    }

    bool SkipDigits() {
        const char* start = at;
        while (at != end && *at >= '0' && *at <= '9') {
            ++at;
        }
        return at != start;
    }

    void SkipSpace() {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) {
            ++at;
        }
    }

    bool Take(char expected) {
        if (at != end && *at == expected) {
            ++at;
            return true;
        }
        return false;
    }

    const char* at;
    const char* end;
    Checker& checker;
    std::string buffer;
};

}  // namespace Vastrel::Fuzzing
