// The WebAssembly module's C interface (QzWasm.h): the Scanner's lexemes placed in an editor's
// positions, and qzlex's messages from Vastrel::Diagnostics, all in one buffer.

#include "wasm/QzWasm.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/Utf8.h"
#include "lexer/ScanPath.h"
#include "lexer/Scanner.h"

namespace {

using Vastrel::Diagnostics::ColumnCursor;
using Vastrel::Diagnostics::ColumnUnit;
using Vastrel::Diagnostics::LineBreaks;
using Vastrel::Diagnostics::LineIndex;
using Vastrel::Diagnostics::LinePosition;
using Vastrel::QZV::Lexer::Lexeme;
using Vastrel::QZV::Lexer::LexerError;
using Vastrel::QZV::Lexer::Scanner;

// UTF-16 units from the text's start to indexes that never decrease, counted as LineIndex counts a
// column: a byte that starts no valid UTF-8 sequence is one unit.
class Utf16Offsets {
public:
    explicit Utf16Offsets(std::string_view source) : text(source) {}

    std::uint32_t At(std::uint32_t index) {
        while (reached < index) {
            const auto byte = static_cast<unsigned char>(text[reached]);
            const auto sequence = byte < 0x80 ? Vastrel::Diagnostics::Utf8Sequence{1, byte}
                                              : Vastrel::Diagnostics::DecodeUtf8(text, reached);
            if (sequence.length == 0) {
                reached += 1;
                units += 1;
            } else {
                reached += static_cast<std::uint32_t>(sequence.length);
                units += sequence.codePoint >= 0x10000 ? 2 : 1;
            }
        }
        return units;
    }

private:
    std::string_view text;
    std::uint32_t reached = 0;
    std::uint32_t units = 0;
};

// The strings of one result; each name once.
class Strings {
public:
    std::uint32_t Name(const char* name) {
        const auto [found, added] = names.try_emplace(name, static_cast<std::uint32_t>(bytes.size()));
        if (added) {
            bytes.append(name).push_back('\0');
        }
        return found->second;
    }

    std::uint32_t Add(std::string_view text) {
        const auto offset = static_cast<std::uint32_t>(bytes.size());
        bytes.append(text);
        return offset;
    }

    [[nodiscard]] const std::string& Bytes() const { return bytes; }

private:
    std::unordered_map<const char*, std::uint32_t> names;
    std::string bytes;
};

std::uint32_t KindOf(Lexeme::Kind kind) {
    switch (kind) {
        case Lexeme::Kind::Token: return 0;
        case Lexeme::Kind::Comment: return 1;
        default: return 2;
    }
}

class ResultWriter {
public:
    explicit ResultWriter(std::string_view source)
        : text(source), lines(source, LineBreaks::AnyBreak), cursor(lines, ColumnUnit::Utf16), offsets(source) {}

    void Add(const Lexeme& lexeme) {
        const LinePosition start = cursor.At(lexeme.index);
        const std::uint32_t startUnits = offsets.At(lexeme.index);
        const std::uint32_t firstLineEnd = cursor.LineTextEnd();
        const std::uint32_t endIndex = lexeme.index + lexeme.length;
        const LinePosition end = cursor.At(endIndex);
        const bool token = lexeme.kind == Lexeme::Kind::Token;
        const bool error = lexeme.kind == Lexeme::Kind::Error;
        const std::uint32_t name = token   ? strings.Name(Vastrel::QZV::Lexer::TokenTypeName(lexeme.type))
                                   : error ? strings.Name(Vastrel::QZV::Lexer::LexerErrorReasonName(lexeme.reason))
                                           : QzNoString;
        lexemes.insert(lexemes.end(),
                       {KindOf(lexeme.kind), token ? lexeme.type : error ? lexeme.reason : 0, start.line,
                        start.character, end.line, end.character, offsets.At(endIndex) - startUnits, lexeme.index,
                        lexeme.length, name,
                        token ? strings.Name(Vastrel::QZV::Lexer::TokenClassName(lexeme.type)) : QzNoString});
        if (error) {
            // A literal never closed is marked on its first line, as the language server marks it.
            const bool cut = lexeme.reason == LexerError::UnterminatedStringLiteral && endIndex > firstLineEnd;
            AddDiagnostic(lexeme, start, cut ? lines.PositionAt(firstLineEnd, ColumnUnit::Utf16) : end);
        }
    }

    const std::vector<unsigned char>& Finish() {
        const auto count = [](const std::vector<std::uint32_t>& records, std::uint32_t words) {
            return static_cast<std::uint32_t>(records.size() / words);
        };
        const std::uint32_t stringsOffset =
            static_cast<std::uint32_t>((QzHeaderWords + lexemes.size() + diagnostics.size()) * sizeof(std::uint32_t));
        std::vector<std::uint32_t> header = {count(lexemes, QzLexemeWords), count(diagnostics, QzDiagnosticWords),
                                                   stringsOffset, static_cast<std::uint32_t>(strings.Bytes().size())};
        result.clear();
        result.reserve(stringsOffset + strings.Bytes().size());
        for (const std::vector<std::uint32_t>* words : {&header, &lexemes, &diagnostics}) {
            Append(words->data(), words->size() * sizeof(std::uint32_t));
        }
        Append(strings.Bytes().data(), strings.Bytes().size());
        return result;
    }

private:
    void AddDiagnostic(const Lexeme& lexeme, LinePosition start, LinePosition end) {
        const std::string message =
            Vastrel::Diagnostics::DescribeLexerError(text, Vastrel::QZV::Lexer::ToLexerError(text, lexeme));
        diagnostics.insert(diagnostics.end(), {static_cast<std::uint32_t>(lexemes.size() / QzLexemeWords - 1),
                                               start.line, start.character, end.line, end.character,
                                               strings.Add(message), static_cast<std::uint32_t>(message.size())});
    }

    void Append(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        result.insert(result.end(), bytes, bytes + size);
    }

    std::string_view text;
    LineIndex lines;
    ColumnCursor cursor;
    Utf16Offsets offsets;
    Strings strings;
    std::vector<std::uint32_t> lexemes;
    std::vector<std::uint32_t> diagnostics;
    std::vector<unsigned char> result;
};

std::vector<unsigned char>& LastResult() {
    static std::vector<unsigned char> result;
    return result;
}

}  // namespace

extern "C" {

void* qz_alloc(std::uint32_t size) { return std::malloc(size); }  // NOLINT(cppcoreguidelines-no-malloc)

void qz_free(void* pointer) { std::free(pointer); }  // NOLINT(cppcoreguidelines-no-malloc)

const std::uint32_t* qz_lex(const char* text, std::uint32_t size) {
    const std::string_view source(text, size);
    ResultWriter writer(source);
    Scanner scanner(source);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        writer.Add(lexeme);
    }
    LastResult() = writer.Finish();
    return reinterpret_cast<const std::uint32_t*>(LastResult().data());  // NOLINT: the buffer is word-aligned
}

std::uint32_t qz_result_size() { return static_cast<std::uint32_t>(LastResult().size()); }

const char* qz_scan_path() {
    using Vastrel::QZV::Lexer::Internal::CurrentScanPath;
    using Vastrel::QZV::Lexer::Internal::ScanPath;
    return CurrentScanPath() == ScanPath::Avx2 ? "avx2" : "portable";
}

}  // extern "C"
