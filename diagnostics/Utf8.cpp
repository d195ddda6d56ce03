#include "diagnostics/Utf8.h"

namespace Vastrel::Diagnostics {

namespace Internal {
namespace {

struct LeadByte {
    std::size_t length;
    std::uint32_t bits;     // the code point's bits carried by the lead byte
    std::uint32_t minimum;  // smallest code point that needs this length
};

LeadByte ClassifyLead(unsigned char byte) {
    if (byte < 0x80) {
        return {1, byte, 0};
    }
    if ((byte & 0xE0) == 0xC0) {
        return {2, byte & 0x1Fu, 0x80};
    }
    if ((byte & 0xF0) == 0xE0) {
        return {3, byte & 0x0Fu, 0x800};
    }
    if ((byte & 0xF8) == 0xF0) {
        return {4, byte & 0x07u, 0x10000};
    }
    return {0, 0, 0};
}

}  // namespace
}  // namespace Internal

Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at) {
    using namespace Internal;
    const LeadByte lead = ClassifyLead(static_cast<unsigned char>(text[at]));
    if (lead.length == 0 || lead.length > text.size() - at) {
        return {0, 0};
    }
    std::uint32_t codePoint = lead.bits;
    for (std::size_t i = 1; i < lead.length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsUtf8Continuation(static_cast<char>(byte))) {
            return {0, 0};
        }
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lead.minimum || surrogate || codePoint > 0x10FFFF) {
        return {0, 0};
    }
    return {lead.length, codePoint};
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
