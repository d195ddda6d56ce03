// TokenizeFile compared with a plain reference scanner that follows the scan step by step:
// five flags, one start position, one byte of lookahead, '#' checked before anything else.
// It is slow and obvious on purpose; the lexer may be as clever as it likes as long as both agree.
// The pull scanner is compared in the same way with a second plain scanner that reads one whole
// lexeme at a time, and TokenizeSpans with TokenizeFile, on the same generated inputs.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "LexerTestSupport.h"
#include "Process.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace {

using namespace Vastrel::QZV::Lexer;
using Vastrel::Testing::Escape;

// The common form into which the reference scanner, TokenizeFile and both forms of TokenizeSpans
// are converted, so that one equality and one printer serve them all. It owns its texts, so it can
// be compared after the lexer's own result has gone.
struct Outcome {
    struct Item {
        Token::TokenType type;
        std::uint32_t index;
        std::uint32_t length;
        std::string text;  // the covered bytes, "<none>" for a token without text
    };

    bool success = true;
    std::vector<Item> tokens;
    LexerError::Reason reason = LexerError::InvalidCharacter;
    std::uint32_t index = 0;
    std::string info;

    bool operator==(const Outcome& other) const {
        if (success != other.success) {
            return false;
        }
        // A failure is compared by reason, index and info alone. Tokens found before the error do
        // not count here; CheckSpans looks at those separately.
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

std::string ToString(const Outcome& outcome) {
    if (!outcome.success) {
        return std::string("failure ") + LexerErrorReasonName(outcome.reason) + " at " + std::to_string(outcome.index) +
               " info \"" + Escape(outcome.info) + "\"";
    }
    std::string text = "success:";
    // A token prints as its type name, then @index+length, then its escaped text if it has one.
    // Two digits at offset 3 end in @3+2 "12".
    for (const Outcome::Item& item : outcome.tokens) {
        text += std::string(" ") + TokenTypeName(item.type) + "@" + std::to_string(item.index) + "+" +
                std::to_string(item.length) + (item.text == "<none>" ? "" : " \"" + Escape(item.text) + "\"");
    }
    return text;
}

// Differs from an empty string on purpose: the literal "" has a text of no bytes, while a comma
// has no text at all, and the two must not compare equal.
const std::string noText = "<none>";

// ---- the reference scanner ----

bool RefNumeric(char c) { return c >= '0' && c <= '9'; }
bool RefAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool RefWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool RefOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '='; }

// Writes type only when it returns true, so callers set it to UNDEFINED beforehand.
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

// Looked up with a whole run of operator bytes, never with a part of one. So x=-1 does not give an
// assignment and a minus: the run =- is not in the table and fails.
const std::map<std::string, Token::TokenType> refOperators = {
    {"+", Token::Add}, {"-", Token::Sub},  {"*", Token::Mul},    {"/", Token::Div},
    {"%", Token::Mod}, {"==", Token::Eql}, {"=", Token::Assign},
};

// The lookup is exact and case-sensitive, so "if" is a keyword and "If" an identifier.
const std::map<std::string, Token::TokenType> refKeywords = {
    {"for", Token::For},          {"while", Token::While}, {"if", Token::If},
    {"elif", Token::ElseIf},      {"else", Token::Else},   {"return", Token::Return},
    {"func", Token::FunctionDef},
};

// The limit is inclusive: a run of 65535 bytes is a token and one of 65536 is TokenTooLong. For a
// string literal it applies to the text without its quotes.
constexpr std::uint64_t refMaxLength = 65535;

// Starts from a new Outcome, so tokens collected before the error are dropped. Only an unknown
// operator run passes info.
Outcome RefFailure(LexerError::Reason reason, std::uint32_t index, std::string info = "") {
    Outcome outcome;
    outcome.success = false;
    outcome.reason = reason;
    outcome.index = index;
    outcome.info = std::move(info);
    return outcome;
}

// Walks the source once and returns at the first error. The order of the checks is the rule being
// tested: '#' first, then comment mode, then quotes, then an open literal, and only then the byte
// classes. Moving one of them changes the result for sources such as "#"#".
Outcome ReferenceTokenize(const std::string& source) {
    // Checked before the cast below, which would otherwise wrap a size of 2^32 to 0 and lex
    // nothing.
    if (source.size() >= (std::uint64_t{1} << 32)) {
        return RefFailure(LexerError::SourceTooLarge, 0);
    }
    const auto length = static_cast<std::uint32_t>(source.size());
    bool inStringLiteral = false;
    bool inIdentifier = false;
    bool inNumber = false;
    bool inOperator = false;
    bool inComment = false;
    // One start position is enough because a literal, a number, a name and an operator run are
    // never open at the same time. Lookahead closes a run on its last byte, before the next class
    // begins.
    std::uint32_t sectionStart = 0;
    Outcome outcome;

    // Keywords, operators and symbols are fully told by their type and get noText; numbers,
    // identifiers and string literals carry a copy of their bytes.
    const auto append = [&](Token::TokenType type, std::uint32_t start, std::uint32_t count, bool withText) {
        outcome.tokens.push_back({type, start, count, withText ? source.substr(start, count) : noText});
    };

    for (std::uint32_t index = 0; index < length; ++index) {
        const char current = source[index];
        // At the last byte the lookahead is '\0', which belongs to no class, so a run that reaches
        // the end of the source is still closed and appended inside the loop.
        const char next = index + 1 < length ? source[index + 1] : '\0';

        if (current == '#') {
            // Toggles inside a string literal too, where it hides quotes. In "#"#" the quote at 2
            // lies between two '#' and is skipped, so the literal closes at 4 and its text is the
            // three bytes #"#.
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
                // sectionStart is the opening quote. For "ab" it is 0 and the closing quote is at
                // 3, so count is 3 - 0 - 1 = 2 and the token starts at 1. Errors point at the
                // quote instead.
                const std::uint32_t count = index - sectionStart - 1;
                // Tested only when the literal closes, so a literal that is both too long and
                // never closed is reported as unterminated.
                if (count > refMaxLength) {
                    return RefFailure(LexerError::TokenTooLong, sectionStart);
                }
                append(Token::StringLiteral, sectionStart + 1, count, true);
            }
            continue;
        }
        // Digits, letters and even invalid bytes inside a literal are plain text and must not
        // reach the class checks below.
        if (inStringLiteral) {
            continue;
        }
        if (RefNumeric(current)) {
            if (!inNumber) {
                sectionStart = index;
            }
            inNumber = true;
            // The run ends where the next byte is not a digit. In 1a the lookahead at 0 is a
            // letter, so the number 1 is appended at once and the letter starts an identifier
            // without any space between them.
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
                // The whole run is looked up, so "fork" is an identifier and not the keyword "for"
                // with a rest.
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
                const std::string run = source.substr(sectionStart, index - sectionStart + 1);
                const auto op = refOperators.find(run);
                if (op == refOperators.end()) {
                    return RefFailure(LexerError::UnknownSymbolOrOperand, sectionStart, run);
                }
                append(op->second, sectionStart, index - sectionStart + 1, false);
            }
            continue;
        }
        Token::TokenType symbol = Token::UNDEFINED;
        if (RefSymbol(current, symbol)) {
            append(symbol, index, 1, false);
            continue;
        }
        if (RefWhitespace(current)) {
            continue;
        }
        return RefFailure(LexerError::InvalidCharacter, index);
    }
    // An open comment at the end is no error by itself. In "a#b" the last quote falls inside the
    // comment, so the literal stays open and the failure points at index 0.
    if (inStringLiteral) {
        return RefFailure(LexerError::UnterminatedStringLiteral, sectionStart);
    }
    return outcome;
}

// ---- the reference pull scanner ----
// At each position, whitespace is skipped and one whole lexeme is read, chosen by its first byte:
// - '#' a comment, through the next '#' or to the end;
// - '"' a literal, through the next '"' that stands outside a comment, where every '#' inside the
//   literal turns comment mode on or off; to the end when there is none (unterminated);
// - a digit, a letter or an operator byte a maximal run of that class; a symbol byte alone;
// - any other byte a maximal run of such bytes (invalid).
// Then the rules: a run or literal text over the limit is too long; an operator run must be an
// operator; a letter run may be a keyword.

bool RefInvalid(char c) {
    // True for the bytes that no other branch of ReferenceScan takes. Since '#', '"' and
    // whitespace are excluded, an invalid run stops before a comment, a literal or a blank.
    Token::TokenType ignored = Token::UNDEFINED;
    return c != '#' && c != '"' && !RefNumeric(c) && !RefAlpha(c) && !RefWhitespace(c) && !RefOperator(c) &&
           !RefSymbol(c, ignored);
}

// Takes the half-open range from start to end. A Lexeme has both a type and a reason, so this and
// the next two builders fill the field their kind does not use with a fixed value.
Lexeme RefToken(Token::TokenType type, std::size_t start, std::size_t end) {
    return {Lexeme::Kind::Token, type, LexerError::InvalidCharacter, static_cast<std::uint32_t>(start),
            static_cast<std::uint32_t>(end - start)};
}

Lexeme RefError(LexerError::Reason reason, std::size_t start, std::size_t end) {
    return {Lexeme::Kind::Error, Token::UNDEFINED, reason, static_cast<std::uint32_t>(start),
            static_cast<std::uint32_t>(end - start)};
}

Lexeme RefComment(std::size_t start, std::size_t end) {
    return {Lexeme::Kind::Comment, Token::UNDEFINED, LexerError::InvalidCharacter, static_cast<std::uint32_t>(start),
            static_cast<std::uint32_t>(end - start)};
}

// Returns start itself when the first byte is not in the class. Callers pick the class from that
// first byte, so they get at least one byte and the loop in ReferenceScan moves on.
std::size_t RefRunEnd(const std::string& source, std::size_t start, bool (*inClass)(char)) {
    std::size_t end = start;
    while (end < source.size() && inClass(source[end])) {
        ++end;
    }
    return end;
}

// Every lexeme of the source, the End included.
std::vector<Lexeme> ReferenceScan(const std::string& source) {
    std::vector<Lexeme> lexemes;
    // Each pass moves position by at least one byte, errors included. Unlike ReferenceTokenize
    // this scan does not stop at an error but goes on right after the faulty lexeme.
    std::size_t position = 0;
    while (position < source.size()) {
        const std::size_t start = position;
        const char first = source[start];
        Token::TokenType symbol = Token::UNDEFINED;
        if (RefWhitespace(first)) {
            ++position;
            continue;
        }
        if (first == '#') {
            const std::size_t close = source.find('#', start + 1);
            // The closing '#' belongs to the comment. In #x#a the comment covers 0 to 3 and the
            // scan resumes at the letter; without a closing '#' it takes the rest of the source.
            position = close == std::string::npos ? source.size() : close + 1;
            lexemes.push_back(RefComment(start, position));
        } else if (first == '"') {
            bool inComment = false;
            std::size_t close = start + 1;
            // Stops at the first quote outside a comment. In "#"#" close passes 1, 2 and 3, with
            // comment mode on after 1 and off after 3, and stops at the quote at 4.
            while (close < source.size() && (inComment || source[close] != '"')) {
                inComment = source[close] == '#' ? !inComment : inComment;
                ++close;
            }
            if (close == source.size()) {
                // An unterminated literal swallows the rest of the source, so after this error
                // only the End follows.
                position = source.size();
                lexemes.push_back(RefError(LexerError::UnterminatedStringLiteral, start, position));
            } else {
                position = close + 1;
                // The lexeme includes both quotes but the limit counts the text between them, so a
                // literal at the limit makes a lexeme of 65537 bytes. Its index is the opening
                // quote, one less than the index of the matching token in ReferenceTokenize.
                const bool tooLong = close - start - 1 > refMaxLength;
                lexemes.push_back(tooLong ? RefError(LexerError::TokenTooLong, start, position)
                                          : RefToken(Token::StringLiteral, start, position));
            }
        } else if (RefNumeric(first) || RefAlpha(first)) {
            position = RefRunEnd(source, start, RefNumeric(first) ? RefNumeric : RefAlpha);
            Token::TokenType type = Token::NumLiteral;
            if (RefAlpha(first)) {
                const auto keyword = refKeywords.find(source.substr(start, position - start));
                type = keyword == refKeywords.end() ? Token::Identifier : keyword->second;
            }
            // The error spans the whole run, so the scan goes on behind it instead of cutting the
            // run into pieces that fit.
            lexemes.push_back(position - start > refMaxLength ? RefError(LexerError::TokenTooLong, start, position)
                                                              : RefToken(type, start, position));
        } else if (RefOperator(first)) {
            position = RefRunEnd(source, start, RefOperator);
            const auto op = refOperators.find(source.substr(start, position - start));
            lexemes.push_back(op == refOperators.end() ? RefError(LexerError::UnknownSymbolOrOperand, start, position)
                                                       : RefToken(op->second, start, position));
        } else if (RefSymbol(first, symbol)) {
            position = start + 1;
            lexemes.push_back(RefToken(symbol, start, position));
        } else {
            // Neighbouring invalid bytes make one error: ^_. is a single lexeme of length 3, where
            // ReferenceTokenize would stop at the first of them.
            position = RefRunEnd(source, start, RefInvalid);
            lexemes.push_back(RefError(LexerError::InvalidCharacter, start, position));
        }
    }
    // Added once for any source. An empty one gives just this lexeme, at index 0 with length 0.
    lexemes.push_back({Lexeme::Kind::End, Token::UNDEFINED, LexerError::InvalidCharacter,
                       static_cast<std::uint32_t>(source.size()), 0});
    return lexemes;
}

// ---- the lexer under test, in the same form ----

Outcome LexerTokenize(const std::string& source) {
    auto result = TokenizeFile(source);
    Outcome outcome;
    if (result.Failed()) {
        outcome.success = false;
        outcome.reason = result.Error().reason;
        outcome.index = result.Error().index;
        outcome.info = result.Error().info;
        return outcome;
    }
    // token.contents may be null, and a null one becomes noText, so a token that wrongly has or
    // lacks a text shows up in the comparison.
    for (const Token& token : result.Result()) {
        std::string text = noText;
        if (token.contents != nullptr) {
            // Exactly `length` bytes and a terminator; a missing terminator shows as a difference.
            text.assign(token.contents, token.length);
            if (token.contents[token.length] != '\0') {
                text += "<no terminator>";
            }
        }
        outcome.tokens.push_back({token.type, token.index, token.length, text});
    }
    return outcome;
}

// TokenizeSpans in the same form, the texts taken from the source; into a fresh vector, or into
// `reused`, which then also holds the tokens before an error.
Outcome SpansTokenize(std::string_view view, std::vector<TokenSpan>* reused) {
    // A null reused selects the overload that returns its own vector; otherwise the caller's
    // vector is filled and the error comes back as an optional.
    Outcome outcome;
    std::vector<TokenSpan> fresh;
    if (reused != nullptr) {
        const std::optional<LexerError> error = TokenizeSpans(view, *reused);
        if (error) {
            // The token list stays empty on failure, as in RefFailure. The tokens before the error
            // remain in *reused, where CheckSpans reads them.
            outcome = {false, {}, error->reason, error->index, error->info};
        }
    } else {
        auto result = TokenizeSpans(view);
        if (result.Failed()) {
            outcome = {false, {}, result.Error().reason, result.Error().index, result.Error().info};
        } else {
            fresh = std::move(result.Result());
        }
    }
    if (outcome.success) {
        for (const TokenSpan& span : reused != nullptr ? *reused : fresh) {
            // A span has no text of its own, so the type decides. The types in this class have to
            // be the ones for which TokenizeFile sets contents, or the two outcomes differ.
            const bool withText = Token::IsTypeClass<TokenClass::UserDefined>(span.type);
            outcome.tokens.push_back({span.type, span.index, span.length,
                                      withText ? std::string(view.substr(span.index, span.length)) : noText});
        }
    }
    return outcome;
}

// ---- inputs ----

struct WeightedBytes {
    std::string bytes;
    // Weight of the whole group, shared evenly by its bytes. The weights add up to 88, so a letter
    // comes up 30 times in 88, while '=' alone has 5 and the five other operators share 4.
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

const std::vector<std::string> pieces = {
    "for",  "while", "if",  "elif", "else", "return", "func", "true",  "x",         "If", "fib", "n",
    "0",    "12",    "007", "+",    "-",    "*",      "/",    "%",     "=",         "==", "=-",  "+/*",
    "(",    ")",     "[",   "]",    "{",    "}",      "<",    ">",     ",",         ":",  "\"",  "\"text\"",
    "\"\"", "#",     "# c", "#\"#", " ",    "  ",     "\n",   "\t",    "\r\n",      "^",  "_",   ".",
    "\xFF", "a1",    "1a",  "<=",   "ab#c", "x=-1",   "#x#",  "\"#\"", "\"a#b#c\"",
};

// Generates the test sources from one random engine. Every draw advances it, so adding, removing
// or reordering a draw changes all later inputs for the same seed.
class InputSource {
public:
    explicit InputSource(std::uint32_t seed) : engine(seed) {
        for (const WeightedBytes& entry : alphabet) {
            totalWeight += entry.weight;
        }
    }

    // Gives 0 to bound - 1; bound must not be 0. The sequence of std::mt19937 is fixed by the
    // standard, and a plain remainder keeps the numbers equal across libraries, which the standard
    // distributions do not promise.
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(engine() % bound); }

    char Byte() {
        // Walks the groups, taking off each weight passed. A pick of 40 is not below 30, becomes
        // 10, is below 14 and so lands in the digits.
        std::uint32_t pick = Below(totalWeight);
        for (const WeightedBytes& entry : alphabet) {
            if (pick < entry.weight) {
                return entry.bytes[Below(static_cast<std::uint32_t>(entry.bytes.size()))];
            }
            pick -= entry.weight;
        }
        // Not reached as long as totalWeight is the sum of the weights, since the pick then falls
        // into one of the groups.
        return ' ';
    }

    std::string Bytes(std::uint32_t maxLength) {
        std::string text;
        // The + 1 makes maxLength itself possible; 0 is possible too, so empty sources are among
        // the inputs.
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
            // A space follows two times in three. Without it pieces merge into new lexemes: "="
            // and "==" become an unknown operator, "for" and "x" the identifier forx.
            if (Below(3) != 0) {
                text += ' ';
            }
        }
        return text;
    }

    // A run or literal text near the largest token length, between short random parts.
    std::string LongToken() {
        // Gives 65533 to 65538, three sizes within the limit and three over it.
        const std::uint32_t size = 65533 + Below(6);
        std::string body;
        switch (Below(4)) {
            case 0: body = std::string(size, 'k'); break;
            case 1: body = std::string(size, '4'); break;
            case 2: body = "\"" + std::string(size, 'k') + "\""; break;
            // The text is size - 3 blanks and then #"#, so it is size bytes long again, but with a
            // quote hidden in a comment close to its end.
            default: body = "\"" + std::string(size - 3, ' ') + "#\"#\""; break;
        }
        // The short parts can change the outcome: a letter next to the run lengthens it, a quote
        // or '#' in front can swallow it, and an invalid byte in front ends TokenizeFile before it
        // gets there.
        return Bytes(6) + body + Bytes(6);
    }

private:
    std::mt19937 engine;
    std::uint32_t totalWeight = 0;
};

// Counts how the inputs came out, so that a generator that stops reaching a case is noticed.
struct Coverage {
    std::map<std::string, unsigned> outcomes;
    unsigned mismatches = 0;

    void Check(const std::string& source) {
        const Outcome expected = ReferenceTokenize(source);
        const Outcome actual = LexerTokenize(source);
        // Counted by the reference's result, so the tally describes the inputs and does not shift
        // when the lexer is wrong.
        ++outcomes[expected.success ? "success" : LexerErrorReasonName(expected.reason)];
        // All mismatches are counted but only the first five are printed, with source and outcomes
        // cut short, so that a broken lexer does not flood the log.
        if (!(actual == expected) && ++mismatches <= 5) {
            ADD_FAILURE() << "source \"" << Escape(source.size() > 300 ? source.substr(0, 300) + "..." : source)
                          << "\" (" << source.size() << " bytes)\n  lexer:     " << ToString(actual).substr(0, 2000)
                          << "\n  reference: " << ToString(expected).substr(0, 2000);
        }
    }
};

// The scanner against the reference pull scanner, and TokenizeSpans (both ways) against TokenizeFile,
// each over a view whose surrounding bytes must not be read. Counts the lexemes seen, errors after
// the first one apart, so that a generator that stops reaching recovery is noticed.
struct FacesCoverage {
    std::map<std::string, unsigned> lexemes;
    unsigned scannerMismatches = 0;
    unsigned spanMismatches = 0;
    // Still holds the spans of the previous source when the next one is lexed, so leftovers that
    // TokenizeSpans failed to drop would show as a mismatch.
    std::vector<TokenSpan> reused;  // kept from one source to the next, as a caller would

    void Check(const std::string& source) {
        const Vastrel::Testing::GuardedView view(source, '"', source.size() % 64);
        CheckScanner(source, view.View());
        CheckSpans(source, view.View());
    }

    void CheckScanner(const std::string& source, std::string_view view) {
        const std::vector<Lexeme> expected = ReferenceScan(source);
        Scanner scanner(view);
        std::vector<Lexeme> actual = Vastrel::Testing::ScanAll(scanner, source.size());
        // Asks once more after the scan is finished. The reference list repeats its last entry to
        // match, so the scanner must return the same End again.
        actual.push_back(scanner.Next());
        std::vector<std::string> expectedTexts = Describe(expected);
        expectedTexts.push_back(expectedTexts.back());
        const std::vector<std::string> actualTexts = Describe(actual);
        if (actualTexts != expectedTexts && ++scannerMismatches <= 5) {
            ADD_FAILURE() << Shown(source) << "\n  scanner:   " << Joined(actualTexts)
                          << "\n  reference: " << Joined(expectedTexts);
        }
        bool afterError = false;
        for (const Lexeme& lexeme : expected) {
            const std::string text = Describe(lexeme);
            // Drops the last word of the description, which leaves a key without the position,
            // such as "Comment" or "Error InvalidCharacter".
            const std::string name = text.substr(0, text.find_last_of(' '));
            // afterError is updated after the count, so the first error of a source keeps its
            // plain name. For ^ ^ the tally gets one "Error InvalidCharacter" and one "later Error
            // InvalidCharacter".
            ++lexemes[(afterError && lexeme.kind == Lexeme::Kind::Error ? "later " : "") + name];
            afterError = afterError || lexeme.kind == Lexeme::Kind::Error;
        }
    }

    void CheckSpans(const std::string& source, std::string_view view) {
        // The yardstick is TokenizeFile, not the reference; Coverage compares TokenizeFile with
        // the reference.
        const Outcome expected = LexerTokenize(source);
        const Outcome fresh = SpansTokenize(view, nullptr);
        // Must run last, because the check below reads what this call left in reused.
        const Outcome kept = SpansTokenize(view, &reused);
        bool same = fresh == expected && kept == expected;
        if (same && !expected.success) {
            // What the kept vector holds after an error: the tokens before it.
            Outcome before = LexerTokenize(source.substr(0, expected.index));
            // Stays a success, so that the comparison with before goes by tokens. For ab ^ the
            // error is at 3, the part before it lexes to one identifier, and reused must hold
            // exactly that one span.
            Outcome held;
            for (const TokenSpan& span : reused) {
                const bool withText = Token::IsTypeClass<TokenClass::UserDefined>(span.type);
                held.tokens.push_back(
                    {span.type, span.index, span.length, withText ? source.substr(span.index, span.length) : noText});
            }
            same = held == before;
        }
        if (!same && ++spanMismatches <= 5) {
            ADD_FAILURE() << Shown(source) << "\n  TokenizeFile: " << ToString(expected).substr(0, 2000)
                          << "\n  fresh spans:  " << ToString(fresh).substr(0, 2000)
                          << "\n  kept spans:   " << ToString(kept).substr(0, 2000) << " holding " << reused.size();
        }
    }

    static std::vector<std::string> Describe(const std::vector<Lexeme>& lexemes) {
        return Vastrel::Testing::Describe(lexemes);
    }
    static std::string Describe(const Lexeme& lexeme) { return Vastrel::Testing::Describe(lexeme); }

    static std::string Shown(const std::string& source) {
        // Cuts before escaping, so an escape sequence is never split; the full size is printed
        // because the cut text no longer shows it.
        return "source \"" + Escape(source.size() > 300 ? source.substr(0, 300) + "..." : source) + "\" (" +
               std::to_string(source.size()) + " bytes)";
    }

    static std::string Joined(const std::vector<std::string>& texts) {
        std::string joined;
        for (const std::string& text : texts) {
            // The length is tested before adding, so the result may pass 2000 characters by one
            // description before the dots replace the rest.
            if (joined.size() > 2000) {
                return joined + " ...";
            }
            joined += (joined.empty() ? "" : ", ") + text;
        }
        return joined;
    }
};

TEST(ReferenceComparisonTests, WeightedRandomBytes) {
    InputSource input(20240601);
    Coverage coverage;
    for (int i = 0; i < 30000; ++i) {
        // Every tenth source may be up to 400 bytes long, the others up to 60. Short ones often
        // succeed, while long ones nearly always meet an error.
        coverage.Check(input.Bytes(i % 10 == 0 ? 400 : 60));
    }
    EXPECT_EQ(coverage.mismatches, 0u);
    // Reading a missing key yields 0, so an outcome that was never reached fails its minimum
    // instead of passing unnoticed.
    EXPECT_GE(coverage.outcomes["success"], 3000u);
    EXPECT_GE(coverage.outcomes["InvalidCharacter"], 1000u);
    EXPECT_GE(coverage.outcomes["UnknownSymbolOrOperand"], 1000u);
    EXPECT_GE(coverage.outcomes["UnterminatedStringLiteral"], 1000u);
}

TEST(ReferenceComparisonTests, RandomPiecesOfTheLanguage) {
    InputSource input(77);
    Coverage coverage;
    for (int i = 0; i < 30000; ++i) {
        coverage.Check(input.Pieces(12));
    }
    EXPECT_EQ(coverage.mismatches, 0u);
    EXPECT_GE(coverage.outcomes["success"], 3000u);
    EXPECT_GE(coverage.outcomes["InvalidCharacter"], 1000u);
    EXPECT_GE(coverage.outcomes["UnknownSymbolOrOperand"], 1000u);
    EXPECT_GE(coverage.outcomes["UnterminatedStringLiteral"], 1000u);
}

// Every source of up to four bytes over a small alphabet that holds a byte of each class and each
// kind of invalid byte.
template <class Visit>
void ForEachShortSource(Visit&& visit) {
    // The length is given because the last of the 15 bytes is '\0', which would otherwise end the
    // string early. With lengths 0 to 4 this makes 1 + 15 + 225 + 3375 + 50625 = 54241 sources.
    const std::string alphabet("ai1=+-(< \n#\"^\xFF\0", 15);
    std::string source;
    // A lambda cannot name itself, so it is handed itself as self. The one string grows and
    // shrinks in place, which means visit gets a reference whose contents last only for that call.
    const auto extend = [&](const auto& self, std::size_t depth) -> void {
        visit(source);
        if (depth == 4) {
            return;
        }
        for (const char c : alphabet) {
            source.push_back(c);
            self(self, depth + 1);
            source.pop_back();
        }
    };
    extend(extend, 0);
}

TEST(ReferenceComparisonTests, EveryShortSourceOverASmallAlphabet) {
    Coverage coverage;
    ForEachShortSource([&coverage](const std::string& source) { coverage.Check(source); });
    EXPECT_EQ(coverage.mismatches, 0u);
    // Four bytes can reach neither the token limit nor the source limit, so TokenTooLong and
    // SourceTooLarge must not appear.
    EXPECT_EQ(coverage.outcomes.size(), 4u) << "success and the three reasons of short sources";
}

TEST(ReferenceComparisonTests, TokensNearTheLengthLimit) {
    InputSource input(4242);
    Coverage coverage;
    for (int i = 0; i < 60; ++i) {
        coverage.Check(input.LongToken());
    }
    EXPECT_EQ(coverage.mismatches, 0u);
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
            // Agreement alone would also hold if both sides failed, so the examples must lex
            // without error too.
            EXPECT_TRUE(ReferenceTokenize(source).success) << entry.path();
        }
    }
    // Guards against a directory without .qz files, for which the loop would check nothing and the
    // test would pass.
    EXPECT_GE(files, 2u);
    EXPECT_EQ(coverage.mismatches, 0u);
}

void ExpectNoMismatch(const FacesCoverage& coverage) {
    EXPECT_EQ(coverage.scannerMismatches, 0u);
    EXPECT_EQ(coverage.spanMismatches, 0u);
}

// Takes the coverage by non-const reference because the map's operator[] inserts a 0 for a name
// not yet seen.
unsigned Seen(FacesCoverage& coverage, const std::string& name) { return coverage.lexemes[name]; }

TEST(ScannerReferenceTests, WeightedRandomBytes) {
    // Same seed and length bounds as ReferenceComparisonTests, so both tests see the same sources:
    // there TokenizeFile is held against the reference, here TokenizeSpans against TokenizeFile.
    // Keep the two in step.
    InputSource input(20240601);
    FacesCoverage coverage;
    for (int i = 0; i < 30000; ++i) {
        coverage.Check(input.Bytes(i % 10 == 0 ? 400 : 60));
    }
    ExpectNoMismatch(coverage);
    EXPECT_GE(Seen(coverage, "Comment"), 10000u);
    EXPECT_GE(Seen(coverage, "later Error InvalidCharacter"), 3000u);
    EXPECT_GE(Seen(coverage, "later Error UnknownSymbolOrOperand"), 1000u);
    EXPECT_GE(Seen(coverage, "later Error UnterminatedStringLiteral"), 1000u);
}

TEST(ScannerReferenceTests, RandomPiecesOfTheLanguage) {
    InputSource input(77);
    FacesCoverage coverage;
    for (int i = 0; i < 30000; ++i) {
        coverage.Check(input.Pieces(12));
    }
    ExpectNoMismatch(coverage);
    EXPECT_GE(Seen(coverage, "Comment"), 10000u);
    EXPECT_GE(Seen(coverage, "Token Token::StringLiteral"), 3000u);
    EXPECT_GE(Seen(coverage, "later Error InvalidCharacter"), 1000u);
    EXPECT_GE(Seen(coverage, "later Error UnknownSymbolOrOperand"), 1000u);
    EXPECT_GE(Seen(coverage, "later Error UnterminatedStringLiteral"), 1000u);
}

TEST(ScannerReferenceTests, EveryShortSourceOverASmallAlphabet) {
    FacesCoverage coverage;
    ForEachShortSource([&coverage](const std::string& source) { coverage.Check(source); });
    ExpectNoMismatch(coverage);
    // Four bytes are enough for an error after an error, as in ^ =- where the invalid byte is
    // followed by an unknown operator.
    for (const char* name : {"Comment", "later Error InvalidCharacter", "later Error UnknownSymbolOrOperand",
                             "later Error UnterminatedStringLiteral"}) {
        EXPECT_GE(Seen(coverage, name), 100u) << name;
    }
}

TEST(ScannerReferenceTests, TokensNearTheLengthLimit) {
    InputSource input(4242);
    FacesCoverage coverage;
    for (int i = 0; i < 60; ++i) {
        // Two long tokens in one source, so that the scanner goes on after a first one too long.
        coverage.Check(input.LongToken() + input.LongToken());
    }
    ExpectNoMismatch(coverage);
    EXPECT_GE(Seen(coverage, "Error TokenTooLong"), 5u);
    // Reached only if the scan resumes after an earlier error in the same source, since the flag
    // behind "later " starts anew for each source.
    EXPECT_GE(Seen(coverage, "later Error TokenTooLong"), 5u);
}

TEST(ScannerReferenceTests, ExampleFiles) {
    const std::filesystem::path examples = std::filesystem::path(VASTREL_PROJECT_ROOT) / "examples";
    FacesCoverage coverage;
    unsigned files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        if (entry.path().extension() == ".qz") {
            ++files;
            coverage.Check(Vastrel::Testing::ReadFileBytes(entry.path()));
        }
    }
    EXPECT_GE(files, 2u);
    ExpectNoMismatch(coverage);
    EXPECT_GE(Seen(coverage, "Comment"), 1u);
    // The name without "later " stands for a first error, so no example file may have an invalid
    // byte as its first error.
    EXPECT_EQ(Seen(coverage, "Error InvalidCharacter"), 0u);
}

}  // namespace
