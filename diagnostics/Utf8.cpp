#include "diagnostics/Utf8.h"

namespace Vastrel::Diagnostics {

namespace Internal {
namespace {

// What a lead byte allows: how many continuation bytes follow it, and the range of the first of them,
// which is narrower than 0x80..0xBF where the range rules out overlong forms, surrogates and code
// points above U+10FFFF. Every later continuation byte lies in 0x80..0xBF.
struct LeadByte {
    std::size_t continuations;  // 0 for a byte that starts no sequence of two or more
    unsigned char low;
    unsigned char high;
    std::uint32_t bits;  // the code point's bits carried by the lead byte
};

LeadByte ClassifyLead(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {1, 0x80, 0xBF, lead & 0x1Fu};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {2, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),  // no overlong form
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF),     // no surrogate
                lead & 0x0Fu};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {3, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),  // no overlong form
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF),     // nothing above U+10FFFF
                lead & 0x07u};
    }
    return {0, 0, 0, 0};
}

}  // namespace
}  // namespace Internal

Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at) {
    const auto first = static_cast<unsigned char>(text[at]);
    if (first < 0x80) {
        return {1, first, 0};
    }
    const Internal::LeadByte lead = Internal::ClassifyLead(first);
    if (lead.continuations == 0) {
        return {0, 0, 1};
    }
    std::uint32_t codePoint = lead.bits;
    std::size_t length = 1;
    for (; length <= lead.continuations && at + length < text.size(); ++length) {
        const auto byte = static_cast<unsigned char>(text[at + length]);
        if (byte < (length == 1 ? lead.low : 0x80) || byte > (length == 1 ? lead.high : 0xBF)) {
            break;
        }
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    if (length != lead.continuations + 1) {
        return {0, 0, length};
    }
    return {length, codePoint, 0};
}

bool IsValidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = DecodeUtf8(text, at).length;
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace Vastrel::Diagnostics
