// qzls: the language server of .qz files, speaking the Language Server Protocol over standard input
// and output.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/CommandLine.h"
#include "diagnostics/Diagnostic.h"
#include "qzls/PositionEncoding.h"
#include "qzls/Server.h"
#include "qzls/rpc/Connection.h"

namespace Vastrel::Qzls {

namespace Internal {
namespace {

// The values of --position-encoding: the names of the encodings that the server speaks.
constexpr auto encodings = [] {
    // The array takes its size from positionEncodings and is filled at compile time, so an
    // encoding added to that table becomes an allowed value of the option without a change here.
    std::array<std::string_view, std::size(positionEncodings)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = positionEncodings[i].name;
    }
    return names;
}();

constexpr std::array<Common::Option, 4> options{{
    // Clients add it to name the transport; standard input and output is the only one.
    {.name = "stdio", .help = "talk over standard input and output (the default and only transport)"},
    {.name = "position-encoding",
     .valueName = "ENCODING",
     .choices = encodings,
     .help = "count columns in this unit whatever the client offers,\n"
             "and announce it: utf-8 (bytes), utf-16 or utf-32 (code points)"},
    {.name = "help", .shortName = 'h', .help = "show this help and exit", .endsParse = true},
    {.name = "version", .help = "show the version and exit", .endsParse = true},
}};

constexpr std::string_view helpDetails =
    R"(
qzls reads protocol messages on standard input and writes only protocol messages on standard
output; anything else, such as a message it had to skip, goes to standard error. Start it from an
editor's language client; it needs no arguments.
It offers: diagnostics for every lexical error of an open document (as qzlex words them), semantic
tokens for a whole document or a range, and folding ranges for braces and comments over several lines.
Positions count columns in UTF-8 bytes, UTF-16 units or code points, the first of these that the client
offers (UTF-16 when it offers none); --position-encoding imposes one on a client that counts columns
some way without saying so.
Exit status: 0 after a shutdown request and then exit (or the end of the input), 1 otherwise, 2 for a
usage error.
)";

constexpr Common::Program program{
    .name = "qzls",
    .synopsis = "[OPTION]...",
    .summary =
        "The language server of .qz files: diagnostics, semantic tokens and folding ranges over the\n"
        "Language Server Protocol, on standard input and output.\n",
    .options = options,
    .details = helpDetails,
};

// Writes all of `bytes` to a descriptor, whatever the size of each write; false when it cannot.
bool WriteAll(int descriptor, std::string_view bytes) {
    // write may take only part of the bytes: when 60 of 100 are taken, remove_prefix leaves the
    // last 40 for the next round. Empty input makes no call and counts as written.
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // errno still holds the cause here and callers turn it into text with strerror, so
            // nothing that could change it belongs before this return.
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void LogLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    // A line that cannot be written to standard error cannot be reported anywhere else.
    [[maybe_unused]] const bool written = WriteAll(STDERR_FILENO, text);
}

// Runs one session until the input ends, a read or write fails, or the connection asks to stop,
// and returns the exit status. Without a forcedUnit the choice of column unit is left to the
// server and what its client offers.
int Serve(std::optional<ColumnUnit> forcedUnit) {
    // A client that goes away shows as a failed write, not as a signal.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    // Set by the first failed write and never cleared: writeOut then drops later frames, so the
    // failure is logged once. It is declared before the server and the connection because both
    // reach it through writeOut and must not outlive it.
    bool outputFailed = false;
    const auto writeOut = [&outputFailed](std::string_view frame) {
        if (!outputFailed && !WriteAll(STDOUT_FILENO, frame)) {
            outputFailed = true;
            LogLine(std::string("qzls: error: cannot write standard output: ") + std::strerror(errno));
        }
    };
    // The server hands over bare message bodies, which are framed here; the connection is given
    // writeOut itself, so nothing frames what it writes on the way out.
    Server server([&writeOut](std::string_view body) { writeOut(EncodeFrame(body)); }, LogLine, forcedUnit);
    Connection connection(server, writeOut, LogLine);
    // 1 << 16 is 65536 bytes, static to keep them off the stack. Each read overwrites the last, so
    // the view given to Receive holds its bytes only until the next round.
    static char chunk[1 << 16];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            LogLine(std::string("qzls: error: cannot read standard input: ") + std::strerror(errno));
            return 1;
        }
        // Zero bytes mean that the input was closed, which is no failure by itself: the
        // connection's ExitStatus decides below.
        if (got == 0) {
            if (connection.InsideMessage()) {
                LogLine("qzls: the input ended inside a message");
            }
            break;
        }
        // The flag is read after Receive has run, since an answer written during that call is what
        // may set it.
        if (!connection.Receive(std::string_view(chunk, static_cast<std::size_t>(got))) || outputFailed) {
            break;
        }
    }
    // A lost output outranks the connection's own status, so even an orderly shutdown ends with 1
    // if an answer could not be written.
    return outputFailed ? 1 : connection.ExitStatus();
}

int WriteStandardOutput(const std::string& text) {
    if (!WriteAll(STDOUT_FILENO, text)) {
        LogLine(std::string("qzls: error: cannot write standard output: ") + std::strerror(errno));
        return 2;
    }
    return 0;
}

}  // namespace
}  // namespace Internal

int Main(int argc, char** argv) {
    using namespace Internal;
    // Skips the program name: an argc of 3 gives the two arguments from argv + 1. With an argc of
    // 0 both ends are argv, so the list is empty rather than reversed.
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const Common::ParsedCommandLine commandLine = Common::ParseCommandLine(program, arguments);
    if (const auto* request = std::get_if<Common::Request>(&commandLine)) {
        // Whatever is not help prints the version, so another option that ends the parse would
        // need a branch of its own here.
        return WriteStandardOutput(request->name == "help" ? Common::HelpText(program)
                                                           : std::string("qzls ") + Version() + "\n");
    }
    if (const auto* error = std::get_if<Common::UsageError>(&commandLine)) {
        // A usage error that cannot be written to standard error cannot be reported anywhere else.
        [[maybe_unused]] const bool written = WriteAll(STDERR_FILENO, Common::UsageErrorText(program, error->message));
        return 2;
    }
    const std::optional<std::string_view> encoding =
        std::get<Common::Arguments>(commandLine).Value("position-encoding");
    // The option's choices come from the same table of names as the encodings, so a value that
    // passed the parser is one that the lookup knows.
    return Serve(encoding ? PositionEncodingNamed(*encoding) : std::nullopt);
}

}  // namespace Vastrel::Qzls

int main(int argc, char** argv) { return Vastrel::Qzls::Main(argc, argv); }
