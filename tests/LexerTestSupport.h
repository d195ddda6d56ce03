#pragma once

// Readable forms of sources and lexer errors for test messages.

#include <cstdio>
#include <string>

#include "lexer/Lexer.h"

namespace Vastrel::Testing {

// The bytes with control and high bytes as \xNN, so that a failing source can be pasted back.
inline std::string Escape(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

inline std::string Describe(const QZV::Lexer::LexerError& error) {
    return std::string(QZV::Lexer::LexerErrorReasonName(error.reason)) + " at " + std::to_string(error.index) +
           ", info \"" + Escape(error.info) + "\"";
}

}  // namespace Vastrel::Testing
