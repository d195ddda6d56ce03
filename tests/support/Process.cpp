/*
 * Runs test code or a whole program in a forked child and reports how it ended and what it wrote.
 * Both runners create a temporary directory, flush stdio, fork, point the child's descriptors at
 * files there, and let Collect wait for the child before reading them back. Setup failures in the
 * parent throw, while those in the child end it with a reserved exit code. A pseudo-terminal can
 * stand in for the standard error file.
 */
#include "Process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Vastrel::Testing {

namespace {

std::filesystem::path MakeTempDir() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string;
    // afterwards it holds the directory's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vastrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    std::filesystem::permissions(pattern, std::filesystem::perms(0755));
    return pattern;
}

void RedirectTo(int descriptor, const std::filesystem::path& path, int flags) {
    const int file = open(path.c_str(), flags, 0644);
    if (file < 0 || dup2(file, descriptor) < 0) {
        // Runs in the child, where an exception would unwind the copied stack and let TempDir's
        // destructor delete the directory that the parent still reads.
        _exit(126);
    }
    close(file);
}

ChildResult Collect(pid_t child, const TempDir& dir) {
    ChildResult result;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    // Read after the wait, so the output is complete. A file that was not created, as when
    // descriptor 1 is closed or sent elsewhere, reads as empty.
    result.out = ReadFileBytes(dir / "stdout");
    result.err = ReadFileBytes(dir / "stderr");
    return result;
}

constexpr int writeFlags = O_WRONLY | O_CREAT | O_TRUNC;

// A pseudo-terminal whose output is passed through unchanged (no line feed to CR LF).
class PseudoTerminal {
public:
    // Without O_NONBLOCK, Drain's last read would wait forever, because the parent itself holds
    // the other end open.
    PseudoTerminal() : master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
        }
        // The parent keeps the terminal's other end open, so that what the child wrote stays readable.
        terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        termios settings{};
        if (terminal < 0 || tcgetattr(terminal, &settings) != 0) {
            throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
        }
        settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(terminal, TCSANOW, &settings);
        // The executed program keeps just the copy on descriptor 2, since dup2 does not pass this
        // flag on.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(terminal, F_SETFD, FD_CLOEXEC);
    }
    ~PseudoTerminal() {
        close(terminal);
        close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    [[nodiscard]] int Terminal() const { return terminal; }

    // Everything written to the terminal so far.
    std::string Drain() const {
        std::string text;
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(master, chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int master;
    int terminal = -1;
};

}  // namespace

ChildResult RunInChild(const std::function<int()>& body) {
    TempDir dir;
    // Text still buffered at the fork would exist in both processes and be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        RedirectTo(STDOUT_FILENO, dir / "stdout", writeFlags);
        RedirectTo(STDERR_FILENO, dir / "stderr", writeFlags);
        const int code = body();
        std::fflush(nullptr);
        // Leaves without running destructors or exit handlers, so the directory stays for the
        // parent. The parent sees the low eight bits of the code: 256 arrives as 0.
        _exit(code);
    }
    return Collect(child, dir);
}

ChildResult RunProgram(const ProgramRun& run) {
    TempDir dir;
    WriteFileBytes(dir / "stdin", run.input.value_or(""));
    std::vector<char*> argv;
    for (const std::string& arg : run.argv) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    std::optional<PseudoTerminal> terminal;
    if (run.stderrToTerminal) {
        terminal.emplace();
    }

    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    if (child == 0) {
        // The files are opened before privileges are dropped, because the unprivileged user could
        // not create them in a directory owned by root.
        RedirectTo(STDIN_FILENO, run.input ? dir / "stdin" : "/dev/null", O_RDONLY);
        RedirectTo(STDERR_FILENO, dir / "stderr", writeFlags);
        if (terminal && dup2(terminal->Terminal(), STDERR_FILENO) < 0) {
            _exit(126);
        }
        if (run.closeStdout) {
            close(STDOUT_FILENO);
        } else {
            RedirectTo(STDOUT_FILENO, run.stdoutTo.value_or(dir / "stdout"), run.stdoutTo ? O_WRONLY : writeFlags);
        }
        // Removal comes first, so a name in both lists ends up set.
        for (const std::string& name : run.unsetEnvironment) {
            unsetenv(name.c_str());
        }
        for (const std::string& entry : run.environment) {
            // putenv keeps the pointer and not a copy; the string in run lives until execv.
            putenv(const_cast<char*>(entry.c_str()));
        }
        if (run.dropPrivileges && IsRoot() && !DropPrivileges()) {
            _exit(125);
        }
        if (run.workingDirectory && chdir(run.workingDirectory->c_str()) != 0) {
            _exit(124);
        }
        execv(argv[0], argv.data());
        // Reached only if execv fails. The codes 124 to 127 tell apart a failed chdir, privilege
        // drop, redirection and start.
        _exit(127);
    }
    ChildResult result = Collect(child, dir);
    if (terminal) {
        result.err = terminal->Drain();
    }
    return result;
}

bool IsRoot() { return geteuid() == 0; }

bool DropPrivileges() {
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    // Groups go first, then the gid, then the uid, since after setuid the process may no longer
    // change the others. A caller that is not root may fail here and go on.
    if (setgroups(0, nullptr) != 0 && IsRoot()) {
        return false;
    }
    return setgid(gid) == 0 && setuid(uid) == 0 && geteuid() == uid;
}

TempDir::TempDir() : path(MakeTempDir()) {}

TempDir::~TempDir() {
    // Takes the error instead of an exception, which must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace Vastrel::Testing
