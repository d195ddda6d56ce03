// The lexer on very large inputs: a 100 MiB program whose every token is known from the way it was
// written, inputs that are a single run, comment or open literal from end to end, and a million
// tiny tokens. Each must come back correct and within the test's time limit.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lexer/Lexer.h"

namespace {

using Vastrel::QZV::Lexer::LexerError;
using Vastrel::QZV::Lexer::Token;
using Vastrel::QZV::Lexer::TokenizeFile;

// The size_t operand keeps products such as 100 * mebibyte (104,857,600) in size_t arithmetic.
constexpr std::size_t mebibyte = std::size_t{1} << 20;

// What one token must look like after lexing; ExpectTokens compares these four fields with the
// real token.
struct ExpectedToken {
    Token::TokenType type;
    std::uint32_t index;
    std::uint16_t length;
    std::string text;  // for numbers, identifiers and literals
};

// Writes source text and, alongside, the tokens that the language's rules make of each piece.
class SourceWriter {
public:
    // A base of 0 gives positions within the written piece alone; a larger one shifts the expected
    // indexes to where the piece sits in the whole source.
    explicit SourceWriter(std::size_t base = 0) : base(base) {}

    // The token is recorded before its text is appended, because Position() is the current end of
    // the source. From base 0, "func", a space and "<" give indexes 0 and 5. Other types than
    // identifiers and numbers expect empty text.
    SourceWriter& Word(const std::string& text, Token::TokenType type) {
        const bool carriesText = type == Token::Identifier || type == Token::NumLiteral;
        tokens.push_back({type, Position(), Length(text), carriesText ? text : ""});
        source += text;
        return *this;
    }
    // A literal's index is the byte after its opening quote and its length leaves out both quotes:
    // "" written at 0 expects index 1 and length 0, though the source grows by two bytes. The text
    // is written without escaping, so it must hold no quote.
    SourceWriter& Literal(const std::string& text) {
        tokens.push_back({Token::StringLiteral, Position() + 1, Length(text), text});
        source += '"' + text + '"';
        return *this;
    }
    // Records no token, but moves the index of everything written afterwards.
    SourceWriter& Gap(const std::string& whitespaceOrComment) {
        source += whitespaceOrComment;
        return *this;
    }

    std::string source;
    std::vector<ExpectedToken> tokens;

private:
    // The cast keeps the exact value only while the whole source stays below 4 GiB.
    [[nodiscard]] std::uint32_t Position() const { return static_cast<std::uint32_t>(base + source.size()); }

    std::size_t base;  // where the text written here starts in the whole source
    // A text over 65535 bytes would wrap here, so pieces passed to Word and Literal must stay
    // shorter than that.
    static std::uint16_t Length(const std::string& text) { return static_cast<std::uint16_t>(text.size()); }
};

// One numbered copy of a small program; the number makes every copy's literals different.
void WriteCopy(SourceWriter& out, std::size_t number) {
    // The number is written four times, so copy 10 is four bytes longer than copy 9, and a copy's
    // start has to be summed from the sizes before it. The token count does not vary: every copy
    // makes 27.
    const std::string n = std::to_string(number);
    out.Gap("# copy " + n + " of the program, with \"quotes\" that open nothing #\n");
    out.Word("func", Token::FunctionDef).Gap(" ").Word("<", Token::OpenCrocodile);
    out.Word("int", Token::Identifier).Word(">", Token::CloseCrocodile).Gap(" ");
    out.Word("check", Token::Identifier).Word("(", Token::OpenParen).Word("int", Token::Identifier).Gap(" ");
    out.Word("n", Token::Identifier).Word(")", Token::CloseParen).Gap(" ").Word("{", Token::OpenBrace).Gap("\n\t");
    out.Word("if", Token::If).Gap(" ").Word("(", Token::OpenParen).Word("n", Token::Identifier).Gap(" ");
    out.Word("==", Token::Eql).Gap(" ").Word(n, Token::NumLiteral).Word(")", Token::CloseParen).Gap(" ");
    out.Word("{", Token::OpenBrace).Gap(" ").Word("return", Token::Return).Gap(" ");
    // The hash signs belong to the literal's text here, the mirror of the quotes inside the
    // comment at the top of the copy.
    out.Literal("copy " + n + " #in a comment#").Gap(" ").Word("}", Token::CloseBrace).Gap("\r\n\t");
    out.Word("return", Token::Return).Gap(" ").Word("n", Token::Identifier).Word("*", Token::Mul);
    out.Word(n, Token::NumLiteral).Word("%", Token::Mod).Word("7", Token::NumLiteral).Gap("\n");
    out.Word("}", Token::CloseBrace).Gap("\n");
}

// Compares actual[first, first + expected.size()) with expected.
void ExpectTokens(const std::vector<Token>& actual, const std::vector<ExpectedToken>& expected, std::size_t first = 0) {
    // Checked first so that the indexing below stays in range. Surplus tokens pass, so a caller
    // that wants an exact count compares the sizes itself.
    ASSERT_LE(first + expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Token& token = actual[first + i];
        const ExpectedToken& want = expected[i];
        // A token with null contents matches only an expectation without text.
        const bool same = token.type == want.type && token.index == want.index && token.length == want.length &&
                          (token.contents == nullptr ? want.text.empty() : want.text == token.contents);
        // The message, LogStr() included, is built only on a mismatch, which matters over millions
        // of tokens. The first mismatch leaves this function, not the calling test.
        ASSERT_TRUE(same) << "token " << i << " at " << token.index << ": " << token.LogStr() << "; expected type "
                          << want.type << " at " << want.index << ", length " << want.length << ", text " << want.text;
    }
}

TEST(LargeInputTests, HundredMebibyteProgramTokenizesExactly) {
    std::string source;
    std::size_t copies = 0;
    // Whole copies are added until the size is reached, so the source ends at a copy's end, at or
    // a little past 100 MiB.
    while (source.size() < 100 * mebibyte) {
        SourceWriter copy;
        WriteCopy(copy, copies++);
        source += copy.source;
    }
    auto result = TokenizeFile(source);
    ASSERT_TRUE(result.Success()) << "reason " << result.Error().reason << " at " << result.Error().index;
    const std::vector<Token>& tokens = result.Result();

    // The expected tokens are written again copy by copy, rather than held for the whole source.
    std::size_t base = 0;
    // Advances with base: copy 1 starts at token 27 and at the byte where copy 0 ended.
    std::size_t first = 0;
    for (std::size_t number = 0; number < copies; ++number) {
        SourceWriter copy(base);
        WriteCopy(copy, number);
        // Stops at the first copy that differs; otherwise one shifted token would make all the
        // later copies report as well.
        ASSERT_NO_FATAL_FAILURE(ExpectTokens(tokens, copy.tokens, first)) << "copy " << number;
        base += copy.source.size();
        first += copy.tokens.size();
    }
    // Catches extra tokens after the last copy, which ExpectTokens lets through.
    EXPECT_EQ(first, tokens.size());
}

struct SingleRunCase {
    const char* name;
    std::string source;
    LexerError::Reason reason;
    std::uint32_t index;
    bool infoIsTheSource;
};

// A run longer than a token can be ends the scan at its start; an operator run that is no operator
// is reported with its whole text.
TEST(LargeInputTests, InputsThatAreOneRunOrOneOpenLiteral) {
    const std::size_t size = 100 * mebibyte;
    // An error points at the start of the run, so 3 after "ok ", and for a literal at its opening
    // quote, not at the byte after it as a token's index does. The vector copies the cases out of
    // the initializer list, so for a moment fourteen strings of about 100 MiB exist.
    const std::vector<SingleRunCase> cases = {
        {"letters", std::string(size, 'q'), LexerError::TokenTooLong, 0, false},
        {"digits", std::string(size, '9'), LexerError::TokenTooLong, 0, false},
        {"operators", std::string(size, '='), LexerError::UnknownSymbolOrOperand, 0, true},
        {"letters after a word", "ok " + std::string(size, 'Z'), LexerError::TokenTooLong, 3, false},
        {"open literal", '"' + std::string(size, 'x'), LexerError::UnterminatedStringLiteral, 0, false},
        {"open literal of quotes in a comment", "\"#" + std::string(size, '"'), LexerError::UnterminatedStringLiteral,
         0, false},
        {"closed literal too long", '"' + std::string(size, 'x') + '"', LexerError::TokenTooLong, 0, false},
    };
    for (const SingleRunCase& c : cases) {
        auto result = TokenizeFile(c.source);
        ASSERT_TRUE(result.Failed()) << c.name;
        EXPECT_EQ(result.Error().reason, c.reason) << c.name;
        EXPECT_EQ(result.Error().index, c.index) << c.name;
        EXPECT_EQ(result.Error().info.size(), c.infoIsTheSource ? c.source.size() : 0) << c.name;
        // Compared as a bool so that a mismatch does not print 100 MiB of text.
        EXPECT_TRUE(!c.infoIsTheSource || result.Error().info == c.source) << c.name;
    }
}

TEST(LargeInputTests, RunsAndLiteralsOfTheLongestLength) {
    // 65535 is the largest length that 16 bits can hold; one byte more has to fail.
    const std::string letters(65535, 'w');
    for (const std::string& source : {letters, "1 " + std::string(65535, '0'), '"' + letters + '"'}) {
        auto result = TokenizeFile(source);
        ASSERT_TRUE(result.Success()) << source.substr(0, 8);
        const Token& last = result.Result().back();
        EXPECT_EQ(last.length, 65535);
        // The start works out as 0 for the letters, 2 for the zeros after "1 " and 1 for the
        // literal, where the closing quote is subtracted too.
        EXPECT_EQ(std::string(last.contents), source.substr(source.size() - 65535 - (source[0] == '"' ? 1 : 0), 65535));
    }
}

TEST(LargeInputTests, InputsThatAreAllComment) {
    const std::size_t size = 100 * mebibyte;
    std::string text(size, 'c');
    // As 97 % 5 is 2, successive steps pick entries 0, 2, 4, 1 and 3, so all five bytes get used.
    // None of them is a hash sign, which would end the comment early.
    for (std::size_t i = 0; i < size; i += 97) {
        text[i] = static_cast<char>("\"\n\x80\0_"[i % 5]);
    }
    // A comment left open at the end of the input, a closed one, and a closed one followed by an
    // open one: each is accepted and yields nothing.
    for (const std::string& source : {'#' + text, '#' + text + '#', '#' + text + "#   #" + text}) {
        auto result = TokenizeFile(source);
        ASSERT_TRUE(result.Success());
        EXPECT_TRUE(result.Result().empty());
    }
}

TEST(LargeInputTests, AMillionTinyTokens) {
    constexpr std::size_t count = 1'000'000;
    struct Pattern {
        std::string unit;  // repeated; every unit is tokens of one byte each, maybe with a space
        std::vector<Token::TokenType> types;
    };
    // The space in "a " keeps the letters from joining into one long identifier. Parentheses need
    // none, since each is a token by itself.
    const std::vector<Pattern> patterns = {
        {"(", {Token::OpenParen}},
        {"a ", {Token::Identifier}},
        {"1+", {Token::NumLiteral, Token::Add}},
        {"\"\"", {Token::StringLiteral}},
        {"x,", {Token::Identifier, Token::Comma}},
    };
    for (const Pattern& pattern : patterns) {
        SourceWriter out;
        // A unit adds one or two tokens, so each pattern stops at exactly a million.
        while (out.tokens.size() < count) {
            // The part index is kept apart from i, because a space has no entry in types and a
            // pair of quotes has one for two bytes.
            for (std::size_t i = 0, part = 0; i < pattern.unit.size(); ++i) {
                const char c = pattern.unit[i];
                if (c == ' ') {
                    out.Gap(" ");
                } else if (c == '"') {
                    out.Literal("");
                    // Literal writes both quotes, so the unit's closing quote is skipped.
                    ++i;
                    ++part;
                } else {
                    const Token::TokenType type = pattern.types[part++];
                    const std::string text(1, c);
                    out.Word(text, type);
                }
            }
        }
        auto result = TokenizeFile(out.source);
        ASSERT_TRUE(result.Success()) << pattern.unit;
        EXPECT_EQ(result.Result().size(), out.tokens.size());
        ExpectTokens(result.Result(), out.tokens);
    }
}

}  // namespace
