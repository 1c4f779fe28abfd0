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

}  // namespace
}  // namespace kzr::Common
