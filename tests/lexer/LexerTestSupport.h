#pragma once

// Readable forms of sources, lexer errors and lexemes for test messages, views of a source that catch
// a read outside them, and TokenizeFile's outcome as spans; shared by the tests and the fuzz targets.

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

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

// "Token Token::Identifier 2+3", "Error InvalidCharacter 5+1", "Comment 7+4", "End 11+0"; a lexeme of
// another kind than Token also shows its type when that is not UNDEFINED, as a fault.
inline std::string Describe(const QZV::Lexer::Lexeme& lexeme) {
    using Kind = QZV::Lexer::Lexeme::Kind;
    std::string text;
    switch (lexeme.kind) {
        case Kind::Token: text = std::string("Token ") + QZV::Lexer::TokenTypeName(lexeme.type); break;
        case Kind::Comment: text = "Comment"; break;
        case Kind::Error: text = std::string("Error ") + QZV::Lexer::LexerErrorReasonName(lexeme.reason); break;
        case Kind::End: text = "End"; break;
        default: text = "Kind" + std::to_string(static_cast<int>(lexeme.kind)); break;
    }
    if (lexeme.kind != Kind::Token && lexeme.type != QZV::Lexer::Token::UNDEFINED) {
        text += std::string(" with type ") + QZV::Lexer::TokenTypeName(lexeme.type);
    }
    return text + " " + std::to_string(lexeme.index) + "+" + std::to_string(lexeme.length);
}

inline std::vector<std::string> Describe(const std::vector<QZV::Lexer::Lexeme>& lexemes) {
    std::vector<std::string> texts;
    texts.reserve(lexemes.size());
    for (const QZV::Lexer::Lexeme& lexeme : lexemes) {
        texts.push_back(Describe(lexeme));
    }
    return texts;
}

// A copy of the bytes in the middle of a larger heap buffer, as a view with no terminator, starting
// `misalignment` (below 64) bytes past a 64-byte boundary. The bytes around it are `filler`, chosen to
// change the outcome of a scan that reads them, and under AddressSanitizer they are poisoned, so that
// reading a single one of them is reported (before the view, only from the sanitizer's 8-byte granule
// below its start).
class GuardedView {
public:
    explicit GuardedView(std::string_view bytes, char filler = '"', std::size_t misalignment = 0)
        : start(guard + misalignment % guard), size(bytes.size()), buffer(new (alignment) char[start + size + guard]) {
        std::memset(buffer.get(), filler, start + size + guard);
        std::memcpy(buffer.get() + start, bytes.data(), size);
        ASAN_POISON_MEMORY_REGION(buffer.get(), start);
        ASAN_POISON_MEMORY_REGION(buffer.get() + start + size, guard);
    }
    ~GuardedView() { ASAN_UNPOISON_MEMORY_REGION(buffer.get(), start + size + guard); }
    GuardedView(const GuardedView&) = delete;
    GuardedView& operator=(const GuardedView&) = delete;

    [[nodiscard]] std::string_view View() const { return {buffer.get() + start, size}; }

private:
    static constexpr std::size_t guard = 64;
    static constexpr std::align_val_t alignment{64};

    struct Release {
        void operator()(char* bytes) const { ::operator delete[](bytes, alignment); }
    };

    std::size_t start;
    std::size_t size;
    std::unique_ptr<char[], Release> buffer;
};

// TokenizeFile's tokens as spans, or its error.
struct FileOutcome {
    std::vector<QZV::Lexer::TokenSpan> spans;
    std::optional<QZV::Lexer::LexerError> error;
};

inline FileOutcome TokenizeFileOutcome(const std::string& source) {
    FileOutcome outcome;
    auto result = QZV::Lexer::TokenizeFile(source);
    if (result.Failed()) {
        outcome.error = result.Error();
        return outcome;
    }
    for (const QZV::Lexer::Token& token : result.Result()) {
        outcome.spans.push_back({token.type, token.index, token.length});
    }
    return outcome;
}

// Every lexeme up to and including the first End. Each lexeme before the End covers at least one
// byte, so a scanner that has not ended after one lexeme per byte never will; it is cut off there.
inline std::vector<QZV::Lexer::Lexeme> ScanAll(QZV::Lexer::Scanner& scanner, std::size_t sourceSize) {
    std::vector<QZV::Lexer::Lexeme> lexemes;
    do {
        lexemes.push_back(scanner.Next());
    } while (lexemes.back().kind != QZV::Lexer::Lexeme::Kind::End && lexemes.size() <= sourceSize + 1);
    return lexemes;
}

}  // namespace Vastrel::Testing
