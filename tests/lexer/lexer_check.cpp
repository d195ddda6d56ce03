/*
 * Checks the lexer on short sources and two example programs. A source goes through TokenizeFile,
 * and the outcome is mostly reduced to a list of token types or to one error, which the helpers
 * compare with the expected value. Positions and contents are checked only in the tests that read
 * the tokens directly. The class membership tests use no source at all. The example programs are
 * opened by relative path, so the run depends on its working directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer/Lexer.h"
#include "util/FileRead.h"

namespace {

using namespace Vastrel;
using QZV::Lexer::LexerError;
using QZV::Lexer::Token;
using QZV::Lexer::TokenizeFile;
namespace TokenClass = QZV::Lexer::TokenClass;

// Drops index, length and contents, so that a whole token sequence can be compared, and printed on
// failure, as one vector.
std::vector<Token::TokenType> TypesOf(const std::vector<Token>& tokens) {
    std::vector<Token::TokenType> types;
    for (const Token& token : tokens) {
        types.push_back(token.type);
    }
    return types;
}

// Success is asserted before the result is read. A fatal failure returns from this helper only,
// which suffices while the call is the last statement of its test.
void ExpectTypes(const std::string& source, const std::vector<Token::TokenType>& expected) {
    auto result = TokenizeFile(source);
    ASSERT_TRUE(result.Success());
    EXPECT_EQ(TypesOf(result.Result()), expected);
}

// The index must be 0, so this suits only sources whose fault starts at the first byte. Leaving
// out info demands that the error carries none.
void ExpectFailure(const std::string& source, LexerError::Reason reason, const std::string& info = "") {
    auto result = TokenizeFile(source);
    ASSERT_TRUE(result.Failed());
    EXPECT_EQ(result.Error().reason, reason);
    EXPECT_EQ(result.Error().index, 0u);
    EXPECT_EQ(result.Error().info, info);
}

// Uses EXPECT with an explicit return, because the ASSERT macros return without a value and so
// need a void function. An unreadable file gives an empty list, which then fails the caller's
// comparison too.
std::vector<Token::TokenType> TypesOfExampleFile(const char* path) {
    auto file = Util::ReadFile(path);
    EXPECT_TRUE(file.Success()) << path;
    if (!file.Success()) {
        return {};
    }
    // Taken without asking Success(): an example that does not tokenize ends the run.
    auto tokens = TokenizeFile(file.Result());
    // The types are returned by value, so nothing refers to the tokens or the file text once both
    // are destroyed.
    return TypesOf(tokens.Result());
}

// The class is a template argument and the type an ordinary one. Each of the five classes is asked
// about at least one of its members.
TEST(LexerTests, ClassMembershipHolds) {
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Operator>(Token::Add));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Operator>(Token::Sub));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Operator>(Token::Mul));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Keyword>(Token::If));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Keyword>(Token::While));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::UserDefined>(Token::StringLiteral));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::UserDefined>(Token::NumLiteral));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Symbols>(Token::CloseBracket));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Symbols>(Token::Comma));
    EXPECT_TRUE(Token::IsTypeClass<TokenClass::Misc>(Token::End_of_file));
}

// The same ten types as above, each asked about a class other than its own, so a check that
// accepted everything would fail here.
TEST(LexerTests, ClassMembershipDoesNotHold) {
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Operator>(Token::StringLiteral));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Operator>(Token::End_of_file));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Operator>(Token::If));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Keyword>(Token::NumLiteral));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Keyword>(Token::Comma));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::UserDefined>(Token::Add));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::UserDefined>(Token::CloseBracket));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Symbols>(Token::While));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Symbols>(Token::Mul));
    EXPECT_FALSE(Token::IsTypeClass<TokenClass::Misc>(Token::Sub));
}

// Success with no tokens at all: an Token::End_of_file entry in the result would make the list
// differ.
TEST(LexerTests, EmptyInput) { ExpectTypes("", {}); }

TEST(LexerTests, SingleIdentifier) { ExpectTypes("hello", {Token::Identifier}); }

TEST(LexerTests, SingleNumber) { ExpectTypes("12345", {Token::NumLiteral}); }

TEST(LexerTests, SingleStringLiteral) {
    auto result = TokenizeFile("\"string literal\"");
    ASSERT_TRUE(result.Success());
    const auto& tokens = result.Result();
    // Asserted, since the lines below index the first element.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].type, Token::StringLiteral);
    // The index is 1 because the opening quote is not part of the token; the length of 14 counts
    // the text between the quotes.
    EXPECT_EQ(tokens[0].index, 1u);
    EXPECT_EQ(tokens[0].length, 14u);
    EXPECT_STREQ(tokens[0].contents, "string literal");
}

TEST(LexerTests, MultipleSymbolsAndOperators) { ExpectTypes("+ = (", {Token::Add, Token::Assign, Token::OpenParen}); }

TEST(LexerTests, WhileTrueTokenTest) {
    auto result = TokenizeFile("while (true)");
    ASSERT_TRUE(result.Success());
    const auto& tokens = result.Result();
    // "true" is expected as an identifier, not a keyword. The parentheses around the vector keep
    // the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(TypesOf(tokens), (std::vector{Token::While, Token::OpenParen, Token::Identifier, Token::CloseParen}));
    // The loop runs to tokens.size() but reads two arrays of four, so a different count has to
    // stop the test here.
    ASSERT_EQ(tokens.size(), 4u);
    // "while" covers bytes 0 to 4 and the space byte 5, so the parenthesis is at 6, "true" at 7 to
    // 10 and the closing one at 11.
    const unsigned starts[] = {0, 6, 7, 11};
    const unsigned lengths[] = {5, 1, 4, 1};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].index, starts[i]) << "token " << i;
        EXPECT_EQ(tokens[i].length, lengths[i]) << "token " << i;
    }
    EXPECT_STREQ(tokens[2].contents, "true");
}

// The reported index 0 is that of the opening quote, not of the end of the input where the closing
// one is found missing.
TEST(LexerTests, UnterminatedString) {
    ExpectFailure("\"This is supposed to be unterminated", LexerError::UnterminatedStringLiteral);
}

// The error is placed at the first of the three characters and carries no info, unlike the unknown
// operator below.
TEST(LexerTests, InvalidCharacter) { ExpectFailure("^^^", LexerError::InvalidCharacter); }

// The three characters are taken as one run, and the info holds all of it rather than the first
// character that does not fit.
TEST(LexerTests, InvalidOperand) { ExpectFailure("+/*", LexerError::UnknownSymbolOrOperand, "+/*"); }

// Two functions, of 18 and 33 tokens. The types fix the example's structure but not its names or
// numbers, which can change without touching this list.
TEST(LexerTests, ExampleFile_LawsOfMath) {
    const std::vector<Token::TokenType> expected{
        Token::FunctionDef, Token::OpenCrocodile,  Token::Identifier,  Token::CloseCrocodile,
        Token::Identifier,  Token::OpenParen,      Token::Identifier,  Token::Identifier,
        Token::Comma,       Token::Identifier,     Token::Identifier,  Token::CloseParen,
        Token::OpenBrace,   Token::Return,         Token::Identifier,  Token::Add,
        Token::Identifier,  Token::CloseBrace,     Token::FunctionDef, Token::OpenCrocodile,
        Token::Identifier,  Token::CloseCrocodile, Token::Identifier,  Token::OpenParen,
        Token::CloseParen,  Token::OpenBrace,      Token::Identifier,  Token::Identifier,
        Token::Assign,      Token::Identifier,     Token::OpenParen,   Token::NumLiteral,
        Token::Comma,       Token::NumLiteral,     Token::CloseParen,  Token::If,
        Token::OpenParen,   Token::Identifier,     Token::Eql,         Token::NumLiteral,
        Token::CloseParen,  Token::OpenBrace,      Token::Return,      Token::NumLiteral,
        Token::CloseBrace,  Token::Else,           Token::OpenBrace,   Token::Return,
        Token::NumLiteral,  Token::CloseBrace,     Token::CloseBrace,
    };
    // Guards the list itself: an entry lost or added while editing shows up here, before the file
    // is read.
    ASSERT_EQ(expected.size(), 51u);
    EXPECT_EQ(TypesOfExampleFile("examples/LawsOfMath.qz"), expected);
}

// Two functions, of 45 and 20 tokens. In the recursive calls the minus is expected as Token::Sub
// between an identifier and a number, not as part of the number.
TEST(LexerTests, ExampleFile_Fib) {
    const std::vector<Token::TokenType> expected{
        Token::FunctionDef,
        Token::OpenCrocodile,
        Token::Identifier,
        Token::CloseCrocodile,
        Token::Identifier,
        Token::OpenParen,
        Token::Identifier,
        Token::Identifier,
        Token::CloseParen,
        Token::OpenBrace,
        Token::If,
        Token::OpenParen,
        Token::Identifier,
        Token::Eql,
        Token::NumLiteral,
        Token::CloseParen,
        Token::OpenBrace,
        Token::Return,
        Token::NumLiteral,
        Token::CloseBrace,
        Token::If,
        Token::OpenParen,
        Token::Identifier,
        Token::Eql,
        Token::NumLiteral,
        Token::CloseParen,
        Token::OpenBrace,
        Token::Return,
        Token::NumLiteral,
        Token::CloseBrace,
        Token::Return,
        Token::Identifier,
        Token::OpenParen,
        Token::Identifier,
        Token::Sub,
        Token::NumLiteral,
        Token::CloseParen,
        Token::Add,
        Token::Identifier,
        Token::OpenParen,
        Token::Identifier,
        Token::Sub,
        Token::NumLiteral,
        Token::CloseParen,
        Token::CloseBrace,
        Token::FunctionDef,
        Token::OpenCrocodile,
        Token::Identifier,
        Token::CloseCrocodile,
        Token::Identifier,
        Token::OpenParen,
        Token::CloseParen,
        Token::OpenBrace,
        Token::Identifier,
        Token::Identifier,
        Token::Assign,
        Token::Identifier,
        Token::OpenParen,
        Token::NumLiteral,
        Token::CloseParen,
        Token::Return,
        Token::Identifier,
        Token::Eql,
        Token::NumLiteral,
        Token::CloseBrace,
    };
    // As in the test above, checks the hand-written list before the file; a change to the
    // example's token count needs both updated.
    ASSERT_EQ(expected.size(), 65u);
    EXPECT_EQ(TypesOfExampleFile("examples/Fib.qz"), expected);
}

}  // namespace
