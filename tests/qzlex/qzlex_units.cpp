// The pieces of qzlex on their own: the dump's escaping, the JSON texts and the reading of sources.

#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Process.h"
#include "SampleText.h"
#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "diagnostics/TerminalText.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "tools/Output.h"
#include "tools/SourceReader.h"
#include "util/FileRead.h"

namespace {

using namespace Vastrel;
using Diagnostics::PositionCursor;
using Diagnostics::SourcePosition;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;

using Testing::Repeat;
using Testing::WrappingSource;

// Collects what the output buffer hands on when the TokenizeSpans result is written as lines.
// DumpThroughLogStr builds the same text from owned tokens, so the two can be compared byte for
// byte. A failed tokenization is recorded but does not stop the helper, because ASSERT_TRUE cannot
// be used in a function that returns a value.
std::string Dump(const std::string& source) {
    auto tokens = QZV::Lexer::TokenizeSpans(source);
    EXPECT_TRUE(tokens.Success());
    std::string text;
    // The callback holds text by reference, so text is declared first and outlives the buffer.
    Qzlex::OutputBuffer out([&text](std::string_view piece) { text.append(piece); });
    Qzlex::AppendTokenLines(out, source, tokens.Result());
    // Lines may still sit in the buffer here; without the flush the returned text could lack its
    // end.
    out.Flush();
    return text;
}

// The dump as it is defined: each owned token's LogStr(), escaped and trimmed, after its padded position.
std::string DumpThroughLogStr(const std::string& source) {
    auto tokens = QZV::Lexer::TokenizeFile(source);
    EXPECT_TRUE(tokens.Success());
    PositionCursor cursor(source);
    std::vector<std::string> positions;
    std::size_t width = 0;
    for (const Token& token : tokens.Result()) {
        const SourcePosition position = cursor.At(token.index);
        positions.push_back(std::to_string(position.line) + ':' + std::to_string(position.column));
        // The padding depends on the widest position, so all positions are collected before the
        // first line is built.
        width = std::max(width, positions.back().size());
    }
    std::string text;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // With 10:4 as the widest position, 1:1 gets 4 - 3 + 2 = 3 spaces. The subtraction cannot
        // wrap, as width is at least the size of each entry.
        std::string line = positions[i] + std::string(width - positions[i].size() + 2, ' ');
        Diagnostics::AppendEscaped(line, tokens.Result()[i].LogStr());
        text += line.substr(0, line.find_last_not_of(' ') + 1) + '\n';
    }
    return text;
}

TEST(TokenLines, AreEachTokensLogStrOnEveryKindOfText) {
    // The sample with NUL bytes passes its length of 21, since a plain C string would end after
    // its first four bytes.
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
        EXPECT_EQ(Dump(source), DumpThroughLogStr(source)) << source.substr(0, 60);
    }
}

TEST(TokenLines, AlignPositionsEscapeControlBytesAndTrimPadding) {
    EXPECT_EQ(Dump("x\n\n\n\n\n\n\n\n\n  \"a\nb\r\t\x1B\\\" ("),
              "1:1   Token::Identifier         | \"x\"\n"
              "10:4  Token::StringLiteral      | \"a\\nb\\r\\t\\x1B\\\\\"\n"
              "11:8  Token::OpenParen          | EMPTY\n");
}

TEST(TokenLines, KeepValidUtf8AndEscapeTheRest) {
    EXPECT_EQ(Dump("\"\xC3\xA9\xFF\xC2\x85\""), "1:2  Token::StringLiteral      | \"\xC3\xA9\\xFF\\xC2\\x85\"\n");
    // The C++ literal is split after \xAE because the letter b is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(Dump("\"a\xE2\x80\xAE"
                   "b\xE2\x80\x8D\""),
              "1:2  Token::StringLiteral      | \"a<U+202E>b\xE2\x80\x8D\"\n");
}

TEST(JsonTextField, KeepsInvalidBytesInHex) {
    EXPECT_EQ(Qzlex::JsonTextField("text", "ab"), R"("text":"ab")");
    EXPECT_EQ(Qzlex::JsonTextField("text", std::string("a\0b", 3)), R"("text":"a\u0000b")");
    // The readable field gets U+FFFD for the bad byte, so the hex field carries all the original
    // bytes, the valid ones included.
    EXPECT_EQ(Qzlex::JsonTextField("text", "\xC3\xA9\xFF"),
              "\"text\":\"\xC3\xA9\xEF\xBF\xBD\",\"text_hex\":\"c3a9ff\"");
    // A surrogate is no valid UTF-8 either; the field must still parse.
    const auto field = nlohmann::json::parse('{' + Qzlex::JsonTextField("path", "\xED\xA0\x80") + '}');
    EXPECT_EQ(field.at("path_hex"), "eda080");
    EXPECT_NE(field.at("path").get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(Names, ComeFromTheTableBehindLogStr) {
    // The expected name is the first word of LogStr, so a type renamed in one place only would
    // fail here.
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

TEST(ReadSource, StopsAStreamJustPastTheLimitAndRefusesALargerFileFromItsSize) {
    // This device never ends, so the call returns only if the limit is checked while reading.
    EXPECT_EQ(Qzlex::ReadSource("/dev/zero", 1000).status, SourceFile::Status::TooLarge);
    const SourceFile empty = Qzlex::ReadSource("/dev/null", 1000);
    EXPECT_EQ(empty.status, SourceFile::Status::Read);
    EXPECT_EQ(empty.bytes.View(), "");

    const Testing::TempDir dir;
    Testing::WriteFileBytes(dir / "ten.qz", "0123456789");
    // The limit is inclusive: ten bytes are refused at 9 and read whole at 10.
    EXPECT_EQ(Qzlex::ReadSource((dir / "ten.qz").string(), 9).status, SourceFile::Status::TooLarge);
    const SourceFile exact = Qzlex::ReadSource((dir / "ten.qz").string(), 10);
    EXPECT_EQ(exact.status, SourceFile::Status::Read);
    EXPECT_EQ(exact.bytes.View(), "0123456789");
}

TEST(ReadSource, MapsSystemErrorsToTheLibrarysReasons) {
    using Util::FileReadError;
    EXPECT_EQ(Qzlex::ReasonForSystemError(ENOENT), FileReadError::FileNotFound);
    EXPECT_EQ(Qzlex::ReasonForSystemError(ENOTDIR), FileReadError::FileNotFound);
    EXPECT_EQ(Qzlex::ReasonForSystemError(EISDIR), FileReadError::NotAFile);
    EXPECT_EQ(Qzlex::ReasonForSystemError(EACCES), FileReadError::PermissionDenied);
    // An error without a closer reason, such as EIO, also becomes PermissionDenied.
    EXPECT_EQ(Qzlex::ReasonForSystemError(EIO), FileReadError::PermissionDenied);
    const SourceFile folder = Qzlex::ReadSource("/");
    EXPECT_EQ(folder.status, SourceFile::Status::Unreadable);
    EXPECT_EQ(folder.reason, FileReadError::NotAFile);
    // The message is the system's own text for the error, not a name of the library's reason.
    EXPECT_EQ(folder.Message(), "Is a directory");
}

}  // namespace
