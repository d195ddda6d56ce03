// The scanning core: the only code that knows the lexical rules. TokenizeFile, both TokenizeSpans
// and Scanner are loops over it.
//
// How it scans
// ------------
// The source is read in blocks of 64 bytes, in two stages.
//
// The first stage classifies a whole block at once and turns it into two 64-bit masks, one bit per
// byte: `starts`, the bytes where a lexeme begins, and `ends`, the bytes just past the end of one.
//  1. Each byte gets its kind (ByteKind): letter, digit, operator, symbol, whitespace, '#',
//     '"' or invalid, as one mask per kind. The portable path looks every byte up in the kind
//     table; the AVX2 path compares 32 bytes at a time and must agree with the table on every
//     byte value (the tests run both paths against each other).
//  2. Comments. Every '#' opens or closes a comment, inside a string literal too, and nothing else
//     does; so "inside a comment" is the running parity of the '#' bits: their prefix XOR, with the
//     parity at the end of the previous block carried in.
//  3. Literals. Every '"' outside a comment opens or closes a literal; "inside a literal" is the
//     prefix XOR of those quote bits, carried across blocks the same way. A comment inside a
//     literal is thereby part of the literal.
//  4. Outside both, a run of letters, of digits, of operators or of invalid bytes starts where the
//     byte before is not of its kind, and ends where the byte is not; a symbol is one byte; a
//     literal and a top-level comment start at their opening mark and end past their closing one.
//     Each of these is a shift by one bit and a mask, with the last bit of the block carried in.
//
// The second stage takes the starts in order with countr_zero, and pairs each with the next end
// (lexemes never overlap, so the n-th start and the n-th end belong together; a long lexeme's end
// lies in a later block). The kind of the lexeme's first byte and its length then decide what it
// is, with table look-ups and no branch on the text in the common case: a keyword is found by one
// multiplication and one comparison of words. Errors, operator runs of two or more bytes, lexemes
// over 65535 bytes and the lexeme open at the end take one careful branch, a switch over the byte
// kinds.
//
// The faces that push tokens run the first stage 16 blocks ahead of the second, in one call; the
// pull scanner classifies one block at a time and keeps only its two masks, and each Next() takes
// the next start and the next end from them and decodes that one lexeme, every other case (a new
// block, a careful lexeme) being a call of its own that the common case does not pay for.
//
// A lexeme whose end is not found before the end of the source runs to the end: an unterminated
// literal or an unclosed comment. The block that holds the end of the source is copied into a
// local block padded with spaces, so that nothing is read beyond source.size() and every run
// ends at the end of the source. Every byte is classified once, every decision moves forward, and
// the work is linear in the length of the source.
//
// Where it lives
// --------------
// lexer/core/ holds the core by stage: the byte kinds (ByteKinds.h), the token tables (TokenTables.h),
// the blocks and their masks (Blocks.h), the first stage's steps 2 to 4 (FirstStage.h), the second
// stage (SecondStage.h) and the faces' loops (FaceLoops.h). The last three are written once and
// compiled twice, each time inside the namespace of one implementation of step 1: the portable one
// (ScanPortable.cpp) and the AVX2 one (ScanAvx2.cpp, whose own definitions are compiled for those
// instructions). Each hands out a table of its faces' loops (Faces.h); this file picks one table
// when the first scan starts (again on SetScanPath), and holds the public faces on top of it.

#include "lexer/Lexer.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/ScanPath.h"
#include "lexer/Scanner.h"
#include "lexer/core/ByteKinds.h"
#include "lexer/core/Faces.h"
#include "lexer/core/PullCursor.h"

namespace Vastrel::QZV::Lexer {

namespace Internal {
namespace {

// The path that runs here: `path` when this processor runs it, else the portable one.
ScanPath Runnable(ScanPath path) {
    return path == ScanPath::Avx2 && Avx2Faces() == nullptr ? ScanPath::Portable : path;
}

const ScanFaces& FacesOf(ScanPath path) { return path == ScanPath::Avx2 ? *Avx2Faces() : PortableFaces(); }

// The path in force and its faces, chosen together.
struct Choice {
    ScanPath path;
    const ScanFaces* faces;
};

Choice ChoiceOf(ScanPath path) {
    const ScanPath runnable = Runnable(path);
    return {runnable, &FacesOf(runnable)};
}

// Chosen when the first scan starts.
Choice& ChoiceInForce() {
    static Choice choice = ChoiceOf(DefaultScanPath());
    return choice;
}

const ScanFaces& Faces() { return *ChoiceInForce().faces; }

bool TooLarge(std::string_view source) { return source.size() > maxSourceLength; }

}  // namespace

ScanPath DefaultScanPath() {
    const char* forced = std::getenv("VASTREL_LEXER_SCAN");  // NOLINT(concurrency-mt-unsafe): read once
    if (forced != nullptr && std::string_view(forced) == "portable") {
        return ScanPath::Portable;
    }
    return Runnable(ScanPath::Avx2);
}

ScanPath SetScanPath(ScanPath path) {
    ChoiceInForce() = ChoiceOf(path);
    return ChoiceInForce().path;
}

ScanPath CurrentScanPath() { return ChoiceInForce().path; }

}  // namespace Internal

LexerError::LexerError(Reason reason, unsigned int index, std::string info)
    : reason(reason), index(index), info(std::move(info)) {}

LexerContext::LexerContext(const std::string& source)
    : source(source), index(0), length(static_cast<std::uint32_t>(source.size())) {}

Util::ReturnVal<std::vector<Token>, LexerError> TokenizeFile(const std::string& source) {
    if (Internal::TooLarge(source)) {
        return Util::FunctionFail<LexerError>(LexerError::SourceTooLarge, 0u);
    }
    LexerContext context(source);
    auto error = Internal::Faces().tokens(source, context);
    if (error) {
        return Util::FunctionFail<LexerError>(std::move(*error));
    }
    return std::move(context.tokens);
}

std::optional<LexerError> TokenizeSpans(std::string_view source, std::vector<TokenSpan>& spans) {
    spans.clear();
    if (Internal::TooLarge(source)) {
        return LexerError(LexerError::SourceTooLarge, 0u);
    }
    return Internal::Faces().spans(source, spans);
}

// Room for as many spans as the first stage counts lexemes, so that the vector's memory is
// allocated once and touched once.
Util::ReturnVal<std::vector<TokenSpan>, LexerError> TokenizeSpans(std::string_view source) {
    if (Internal::TooLarge(source)) {
        return Util::FunctionFail<LexerError>(LexerError::SourceTooLarge, 0u);
    }
    std::vector<TokenSpan> spans;
    const Internal::ScanFaces& faces = Internal::Faces();
    spans.reserve(faces.countStarts(source));
    auto error = faces.spans(source, spans);
    if (error) {
        return Util::FunctionFail<LexerError>(std::move(*error));
    }
    return spans;
}

Scanner::Scanner(std::string_view source)
    : cursor{0,
             source.data(),
             Internal::TooLarge(source) ? 0 : static_cast<std::uint32_t>(source.size()),
             0,
             0,
             {},
             0,
             false,
             Internal::TooLarge(source) ? Internal::PullStage::TooLarge : Internal::PullStage::BeforeFirstBlock},
      next(Internal::Faces().next) {}

LexerError ToLexerError(std::string_view source, const Lexeme& error) {
    std::string info;
    if (error.reason == LexerError::UnknownSymbolOrOperand) {
        info = std::string(source.substr(error.index, error.length));
    }
    return {error.reason, error.index, std::move(info)};
}

Token::TokenType RunTypeOf(char first) {
    using Internal::ByteKind;
    switch (Internal::KindOf(first)) {
        case ByteKind::Quote: return Token::StringLiteral;
        case ByteKind::Digit: return Token::NumLiteral;
        case ByteKind::Letter: return Token::Identifier;
        default: return Token::UNDEFINED;
    }
}

}  // namespace Vastrel::QZV::Lexer
