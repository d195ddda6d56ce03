// example_use started in unusual ways: through symbolic links, and by an unprivileged user from a
// working directory it cannot write. The log file follows the executable itself, so in each case
// the program must print its usual output, exit with 1 and leave its one record beside the real
// executable and nothing anywhere else.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ExampleUseExpected.h"
#include "Process.h"

namespace {

namespace fs = std::filesystem;
using Vastrel::Testing::ChildResult;
using Vastrel::Testing::EntriesIn;
using Vastrel::Testing::ProgramRun;
using Vastrel::Testing::ReadFileBytes;
using Vastrel::Testing::RunProgram;
using Vastrel::Testing::TempDir;

const std::string& logRecord = Vastrel::Testing::exampleUseLogRecord;
const std::string& expectedOutput = Vastrel::Testing::exampleUseOutput;

void ExpectUsualRun(const ChildResult& result) {
    EXPECT_TRUE(result.Exited(1)) << "exit " << result.exitCode << ", signal " << result.signal;
    EXPECT_EQ(result.out, expectedOutput);
    EXPECT_EQ(result.err, "");
}

// A copy of the program in a directory of its own, so that its log file is this test's alone.
class ExampleUseCopy : public ::testing::Test {
protected:
    ExampleUseCopy() {
        fs::create_directory(home);
        fs::copy_file(EXAMPLE_USE_PATH, program);
    }

    TempDir dir;
    const fs::path home = dir / "home";
    const fs::path program = home / "example_use";
    const fs::path logFile = home / "example_use.log";
};

TEST_F(ExampleUseCopy, StartedThroughSymbolicLinksItLogsBesideTheRealExecutable) {
    const fs::path links = dir / "links";
    fs::create_directory(links);
    fs::create_symlink(program, links / "direct");
    fs::create_symlink("../home/example_use", links / "relative");
    fs::create_symlink(links / "relative", links / "link-to-link");

    for (const char* name : {"direct", "relative", "link-to-link"}) {
        fs::remove(logFile);
        ProgramRun run;
        run.argv = {(links / name).string()};
        run.workingDirectory = links;

        ExpectUsualRun(RunProgram(run));
        EXPECT_EQ(ReadFileBytes(logFile), logRecord) << name;
        EXPECT_FALSE(fs::exists(links / (std::string(name) + ".log"))) << name;
        EXPECT_EQ(EntriesIn(links), 3u) << name << ": only the links";
    }
}

TEST_F(ExampleUseCopy, UnprivilegedFromAWorkingDirectoryItCannotWrite) {
    // The program's own directory is open to every user, so the log can be written beside it;
    // the working directory is closed to writing, for its owner too.
    fs::permissions(home, fs::perms::all);
    TempDir workingDirectory;
    fs::permissions(workingDirectory.Path(), fs::perms(0555));
    ProgramRun run;
    run.argv = {program.string()};
    run.workingDirectory = workingDirectory.Path();
    run.dropPrivileges = true;

    const ChildResult result = RunProgram(run);
    fs::permissions(workingDirectory.Path(), fs::perms(0755));
    ExpectUsualRun(result);
    EXPECT_EQ(ReadFileBytes(logFile), logRecord);
    EXPECT_EQ(EntriesIn(workingDirectory.Path()), 0u);
}

TEST_F(ExampleUseCopy, UnprivilegedFromAWorkingDirectoryItCannotEvenRead) {
    fs::permissions(home, fs::perms::all);
    TempDir workingDirectory;
    const fs::path closed = workingDirectory / "closed";
    fs::create_directory(closed);
    fs::permissions(closed, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    ProgramRun run;
    run.argv = {program.string()};
    run.workingDirectory = closed;
    run.dropPrivileges = true;

    const ChildResult result = RunProgram(run);
    fs::permissions(closed, fs::perms::owner_all);
    ExpectUsualRun(result);
    EXPECT_EQ(ReadFileBytes(logFile), logRecord);
    EXPECT_EQ(EntriesIn(closed), 0u);
}

}  // namespace
