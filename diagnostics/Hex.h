#pragma once

// Hexadecimal digits of a value, the one encoder behind \xNN escapes, U+XXXX names and hex dumps.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Vastrel::Diagnostics {

enum class HexCase { Upper, Lower };

// Appends the value's hexadecimal digits, at least `minDigits` of them, with leading zeros.
inline void AppendHex(std::string& out, std::uint32_t value, std::size_t minDigits, HexCase letters) {
    const char* const digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::size_t count = 1;
    while (count < 8 && (value >> (4 * count)) != 0) {
        ++count;
    }
    count = count < minDigits ? minDigits : count;
    for (std::size_t i = count; i-- > 0;) {
        out += i < 8 ? digits[(value >> (4 * i)) & 0x0F] : '0';
    }
}

}  // namespace Vastrel::Diagnostics
