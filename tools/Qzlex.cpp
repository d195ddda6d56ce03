// qzlex: tokenizes .qz files and reports their lexical errors the way compilers do.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "tools/CommandLine.h"
#include "tools/SourceReader.h"
#include "tools/TokenDump.h"
#include "util/FileRead.h"

namespace Vastrel::Qzlex {

using QZV::Lexer::LexerError;
using QZV::Lexer::TokenizeFile;

namespace Internal {
namespace {

using Diagnostics::RenderDiagnostic;
using Diagnostics::ShownSafely;

std::string ToolError(std::string_view message, bool colour) {
    return Diagnostics::RenderToolError("qzlex", message, colour);
}

enum ExitStatus : int {
    Tokenized = 0,
    LexicalError = 1,
    Trouble = 2,  // a usage error, an unreadable file or a failed write
};

bool UseColour(Options::Colour choice) {
    if (choice != Options::Colour::Auto) {
        return choice == Options::Colour::Always;
    }
    const char* noColour = std::getenv("NO_COLOR");
    const bool colourRefused = noColour != nullptr && noColour[0] != '\0';
    return !colourRefused && isatty(STDERR_FILENO) == 1;
}

void WriteDiagnostic(const std::string& text) {
    // A diagnostic that cannot be written cannot be reported either.
    [[maybe_unused]] const std::size_t written = std::fwrite(text.data(), 1, text.size(), stderr);
}

// Standard output, remembering the first failure so that it is reported once, at the end.
class StandardOutput {
public:
    void Write(std::string_view text) {
        if (failure == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            failure = errno != 0 ? errno : EIO;
        }
    }
    void Flush() {
        if (failure == 0 && std::fflush(stdout) != 0) {
            failure = errno != 0 ? errno : EIO;
        }
    }
    [[nodiscard]] int Failure() const { return failure; }

private:
    int failure = 0;
};

std::string DisplayName(const std::string& file) { return file == "-" ? "<stdin>" : file; }

class Run {
public:
    explicit Run(const Options& options)
        : options(options),
          json(options.format == Options::Format::Json),
          colour(UseColour(options.colour)),
          buffer([this](std::string_view text) { output.Write(text); }) {}

    int Execute() {
        if (json) {
            buffer.Append("[\n");
        }
        for (std::size_t i = 0; i < options.files.size(); ++i) {
            ProcessFile(options.files[i], i == 0);
            buffer.Flush();
            output.Flush();
        }
        if (json) {
            buffer.Append("\n]\n");
        }
        buffer.Flush();
        output.Flush();
        if (output.Failure() != 0) {
            WriteDiagnostic(
                ToolError(std::string("cannot write standard output: ") + std::strerror(output.Failure()), colour));
            Raise(Trouble);
        }
        return status;
    }

private:
    void Raise(ExitStatus raised) { status = std::max(status, static_cast<int>(raised)); }

    void ProcessFile(const std::string& file, bool first) {
        const std::string name = DisplayName(file);
        const SourceFile source = ReadSource(file);
        if (source.status == SourceFile::Status::Unreadable) {
            ReportUnreadable(name, source, first);
            return;
        }
        const std::string_view text = source.bytes.View();
        if (source.status == SourceFile::Status::TooLarge) {
            ReportLexicalError(name, text, LexerError(LexerError::SourceTooLarge, 0), first);
            return;
        }
        auto result = TokenizeFile(std::string(text));
        if (result.Failed()) {
            ReportLexicalError(name, text, result.Error(), first);
            return;
        }
        if (json) {
            BeginJsonRecord(name, first, true);
            if (!options.check) {
                AppendJsonTokens(buffer, text, result.Result(), LineIndex(text));
                buffer.Append(",\n");
            }
            EndJsonRecord("null");
        } else if (!options.check) {
            AppendTextBlock(name, result.Result(), LineIndex(text));
        }
    }

    void ReportUnreadable(const std::string& name, const SourceFile& source, bool first) {
        WriteDiagnostic(ToolError("cannot read '" + name + "': " + source.Message(), colour));
        Raise(Trouble);
        if (json) {
            BeginJsonRecord(name, first, false);
            EndJsonRecord(JsonReadError(Util::FileReadError::ReasonStr(source.reason), source.Message(), name));
        }
    }

    void ReportLexicalError(const std::string& name, std::string_view text, const LexerError& error, bool first) {
        WriteDiagnostic(RenderDiagnostic(text, error, name, colour));
        Raise(LexicalError);
        if (json) {
            BeginJsonRecord(name, first, false);
            EndJsonRecord(JsonLexerError(text, error));
        }
    }

    // Opens the file's object; without tokens to follow, a "tokens" of null says that there are none.
    void BeginJsonRecord(const std::string& name, bool first, bool tokensFollow) {
        buffer.Append(std::string(first ? "" : ",\n") + "  {\n    " + JsonTextField("path", name, ": ") + ",\n");
        if (!options.check) {
            buffer.Append(tokensFollow ? R"(    "tokens": )" : "    \"tokens\": null,\n");
        }
    }

    void EndJsonRecord(const std::string& error) { buffer.Append(R"(    "error": )" + error + "\n  }"); }

    void AppendTextBlock(const std::string& name, const std::vector<QZV::Lexer::Token>& tokens,
                         const LineIndex& lines) {
        if (options.files.size() > 1) {
            buffer.Append((textBlocks++ == 0 ? "" : "\n") + ShownSafely(name) + ":\n");
        }
        AppendTokenLines(buffer, tokens, lines);
    }

    const Options& options;
    const bool json;
    const bool colour;
    StandardOutput output;
    OutputBuffer buffer;
    int status = Tokenized;
    std::size_t textBlocks = 0;
};

int WriteStandardOutput(const std::string& text) {
    StandardOutput output;
    output.Write(text);
    output.Flush();
    if (output.Failure() != 0) {
        WriteDiagnostic(
            ToolError(std::string("cannot write standard output: ") + std::strerror(output.Failure()), false));
        return Trouble;
    }
    return Tokenized;
}

}  // namespace
}  // namespace Internal

int Main(int argc, char** argv) {
    using namespace Internal;
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const CommandLine commandLine = ParseCommandLine(arguments);
    if (const auto* request = std::get_if<Request>(&commandLine)) {
        return WriteStandardOutput(*request == Request::Help ? HelpText()
                                                             : std::string("qzlex ") + QZLEX_VERSION + "\n");
    }
    if (const auto* error = std::get_if<UsageError>(&commandLine)) {
        WriteDiagnostic(ToolError(error->message, false) + std::string(UsageLine()) +
                        "Run 'qzlex --help' for more information.\n");
        return Trouble;
    }
    return Run(std::get<Options>(commandLine)).Execute();
}

}  // namespace Vastrel::Qzlex

int main(int argc, char** argv) { return Vastrel::Qzlex::Main(argc, argv); }
