// The completion signals of a linearized download: ready comes with
// whichever request set completes second, finished with the second set,
// repeated marks change nothing, and a waiter on another thread is woken.
#include "PDF/Download/DownloadCompletion.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace kzr::PDF::Download {
namespace {

using std::chrono::milliseconds;

struct CompletionFlags {
    bool first, second, first_before_second, ready, finished;
};

void ExpectCompletionFlags(const DownloadCompletion& c, const CompletionFlags& f) {
    EXPECT_EQ(c.IsFirstSetDone(), f.first);
    EXPECT_EQ(c.IsSecondSetDone(), f.second);
    EXPECT_EQ(c.IsFirstBeforeSecond(), f.first_before_second);
    EXPECT_EQ(c.IsReady(), f.ready);
    EXPECT_EQ(c.IsFinished(), f.finished);
}

TEST(DownloadCompletionTest, FirstThenSecond) {
    DownloadCompletion c;
    ExpectCompletionFlags(c, {false, false, false, false, false});
    c.MarkFirstRequestSetDone();
    ExpectCompletionFlags(c, {true, false, true, false, false});
    c.MarkFirstRequestSetDone();  // again: nothing changes
    ExpectCompletionFlags(c, {true, false, true, false, false});
    c.MarkSecondRequestSetDone();
    ExpectCompletionFlags(c, {true, true, false, true, true});
    c.MarkSecondRequestSetDone();
    ExpectCompletionFlags(c, {true, true, false, true, true});
}

TEST(DownloadCompletionTest, SecondThenFirst) {
    DownloadCompletion c;
    c.MarkSecondRequestSetDone();
    ExpectCompletionFlags(c, {false, true, false, false, true});
    c.MarkSecondRequestSetDone();
    ExpectCompletionFlags(c, {false, true, false, false, true});
    c.MarkFirstRequestSetDone();
    ExpectCompletionFlags(c, {true, true, false, true, true});
    c.MarkFirstRequestSetDone();
    ExpectCompletionFlags(c, {true, true, false, true, true});
}

TEST(DownloadCompletionTest, WaitersOnOtherThreadsAreWoken) {
    DownloadCompletion c;
    EXPECT_FALSE(c.WaitUntilReady(milliseconds(1)));
    bool ready = false;
    bool finished = false;
    std::thread ready_waiter([&] { ready = c.WaitUntilReady(milliseconds(60000)); });
    std::thread finished_waiter([&] { finished = c.WaitUntilFinished(milliseconds(60000)); });
    std::this_thread::sleep_for(milliseconds(20));
    c.MarkFirstRequestSetDone();
    c.MarkSecondRequestSetDone();
    ready_waiter.join();
    finished_waiter.join();
    EXPECT_TRUE(ready);
    EXPECT_TRUE(finished);
    // Once set, a wait answers at once.
    EXPECT_TRUE(c.WaitUntilReady(milliseconds(0)));
}

}  // namespace
}  // namespace kzr::PDF::Download
