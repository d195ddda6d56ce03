#pragma once

// qzlex's one pass of the scanner over a file: its tokens as spans and every lexical error, in source order.

#include <functional>
#include <string_view>
#include <vector>

#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace Vastrel::Qzlex {

using ErrorSink = std::function<void(const QZV::Lexer::Lexeme&)>;

// Scans `source` once, handing each lexical error lexeme to `onError` as it is met: the scanner goes on after
// every one. Unless `tokens` is null, it is cleared and receives the tokens, as TokenizeSpans gives
// them, for as long as no error has been met, and none after one: a file with an error shows no
// tokens. With a null `tokens` nothing is kept, so memory stays at the size of the source. Tells
// whether the source is free of lexical errors.
bool ScanFile(std::string_view source, std::vector<QZV::Lexer::TokenSpan>* tokens, const ErrorSink& onError);

}  // namespace Vastrel::Qzlex
