#include "Common/HugePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace kzr::Common {
namespace {

// A buffer grown in its region stays where it is with every byte written
// before, whether the growth stays in the huge page already writable or
// takes more; past the limit it is refused and the region left as it was;
// after a release the region starts again from fresh memory.
TEST(GrowableRegion, GrowsInPlaceKeepingItsBytesUpToTheLimit)
{
    constexpr std::size_t kLimit = 3 * kHugePageBytes + 100;
    GrowableRegion region(kLimit);
    EXPECT_EQ(region.Data(), nullptr);
    UInt8* const start = region.Grow(kHugePageBytes + 1);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % kHugePageBytes, 0u);
    EXPECT_EQ(region.Writable(), 2 * kHugePageBytes);
    std::memset(start, 0x3C, kHugePageBytes + 1);
    struct Step {
        std::size_t bytes;
        bool granted;
        std::size_t writable;
    };
    const Step steps[] = {
        {100, true, 2 * kHugePageBytes},              // smaller: as it is
        {2 * kHugePageBytes, true, 2 * kHugePageBytes},  // the writable part exactly
        {kLimit, true, 4 * kHugePageBytes},           // the limit, rounded to huge pages
        {kLimit + 1, false, 4 * kHugePageBytes},      // past it
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.bytes);
        UInt8* const p = region.Grow(step.bytes);
        EXPECT_EQ(p, step.granted ? start : nullptr);
        EXPECT_EQ(region.Data(), start);
        EXPECT_EQ(region.Writable(), step.writable);
        for (std::size_t i : {std::size_t(0), kHugePageBytes}) EXPECT_EQ(start[i], 0x3C);
    }
    start[kLimit - 1] = 1;  // all of it is there
    EXPECT_EQ(start[kHugePageBytes + 1], 0);  // fresh memory reads as zero
    region.Release();
    EXPECT_EQ(region.Data(), nullptr);
    EXPECT_EQ(region.Writable(), 0u);
    UInt8* const again = region.Grow(10);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], 0);
}


// The huge page where the used bytes end is backed by small pages while it
// holds only a little of them, and by a huge page again once the buffer
// uses more: through each step every byte used before reads as written and
// all that was asked for is writable, also where the caller uses less of
// the region than it asks for.
TEST(GrowableRegion, KeepsTheBytesOfASmallTailAsItGrows)
{
    constexpr std::size_t H = kHugePageBytes;
    constexpr std::size_t T = GrowableRegion::kSmallTailBytes;
    GrowableRegion region(8 * H);
    const auto pattern = [](std::size_t i) { return UInt8((i * 131) ^ (i >> 12)); };
    struct Step {
        std::size_t bytes, used;
    };
    const Step steps[] = {
        {2 * H + 4096, 2 * H + 4096},  // ends a page into the third huge page
        {2 * H + T, 2 * H + T},        // as far into it as small pages go
        {2 * H + T + 1, 2 * H + T + 1},  // one byte past: a huge page again
        {4 * H + 100, 4 * H + 100},    // a new small tail two huge pages on
        {7 * H, 5 * H + 3},            // more asked for than used
        {7 * H, 6 * H + H / 2},        // the tail of the used bytes moves on
    };
    std::size_t used = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.used);
        UInt8* const start = region.Grow(step.bytes, step.used);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start, region.Data());
        EXPECT_GE(region.Writable(), step.bytes);
        for (std::size_t i = used; i < step.used; ++i) start[i] = pattern(i);
        if (step.bytes > step.used) start[step.bytes - 1] = 0;  // writable past what is used
        used = step.used;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < used; ++i) wrong += start[i] != pattern(i);
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
}  // namespace kzr::Common
