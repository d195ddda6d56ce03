// The pull scanner and the span faces at their edges: tables of sources with every lexeme they give,
// each source scanned from a view inside a larger buffer whose other bytes must never be read.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LexerTestSupport.h"
#include "SampleText.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace {

using namespace Vastrel::QZV::Lexer;
using namespace std::string_literals;
using Vastrel::Testing::Describe;
using Vastrel::Testing::Escape;
using Vastrel::Testing::GuardedView;
using Vastrel::Testing::ScanAll;
using Kind = Lexeme::Kind;

constexpr auto Id = Token::Identifier;
constexpr auto Num = Token::NumLiteral;
constexpr auto Str = Token::StringLiteral;
constexpr auto Invalid = LexerError::InvalidCharacter;
constexpr auto Unknown = LexerError::UnknownSymbolOrOperand;
constexpr auto TooLong = LexerError::TokenTooLong;
constexpr auto Unterminated = LexerError::UnterminatedStringLiteral;

// The longest text a token may have. Lexeme lengths are 32 bits wide, so the tables can also
// expect larger ones: a literal at the limit covers 65535 + 2 bytes with its quotes.
constexpr std::uint32_t maxLength = 65535;

// The reason of a lexeme that is no error is meaningless; Describe leaves it out.
Lexeme Tok(Token::TokenType type, std::uint32_t index, std::uint32_t length = 1) {
    return {Kind::Token, type, Invalid, index, length};
}
// A comment lexeme covers its opening '#' and, when there is one, its closing '#'. The token type
// has no meaning for this kind and is left UNDEFINED.
Lexeme Com(std::uint32_t index, std::uint32_t length) {
    return {Kind::Comment, Token::UNDEFINED, Invalid, index, length};
}
// The length covers every byte the error takes up, because scanning resumes right behind it. The
// default suits a single invalid byte or a lone quote at the end of the source.
Lexeme Err(LexerError::Reason reason, std::uint32_t index, std::uint32_t length = 1) {
    return {Kind::Error, Token::UNDEFINED, reason, index, length};
}
// The end is an empty lexeme at the source's length. The cast loses nothing for the table sources,
// which are far below 2^32 bytes.
Lexeme EndOf(std::string_view source) {
    return {Kind::End, Token::UNDEFINED, Invalid, static_cast<std::uint32_t>(source.size()), 0};
}

// Some table sources are longer than 65535 bytes, so the trace shows the first 120 and then the
// full size, which tells apart long sources that begin alike.
std::string Shown(const std::string& source) {
    return "source \"" + Escape(source.size() > 120 ? source.substr(0, 120) + "..." : source) + "\" (" +
           std::to_string(source.size()) + " bytes)";
}

// The lexemes of a source before its End, which every case has at the source's length.
struct ScanCase {
    std::string source;
    std::vector<Lexeme> lexemes;
};

// Both sides are compared as descriptions, so a mismatch prints readable lexemes and the unused
// reason of those that are no error does not count.
void ExpectLexemes(const ScanCase& c) {
    SCOPED_TRACE(Shown(c.source));
    std::vector<Lexeme> expected = c.lexemes;
    expected.push_back(EndOf(c.source));
    // Around the view, bytes that would close a literal or extend a run if they were read; the view
    // at several distances from a 64-byte boundary, where a scan that works by blocks has its tails.
    const std::pair<char, std::size_t> placements[] = {{'"', 0}, {'a', 1}, {'#', 13}, {'7', 40}};
    for (const auto& [filler, misalignment] : placements) {
        SCOPED_TRACE("view " + std::to_string(misalignment) + " bytes past a 64-byte boundary");
        const GuardedView view(c.source, filler, misalignment);
        Scanner scanner(view.View());
        EXPECT_EQ(Describe(ScanAll(scanner, c.source.size())), Describe(expected));
        // Asking again after the end must give the same End at the same index, so a caller may
        // call Next() once too often without harm to the outcome.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Describe(scanner.Next()), Describe(EndOf(c.source))) << "after the end";
        }
    }
}

void ExpectAll(const std::vector<ScanCase>& cases) {
    for (const ScanCase& c : cases) {
        ExpectLexemes(c);
    }
}

// A literal's index is that of its opening quote, so it differs from the tables for TokenizeFile:
// "" is at 0 with length 2 here, but at 1 with length 0 there. In the row with 65535 digits, the
// run starts at 2 and the parenthesis follows at 65537.
const std::vector<ScanCase> tokenCases = {
    {"", {}},
    {" \t\r\n", {}},
    {"x", {Tok(Id, 0, 1)}},
    {"while (true)", {Tok(Token::While, 0, 5), Tok(Token::OpenParen, 6), Tok(Id, 7, 4), Tok(Token::CloseParen, 11)}},
    {"a==b", {Tok(Id, 0, 1), Tok(Token::Eql, 1, 2), Tok(Id, 3, 1)}},
    {"x = -1", {Tok(Id, 0, 1), Tok(Token::Assign, 2), Tok(Token::Sub, 4), Tok(Num, 5, 1)}},
    {"abc123def", {Tok(Id, 0, 3), Tok(Num, 3, 3), Tok(Id, 6, 3)}},
    {"if1 elif", {Tok(Token::If, 0, 2), Tok(Num, 2, 1), Tok(Token::ElseIf, 4, 4)}},
    {",:()[]{}<>",
     {Tok(Token::Comma, 0), Tok(Token::Colon, 1), Tok(Token::OpenParen, 2), Tok(Token::CloseParen, 3),
      Tok(Token::OpenBracket, 4), Tok(Token::CloseBracket, 5), Tok(Token::OpenBrace, 6), Tok(Token::CloseBrace, 7),
      Tok(Token::OpenCrocodile, 8), Tok(Token::CloseCrocodile, 9)}},
    // A literal's lexeme covers both quotes.
    {"\"\"", {Tok(Str, 0, 2)}},
    {"\"ab\"cd", {Tok(Str, 0, 4), Tok(Id, 4, 2)}},
    {"12\"x\"3", {Tok(Num, 0, 2), Tok(Str, 2, 3), Tok(Num, 5, 1)}},
    {"\"a\0\xFF\n\"x"s, {Tok(Str, 0, 6), Tok(Id, 6, 1)}},
    {std::string(maxLength, 'a'), {Tok(Id, 0, maxLength)}},
    {"x " + std::string(maxLength, '7') + "(", {Tok(Id, 0, 1), Tok(Num, 2, maxLength), Tok(Token::OpenParen, 65537)}},
    {"\"" + std::string(maxLength, 's') + "\"", {Tok(Str, 0, maxLength + 2)}},
};

// Here comments are lexemes of their own, where TokenizeFile leaves them out. Three '#' in a row
// are a closed comment of two bytes and an open one of a single byte. An open comment reaches to
// the end of the source and is still a Comment, not an Error. Comments have no length limit, as
// the last row shows with 70002 bytes.
const std::vector<ScanCase> commentCases = {
    {"#", {Com(0, 1)}},
    {"##", {Com(0, 2)}},
    {"###", {Com(0, 2), Com(2, 1)}},
    {"a#b c#d", {Tok(Id, 0, 1), Com(1, 5), Tok(Id, 6, 1)}},
    {"ab#c", {Tok(Id, 0, 2), Com(2, 2)}},
    {"x # y", {Tok(Id, 0, 1), Com(2, 3)}},
    {"x = 1 # never closed ^ \"", {Tok(Id, 0, 1), Tok(Token::Assign, 2), Tok(Num, 4, 1), Com(6, 18)}},
    {"#a\nb\n#c", {Com(0, 6), Tok(Id, 6, 1)}},
    {"#^ _ ; \0 .#x"s, {Com(0, 11), Tok(Id, 11, 1)}},
    {"#\"#x", {Com(0, 3), Tok(Id, 3, 1)}},
    {"if#x#if", {Tok(Token::If, 0, 2), Com(2, 3), Tok(Token::If, 5, 2)}},
    {"12#x#34", {Tok(Num, 0, 2), Com(2, 3), Tok(Num, 5, 2)}},
    {"==#x#==", {Tok(Token::Eql, 0, 2), Com(2, 3), Tok(Token::Eql, 5, 2)}},
    {"#" + std::string(70000, 'c') + "#a", {Com(0, 70002), Tok(Id, 70002, 1)}},
};

// A '#' inside a literal toggles comment mode there too, and a quote in comment mode closes nothing;
// the comment is part of the literal's text and no lexeme of its own.
const std::vector<ScanCase> literalCommentCases = {
    {"\"a#b#c\"", {Tok(Str, 0, 7)}},
    {"\"a#\"#b\"", {Tok(Str, 0, 7)}},
    {"\"#\"\"#\"", {Tok(Str, 0, 6)}},
    {"\"#\" \"#\" x", {Tok(Str, 0, 7), Tok(Id, 8, 1)}},
    {"\"a#b\"#\"", {Tok(Str, 0, 7)}},
    {"#\"#\"x\"", {Com(0, 3), Tok(Str, 3, 3)}},
    {"\"x\"#\"y\"#", {Tok(Str, 0, 3), Com(3, 5)}},
    {"\"a#b\"", {Err(Unterminated, 0, 5)}},
    {"x \"#\"", {Tok(Id, 0, 1), Err(Unterminated, 2, 3)}},
    {"\"a#b\"#", {Err(Unterminated, 0, 6)}},
};

// Neighbouring invalid bytes make one error over the whole run, so "^^^" has length 3 and the two
// bytes of \xC3\xA9 have length 2. The scanner then continues with the next byte: "a != b" still
// gives the assignment at 3 and the identifier at 5.
const std::vector<ScanCase> invalidCases = {
    {"^", {Err(Invalid, 0)}},
    {"^^^", {Err(Invalid, 0, 3)}},
    {"_.;!&|@$?'\\~`\x7F\x80\xFF\0\f\v\x01"s, {Err(Invalid, 0, 20)}},
    {"a^b", {Tok(Id, 0, 1), Err(Invalid, 1), Tok(Id, 2, 1)}},
    {"3.5", {Tok(Num, 0, 1), Err(Invalid, 1), Tok(Num, 2, 1)}},
    {"my_var", {Tok(Id, 0, 2), Err(Invalid, 2), Tok(Id, 3, 3)}},
    {"x = 1;", {Tok(Id, 0, 1), Tok(Token::Assign, 2), Tok(Num, 4, 1), Err(Invalid, 5)}},
    {"a != b", {Tok(Id, 0, 1), Err(Invalid, 2), Tok(Token::Assign, 3), Tok(Id, 5, 1)}},
    {"\xC3\xA9t\xC3\xA9", {Err(Invalid, 0, 2), Tok(Id, 2, 1), Err(Invalid, 3, 2)}},
    // Whitespace or a comment between invalid bytes makes two errors.
    {"^ ^", {Err(Invalid, 0), Err(Invalid, 2)}},
    {"^\r\n\t^", {Err(Invalid, 0), Err(Invalid, 4)}},
    {"^#c#^", {Err(Invalid, 0), Com(1, 3), Err(Invalid, 4)}},
    {"^##^", {Err(Invalid, 0), Com(1, 2), Err(Invalid, 3)}},
    {"^#", {Err(Invalid, 0), Com(1, 1)}},
    // Any other class ends the run, and scanning goes on with it.
    {"^\"x\"", {Err(Invalid, 0), Tok(Str, 1, 3)}},
    {"^+", {Err(Invalid, 0), Tok(Token::Add, 1)}},
    {"^(^", {Err(Invalid, 0), Tok(Token::OpenParen, 1), Err(Invalid, 2)}},
    {"^1^", {Err(Invalid, 0), Tok(Num, 1, 1), Err(Invalid, 2)}},
    {"^ \"", {Err(Invalid, 0), Err(Unterminated, 2)}},
    // An invalid run has no length limit.
    {std::string(70000, '^') + "a", {Err(Invalid, 0, 70000), Tok(Id, 70000, 1)}},
};

// The error covers the full operator run, and scanning resumes behind it: "x=-1" gives x, an error
// over bytes 1 and 2, then the number at 3. A comment ends the run, so in "%=#c#=" the last '=' is
// a valid assignment. A run above 65535 bytes is still unknown, not too long.
const std::vector<ScanCase> operatorCases = {
    {"x=-1", {Tok(Id, 0, 1), Err(Unknown, 1, 2), Tok(Num, 3, 1)}},
    {"+/*", {Err(Unknown, 0, 3)}},
    {"===", {Err(Unknown, 0, 3)}},
    {"a += b", {Tok(Id, 0, 1), Err(Unknown, 2, 2), Tok(Id, 5, 1)}},
    {"++ --", {Err(Unknown, 0, 2), Err(Unknown, 3, 2)}},
    {"+-^", {Err(Unknown, 0, 2), Err(Invalid, 2)}},
    {"^+-", {Err(Invalid, 0), Err(Unknown, 1, 2)}},
    {"+-\"s\"", {Err(Unknown, 0, 2), Tok(Str, 2, 3)}},
    {"*/(", {Err(Unknown, 0, 2), Tok(Token::OpenParen, 2)}},
    {"%=#c#=", {Err(Unknown, 0, 2), Com(2, 3), Tok(Token::Assign, 5)}},
    {"==1 =+", {Tok(Token::Eql, 0, 2), Tok(Num, 2, 1), Err(Unknown, 4, 2)}},
    {std::string(maxLength + 1, '+') + "a", {Err(Unknown, 0, maxLength + 1), Tok(Id, maxLength + 1, 1)}},
};

// The error reaches from the opening quote to the end of the source, so no other lexeme but the
// End can follow it. The last row is also over the length limit, and being unterminated takes
// precedence: 1 + 65545 bytes give the length maxLength + 11.
const std::vector<ScanCase> unterminatedCases = {
    {"\"", {Err(Unterminated, 0)}},
    {"x \"abc", {Tok(Id, 0, 1), Err(Unterminated, 2, 4)}},
    {"\"a\"\"", {Tok(Str, 0, 3), Err(Unterminated, 3)}},
    {"\"^ \xFF\0 x"s, {Err(Unterminated, 0, 7)}},
    {"\"" + std::string(maxLength + 10, 's'), {Err(Unterminated, 0, maxLength + 11)}},
};

// A too-long run is one error over the whole run; a too-long literal one error through its closing
// quote. Scanning goes on right after either.
const std::vector<ScanCase> tooLongCases = {
    {std::string(maxLength + 1, 'a'), {Err(TooLong, 0, maxLength + 1)}},
    {std::string(maxLength + 1, 'a') + "1", {Err(TooLong, 0, maxLength + 1), Tok(Num, maxLength + 1, 1)}},
    {"x " + std::string(maxLength + 1, '9') + " y",
     {Tok(Id, 0, 1), Err(TooLong, 2, maxLength + 1), Tok(Id, maxLength + 4, 1)}},
    {"12 " + std::string(maxLength + 100, 'b') + "^",
     {Tok(Num, 0, 2), Err(TooLong, 3, maxLength + 100), Err(Invalid, maxLength + 103)}},
    {std::string(maxLength + 1, '5') + std::string(maxLength + 1, 'q'),
     {Err(TooLong, 0, maxLength + 1), Err(TooLong, maxLength + 1, maxLength + 1)}},
    {"\"" + std::string(maxLength + 1, 's') + "\"x", {Err(TooLong, 0, maxLength + 3), Tok(Id, maxLength + 3, 1)}},
    {"\"" + std::string(maxLength + 1, 's') + "\" \"",
     {Err(TooLong, 0, maxLength + 3), Err(Unterminated, maxLength + 4)}},
    // A comment inside the literal counts towards its text.
    {"\"" + std::string(maxLength - 3, 's') + "#x#\"", {Tok(Str, 0, maxLength + 2)}},
    {"\"" + std::string(maxLength - 2, 's') + "#x#\"", {Err(TooLong, 0, maxLength + 3)}},
};

TEST(ScannerTests, TokensAndTheirSpans) { ExpectAll(tokenCases); }
TEST(ScannerTests, Comments) { ExpectAll(commentCases); }
TEST(ScannerTests, CommentsInsideLiteralsBelongToThem) { ExpectAll(literalCommentCases); }
TEST(ScannerTests, RecoveryAfterInvalidCharacters) { ExpectAll(invalidCases); }
TEST(ScannerTests, RecoveryAfterUnknownOperators) { ExpectAll(operatorCases); }
TEST(ScannerTests, UnterminatedLiteralRunsToTheEnd) { ExpectAll(unterminatedCases); }
TEST(ScannerTests, RecoveryAfterTooLongRunsAndLiterals) { ExpectAll(tooLongCases); }

// Gathers the sources without their expected lexemes, for the tests that hold the scanner and
// TokenizeSpans against TokenizeFile. A table that is not in the list below is left out of those
// comparisons.
std::vector<std::string> AllTableSources() {
    std::vector<std::string> sources;
    for (const auto* table : {&tokenCases, &commentCases, &literalCommentCases, &invalidCases, &operatorCases,
                              &unterminatedCases, &tooLongCases}) {
        for (const ScanCase& c : *table) {
            sources.push_back(c.source);
        }
    }
    return sources;
}

using Vastrel::Testing::FileOutcome;
using Vastrel::Testing::TokenizeFileOutcome;

// Gives each span as type, index and length, such as "2+1" after the type name for one byte at 2,
// so that differing lists print legibly.
std::vector<std::string> Describe(const std::vector<TokenSpan>& spans) {
    std::vector<std::string> texts;
    for (const TokenSpan& span : spans) {
        texts.push_back(std::string(TokenTypeName(span.type)) + " " + std::to_string(span.index) + "+" +
                        std::to_string(span.length));
    }
    return texts;
}

// The qualified call leaves this overload out of the lookup, so a LexerError cannot be turned into
// an optional and lead back here. Two absent errors compare as equal texts.
std::string Describe(const std::optional<LexerError>& error) {
    return error ? Vastrel::Testing::Describe(*error) : "no error";
}

// A token lexeme as TokenizeFile gives it: a literal without its quotes.
TokenSpan Narrowed(const Lexeme& lexeme) {
    // A literal that comes as a Token has both its quotes, since an unclosed one is an Error. Its
    // length is thus at least 2 and the subtraction cannot wrap: an empty literal at 0 with length
    // 2 becomes 1 with length 0.
    if (lexeme.type == Token::StringLiteral) {
        return {lexeme.type, lexeme.index + 1, lexeme.length - 2};
    }
    return {lexeme.type, lexeme.index, lexeme.length};
}

// The scanner reports an error and goes on, while TokenizeFile ends with the first one. This test
// reads the scanner's lexemes up to its first error and requires the same error and the same
// tokens from TokenizeFile.
TEST(ScannerTests, FirstErrorAndTheTokensBeforeItAreTokenizeFiles) {
    for (const std::string& source : AllTableSources()) {
        SCOPED_TRACE(Shown(source));
        const GuardedView view(source);
        Scanner scanner(view.View());
        std::vector<TokenSpan> tokens;
        std::optional<LexerError> firstError;
        for (const Lexeme& lexeme : ScanAll(scanner, source.size())) {
            if (lexeme.kind == Kind::Error) {
                // The lexeme holds positions but no text, so the conversion needs the same source
                // that was scanned.
                firstError = ToLexerError(view.View(), lexeme);
                break;
            }
            if (lexeme.kind == Kind::Token) {
                tokens.push_back(Narrowed(lexeme));
            }
        }
        const FileOutcome whole = TokenizeFileOutcome(source);
        EXPECT_EQ(Describe(firstError), Describe(whole.error));
        // To learn which tokens come before the error, the source is cut at the error's index and
        // tokenized again. For "a^b" the error is at 1, and the remaining "a" gives one
        // identifier. The cut source must itself be free of errors.
        const FileOutcome cut = firstError ? TokenizeFileOutcome(source.substr(0, firstError->index)) : whole;
        EXPECT_EQ(Describe(cut.error), "no error");
        EXPECT_EQ(Describe(tokens), Describe(cut.spans));
    }
}

// Goes past the first error and converts each one in a source. Rows without a third field expect
// an empty info; unknown operators alone carry text.
TEST(ScannerTests, ToLexerErrorOfEveryError) {
    // This literal is maxLength + 3 bytes with its quotes. In the last row a space follows, so the
    // z run starts at maxLength + 4; it is maxLength + 1 bytes long, and after one more space
    // "===" starts at 2 * maxLength + 6.
    const std::string longLiteral = "\"" + std::string(maxLength + 1, 's') + "\"";
    const struct {
        std::string source;
        std::vector<LexerError> errors;
    } cases[] = {
        {"a +- b ^", {{Unknown, 2, "+-"}, {Invalid, 7}}},
        {"x = 1 =- 2 *% ==", {{Unknown, 6, "=-"}, {Unknown, 11, "*%"}}},
        {"^^ \xFF", {{Invalid, 0}, {Invalid, 3}}},
        {"a\0=+ \"open"s, {{Invalid, 1}, {Unknown, 2, "=+"}, {Unterminated, 5}}},
        {longLiteral + " " + std::string(maxLength + 1, 'z') + " ===",
         {{TooLong, 0}, {TooLong, maxLength + 4}, {Unknown, 2 * maxLength + 6, "==="}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.source));
        const GuardedView view(c.source);
        Scanner scanner(view.View());
        std::vector<std::string> errors;
        for (const Lexeme& lexeme : ScanAll(scanner, c.source.size())) {
            if (lexeme.kind == Kind::Error) {
                errors.push_back(Vastrel::Testing::Describe(ToLexerError(view.View(), lexeme)));
            }
        }
        std::vector<std::string> expected;
        for (const LexerError& error : c.errors) {
            expected.push_back(Vastrel::Testing::Describe(error));
        }
        EXPECT_EQ(errors, expected);
    }
}

// Where char is signed, the values from 128 up turn negative in the cast and must still give
// UNDEFINED. So must whitespace, '#', operators and symbols: a type is given for the quote, digits
// and ASCII letters alone.
TEST(ScannerTests, RunTypeOfEveryByte) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        Token::TokenType expected = Token::UNDEFINED;
        if (c == '"') {
            expected = Str;
        } else if (c >= '0' && c <= '9') {
            expected = Num;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            expected = Id;
        }
        EXPECT_STREQ(TokenTypeName(RunTypeOf(c)), TokenTypeName(expected)) << "byte " << byte;
    }
}

// The '#' at 6 opens a comment inside the literal, so the quote at 8 closes nothing; the '#' at 9
// ends the comment and the quote at 10 ends the literal. The text is therefore bytes 5 to 9. The
// empty literal opens at 15 and has its span at 16 with length 0.
TEST(TokenizeSpansTests, LiteralSpansLeaveOutTheQuotes) {
    const std::string source = "x = \"a#b\"#\" 12 \"\"";
    const std::vector<TokenSpan> expected{{Id, 0, 1}, {Token::Assign, 2, 1}, {Str, 5, 5}, {Num, 12, 2}, {Str, 16, 0}};
    const GuardedView view(source);
    auto result = TokenizeSpans(view.View());
    ASSERT_TRUE(result.Success()) << Vastrel::Testing::Describe(result.Error());
    EXPECT_EQ(Describe(result.Result()), Describe(expected));
}

TEST(TokenizeSpansTests, BothOverloadsAreTokenizeFileOnEverySourceOfTheTables) {
    // One vector serves all sources, and it starts with a made-up span so that even the first
    // source meets a vector that is not empty.
    std::vector<TokenSpan> reused{{Token::Comma, 99, 9}};
    for (const std::string& source : AllTableSources()) {
        SCOPED_TRACE(Shown(source));
        const FileOutcome expected = TokenizeFileOutcome(source);
        const GuardedView view(source);

        auto fresh = TokenizeSpans(view.View());
        if (expected.error) {
            ASSERT_TRUE(fresh.Failed());
            EXPECT_EQ(Vastrel::Testing::Describe(fresh.Error()), Describe(expected.error));
        } else {
            ASSERT_TRUE(fresh.Success()) << Vastrel::Testing::Describe(fresh.Error());
            EXPECT_EQ(Describe(fresh.Result()), Describe(expected.spans));
        }

        // The vector still holds the previous source's spans; they must be gone.
        const std::optional<LexerError> error = TokenizeSpans(view.View(), reused);
        EXPECT_EQ(Describe(error), Describe(expected.error));
        // On an error this overload still leaves the tokens found before it in the vector. The
        // expected ones come from tokenizing the source cut at the error.
        const FileOutcome before = error ? TokenizeFileOutcome(source.substr(0, error->index)) : expected;
        EXPECT_EQ(Describe(reused), Describe(before.spans)) << "the tokens before the error";
    }
}

// Callers can keep one vector for many sources without a new allocation each time. The large
// source gives three tokens per repetition, 3000 in all, and the smaller ones that follow must fit
// in the storage it left.
TEST(TokenizeSpansTests, ReusedVectorKeepsItsStorage) {
    const std::string big = Vastrel::Testing::Repeat("name = 12 ", 1000);
    std::vector<TokenSpan> spans;
    EXPECT_EQ(TokenizeSpans(big, spans), std::nullopt);
    ASSERT_EQ(spans.size(), 3000u);
    const TokenSpan* storage = spans.data();

    // The error at 6 ends the tokenizing, so the three tokens before it are in the vector and b is
    // not.
    const std::optional<LexerError> error = TokenizeSpans("a = 1 ^ b", spans);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(Vastrel::Testing::Describe(*error), "InvalidCharacter at 6, info \"\"");
    EXPECT_EQ(Describe(spans), Describe(std::vector<TokenSpan>{{Id, 0, 1}, {Token::Assign, 2, 1}, {Num, 4, 1}}));
    EXPECT_EQ(TokenizeSpans("", spans), std::nullopt);
    EXPECT_TRUE(spans.empty());
    EXPECT_EQ(TokenizeSpans("x", spans), std::nullopt);
    EXPECT_EQ(Describe(spans), Describe(std::vector<TokenSpan>{{Id, 0, 1}}));
    // The address is unchanged only if the vector was emptied and refilled, not replaced by
    // another, on the failing and the empty source as well.
    EXPECT_EQ(spans.data(), storage) << "a smaller source reuses the vector's storage";
}

// A view of 2^32 bytes, reserved but never touched beyond its first page.
class HugeView : public ::testing::Test {
protected:
    // One more than the largest value of a 32-bit index, so this is the smallest size that must be
    // refused. The shift needs a size_t wider than 32 bits.
    static constexpr std::size_t size = std::size_t{1} << 32;

    void SetUp() override {
        // Untouched anonymous pages read as zero and take up no memory of their own, and
        // MAP_NORESERVE asks for no swap space to be set aside. The mapping thus costs mainly
        // address space.
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // MAP_FAILED is not a null pointer. The skip returns before bytes is set, so TearDown,
        // which runs after a skipped SetUp too, finds null and unmaps nothing.
        if (mapped == MAP_FAILED) {
            GTEST_SKIP() << "cannot reserve 4 GiB of address space";
        }
        // An invalid byte, then a space, so that the invalid run (the zero bytes after it would
        // continue it) is one byte long.
        bytes = static_cast<char*>(mapped);
        bytes[0] = '^';
        bytes[1] = ' ';
    }
    void TearDown() override {
        if (bytes != nullptr) {
            munmap(bytes, size);
        }
    }

    char* bytes = nullptr;
};

// The refusal has length 0 at index 0, since a 32-bit length cannot express the size of the
// source. After it the scanner goes straight to the End instead of trying the content.
TEST_F(HugeView, SourceOf2To32BytesIsOneErrorThenTheEnd) {
    const std::string_view source(bytes, size);
    Scanner scanner(source);
    const Lexeme tooLarge = scanner.Next();
    EXPECT_EQ(Describe(tooLarge), Describe(Err(LexerError::SourceTooLarge, 0, 0)));
    EXPECT_EQ(Vastrel::Testing::Describe(ToLexerError(source, tooLarge)), "SourceTooLarge at 0, info \"\"");
    for (int i = 0; i < 3; ++i) {
        const Lexeme end = scanner.Next();
        // Kind and length are checked without the index: EndOf cannot serve here, because its cast
        // would turn 2^32 into 0.
        EXPECT_EQ(end.kind, Kind::End) << Describe(end);
        EXPECT_EQ(end.length, 0u);
    }

    auto fresh = TokenizeSpans(source);
    ASSERT_TRUE(fresh.Failed());
    EXPECT_EQ(Vastrel::Testing::Describe(fresh.Error()), "SourceTooLarge at 0, info \"\"");
    // Filled beforehand to show that the vector is emptied even when the source is refused for its
    // size.
    std::vector<TokenSpan> spans{{Id, 0, 1}};
    const std::optional<LexerError> error = TokenizeSpans(source, spans);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(Vastrel::Testing::Describe(*error), "SourceTooLarge at 0, info \"\"");
    EXPECT_TRUE(spans.empty());
}

// The largest size accepted, 2^32 - 1. The invalid byte at 0 is reported in place of
// SourceTooLarge, which shows that the content was looked at.
TEST_F(HugeView, SourceOneByteShorterIsScanned) {
    const std::string_view source(bytes, size - 1);
    Scanner scanner(source);
    EXPECT_EQ(Describe(scanner.Next()), Describe(Err(Invalid, 0, 1)));
    auto fresh = TokenizeSpans(source);
    ASSERT_TRUE(fresh.Failed());
    EXPECT_EQ(Vastrel::Testing::Describe(fresh.Error()), "InvalidCharacter at 0, info \"\"");
}

}  // namespace
