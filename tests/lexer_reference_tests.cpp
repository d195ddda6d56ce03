// TokenizeFile compared with a plain reference scanner that follows the scan step by step:
// five flags, one start position, one byte of lookahead, '#' checked before anything else.
// It is slow and obvious on purpose; the lexer may be as clever as it likes as long as both agree.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LexerTestSupport.h"
#include "Process.h"
#include "lexer/Lexer.h"

namespace {

using namespace Vastrel::QZV::Lexer;
using Vastrel::Testing::Escape;

// Runs two scanners over the same source and requires equal results. ReferenceTokenize and
// LexerTokenize both reduce their result to an Outcome, which holds either a token list or the
// details of one failure. Coverage compares the two, reports the first differences in readable
// form and counts the cases the reference reached. InputSource supplies repeatable random sources,
// while other tests enumerate short sources exhaustively or read the example files.
struct Outcome {
    // Keeps the text as a string of its own, so that a result can be compared after the lexer's
    // tokens are gone.
    struct Item {
        Token::TokenType type;
        std::uint32_t index;
        std::uint32_t length;
        std::string text;  // the covered bytes, "<none>" for a token without text
    };

    // Selects the half that counts: tokens on success, and reason, index and info on failure.
    bool success = true;
    std::vector<Item> tokens;
    LexerError::Reason reason = LexerError::InvalidCharacter;
    std::uint32_t index = 0;
    std::string info;

    bool operator==(const Outcome& other) const {
        if (success != other.success) {
            return false;
        }
        // Tokens are not compared for a failure, so what was scanned before the error plays no
        // part.
        if (!success) {
            return reason == other.reason && index == other.index && info == other.info;
        }
        if (tokens.size() != other.tokens.size()) {
            return false;
        }
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const Item& a = tokens[i];
            const Item& b = other.tokens[i];
            if (a.type != b.type || a.index != b.index || a.length != b.length || a.text != b.text) {
                return false;
            }
        }
        return true;
    }
};

// Writes a token as name@index+length, followed by its text if it has one: the source x gives
// success: Token::Identifier@0+1 "x".
std::string ToString(const Outcome& outcome) {
    if (!outcome.success) {
        return std::string("failure ") + LexerErrorReasonName(outcome.reason) + " at " + std::to_string(outcome.index) +
               " info \"" + Escape(outcome.info) + "\"";
    }
    std::string text = "success:";
    for (const Outcome::Item& item : outcome.tokens) {
        text += std::string(" ") + TokenTypeName(item.type) + "@" + std::to_string(item.index) + "+" +
                std::to_string(item.length) + (item.text == "<none>" ? "" : " \"" + Escape(item.text) + "\"");
    }
    return text;
}

const std::string noText = "<none>";

// ---- the reference scanner ----

bool RefNumeric(char c) { return c >= '0' && c <= '9'; }
// Letters are ASCII only, with no digits or underscore, so a1 scans as the identifier a followed
// by the number 1.
bool RefAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool RefWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The equals sign counts as an operator character although Assign is in the Symbols class; that
// lets = and == be told apart as runs.
bool RefOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '='; }

// On false, type is left as it was, so the caller may use it only after true.
bool RefSymbol(char c, Token::TokenType& type) {
    switch (c) {
        case ',': type = Token::Comma; return true;
        case ':': type = Token::Colon; return true;
        case '[': type = Token::OpenBracket; return true;
        case ']': type = Token::CloseBracket; return true;
        case '{': type = Token::OpenBrace; return true;
        case '}': type = Token::CloseBrace; return true;
        case '(': type = Token::OpenParen; return true;
        case ')': type = Token::CloseParen; return true;
        case '<': type = Token::OpenCrocodile; return true;
        case '>': type = Token::CloseCrocodile; return true;
        default: return false;
    }
}

// Keys are complete runs. A run that is not listed fails as a whole and is not split, so =- is an
// error and not an assignment followed by a minus.
const std::map<std::string, Token::TokenType> refOperators = {
    {"+", Token::Add}, {"-", Token::Sub},  {"*", Token::Mul},    {"/", Token::Div},
    {"%", Token::Mod}, {"==", Token::Eql}, {"=", Token::Assign},
};

// The lookup is exact and case-sensitive: if is a keyword, while If is an identifier.
const std::map<std::string, Token::TokenType> refKeywords = {
    {"for", Token::For},          {"while", Token::While}, {"if", Token::If},
    {"elif", Token::ElseIf},      {"else", Token::Else},   {"return", Token::Return},
    {"func", Token::FunctionDef},
};

// The largest value an unsigned short can hold; a token of exactly this length is still accepted.
constexpr std::uint64_t refMaxLength = 65535;

// Starts from a fresh Outcome, so tokens collected before the error are dropped.
Outcome RefFailure(LexerError::Reason reason, std::uint32_t index, std::string info = "") {
    Outcome outcome;
    outcome.success = false;
    outcome.reason = reason;
    outcome.index = index;
    outcome.info = std::move(info);
    return outcome;
}

// Any error ends the scan at once, so the first one met from the left is the one reported. An
// empty source succeeds with no tokens, and no end-of-file token is added.
Outcome ReferenceTokenize(const std::string& source) {
    // Keeps the size within 32 bits, so that the cast below loses nothing and index + 1 cannot
    // wrap.
    if (source.size() >= (std::uint64_t{1} << 32)) {
        return RefFailure(LexerError::SourceTooLarge, 0);
    }
    const auto length = static_cast<std::uint32_t>(source.size());
    bool inStringLiteral = false;
    bool inIdentifier = false;
    bool inNumber = false;
    bool inOperator = false;
    bool inComment = false;
    // One start position serves all kinds of token, because a number, word or operator run is
    // closed before another kind can begin.
    std::uint32_t sectionStart = 0;
    Outcome outcome;

    const auto append = [&](Token::TokenType type, std::uint32_t start, std::uint32_t count, bool withText) {
        outcome.tokens.push_back({type, start, count, withText ? source.substr(start, count) : noText});
    };

    for (std::uint32_t index = 0; index < length; ++index) {
        const char current = source[index];
        // Past the end the lookahead is NUL, which is neither digit, letter nor operator, so a run
        // that reaches the last byte is closed there.
        const char next = index + 1 < length ? source[index + 1] : '\0';

        // This comes before the quote check, so a comment can begin inside a literal and hide its
        // closing quote: "#" ends as unterminated. In "a#b#c" the comment closes again, and the
        // token text is the whole a#b#c, because it is cut from the source by position. A comment
        // still open at the end is no error.
        if (current == '#') {
            inComment = !inComment;
            continue;
        }
        if (inComment) {
            continue;
        }
        if (current == '"') {
            inStringLiteral = !inStringLiteral;
            if (inStringLiteral) {
                sectionStart = index;
            } else {
                // Leaves out both quotes: in "" they stand at 0 and 1, so the count is 1 - 0 - 1 =
                // 0.
                const std::uint32_t count = index - sectionStart - 1;
                if (count > refMaxLength) {
                    // The failure points at the opening quote, whereas a finished token starts one
                    // byte later.
                    return RefFailure(LexerError::TokenTooLong, sectionStart);
                }
                append(Token::StringLiteral, sectionStart + 1, count, true);
            }
            continue;
        }
        if (inStringLiteral) {
            continue;
        }
        if (RefNumeric(current)) {
            if (!inNumber) {
                sectionStart = index;
            }
            inNumber = true;
            // The token is closed on its last digit, not on the byte after it, so that byte is
            // still scanned in its own right: 1a gives a number and then an identifier.
            if (!RefNumeric(next)) {
                const std::uint32_t count = index - sectionStart + 1;
                if (count > refMaxLength) {
                    return RefFailure(LexerError::TokenTooLong, sectionStart);
                }
                append(Token::NumLiteral, sectionStart, count, true);
                inNumber = false;
            }
            continue;
        }
        if (RefAlpha(current)) {
            if (!inIdentifier) {
                sectionStart = index;
            }
            inIdentifier = true;
            if (!RefAlpha(next)) {
                const std::uint32_t count = index - sectionStart + 1;
                if (count > refMaxLength) {
                    return RefFailure(LexerError::TokenTooLong, sectionStart);
                }
                // The lookup waits for the complete word, so a longer word that begins with for
                // stays an identifier. Keywords carry no text.
                const auto keyword = refKeywords.find(source.substr(sectionStart, count));
                if (keyword != refKeywords.end()) {
                    append(keyword->second, sectionStart, count, false);
                } else {
                    append(Token::Identifier, sectionStart, count, true);
                }
                inIdentifier = false;
            }
            continue;
        }
        if (RefOperator(current)) {
            if (!inOperator) {
                sectionStart = index;
            }
            inOperator = true;
            if (!RefOperator(next)) {
                inOperator = false;
                // For x=-1 the run is =- at index 1, and the failure carries that text as info. No
                // length check is needed here, since a run of more than two characters is not in
                // the table and fails anyway.
                const std::string run = source.substr(sectionStart, index - sectionStart + 1);
                const auto op = refOperators.find(run);
                if (op == refOperators.end()) {
                    return RefFailure(LexerError::UnknownSymbolOrOperand, sectionStart, run);
                }
                append(op->second, sectionStart, index - sectionStart + 1, false);
            }
            continue;
        }
        // Symbols are single bytes and never join: <= gives OpenCrocodile and then Assign.
        Token::TokenType symbol = Token::UNDEFINED;
        if (RefSymbol(current, symbol)) {
            append(symbol, index, 1, false);
            continue;
        }
        if (RefWhitespace(current)) {
            continue;
        }
        // What remains is a byte of no known kind, NUL included. The same byte inside a literal or
        // comment was skipped earlier.
        return RefFailure(LexerError::InvalidCharacter, index);
    }
    // Only a literal can still be open here, as the lookahead closes the other runs on their last
    // byte. The index is that of the opening quote.
    if (inStringLiteral) {
        return RefFailure(LexerError::UnterminatedStringLiteral, sectionStart);
    }
    return outcome;
}

// ---- the lexer under test, in the same form ----

Outcome LexerTokenize(const std::string& source) {
    auto result = TokenizeFile(source);
    Outcome outcome;
    // Error() is read on this path and Result() only after it, so each is asked for just in the
    // matching state.
    if (result.Failed()) {
        outcome.success = false;
        outcome.reason = result.Error().reason;
        outcome.index = result.Error().index;
        outcome.info = result.Error().info;
        return outcome;
    }
    for (const Token& token : result.Result()) {
        std::string text = noText;
        if (token.contents != nullptr) {
            // Exactly `length` bytes and a terminator; a missing terminator shows as a difference.
            text.assign(token.contents, token.length);
            // Reads one byte past the text, which relies on the token storing length + 1 bytes.
            if (token.contents[token.length] != '\0') {
                text += "<no terminator>";
            }
        }
        outcome.tokens.push_back({token.type, token.index, token.length, text});
    }
    return outcome;
}

// ---- inputs ----

struct WeightedBytes {
    // Bytes of one entry are equally likely among themselves.
    std::string bytes;
    // Relative share: the weights add up to 88, so letters come up in 30 of 88 picks.
    unsigned weight;
};

// Mostly the language's own characters, with the bytes that must fail mixed in rarely enough
// that many inputs get far or succeed.
const std::vector<WeightedBytes> alphabet = {
    {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", 30},
    {"0123456789", 14},
    {"+-*/%", 4},
    {"=", 5},
    {",:()[]{}<>", 10},
    {" ", 14},
    {"\t\n\r", 4},
    {"#", 2},
    {"\"", 2},
    {"_.;!^&|\f\v", 1},
    {"\x80\xC3\xA9\xFF", 1},
    {std::string(1, '\0'), 1},
};

// Includes pieces that must fail and pairs that change meaning when glued, such as = beside =, or
// a lone quote or # that affects what follows it.
const std::vector<std::string> pieces = {
    "for",  "while", "if",  "elif", "else", "return", "func", "true",  "x",         "If", "fib", "n",
    "0",    "12",    "007", "+",    "-",    "*",      "/",    "%",     "=",         "==", "=-",  "+/*",
    "(",    ")",     "[",   "]",    "{",    "}",      "<",    ">",     ",",         ":",  "\"",  "\"text\"",
    "\"\"", "#",     "# c", "#\"#", " ",    "  ",     "\n",   "\t",    "\r\n",      "^",  "_",   ".",
    "\xFF", "a1",    "1a",  "<=",   "ab#c", "x=-1",   "#x#",  "\"#\"", "\"a#b#c\"",
};

class InputSource {
public:
    // The seed fixes the whole sequence, so a mismatch appears again on the next run.
    explicit InputSource(std::uint32_t seed) : engine(seed) {
        for (const WeightedBytes& entry : alphabet) {
            totalWeight += entry.weight;
        }
    }

    // Gives 0 to bound - 1; bound must not be zero. The engine's output is defined by the C++
    // standard while that of the library's distributions is not, so the plain remainder keeps the
    // numbers the same across standard libraries.
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(engine() % bound); }

    char Byte() {
        // Walks the entries while subtracting their weights: a pick of 35 passes the letters, 35 -
        // 30 = 5, and lands in the digits, as 5 < 14.
        std::uint32_t pick = Below(totalWeight);
        for (const WeightedBytes& entry : alphabet) {
            if (pick < entry.weight) {
                return entry.bytes[Below(static_cast<std::uint32_t>(entry.bytes.size()))];
            }
            pick -= entry.weight;
        }
        // Not reached while totalWeight is the sum of the weights, since the pick is always below
        // it.
        return ' ';
    }

    std::string Bytes(std::uint32_t maxLength) {
        std::string text;
        // The + 1 makes maxLength itself possible; 0 gives an empty source.
        const std::uint32_t size = Below(maxLength + 1);
        for (std::uint32_t i = 0; i < size; ++i) {
            text += Byte();
        }
        return text;
    }

    // Whole pieces of the language glued together, sometimes with nothing between them.
    std::string Pieces(std::uint32_t maxPieces) {
        std::string text;
        const std::uint32_t count = Below(maxPieces + 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            text += pieces[Below(static_cast<std::uint32_t>(pieces.size()))];
            // A space follows two times out of three. Otherwise the next piece touches this one,
            // so that fo-like fragments, operators and digits can merge into longer runs.
            if (Below(3) != 0) {
                text += ' ';
            }
        }
        return text;
    }

    // A run or literal text near the largest token length, between short random parts.
    std::string LongToken() {
        // Sizes run from 65533 to 65538, so three of the six fit within the limit of 65535 and
        // three exceed it.
        const std::uint32_t size = 65533 + Below(6);
        std::string body;
        switch (Below(4)) {
            case 0: body = std::string(size, 'k'); break;
            case 1: body = std::string(size, '4'); break;
            case 2: body = "\"" + std::string(size, 'k') + "\""; break;
            // Hides a quote in a comment inside the literal. The three bytes #"# replace three
            // spaces, so the text is still exactly size bytes long.
            default: body = "\"" + std::string(size - 3, ' ') + "#\"#\""; break;
        }
        // The random neighbours can change the outcome: a letter next to the run of k makes it
        // longer, and a quote or # in front can swallow it.
        return Bytes(6) + body + Bytes(6);
    }

private:
    std::mt19937 engine;
    std::uint32_t totalWeight = 0;
};

// Counts how the inputs came out, so that a generator that stops reaching a case is noticed.
struct Coverage {
    // Keyed by the reference's result, so the counts describe the inputs even when the lexer
    // disagrees.
    std::map<std::string, unsigned> outcomes;
    unsigned mismatches = 0;

    void Check(const std::string& source) {
        const Outcome expected = ReferenceTokenize(source);
        const Outcome actual = LexerTokenize(source);
        ++outcomes[expected.success ? "success" : LexerErrorReasonName(expected.reason)];
        // The counter goes up only on a difference, and only the first five are printed. The
        // failure is non-fatal, so the remaining inputs still run and are counted.
        if (!(actual == expected) && ++mismatches <= 5) {
            ADD_FAILURE() << "source \"" << Escape(source.size() > 300 ? source.substr(0, 300) + "..." : source)
                          << "\" (" << source.size() << " bytes)\n  lexer:     " << ToString(actual).substr(0, 2000)
                          << "\n  reference: " << ToString(expected).substr(0, 2000);
        }
    }
};

TEST(ReferenceComparisonTests, WeightedRandomBytes) {
    InputSource input(20240601);
    Coverage coverage;
    for (int i = 0; i < 30000; ++i) {
        // Every tenth source may have up to 400 bytes; short ones are more likely to get through
        // without an invalid byte.
        coverage.Check(input.Bytes(i % 10 == 0 ? 400 : 60));
    }
    EXPECT_EQ(coverage.mismatches, 0u);
    // Indexing the map yields 0 for a case that never came up, so a missing case fails the
    // minimum. The seed is fixed, so these counts do not vary between runs.
    EXPECT_GE(coverage.outcomes["success"], 3000u);
    EXPECT_GE(coverage.outcomes["InvalidCharacter"], 1000u);
    EXPECT_GE(coverage.outcomes["UnknownSymbolOrOperand"], 1000u);
    EXPECT_GE(coverage.outcomes["UnterminatedStringLiteral"], 1000u);
}

TEST(ReferenceComparisonTests, RandomPiecesOfTheLanguage) {
    InputSource input(77);
    Coverage coverage;
    for (int i = 0; i < 30000; ++i) {
        // Whole words and literals reach keywords and closed strings far more often than single
        // random bytes do.
        coverage.Check(input.Pieces(12));
    }
    EXPECT_EQ(coverage.mismatches, 0u);
    EXPECT_GE(coverage.outcomes["success"], 3000u);
    EXPECT_GE(coverage.outcomes["InvalidCharacter"], 1000u);
    EXPECT_GE(coverage.outcomes["UnknownSymbolOrOperand"], 1000u);
    EXPECT_GE(coverage.outcomes["UnterminatedStringLiteral"], 1000u);
}

TEST(ReferenceComparisonTests, EveryShortSourceOverASmallAlphabet) {
    // The size of 14 is given explicitly and leaves out the literal's terminator; NUL is added
    // below as the fifteenth byte.
    const std::string letters("ai1=+-(< \n#\"^\xFF", 14);
    const std::string small = letters + std::string(1, '\0');
    Coverage coverage;
    std::string source;
    // All sources of up to four bytes.
    const auto extend = [&](const auto& self, std::size_t depth) -> void {
        // Checking before extending covers the empty source and visits each source once: 1 + 15 +
        // 225 + 3375 + 50625 = 54241 in all.
        coverage.Check(source);
        if (depth == 4) {
            return;
        }
        for (const char c : small) {
            source.push_back(c);
            // The lambda is handed itself as an argument, because a lambda with a deduced type
            // cannot name itself in its own body.
            self(self, depth + 1);
            // Restores the prefix, so one string serves the whole recursion.
            source.pop_back();
        }
    };
    extend(extend, 0);
    EXPECT_EQ(coverage.mismatches, 0u);
    // Counts the keys present, so no outcome may be looked up by index before this: that would add
    // an entry. Four bytes cannot make a token too long.
    EXPECT_EQ(coverage.outcomes.size(), 4u) << "success and the three reasons of short sources";
}

TEST(ReferenceComparisonTests, TokensNearTheLengthLimit) {
    InputSource input(4242);
    Coverage coverage;
    for (int i = 0; i < 60; ++i) {
        coverage.Check(input.LongToken());
    }
    EXPECT_EQ(coverage.mismatches, 0u);
    // Shows that sizes above the limit were really produced and not all lost to neighbouring
    // bytes.
    EXPECT_GE(coverage.outcomes["TokenTooLong"], 5u);
}

TEST(ReferenceComparisonTests, ExampleFiles) {
    const std::filesystem::path examples = std::filesystem::path(VASTREL_PROJECT_ROOT) / "examples";
    Coverage coverage;
    unsigned files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() == ".qz") {
            ++files;
            const std::string source = Vastrel::Testing::ReadFileBytes(entry.path());
            coverage.Check(source);
            // Check accepts two equal failures, so success has to be asked for separately.
            EXPECT_TRUE(ReferenceTokenize(source).success) << entry.path();
        }
    }
    // Without this minimum, a directory holding no matching files would pass with nothing
    // compared.
    EXPECT_GE(files, 2u);
    EXPECT_EQ(coverage.mismatches, 0u);
}

}  // namespace
