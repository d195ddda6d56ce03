// The public faces of the scanning core (TokenizeFile, both TokenizeSpans and Scanner) over the table
// of loops of the implementation in force, and the choice of that implementation. How the core scans,
// and where each of its parts lives, is told in core/README.md.

#include "lexer/Lexer.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/Limits.h"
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

const char* ScanPathName() { return Internal::CurrentScanPath() == Internal::ScanPath::Avx2 ? "avx2" : "portable"; }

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
