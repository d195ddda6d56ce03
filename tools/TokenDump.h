#pragma once

// qzlex's two forms of output on standard output, the token dump and the JSON document, written straight
// into one buffer: no stream, no document tree, no owned copy of a token.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace Vastrel::Qzlex {

// Collects output and hands it on in large pieces, so that the dump of a big file never sits in memory whole.
class OutputBuffer {
public:
    using Drain = std::function<void(std::string_view)>;

    explicit OutputBuffer(Drain drain);

    // The text collected so far, for writers to append to; call Collected() after each piece.
    std::string& Text() { return pending; }
    // Hands the text on once enough of it has been collected.
    void Collected() {
        if (pending.size() >= flushThreshold) {
            Flush();
        }
    }
    void Append(std::string_view text) {
        pending.append(text);
        Collected();
    }
    // Hands on everything collected so far.
    void Flush();

private:
    static constexpr std::size_t flushThreshold = std::size_t{1} << 20;

    Drain drain;
    std::string pending;
};

// One line per token: "LINE:COL", padded to the widest position of the file, two spaces and the token's
// LogStr() line, its text with unsafe bytes escaped, without the padding at its end.
void AppendTokenLines(OutputBuffer& out, std::string_view source, const std::vector<QZV::Lexer::TokenSpan>& tokens);

// `"key":"..."`, and when the bytes are no valid UTF-8 also `"key_hex":"..."` with the exact bytes in
// lower-case hexadecimal, so that nothing is lost.
void AppendJsonTextField(std::string& out, std::string_view key, std::string_view bytes,
                         std::string_view separator = ":");
std::string JsonTextField(std::string_view key, std::string_view bytes, std::string_view separator = ":");

// The JSON array of the tokens, one object per line: type and class names, line, column, index, length,
// and for identifiers, numbers and strings the text of their source span.
void AppendJsonTokens(OutputBuffer& out, std::string_view source, const std::vector<QZV::Lexer::TokenSpan>& tokens);

// {"kind":"lexical","reason":...,"message":...,"line":...,"column":...,"index":...,"info":...}, with the
// error's line and column given, as a caller that places many errors finds them.
std::string JsonLexerError(std::string_view source, const QZV::Lexer::LexerError& error,
                           Diagnostics::SourcePosition position);

// {"kind":"read","reason":...,"message":...,"path":...}: a file that could not be read has no position;
// `message` is the system's words for what went wrong, `path` the path as it was given.
std::string JsonReadError(std::string_view reason, std::string_view message, std::string_view path);

}  // namespace Vastrel::Qzlex
