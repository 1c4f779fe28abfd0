#include "Common/ProcessInfo.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

namespace kzr {
namespace {

TEST(ProcessInfoTest, RunningProcessIsRunningAndHasAStartTime) {
    EXPECT_TRUE(IsProcessRunning(static_cast<Int32>(getpid())));
    EXPECT_GT(GetProcessStartTicks(static_cast<Int32>(getpid())), 0u);
    // A parent started no later than its child.
    EXPECT_LE(GetProcessStartTicks(static_cast<Int32>(getppid())),
              GetProcessStartTicks(static_cast<Int32>(getpid())));
}

TEST(ProcessInfoTest, IdsOfNoProcessAreNotRunning) {
    for (Int32 id : {0, -1, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(IsProcessRunning(id)) << id;
        EXPECT_EQ(GetProcessStartTicks(id), 0u) << id;
    }
}

TEST(ProcessInfoTest, ReapedChildIsNoLongerRunning) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(IsProcessRunning(static_cast<Int32>(child)));
}

TEST(ProcessInfoTest, CommandNameWithSpacesAndParenthesesDoesNotShiftTheFields) {
    const UInt64 before = GetProcessStartTicks(static_cast<Int32>(getpid()));
    char old_name[17] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, old_name), 0);
    ASSERT_EQ(prctl(PR_SET_NAME, "a) b (c) d e f"), 0);
    const UInt64 during = GetProcessStartTicks(static_cast<Int32>(getpid()));
    prctl(PR_SET_NAME, old_name);
    EXPECT_EQ(during, before);
}

}  // namespace
}  // namespace kzr
