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

// The width of the widest "LINE:COL" of the tokens. Columns grow along a line, so only the last token of
// each line is placed.
std::size_t PositionWidth(std::string_view source, const std::vector<TokenSpan>& tokens) {
    std::size_t width = 0;
    PositionCursor positions(source);
    for (std::size_t first = 0; first < tokens.size();) {
        positions.At(tokens[first].index);
        const std::uint32_t nextLine = positions.NextLineStart();
        std::size_t last = first;
        while (last + 1 < tokens.size() && tokens[last + 1].index < nextLine) {
            ++last;
        }
        const SourcePosition position = positions.At(tokens[last].index);
        width = std::max(width, DigitCount(position.line) + 1 + DigitCount(position.column));
        first = last + 1;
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
        const SourcePosition position = positions.At(token.index);
        ShortRun place;
        place << position.line << ':' << position.column;
        place.Spaces(width - place.Size() + 2);
        place.AppendTo(text);
        QZV::Lexer::AppendLogLine(text, token.type,
                                  CarriesText(token.type) ? std::optional(TextOf(source, token)) : std::nullopt,
                                  Diagnostics::AppendEscaped);
        text += '\n';
        out.Collected();
    }
}

}  // namespace Vastrel::Qzlex
