// Feeds arbitrary bytes to the pull scanner and to TokenizeSpans, each over a view in the middle of a
// larger buffer whose other bytes are poisoned (a single read of one of them is a finding), and checks
// them against what they promise and against TokenizeFile:
// - the lexemes come in source order, never overlap, cover every byte but whitespace, and end in an
//   End that repeats;
// - each error lexeme is what TokenizeFile reports for its own bytes, and its run is maximal; the
//   token lexemes between two errors are TokenizeFile's tokens on the bytes between them, so the
//   first error is TokenizeFile's error and the tokens before it its tokens on the source cut there;
// - both forms of TokenizeSpans give TokenizeFile's tokens (types, indexes, lengths) or its error
//   (reason, index, info), and the kept vector holds the tokens before the error;
// - the core's two first stages, the vector one and the portable one, give the same results.

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzChecks.h"
#include "LexerTestSupport.h"
#include "lexer/Lexer.h"
#include "lexer/ScanPath.h"
#include "lexer/Scanner.h"

namespace {

using Vastrel::QZV::Lexer::Lexeme;
using Vastrel::QZV::Lexer::LexerError;
using Vastrel::QZV::Lexer::Scanner;
using Vastrel::QZV::Lexer::Token;
using Vastrel::QZV::Lexer::TokenizeFile;
using Vastrel::QZV::Lexer::TokenizeSpans;
using Vastrel::QZV::Lexer::TokenSpan;
using Vastrel::QZV::Lexer::ToLexerError;
using Kind = Lexeme::Kind;

using Vastrel::Fuzzing::Check;
using Vastrel::Fuzzing::IsDigit;
using Vastrel::Fuzzing::IsLetter;
using Vastrel::Fuzzing::IsOperatorChar;
using Vastrel::Fuzzing::IsSpace;
using Vastrel::Fuzzing::IsSymbolChar;
bool IsInvalid(char c) {
    return c != '#' && c != '"' && !IsDigit(c) && !IsLetter(c) && !IsSpace(c) && !IsOperatorChar(c) && !IsSymbolChar(c);
}

using Vastrel::Testing::FileOutcome;
using Vastrel::Testing::GuardedView;
using Vastrel::Testing::TokenizeFileOutcome;

bool SameError(const LexerError& a, const LexerError& b) {
    return a.reason == b.reason && a.index == b.index && a.info == b.info;
}

// Every lexeme up to the first End, which is checked to repeat. Each lexeme before it covers at
// least one byte, so there are at most as many as bytes.
std::vector<Lexeme> ScanAll(std::string_view view) {
    Scanner scanner(view);
    std::vector<Lexeme> lexemes;
    do {
        lexemes.push_back(scanner.Next());
        Check(lexemes.size() <= view.size() + 1, "more lexemes than bytes");
    } while (lexemes.back().kind != Kind::End);
    for (int i = 0; i < 3; ++i) {
        const Lexeme again = scanner.Next();
        Check(again.kind == Kind::End && again.index == view.size() && again.length == 0, "End does not repeat");
    }
    return lexemes;
}

void CheckOrderAndCoverage(const std::vector<Lexeme>& lexemes, std::string_view source) {
    std::size_t previousEnd = 0;
    for (const Lexeme& lexeme : lexemes) {
        Check(lexeme.index >= previousEnd, "lexemes overlap or go backwards");
        for (std::size_t i = previousEnd; i < lexeme.index; ++i) {
            Check(IsSpace(source[i]), "a byte outside every lexeme is not whitespace");
        }
        if (lexeme.kind == Kind::End) {
            Check(lexeme.index == source.size() && lexeme.length == 0, "End is not an empty lexeme at the end");
            Check(&lexeme == &lexemes.back(), "a lexeme after End");
        } else {
            Check(lexeme.length > 0, "an empty lexeme");
            Check(std::size_t{lexeme.index} + lexeme.length <= source.size(), "a lexeme leaves the source");
        }
        Check((lexeme.kind == Kind::Token) == (lexeme.type != Token::UNDEFINED), "a type on a lexeme of no token");
        if (lexeme.kind == Kind::Comment) {
            const std::string_view text = source.substr(lexeme.index, lexeme.length);
            const std::size_t hashes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '#'));
            const bool closed = hashes == 2 && text.back() == '#';
            Check(text.front() == '#' && (closed || (hashes == 1 && lexeme.index + lexeme.length == source.size())),
                  "a comment is not one '#' through the next or to the end");
        }
        previousEnd = lexeme.index + lexeme.length;
    }
}

// A token lexeme as TokenizeFile gives it: a literal without its quotes.
TokenSpan Narrowed(const Lexeme& lexeme, std::uint32_t shift) {
    if (lexeme.type == Token::StringLiteral) {
        return {lexeme.type, lexeme.index + 1 - shift, lexeme.length - 2};
    }
    return {lexeme.type, lexeme.index - shift, lexeme.length};
}

// An error lexeme's run ends where its class does.
void CheckMaximal(const Lexeme& error, std::string_view source) {
    const std::size_t end = error.index + error.length;
    const char first = source[error.index];
    bool (*inClass)(char) = nullptr;
    Check(error.reason < Vastrel::QZV::Lexer::errorReasonCount, "an error of no valid reason");
    switch (error.reason) {
        case LexerError::InvalidCharacter: inClass = IsInvalid; break;
        case LexerError::UnknownSymbolOrOperand: inClass = IsOperatorChar; break;
        case LexerError::TokenTooLong:
            if (first == '"') {
                // Without its last byte the literal is open: that byte is the quote that closes it.
                const FileOutcome open = TokenizeFileOutcome(std::string(source.substr(error.index, error.length - 1)));
                Check(
                    open.error && open.error->reason == LexerError::UnterminatedStringLiteral && open.error->index == 0,
                    "a literal too long does not end at its closing quote");
            } else {
                inClass = IsDigit(first) ? IsDigit : IsLetter;
            }
            break;
        case LexerError::UnterminatedStringLiteral:
            Check(end == source.size(), "an unterminated literal stops before the end");
            break;
        case LexerError::SourceTooLarge: Check(false, "a small source reported as too large"); break;
    }
    if (inClass != nullptr) {
        for (std::size_t i = error.index; i < end; ++i) {
            Check(inClass(source[i]), "an error run holds a byte of another class");
        }
        Check(error.index == 0 || !inClass(source[error.index - 1]), "an error run starts inside a longer run");
        Check(end == source.size() || !inClass(source[end]), "an error run stops inside a longer run");
    }
}

// Between errors the scanner is in no comment and no literal, so TokenizeFile on the bytes between
// two errors must give the token lexemes there, and on an error's own bytes that very error.
void CheckAgainstTokenizeFile(const std::vector<Lexeme>& lexemes, std::string_view view, const std::string& source,
                              const FileOutcome& whole) {
    std::uint32_t segmentStart = 0;
    std::vector<TokenSpan> segmentTokens;
    bool firstError = true;
    for (const Lexeme& lexeme : lexemes) {
        if (lexeme.kind == Kind::Token) {
            segmentTokens.push_back(Narrowed(lexeme, segmentStart));
            continue;
        }
        if (lexeme.kind == Kind::Comment) {
            continue;
        }
        const FileOutcome segment = TokenizeFileOutcome(source.substr(segmentStart, lexeme.index - segmentStart));
        Check(!segment.error.has_value(), "the bytes between two errors fail in TokenizeFile");
        Check(segment.spans == segmentTokens, "the tokens between two errors are not TokenizeFile's");
        if (lexeme.kind == Kind::End) {
            Check(!whole.error.has_value() || !firstError, "the scanner finds no error where TokenizeFile does");
            if (firstError) {
                Check(whole.spans == segmentTokens, "the tokens of a source without errors are not TokenizeFile's");
            }
            break;
        }

        CheckMaximal(lexeme, view);
        const LexerError error = ToLexerError(view, lexeme);
        const FileOutcome own = TokenizeFileOutcome(source.substr(lexeme.index, lexeme.length));
        Check(own.error.has_value() && own.spans.empty(), "an error lexeme's bytes do not fail in TokenizeFile");
        Check(own.error->reason == error.reason && own.error->index + lexeme.index == error.index &&
                  own.error->info == error.info,
              "an error lexeme is not TokenizeFile's error on its bytes");
        if (firstError) {
            Check(whole.error.has_value() && SameError(error, *whole.error),
                  "the scanner's first error is not TokenizeFile's");
            // The first segment starts at 0: its tokens are those before the first error.
            firstError = false;
        }
        segmentStart = lexeme.index + lexeme.length;
        segmentTokens.clear();
    }
}

void CheckSpans(std::string_view view, const std::string& source, const FileOutcome& whole) {
    auto fresh = TokenizeSpans(view);
    Check(fresh.Failed() == whole.error.has_value(), "TokenizeSpans and TokenizeFile disagree on failing");
    if (fresh.Failed()) {
        Check(SameError(fresh.Error(), *whole.error), "TokenizeSpans fails otherwise than TokenizeFile");
    } else {
        Check(fresh.Result() == whole.spans, "TokenizeSpans gives other tokens than TokenizeFile");
    }

    std::vector<TokenSpan> kept{{Token::Comma, 7, 1}, {Token::Identifier, 0, 3}};
    const std::optional<LexerError> error = TokenizeSpans(view, kept);
    Check(error.has_value() == whole.error.has_value(), "the reusing TokenizeSpans and TokenizeFile disagree");
    if (error) {
        Check(SameError(*error, *whole.error), "the reusing TokenizeSpans fails otherwise than TokenizeFile");
        const FileOutcome before = TokenizeFileOutcome(source.substr(0, error->index));
        Check(kept == before.spans, "the kept vector does not hold the tokens before the error");
    } else {
        Check(kept == whole.spans, "the reusing TokenizeSpans gives other tokens than TokenizeFile");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    // The source's length picks the view's offset from a block boundary: every offset is met, and an
    // input keeps its offset when it is run again.
    const GuardedView guarded(source, '"', size % 64);
    const std::string_view view = guarded.View();
    const FileOutcome whole = TokenizeFileOutcome(source);

    const std::vector<Lexeme> lexemes = ScanAll(view);
    CheckOrderAndCoverage(lexemes, view);
    CheckAgainstTokenizeFile(lexemes, view, source, whole);
    CheckSpans(view, source, whole);

    // The other first stage of the core gives the same lexemes and the same spans on the same view.
    using Vastrel::QZV::Lexer::Internal::ScanPath;
    using Vastrel::QZV::Lexer::Internal::SetScanPath;
    const ScanPath usual = Vastrel::QZV::Lexer::Internal::CurrentScanPath();
    const ScanPath other = usual == ScanPath::Portable ? ScanPath::Avx2 : ScanPath::Portable;
    if (SetScanPath(other) == other) {
        Check(ScanAll(view) == lexemes, "the two first stages give different lexemes");
        CheckSpans(view, source, whole);
    }
    SetScanPath(usual);
    return 0;
}
