#pragma once

// qzlex's two forms of output on standard output: the token dump and the JSON document.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"

namespace Vastrel::Qzlex {

using Diagnostics::LineIndex;

// Collects output and hands it on in large pieces, so that the dump of a big file never sits in memory whole.
class OutputBuffer {
public:
    using Drain = std::function<void(std::string_view)>;

    explicit OutputBuffer(Drain drain) : drain(std::move(drain)) {}

    void Append(std::string_view text);
    // Hands on everything collected so far.
    void Flush();

private:
    Drain drain;
    std::string pending;
};

// One line per token: "LINE:COL", padded to the widest position of the file, two spaces and the token's
// LogStr() text with unsafe bytes escaped and the padding at its end trimmed.
void AppendTokenLines(OutputBuffer& out, const std::vector<QZV::Lexer::Token>& tokens, const LineIndex& lines);

// A JSON string for the bytes; bytes that are no valid UTF-8 become U+FFFD.
std::string JsonString(std::string_view bytes);

// `"key":"..."`, and when the bytes are no valid UTF-8 also `"key_hex":"..."` with the exact bytes in
// lower-case hexadecimal, so that nothing is lost.
std::string JsonTextField(std::string_view key, std::string_view bytes, std::string_view separator = ":");

// The JSON array of the tokens, one object per line: type and class names, line, column, index, length,
// and for identifiers, numbers and strings the text of their source span.
void AppendJsonTokens(OutputBuffer& out, std::string_view source, const std::vector<QZV::Lexer::Token>& tokens,
                      const LineIndex& lines);

// {"kind":"lexical","reason":...,"message":...,"line":...,"column":...,"index":...,"info":...}
std::string JsonLexerError(std::string_view source, const QZV::Lexer::LexerError& error);

// {"kind":"read","reason":...,"path":...}: a file that could not be read has no position.
std::string JsonReadError(std::string_view reason, std::string_view path);

}  // namespace Vastrel::Qzlex
