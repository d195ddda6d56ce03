// qzls: the language server of .qz files, speaking the Language Server Protocol over standard input
// and output.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "diagnostics/Diagnostic.h"
#include "qzls/PositionEncoding.h"
#include "qzls/Server.h"
#include "qzls/rpc/Connection.h"

namespace Vastrel::Qzls {

namespace Internal {
namespace {

constexpr const char* helpFooter =
    R"(qzls reads protocol messages on standard input and writes only protocol messages on standard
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

// Writes all of `bytes` to a descriptor, whatever the size of each write; false when it cannot.
bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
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

int Serve(std::optional<ColumnUnit> forcedUnit) {
    // A client that goes away shows as a failed write, not as a signal.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    bool outputFailed = false;
    const auto writeOut = [&outputFailed](std::string_view frame) {
        if (!outputFailed && !WriteAll(STDOUT_FILENO, frame)) {
            outputFailed = true;
            LogLine(std::string("qzls: error: cannot write standard output: ") + std::strerror(errno));
        }
    };
    Server server([&writeOut](std::string_view body) { writeOut(EncodeFrame(body)); }, LogLine, forcedUnit);
    Connection connection(server, writeOut, LogLine);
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
        if (got == 0) {
            if (connection.InsideMessage()) {
                LogLine("qzls: the input ended inside a message");
            }
            break;
        }
        if (!connection.Receive(std::string_view(chunk, static_cast<std::size_t>(got))) || outputFailed) {
            break;
        }
    }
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
    CLI::App app(
        "The language server of .qz files: diagnostics, semantic tokens and folding ranges over the "
        "Language Server Protocol, on standard input and output.",
        "qzls");
    app.set_version_flag("--version", std::string("qzls ") + Version());
    // Clients add it to name the transport; standard input and output is the only one.
    bool stdio = false;
    app.add_flag("--stdio", stdio, "talk over standard input and output (the default and only transport)");
    std::string encoding;
    app.add_option("--position-encoding", encoding,
                   "count columns in this unit whatever the client offers, and announce it: utf-8 (bytes), "
                   "utf-16 or utf-32 (code points)")
        ->type_name("ENCODING")
        ->check(CLI::IsMember({"utf-8", "utf-16", "utf-32"}));
    app.footer(helpFooter);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return WriteStandardOutput(app.help());
    } catch (const CLI::CallForVersion& version) {
        return WriteStandardOutput(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& error) {
        LogLine(Diagnostics::RenderToolError("qzls", error.what(), false) +
                "Usage: qzls [--help] [--version] [--stdio] [--position-encoding=utf-8|utf-16|utf-32]\nRun 'qzls "
                "--help' for more information.");
        return 2;
    }
    return Serve(PositionEncodingNamed(encoding));
}

}  // namespace Vastrel::Qzls

int main(int argc, char** argv) { return Vastrel::Qzls::Main(argc, argv); }
