// Checks GetLocationAtStringIndex against a plain count of line feeds, for any text and index.
// The first four bytes of the input choose the index, the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/FileRead.h"

namespace {

struct Expected {
    std::uint32_t line;
    std::uint32_t column;
};

// Line: one more than the line feeds before the index. Column: one more than the bytes between
// the last of them (or the start) and the index. Both wrap at 16 bits, as the fields do.
Expected CountTo(const std::string& text, std::uint32_t index) {
    if (index > text.size()) {
        return {0, 0};
    }
    std::size_t lineFeeds = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++lineFeeds;
            lineStart = i + 1;
        }
    }
    return {static_cast<std::uint32_t>((lineFeeds + 1) % 65536),
            static_cast<std::uint32_t>((index - lineStart + 1) % 65536)};
}

// Mostly an index inside the text or just past it, sometimes any 32-bit value.
std::uint32_t ChooseIndex(std::uint32_t raw, std::size_t textSize) {
    if ((raw & 1u) != 0) {
        return raw;
    }
    return static_cast<std::uint32_t>((raw >> 1) % (textSize + 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t raw = 0;
    const std::size_t head = size < sizeof raw ? size : sizeof raw;
    std::memcpy(&raw, data, head);
    const std::string text(reinterpret_cast<const char*>(data) + head, size - head);
    const std::uint32_t index = ChooseIndex(raw, text.size());

    const Vastrel::Util::StringLocation location = Vastrel::Util::GetLocationAtStringIndex(text, index);
    const Expected expected = CountTo(text, index);
    if (location.line != expected.line || location.column != expected.column) {
        std::fprintf(stderr, "index %u: got line %u column %u, expected line %u column %u\n", index,
                     unsigned{location.line}, unsigned{location.column}, expected.line, expected.column);
        std::abort();
    }
    return 0;
}
