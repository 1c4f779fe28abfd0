#include "Common/ProcessInfo.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

namespace kzr {
namespace {

TEST(ProcessInfoTest, RunningProcessIsAliveAndHasAStartTime) {
    EXPECT_TRUE(IsProcessAlive(static_cast<Int32>(getpid())));
    EXPECT_GT(Common::GetProcessStartTime(static_cast<Int32>(getpid())), 0u);
    // A parent started no later than its child.
    EXPECT_LE(Common::GetProcessStartTime(static_cast<Int32>(getppid())),
              Common::GetProcessStartTime(static_cast<Int32>(getpid())));
}

TEST(ProcessInfoTest, IdsOfNoProcessAreNotAlive) {
    for (Int32 id : {0, -1, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(IsProcessAlive(id)) << id;
        EXPECT_EQ(Common::GetProcessStartTime(id), 0u) << id;
    }
}

TEST(ProcessInfoTest, ReapedChildIsNoLongerAlive) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(IsProcessAlive(static_cast<Int32>(child)));
}

TEST(ProcessInfoTest, CommandNameWithSpacesAndParenthesesDoesNotShiftTheFields) {
    const UInt64 before = Common::GetProcessStartTime(static_cast<Int32>(getpid()));
    char old_name[17] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, old_name), 0);
    ASSERT_EQ(prctl(PR_SET_NAME, "a) b (c) d e f"), 0);
    const UInt64 during = Common::GetProcessStartTime(static_cast<Int32>(getpid()));
    prctl(PR_SET_NAME, old_name);
    EXPECT_EQ(during, before);
}

}  // namespace
}  // namespace kzr
