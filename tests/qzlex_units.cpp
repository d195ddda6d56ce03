// The pieces of qzlex on their own: positions, diagnostic rendering, the dump's escaping and the JSON texts.

#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Process.h"
#include "SampleText.h"
#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/TerminalText.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "tools/SourceReader.h"
#include "tools/TokenDump.h"
#include "util/FileRead.h"

namespace {

using namespace Vastrel;
using Diagnostics::LineIndex;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;

using Testing::Repeat;
using Testing::WrappingSource;

// Checks two ways of finding a position, the prepared index and the single lookup, against the
// library's own location function. The reference holds its numbers modulo 65536, so the first two
// comparisons reduce ours; the last one compares full values.
TEST(LineIndex, MatchesTheReferenceAtEveryTokenModulo65536) {
    const std::string source = WrappingSource();
    auto tokens = QZV::Lexer::TokenizeFile(source);
    ASSERT_TRUE(tokens.Success());
    const LineIndex lines(source);
    for (const Token& token : tokens.Result()) {
        const SourcePosition position = lines.At(token.index);
        const Util::StringLocation reference = Util::GetLocationAtStringIndex(source, token.index);
        ASSERT_EQ(position.line % 65536, reference.line) << "at index " << token.index;
        ASSERT_EQ(position.column % 65536, reference.column) << "at index " << token.index;
        ASSERT_EQ(position, Diagnostics::PositionOf(source, token.index)) << "at index " << token.index;
    }
}

// Pins absolute values, which the comparison modulo 65536 cannot do: a result that was too small
// by 65536 would pass there and fail here.
TEST(LineIndex, CountsPastTheSixteenBitRange) {
    const std::string source = WrappingSource();
    const LineIndex lines(source);
    const std::size_t far = source.find("far");
    EXPECT_EQ(lines.At(static_cast<std::uint32_t>(far)), (SourcePosition{4, 70001}));
    const std::size_t late = source.find("late");
    EXPECT_EQ(lines.At(static_cast<std::uint32_t>(late)), (SourcePosition{70005, 2}));
    EXPECT_EQ(lines.At(static_cast<std::uint32_t>(source.size() - 2)), (SourcePosition{70006, 70401}));
    EXPECT_EQ(lines.At(static_cast<std::uint32_t>(source.size() - 1)), (SourcePosition{70007, 1}));
}

// The text mixes bare line feeds, CR LF pairs, an empty line, a tab and a two-byte character. It
// is small enough that the reference does not wrap, so positions are compared without a modulo.
TEST(LineIndex, AgreesWithTheReferenceAtEveryIndexOfASmallText) {
    const std::string source = "ab\n\r\n\tc\r\n\n\xC3\xA9x\n";
    const LineIndex lines(source);
    // Runs two past the size: the index just after the last byte and those beyond it must also
    // give the reference's answer.
    for (std::uint32_t index = 0; index <= source.size() + 2; ++index) {
        const Util::StringLocation reference = Util::GetLocationAtStringIndex(source, index);
        const SourcePosition expected{reference.line, reference.column};
        EXPECT_EQ(lines.At(index), expected) << "at index " << index;
        EXPECT_EQ(Diagnostics::PositionOf(source, index), expected) << "at index " << index;
    }
    // Forwards one index at a time, then backwards, which starts the cursor over each time.
    Diagnostics::PositionCursor cursor(source);
    for (std::uint32_t index = 0; index <= source.size() + 2; ++index) {
        EXPECT_EQ(cursor.At(index), Diagnostics::PositionOf(source, index)) << "forwards at index " << index;
    }
    // The condition compares before it decrements, so the body sees size down to 0. Starting at
    // size + 1 includes the end position, and the unsigned index is never used after wrapping
    // below zero.
    for (std::uint32_t index = static_cast<std::uint32_t>(source.size()) + 1; index-- > 0;) {
        EXPECT_EQ(cursor.At(index), Diagnostics::PositionOf(source, index)) << "backwards at index " << index;
    }
}

// Lines are numbered from 1. Both LF and CR LF are stripped, and so is a lone CR at the end of the
// text, as in the fourth line. Numbers outside the text, here 0 and 5, give an empty line.
TEST(LineIndex, GivesLinesWithoutTheirLineEnd) {
    const std::string source = "one\r\ntwo\n\r\nlast\r";
    const LineIndex lines(source);
    EXPECT_EQ(lines.Line(1).text, "one");
    EXPECT_EQ(lines.Line(2).text, "two");
    // "one" takes bytes 0 to 2 and its CR LF bytes 3 and 4, so the second line starts at 5.
    EXPECT_EQ(lines.Line(2).start, 5u);
    EXPECT_EQ(lines.Line(3).text, "");
    EXPECT_EQ(lines.Line(4).text, "last");
    EXPECT_EQ(lines.Line(5).text, "");
    EXPECT_EQ(lines.Line(0).text, "");
    EXPECT_EQ(Diagnostics::LineContaining(source, 6).text, "two");
    EXPECT_EQ(Diagnostics::LineContaining(source, 8).text, "two");  // its line feed
    // An index past the end falls back to the last line, which lets an error with such an index
    // still show some source.
    EXPECT_EQ(Diagnostics::LineContaining(source, 1000).text, "last");
}

// One row of the rendering table. The error is written by hand and not taken from the lexer, so a
// row can pair a source with whatever reason, index and operator text it needs; name only
// identifies the row when it fails.
struct RenderCase {
    const char* name;
    std::string source;
    LexerError error;
    std::string expected;
};

// Positions count bytes, while the caret line counts display columns. In the row with the
// combining mark, index 13 is reported as column 14, yet the caret has 8 spaces before it: 1 for
// the quote, 2 for each of the two wide characters, 1 for the e, 0 for its accent, 1 for the
// closing quote and 1 for the space.
std::vector<RenderCase> RenderCases() {
    // 205 bytes, longer than an excerpt: the first 100 columns are shown, then three dots. The
    // marker has its own limit, a caret and at most 80 tildes, so from column 5 it stops before
    // the excerpt does.
    const std::string longLine = "x = \"" + Repeat("a", 200);
    // The error is the last character of the line, so the excerpt takes its 100 columns from the
    // left: 99 spaces and the character itself. The leading dots shift the caret by 3, which gives
    // 3 + 99 = 102 spaces.
    const std::string farLine = Repeat(" ", 70000) + "^";
    // The semicolon is at index 60 * 3 + 1 = 181. Before it fit the space and 19 wide characters,
    // 39 columns, since a twentieth would make 41. The semicolon takes 1 column and the five tabs
    // 40, which leaves 20 letters to reach 100.
    const std::string wideLine = Repeat("\xE6\x97\xA5", 60) + " ;" + Repeat("\t", 5) + Repeat("b", 200);
    // Tabs before the caret are copied into the caret line and other characters become spaces, so
    // the caret lines up whatever tab width the terminal uses. Text shown in escaped form counts
    // with its printed width: \x1B is underlined over 4 columns and <U+061C> over 8. An
    // unterminated literal is marked up to the end of its line, without the CR.
    return {
        {"PrintableInvalidCharacter",
         "x = a ^ b\n",
         {LexerError::InvalidCharacter, 6},
         "f.qz:1:7: error: invalid character '^'\nx = a ^ b\n      ^\n"},
        {"TabsKeptBeforeTheCaret",
         "a\n\tb\t ;\n",
         {LexerError::InvalidCharacter, 6},
         "f.qz:2:5: error: invalid character ';'\n\tb\t ;\n\t \t ^\n"},
        {"OneColumnPerNarrowCharacter",
         "\"h\xC3\xA9llo\" ;",
         {LexerError::InvalidCharacter, 9},
         "f.qz:1:10: error: invalid character ';'\n\"h\xC3\xA9llo\" ;\n        ^\n"},
        {"ControlByteEscaped",
         "a\x1B b",
         {LexerError::InvalidCharacter, 1},
         "f.qz:1:2: error: invalid character \\x1B\na\\x1B b\n ^~~~\n"},
        {"Utf8CharacterNamed",
         "x \xC3\xA9",
         {LexerError::InvalidCharacter, 2},
         "f.qz:1:3: error: invalid character \\xC3 (the first byte of the UTF-8 character U+00E9)\nx \xC3\xA9\n  ^\n"},
        {"ByteOrderMarkNoted",
         "\xEF\xBB\xBFx",
         {LexerError::InvalidCharacter, 0},
         "f.qz:1:1: error: invalid character \\xEF (the first byte of the UTF-8 character U+FEFF)\n"
         "\\xEF\\xBB\\xBFx\n^~~~\n"
         "f.qz:1:1: note: the file starts with a UTF-8 byte order mark; save it without one\n"},
        {"UnknownOperatorUnderlinedWhole",
         "x =-- 1\n",
         {LexerError::UnknownSymbolOrOperand, 2, "=--"},
         "f.qz:1:3: error: unknown operator '=--'\nx =-- 1\n  ^~~\n"},
        {"UnterminatedLiteralToLineEndWithoutCr",
         "x\r\ny \"ab c\r\nmore",
         {LexerError::UnterminatedStringLiteral, 5},
         "f.qz:2:3: error: unterminated string literal\ny \"ab c\n  ^~~~~\n"},
        {"UnterminatedLiteralAtMost80Tildes",
         longLine,
         {LexerError::UnterminatedStringLiteral, 4},
         "f.qz:1:5: error: unterminated string literal\n" + longLine.substr(0, 100) + "...\n    ^" +
             std::string(80, '~') + "\n"},
        {"TokenTooLong",
         Repeat("a", 70000),
         {LexerError::TokenTooLong, 0},
         "f.qz:1:1: error: identifier too long: the limit is 65,535 bytes\n" + Repeat("a", 100) + "...\n^" +
             std::string(80, '~') + "\n"},
        {"LineAfterThe65535th",
         Repeat("\n", 70000) + "x ;",
         {LexerError::InvalidCharacter, 70002},
         "f.qz:70001:3: error: invalid character ';'\nx ;\n  ^\n"},
        {"SourceTooLargeHasNoSourceLine",
         "x",
         {LexerError::SourceTooLarge, 0},
         "f.qz:1:1: error: source too large: the limit is 4,294,967,295 bytes\n"},
        {"ColumnPast65535",
         farLine,
         {LexerError::InvalidCharacter, 70000},
         "f.qz:1:70001: error: invalid character '^'\n..." + Repeat(" ", 99) + "^\n" + Repeat(" ", 102) + "^\n"},
        {"TwoColumnsPerWideCharacterNoneForACombiningMark",
         "\"\xE6\x97\xA5\xF0\x9F\x98\x80"
         "e\xCC\x81\" ;",
         {LexerError::InvalidCharacter, 13},
         "f.qz:1:14: error: invalid character ';'\n\"\xE6\x97\xA5\xF0\x9F\x98\x80"
         "e\xCC\x81\" ;\n" +
             Repeat(" ", 8) + "^\n"},
        {"WideCharacterUnderlinedWhole",
         "a \xE6\x97\xA5",
         {LexerError::InvalidCharacter, 2},
         "f.qz:1:3: error: invalid character \\xE6 (the first byte of the UTF-8 character U+65E5)\na \xE6\x97\xA5\n  "
         "^~\n"},
        {"BidiControlsNamedJoinerKept",
         "\"\xE2\x80\xAE"
         "ab\xE2\x81\xA6\xE2\x80\x8D\" ;",
         {LexerError::InvalidCharacter, 14},
         "f.qz:1:15: error: invalid character ';'\n\"<U+202E>ab<U+2066>\xE2\x80\x8D\" ;\n" + Repeat(" ", 21) + "^\n"},
        {"BidiControlAtTheCaret",
         "x \xD8\x9C",
         {LexerError::InvalidCharacter, 2},
         "f.qz:1:3: error: invalid character \\xD8 (the first byte of the UTF-8 character U+061C)\nx <U+061C>\n  ^" +
             Repeat("~", 7) + "\n"},
        // Tabs count 8 columns towards the width; wide characters 2: 40 columns before the caret.
        {"ExcerptCountsDisplayColumns",
         wideLine,
         {LexerError::InvalidCharacter, 181},
         "f.qz:1:182: error: invalid character ';'\n..." + Repeat("\xE6\x97\xA5", 19) + " ;" + Repeat("\t", 5) +
             Repeat("b", 20) + "...\n" + Repeat(" ", 3 + 38 + 1) + "^\n"},
        {"ExcerptOfALineEndingSoonAfterTheCaret",
         Repeat("a", 300) + " ^\r\nnext",
         {LexerError::InvalidCharacter, 301},
         "f.qz:1:302: error: invalid character '^'\n..." + Repeat("a", 98) + " ^\n" + Repeat(" ", 102) + "^\n"},
    };
}

// The path is only a label in the message; the source comes from the row. Colour is off so that
// the expected texts can be compared whole.
TEST(RenderDiagnostic, ShowsEachKindOfError) {
    for (const RenderCase& test : RenderCases()) {
        EXPECT_EQ(Diagnostics::RenderDiagnostic(test.source, test.error, "f.qz", false), test.expected) << test.name;
    }
}

// An error at the end of a line of 10 MB: an excerpt of it, and a message that quotes 32 bytes of the run.
TEST(RenderDiagnostic, StaysShortOnAHugeLine) {
    const std::string source = Repeat("a ", 5000000) + Repeat("=", 70000) + " 1";
    // Each pair is two bytes, so 5,000,000 of them put the error at index 10,000,000, in column
    // 10000001.
    const std::string text = Diagnostics::RenderDiagnostic(
        source, {LexerError::UnknownSymbolOrOperand, 10000000, Repeat("=", 70000)}, "f.qz", false);
    // The excerpt has 40 columns before the error, which are 20 pairs, and 60 of the equals signs.
    // The caret follows 3 + 40 = 43 spaces, and the marker stops where the excerpt stops: one
    // caret and 59 tildes.
    EXPECT_EQ(text, "f.qz:1:10000001: error: unknown operator '" + Repeat("=", 32) + "...'\n..." + Repeat("a ", 20) +
                        Repeat("=", 60) + "...\n" + Repeat(" ", 43) + "^" + Repeat("~", 59) + "\n");
}

TEST(DescribeLexerError, QuotesAtMost32BytesCutAtACharacter) {
    const std::string wide = Repeat("\xE6\x97\xA5", 20);  // 60 bytes, three to a character
    // Ten characters make 30 bytes and an eleventh would end at 33, so the cut falls at 30 and no
    // character is split. The empty source shows that the quoted operator comes from the error
    // itself.
    EXPECT_EQ(Diagnostics::DescribeLexerError("", {LexerError::UnknownSymbolOrOperand, 0, wide}),
              "unknown operator '" + wide.substr(0, 30) + "...'");
    // Exactly 32 bytes are still quoted whole, without dots.
    EXPECT_EQ(Diagnostics::DescribeLexerError("", {LexerError::UnknownSymbolOrOperand, 0, Repeat("+", 32)}),
              "unknown operator '" + Repeat("+", 32) + "'");
}

// A code point with the number of terminal columns it should take: 0, 1 or 2.
struct WidthCase {
    std::uint32_t codePoint;
    std::size_t width;
};

// These widths decide where carets and excerpt cuts fall. The rows take edge cases of each width,
// including an unassigned code point and the last one in Unicode.
TEST(DisplayWidth, ComesFromTheGeneratedUnicodeTable) {
    const std::vector<WidthCase> cases{
        {'a', 1},     {0xE9, 1},     {0xAD, 1},     // soft hyphen: shown
        {0x301, 0},   {0x20DD, 0},   {0x200D, 0},   // combining acute, enclosing circle, zero width joiner
        {0x1160, 0},  {0x65E5, 2},   {0x3400, 2},   // Hangul medial vowel, CJK ideographs
        {0x4DBF, 2},  {0x2FFFD, 2},  {0xFF21, 2},   // an unassigned ideograph keeps its block's width; fullwidth A
        {0x1F600, 2}, {0x231A, 2},   {0x2764, 1},   // emoji presentation, and a heart shown as text by default
        {0xAC00, 2},  {0x10FFFF, 1}, {0x1F1E6, 2},  // Hangul syllable, the last code point, a regional indicator
    };
    for (const WidthCase& test : cases) {
        // Prints the code point in hexadecimal on failure, as it is written in the table.
        EXPECT_EQ(Diagnostics::DisplayWidth(test.codePoint), test.width) << std::hex << test.codePoint;
    }
}

// Without colour there must be no escape byte at all, so that output to a file stays plain text.
// With it, the word error is bold red and the caret green.
TEST(RenderDiagnostic, ColoursErrorAndCaretOnlyWhenAsked) {
    const LexerError error(LexerError::InvalidCharacter, 2);
    const std::string plain = Diagnostics::RenderDiagnostic("a ;", error, "f.qz", false);
    const std::string coloured = Diagnostics::RenderDiagnostic("a ;", error, "f.qz", true);
    EXPECT_EQ(plain.find('\033'), std::string::npos);
    EXPECT_NE(coloured.find("\033[1;31merror:\033[0m"), std::string::npos);
    // The two spaces before the caret stand outside the colour codes, which have no width and must
    // not shift it.
    EXPECT_NE(coloured.find("\n  \033[32m^\033[0m\n"), std::string::npos);
}

// Whatever an error claims, rendering stays inside the source and still says something sensible.
TEST(RenderDiagnostic, SurvivesErrorsThatDoNotFitTheSource) {
    // Covers an empty source, indexes beyond the end, an operator text longer than the source, an
    // index within a character, a reason outside the enumeration and an error at a trailing CR.
    const std::vector<std::pair<std::string, LexerError>> cases{
        {"", {LexerError::InvalidCharacter, 0}},
        {"", {LexerError::UnterminatedStringLiteral, 5}},
        {"ab", {LexerError::InvalidCharacter, 4000000000u}},
        {"ab\n", {LexerError::UnknownSymbolOrOperand, 1, std::string(500, '=')}},
        {"a\xC3\xA9", {LexerError::InvalidCharacter, 2}},  // inside a character
        {"x", {static_cast<LexerError::Reason>(99), 0}},
        {"x\r", {LexerError::TokenTooLong, 1}},
    };
    for (const auto& [source, error] : cases) {
        const std::string text = Diagnostics::RenderDiagnostic(source, error, "f.qz", false);
        // rfind with start 0 can match only at the beginning, so this tests for a prefix without
        // searching the rest.
        EXPECT_EQ(text.rfind("f.qz:", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_NE(text.find('^'), std::string::npos) << text;
    }
    // The huge index is brought back to the end of the input, one past the two bytes, hence column
    // 3.
    EXPECT_EQ(Diagnostics::RenderDiagnostic("ab", {LexerError::InvalidCharacter, 4000000000u}, "f.qz", false),
              "f.qz:1:3: error: invalid character at the end of the input\nab\n  ^\n");
    // An index within a character breaks it up: both bytes are shown escaped, not as a letter. The
    // caret stands under the second one, after 1 + 4 = 5 columns.
    EXPECT_EQ(Diagnostics::RenderDiagnostic("a\xC3\xA9", {LexerError::InvalidCharacter, 2}, "f.qz", false),
              "f.qz:1:3: error: invalid character \\xA9\na\\xC3\\xA9\n     ^~~~\n");
}

TEST(RenderToolError, EscapesWhatCouldActOnTheTerminal) {
    // A line feed in a path would otherwise split the message in two. Here it becomes \x0A, while
    // the token dump writes \n for the same byte.
    EXPECT_EQ(Diagnostics::RenderToolError("qzlex", "/tmp/a\nb\x1B: Not a file", false),
              "qzlex: error: /tmp/a\\x0Ab\\x1B: Not a file\n");
    EXPECT_EQ(Diagnostics::RenderToolError("qzlex", "x", true), "qzlex: \033[1;31merror:\033[0m x\n");
}

// The fast path under test: spans are written through an output buffer. The callback refers to
// text, which must therefore be declared before the buffer, and Flush has to come before the
// return so that buffered lines are not lost.
std::string Dump(const std::string& source) {
    auto tokens = QZV::Lexer::TokenizeSpans(source);
    EXPECT_TRUE(tokens.Success());
    std::string text;
    Qzlex::OutputBuffer out([&text](std::string_view piece) { text.append(piece); });
    Qzlex::AppendTokenLines(out, source, tokens.Result());
    out.Flush();
    return text;
}

// The dump as it is defined: each owned token's LogStr(), escaped and trimmed, after its padded position.
std::string DumpThroughLogStr(const std::string& source) {
    auto tokens = QZV::Lexer::TokenizeFile(source);
    EXPECT_TRUE(tokens.Success());
    // Looks up positions through the line index, so a mismatch between the dumps can also show a
    // wrong position in either of them.
    const LineIndex lines(source);
    std::vector<std::string> positions;
    std::size_t width = 0;
    for (const Token& token : tokens.Result()) {
        const SourcePosition position = lines.At(token.index);
        positions.push_back(std::to_string(position.line) + ':' + std::to_string(position.column));
        width = std::max(width, positions.back().size());
    }
    std::string text;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // Two spaces always separate the widest position from the token; shorter positions get
        // more, so the token names line up.
        std::string line = positions[i] + std::string(width - positions[i].size() + 2, ' ');
        Diagnostics::AppendEscaped(line, tokens.Result()[i].LogStr());
        // Drops the padding that LogStr may leave at the end, but spaces within a quoted text
        // stay, as the closing quote follows them.
        text += line.substr(0, line.find_last_not_of(' ') + 1) + '\n';
    }
    return text;
}

TEST(TokenLines, AreEachTokensLogStrOnEveryKindOfText) {
    // One of the literals ends in two spaces before its quote, which tells trimming of padding
    // from trimming of content. Another holds hash signs inside the quotes, followed by hash signs
    // outside them.
    const std::vector<std::string> sources{
        WrappingSource(),
        "func <int> f(a, b) { return a % b == 0 } for while if elif else [x] : y = 1 - 2 * 3 / 4 + 5",
        std::string("\"nul\0after\" \"tail\0\" x", 21),
        "\"\xC3\xA9\xFF\xE2\x80\xAE\\ \x1B[31m \xE6\x97\xA5\" \"" + Repeat("s", 40) + "  \"\"\"",
        "\"#comment# inside\" #outside# y",
        Testing::ReadFileBytes(EXAMPLES_DIR "/Fib.qz"),
        "",
    };
    for (const std::string& source : sources) {
        // Only the first 60 bytes of the source are printed on failure, because the wrapping
        // source is far too long for a message.
        EXPECT_EQ(Dump(source), DumpThroughLogStr(source)) << source.substr(0, 60);
    }
}

TEST(TokenLines, AlignPositionsEscapeControlBytesAndTrimPadding) {
    // The dump pads 1:1 to the width of 10:4 and 11:8. A token without text shows EMPTY, and the
    // literal is reported at its first byte after the quote.
    EXPECT_EQ(Dump("x\n\n\n\n\n\n\n\n\n  \"a\nb\r\t\x1B\\\" ("),
              "1:1   Token::Identifier         | \"x\"\n"
              "10:4  Token::StringLiteral      | \"a\\nb\\r\\t\\x1B\\\\\"\n"
              "11:8  Token::OpenParen          | EMPTY\n");
}

TEST(TokenLines, KeepValidUtf8AndEscapeTheRest) {
    // C2 85 is well-formed UTF-8 for the control character U+0085, yet it is escaped like the
    // invalid FF; only the printable character is kept.
    EXPECT_EQ(Dump("\"\xC3\xA9\xFF\xC2\x85\""), "1:2  Token::StringLiteral      | \"\xC3\xA9\\xFF\\xC2\\x85\"\n");
    // The direction override U+202E is shown by its number, because printed as it is it would
    // reorder the line. The joiner U+200D is kept.
    EXPECT_EQ(Dump("\"a\xE2\x80\xAE"
                   "b\xE2\x80\x8D\""),
              "1:2  Token::StringLiteral      | \"a<U+202E>b\xE2\x80\x8D\"\n");
}

// On any bytes the same text as nlohmann-json's dump with its replacing handler, which its parser reads back.
TEST(JsonString, MatchesNlohmannJsonOnAnyBytes) {
    // Besides JSON's special characters these are bytes at the edges of the UTF-8 ranges, such as
    // 9F and A0, which separate valid from invalid after E0 and ED. The length is given because
    // the first byte is NUL.
    const std::string alphabet(
        "\x00\x01\x08\x09\x0A\x0C\x0D\x1F\x20\"\\/aZ\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2"
        "\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF",
        38);
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 50000; ++round) {
        // Lengths run from 0 to 11, enough for empty strings, cut-off sequences and several
        // characters in a row.
        std::string bytes(random() % 12, '\0');
        for (char& c : bytes) {
            c = alphabet[random() % alphabet.size()];
        }
        std::string ours;
        Qzlex::AppendJsonString(ours, bytes);
        // The arguments ask for compact output with non-ASCII characters left as they are. The
        // replacing handler is needed because the default one throws on invalid UTF-8.
        const std::string theirs = nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        ASSERT_EQ(ours, theirs) << testing::PrintToString(bytes);
        // This dump uses the strict default handler, so it also proves that our text holds only
        // valid UTF-8 after parsing.
        ASSERT_EQ(nlohmann::json::parse(ours).dump(-1, ' ', false), ours);
    }
}

TEST(JsonTextField, KeepsInvalidBytesInHex) {
    EXPECT_EQ(Qzlex::JsonTextField("text", "ab"), R"("text":"ab")");
    EXPECT_EQ(Qzlex::JsonTextField("text", std::string("a\0b", 3)), R"("text":"a\u0000b")");
    // The _hex field appears only when the text had to be altered; the two calls before this one
    // give a single field.
    EXPECT_EQ(Qzlex::JsonTextField("text", "\xC3\xA9\xFF"),
              "\"text\":\"\xC3\xA9\xEF\xBF\xBD\",\"text_hex\":\"c3a9ff\"");
    // A surrogate is no valid UTF-8 either; the field must still parse.
    const auto field = nlohmann::json::parse('{' + Qzlex::JsonTextField("path", "\xED\xA0\x80") + '}');
    EXPECT_EQ(field.at("path_hex"), "eda080");
    EXPECT_NE(field.at("path").get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
}

// Takes the text before the first space of LogStr as the expected name. Values outside the
// enumeration must give UNKNOWN and not read past a table.
TEST(Names, ComeFromTheTableBehindLogStr) {
    for (const Token::TokenType type : {Token::Add, Token::Eql, Token::FunctionDef, Token::Identifier, Token::Comma,
                                        Token::End_of_file, Token::UNDEFINED}) {
        const std::string source = "x";
        const Token sample(QZV::Lexer::LexerContext(source), 0, 1, type);
        EXPECT_EQ(sample.LogStr().substr(0, sample.LogStr().find(' ')), QZV::Lexer::TokenTypeName(type));
    }
    EXPECT_STREQ(QZV::Lexer::TokenTypeName(static_cast<Token::TokenType>(0)), "UNKNOWN");
    EXPECT_STREQ(QZV::Lexer::TokenClassName(Token::Assign), "Symbols");
    EXPECT_STREQ(QZV::Lexer::TokenClassName(Token::Eql), "Operator");
    EXPECT_STREQ(QZV::Lexer::TokenClassName(Token::NumLiteral), "UserDefined");
    EXPECT_STREQ(QZV::Lexer::TokenClassName(Token::Else), "Keyword");
    EXPECT_STREQ(QZV::Lexer::TokenClassName(Token::End_of_file), "Misc");
    EXPECT_STREQ(QZV::Lexer::TokenClassName(Token::UNDEFINED), "UNKNOWN");
    EXPECT_STREQ(QZV::Lexer::LexerErrorReasonName(LexerError::UnterminatedStringLiteral), "UnterminatedStringLiteral");
    EXPECT_STREQ(QZV::Lexer::LexerErrorReasonName(static_cast<LexerError::Reason>(42)), "UNKNOWN");
}

}  // namespace

namespace {

using Qzlex::SourceFile;

// The two devices test reading without a useful size: one never ends, the other ends at once and
// counts as a successful read of nothing. The ten-byte file tests both sides of the limit.
TEST(ReadSource, StopsAStreamJustPastTheLimitAndRefusesALargerFileFromItsSize) {
    EXPECT_EQ(Qzlex::ReadSource("/dev/zero", 1000).status, SourceFile::Status::TooLarge);
    const SourceFile empty = Qzlex::ReadSource("/dev/null", 1000);
    EXPECT_EQ(empty.status, SourceFile::Status::Read);
    EXPECT_EQ(empty.bytes.View(), "");

    const Testing::TempDir dir;
    Testing::WriteFileBytes(dir / "ten.qz", "0123456789");
    EXPECT_EQ(Qzlex::ReadSource((dir / "ten.qz").string(), 9).status, SourceFile::Status::TooLarge);
    const SourceFile exact = Qzlex::ReadSource((dir / "ten.qz").string(), 10);
    EXPECT_EQ(exact.status, SourceFile::Status::Read);
    EXPECT_EQ(exact.bytes.View(), "0123456789");
}

// A path that runs through a non-directory counts as not found, the same as a missing file, while
// other errors such as EIO fall under PermissionDenied.
TEST(ReadSource, MapsSystemErrorsToTheLibrarysReasons) {
    using Util::FileReadError;
    EXPECT_EQ(Qzlex::ReasonForSystemError(ENOENT), FileReadError::FileNotFound);
    EXPECT_EQ(Qzlex::ReasonForSystemError(ENOTDIR), FileReadError::FileNotFound);
    EXPECT_EQ(Qzlex::ReasonForSystemError(EISDIR), FileReadError::NotAFile);
    EXPECT_EQ(Qzlex::ReasonForSystemError(EACCES), FileReadError::PermissionDenied);
    EXPECT_EQ(Qzlex::ReasonForSystemError(EIO), FileReadError::PermissionDenied);
    // The root directory exists on every POSIX system, so no set-up is needed to get a path that
    // is not a file.
    const SourceFile folder = Qzlex::ReadSource("/");
    EXPECT_EQ(folder.status, SourceFile::Status::Unreadable);
    EXPECT_EQ(folder.reason, FileReadError::NotAFile);
    EXPECT_EQ(folder.Message(), "Is a directory");
}

}  // namespace
