// Step statistics of the profile timer: the slot record over several steps,
// steps measured from a start in the past against both clocks, and slots
// past the count refused.
#include "Common/ProfileTimer.h"

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/Task.h"

namespace kzr {
namespace {

TEST(ProfileTimerTest, SlotKeepsCountMinimumMaximumAndTotal) {
    ProfileTimer timer(3, 1.0, 0);
    for (double step : {2.0, 5.0, 3.0}) timer.Record(1, step);
    const ProfileTimer::Slot& slot = timer.GetSlot(1);
    EXPECT_EQ(slot.count, 3);
    EXPECT_EQ(slot.minimum, 2.0);
    EXPECT_EQ(slot.maximum, 5.0);
    EXPECT_EQ(slot.total, 10.0);
    // The other slots stay empty.
    EXPECT_EQ(timer.GetSlot(0).count, 0);
    EXPECT_EQ(timer.GetSlot(2).total, 0.0);

    // A first step sets all three values, whatever they were.
    ProfileTimer first(1, 1.0, 0);
    first.Record(0, 7.5);
    EXPECT_EQ(first.GetSlot(0).minimum, 7.5);
    EXPECT_EQ(first.GetSlot(0).maximum, 7.5);
}

TEST(ProfileTimerTest, StopMeasuresFromTheStartInTheScaledUnit) {
    for (Int32 kind : {0, kClockProcessCpu}) {
        SCOPED_TRACE(kind);
        ProfileTimer timer(1, 1e-6, kind);  // milliseconds
        // The process's processor time may not reach two seconds yet.
        const UInt64 now = timer.ReadClock();
        const UInt64 start = now > 2000000000u ? now - 2000000000u : 0;
        const double at_least = static_cast<double>(now - start) * 1e-6;
        timer.SetStart(start);
        timer.Stop(0);
        // The start stays: a second step measured from it is no shorter.
        timer.Stop(0);
        const ProfileTimer::Slot& slot = timer.GetSlot(0);
        EXPECT_EQ(slot.count, 2);
        EXPECT_GE(slot.minimum, at_least);
        EXPECT_LT(slot.maximum, at_least + 60000.0);
        EXPECT_GE(slot.maximum, slot.minimum);
        EXPECT_EQ(timer.GetStart(), start);
        EXPECT_GE(timer.GetLast(), now);
    }
}

TEST(ProfileTimerTest, StepsOnANewStartAreNeverNegative) {
    ProfileTimer timer(1, 1.0, 0);
    timer.Start();
    timer.Stop(0);
    EXPECT_GE(timer.GetSlot(0).minimum, 0.0);
    // A start ahead of the clock counts as no time.
    timer.SetStart(timer.ReadClock() + 1000000000000u);
    timer.Stop(0);
    EXPECT_EQ(timer.GetSlot(0).minimum, 0.0);
}

TEST(ProfileTimerTest, NestedSectionsInterruptAndResumeTheirEnclosingOne) {
    ProfileTimer timer(8, 1e-9, 0);
    // Pop without a section changes nothing.
    timer.Pop();
    EXPECT_EQ(timer.GetDepth(), 0u);
    for (UInt32 s = 0; s < 8; ++s) EXPECT_EQ(timer.GetSlot(s).count, 0);

    timer.Push(5);
    timer.Push(6);  // ends a step of 5
    timer.Push(7);  // ends a step of 6
    EXPECT_EQ(timer.GetDepth(), 3u);
    timer.Pop();  // 7 done, 6 resumes
    timer.Pop();  // 6 done, 5 resumes
    timer.Pop();  // 5 done
    EXPECT_EQ(timer.GetDepth(), 0u);
    timer.Pop();
    EXPECT_EQ(timer.GetSlot(5).count, 2);
    EXPECT_EQ(timer.GetSlot(6).count, 2);
    EXPECT_EQ(timer.GetSlot(7).count, 1);
    EXPECT_EQ(timer.GetSlot(0).count, 0);
    for (UInt32 s : {5u, 6u, 7u}) {
        EXPECT_GE(timer.GetSlot(s).minimum, 0.0);
        EXPECT_GE(timer.GetSlot(s).total, timer.GetSlot(s).maximum);
    }

    // A section past the slots is refused before anything changes.
    timer.Push(1);
    EXPECT_THROW(timer.Push(8), Common::Exception);
    EXPECT_EQ(timer.GetDepth(), 1u);
    EXPECT_EQ(timer.GetSlot(1).count, 0);
    timer.Pop();
    EXPECT_EQ(timer.GetSlot(1).count, 1);
}

TEST(ProfileTimerTest, SlotsPastTheCountAreRefused) {
    ProfileTimer timer(2, 1.0, 0);
    EXPECT_THROW(timer.Stop(2), Common::Exception);
    EXPECT_THROW(timer.Record(7, 1.0), Common::Exception);
    EXPECT_THROW(timer.GetSlot(2), Common::Exception);
    ProfileTimer none(0, 1.0, 0);
    EXPECT_THROW(none.Stop(0), Common::Exception);
}

}  // namespace
}  // namespace kzr
