// qzlex's text format: the tokens of each file one per line, with their line and column, under the
// file's name when there are several files. Errors show only on standard error.

#include <algorithm>
#include <optional>
#include <string>

#include "diagnostics/SourcePositions.h"
#include "diagnostics/TerminalText.h"
#include "tools/Output.h"
#include "tools/OutputPieces.h"

namespace Vastrel::Qzlex {

using Diagnostics::PositionCursor;
using Diagnostics::SourcePosition;
using QZV::Lexer::TokenSpan;

namespace Internal {
namespace {

std::size_t DigitCount(std::uint32_t value) {
    std::size_t count = 1;
    for (; value >= 10; value /= 10) {
        ++count;
    }
    return count;
}

// The width of the widest "LINE:COL" of the tokens.
std::size_t PositionWidth(std::string_view source, const std::vector<TokenSpan>& tokens) {
    std::size_t width = 0;
    PositionCursor positions(source);
    for (const TokenSpan& token : tokens) {
        const SourcePosition position = positions.At(token.index);
        width = std::max(width, DigitCount(position.line) + 1 + DigitCount(position.column));
    }
    return width;
}

class TextOutput final : public OutputFormat {
public:
    TextOutput(OutputBuffer& out, bool namesFiles) : out(out), namesFiles(namesFiles) {}

    void FileBegins(std::string_view name) override { fileName = name; }

    void Tokens(std::string_view source, const std::vector<TokenSpan>& tokens) override {
        if (namesFiles) {
            out.Append(blocks++ == 0 ? "" : "\n");
            out.Append(Diagnostics::ShownSafely(fileName));
            out.Append(":\n");
        }
        AppendTokenLines(out, source, tokens);
    }

    void LexicalError(const Diagnostics::ErrorReport& /*report*/) override {}
    void Unreadable(std::string_view /*reason*/, std::string_view /*message*/) override {}
    void FileEnds() override {}
    void RunEnds() override {}

private:
    OutputBuffer& out;
    const bool namesFiles;
    std::string fileName;
    std::size_t blocks = 0;  // of tokens written so far
};

}  // namespace
}  // namespace Internal

std::unique_ptr<OutputFormat> MakeTextOutput(OutputBuffer& out, bool namesFiles) {
    return std::make_unique<Internal::TextOutput>(out, namesFiles);
}

void AppendTokenLines(OutputBuffer& out, std::string_view source, const std::vector<TokenSpan>& tokens) {
    using namespace Internal;
    const std::size_t width = PositionWidth(source, tokens);
    PositionCursor positions(source);
    for (const TokenSpan& token : tokens) {
        std::string& text = out.Text();
        const std::size_t lineStart = text.size();
        const SourcePosition position = positions.At(token.index);
        AppendNumber(text, position.line);
        text += ':';
        AppendNumber(text, position.column);
        text.append(width - (text.size() - lineStart) + 2, ' ');
        QZV::Lexer::AppendLogLine(text, token.type,
                                  CarriesText(token.type) ? std::optional(TextOf(source, token)) : std::nullopt,
                                  Diagnostics::AppendEscaped);
        text += '\n';
        out.Collected();
    }
}

}  // namespace Vastrel::Qzlex
