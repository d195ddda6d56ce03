#pragma once

// One piece of the scanning core; how the core works is told in README.md in this folder.

// The table of the faces' loops that each implementation of the scanning core provides, and where
// each implementation hands its table out. lexer/Lexer.cpp picks one table for every scan.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "lexer/core/PullCursor.h"

namespace Vastrel::QZV::Lexer::Internal {

struct ScanFaces {
    // The tokens into `spans` (already empty), up to the first error.
    std::optional<LexerError> (*spans)(std::string_view source, std::vector<TokenSpan>& spans);
    // The tokens into the context's vector, up to the first error.
    std::optional<LexerError> (*tokens)(std::string_view source, LexerContext& context);
    // The number of lexeme starts, at least that of the tokens.
    std::size_t (*countStarts)(std::string_view source);
    // Scanner::Next().
    LexemeWords (*next)(PullCursor& cursor);
};

// Plain C++ (lexer/core/ScanPortable.cpp).
const ScanFaces& PortableFaces();

// AVX2 (lexer/core/ScanAvx2.cpp); null where this processor or this build has none.
const ScanFaces* Avx2Faces();

}  // namespace Vastrel::QZV::Lexer::Internal
