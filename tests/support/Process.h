#pragma once

// Child processes, temporary directories and files for the test programs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vastrel::Testing {

struct ChildResult {
    int exitCode = -1;  // -1 unless the child exited normally
    int signal = 0;     // the signal that ended the child, 0 if none
    std::string out;    // everything the child wrote to descriptor 1
    std::string err;    // everything the child wrote to descriptor 2

    [[nodiscard]] bool Exited(int code) const { return signal == 0 && exitCode == code; }
    [[nodiscard]] bool Signalled(int sig) const { return signal == sig; }
};

// Runs `body` in a forked child whose descriptors 1 and 2 go to files; the child exits with the
// value that `body` returns. Output is captured through files, not pipes, so a child never blocks.
ChildResult RunInChild(const std::function<int()>& body);

struct ProgramRun {
    std::vector<std::string> argv;     // argv[0] is the program's path
    std::optional<std::string> input;  // standard input; /dev/null when absent
    std::optional<std::filesystem::path> workingDirectory;
    std::vector<std::string> environment;           // NAME=VALUE entries added to the inherited ones
    std::vector<std::string> unsetEnvironment;      // names removed from the inherited environment
    std::optional<std::filesystem::path> stdoutTo;  // e.g. /dev/full; replaces the capture of descriptor 1
    bool closeStdout = false;                       // start the program with descriptor 1 closed
    // Descriptor 2 is a pseudo-terminal that passes output through unchanged, read into err at the end;
    // for a few kilobytes at most, since nothing reads the terminal while the program runs.
    bool stderrToTerminal = false;
    bool dropPrivileges = false;  // run as the unprivileged user (when started as root)
};

ChildResult RunProgram(const ProgramRun& run);

// Switches the calling process, which should be a child, to the user and group "nobody".
// Returns false when that cannot be done.
bool DropPrivileges();

// Whether the process runs as root, so that tests of permissions must drop privileges.
bool IsRoot();

// A fresh directory under the system's temporary directory, mode 0755 so that an unprivileged
// user can reach it; removed with all it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path; }
    [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& name) const { return path / name; }

private:
    std::filesystem::path path;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace Vastrel::Testing
