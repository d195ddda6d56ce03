// Vastrel::Diagnostics on its own: byte indexes to lines and columns under each counting rule, UTF-8
// and JSON strings, and the messages and caret rendering of lexical errors.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SampleText.h"
#include "diagnostics/Diagnostic.h"
#include "diagnostics/JsonString.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/TerminalText.h"
#include "diagnostics/Utf8.h"
#include "lexer/Lexer.h"
#include "util/FileRead.h"

namespace {

using namespace Vastrel;
using Diagnostics::ColumnUnit;
using Diagnostics::LineBreaks;
using Diagnostics::LineIndex;
using Diagnostics::LinePosition;
using Diagnostics::PositionCursor;
using Diagnostics::PositionRules;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;

using Testing::Repeat;
using Testing::WrappingSource;

constexpr ColumnUnit utf8 = ColumnUnit::Utf8;
constexpr ColumnUnit utf16 = ColumnUnit::Utf16;
constexpr ColumnUnit utf32 = ColumnUnit::Utf32;

// A fresh cursor for each index: one scan up to it, the way to place a single position.
SourcePosition PositionOf(const std::string& text, std::uint32_t index, PositionRules rules = {}) {
    return PositionCursor(text, rules).At(index);
}

TEST(PositionCursor, MatchesTheReferenceAtEveryTokenModulo65536) {
    const std::string source = WrappingSource();
    auto tokens = QZV::Lexer::TokenizeFile(source);
    ASSERT_TRUE(tokens.Success());
    PositionCursor cursor(source);
    for (const Token& token : tokens.Result()) {
        const SourcePosition position = cursor.At(token.index);
        const Util::StringLocation reference = Util::GetLocationAtStringIndex(source, token.index);
        ASSERT_EQ(position.line % 65536, reference.line) << "at index " << token.index;
        ASSERT_EQ(position.column % 65536, reference.column) << "at index " << token.index;
        ASSERT_EQ(position, PositionOf(source, token.index)) << "at index " << token.index;
    }
}

TEST(PositionCursor, CountsPastTheSixteenBitRange) {
    const std::string source = WrappingSource();
    PositionCursor cursor(source);
    const std::size_t far = source.find("far");
    EXPECT_EQ(cursor.At(static_cast<std::uint32_t>(far)), (SourcePosition{4, 70001}));
    const std::size_t late = source.find("late");
    EXPECT_EQ(cursor.At(static_cast<std::uint32_t>(late)), (SourcePosition{70005, 2}));
    EXPECT_EQ(cursor.At(static_cast<std::uint32_t>(source.size() - 2)), (SourcePosition{70006, 70401}));
    EXPECT_EQ(cursor.At(static_cast<std::uint32_t>(source.size() - 1)), (SourcePosition{70007, 1}));
}

TEST(PositionCursor, AgreesWithTheReferenceAtEveryIndexOfASmallText) {
    const std::string source = "ab\n\r\n\tc\r\n\n\xC3\xA9x\n";
    for (std::uint32_t index = 0; index <= source.size() + 2; ++index) {
        const Util::StringLocation reference = Util::GetLocationAtStringIndex(source, index);
        const SourcePosition expected{reference.line, reference.column};
        EXPECT_EQ(PositionOf(source, index), expected) << "at index " << index;
    }
    // Forwards one index at a time, then backwards, which starts the cursor over each time.
    PositionCursor cursor(source);
    for (std::uint32_t index = 0; index <= source.size() + 2; ++index) {
        EXPECT_EQ(cursor.At(index), PositionOf(source, index)) << "forwards at index " << index;
    }
    for (std::uint32_t index = static_cast<std::uint32_t>(source.size()) + 1; index-- > 0;) {
        EXPECT_EQ(cursor.At(index), PositionOf(source, index)) << "backwards at index " << index;
    }
}

// A view of no text may point at nothing; the cursor still answers without reading from it.
TEST(PositionCursor, PlacesTheOnePositionOfAnEmptyView) {
    PositionCursor cursor{std::string_view()};
    EXPECT_EQ(cursor.At(0), (SourcePosition{1, 1}));
    EXPECT_EQ(cursor.At(1), (SourcePosition{0, 0}));
    PositionCursor editor(std::string_view(), Diagnostics::EditorRules(utf16));
    EXPECT_EQ(editor.At(3), (SourcePosition{0, 0}));
    EXPECT_EQ(editor.LineTextEnd(), 0u);
}

// The cursor looks for a line's end a few KiB at a time: on a longer line, before and after it is found.
TEST(PositionCursor, FindsTheEndOfALineLongerThanOneLook) {
    const std::string text = "ab" + Repeat("c", 10000) + "\r\nd";
    PositionCursor editor(text, Diagnostics::EditorRules(utf16));
    EXPECT_EQ(editor.At(1), (SourcePosition{0, 1}));
    EXPECT_EQ(editor.At(9000), (SourcePosition{0, 9000}));
    EXPECT_EQ(editor.LineTextEnd(), 10002u);
    EXPECT_EQ(editor.At(10003), (SourcePosition{0, 10002}));  // inside "\r\n"
    EXPECT_EQ(editor.At(10004), (SourcePosition{1, 0}));
    PositionCursor bytes(text);
    EXPECT_EQ(bytes.At(5000), (SourcePosition{1, 5001}));
    EXPECT_EQ(bytes.At(10004), (SourcePosition{2, 1}));
}

TEST(LineIndex, GivesLinesWithoutTheirLineEnd) {
    const std::string source = "one\r\ntwo\n\r\nlast\r";
    const LineIndex lines(source);
    EXPECT_EQ(lines.Line(1).text, "one");
    EXPECT_EQ(lines.Line(2).text, "two");
    EXPECT_EQ(lines.Line(2).start, 5u);
    EXPECT_EQ(lines.Line(3).text, "");
    EXPECT_EQ(lines.Line(4).text, "last");
    EXPECT_EQ(lines.Line(5).text, "");
    EXPECT_EQ(lines.Line(0).text, "");
    EXPECT_EQ(lines.Line(PositionOf(source, 6).line).text, "two");
    EXPECT_EQ(lines.Line(PositionOf(source, 8).line).text, "two");  // its line feed
    EXPECT_EQ(lines.Line(PositionOf(source, static_cast<std::uint32_t>(source.size())).line).text, "last");
}

// "é" is two bytes and one UTF-16 unit, "€" three bytes and one unit, "😀" four bytes and two units.
const std::string mixedLines = "a\r\nb\u00e9\rc\u20ac\n\U0001F600d\r\n\r";

LinePosition EditorPositionOf(const std::string& text, std::uint32_t index, ColumnUnit unit) {
    const SourcePosition position = PositionOf(text, index, Diagnostics::EditorRules(unit));
    return {position.line, position.column};
}

struct PositionCase {
    std::uint32_t index;
    LinePosition utf8;
    LinePosition utf16;
};

TEST(EditorPositions, SplitAtEveryLineBreakAndCountCodeUnits) {
    const LineIndex lines(mixedLines, LineBreaks::AnyBreak);
    EXPECT_EQ(lines.LineCount(), 6u);
    const std::vector<PositionCase> cases = {
        {0, {0, 0}, {0, 0}},  {1, {0, 1}, {0, 1}},  {2, {0, 1}, {0, 1}},  // inside "\r\n": the line's end
        {3, {1, 0}, {1, 0}},  {4, {1, 1}, {1, 1}},  {6, {1, 3}, {1, 2}},  {7, {2, 0}, {2, 0}},
        {8, {2, 1}, {2, 1}},  {11, {2, 4}, {2, 2}}, {12, {3, 0}, {3, 0}}, {16, {3, 4}, {3, 2}},
        {17, {3, 5}, {3, 3}}, {19, {4, 0}, {4, 0}}, {21, {5, 0}, {5, 0}}, {99, {5, 0}, {5, 0}},
    };
    for (const PositionCase& c : cases) {
        EXPECT_EQ(EditorPositionOf(mixedLines, c.index, utf8), c.utf8) << "index " << c.index;
        EXPECT_EQ(EditorPositionOf(mixedLines, c.index, utf16), c.utf16) << "index " << c.index;
        if (c.index < mixedLines.size() && c.index != 2) {
            EXPECT_EQ(lines.IndexAt(c.utf8, utf8), c.index) << "index " << c.index;
            EXPECT_EQ(lines.IndexAt(c.utf16, utf16), c.index) << "index " << c.index;
        }
    }
    EXPECT_EQ(lines.Line(2).text, "b\u00e9");
    EXPECT_EQ(lines.Line(4).text, "\U0001F600d");
}

TEST(EditorPositions, ClampPastTheLineAndNeverLandInsideACharacter) {
    const LineIndex lines(mixedLines, LineBreaks::AnyBreak);
    EXPECT_EQ(lines.IndexAt({0, 7}, utf16), 1u);   // past "a": its end, not the next line
    EXPECT_EQ(lines.IndexAt({3, 1}, utf16), 12u);  // between the two units of the emoji: its start
    EXPECT_EQ(lines.IndexAt({3, 2}, utf8), 12u);   // inside its UTF-8 bytes: its start too
    EXPECT_EQ(lines.IndexAt({5, 3}, utf16), 20u);  // the empty last line
    EXPECT_EQ(lines.IndexAt({6, 0}, utf16), std::nullopt);
    EXPECT_EQ(LineIndex("", LineBreaks::AnyBreak).IndexAt({0, 4}, utf16), 0u);
}

TEST(EditorPositions, AWalkAgreesWithSingleLookupsAtEveryIndex) {
    const std::string invalid = "x\xff\xc3(\r\r\n\U0001F600\xe2\x82";
    for (const std::string& text : {mixedLines, invalid, std::string()}) {
        for (const ColumnUnit unit : {utf8, utf16, utf32}) {
            PositionCursor cursor(text, Diagnostics::EditorRules(unit));
            for (std::uint32_t index = 0; index <= text.size(); ++index) {
                const SourcePosition walked = cursor.At(index);
                ASSERT_EQ((LinePosition{walked.line, walked.column}), EditorPositionOf(text, index, unit))
                    << "index " << index;
            }
        }
    }
}

// In code points a combining mark is a column of its own, a character outside the BMP one column (two
// in UTF-16), and a byte that starts no character one.
TEST(EditorPositions, CodePointsCountEveryCharacterOnce) {
    const std::string text = "e\u0301\U0001F600x\xff!\r\n\U00010348";  // bytes 1-2, 3-6, 12-15 are characters
    const LineIndex lines(text, LineBreaks::AnyBreak);
    struct Case {
        std::uint32_t index;
        LinePosition utf32;
        LinePosition utf16;
    };
    const std::vector<Case> cases = {
        {0, {0, 0}, {0, 0}},  {1, {0, 1}, {0, 1}},  {3, {0, 2}, {0, 2}}, {5, {0, 2}, {0, 2}},  // inside the emoji
        {7, {0, 3}, {0, 4}},  {8, {0, 4}, {0, 5}},  {9, {0, 5}, {0, 6}}, {10, {0, 6}, {0, 7}},
        {12, {1, 0}, {1, 0}}, {16, {1, 1}, {1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorPositionOf(text, c.index, utf32), c.utf32) << "index " << c.index;
        EXPECT_EQ(EditorPositionOf(text, c.index, utf16), c.utf16) << "index " << c.index;
        if (c.index != 5) {
            EXPECT_EQ(lines.IndexAt(c.utf32, utf32), c.index) << "index " << c.index;
        }
    }
    EXPECT_EQ(lines.IndexAt({0, 99}, utf32), 10u);  // past the line: its end
}

// Asked for an earlier index on the same line, the cursor starts over rather than answer from where it is.
TEST(EditorPositions, AnEarlierIndexStartsTheCursorOver) {
    const std::string text = "abcdefghij\nk";
    PositionCursor cursor(text, Diagnostics::EditorRules(utf16));
    EXPECT_EQ(cursor.At(8), (SourcePosition{0, 8}));
    EXPECT_EQ(cursor.At(2), (SourcePosition{0, 2}));
    EXPECT_EQ(cursor.At(12), (SourcePosition{1, 1}));
    EXPECT_EQ(cursor.At(3), (SourcePosition{0, 3}));
}

// Lines ended by lone carriage returns, more than one window of the search for a line break apart and
// within one, with a line feed only at the very end.
TEST(EditorPositions, FindLinesEndedByLoneCarriageReturns) {
    const std::string text = Repeat("x\r", 200) + Repeat("y", 300) + "\r" + "z\n";
    const LineIndex lines(text, LineBreaks::AnyBreak);
    EXPECT_EQ(lines.LineCount(), 203u);
    EXPECT_EQ(lines.Line(201).text, Repeat("y", 300));
    PositionCursor cursor(text, Diagnostics::EditorRules(utf8));
    EXPECT_EQ(cursor.At(3), (SourcePosition{1, 1}));
    EXPECT_EQ(cursor.At(400 + 299), (SourcePosition{200, 299}));
    EXPECT_EQ(cursor.LineTextEnd(), 700u);
    EXPECT_EQ(cursor.NextLineStart(), 701u);
    EXPECT_EQ(cursor.At(702), (SourcePosition{201, 1}));
    EXPECT_EQ(cursor.NextLineStart(), 703u);
    EXPECT_EQ(cursor.At(703), (SourcePosition{202, 0}));
    EXPECT_EQ(cursor.LineTextEnd(), 703u);
    EXPECT_EQ(cursor.NextLineStart(), 703u);  // the last line
}

// Display columns as GCC and Emacs count them: a tab to the next multiple of 8 from wherever it starts,
// a wide character 2, a combining mark 0, a byte of no valid sequence 1; counted from 1.
TEST(DisplayColumns, ExpandTabsAndCountWidths) {
    const std::string text = "\tx\n  \t\u00e9\u6f22\U0001F600e\u0301\xff\t!\n";
    struct Case {
        std::uint32_t index;
        SourcePosition position;
    };
    const std::vector<Case> cases = {
        {0, {1, 1}},   {1, {1, 9}},   {2, {1, 10}},   // "\tx": the tab reaches column 9
        {3, {2, 1}},   {5, {2, 3}},   {6, {2, 9}},    // two spaces, then a tab to the same stop
        {8, {2, 10}},  {11, {2, 12}}, {15, {2, 14}},  // é 1, 漢 2, 😀 2
        {16, {2, 15}}, {18, {2, 15}}, {19, {2, 16}},  // e 1, the combining mark 0, \xff 1
        {20, {2, 17}},                                // the tab after them all stops at 17
        {7, {2, 9}},                                  // inside "é": its start
    };
    const PositionRules display{.unit = ColumnUnit::Display};
    PositionCursor cursor(text, display);
    for (const Case& c : cases) {
        EXPECT_EQ(PositionOf(text, c.index, display), c.position) << "index " << c.index;
        EXPECT_EQ(cursor.At(c.index), c.position) << "walked to index " << c.index;
    }
    const LineIndex lines(text);
    EXPECT_EQ(lines.IndexAt({1, 8}, ColumnUnit::Display), 6u);   // 0-based column 8: after the tab
    EXPECT_EQ(lines.IndexAt({1, 10}, ColumnUnit::Display), 8u);  // inside 漢's two columns: its start
}

TEST(EditorPositions, LeaveTheLineFeedModeAsItWas) {
    const LineIndex lines("a\rb\r\nc", LineBreaks::LineFeed);
    EXPECT_EQ(lines.LineCount(), 2u);
    EXPECT_EQ(lines.Line(1).text, "a\rb");
    EXPECT_EQ(PositionOf("a\rb\r\nc", 5).line, 2u);
}

// The UTF-16 units of valid UTF-8 before `index`, counted from the bytes' shapes alone: every byte that
// starts a character is one unit, one of four bytes two; an index inside a character is its start.
std::uint32_t Utf16UnitsBefore(std::string_view text, std::uint32_t index) {
    const auto continues = [&text](std::uint32_t at) {
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    while (continues(index)) {
        --index;
    }
    std::uint32_t units = 0;
    for (std::uint32_t at = 0; at < index; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        units += continues(at) ? 0 : byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Long ASCII runs (past a word, and past the cursor's look ahead) between characters of every length and
// every kind of line break.
const std::string longRuns = Repeat("abcdefghij", 500) + "\u00e9\r\nx\U0001F600" + Repeat("yz\n", 5) + "\u20ac" +
                             Repeat("q", 9) + "\r" + "\U0001F600" + Repeat("r", 17);

// Without line breaks the whole text is one line, and a column is the offset from the text's start, in
// one walk or looked up alone; the line index finds each offset's byte again.
TEST(EditorPositions, WithoutLineBreaksAColumnIsAnOffsetFromTheStart) {
    const PositionRules offsets{Diagnostics::LineBreaks::None, utf16, 0};
    const LineIndex line(longRuns, LineBreaks::None);
    ASSERT_EQ(line.LineCount(), 1u);
    PositionCursor cursor(longRuns, offsets);
    for (std::uint32_t index = 0; index <= longRuns.size(); ++index) {
        const std::uint32_t expected = Utf16UnitsBefore(longRuns, index);
        ASSERT_EQ(cursor.At(index), (SourcePosition{0, expected})) << "walked to index " << index;
        if (index % 97 == 0 || index + 40 > longRuns.size()) {
            ASSERT_EQ(PositionOf(longRuns, index, offsets), (SourcePosition{0, expected})) << "index " << index;
        }
        const bool startsACharacter =
            index == longRuns.size() || (static_cast<unsigned char>(longRuns[index]) & 0xC0) != 0x80;
        if (startsACharacter) {
            ASSERT_EQ(line.IndexAt({0, expected}, utf16), index) << "index " << index;
        }
    }
}

// Passing over ASCII a word at a time changes no answer: a walk over long runs agrees with single
// lookups in every editor unit, and a column inside a run finds its byte.
TEST(EditorPositions, AWalkOverLongAsciiRunsAgreesWithSingleLookups) {
    const LineIndex lines(longRuns, LineBreaks::AnyBreak);
    for (const ColumnUnit unit : {utf8, utf16, utf32}) {
        PositionCursor cursor(longRuns, Diagnostics::EditorRules(unit));
        for (std::uint32_t index = 0; index <= longRuns.size(); ++index) {
            const SourcePosition walked = cursor.At(index);
            if (index % 61 == 0 || index + 60 > longRuns.size()) {
                ASSERT_EQ((LinePosition{walked.line, walked.column}), EditorPositionOf(longRuns, index, unit))
                    << "index " << index;
            }
        }
        EXPECT_EQ(lines.IndexAt({0, 4321}, unit), 4321u);
        EXPECT_EQ(lines.IndexAt({2, 1}, unit), longRuns.find("yz\n") + 4);  // the second line of "yz"
    }
}

struct InvalidCase {
    std::string bytes;
    std::size_t invalidLength;
};

// A bad sequence is replaced as far as it could still have become a valid one, and no further.
TEST(DecodeUtf8, MeasuresTheLongestStartOfAValidSequence) {
    const std::vector<InvalidCase> cases{
        {"\x80", 1},         {"\xC0\x80", 1},     {"\xF5\x80", 1},          // never a lead byte
        {"\xE0\x80\x80", 1}, {"\xED\xA0\x80", 1}, {"\xF4\x90\x80\x80", 1},  // overlong, surrogate, too high
        {"\xE1\x80", 2},     {"\xE1\x80x", 2},    {"\xF0\x90\x80x", 3},     // cut off by the end or a byte
        {"\xC3x", 1},
    };
    for (const InvalidCase& test : cases) {
        const Diagnostics::Utf8Sequence sequence = Diagnostics::DecodeUtf8(test.bytes, 0);
        EXPECT_EQ(sequence.length, 0u) << testing::PrintToString(test.bytes);
        EXPECT_EQ(sequence.invalidLength, test.invalidLength) << testing::PrintToString(test.bytes);
    }
    EXPECT_EQ(Diagnostics::DecodeUtf8("\xF0\x9F\x98\x80", 0).codePoint, 0x1F600u);
    EXPECT_EQ(Diagnostics::DecodeUtf8("\xF0\x9F\x98\x80", 0).length, 4u);
}

// On any bytes the same text as nlohmann-json's dump with its replacing handler, which its parser reads back.
TEST(JsonString, MatchesNlohmannJsonOnAnyBytes) {
    // 38 bytes: the literal's 37 and its terminating NUL.
    static constexpr char alphabetBytes[] =
        "\x00\x01\x08\x09\x0A\x0C\x0D\x1F\x20\"\\/aZ\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2"
        "\xDF\xE0\xE1\xEC\xED\xEE\xEF\xF0\xF1\xF3\xF4\xF5\xFF";
    const std::string alphabet(alphabetBytes, sizeof alphabetBytes);
    std::mt19937 random(7);
    for (int round = 0; round < 50000; ++round) {
        std::string bytes(random() % 12, '\0');
        for (char& c : bytes) {
            c = alphabet[random() % alphabet.size()];
        }
        std::string ours;
        Diagnostics::AppendJsonString(ours, bytes);
        const std::string theirs = nlohmann::json(bytes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        ASSERT_EQ(ours, theirs) << testing::PrintToString(bytes);
        ASSERT_EQ(nlohmann::json::parse(ours).dump(-1, ' ', false), ours);
    }
}

struct RenderCase {
    const char* name;
    std::string source;
    LexerError error;
    std::string expected;
};

std::vector<RenderCase> RenderCases() {
    const std::string longLine = "x = \"" + Repeat("a", 200);
    const std::string farLine = Repeat(" ", 70000) + "^";
    const std::string wideLine = Repeat("\xE6\x97\xA5", 60) + " ;" + Repeat("\t", 5) + Repeat("b", 200);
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
         "\\xEF\\xBB\\xBFx\n^~~~~~~~~~~~\n"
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

TEST(RenderDiagnostic, ShowsEachKindOfError) {
    for (const RenderCase& test : RenderCases()) {
        EXPECT_EQ(Diagnostics::RenderDiagnostic(test.source, test.error, "f.qz", false), test.expected) << test.name;
    }
}

// An error at the end of a line of 10 MB: an excerpt of it, and a message that quotes 32 bytes of the run.
TEST(RenderDiagnostic, StaysShortOnAHugeLine) {
    const std::string source = Repeat("a ", 5000000) + Repeat("=", 70000) + " 1";
    const std::string text = Diagnostics::RenderDiagnostic(
        source, {LexerError::UnknownSymbolOrOperand, 10000000, Repeat("=", 70000)}, "f.qz", false);
    EXPECT_EQ(text, "f.qz:1:10000001: error: unknown operator '" + Repeat("=", 32) + "...'\n..." + Repeat("a ", 20) +
                        Repeat("=", 60) + "...\n" + Repeat(" ", 43) + "^" + Repeat("~", 59) + "\n");
}

TEST(DescribeLexerError, QuotesAtMost32BytesCutAtACharacter) {
    const std::string wide = Repeat("\xE6\x97\xA5", 20);  // 60 bytes, three to a character
    EXPECT_EQ(Diagnostics::DescribeLexerError("", {LexerError::UnknownSymbolOrOperand, 0, wide}),
              "unknown operator '" + wide.substr(0, 30) + "...'");
    EXPECT_EQ(Diagnostics::DescribeLexerError("", {LexerError::UnknownSymbolOrOperand, 0, Repeat("+", 32)}),
              "unknown operator '" + Repeat("+", 32) + "'");
}

struct WidthCase {
    std::uint32_t codePoint;
    std::size_t width;
};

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
        EXPECT_EQ(Diagnostics::DisplayWidth(test.codePoint), test.width) << std::hex << test.codePoint;
    }
}

TEST(RenderDiagnostic, ColoursErrorAndCaretOnlyWhenAsked) {
    const LexerError error(LexerError::InvalidCharacter, 2);
    const std::string plain = Diagnostics::RenderDiagnostic("a ;", error, "f.qz", false);
    const std::string coloured = Diagnostics::RenderDiagnostic("a ;", error, "f.qz", true);
    EXPECT_EQ(plain.find('\033'), std::string::npos);
    EXPECT_NE(coloured.find("\033[1;31merror:\033[0m"), std::string::npos);
    EXPECT_NE(coloured.find("\n  \033[32m^\033[0m\n"), std::string::npos);
}

// Whatever an error claims, rendering stays inside the source and still says something sensible.
TEST(RenderDiagnostic, SurvivesErrorsThatDoNotFitTheSource) {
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
        EXPECT_EQ(text.rfind("f.qz:", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_NE(text.find('^'), std::string::npos) << text;
    }
    EXPECT_EQ(Diagnostics::RenderDiagnostic("ab", {LexerError::InvalidCharacter, 4000000000u}, "f.qz", false),
              "f.qz:1:3: error: invalid character at the end of the input\nab\n  ^\n");
    EXPECT_EQ(Diagnostics::RenderDiagnostic("a\xC3\xA9", {LexerError::InvalidCharacter, 2}, "f.qz", false),
              "f.qz:1:3: error: invalid character \\xA9\na\\xC3\\xA9\n     ^~~~\n");
}

TEST(RenderToolError, EscapesWhatCouldActOnTheTerminal) {
    EXPECT_EQ(Diagnostics::RenderToolError("qzlex", "/tmp/a\nb\x1B: Not a file", false),
              "qzlex: error: /tmp/a\\x0Ab\\x1B: Not a file\n");
    EXPECT_EQ(Diagnostics::RenderToolError("qzlex", "x", true), "qzlex: \033[1;31merror:\033[0m x\n");
}

}  // namespace
