// qzlex: tokenizes .qz files and reports their lexical errors the way compilers do.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "lexer/Scanner.h"
#include "tools/CommandLine.h"
#include "tools/FileScan.h"
#include "tools/Output.h"
#include "tools/SourceReader.h"
#include "util/FileRead.h"

namespace Vastrel::Qzlex {

using QZV::Lexer::LexerError;
using QZV::Lexer::TokenSpan;

namespace Internal {
namespace {

// Runs the command from arguments to exit status. Main parses the arguments and either answers at
// once, with help, version or a usage error, or hands the options to Run. Run takes the files in
// turn: each is read, then scanned, and its events go to one OutputFormat, whose text passes
// through OutputBuffer into StandardOutput. Diagnostics go straight to standard error instead. The
// exit status is the worst outcome met, and a failed write to standard output is reported after
// the last file.
std::string ToolError(std::string_view message, bool colour) {
    return Diagnostics::RenderToolError("qzlex", message, colour);
}

// The values are the process's exit statuses and also rank the outcomes: Run::Raise keeps the
// largest, so a worse outcome needs a higher number.
enum ExitStatus : int {
    Tokenized = 0,
    LexicalError = 1,
    Trouble = 2,  // a usage error, an unreadable file or a failed write
};

// An explicit choice wins over the environment. Under Auto, a NO_COLOR that is set but empty
// refuses nothing, and the terminal test looks at standard error because only diagnostics are
// coloured, so redirecting standard output leaves their colour alone.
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
        // After a failure nothing more is written, so later calls cannot replace the first error.
        // A short count from fwrite is a failure too.
        if (failure == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            // Zero means "no failure" here, so a failed write that leaves errno at 0 is recorded
            // as EIO rather than lost.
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

// Only for showing: ProcessFile still passes the name as given, "-" included, to ReadSource.
std::string DisplayName(const std::string& file) { return file == "-" ? "<stdin>" : file; }

// Must be called with a buffer that is ready for use, since a format may write its opening text
// while it is being constructed, as the SARIF one does.
std::unique_ptr<OutputFormat> MakeFormat(const Options& options, OutputBuffer& buffer) {
    if (options.format == Options::Format::Json) {
        return MakeJsonOutput(buffer, !options.check);
    }
    if (options.format == Options::Format::Sarif) {
        return MakeSarifOutput(buffer, {QZLEX_VERSION, QZLEX_HOMEPAGE});
    }
    return MakeTextOutput(buffer, options.files.size() > 1);
}

// The lexical errors of one file as they are met: each placed and described once, shown on standard
// error up to --max-errors of them, and handed to the format, which takes them all.
class FileErrors {
public:
    FileErrors(std::string_view name, std::string_view text, const Options& options, bool colour, OutputFormat& format)
        : name(name), text(text), maxErrors(options.maxErrors), colour(colour), format(format), positions(text) {
        // The second cursor exists only for display columns; without it ShownPosition falls back
        // on the report's own position.
        if (options.columnUnit == Options::ColumnUnit::Display) {
            displayPositions.emplace(text, Diagnostics::PositionRules{.unit = Diagnostics::ColumnUnit::Display});
        }
    }

    // An error as the scanner met it, or one found before any scan (a source too large).
    void Report(const QZV::Lexer::Lexeme& error) { Show(Diagnostics::MakeErrorReport(text, error, positions)); }
    void Report(const LexerError& error) { Show(Diagnostics::MakeErrorReport(text, error, positions)); }

    // A note of how many errors were not shown.
    void Finish() const {
        if (maxErrors == 0 || count <= maxErrors) {
            return;
        }
        // Cannot wrap below zero, since the return above leaves only counts over the limit: 23
        // errors with a limit of 20 give "3 more errors".
        const std::size_t more = count - maxErrors;
        WriteDiagnostic(Diagnostics::RenderNote(name,
                                                std::to_string(more) + (more == 1 ? " more error" : " more errors") +
                                                    " not shown; --max-errors=0 shows every one",
                                                colour));
    }

    [[nodiscard]] std::size_t Count() const { return count; }

private:
    void Show(const Diagnostics::ErrorReport& report) {
        ++count;
        if (maxErrors == 0 || count <= maxErrors) {
            WriteDiagnostic(Diagnostics::RenderDiagnostic(text, report, name, colour, ShownPosition(report)));
        }
        format.LexicalError(report);
    }

    // Where the diagnostic says the error is, in the unit of --column-unit.
    Diagnostics::SourcePosition ShownPosition(const Diagnostics::ErrorReport& report) {
        if (!displayPositions) {
            return report.position;
        }
        // An index past the end of the text is clamped to its end before the cursor is asked for
        // it.
        const auto index = static_cast<std::uint32_t>(std::min<std::size_t>(report.error.index, text.size()));
        return displayPositions->At(index);
    }

    std::string_view name;
    std::string_view text;
    std::size_t maxErrors;
    bool colour;
    OutputFormat& format;
    Diagnostics::PositionCursor positions;
    std::optional<Diagnostics::PositionCursor> displayPositions;  // with --column-unit=display
    std::size_t count = 0;
};

class Run {
public:
    explicit Run(const Options& options)
        : options(options),
          colour(UseColour(options.colour)),
          buffer([this](std::string_view text) { output.Write(text); }),
          format(MakeFormat(options, buffer)) {}

    int Execute() {
        for (const std::string& file : options.files) {
            ProcessFile(file);
            // The order matters: the buffer first hands its text to stdio, then stdio is flushed.
            // Doing this per file gets a file's output out before the next file is read.
            buffer.Flush();
            output.Flush();
        }
        format->RunEnds();
        // RunEnds may append closing text, such as the end of the SARIF log, so both flushes are
        // needed once more.
        buffer.Flush();
        output.Flush();
        if (output.Failure() != 0) {
            ReportWriteFailure(output.Failure(), colour);
            Raise(Trouble);
        }
        return status;
    }

private:
    // The status never goes down: an unreadable file (2) followed by one with lexical errors (1)
    // still ends in 2.
    void Raise(ExitStatus raised) { status = std::max(status, static_cast<int>(raised)); }

    // A file is read, scanned once, and its tokens or its errors reported.
    void ProcessFile(const std::string& file) {
        const std::string name = DisplayName(file);
        // Owns the bytes that the format and FileErrors only view, so it has to live until
        // FileEnds has returned.
        const SourceFile source = ReadSource(file);
        format->FileBegins(name);
        if (source.status == SourceFile::Status::Unreadable) {
            ReportUnreadable(name, source);
        } else {
            Lex(name, source);
        }
        format->FileEnds();
    }

    void Lex(const std::string& name, const SourceFile& source) {
        const std::string_view text = source.bytes.View();
        format->Source(text);
        FileErrors errors(name, text, options, colour, *format);
        if (source.status == SourceFile::Status::TooLarge) {
            errors.Report(LexerError(LexerError::SourceTooLarge, 0));
        } else {
            // --check keeps no token, so that its memory stays at the size of the file.
            std::vector<TokenSpan>* kept = options.check ? nullptr : &spans;
            const bool clean =
                ScanFile(text, kept, [&errors](const QZV::Lexer::Lexeme& error) { errors.Report(error); });
            if (clean && kept != nullptr) {
                format->Tokens(text, spans);
            }
        }
        errors.Finish();
        if (errors.Count() != 0) {
            Raise(LexicalError);
        }
    }

    // Told twice, to the user on standard error and to the format. The run then goes on with the
    // next file.
    void ReportUnreadable(const std::string& name, const SourceFile& source) {
        WriteDiagnostic(ToolError("cannot read '" + name + "': " + source.Message(), colour));
        Raise(Trouble);
        format->Unreadable(Util::FileReadError::ReasonStr(source.reason), source.Message());
    }

    // A reference, not a copy: the options must outlive the Run.
    const Options& options;
    const bool colour;
    StandardOutput output;
    // Members are initialized in the order of declaration, and this order is needed: the drain
    // writes to `output`, and `format` is built on `buffer`.
    OutputBuffer buffer;
    std::unique_ptr<OutputFormat> format;
    int status = Tokenized;
    std::vector<TokenSpan> spans;  // kept across files, so that its memory is reused
};

// For help and version text, which needs no Run; a failed write still gives status 2, with an
// uncoloured message because no options were parsed.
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
        return WriteStandardOutput(*request == Request::Help ? Common::HelpText(CommandLineProgram())
                                                             : std::string("qzlex ") + QZLEX_VERSION + "\n");
    }
    if (const auto* error = std::get_if<UsageError>(&commandLine)) {
        WriteDiagnostic(Common::UsageErrorText(CommandLineProgram(), error->message));
        return Trouble;
    }
    return Run(std::get<Options>(commandLine)).Execute();
}

}  // namespace Vastrel::Qzlex

int main(int argc, char** argv) { return Vastrel::Qzlex::Main(argc, argv); }
