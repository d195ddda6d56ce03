/*
 * Measures how far tokenizing raises a process's peak resident memory. The parent starts this same
 * executable again with a role and a size, reads one number from the child's standard output and
 * accepts it only if the child exits with 0. The child generates the source, notes its peak, does
 * the work of its role and prints the difference. Because a peak never falls, anything large that
 * is not to be counted has to happen before the first reading or in another process.
 */
#include "PeakMemory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Corpus.h"
#include "SourceGenerator.h"
#include "lexer/Scanner.h"

namespace Vastrel::Bench {

namespace {

std::size_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = write(fd, bytes, size);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        // Zero means that the other end closed before size bytes arrived, which counts as failure
        // just like an error.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The floor needs the corpus's tokens as spans, but tokenizing here would raise this process's
// peak before the measurement. A forked helper tokenizes and sends the spans through a pipe.
std::optional<std::vector<Span>> SpansFromHelper(const std::string& source) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const pid_t helper = fork();
    if (helper == 0) {
        close(fds[0]);
        auto result = QZV::Lexer::TokenizeFile(source);
        const std::vector<Span> spans = result.Success() ? SpansOf(result.Result()) : std::vector<Span>{};
        const std::uint64_t count = spans.size();
        // The count goes first so that the reader can size its vector. Raw bytes suffice because
        // both ends are the same program with the same Span layout.
        const bool sent =
            WriteAll(fds[1], &count, sizeof count) && WriteAll(fds[1], spans.data(), spans.size() * sizeof(Span));
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise be run or flushed twice.
        _exit(sent && result.Success() ? 0 : 1);
    }
    // While the parent held a write end itself, its reads would never see end of file if the
    // helper died early.
    close(fds[1]);
    std::optional<std::vector<Span>> spans;
    std::uint64_t count = 0;
    // Reading comes before waitpid: a pipe holds little, so a helper with many spans would block
    // in write while the parent waited for it to exit.
    if (helper > 0 && ReadAll(fds[0], &count, sizeof count)) {
        spans.emplace(count);
        if (!ReadAll(fds[0], spans->data(), count * sizeof(Span))) {
            spans.reset();
        }
    }
    close(fds[0]);
    int status = 0;
    if (helper > 0 && (waitpid(helper, &status, 0) != helper || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        spans.reset();
    }
    return spans;
}

const char* RoleName(PeakMemoryRole role) {
    switch (role) {
        case PeakMemoryRole::Lexer: return "lexer";
        case PeakMemoryRole::Floor: return "floor";
        case PeakMemoryRole::Spans: return "spans";
    }
    return "";
}

}  // namespace

std::optional<std::size_t> MeasurePeakGrowth(PeakMemoryRole role, std::size_t corpusSize) {
    int fds[2];
    if (pipe(fds) != 0) {
        return std::nullopt;
    }
    const std::string size = std::to_string(corpusSize);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The child's printf now goes into the pipe, and the descriptor survives execv.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        char self[] = "/proc/self/exe";
        std::string flag = peakMemoryChildFlag;
        std::string roleName = RoleName(role);
        std::string sizeArgument = size;
        char* argv[] = {self, flag.data(), roleName.data(), sizeArgument.data(), nullptr};
        execv(self, argv);
        // Reached only if execv fails. The nonzero status makes the parent return nullopt.
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char chunk[256];
    ssize_t got = 0;
    while (child > 0 && (got = read(fds[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    try {
        // stoull stops at the newline after the number and throws when there are no digits or the
        // value is too large.
        return static_cast<std::size_t>(std::stoull(output));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int RunPeakMemoryChild(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    const std::string role = argv[0];
    // Generated before the first reading, so the source text itself is not part of the growth.
    const std::string source = GenerateSource(std::stoull(argv[1]));
    std::size_t before = 0;
    std::size_t after = 0;
    if (role == "lexer") {
        before = PeakResidentBytes();
        {
            auto result = QZV::Lexer::TokenizeFile(source);
            if (!result.Success()) {
                return 1;
            }
        }
        // The result is already freed here, but the peak still includes it.
        after = PeakResidentBytes();
    } else if (role == "spans") {
        before = PeakResidentBytes();
        {
            auto result = QZV::Lexer::TokenizeSpans(source);
            if (!result.Success()) {
                return 1;
            }
        }
        after = PeakResidentBytes();
    } else if (role == "floor") {
        // The spans are in memory before the first reading, so the floor is charged for the
        // rebuilt tokens and not for its own input.
        const auto spans = SpansFromHelper(source);
        if (!spans) {
            return 1;
        }
        before = PeakResidentBytes();
        BuildTokens(source, *spans);
        after = PeakResidentBytes();
    } else {
        return 2;
    }
    // The later peak is never below the earlier one, so the unsigned difference cannot wrap.
    std::printf("%zu\n", after - before);
    return 0;
}

}  // namespace Vastrel::Bench
