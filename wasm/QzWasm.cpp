// The WebAssembly module's C interface (QzWasm.h): the Scanner's lexemes placed in an editor's
// positions and in qzlex's, their semantic classes as qzls gives them, and qzlex's messages from
// Vastrel::Diagnostics, all in one buffer.

#include "wasm/QzWasm.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/Utf8.h"
#include "lexer/ScanPath.h"
#include "lexer/Scanner.h"
#include "qzls/SemanticClasses.h"

namespace {

using Vastrel::Diagnostics::ColumnUnit;
using Vastrel::Diagnostics::PositionCursor;
using Vastrel::Diagnostics::SourcePosition;
using Vastrel::QZV::Lexer::Lexeme;
using Vastrel::QZV::Lexer::LexerError;
using Vastrel::QZV::Lexer::Scanner;
using Vastrel::QZV::Lexer::Token;

#define VASTREL_QZ_TYPE_VALUE(Type, Class, Offset, Spelling) Token::Type,
constexpr Token::TokenType tokenTypes[] = {VASTREL_QZ_TOKEN_TYPES(VASTREL_QZ_TYPE_VALUE)};
#undef VASTREL_QZ_TYPE_VALUE

// The UTF-16 units of a text, counted as PositionCursor counts a column: a byte that starts no valid UTF-8
// sequence is one unit.
std::uint32_t Utf16Length(std::string_view text) {
    std::uint32_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const Vastrel::Diagnostics::Utf8Sequence sequence =
            byte < 0x80 ? Vastrel::Diagnostics::Utf8Sequence{1, byte, 0} : Vastrel::Diagnostics::DecodeUtf8(text, at);
        at += sequence.length == 0 ? 1 : sequence.length;
        units += sequence.length != 0 && sequence.codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::uint32_t SemanticOf(const Lexeme& lexeme) {
    const std::optional<Vastrel::Qzls::SemanticType> type = Vastrel::Qzls::SemanticTypeOf(lexeme);
    return type ? static_cast<std::uint32_t>(*type) : QzNoString;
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

    std::uint32_t AddName(std::string_view name) {
        const std::uint32_t offset = AddString(name);
        strings.push_back('\0');
        return offset;
    }
};

class ResultWriter {
public:
    ResultWriter(std::string_view source, Result& into)
        : text(source),
          editorCursor(source, Vastrel::Diagnostics::EditorRules(ColumnUnit::Utf16)),
          dumpCursor(source),
          result(into) {
        result.Clear();
    }

    void Add(const Lexeme& lexeme) {
        const bool token = lexeme.kind == Lexeme::Kind::Token;
        const bool error = lexeme.kind == Lexeme::Kind::Error;
        const SourcePosition start = editorCursor.At(lexeme.index);
        const std::uint32_t endIndex = lexeme.index + lexeme.length;
        // A literal never closed is marked on its first line, as the language server marks it; that
        // line's end is asked for before the lexeme's, so that the cursor only goes forward.
        const bool cut =
            error && lexeme.reason == LexerError::UnterminatedStringLiteral && endIndex > editorCursor.LineTextEnd();
        const SourcePosition markEnd = cut ? editorCursor.At(editorCursor.LineTextEnd()) : SourcePosition{};
        const SourcePosition end = editorCursor.At(endIndex);
        const SourcePosition dump = dumpCursor.At(lexeme.index);
        const std::uint32_t code = token ? lexeme.type : error ? lexeme.reason : 0;
        const std::uint32_t record[QzLexemeWords] = {
            KindOf(lexeme.kind), code,          SemanticOf(lexeme), start.line,
            start.column,        end.line,      end.column,         LengthOf(lexeme, start, end),
            lexeme.index,        lexeme.length, dump.line,          dump.column};
        const std::size_t at = result.buffer.size();
        result.buffer.resize(at + QzLexemeWords);
        std::copy(std::begin(record), std::end(record), result.buffer.begin() + static_cast<std::ptrdiff_t>(at));
        if (error) {
            AddDiagnostic(lexeme, start, cut ? markEnd : end);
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
        for (std::uint32_t type = 0; type < Vastrel::Qzls::semanticTypeNames.size(); ++type) {
            names.insert(names.end(), {3, type, result.AddName(Vastrel::Qzls::semanticTypeNames[type]), QzNoString});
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
    [[nodiscard]] std::uint32_t LengthOf(const Lexeme& lexeme, SourcePosition start, SourcePosition end) const {
        return start.line == end.line ? end.column - start.column
                                      : Utf16Length(text.substr(lexeme.index, lexeme.length));
    }

    static std::uint32_t Count(const std::vector<std::uint32_t>& records, std::uint32_t recordWords) {
        return static_cast<std::uint32_t>(records.size() / recordWords);
    }

    void AddDiagnostic(const Lexeme& lexeme, SourcePosition start, SourcePosition end) {
        const std::string message =
            Vastrel::Diagnostics::DescribeLexerError(text, Vastrel::QZV::Lexer::ToLexerError(text, lexeme));
        result.diagnostics.insert(result.diagnostics.end(),
                                  {result.LexemeCount() - 1, start.line, start.column, end.line, end.column,
                                   result.AddString(message), static_cast<std::uint32_t>(message.size())});
    }

    std::string_view text;
    PositionCursor editorCursor;
    PositionCursor dumpCursor;  // qzlex's positions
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
