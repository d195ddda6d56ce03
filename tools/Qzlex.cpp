// qzlex: tokenizes .qz files and reports their lexical errors the way compilers do.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/Diagnostic.h"
#include "diagnostics/SourcePositions.h"
#include "lexer/Lexer.h"
#include "tools/TokenDump.h"
#include "util/FileRead.h"

namespace Vastrel::Qzlex {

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

constexpr const char* usage = "Usage: qzlex [OPTIONS] FILE...\n";

constexpr const char* helpFooter = R"(Output:
  text (default)  one line per token: LINE:COL, the token's type and its text, with control bytes
                  escaped; with several files, each file's tokens follow a line with its path.
  json            one JSON array with an object per file: "path", "tokens" (null when the file
                  failed, absent with --check) and "error". A token has "type", "class", "line",
                  "column", "index", "length" and, for identifiers, numbers and strings, "text"
                  (its source bytes). "error" is null, a lexical error ("kind":
                  "lexical", "reason", "message", "line", "column", "index", "info") or a file that
                  could not be read ("kind": "read", "reason", "path"). A text whose bytes are not
                  valid UTF-8 has U+FFFD in their place, and its exact bytes in hexadecimal in an
                  extra field named after it with "_hex" appended, such as "text_hex".
Diagnostics go to standard error as PATH:LINE:COL: error: MESSAGE, then the source line and a caret
line. Lines and columns are 1-based; columns count bytes. FILE "-" reads standard input.
Colour: --color=auto colours diagnostics only on a terminal and only when NO_COLOR is unset or empty.
Exit status: 0 every file was tokenized, 1 a file has a lexical error, 2 a usage error, a file that
cannot be read or output that cannot be written; the highest applies.
)";

struct Options {
    std::vector<std::string> files;
    std::string format = "text";
    std::string colour = "auto";
    bool check = false;
};

bool UseColour(const std::string& choice) {
    if (choice != "auto") {
        return choice == "always";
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

struct Source {
    bool read = false;
    std::string text;
    std::string failedPath;  // for an unreadable file: the path to report
    std::string reason;      // and why it could not be read
};

// ReadFile refuses pipes, so standard input is read here, whatever it is.
Source ReadStandardInput() {
    Source source;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got > 0) {
            source.text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            source.read = true;
            return source;
        } else if (errno != EINTR) {
            source.failedPath = "<stdin>";
            source.reason = std::strerror(errno);
            return source;
        }
    }
}

Source ReadSource(const std::string& file) {
    if (file == "-") {
        return ReadStandardInput();
    }
    auto content = Util::ReadFile(file);
    Source source;
    if (content.Success()) {
        source.read = true;
        source.text = std::move(content.Result());
    } else {
        source.failedPath = content.Error().path.string();
        source.reason = Util::FileReadError::ReasonStr(content.Error().reason);
    }
    return source;
}

std::string DisplayName(const std::string& file) { return file == "-" ? "<stdin>" : file; }

class Run {
public:
    explicit Run(const Options& options)
        : options(options),
          json(options.format == "json"),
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
        const Source source = ReadSource(file);
        if (!source.read) {
            WriteDiagnostic(ToolError(source.failedPath + ": " + source.reason, colour));
            Raise(Trouble);
            if (json) {
                BeginJsonRecord(name, first, false);
                EndJsonRecord(JsonReadError(source.reason, source.failedPath));
            }
            return;
        }
        auto result = TokenizeFile(source.text);
        if (result.Failed()) {
            WriteDiagnostic(RenderDiagnostic(source.text, result.Error(), name, colour));
            Raise(LexicalError);
            if (json) {
                BeginJsonRecord(name, first, false);
                EndJsonRecord(JsonLexerError(source.text, result.Error()));
            }
            return;
        }
        if (json) {
            BeginJsonRecord(name, first, true);
            if (!options.check) {
                AppendJsonTokens(buffer, source.text, result.Result(), LineIndex(source.text));
                buffer.Append(",\n");
            }
            EndJsonRecord("null");
        } else if (!options.check) {
            AppendTextBlock(name, result.Result(), LineIndex(source.text));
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

void DefineOptions(CLI::App& app, Options& options) {
    app.add_option("FILE", options.files, "source files to tokenize; - reads standard input")->required();
    app.add_option("--format", options.format, "text or json")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    app.add_flag("--check", options.check, "print no tokens, only diagnostics");
    app.add_option("--color", options.colour, "auto, always or never: colour in diagnostics")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->capture_default_str();
    app.set_version_flag("--version", std::string("qzlex ") + QZLEX_VERSION);
    app.footer(helpFooter);
}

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
    CLI::App app("Tokenizes .qz source files and reports their lexical errors.", "qzlex");
    Options options;
    DefineOptions(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return WriteStandardOutput(app.help());
    } catch (const CLI::CallForVersion& version) {
        return WriteStandardOutput(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& error) {
        WriteDiagnostic(ToolError(error.what(), false) + usage + "Run 'qzlex --help' for more information.\n");
        return Trouble;  // CLI11's own codes would say nothing to callers that expect 2 for a usage error
    }
    return Run(options).Execute();
}

}  // namespace Vastrel::Qzlex

int main(int argc, char** argv) { return Vastrel::Qzlex::Main(argc, argv); }
