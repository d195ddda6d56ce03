// The bytes that each lexical error covers, decided once by OffendingRange, and every output that marks
// them: qzlex's caret line, its SARIF region, qzls's diagnostic and the WebAssembly module's mark, which
// is OffendingRange of the scanner's lexeme (the playground's test runs the module on the same table).

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ErrorExtentCases.h"
#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "qzls/Analysis.h"
#include "qzls/Document.h"
#include "tools/Output.h"

namespace Vastrel::QZV::Lexer {

// For the failure messages.
void PrintTo(const ByteRange& range, std::ostream* out) { *out << '[' << range.begin << ", " << range.end << ')'; }

}  // namespace Vastrel::QZV::Lexer

namespace {

using namespace Vastrel;
using Diagnostics::LinePosition;
using QZV::Lexer::ByteRange;
using QZV::Lexer::Lexeme;
using QZV::Lexer::LexerError;
using Testing::ExtentCase;

// A view of 2^32 bytes, reserved but never touched: the one source that has SourceTooLarge.
class HugeSource {
public:
    static constexpr std::size_t size = std::size_t{1} << 32;

    HugeSource() : mapped(mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~HugeSource() {
        if (mapped != MAP_FAILED) {
            munmap(mapped, size);
        }
    }
    HugeSource(const HugeSource&) = delete;
    HugeSource& operator=(const HugeSource&) = delete;

    [[nodiscard]] std::optional<std::string_view> View() const {
        if (mapped == MAP_FAILED) {
            return std::nullopt;
        }
        return std::string_view(static_cast<const char*>(mapped), size);
    }

private:
    void* mapped;
};

// The source's first error as TokenizeSpans reports it, and as the scanner's lexeme.
LexerError FirstError(std::string_view source) {
    std::vector<QZV::Lexer::TokenSpan> spans;
    const std::optional<LexerError> error = QZV::Lexer::TokenizeSpans(source, spans);
    EXPECT_TRUE(error.has_value());
    return error.value_or(LexerError(LexerError::SourceTooLarge, 0));
}

std::optional<Lexeme> FirstErrorLexeme(std::string_view source) {
    QZV::Lexer::Scanner scanner(source);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        if (lexeme.kind == Lexeme::Kind::Error) {
            return lexeme;
        }
    }
    return std::nullopt;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The caret line of qzlex's diagnostic, or nothing when it shows no source line.
std::optional<std::string> CaretLine(std::string_view source, const LexerError& error) {
    const std::vector<std::string> lines = Lines(Diagnostics::RenderDiagnostic(source, error, "f.qz", false));
    if (lines.size() < 3) {
        return std::nullopt;
    }
    return lines[2];
}

// The region of the one result of a SARIF log of the error.
nlohmann::json SarifRegion(std::string_view source, const LexerError& error) {
    std::string log;
    Qzlex::OutputBuffer out([&log](std::string_view piece) { log.append(piece); });
    const std::unique_ptr<Qzlex::OutputFormat> format = Qzlex::MakeSarifOutput(out, {"0", "https://example.org"});
    format->FileBegins("f.qz");
    format->Source(source);
    Diagnostics::PositionCursor positions(source);
    format->LexicalError(Diagnostics::MakeErrorReport(source, error, positions));
    format->FileEnds();
    format->RunEnds();
    out.Flush();
    return nlohmann::json::parse(log)
        .at("runs")
        .at(0)
        .at("results")
        .at(0)
        .at("locations")
        .at(0)
        .at("physicalLocation")
        .at("region");
}

nlohmann::json RegionOf(LinePosition start, LinePosition end) {
    return {{"startLine", start.line + 1},
            {"startColumn", start.character + 1},
            {"endLine", end.line + 1},
            {"endColumn", end.character + 1}};
}

// qzls's first diagnostic of the document in UTF-16 units, with the bytes that it says it covers.
struct Published {
    LinePosition start;
    LinePosition end;
    LexerError::Reason reason;
    ByteRange covered;
};

std::optional<Published> FirstDiagnostic(const std::string& source) {
    const Qzls::Document document(source, 1);
    std::optional<Published> first;
    Qzls::VisitDiagnostics(document, Qzls::ColumnUnit::Utf16, 0,
                           [&first](const Lexeme& /*error*/, Qzls::ByteSpan covered, Qzls::LexicalDiagnostic found) {
                               first = Published{found.start, found.end, found.reason, {covered.begin, covered.end}};
                               return false;
                           });
    return first;
}

TEST(ErrorExtents, EveryOutputMarksTheBytesThatTheErrorCovers) {
    const HugeSource huge;
    for (const ExtentCase& row : Testing::ErrorExtentCases()) {
        SCOPED_TRACE(row.name);
        const bool tooLarge = row.reason == LexerError::SourceTooLarge;
        if (tooLarge && !huge.View()) {
            ADD_FAILURE() << "cannot reserve 4 GiB of address space for the source too large";
            continue;
        }
        // The scanner's lexeme and the reported error, of the row's source or of one of 2^32 bytes.
        const std::string_view scanned = tooLarge ? *huge.View() : std::string_view(row.source);
        const std::optional<Lexeme> lexeme = FirstErrorLexeme(scanned);
        ASSERT_TRUE(lexeme.has_value());
        EXPECT_EQ(lexeme->reason, row.reason);
        EXPECT_EQ(QZV::Lexer::OffendingRange(scanned, *lexeme), row.covered) << "of the lexeme, as the module marks it";
        const LexerError error = FirstError(scanned);
        EXPECT_EQ(error.reason, row.reason);
        EXPECT_EQ(QZV::Lexer::OffendingRange(scanned, error), row.covered) << "of the reported error";

        // qzlex shows a source too large over no text, as the row's source stands for it.
        EXPECT_EQ(CaretLine(row.source, error).value_or(""), row.caret) << "the caret line";
        EXPECT_EQ(SarifRegion(row.source, error), RegionOf(row.start, row.end)) << "the SARIF region";

        if (!tooLarge) {
            const std::optional<Published> published = FirstDiagnostic(row.source);
            ASSERT_TRUE(published.has_value());
            EXPECT_EQ(published->reason, row.reason);
            EXPECT_EQ(published->covered, row.covered) << "qzls's bytes";
            EXPECT_EQ(published->start, row.start) << "qzls's range";
            EXPECT_EQ(published->end, row.end) << "qzls's range";
        }
    }
}

// The table has a row for every reason, so that a new one comes with its extent.
TEST(ErrorExtents, TheTableCoversEveryReason) {
    std::vector<bool> covered(QZV::Lexer::errorReasonCount, false);
    for (const ExtentCase& row : Testing::ErrorExtentCases()) {
        ASSERT_LT(row.reason, covered.size()) << row.name;
        covered[row.reason] = true;
    }
    for (std::uint32_t reason = 0; reason < covered.size(); ++reason) {
        EXPECT_TRUE(covered[reason]) << QZV::Lexer::LexerErrorReasonName(static_cast<LexerError::Reason>(reason));
    }
}

}  // namespace
