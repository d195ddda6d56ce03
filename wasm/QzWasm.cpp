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

#include "common/SemanticClasses.h"
#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Scanner.h"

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

std::uint32_t SemanticOf(const Lexeme& lexeme) {
    const std::optional<Vastrel::Common::SemanticType> type = Vastrel::Common::SemanticTypeOf(lexeme);
    return type ? static_cast<std::uint32_t>(*type) : QzNoString;
}

std::uint32_t KindOf(Lexeme::Kind kind) {
    switch (kind) {
        case Lexeme::Kind::Token: return 0;
        case Lexeme::Kind::Comment: return 1;
        default: return 2;
    }
}

// An error's underline in an editor's positions.
struct ErrorPlace {
    SourcePosition start;
    SourcePosition end;
};

// The last text scanned: its lexemes, which qz_details reads, and qz_scan's buffer of their spans and
// marks.
struct Scan {
    std::string_view text;
    std::vector<Lexeme> lexemes;
    std::vector<std::uint32_t> errors;  // each error's position among the lexemes
    std::vector<ErrorPlace> errorPlaces;
    std::vector<std::uint32_t> buffer;
};

// Where an error's underline ends: where the bytes that it covers end, as every tool marks them.
std::uint32_t MarkEnd(std::string_view text, const Lexeme& lexeme) {
    return Vastrel::QZV::Lexer::OffendingRange(text, lexeme).end;
}

PositionCursor EditorCursor(std::string_view text) {
    return PositionCursor(text, Vastrel::Diagnostics::EditorRules(ColumnUnit::Utf16));
}

// Offsets from the text's start in UTF-16 units, as a browser's strings count them: the columns of a
// text taken as one line. Asked for indexes in order, it walks the text once.
PositionCursor Utf16Offsets(std::string_view text) {
    return PositionCursor(text, {Vastrel::Diagnostics::LineBreaks::None, ColumnUnit::Utf16, 0});
}

std::uint32_t Utf16Offset(PositionCursor& offsets, std::uint32_t index) { return offsets.At(index).column; }

// The UTF-16 units of text[from, to).
std::uint32_t Utf16Units(std::string_view text, std::uint32_t from, std::uint32_t to) {
    PositionCursor units = Utf16Offsets(text.substr(from, to - from));
    return Utf16Offset(units, to - from);
}

void ScanText(std::string_view source, Scan& scan) {
    scan.text = source;
    scan.lexemes.clear();
    scan.errors.clear();
    scan.errorPlaces.clear();
    std::vector<std::uint32_t>& buffer = scan.buffer;
    buffer.assign(QzScanHeaderWords, 0);
    std::vector<std::uint32_t> marks;
    PositionCursor offsets = Utf16Offsets(source);
    PositionCursor errorCursor = EditorCursor(source);  // asked only at errors
    Scanner scanner(source);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        const std::uint32_t start = Utf16Offset(offsets, lexeme.index);
        const std::uint32_t length = Utf16Offset(offsets, lexeme.index + lexeme.length) - start;
        const bool token = lexeme.kind == Lexeme::Kind::Token;
        const bool error = lexeme.kind == Lexeme::Kind::Error;
        const auto number = static_cast<std::uint32_t>(scan.lexemes.size());
        for (const std::uint32_t word : {KindOf(lexeme.kind),
                                         token   ? lexeme.type
                                         : error ? lexeme.reason
                                                 : 0U,
                                         SemanticOf(lexeme), start, length}) {
            buffer.push_back(word);
        }
        if (error) {
            const std::uint32_t markEnd = MarkEnd(source, lexeme);
            const SourcePosition markStart = errorCursor.At(lexeme.index);
            scan.errorPlaces.push_back({markStart, errorCursor.At(markEnd)});
            const std::uint32_t markLength =
                markEnd == lexeme.index + lexeme.length ? length : Utf16Units(source, lexeme.index, markEnd);
            marks.insert(marks.end(), {number, start, markLength});
            scan.errors.push_back(number);
        }
        scan.lexemes.push_back(lexeme);
    }
    buffer[QzScanLexemeCount] = static_cast<std::uint32_t>(scan.lexemes.size());
    buffer[QzScanDiagnosticCount] = static_cast<std::uint32_t>(scan.errors.size());
    buffer.insert(buffer.end(), marks.begin(), marks.end());
}

// A range [first, first + count) cut at `size`.
struct Range {
    std::uint32_t first;
    std::uint32_t count;

    Range(std::uint32_t from, std::uint32_t wanted, std::size_t size)
        : first(std::min(from, static_cast<std::uint32_t>(size))),
          count(std::min(wanted, static_cast<std::uint32_t>(size) - first)) {}
};

// The buffer of one result (QzWasm.h), kept from call to call, so that its memory is reused.
struct Result {
    std::vector<std::uint32_t> buffer;
    std::string strings;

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

// The full records of some of a scan's lexemes and diagnostics: their places in an editor's positions
// and in qzlex's, and the diagnostics' messages.
class DetailsWriter {
public:
    DetailsWriter(const Scan& scanned, Result& into)
        : scan(scanned), editorCursor(EditorCursor(scanned.text)), dumpCursor(scanned.text), result(into) {
        result.buffer.assign(QzHeaderWords, 0);
        result.strings.clear();
    }

    const std::vector<std::uint32_t>& Write(Range lexemes, Range diagnostics) {
        std::vector<std::uint32_t>& buffer = result.buffer;
        buffer[QzLexemeCount] = lexemes.count;
        buffer[QzFirstLexeme] = lexemes.first;
        buffer[QzDiagnosticCount] = diagnostics.count;
        buffer[QzFirstDiagnostic] = diagnostics.first;
        for (std::uint32_t i = lexemes.first; i < lexemes.first + lexemes.count; ++i) {
            AddLexeme(i);
        }
        for (std::uint32_t d = diagnostics.first; d < diagnostics.first + diagnostics.count; ++d) {
            AddDiagnostic(scan.lexemes[scan.errors[d]], scan.errorPlaces[d]);
        }
        buffer[QzNameCount] = AddNames();
        const std::size_t words = buffer.size();
        buffer[QzStringsOffset] = static_cast<std::uint32_t>(words * sizeof(std::uint32_t));
        buffer[QzStringsLength] = static_cast<std::uint32_t>(result.strings.size());
        buffer.resize(words + (result.strings.size() + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t));
        result.strings.copy(reinterpret_cast<char*>(buffer.data() + words), result.strings.size());  // NOLINT
        return buffer;
    }

private:
    [[nodiscard]] std::uint32_t SpanWord(std::uint32_t lexeme, QzSpanField field) const {
        return scan.buffer[QzScanHeaderWords + lexeme * QzSpanWords + field];
    }

    void AddLexeme(std::uint32_t i) {
        const Lexeme& lexeme = scan.lexemes[i];
        const SourcePosition start = editorCursor.At(lexeme.index);
        const SourcePosition end = editorCursor.At(lexeme.index + lexeme.length);
        const SourcePosition dump = dumpCursor.At(lexeme.index);
        // On one line, the columns give the length; over several, the span's count of the whole lexeme.
        const std::uint32_t length = start.line == end.line ? end.column - start.column : SpanWord(i, QzSpanLength);
        result.buffer.insert(
            result.buffer.end(),
            {SpanWord(i, QzSpanKind), SpanWord(i, QzSpanCode), SpanWord(i, QzSpanSemantic), start.line, start.column,
             end.line, end.column, length, lexeme.index, lexeme.length, dump.line, dump.column});
    }

    void AddDiagnostic(const Lexeme& lexeme, ErrorPlace place) {
        const auto [start, end] = place;
        const std::string message =
            Vastrel::Diagnostics::DescribeLexerError(scan.text, Vastrel::QZV::Lexer::ToLexerError(scan.text, lexeme));
        const auto lexemeNumber = static_cast<std::uint32_t>(&lexeme - scan.lexemes.data());
        result.buffer.insert(result.buffer.end(),
                             {lexemeNumber, start.line, start.column, end.line, end.column, result.AddString(message),
                              static_cast<std::uint32_t>(message.size()), lexeme.reason});
    }

    // Every token type, error reason and semantic class, with a token type's class; their count.
    std::uint32_t AddNames() {
        std::vector<std::uint32_t>& buffer = result.buffer;
        const std::size_t start = buffer.size();
        for (const Token::TokenType type : tokenTypes) {
            buffer.insert(buffer.end(), {0, type, result.AddName(Vastrel::QZV::Lexer::TokenTypeName(type)),
                                         result.AddName(Vastrel::QZV::Lexer::TokenClassName(type))});
        }
        for (std::uint32_t reason = 0; reason < Vastrel::QZV::Lexer::errorReasonCount; ++reason) {
            buffer.insert(
                buffer.end(),
                {2, reason,
                 result.AddName(Vastrel::QZV::Lexer::LexerErrorReasonName(static_cast<LexerError::Reason>(reason))),
                 QzNoString});
        }
        for (std::uint32_t type = 0; type < Vastrel::Common::semanticTypeNames.size(); ++type) {
            buffer.insert(buffer.end(),
                          {3, type, result.AddName(Vastrel::Common::semanticTypeNames[type]), QzNoString});
        }
        return static_cast<std::uint32_t>((buffer.size() - start) / QzNameWords);
    }

    const Scan& scan;
    PositionCursor editorCursor;
    PositionCursor dumpCursor;  // qzlex's positions
    Result& result;
};

Scan& LastScan() {
    static Scan scan;
    return scan;
}

Result& LastResult() {
    static Result result;
    return result;
}

}  // namespace

extern "C" {

void* qz_alloc(std::uint32_t size) { return std::malloc(size); }  // NOLINT(cppcoreguidelines-no-malloc)

void qz_free(void* pointer) { std::free(pointer); }  // NOLINT(cppcoreguidelines-no-malloc)

const std::uint32_t* qz_lex(const char* text, std::uint32_t size) {
    const Scan& scan = LastScan();
    qz_scan(text, size);
    return qz_details(0, static_cast<std::uint32_t>(scan.lexemes.size()), 0,
                      static_cast<std::uint32_t>(scan.errors.size()));
}

std::uint32_t qz_result_size() {
    return static_cast<std::uint32_t>(LastResult().buffer.size() * sizeof(std::uint32_t));
}

const std::uint32_t* qz_scan(const char* text, std::uint32_t size) {
    Scan& scan = LastScan();
    ScanText(std::string_view(text, size), scan);
    return scan.buffer.data();
}

const std::uint32_t* qz_details(std::uint32_t firstLexeme, std::uint32_t lexemeCount, std::uint32_t firstDiagnostic,
                                std::uint32_t diagnosticCount) {
    const Scan& scan = LastScan();
    DetailsWriter writer(scan, LastResult());
    return writer
        .Write(Range(firstLexeme, lexemeCount, scan.lexemes.size()),
               Range(firstDiagnostic, diagnosticCount, scan.errors.size()))
        .data();
}

const char* qz_scan_path() { return Vastrel::QZV::Lexer::ScanPathName(); }

}  // extern "C"
