// The WebAssembly module's C interface (QzWasm.h): the Scanner's lexemes placed in an editor's
// positions, and qzlex's messages from Vastrel::Diagnostics, all in one buffer.

#include "wasm/QzWasm.h"

#include <cstdlib>
#include <string>
#include <string_view>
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
using Vastrel::QZV::Lexer::Token;

#define VASTREL_QZ_TYPE_VALUE(Type, Class, Offset, Spelling) Token::Type,
constexpr Token::TokenType tokenTypes[] = {VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_VALUE)};
#undef VASTREL_QZ_TYPE_VALUE

// The UTF-16 units of a text, counted as LineIndex counts a column: a byte that starts no valid UTF-8
// sequence is one unit.
std::uint32_t Utf16Length(std::string_view text) {
    std::uint32_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const Vastrel::Diagnostics::Utf8Sequence sequence =
            byte < 0x80 ? Vastrel::Diagnostics::Utf8Sequence{1, byte} : Vastrel::Diagnostics::DecodeUtf8(text, at);
        at += sequence.length == 0 ? 1 : sequence.length;
        units += sequence.length != 0 && sequence.codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::uint32_t KindOf(Lexeme::Kind kind) {
    switch (kind) {
        case Lexeme::Kind::Token: return 0;
        case Lexeme::Kind::Comment: return 1;
        default: return 2;
    }
}

// The buffer of one result, its lexemes written straight into it after the header, and the parts that
// follow them; kept from call to call, so that their memory is reused.
struct Result {
    std::vector<std::uint32_t> buffer;
    std::vector<std::uint32_t> diagnostics;
    std::string strings;

    void Clear() {
        buffer.assign(QzHeaderWords, 0);
        diagnostics.clear();
        strings.clear();
    }

    [[nodiscard]] std::uint32_t LexemeCount() const {
        return static_cast<std::uint32_t>((buffer.size() - QzHeaderWords) / QzLexemeWords);
    }

    std::uint32_t AddString(std::string_view text) {
        const auto offset = static_cast<std::uint32_t>(strings.size());
        strings.append(text);
        return offset;
    }

    std::uint32_t AddName(const char* name) {
        const std::uint32_t offset = AddString(name);
        strings.push_back('\0');
        return offset;
    }
};

class ResultWriter {
public:
    ResultWriter(std::string_view source, Result& into)
        : text(source), lines(source, LineBreaks::AnyBreak), cursor(lines, ColumnUnit::Utf16), result(into) {
        result.Clear();
    }

    void Add(const Lexeme& lexeme) {
        const bool token = lexeme.kind == Lexeme::Kind::Token;
        const bool error = lexeme.kind == Lexeme::Kind::Error;
        const LinePosition start = cursor.At(lexeme.index);
        const std::uint32_t firstLineEnd = cursor.LineTextEnd();
        const std::uint32_t endIndex = lexeme.index + lexeme.length;
        const LinePosition end = cursor.At(endIndex);
        const std::uint32_t code = token ? lexeme.type : error ? lexeme.reason : 0;
        const std::uint32_t record[QzLexemeWords] = {
            KindOf(lexeme.kind),          code,         start.line,   start.character, end.line, end.character,
            LengthOf(lexeme, start, end), lexeme.index, lexeme.length};
        result.buffer.insert(result.buffer.end(), std::begin(record), std::end(record));
        if (error) {
            // A literal never closed is marked on its first line, as the language server marks it.
            const bool cut = lexeme.reason == LexerError::UnterminatedStringLiteral && endIndex > firstLineEnd;
            AddDiagnostic(lexeme, start, cut ? lines.PositionAt(firstLineEnd, ColumnUnit::Utf16) : end);
        }
    }

    const std::vector<std::uint32_t>& Finish() {
        std::vector<std::uint32_t> names;
        for (const Token::TokenType type : tokenTypes) {
            names.insert(names.end(), {0, type, result.AddName(Vastrel::QZV::Lexer::TokenTypeName(type)),
                                       result.AddName(Vastrel::QZV::Lexer::TokenClassName(type))});
        }
        for (std::uint32_t reason = 0; reason <= LexerError::SourceTooLarge; ++reason) {
            names.insert(
                names.end(),
                {2, reason,
                 result.AddName(Vastrel::QZV::Lexer::LexerErrorReasonName(static_cast<LexerError::Reason>(reason))),
                 QzNoString});
        }
        std::vector<std::uint32_t>& buffer = result.buffer;
        buffer[QzLexemeCount] = result.LexemeCount();
        buffer[QzDiagnosticCount] = Count(result.diagnostics, QzDiagnosticWords);
        buffer[QzNameCount] = Count(names, QzNameWords);
        buffer.insert(buffer.end(), result.diagnostics.begin(), result.diagnostics.end());
        buffer.insert(buffer.end(), names.begin(), names.end());
        const std::size_t words = buffer.size();
        buffer[QzStringsOffset] = static_cast<std::uint32_t>(words * sizeof(std::uint32_t));
        buffer[QzStringsLength] = static_cast<std::uint32_t>(result.strings.size());
        buffer.resize(words + (result.strings.size() + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t));
        result.strings.copy(reinterpret_cast<char*>(buffer.data() + words), result.strings.size());  // NOLINT
        return buffer;
    }

private:
    // On one line, the columns give it; a lexeme over several lines is counted.
    [[nodiscard]] std::uint32_t LengthOf(const Lexeme& lexeme, LinePosition start, LinePosition end) const {
        return start.line == end.line ? end.character - start.character
                                      : Utf16Length(text.substr(lexeme.index, lexeme.length));
    }

    static std::uint32_t Count(const std::vector<std::uint32_t>& records, std::uint32_t recordWords) {
        return static_cast<std::uint32_t>(records.size() / recordWords);
    }

    void AddDiagnostic(const Lexeme& lexeme, LinePosition start, LinePosition end) {
        const std::string message =
            Vastrel::Diagnostics::DescribeLexerError(text, Vastrel::QZV::Lexer::ToLexerError(text, lexeme));
        result.diagnostics.insert(result.diagnostics.end(),
                                  {result.LexemeCount() - 1, start.line, start.character, end.line, end.character,
                                   result.AddString(message), static_cast<std::uint32_t>(message.size())});
    }

    std::string_view text;
    LineIndex lines;
    ColumnCursor cursor;
    Result& result;
};

Result& LastResult() {
    static Result result;
    return result;
}

}  // namespace

extern "C" {

void* qz_alloc(std::uint32_t size) { return std::malloc(size); }  // NOLINT(cppcoreguidelines-no-malloc)

void qz_free(void* pointer) { std::free(pointer); }  // NOLINT(cppcoreguidelines-no-malloc)

const std::uint32_t* qz_lex(const char* text, std::uint32_t size) {
    const std::string_view source(text, size);
    ResultWriter writer(source, LastResult());
    Scanner scanner(source);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        writer.Add(lexeme);
    }
    return writer.Finish().data();
}

std::uint32_t qz_result_size() {
    return static_cast<std::uint32_t>(LastResult().buffer.size() * sizeof(std::uint32_t));
}

const char* qz_scan_path() {
    using Vastrel::QZV::Lexer::Internal::CurrentScanPath;
    using Vastrel::QZV::Lexer::Internal::ScanPath;
    return CurrentScanPath() == ScanPath::Avx2 ? "avx2" : "portable";
}

}  // extern "C"
