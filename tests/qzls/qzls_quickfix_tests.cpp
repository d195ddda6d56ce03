// qzls's quick fixes of lexical errors: what each kind of error is offered and the text that applying
// it gives, and, over generated texts with errors, that an applied fix leaves no error where it was.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "SampleText.h"
#include "lexer/Scanner.h"
#include "qzls/Analysis.h"
#include "qzls/Document.h"
#include "qzls/QuickFixes.h"

namespace {

using namespace Vastrel;
using Diagnostics::ColumnUnit;
using Diagnostics::LinePosition;
using QZV::Lexer::Lexeme;
using QZV::Lexer::Scanner;

constexpr ColumnUnit utf16 = ColumnUnit::Utf16;

// The document's text after the fix's edit.
std::string Applied(const std::string& text, const Qzls::QuickFix& fix, ColumnUnit unit) {
    Qzls::Document document(text, 1);
    const std::optional<std::string> problem = document.Apply({{fix.range, fix.newText}}, 2, unit);
    EXPECT_FALSE(problem) << *problem;
    return document.Text();
}

bool SameDiagnostic(const Qzls::LexicalDiagnostic& a, const Qzls::LexicalDiagnostic& b) {
    return a.start == b.start && a.end == b.end && a.reason == b.reason && a.message == b.message;
}

// Every fix names exactly a diagnostic that the server publishes for the text.
void ExpectPublished(const Qzls::Document& document, const std::vector<Qzls::QuickFix>& fixes, ColumnUnit unit) {
    const std::vector<Qzls::LexicalDiagnostic> published =
        Qzls::CollectDiagnostics(document, unit, static_cast<std::size_t>(-1));
    for (const Qzls::QuickFix& fix : fixes) {
        EXPECT_TRUE(std::any_of(published.begin(), published.end(), [&](const Qzls::LexicalDiagnostic& d) {
            return SameDiagnostic(d, fix.fixes);
        })) << fix.title;
    }
}

struct Offered {
    std::string title;
    bool preferred;
    std::string result;
};

struct Case {
    std::string text;
    LinePosition from;
    LinePosition to;
    std::vector<Offered> offered;
};

TEST(QuickFixes, OfferedForTheErrorsInTheRangeAndTheirResults) {
    const std::string longLine(65'535, 'a');
    const std::string letters(40'000, 'b');
    const std::vector<Case> cases = {
        // Operator runs: fewest parts, then the longest first part, all the way along.
        {"x =- 1", {0, 3}, {0, 3}, {{"Split into `= -`", true, "x = - 1"}}},
        {"a===b", {0, 0}, {0, 5}, {{"Split into `== =`", true, "a== =b"}}},
        {"a=====b", {0, 0}, {0, 7}, {{"Split into `== == =`", true, "a== == =b"}}},
        {"q%*==-", {0, 1}, {0, 2}, {{"Split into `% * == -`", true, "q% * == -"}}},
        // A long split is quoted in the title as a message quotes source text: its first 32 bytes.
        {"x=" + std::string(40, '-'),
         {0, 1},
         {0, 1},
         {{"Split into `=" + Testing::Repeat(" -", 15) + " ...`", true, "x=" + Testing::Repeat(" -", 40)}}},
        // A cursor touches an error it is in or at either end of; a range must overlap it.
        {"x =- 1", {0, 2}, {0, 2}, {{"Split into `= -`", true, "x = - 1"}}},
        {"x =- 1", {0, 4}, {0, 4}, {{"Split into `= -`", true, "x = - 1"}}},
        {"x =- 1", {0, 1}, {0, 1}, {}},
        {"x =- 1", {0, 4}, {0, 6}, {}},
        {"x =- 1 ; 2", {0, 0}, {1, 0}, {{"Split into `= -`", true, "x = - 1 ; 2"}, {"Remove `;`", false, "x =- 1  2"}}},
        // Invalid bytes: removed, unless the operators on either side would join into no operator.
        {"a;b", {0, 1}, {0, 1}, {{"Remove `;`", false, "ab"}}},
        {"x=;-1", {0, 2}, {0, 2}, {{"Replace `;` with a space", false, "x= -1"}}},
        {"x=._=1", {0, 2}, {0, 2}, {{"Remove `._`", false, "x==1"}}},
        {"x = \u00e9\u65e5 y", {0, 4}, {0, 6}, {{"Remove `\u00e9\u65e5`", false, "x =  y"}}},
        {"x\x01y", {0, 1}, {0, 1}, {{"Remove `\\x01`", false, "xy"}}},
        {letters + ";" + letters,
         {0, 40'000},
         {0, 40'000},
         {{"Replace `;` with a space", false, letters + " " + letters}}},
        // Literals never closed: a quote at the end of the line they open on, before its line break.
        {"s = \"abc\ny", {0, 4}, {0, 4}, {{"Close the string at the end of the line", true, "s = \"abc\"\ny"}}},
        {"s = \"a#b#c\r\nd", {0, 9}, {0, 9}, {{"Close the string at the end of the line", true, "s = \"a#b#c\"\r\nd"}}},
        {"\"\rz", {0, 0}, {0, 0}, {{"Close the string at the end of the line", true, "\"\"\rz"}}},
        {"s = \"a#b\nc#", {0, 4}, {0, 4}, {}},
        {"\"" + longLine + "\n",
         {0, 0},
         {0, 0},
         {{"Close the string at the end of the line", true, "\"" + longLine + "\"\n"}}},
        {"\"" + longLine + "a\n", {0, 0}, {0, 0}, {}},
        // No fix for a run that is too long.
        {longLine + "a", {0, 0}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        const Qzls::Document document(c.text, 1);
        std::string problem;
        const std::optional<Qzls::ByteSpan> span = document.Span({c.from, c.to}, utf16, problem);
        ASSERT_TRUE(span) << problem;
        const std::vector<Qzls::QuickFix> fixes = Qzls::CollectQuickFixes(document, utf16, *span);
        ASSERT_EQ(fixes.size(), c.offered.size()) << c.text.substr(0, 40);
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            EXPECT_EQ(fixes[i].title, c.offered[i].title);
            EXPECT_EQ(fixes[i].preferred, c.offered[i].preferred) << fixes[i].title;
            EXPECT_EQ(Applied(c.text, fixes[i], utf16), c.offered[i].result) << fixes[i].title;
        }
        ExpectPublished(document, fixes, utf16);
    }
}

TEST(QuickFixes, AtMostAHundred) {
    const Qzls::Document document(Testing::Repeat("; ", 150), 1);
    EXPECT_EQ(Qzls::CollectQuickFixes(document, utf16, Qzls::wholeDocument).size(), Qzls::maxDiagnostics);
}

// Texts with every kind of error that has a fix, their pieces often side by side with no space, so that
// invalid bytes sit between operators and literals hold comments and line breaks of every kind.
std::string GeneratedText(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "x",    "abc", "if",    "12", "=",   "-",     "==", "=-", "*/", "%==", "+=-", ";",  "._",   "\xc3\xa9", "\x80",
        "\x01", "\"",  "\"t\"", "#",  "#c#", "\"a#b", "(",  "}",  " ",  " ",   "\t",  "\n", "\r\n", "\r"};
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 30);
    std::string text;
    for (int n = count(random); n > 0; --n) {
        text += pieces[pick(random)];
    }
    return text;
}

struct ErrorAt {
    QZV::Lexer::LexerError::Reason reason;
    std::uint32_t begin;
    std::uint32_t end;

    bool operator==(const ErrorAt&) const = default;
};

std::vector<ErrorAt> Errors(const std::string& text) {
    std::vector<ErrorAt> errors;
    Scanner scanner(text);
    for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
        if (lexeme.kind == Lexeme::Kind::Error) {
            errors.push_back({lexeme.reason, lexeme.index, lexeme.index + lexeme.length});
        }
    }
    return errors;
}

// The errors of the text other than the one at `fixed`, where they are after an edit that replaced
// the bytes [editBegin, editEnd) by `inserted` bytes: those before the edit stay, those after it move.
std::vector<ErrorAt> OthersMoved(const std::vector<ErrorAt>& errors, std::uint32_t fixed, std::uint32_t editBegin,
                                 std::uint32_t editEnd, std::size_t inserted) {
    std::vector<ErrorAt> moved;
    for (ErrorAt error : errors) {
        if (error.begin == fixed) {
            continue;
        }
        if (error.begin >= editEnd) {
            error.begin = static_cast<std::uint32_t>(error.begin - editEnd + editBegin + inserted);
            error.end = static_cast<std::uint32_t>(error.end - editEnd + editBegin + inserted);
        } else if (error.end > editBegin) {
            continue;  // the edit went through it
        }
        moved.push_back(error);
    }
    return moved;
}

// A fix's place is the bytes of the new text from where its error started to the end of the edit's new
// text. Applied, the fix leaves no error at its place but those that were there before, moved by the
// edit (a removal brings the next error up to it): no error of the new text starts inside the place, at
// its first byte or covers that byte, unless it is one of the text's other errors, moved. The error
// fixed is gone, as it is not among them.
TEST(QuickFixes, AnAppliedFixLeavesNoErrorAtItsPlace) {
    std::mt19937 random(20261225);
    std::size_t applied = 0;
    std::vector<std::string> texts = {"x=;-1", "\"a#\"#b\nc", "=;=;-", "\"\r\n\"", "a\"b#\n#c", ";\"#\r#", ";=-"};
    // At the limit of a token's length: a literal closed at it, letters kept apart by a space.
    std::string literalAtTheLimit =
        "\"";  // appended, not concatenated: g++ 12 at -O3 warns of a copy that is not there
    literalAtTheLimit.append(65'535, 'a').append("\r\n");
    texts.push_back(literalAtTheLimit);
    texts.push_back(std::string(40'000, 'b') + ";" + std::string(40'000, 'b'));
    for (int i = 0; i < 3000; ++i) {
        texts.push_back(GeneratedText(random));
    }
    for (const ColumnUnit unit : {ColumnUnit::Utf16, ColumnUnit::Utf8}) {
        for (const std::string& text : texts) {
            const Qzls::Document document(text, 1);
            const std::vector<Qzls::QuickFix> fixes = Qzls::CollectQuickFixes(document, unit, Qzls::wholeDocument);
            ExpectPublished(document, fixes, unit);
            const std::vector<ErrorAt> before = Errors(text);
            for (const Qzls::QuickFix& fix : fixes) {
                const std::uint32_t placeBegin = *document.Lines().IndexAt(fix.fixes.start, unit);
                const std::uint32_t editBegin = *document.Lines().IndexAt(fix.range.start, unit);
                const std::uint32_t editEnd = *document.Lines().IndexAt(fix.range.end, unit);
                const auto placeEnd = static_cast<std::uint32_t>(editBegin + fix.newText.size());
                const std::vector<ErrorAt> others =
                    OthersMoved(before, placeBegin, editBegin, editEnd, fix.newText.size());
                const std::string fixed = Applied(text, fix, unit);
                for (const ErrorAt& error : Errors(fixed)) {
                    const bool atPlace = (error.begin >= placeBegin && error.begin < placeEnd) ||
                                         error.begin == placeBegin ||
                                         (error.begin < placeBegin && error.end > placeBegin);
                    const bool wasThere = std::find(others.begin(), others.end(), error) != others.end();
                    EXPECT_TRUE(!atPlace || wasThere)
                        << fix.title << " on " << testing::PrintToString(text) << " gives "
                        << testing::PrintToString(fixed) << " with an error at " << error.begin;
                }
                ++applied;
            }
        }
    }
    EXPECT_GT(applied, 3000u) << "the corpus should hold errors of every kind";
}

}  // namespace
