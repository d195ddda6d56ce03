// The tokenizer at its edges: tables of sources with the tokens or the failure they give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "LexerTestSupport.h"
#include "lexer/Lexer.h"

namespace {

using namespace Vastrel::QZV::Lexer;
using namespace std::string_literals;
using Vastrel::Testing::Describe;
using Vastrel::Testing::Escape;

// One row entry of the success tables. The index counts bytes from the start of the source; for a
// string literal it points at the first byte after the opening quote, and the length leaves out
// both quotes. In the source "ab"cd, quotes included, the literal is at 1 with length 2 and cd is
// at 4.
struct Expected {
    Token::TokenType type;
    std::uint32_t index;
    std::uint16_t length;
    std::optional<std::string> text;  // absent: the token carries no text
};

// For tokens that carry text: identifiers, numbers and string literals. The length is written by
// hand beside the text and checked on its own, so the two must agree in each row. A text with a
// zero byte needs the s suffix, or the std::string would end at that byte.
Expected T(Token::TokenType type, std::uint32_t index, std::uint16_t length, std::string text) {
    return {type, index, length, std::move(text)};
}
// For operators, symbols and keywords. The absent text makes ExpectTokens demand a null contents
// pointer, not merely an empty text. The default length suits single-byte tokens; "==" passes 2
// and a keyword its number of letters.
Expected S(Token::TokenType type, std::uint32_t index, std::uint16_t length = 1) {
    return {type, index, length, std::nullopt};
}

struct SuccessCase {
    std::string source;
    std::vector<Expected> tokens;
};

// The info is the whole operator run for UnknownSymbolOrOperand and empty in the rows for the
// other reasons. The index is where the offending run or byte starts; for an unterminated literal
// that is its opening quote, one byte before the index a closed literal would have.
struct FailureCase {
    std::string source;
    LexerError::Reason reason;
    std::uint32_t index;
    std::string info;
};

// A failed ASSERT returns from this function alone, so ExpectAll still goes on to the next row;
// the trace then tells which source a failure belongs to.
void ExpectTokens(const SuccessCase& c) {
    SCOPED_TRACE("source \"" + Escape(c.source) + "\"");
    auto result = TokenizeFile(c.source);
    ASSERT_TRUE(result.Success()) << Describe(result.Error());
    const std::vector<Token>& tokens = result.Result();
    // The loop below indexes the expected tokens by the position of the actual ones, so it must
    // not start unless both lists are equally long.
    ASSERT_EQ(tokens.size(), c.tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const Expected& expected = c.tokens[i];
        // Comparing names makes a mismatch print as words. One side is turned into a std::string
        // so that the characters are compared and not two pointers.
        EXPECT_EQ(TokenTypeName(token.type), std::string(TokenTypeName(expected.type))) << "token " << i;
        EXPECT_EQ(token.index, expected.index) << "token " << i;
        EXPECT_EQ(token.length, expected.length) << "token " << i;
        if (expected.text) {
            ASSERT_NE(token.contents, nullptr) << "token " << i;
            // The text is built from pointer and length, so a zero byte inside a literal is
            // compared too. The next check reads one byte past the text, where a terminator must
            // stand; an empty literal therefore has non-null contents that point at a zero byte.
            EXPECT_EQ(std::string(token.contents, token.length), *expected.text) << "token " << i;
            EXPECT_EQ(token.contents[token.length], '\0') << "token " << i;
        } else {
            EXPECT_EQ(token.contents, nullptr) << "token " << i;
        }
    }
}

void ExpectFailure(const FailureCase& c) {
    SCOPED_TRACE("source \"" + Escape(c.source) + "\"");
    auto result = TokenizeFile(c.source);
    // Stops here when the source was accepted, before Error() is asked of a result that has none.
    ASSERT_TRUE(result.Failed());
    const LexerError& error = result.Error();
    EXPECT_STREQ(LexerErrorReasonName(error.reason), LexerErrorReasonName(c.reason));
    EXPECT_EQ(error.index, c.index);
    EXPECT_EQ(error.info, c.info);
}

void ExpectAll(const std::vector<SuccessCase>& cases) {
    for (const SuccessCase& c : cases) {
        ExpectTokens(c);
    }
}

// The rows choose the overload: one with a non-empty token list in second place can only become a
// SuccessCase, one with a reason there only a FailureCase.
void ExpectAll(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
        ExpectFailure(c);
    }
}

constexpr auto Id = Token::Identifier;
constexpr auto Num = Token::NumLiteral;
constexpr auto Str = Token::StringLiteral;

// There is no end token, so an empty or blank source gives an empty list. Skipped whitespace still
// counts in the index: five blank bytes before x put it at 5.
TEST(TokenizerTests, OnlyTheTokensFound) {
    ExpectAll({
        {"", {}},
        {"x", {T(Id, 0, 1, "x")}},
        {" \t\r\n", {}},
        {" \t\r\n x", {T(Id, 5, 1, "x")}},
        {"x\n", {T(Id, 0, 1, "x")}},
    });
}

// A backslash is an ordinary byte here. The row of quote, backslash, quote is a complete literal
// with a one-byte text, since nothing escapes the closing quote. Doubling a quote is no escape
// either: four quotes are two empty literals, at 1 and 3. A line break is kept as part of the
// text.
TEST(TokenizerTests, StringLiterals) {
    ExpectAll({
        {"\"\"", {T(Str, 1, 0, "")}},
        {"\"\"\"\"", {T(Str, 1, 0, ""), T(Str, 3, 0, "")}},
        {"\"a\nb\"", {T(Str, 1, 3, "a\nb")}},
        {"\"ab\"cd", {T(Str, 1, 2, "ab"), T(Id, 4, 2, "cd")}},
        {"ab\"cd\"", {T(Id, 0, 2, "ab"), T(Str, 3, 2, "cd")}},
        {"12\"x\"3", {T(Num, 0, 2, "12"), T(Str, 3, 1, "x"), T(Num, 5, 1, "3")}},
        {"\"if 1 == ( \"", {T(Str, 1, 10, "if 1 == ( ")}},
        {"\"^_;.!&|\\\t\r\f\v\"", {T(Str, 1, 12, "^_;.!&|\\\t\r\f\v")}},
        {"\"\\\"", {T(Str, 1, 1, "\\")}},
        {"\"a\0b\""s, {T(Str, 1, 3, "a\0b"s)}},
    });
}

// The tokenizer counts bytes, not characters, and does not ask for valid UTF-8: the four high
// bytes in the first row give a length of 4, although \x80 and \xFF form no character there.
// Outside literals and comments the same bytes are errors, and so is \x7F, which is plain ASCII.
TEST(TokenizerTests, HighBytesOnlyInsideLiteralsAndComments) {
    ExpectAll({
        {"\"\xC3\xA9\x80\xFF\"", {T(Str, 1, 4, "\xC3\xA9\x80\xFF")}},
        {"#\xC3\xA9 \xFF#x", {T(Id, 6, 1, "x")}},
    });
    ExpectAll({
        {"\xC3\xA9", LexerError::InvalidCharacter, 0, ""},
        {"ab\x80", LexerError::InvalidCharacter, 2, ""},
        {"a \xFF", LexerError::InvalidCharacter, 2, ""},
        {"\x7F", LexerError::InvalidCharacter, 0, ""},
    });
}

// One '#' opens a comment and the next one closes it; a line break does neither. In "#a\nb\n#c"
// the comment covers bytes 0 to 5 and leaves c at 6. A comment still open at the end of the source
// is no error, and whatever it holds, quotes and zero bytes included, gives no token.
TEST(TokenizerTests, CommentsToggle) {
    ExpectAll({
        {"a#b c#d", {T(Id, 0, 1, "a"), T(Id, 6, 1, "d")}},
        {"ab#c", {T(Id, 0, 2, "ab")}},
        {"x # y", {T(Id, 0, 1, "x")}},
        {"#", {}},
        {"##", {}},
        {"##x", {T(Id, 2, 1, "x")}},
        {"#a#b", {T(Id, 3, 1, "b")}},
        {"#\"#x", {T(Id, 3, 1, "x")}},
        {"#^ _ ; \0 .#x"s, {T(Id, 11, 1, "x")}},
        {"x = 1 # never closed ^ \"", {T(Id, 0, 1, "x"), S(Token::Assign, 2), T(Num, 4, 1, "1")}},
        {"#a\nb\n#c", {T(Id, 6, 1, "c")}},
    });
}

TEST(TokenizerTests, HashInsideLiteralStillToggles) {
    ExpectAll({
        {"\"a#b#c\"", {T(Str, 1, 5, "a#b#c")}},
        // The quote inside the comment neither closes nor opens.
        {"\"a#\"#b\"", {T(Str, 1, 5, "a#\"#b")}},
        {"\"#\"\"#\"", {T(Str, 1, 4, "#\"\"#")}},
    });
    // With an odd number of '#' in the literal, the comment is still open when the last quote
    // comes, and that quote closes nothing. In the first row the '#' at 2 hides the quote at 4, so
    // the literal that began at 0 runs to the end.
    ExpectAll({
        {"\"a#b\"", LexerError::UnterminatedStringLiteral, 0, ""},
        {"x \"#\"", LexerError::UnterminatedStringLiteral, 2, ""},
    });
}

// Letters, digits and operator characters form separate runs, so "x1" is an identifier and a
// number, and "-5" is a subtraction sign and a number. A comment also ends a run, and the parts
// are not joined across it: "=#x#=" is two assignments at 0 and 4, not one "==".
TEST(TokenizerTests, RunsEndAtTheFirstByteOfAnotherClass) {
    ExpectAll({
        {"x1", {T(Id, 0, 1, "x"), T(Num, 1, 1, "1")}},
        {"1x", {T(Num, 0, 1, "1"), T(Id, 1, 1, "x")}},
        {"abc123def", {T(Id, 0, 3, "abc"), T(Num, 3, 3, "123"), T(Id, 6, 3, "def")}},
        {"007", {T(Num, 0, 3, "007")}},
        {"a+b", {T(Id, 0, 1, "a"), S(Token::Add, 1), T(Id, 2, 1, "b")}},
        {"1+2", {T(Num, 0, 1, "1"), S(Token::Add, 1), T(Num, 2, 1, "2")}},
        {"a+", {T(Id, 0, 1, "a"), S(Token::Add, 1)}},
        {"+a", {S(Token::Add, 0), T(Id, 1, 1, "a")}},
        {"ab#x#cd", {T(Id, 0, 2, "ab"), T(Id, 5, 2, "cd")}},
        {"12#x#34", {T(Num, 0, 2, "12"), T(Num, 5, 2, "34")}},
        {"=#x#=", {S(Token::Assign, 0), S(Token::Assign, 4)}},
        {"+\"\"-", {S(Token::Add, 0), T(Str, 2, 0, ""), S(Token::Sub, 3)}},
        {"a(b)", {T(Id, 0, 1, "a"), S(Token::OpenParen, 1), T(Id, 2, 1, "b"), S(Token::CloseParen, 3)}},
        {"=(", {S(Token::Assign, 0), S(Token::OpenParen, 1)}},
        {"-5", {S(Token::Sub, 0), T(Num, 1, 1, "5")}},
        {"a\tb\rc\nd", {T(Id, 0, 1, "a"), T(Id, 2, 1, "b"), T(Id, 4, 1, "c"), T(Id, 6, 1, "d")}},
    });
}

// Neighbouring operator characters are gathered into one run, and that run is looked up whole; a
// single character or "==" is known. Spacing thus decides: "x = -1" is accepted while "x=-1" below
// is not. The crocodiles are outside this class, which is why "<=" gives two tokens instead of an
// unknown operator.
TEST(TokenizerTests, OperatorsAreMaximalRuns) {
    ExpectAll({
        {"+ - * / % == =",
         {S(Token::Add, 0), S(Token::Sub, 2), S(Token::Mul, 4), S(Token::Div, 6), S(Token::Mod, 8),
          S(Token::Eql, 10, 2), S(Token::Assign, 13)}},
        {"==", {S(Token::Eql, 0, 2)}},
        {"a==b", {T(Id, 0, 1, "a"), S(Token::Eql, 1, 2), T(Id, 3, 1, "b")}},
        {"a = = b", {T(Id, 0, 1, "a"), S(Token::Assign, 2), S(Token::Assign, 4), T(Id, 6, 1, "b")}},
        {"x = -1", {T(Id, 0, 1, "x"), S(Token::Assign, 2), S(Token::Sub, 4), T(Num, 5, 1, "1")}},
        {"a <= b", {T(Id, 0, 1, "a"), S(Token::OpenCrocodile, 2), S(Token::Assign, 3), T(Id, 5, 1, "b")}},
        {"a>=b", {T(Id, 0, 1, "a"), S(Token::CloseCrocodile, 1), S(Token::Assign, 2), T(Id, 3, 1, "b")}},
        {"a==", {T(Id, 0, 1, "a"), S(Token::Eql, 1, 2)}},
    });
    // An unknown run is not split into known parts: "===" is not read as "==" and "=". The error
    // points at the first byte of the run, and its info repeats the run in full.
    ExpectAll({
        {"x=-1", LexerError::UnknownSymbolOrOperand, 1, "=-"},
        {"+/*", LexerError::UnknownSymbolOrOperand, 0, "+/*"},
        {"===", LexerError::UnknownSymbolOrOperand, 0, "==="},
        {"++", LexerError::UnknownSymbolOrOperand, 0, "++"},
        {"a += b", LexerError::UnknownSymbolOrOperand, 2, "+="},
        {"x = --5", LexerError::UnknownSymbolOrOperand, 4, "--"},
        {"a //", LexerError::UnknownSymbolOrOperand, 2, "//"},
        {"1 %=", LexerError::UnknownSymbolOrOperand, 2, "%="},
        {"==1 =+", LexerError::UnknownSymbolOrOperand, 4, "=+"},
    });
}

// Unlike operator characters, each of these bytes is a token by itself, so "((" needs no space
// between its parts and a row of ten gives ten tokens.
TEST(TokenizerTests, SymbolsNeverCombine) {
    ExpectAll({
        {"[ ]", {S(Token::OpenBracket, 0), S(Token::CloseBracket, 2)}},
        {"((", {S(Token::OpenParen, 0), S(Token::OpenParen, 1)}},
        {",:()[]{}<>",
         {S(Token::Comma, 0), S(Token::Colon, 1), S(Token::OpenParen, 2), S(Token::CloseParen, 3),
          S(Token::OpenBracket, 4), S(Token::CloseBracket, 5), S(Token::OpenBrace, 6), S(Token::CloseBrace, 7),
          S(Token::OpenCrocodile, 8), S(Token::CloseCrocodile, 9)}},
        {"<>", {S(Token::OpenCrocodile, 0), S(Token::CloseCrocodile, 1)}},
    });
}

// The whole letter run is compared, with case, so "elseif" and "fork" stay identifiers although
// they begin with a keyword. A digit ends the run, which makes "if1" a keyword followed by a
// number. A comment splits it too: "i#x#f" is two identifiers and no "if".
TEST(TokenizerTests, KeywordsAreWholeRunsWithExactCase) {
    ExpectAll({
        {"for while if elif else return func",
         {S(Token::For, 0, 3), S(Token::While, 4, 5), S(Token::If, 10, 2), S(Token::ElseIf, 13, 4),
          S(Token::Else, 18, 4), S(Token::Return, 23, 6), S(Token::FunctionDef, 30, 4)}},
        {"If While", {T(Id, 0, 2, "If"), T(Id, 3, 5, "While")}},
        {"FOR Func RETURN iF eLse",
         {T(Id, 0, 3, "FOR"), T(Id, 4, 4, "Func"), T(Id, 9, 6, "RETURN"), T(Id, 16, 2, "iF"), T(Id, 19, 4, "eLse")}},
        {"elif", {S(Token::ElseIf, 0, 4)}},
        {"else if", {S(Token::Else, 0, 4), S(Token::If, 5, 2)}},
        {"elseif", {T(Id, 0, 6, "elseif")}},
        {"fork iff elsif funcs returned true",
         {T(Id, 0, 4, "fork"), T(Id, 5, 3, "iff"), T(Id, 9, 5, "elsif"), T(Id, 15, 5, "funcs"),
          T(Id, 21, 8, "returned"), T(Id, 30, 4, "true")}},
        {"if1", {S(Token::If, 0, 2), T(Num, 2, 1, "1")}},
        {"1if", {T(Num, 0, 1, "1"), S(Token::If, 1, 2)}},
        {"func(", {S(Token::FunctionDef, 0, 4), S(Token::OpenParen, 4)}},
        {"if#x#if", {S(Token::If, 0, 2), S(Token::If, 5, 2)}},
        {"i#x#f", {T(Id, 0, 1, "i"), T(Id, 4, 1, "f")}},
        {"\"while\"", {T(Str, 1, 5, "while")}},
    });
}

// Form feed and vertical tab are not whitespace here, and '_' is not a letter. The error index is
// that of the first invalid byte: "3.5" fails at 1, and "a != b" at the '!', before the '='
// matters.
TEST(TokenizerTests, InvalidCharacters) {
    ExpectAll({
        {"^^^", LexerError::InvalidCharacter, 0, ""},
        {"3.5", LexerError::InvalidCharacter, 1, ""},
        {"my_var", LexerError::InvalidCharacter, 2, ""},
        {"a\fb", LexerError::InvalidCharacter, 1, ""},
        {"a\vb", LexerError::InvalidCharacter, 1, ""},
        {"abc ^", LexerError::InvalidCharacter, 4, ""},
        {"a\0b"s, LexerError::InvalidCharacter, 1, ""},
        {"\0"s, LexerError::InvalidCharacter, 0, ""},
        {"x = 1;", LexerError::InvalidCharacter, 5, ""},
        {"a != b", LexerError::InvalidCharacter, 2, ""},
    });
    // Each byte is put after "a ", so the expected index is 2 for all of them.
    for (const char c : "_.;!&|^@$?'\\~`\x01\x1B"s) {
        ExpectFailure({std::string("a ") + c, LexerError::InvalidCharacter, 2, ""});
    }
}

// The index names the opening quote, not the end of the source where the lack shows. In the fourth
// row the first literal closes at 2, and the quote at 3 opens another that stays open. Inside an
// unclosed literal, bytes such as '^' or \xFF are not reported as invalid.
TEST(TokenizerTests, UnterminatedLiterals) {
    ExpectAll({
        {"\"This is supposed to be unterminated", LexerError::UnterminatedStringLiteral, 0, ""},
        {"\"", LexerError::UnterminatedStringLiteral, 0, ""},
        {"x \"abc", LexerError::UnterminatedStringLiteral, 2, ""},
        {"\"a\"\"", LexerError::UnterminatedStringLiteral, 3, ""},
        {"\"^ \xFF\0"s, LexerError::UnterminatedStringLiteral, 0, ""},
    });
}

// Position in the source decides which error is reported, not its kind. In the first row the '^'
// at 6 is reported and the lone quote at 8 is not.
TEST(TokenizerTests, FirstErrorWins) {
    ExpectAll({
        {"\"abc\" ^ \"", LexerError::InvalidCharacter, 6, ""},
        {"^ \"", LexerError::InvalidCharacter, 0, ""},
        {"+- ^", LexerError::UnknownSymbolOrOperand, 0, "+-"},
        {"^ +-", LexerError::InvalidCharacter, 0, ""},
        {"a +- \"", LexerError::UnknownSymbolOrOperand, 2, "+-"},
        // The run's text is complete before it is looked up, so an invalid byte after it comes second.
        {"+-^", LexerError::UnknownSymbolOrOperand, 0, "+-"},
    });
}

// Sources around the largest length a token can hold.
constexpr std::size_t maxLength = 65535;

// The index is where the body starts, so for a literal the prefix has to end with the opening
// quote. The token is searched for by that index because the prefix and suffix may add tokens of
// their own. The body must hold no zero byte, since its length is also measured with strlen.
void ExpectSingleLongToken(const std::string& prefix, const std::string& body, const std::string& suffix,
                           Token::TokenType type, std::uint32_t index) {
    auto result = TokenizeFile(prefix + body + suffix);
    ASSERT_TRUE(result.Success()) << Describe(result.Error());
    const std::vector<Token>& tokens = result.Result();
    ASSERT_FALSE(tokens.empty());
    const auto token = std::find_if(tokens.begin(), tokens.end(), [&](const Token& t) { return t.index == index; });
    ASSERT_NE(token, tokens.end());
    EXPECT_EQ(token->type, type);
    EXPECT_EQ(token->length, body.size());
    ASSERT_NE(token->contents, nullptr);
    EXPECT_EQ(std::strlen(token->contents), body.size());
    // EXPECT_EQ would print both texts on a mismatch, each up to 65535 bytes long; a plain
    // condition keeps the report short.
    EXPECT_TRUE(std::string(token->contents) == body);
}

// The index is the start of the run or, for a literal, its opening quote. The info must be empty:
// the long text is not repeated there.
void ExpectTooLong(const std::string& source, std::uint32_t index) {
    auto result = TokenizeFile(source);
    ASSERT_TRUE(result.Failed());
    EXPECT_STREQ(LexerErrorReasonName(result.Error().reason), "TokenTooLong");
    EXPECT_EQ(result.Error().index, index);
    EXPECT_EQ(result.Error().info, "");
}

// Both sides of the limit: 65535 letters pass and 65536 fail. The latter would wrap to 0 in a
// 16-bit length, so a missing check would show as a token of length 0.
TEST(TokenLengthLimitTests, IdentifierRun) {
    ExpectSingleLongToken("", std::string(maxLength, 'a'), "", Id, 0);
    ExpectSingleLongToken("x = ", std::string(maxLength, 'Z'), "(", Id, 4);
    ExpectTooLong(std::string(maxLength + 1, 'a'), 0);
    ExpectTooLong("x = " + std::string(maxLength + 1, 'q') + "(", 4);
    ExpectTooLong("12 " + std::string(maxLength + 100, 'b'), 3);
}

TEST(TokenLengthLimitTests, DigitRun) {
    ExpectSingleLongToken("", std::string(maxLength, '7'), "", Num, 0);
    ExpectSingleLongToken("a ", std::string(maxLength, '0'), "b", Num, 2);
    ExpectTooLong(std::string(maxLength + 1, '1'), 0);
    ExpectTooLong("x=" + std::string(maxLength + 1, '9') + " ", 2);
}

// Here and below, a single leading character is a char, not a one-character string: g++ 12 warns falsely
// (-Wrestrict) on "x" + std::string&& in an optimised build.
TEST(TokenLengthLimitTests, StringLiteralText) {
    // The limit holds for the text without its quotes: this source is 65537 bytes long and still
    // passes.
    ExpectSingleLongToken("\"", std::string(maxLength, 's'), "\"", Str, 1);
    ExpectSingleLongToken("a \"", std::string(maxLength - 1, ' ') + "\n", "\" b", Str, 3);
    ExpectTooLong('"' + std::string(maxLength + 1, 's') + "\"", 0);
    ExpectTooLong("a \"" + std::string(maxLength + 1, 's') + "\" b", 2);
    // A comment inside the literal is part of its text and counts towards the length.
    ExpectSingleLongToken("\"", std::string(maxLength - 3, 's') + "#x#", "\"", Str, 1);
    // The '#' signs and what they enclose count: 65532 + 3 = 65535 just fits above, while 65533 +
    // 3 = 65536 does not.
    ExpectTooLong('"' + std::string(maxLength - 2, 's') + "#x#\"", 0);
}

// Two failures could apply to this literal, too long and not closed; the missing quote is the one
// reported.
TEST(TokenLengthLimitTests, UnclosedLongLiteralIsUnterminated) {
    ExpectFailure({"\"" + std::string(maxLength + 10, 's'), LexerError::UnterminatedStringLiteral, 0, ""});
}

// Operator runs are outside the length limit. They fail as unknown whatever their size, and the
// info holds the run uncut, here 65536 and 131070 bytes. Even a run of '=' alone is not taken
// apart into pairs of "==".
TEST(TokenLengthLimitTests, LongOperatorRunIsUnknown) {
    const std::string run(maxLength + 1, '+');
    ExpectFailure({"a " + run, LexerError::UnknownSymbolOrOperand, 2, run});
    const std::string equals(2 * maxLength, '=');
    ExpectFailure({equals + "b", LexerError::UnknownSymbolOrOperand, 0, equals});
}

// A run that is too long fails at its own start, ahead of an invalid byte behind it; the last case
// turns the order round and the '^' at 0 wins.
TEST(TokenLengthLimitTests, TooLongRunFailsBeforeALaterInvalidCharacter) {
    ExpectTooLong(std::string(maxLength + 1, 'a') + " ^", 0);
    ExpectTooLong("1 " + std::string(maxLength + 1, '5') + "^", 2);
    ExpectTooLong('"' + std::string(maxLength + 1, 's') + "\" ^ \"", 0);
    ExpectFailure({'^' + std::string(maxLength + 1, 'a'), LexerError::InvalidCharacter, 0, ""});
}

// The lambda hands out a copy of the tokens alone; the source and the tokenizer's result are both
// gone when the texts are read. The contents pointers must therefore stay valid without either.
// The token at 1 is the "=", which has no text to compare.
TEST(TokenizerTests, TokensOutliveTheSource) {
    auto result = [] {
        std::string source = "name = \"text\" 12";
        auto tokens = TokenizeFile(source);
        // Overwrites the source in place, so a token that pointed into it would show '!'
        // characters instead of its text.
        source.assign(source.size(), '!');
        return std::vector<Token>(tokens.Result());
    }();
    ASSERT_EQ(result.size(), 4u);
    EXPECT_STREQ(result[0].contents, "name");
    EXPECT_STREQ(result[2].contents, "text");
    EXPECT_STREQ(result[3].contents, "12");
}

}  // namespace
