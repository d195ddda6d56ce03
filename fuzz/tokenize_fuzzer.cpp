// Feeds arbitrary bytes to TokenizeFile and checks what the language's lexical rules promise about
// the answer. The rules are modelled here on their own terms: every byte of the source is given a
// role (comment, literal text, quote, code) by the two independent modes that '#' and '"' toggle,
// and the tokens or the error are checked against those roles and the character classes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "lexer/Lexer.h"

namespace {

using Vastrel::QZV::Lexer::LexerError;
using Vastrel::QZV::Lexer::maxTokenLength;
using Vastrel::QZV::Lexer::Token;
using Vastrel::QZV::Lexer::TokenizeFile;

using Vastrel::Fuzzing::Check;
using Vastrel::Fuzzing::IsDigit;
using Vastrel::Fuzzing::IsLetter;
using Vastrel::Fuzzing::IsOperatorChar;
using Vastrel::Fuzzing::IsSpace;
using Vastrel::Fuzzing::IsSymbolChar;

// Comment mode works inside a literal too, so the span of one literal token may hold Hash and
// Comment bytes beside its Literal ones. CheckToken therefore rules out only quotes and Code
// there.
enum class Role : std::uint8_t {
    Hash,          // a '#', which toggles comment mode wherever it stands
    Comment,       // any other byte while comment mode is on
    OpeningQuote,  // a '"' outside a comment that opens a literal
    ClosingQuote,  // a '"' outside a comment that closes one
    Literal,       // any other byte inside an open literal, outside a comment
    Code,          // everything else
};

// One pass with two flags gives each byte its role. A comment leaves inLiteral as it was, so a
// literal goes on after it: in "a#"#b" the quote between the hashes is a Comment, b is Literal and
// the last quote closes what the first one opened.
std::vector<Role> RolesOf(std::string_view source) {
    std::vector<Role> roles(source.size());
    bool inComment = false;
    bool inLiteral = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        // The hash is tested before inComment, since the '#' that ends a comment is met while the
        // mode is still on. In the other order no comment would ever end.
        if (c == '#') {
            inComment = !inComment;
            roles[i] = Role::Hash;
        } else if (inComment) {
            roles[i] = Role::Comment;
        } else if (c == '"') {
            roles[i] = inLiteral ? Role::ClosingQuote : Role::OpeningQuote;
            inLiteral = !inLiteral;
        } else {
            roles[i] = inLiteral ? Role::Literal : Role::Code;
        }
    }
    return roles;
}

bool IsKeywordType(Token::TokenType type) { return Token::IsTypeClass<Vastrel::QZV::Lexer::TokenClass::Keyword>(type); }

// The one table of keyword spellings here, as KeywordType searches through it. A type that is no
// keyword gives an empty view.
std::string_view KeywordOf(Token::TokenType type) {
    switch (type) {
        case Token::For: return "for";
        case Token::While: return "while";
        case Token::If: return "if";
        case Token::ElseIf: return "elif";
        case Token::Else: return "else";
        case Token::Return: return "return";
        case Token::FunctionDef: return "func";
        default: return {};
    }
}

// Compares the whole word, so "elif" gives ElseIf while "iff" is an Identifier and not an If with
// a letter left over.
Token::TokenType KeywordType(std::string_view word) {
    for (const Token::TokenType type :
         {Token::For, Token::While, Token::If, Token::ElseIf, Token::Else, Token::Return, Token::FunctionDef}) {
        if (KeywordOf(type) == word) {
            return type;
        }
    }
    return Token::Identifier;
}

// Takes a whole run of operator characters and never splits it: "==" is Eql, but "=-" and "==="
// match nothing and give UNDEFINED, which CheckFailureItself expects of a run reported as unknown.
Token::TokenType OperatorType(std::string_view run) {
    if (run == "+")
        return Token::Add;
    if (run == "-")
        return Token::Sub;
    if (run == "*")
        return Token::Mul;
    if (run == "/")
        return Token::Div;
    if (run == "%")
        return Token::Mod;
    if (run == "==")
        return Token::Eql;
    if (run == "=")
        return Token::Assign;
    return Token::UNDEFINED;
}

// Symbols don't form runs as operators do: each byte is a token of its own, so "((" must give two
// OpenParen tokens. CheckToken asks for a length of 1 for that reason.
Token::TokenType SymbolType(char c) {
    switch (c) {
        case ',': return Token::Comma;
        case ':': return Token::Colon;
        case '[': return Token::OpenBracket;
        case ']': return Token::CloseBracket;
        case '{': return Token::OpenBrace;
        case '}': return Token::CloseBrace;
        case '(': return Token::OpenParen;
        case ')': return Token::CloseParen;
        case '<': return Token::OpenCrocodile;
        case '>': return Token::CloseCrocodile;
        default: return Token::UNDEFINED;
    }
}

// The run of bytes of one class that starts at `start`, for the class `inClass`.
std::size_t RunEnd(std::string_view source, std::size_t start, bool (*inClass)(char)) {
    // Gives `start` itself when the byte there is of another class or `start` is the source's
    // size.
    std::size_t end = start;
    while (end < source.size() && inClass(source[end])) {
        ++end;
    }
    return end;
}

// An empty text gives false, so that CheckMaximalRun refuses an empty run.
bool AllOf(std::string_view text, bool (*inClass)(char)) {
    for (const char c : text) {
        if (!inClass(c)) {
            return false;
        }
    }
    return !text.empty();
}

// A run token must be maximal: the bytes on either side are not of its class.
void CheckMaximalRun(std::string_view source, std::size_t start, std::size_t end, bool (*inClass)(char)) {
    Check(AllOf(source.substr(start, end - start), inClass), "a run token holds a byte of another class");
    // The comparison with 0 comes first, because start - 1 would wrap around there; in the same
    // way the next check reads source[end] only when it exists.
    Check(start == 0 || !inClass(source[start - 1]), "a run token starts inside a longer run");
    Check(end == source.size() || !inClass(source[end]), "a run token stops inside a longer run");
}

// Ties the text pointer to the token's class in both directions: a UserDefined token must have
// one, any other must have none.
void CheckText(const Token& token, std::string_view source) {
    const bool carriesText = Token::IsTypeClass<Vastrel::QZV::Lexer::TokenClass::UserDefined>(token.type);
    if (!carriesText) {
        Check(token.contents == nullptr, "a token outside UserDefined carries text");
        return;
    }
    Check(token.contents != nullptr, "a UserDefined token has no text");
    const std::string_view span = source.substr(token.index, token.length);
    // `contents` is read as a C string, which ends at its first NUL, so the source bytes are cut
    // there too: for a, NUL, b only "a" is compared. Without a NUL, find gives npos and min turns
    // it into the full size.
    const std::string_view upToNul = span.substr(0, std::min(span.find('\0'), span.size()));
    Check(std::string_view(token.contents) == upToNul, "a token's text differs from its source bytes");
}

// The span is checked against the source's size first, as the reads of `source` and `roles` below
// rely on it. Literals are then judged by their quotes, and other tokens by the class of their
// bytes.
void CheckToken(const Token& token, std::string_view source, const std::vector<Role>& roles) {
    const std::size_t start = token.index;
    const std::size_t end = start + token.length;
    Check(end <= source.size(), "a token's span leaves the source");
    CheckText(token, source);
    const std::string_view text = source.substr(start, end - start);

    if (token.type == Token::StringLiteral) {
        // A literal's span leaves its quotes out: in "ab" at the start of a source the token has
        // index 1 and length 2, with the quotes at 0 and 3. Index 0 is refused before start - 1
        // can wrap around.
        Check(start >= 1 && roles[start - 1] == Role::OpeningQuote, "a literal does not follow its opening quote");
        Check(end < source.size() && roles[end] == Role::ClosingQuote, "a literal does not end at a closing quote");
        for (std::size_t i = start; i < end; ++i) {
            Check(roles[i] != Role::Code && roles[i] != Role::OpeningQuote && roles[i] != Role::ClosingQuote,
                  "a literal's text spans a quote or code");
        }
        return;
    }

    // Only the empty literal "" may have length 0, and it has returned above. The read of text[0]
    // further down needs this.
    Check(token.length > 0, "an empty token outside a literal");
    for (std::size_t i = start; i < end; ++i) {
        Check(roles[i] == Role::Code, "a token from inside a comment or a literal");
    }
    if (token.type == Token::NumLiteral) {
        CheckMaximalRun(source, start, end, IsDigit);
    } else if (token.type == Token::Identifier || IsKeywordType(token.type)) {
        CheckMaximalRun(source, start, end, IsLetter);
        Check(KeywordType(text) == token.type, "a word token of the wrong type");
        if (IsKeywordType(token.type)) {
            Check(text == KeywordOf(token.type), "a keyword token does not spell its keyword");
        }
    } else if (OperatorType(text) == token.type) {
        CheckMaximalRun(source, start, end, IsOperatorChar);
    } else {
        Check(token.length == 1 && SymbolType(text[0]) == token.type, "a token of no rule");
    }
}

// Shows that nothing is lost or invented: tokens stand in order without overlap, each Code byte is
// covered exactly when it is not whitespace, and literals, which may have no bytes to cover, are
// counted against the opening quotes.
void CheckSuccess(const std::vector<Token>& tokens, std::string_view source, const std::vector<Role>& roles) {
    // Which bytes the tokens cover; every code byte but whitespace must be covered exactly once.
    std::vector<bool> covered(source.size(), false);
    std::size_t previousEnd = 0;
    std::size_t literals = 0;
    for (const Token& token : tokens) {
        // The address tells the first token, which has no predecessor, from the others, so the
        // loop must go by reference over the vector. The strict increase is needed beside the
        // overlap check, which would let two empty literals at the same index pass.
        Check(&token == tokens.data() || token.index > (&token - 1)->index, "token positions do not increase");
        Check(token.index >= previousEnd, "tokens overlap");
        CheckToken(token, source, roles);
        previousEnd = token.index + token.length;
        if (token.type == Token::StringLiteral) {
            ++literals;
        } else {
            for (std::size_t i = token.index; i < previousEnd; ++i) {
                covered[i] = true;
            }
        }
    }
    std::size_t openings = 0;
    std::size_t closings = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        openings += roles[i] == Role::OpeningQuote ? 1 : 0;
        closings += roles[i] == Role::ClosingQuote ? 1 : 0;
        if (roles[i] == Role::Code) {
            // One inequality holds both rules: a byte that is not whitespace must be covered, and
            // whitespace must not be. For "a b" the covered values are true, false, true.
            Check(covered[i] != IsSpace(source[i]), "a code byte is dropped, or whitespace made a token");
        }
    }
    // CheckToken found an OpeningQuote right before each literal, and the indexes strictly
    // increase, so no two literals share one. Equal counts then mean that each opening quote has
    // its token.
    Check(openings == literals, "a string literal is lost or one is invented");
    // Opening and closing quotes alternate in RolesOf, so the counts differ by at most one, and
    // only when the last literal stays open.
    Check(openings == closings, "success with a literal left open");
}

// Where the offending run or character ends: the failure needs nothing after it to be found.
std::size_t OffenceEnd(const LexerError& error, std::string_view source, const std::vector<Role>& roles) {
    const std::size_t start = error.index;
    switch (error.reason) {
        case LexerError::InvalidCharacter:
        // A single byte is enough for both: an opening quote with nothing after it is already an
        // unterminated literal.
        case LexerError::UnterminatedStringLiteral: return start + 1;
        // The length comes from `info`, which CheckFailureItself has by then compared with the run
        // in the source.
        case LexerError::UnknownSymbolOrOperand: return start + error.info.size();
        case LexerError::TokenTooLong:
            if (source[start] == '"') {
                // The closing quote belongs to the offence, for without it the cut source would
                // fail as unterminated instead. It is found by role, since a quote inside a
                // comment closes nothing.
                std::size_t close = start + 1;
                while (close < source.size() && roles[close] != Role::ClosingQuote) {
                    ++close;
                }
                Check(close < source.size(), "a literal too long that is never closed");
                return close + 1;
            }
            return RunEnd(source, start, IsDigit(source[start]) ? IsDigit : IsLetter);
        case LexerError::SourceTooLarge: break;
    }
    return source.size();
}

void CheckFailureItself(const LexerError& error, std::string_view source, const std::vector<Role>& roles) {
    // Must come before the read of source[start]. It also means that an empty source may not fail
    // at all, as no index lies inside it.
    Check(error.index < source.size(), "an error index outside the source");
    const std::size_t start = error.index;
    const char c = source[start];
    // A value outside the list would match no case of the switch and so pass unchecked.
    Check(error.reason < Vastrel::QZV::Lexer::errorReasonCount, "an error of no valid reason");
    switch (error.reason) {
        case LexerError::InvalidCharacter:
            Check(roles[start] == Role::Code, "an invalid character inside a comment or a literal");
            Check(!IsDigit(c) && !IsLetter(c) && !IsSpace(c) && !IsOperatorChar(c) && !IsSymbolChar(c),
                  "a valid character reported as invalid");
            Check(error.info.empty(), "info on an invalid character");
            break;
        case LexerError::UnterminatedStringLiteral:
            Check(roles[start] == Role::OpeningQuote, "an unterminated literal not at an opening quote");
            for (std::size_t i = start + 1; i < source.size(); ++i) {
                Check(roles[i] != Role::ClosingQuote, "an unterminated literal that is closed");
            }
            Check(error.info.empty(), "info on an unterminated literal");
            break;
        case LexerError::UnknownSymbolOrOperand: {
            Check(roles[start] == Role::Code, "an operator run inside a comment or a literal");
            const std::size_t end = RunEnd(source, start, IsOperatorChar);
            Check(error.info == source.substr(start, end - start), "info is not the operator run");
            // RunEnd looks only to the right, so this is what notices an index in the middle of a
            // run.
            CheckMaximalRun(source, start, end, IsOperatorChar);
            Check(OperatorType(error.info) == Token::UNDEFINED, "a known operator reported as unknown");
            break;
        }
        case LexerError::TokenTooLong:
            Check((roles[start] == Role::Code && (IsDigit(c) || IsLetter(c))) || roles[start] == Role::OpeningQuote,
                  "a long token that starts no run and no literal");
            // OffenceEnd counts both quotes of a literal but the limit is on its text, hence the
            // 2. With a limit of 4, "abcd" spans 6 bytes and is allowed, and "abcde" spans 7 and
            // is too long.
            Check(OffenceEnd(error, source, roles) - start > maxTokenLength + (c == '"' ? 2 : 0),
                  "a short token too long");
            break;
        case LexerError::SourceTooLarge: Check(false, "a small source reported as too large"); break;
    }
}

// Checks the error by itself first, because OffenceEnd relies on its index and info, and then runs
// TokenizeFile on two cuts. For a =- b the error is at 2 with info =-, so the cut after the
// offence is its first 4 bytes and the cut before it the first 2.
void CheckFailure(const LexerError& error, std::string_view source, const std::vector<Role>& roles) {
    CheckFailureItself(error, source, roles);

    // The scan stops at the first offence and needs no more than its own bytes to find it.
    const std::string cut(source.substr(0, OffenceEnd(error, source, roles)));
    auto again = TokenizeFile(cut);
    Check(again.Failed(), "the source cut after the offence succeeds");
    Check(
        again.Error().reason == error.reason && again.Error().index == error.index && again.Error().info == error.info,
        "the source cut after the offence fails otherwise");

    // Nothing before the offence is wrong.
    const std::string before(source.substr(0, error.index));
    // A failure here would mean that the reported offence was not the first one.
    auto prefix = TokenizeFile(before);
    Check(prefix.Success(), "the source cut before the offence fails");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built with an explicit size, so NUL bytes in the input stay part of the source.
    const std::string source(reinterpret_cast<const char*>(data), size);
    const std::vector<Role> roles = RolesOf(source);
    auto result = TokenizeFile(source);
    if (result.Success()) {
        CheckSuccess(result.Result(), source, roles);
    } else {
        CheckFailure(result.Error(), source, roles);
    }
    return 0;
}
