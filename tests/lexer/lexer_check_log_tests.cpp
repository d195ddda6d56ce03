// lexer_check links the colours but not the log part, so a run of it leaves no log file anywhere.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "Process.h"

namespace {

namespace fs = std::filesystem;
using Vastrel::Testing::ChildResult;
using Vastrel::Testing::ProgramRun;
using Vastrel::Testing::RunProgram;
using Vastrel::Testing::TempDir;

std::set<fs::path> LogFilesIn(const fs::path& directory) {
    std::set<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() == ".log") {
            logs.insert(entry.path());
        }
    }
    return logs;
}

TEST(LexerCheck, CreatesNoLogFile) {
    TempDir dir;
    const fs::path program = dir / "lexer_check";
    fs::copy_file(LEXER_CHECK_PATH, program);
    const std::set<fs::path> logsBefore = LogFilesIn(VASTREL_PROJECT_ROOT);

    ProgramRun run;
    run.argv = {program.string()};
    run.workingDirectory = VASTREL_PROJECT_ROOT;  // where it finds examples/
    const ChildResult result = RunProgram(run);

    EXPECT_TRUE(result.Exited(0)) << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ]"), std::string::npos);
    EXPECT_EQ(LogFilesIn(dir.Path()), std::set<fs::path>());
    EXPECT_EQ(LogFilesIn(VASTREL_PROJECT_ROOT), logsBefore);
}

}  // namespace
