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
#include "lexer/Scanner.h"
#include "tools/CommandLine.h"
#include "tools/SourceReader.h"
#include "tools/TokenDump.h"
#include "util/FileRead.h"

namespace Vastrel::Qzlex {

using QZV::Lexer::Lexeme;
using QZV::Lexer::LexerError;
using QZV::Lexer::Scanner;
using QZV::Lexer::TokenizeSpans;
using QZV::Lexer::TokenSpan;

namespace Internal {
namespace {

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

void ReportWriteFailure(int failure, bool colour) {
    WriteDiagnostic(ToolError(std::string("cannot write standard output: ") + std::strerror(failure), colour));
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
            ReportWriteFailure(output.Failure(), colour);
            Raise(Trouble);
        }
        return status;
    }

private:
    void Raise(ExitStatus raised) { status = std::max(status, static_cast<int>(raised)); }

    void ProcessFile(const std::string& file, bool first) {
        const std::string name = DisplayName(file);
        const SourceFile source = ReadSource(file);
        if (json) {
            BeginJsonRecord(name, first);
        }
        if (source.status == SourceFile::Status::Unreadable) {
            ReportUnreadable(name, source);
            return;
        }
        const std::string_view text = source.bytes.View();
        if (source.status == SourceFile::Status::TooLarge) {
            ReportLexicalErrors(name, text, {LexerError(LexerError::SourceTooLarge, 0)});
            return;
        }
        if (options.check) {
            CheckFile(name, text);
            return;
        }
        if (TokenizeSpans(text, spans)) {
            ReportLexicalErrors(name, text, {});
            return;
        }
        if (json) {
            buffer.Append("    \"tokens\": ");
            AppendJsonTokens(buffer, text, spans);
            buffer.Append(",\n    \"errors\": [],\n    \"error\": null\n  }");
        } else {
            if (options.files.size() > 1) {
                buffer.Append(textBlocks++ == 0 ? "" : "\n");
                buffer.Append(ShownSafely(name));
                buffer.Append(":\n");
            }
            AppendTokenLines(buffer, text, spans);
        }
    }

    // Scans through the pull scanner, keeping no token.
    void CheckFile(const std::string& name, std::string_view text) {
        Scanner scanner(text);
        for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
            if (lexeme.kind == Lexeme::Kind::Error) {
                ReportLexicalErrors(name, text, {});
                return;
            }
        }
        if (json) {
            buffer.Append("    \"errors\": [],\n    \"error\": null\n  }");
        }
    }

    void ReportUnreadable(const std::string& name, const SourceFile& source) {
        WriteDiagnostic(ToolError("cannot read '" + name + "': " + source.Message(), colour));
        Raise(Trouble);
        if (json) {
            buffer.Append(options.check ? "    \"errors\": null,\n    \"error\": "
                                        : "    \"tokens\": null,\n    \"errors\": null,\n    \"error\": ");
            buffer.Append(JsonReadError(Util::FileReadError::ReasonStr(source.reason), source.Message(), name));
            buffer.Append("\n  }");
        }
    }

    // Every lexical error of the text in source order, from the scanner, which goes on after each one; or
    // the errors given. Diagnostics stop after --max-errors of them, JSON lists them all.
    void ReportLexicalErrors(const std::string& name, std::string_view text, const std::vector<LexerError>& given) {
        Raise(LexicalError);
        Diagnostics::PositionCursor positions(text);
        if (json) {
            buffer.Append(options.check ? "    \"errors\": [" : "    \"tokens\": null,\n    \"errors\": [");
        }
        std::size_t count = 0;
        std::string firstJson;
        const auto report = [&](const LexerError& error) {
            ++count;
            const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(error.index, text.size()));
            const Diagnostics::SourcePosition position = positions.At(index);
            if (options.maxErrors == 0 || count <= options.maxErrors) {
                WriteDiagnostic(Diagnostics::RenderDiagnostic(text, error, position, name, colour));
            }
            if (json) {
                std::string object = JsonLexerError(text, error, position);
                buffer.Append(count == 1 ? "\n      " : ",\n      ");
                buffer.Append(object);
                if (count == 1) {
                    firstJson = std::move(object);
                }
            }
        };
        if (given.empty()) {
            Scanner scanner(text);
            for (Lexeme lexeme = scanner.Next(); lexeme.kind != Lexeme::Kind::End; lexeme = scanner.Next()) {
                if (lexeme.kind == Lexeme::Kind::Error) {
                    report(ToLexerError(text, lexeme));
                }
            }
        } else {
            std::for_each(given.begin(), given.end(), report);
        }
        if (options.maxErrors != 0 && count > options.maxErrors) {
            const std::size_t more = count - options.maxErrors;
            WriteDiagnostic(Diagnostics::RenderNote(name,
                                                    std::to_string(more) +
                                                        (more == 1 ? " more error" : " more errors") +
                                                        " not shown; --max-errors=0 shows every one",
                                                    colour));
        }
        if (json) {
            buffer.Append("\n    ],\n    \"error\": " + firstJson + "\n  }");
        }
    }

    void BeginJsonRecord(const std::string& name, bool first) {
        buffer.Append(first ? "  {\n    " : ",\n  {\n    ");
        buffer.Append(JsonTextField("path", name, ": "));
        buffer.Append(",\n");
    }

    const Options& options;
    const bool json;
    const bool colour;
    StandardOutput output;
    OutputBuffer buffer;
    int status = Tokenized;
    std::size_t textBlocks = 0;
    std::vector<TokenSpan> spans;  // kept across files, so that its memory is reused
};

int WriteStandardOutput(const std::string& text) {
    StandardOutput output;
    output.Write(text);
    output.Flush();
    if (output.Failure() != 0) {
        ReportWriteFailure(output.Failure(), false);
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
