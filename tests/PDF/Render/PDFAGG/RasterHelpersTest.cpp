// The linear span interpolator against AGG's on the same transforms, its
// rounding of ties and its fields for empty runs; the checkerboard gray;
// the heap-held lock on the global recursive mutex.
#include "PDF/Render/PDFAGG/RasterHelpers.h"

#include <gtest/gtest.h>

#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>
#include <atomic>
#include <cmath>
#include <thread>

#include "Common/GlobalMutex.h"

using namespace kzr;
using namespace kzr::PDF;

// AGG rounds half away from zero; the transforms here have no half-way
// products, so both give the same coordinates all along the run.
TEST(AggSpanInterpolatorLinear, StepsLikeTheReferenceInterpolator)
{
    const double transforms[][6] = {
        {1, 0, 0, 1, 0, 0},
        {1.37, 0.11, -0.23, 0.91, 13.2, -7.7},
        {-0.31, 2.05, 0.77, -1.3, 400.1, 3.3},
        {0.013, 0, 0, 0.017, 0.3, 0.7},
    };
    for (const auto& t : transforms) {
        AggTransAffine ours(t[0], t[1], t[2], t[3], t[4], t[5]);
        agg::trans_affine ref(t[0], t[1], t[2], t[3], t[4], t[5]);
        AggSpanInterpolatorLinear it(ours);
        agg::span_interpolator_linear<> ref_it(ref);
        for (int len : {1, 2, 7, 64, 333}) {
            for (double y : {0.5, 10.5, 99.5}) {
                const double x = 3.5 + len * 0.25;
                it.Begin(x, y, len);
                ref_it.begin(x, y, unsigned(len));
                for (int i = 0; i < len; ++i) {
                    int rx, ry;
                    Int32 ox, oy;
                    ref_it.coordinates(&rx, &ry);
                    it.Coordinates(ox, oy);
                    ASSERT_EQ(ox, rx) << "len " << len << " pixel " << i;
                    ASSERT_EQ(oy, ry) << "len " << len << " pixel " << i;
                    it.Next();
                    ++ref_it;
                }
            }
        }
    }
}

TEST(AggSpanInterpolatorLinear, StepperFields)
{
    AggTransAffine identity;
    AggSpanInterpolatorLinear it(identity);
    // Length 0 counts one step between two equal ends.
    it.Begin(10.5, 3.5, 0);
    EXPECT_EQ(it.X().count, 1);
    EXPECT_EQ(it.X().left, -1);
    EXPECT_EQ(it.X().remainder, 0);
    EXPECT_EQ(it.X().modulus, 0);
    EXPECT_EQ(it.X().value, 2688);
    EXPECT_EQ(it.Y().value, 896);
    EXPECT_EQ(it.Y().count, 1);
    // 0.5 / 256 and 1.5 / 256 pixels: ties go to the even neighbour.
    it.Begin(0.5 / 256, 1.5 / 256, 4);
    EXPECT_EQ(it.X().value, 0);
    EXPECT_EQ(it.Y().value, 2);
    // d = 1025 over 4 pixels: 256 with remainder 1; the error starts at -3.
    AggTransAffine scale(1025.0 / 1024.0, 0, 0, 1, 0, 0);
    it.SetTransformer(scale);
    it.Begin(0, 0, 4);
    EXPECT_EQ(it.X().left, 256);
    EXPECT_EQ(it.X().remainder, 1);
    EXPECT_EQ(it.X().modulus, -3);
    // An exact division takes one from the step and adds the length.
    it.SetTransformer(identity);
    it.Begin(0, 0, 4);
    EXPECT_EQ(it.X().left, 255);
    EXPECT_EQ(it.X().remainder, 4);
    EXPECT_EQ(it.X().modulus, 0);
}

// Far-away or invalid positions give wrapped values, never undefined
// arithmetic (UBSan watches this test).
TEST(AggSpanInterpolatorLinear, HugeAndInvalidPositionsDoNotOverflow)
{
    AggTransAffine far(1e300, 0, 0, -1e300, 0, 0);
    AggSpanInterpolatorLinear it(far);
    for (Int32 len : {1, 1000, -5, 0}) {
        it.Begin(1.0, 2.0, len);
        for (int i = 0; i < 1000; ++i) it.Next();
        it.Begin(NAN, INFINITY, len);
        for (int i = 0; i < 10; ++i) it.Next();
    }
    AggTransAffine identity;
    it.SetTransformer(identity);
    it.Begin(2147483.0, -2147483.0, 2147483647);
    for (int i = 0; i < 1000; ++i) it.Next();
}

TEST(CheckerboardGray, SquaresOfSevenPixels)
{
    struct Case { Int32 dx, dy; UInt8 want; };
    const Case cases[] = {{0, 0, 204}, {7, 0, 253},  {7, 7, 204},   {-1, 0, 253}, {-1, -1, 204},
                          {-14, 0, 204}, {6, 6, 204}, {13, 0, 253}, {14, 14, 204}, {-7, 0, 253},
                          {-8, 0, 204}, {0, 7, 253}};
    for (const Case& c : cases) EXPECT_EQ(CheckerboardGray(c.dx, c.dy), c.want) << c.dx << "," << c.dy;
    for (Int32 dy = -40; dy < 40; ++dy) {
        for (Int32 dx = -40; dx < 40; ++dx) {
            const bool light = (Int32(std::floor(dx / 7.0)) + Int32(std::floor(dy / 7.0))) % 2 != 0;
            ASSERT_EQ(CheckerboardGray(dx, dy), light ? 253 : 204) << dx << "," << dy;
        }
    }
    EXPECT_EQ(CheckerboardGray(INT32_MIN, INT32_MAX), CheckerboardGray(INT32_MIN % 14 + 14, INT32_MAX % 14));
}

// The holder keeps the mutex locked across frames until it is released;
// the owning thread may lock it again.
TEST(GlobalMutexHolder, LocksUntilReleased)
{
    GlobalMutexHolder* holder = nullptr;
    LockGlobalMutex(holder);
    ASSERT_NE(holder, nullptr);
    auto other_can_lock = [] {
        std::atomic<bool> locked{false};
        std::thread t([&] {
            std::recursive_mutex& m = kzr::GetGlobalRecursiveMutex();
            if (m.try_lock()) {
                locked = true;
                m.unlock();
            }
        });
        t.join();
        return locked.load();
    };
    EXPECT_FALSE(other_can_lock());
    GlobalMutexHolder* again = nullptr;
    LockGlobalMutex(again);  // recursive on this thread
    UnlockGlobalMutex(again);
    EXPECT_FALSE(other_can_lock());
    UnlockGlobalMutex(holder);
    EXPECT_TRUE(other_can_lock());
    UnlockGlobalMutex(nullptr);
}
