// qzlex on a stream that never ends: it reads 2^32 bytes, one more than a source may hold, and stops.

#include <gtest/gtest.h>

#include "Process.h"

namespace {

TEST(QzlexLarge, CutsOffAStreamOnceItPassesTheLimit) {
    Vastrel::Testing::ProgramRun run;
    run.argv = {QZLEX_PATH, "--check", "--color=never", "/dev/zero"};
    const Vastrel::Testing::ChildResult result = Vastrel::Testing::RunProgram(run);
    EXPECT_TRUE(result.Exited(1));
    EXPECT_EQ(result.err, "/dev/zero:1:1: error: source too large: the limit is 4,294,967,295 bytes\n");
}

}  // namespace
