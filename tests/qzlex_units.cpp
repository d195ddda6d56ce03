// The pieces of qzlex on their own: positions, diagnostic rendering, the dump's escaping and the JSON texts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "tools/TokenDump.h"
#include "util/FileRead.h"

namespace {

using namespace Vastrel;
using Diagnostics::LineIndex;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Tabs, CR LF, a line of more than 65,535 bytes and more than 65,535 lines: where the reference's
// 16-bit fields wrap.
std::string WrappingSource() {
    return "func <int> main() {\r\n\tint x = 1\r\n\t\tif (x == 1) { return \"a\tb\" }\r\n" + Repeat(" ", 70000) +
           "far = 2 +\t3\r\n" + Repeat("\r\n", 70000) + "\tlate(x)\n" + Repeat(" ", 70000) + Repeat("y\t", 200) + "\n}";
}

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

TEST(LineIndex, AgreesWithTheReferenceAtEveryIndexOfASmallText) {
    const std::string source = "ab\n\r\n\tc\r\n\n\xC3\xA9x\n";
    const LineIndex lines(source);
    for (std::uint32_t index = 0; index <= source.size() + 2; ++index) {
        const Util::StringLocation reference = Util::GetLocationAtStringIndex(source, index);
        const SourcePosition expected{reference.line, reference.column};
        EXPECT_EQ(lines.At(index), expected) << "at index " << index;
        EXPECT_EQ(Diagnostics::PositionOf(source, index), expected) << "at index " << index;
    }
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
    EXPECT_EQ(Diagnostics::LineContaining(source, 6).text, "two");
    EXPECT_EQ(Diagnostics::LineContaining(source, 8).text, "two");  // its line feed
    EXPECT_EQ(Diagnostics::LineContaining(source, 1000).text, "last");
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
    return {
        {"PrintableInvalidCharacter",
         "x = a ^ b\n",
         {LexerError::InvalidCharacter, 6},
         "f.qz:1:7: error: invalid character '^'\nx = a ^ b\n      ^\n"},
        {"TabsKeptBeforeTheCaret",
         "a\n\tb\t ;\n",
         {LexerError::InvalidCharacter, 6},
         "f.qz:2:5: error: invalid character ';'\n\tb\t ;\n\t \t ^\n"},
        {"OneSpacePerUtf8Character",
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
         "f.qz:1:5: error: unterminated string literal\n" + longLine + "\n    ^" + std::string(80, '~') + "\n"},
        {"TokenTooLong",
         Repeat("a", 70000),
         {LexerError::TokenTooLong, 0},
         "f.qz:1:1: error: identifier too long: the limit is 65,535 bytes\n" + Repeat("a", 70000) + "\n^" +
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
         "f.qz:1:70001: error: invalid character '^'\n" + farLine + "\n" + farLine + "\n"},
    };
}

TEST(RenderDiagnostic, ShowsEachKindOfError) {
    for (const RenderCase& test : RenderCases()) {
        EXPECT_EQ(Diagnostics::RenderDiagnostic(test.source, test.error, "f.qz", false), test.expected) << test.name;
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

std::string Dump(const std::string& source) {
    auto tokens = QZV::Lexer::TokenizeFile(source);
    EXPECT_TRUE(tokens.Success());
    std::string text;
    Qzlex::OutputBuffer out([&text](std::string_view piece) { text.append(piece); });
    Qzlex::AppendTokenLines(out, tokens.Result(), LineIndex(source));
    out.Flush();
    return text;
}

TEST(TokenLines, AlignPositionsEscapeControlBytesAndTrimPadding) {
    EXPECT_EQ(Dump("x\n\n\n\n\n\n\n\n\n  \"a\nb\r\t\x1B\\\" ("),
              "1:1   Token::Identifier         | \"x\"\n"
              "10:4  Token::StringLiteral      | \"a\\nb\\r\\t\\x1B\\\\\"\n"
              "11:8  Token::OpenParen          | EMPTY\n");
}

TEST(TokenLines, KeepValidUtf8AndEscapeTheRest) {
    EXPECT_EQ(Dump("\"\xC3\xA9\xFF\xC2\x85\""), "1:2  Token::StringLiteral      | \"\xC3\xA9\\xFF\\xC2\\x85\"\n");
}

TEST(JsonTextField, KeepsInvalidBytesInHex) {
    EXPECT_EQ(Qzlex::JsonTextField("text", "ab"), R"("text":"ab")");
    EXPECT_EQ(Qzlex::JsonTextField("text", std::string("a\0b", 3)), R"("text":"a\u0000b")");
    EXPECT_EQ(Qzlex::JsonTextField("text", "\xC3\xA9\xFF"),
              "\"text\":\"\xC3\xA9\xEF\xBF\xBD\",\"text_hex\":\"c3a9ff\"");
    // A surrogate is no valid UTF-8 either; the field must still parse.
    const auto field = nlohmann::json::parse("{" + Qzlex::JsonTextField("path", "\xED\xA0\x80") + "}");
    EXPECT_EQ(field.at("path_hex"), "eda080");
    EXPECT_NE(field.at("path").get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
}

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
