#pragma once

// What qzlex writes on standard output, behind one interface: a format is told of each event of a file
// (it begins, its tokens, each lexical error, that it cannot be read, it ends) and writes what it
// shows of it into one buffer, with no stream, no document tree and no owned copy of a token. The text
// format lives in TextOutput.cpp, the JSON format, and so the JSON schema, in JsonOutput.cpp, the SARIF
// format in SarifOutput.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"

namespace Vastrel::Qzlex {

// Collects output and hands it on in large pieces, so that the output of a big file never sits in memory whole.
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

// One format of qzlex's standard output. For each file, in this order: FileBegins, Source for a file that
// was read, then its tokens (only for a file without a lexical error, and not with --check), or each of
// its lexical errors in source order, or that it cannot be read; then FileEnds. RunEnds after the last
// file.
class OutputFormat {
public:
    OutputFormat() = default;
    OutputFormat(const OutputFormat&) = delete;
    OutputFormat& operator=(const OutputFormat&) = delete;
    virtual ~OutputFormat() = default;

    // `name` is the path as given, or <stdin>.
    virtual void FileBegins(std::string_view name) = 0;
    // The bytes of a file that was read, before its tokens or errors; they stay valid until FileEnds.
    virtual void Source(std::string_view /*source*/) {}
    virtual void Tokens(std::string_view source, const std::vector<QZV::Lexer::TokenSpan>& tokens) = 0;
    virtual void LexicalError(const Diagnostics::ErrorReport& report) = 0;
    // `reason` is the library's name for it, `message` the system's words.
    virtual void Unreadable(std::string_view reason, std::string_view message) = 0;
    virtual void FileEnds() = 0;
    virtual void RunEnds() = 0;
};

// Tokens one per line, under the file's name when `namesFiles`; nothing else: errors go to standard error.
std::unique_ptr<OutputFormat> MakeTextOutput(OutputBuffer& out, bool namesFiles);

// One JSON document, an array with an object per file; "tokens" only when `listsTokens`.
std::unique_ptr<OutputFormat> MakeJsonOutput(OutputBuffer& out, bool listsTokens);

// What a SARIF log says of the tool that wrote it.
struct ToolInformation {
    std::string_view version;
    std::string_view informationUri;  // where to learn about it
};

// One SARIF 2.1.0 log for all files: a result for each lexical error, and a tool execution notification
// for each file that cannot be read.
std::unique_ptr<OutputFormat> MakeSarifOutput(OutputBuffer& out, ToolInformation tool);

// Pieces of the formats, for tests and the benchmark.

// One line per token: "LINE:COL", padded to the widest position of the file, two spaces and the token's
// LogStr() line, its text with unsafe bytes escaped, without the padding at its end.
void AppendTokenLines(OutputBuffer& out, std::string_view source, const std::vector<QZV::Lexer::TokenSpan>& tokens);

// The JSON array of the tokens, one object per line: type and class names, line, column, index, length,
// and for identifiers, numbers and strings the text of their source span.
void AppendJsonTokens(OutputBuffer& out, std::string_view source, const std::vector<QZV::Lexer::TokenSpan>& tokens);

// `"key":"..."`, and when the bytes are no valid UTF-8 also `"key_hex":"..."` with the exact bytes in
// lower-case hexadecimal, so that nothing is lost.
std::string JsonTextField(std::string_view key, std::string_view bytes);

}  // namespace Vastrel::Qzlex
