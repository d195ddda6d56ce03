// example_use run end to end as a child process: its exact output, exit status and log file.
// Each test runs its own copy of the program in a directory of its own, so that tests running in
// parallel never share a log file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "ExampleUseExpected.h"
#include "Process.h"

namespace {

namespace fs = std::filesystem;
using Vastrel::Testing::ChildResult;
using Vastrel::Testing::ProgramRun;
using Vastrel::Testing::ReadFileBytes;
using Vastrel::Testing::RunInChild;
using Vastrel::Testing::RunProgram;
using Vastrel::Testing::TempDir;
using Vastrel::Testing::WriteFileBytes;

const std::string& logRecord = Vastrel::Testing::exampleUseLogRecord;
const std::string& expectedOutput = Vastrel::Testing::exampleUseOutput;

class ExampleUse : public ::testing::Test {
protected:
    ExampleUse() { fs::copy_file(EXAMPLE_USE_PATH, program); }

    [[nodiscard]] ChildResult Run(ProgramRun run = {}) const {
        run.argv = {program.string()};
        return RunProgram(run);
    }

    TempDir dir;
    const fs::path program = dir / "example_use";
    const fs::path logFile = dir / "example_use.log";
};

// Nothing but the program and, where given, its log file.
void ExpectDirectoryHolds(const fs::path& directory, std::size_t entries) {
    EXPECT_EQ(Vastrel::Testing::EntriesIn(directory), entries) << directory;
}

TEST_F(ExampleUse, PrintsTheExactOutputAndExitsWithOne) {
    const ChildResult result = Run();

    EXPECT_TRUE(result.Exited(1)) << "exit " << result.exitCode << ", signal " << result.signal;
    EXPECT_EQ(result.out, expectedOutput);
    EXPECT_EQ(result.err, "");
}

TEST_F(ExampleUse, LogFileHoldsOnlyTheRecord) {
    ASSERT_TRUE(Run().Exited(1));

    EXPECT_EQ(ReadFileBytes(logFile), logRecord);
    ExpectDirectoryHolds(dir.Path(), 2);
}

TEST_F(ExampleUse, EarlierLogContentsAreReplaced) {
    std::string earlier;
    for (int line = 0; line < 100; ++line) {
        earlier += "an older run's record, line " + std::to_string(line) + "\n";
    }
    WriteFileBytes(logFile, earlier);

    ASSERT_TRUE(Run().Exited(1));

    EXPECT_EQ(ReadFileBytes(logFile), logRecord);
}

TEST_F(ExampleUse, LogFileLiesBesideTheExecutableWhateverTheWorkingDirectory) {
    TempDir elsewhere;
    ProgramRun run;
    run.workingDirectory = elsewhere.Path();

    const ChildResult result = Run(run);

    EXPECT_TRUE(result.Exited(1));
    EXPECT_EQ(result.out, expectedOutput);
    EXPECT_EQ(ReadFileBytes(logFile), logRecord);
    ExpectDirectoryHolds(elsewhere.Path(), 0);
}

// The log file opened before main must not take the free descriptor 1 and collect console output.
TEST_F(ExampleUse, ClosedStandardOutputLeavesTheLogToItsRecord) {
    ProgramRun run;
    run.closeStdout = true;

    const ChildResult result = Run(run);

    EXPECT_TRUE(result.Exited(1)) << "exit " << result.exitCode << ", signal " << result.signal;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFileBytes(logFile), logRecord);
}

TEST_F(ExampleUse, FullStandardOutputIsIgnored) {
    ProgramRun run;
    run.stdoutTo = "/dev/full";

    const ChildResult result = Run(run);

    EXPECT_TRUE(result.Exited(1)) << "exit " << result.exitCode << ", signal " << result.signal;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFileBytes(logFile), logRecord);
}

TEST_F(ExampleUse, LogPathTakenByADirectoryIsIgnored) {
    fs::create_directory(logFile);

    const ChildResult result = Run();

    EXPECT_TRUE(result.Exited(1));
    EXPECT_EQ(result.out, expectedOutput);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::is_directory(logFile));
    EXPECT_TRUE(fs::is_empty(logFile));
}

TEST_F(ExampleUse, UnwritableDirectoryIsIgnored) {
    fs::permissions(dir.Path(), fs::perms(0555));
    ProgramRun run;
    run.dropPrivileges = true;  // root could write anyway

    const ChildResult result = Run(run);
    fs::permissions(dir.Path(), fs::perms(0755));

    EXPECT_TRUE(result.Exited(1)) << "exit " << result.exitCode << ", signal " << result.signal;
    EXPECT_EQ(result.out, expectedOutput);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(fs::exists(logFile));
}

// Like any filter, the program ends by SIGPIPE when the reader of its output has gone.
TEST_F(ExampleUse, PipeWithoutReaderEndsItBySigpipe) {
    const std::string path = program.string();
    const ChildResult result = RunInChild([&path] {
        int ends[2] = {-1, -1};
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) {
            return 126;
        }
        close(ends[1]);
        std::signal(SIGPIPE, SIG_DFL);  // a test runner may ignore it, and exec keeps an ignored signal
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        return 127;
    });

    EXPECT_TRUE(result.Signalled(SIGPIPE)) << "exit " << result.exitCode << ", signal " << result.signal;
}

}  // namespace
