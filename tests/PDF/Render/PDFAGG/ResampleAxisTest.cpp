/*
 * Checks the table that turns each destination pixel of an axis into a source sample, a neighbour
 * and two weights. The tables are unpacked into taps and compared with hand-worked lists, then
 * entry by entry with the output of BuildAxisTable. The two builders differ in one place: where
 * pixels before the first sample's centre would need a sample before 0, this table keeps the
 * "previous" code and the other says "alone".
 */
#include "PDF/Render/PDFAGG/ResampleAxis.h"

#include <gtest/gtest.h>

#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AxisSampleMath.h"
#include "PDF/Render/PDFAGG/ScaledSampler.h"
#include "AxisTableTestSupport.h"

namespace kzr { namespace PDF {
namespace {

using AxisTableTest::Tap;

std::vector<Tap> ResampleTable(const ResampleAxis& axis, uint32_t size, uint32_t level)
{
    FlexVector<uint32_t> indices, weights;
    axis.BuildTable(indices, weights, size, level);
    // Holds for empty and reversed ranges too, where both sides are 0.
    EXPECT_EQ(indices.size(), axis.Count());
    return AxisTableTest::Unpack(indices, weights);
}

TEST(ResampleAxisTest, EdgeCases)
{
    struct Case { const char* what; ResampleAxis axis; uint32_t size, level; std::vector<Tap> want; };
    // A tap is own index, neighbour code (0 previous, 1 alone, 2 next), own weight and neighbour
    // weight in 256ths. At scale 2 pixel 1 has its centre at 1.5 / 2 = 0.75, a quarter past the
    // centre of sample 0: {0, 2, 192, 64}.
    const Case cases[] = {
        {"scale 1: every centre on a sample centre", {1, 0, 0, 4}, 4, 0,
         {{0, 1, 256, 0}, {1, 1, 256, 0}, {2, 1, 256, 0}, {3, 1, 256, 0}}},
        // Pixel 0 keeps kind 0 at index 0: the reader takes it from sample 0.
        {"scale 2", {2, 0, 0, 4}, 8, 0, {{0, 0, 192, 64}, {0, 2, 192, 64}, {1, 0, 192, 64}, {1, 2, 192, 64}}},
        {"the last pixel never refers past the last sample", {2, 0, 4, 8}, 4, 0,
         {{2, 0, 192, 64}, {2, 2, 192, 64}, {3, 0, 192, 64}, {3, 1, 192, 64}}},
        {"level 2 of 10 samples ends at index 2", {0.25, 0, 0, 4}, 10, 2,
         {{0, 1, 256, 0}, {1, 1, 256, 0}, {2, 1, 256, 0}, {2, 1, 256, 0}}},
        {"centres at or before the leading edge", {1, 2, -2, 4}, 4, 0,
         {{0, 0, 128, 128}, {0, 0, 128, 128}, {0, 0, 128, 128}, {0, 0, 128, 128}, {0, 1, 256, 0}, {1, 1, 256, 0}}},
        {"centres beyond the source", {1, 0, 6, 8}, 4, 0, {{3, 1, 256, 0}, {3, 1, 256, 0}}},
        {"negative destination range", {1, -5, -3, -1}, 4, 0, {{2, 1, 256, 0}, {3, 1, 256, 0}}},
        {"empty", {1, 0, 3, 3}, 4, 0, {}},
        {"end before first", {1, 0, 3, -7}, 4, 0, {}},
        {"no samples", {1, 0, 0, 2}, 0, 0, {{0, 1, 256, 0}, {0, 1, 256, 0}}},
    };
    for (const Case& c : cases) {
        AxisTableTest::ExpectTaps(ResampleTable(c.axis, c.size, c.level), c.want, c.what);
    }
}

// Past the first sample's centre the accumulation table is the scaled
// renderers' table: scales 1, 0.5, 1/8 and 3.7 at levels 0 to 2.
TEST(ResampleAxisTest, AgreesWithTheScaledTablesPastTheFirstSample)
{
    const double scales[] = {1, 0.5, 0.125, 3.7, -3.7};
    const double offsets[] = {0, 0.3, -2.5, 11};
    for (double sc : scales)
        for (double off : offsets)
            for (uint32_t level = 0; level < 3; ++level) {
                FlexVector<uint32_t> ai, aw, si, sw;
                ResampleAxis{sc, off, 0, 80}.BuildTable(ai, aw, 37, level);
                BuildAxisTable(SampleAxis{sc, off, 0, 80}, si, sw, 37, level);
                ASSERT_EQ(ai.size(), si.size());
                for (uint32_t i = 0; i < ai.size(); ++i) {
                    EXPECT_EQ(aw[i], sw[i]);
                    // Marks the entries where the tables may differ: own sample 0 with the
                    // previous one as neighbour. The weights must agree even there.
                    const bool lone_first = SampleOwn(ai[i]) == 0 && SampleCode(ai[i]) == kSamplePrevious;
                    EXPECT_EQ(ai[i], lone_first ? MakeSampleEntry(0, kSamplePrevious) : si[i])
                        << sc << " " << off << " " << level << " " << i;
                    if (lone_first) EXPECT_EQ(si[i], MakeSampleEntry(0, kSampleAlone));
                }
            }
}

TEST(ResampleAxisTest, DestinationRangePastTheArrayLimitThrowsFirst)
{
    FlexVector<uint32_t> indices, weights;
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The range holds 2^32 - 1 pixels, more than a signed 32-bit count can express, and
    // the throw must come before indices grows.
    EXPECT_THROW((ResampleAxis{1, 0, INT32_MIN, INT32_MAX}.BuildTable(indices, weights, 10, 0)),
                 StorageCapacityException);
    EXPECT_EQ(indices.size(), 0u);
}

}  // namespace
}}  // namespace kzr::PDF
