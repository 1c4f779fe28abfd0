/*
 * Checks the tables that drive a two-tap scaler: for each destination column or row a source
 * sample, its neighbour and their weights, and for rows also how much of the previous row pair can
 * be used again. BuildAxisTable is compared with a geometric reference, with hand-worked edge
 * cases and with range limits. ScaledSampler is then tested on top of it: Init takes both axes,
 * the source size and a level, and Rebuild renews the tables after the level has been changed.
 * Each level halves the source size, rounded up.
 */
#include "PDF/Render/PDFAGG/ScaledSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Common/Exception.h"
#include "AxisTableTestSupport.h"

namespace kzr { namespace PDF {
namespace {

using AxisTableTest::Tap;

std::vector<Tap> Table(const SampleAxis& axis, uint32_t size, uint32_t level)
{
    FlexVector<uint32_t> entries, weights;
    BuildAxisTable(axis, entries, weights, size, level);
    // Reversed and empty axes must count as 0 here, not wrap to a huge unsigned number.
    EXPECT_EQ(entries.size(), axis.Count());
    return AxisTableTest::Unpack(entries, weights);
}

// The same mapping worked out from the geometry in long double: the pixel
// centre lies at c source samples; its sample is floor(c), the neighbour is
// the one on the side of that sample's centre the point lies, weighted by
// the distance d from the sample's centre (own 1 - d, neighbour d, rounded
// half up), both indices pulled into the source.
Tap Reference(long double dest, long double scale, long double offset, uint32_t level, uint64_t size)
{
    const long double c = (dest + 0.5L - offset) / (std::ldexp(1.0L, int(level)) * scale);
    // Rounded up, so a partly filled last sample counts: 5 samples at level 1 make (5 + 1) >> 1 =
    // 3. The 64-bit sum keeps sizes near 2^32 from wrapping.
    const int64_t count = int64_t((size + (uint64_t(1) << level) - 1) >> level);
    const int64_t last = count - 1;
    // Written as a negation so that NaN ends up here as well. The weights are those of a point on
    // the leading edge, half a sample from the centre of sample 0.
    if (!(c > 0)) return {0, 1, 128, 128};
    const int64_t own = int64_t(std::floor(c));
    const long double d = c - own - 0.5L;
    // Each weight is rounded on its own, so the two can add up to 257 when 256 |d| ends in exactly
    // one half.
    const uint32_t wn = uint32_t(std::floor(256 * std::fabs(d) + 0.5L));
    const uint32_t wo = uint32_t(std::floor(256 * (1 - std::fabs(d)) + 0.5L));
    // A neighbour whose weight rounds to 0 is dropped, which makes the tap "alone".
    int64_t nb = wn == 0 ? own : d > 0 ? own + 1 : own - 1;
    int64_t o = own;
    // The own index is pulled in first, because the neighbour then falls back to the corrected
    // value. The weights stay as computed, so a lone sample may still carry 192 and 64.
    if (o > last) o = nb = last;
    if (nb > last || nb < 0) nb = o;
    // The neighbour is at most one step away, so the code is 0 for previous, 1 for alone and 2 for
    // next.
    return {uint32_t(o), uint32_t(nb - o + 1), wo, wn};
}

// Scales 1, 0.5, 1/8 and 3.7 (and mirrored or shifted placements) against
// the geometric reference over the whole destination range and past it.
TEST(ScaledSamplerTest, TablesMatchTheGeometry)
{
    struct Case { double scale, offset; uint32_t size, level, first, end; };
    // Most ranges run past the end of the source so that the clamping is compared too: at scale 1
    // with 40 samples, destinations 40 to 44 must all take sample 39.
    const Case cases[] = {
        {1.0, 0.0, 40, 0, 0, 45},
        {1.0, 0.3, 40, 0, 0, 45},
        {0.5, 0.0, 64, 0, 0, 40},
        {0.5, 2.25, 64, 1, 0, 40},
        {1.0 / 8, 0.0, 200, 0, 0, 30},
        {1.0 / 8, -1.0, 200, 2, 0, 30},
        {3.7, 0.0, 13, 0, 0, 52},
        {3.7, 10.6, 13, 0, 5, 70},
        {3.7, 3.1, 29, 1, 0, 60},
        {2.0, 0.0, 10, 0, 0, 24},
    };
    for (const Case& c : cases) {
        const SampleAxis axis{c.scale, c.offset, c.first, c.end};
        const std::vector<Tap> got = Table(axis, c.size, c.level);
        for (uint32_t i = 0; i < got.size(); ++i) {
            const Tap want = Reference(c.first + i, c.scale, c.offset, c.level, c.size);
            const Tap& g = got[i];
            SCOPED_TRACE(::testing::Message() << "scale " << c.scale << " offset " << c.offset << " level "
                                              << c.level << " dest " << c.first + i);
            EXPECT_EQ(g.own, want.own);
            EXPECT_EQ(g.code, want.code);
            EXPECT_EQ(g.wo, want.wo);
            EXPECT_EQ(g.wn, want.wn);
        }
    }
}

TEST(ScaledSamplerTest, EdgeCases)
{
    struct Case { const char* what; SampleAxis axis; uint32_t size, level; std::vector<Tap> want; };
    // Worked example, one sample magnified by 3: the centre of pixel 0 is 0.5 / 3 = 0.167, a third
    // of a sample before the centre of sample 0. The neighbour gets 85.3, rounded to 85, and the
    // own sample 170.7, rounded to 171. There is no sample -1, so the code becomes 1 while both
    // weights stay.
    const Case cases[] = {
        {"scale 1 is an exact copy", {1, 0, 0, 4}, 4, 0,
         {{0, 1, 256, 0}, {1, 1, 256, 0}, {2, 1, 256, 0}, {3, 1, 256, 0}}},
        {"scale 2: the first pixel collapses to sample 0, then pairs", {2, 0, 0, 4}, 4, 0,
         {{0, 1, 192, 64}, {0, 2, 192, 64}, {1, 0, 192, 64}, {1, 2, 192, 64}}},
        {"centres before the leading edge take sample 0 alone", {1, 5, 0, 7}, 4, 0,
         {{0, 1, 128, 128}, {0, 1, 128, 128}, {0, 1, 128, 128}, {0, 1, 128, 128}, {0, 1, 128, 128},
          {0, 1, 256, 0}, {1, 1, 256, 0}}},
        {"centres beyond the last sample take it alone", {1, 0, 3, 7}, 4, 0,
         {{3, 1, 256, 0}, {3, 1, 256, 0}, {3, 1, 256, 0}, {3, 1, 256, 0}}},
        {"level 1 of 5 samples ends at index 2", {1, 0, 0, 8}, 5, 1,
         {{0, 1, 192, 64}, {0, 2, 192, 64}, {1, 0, 192, 64}, {1, 2, 192, 64}, {2, 0, 192, 64},
          {2, 1, 192, 64}, {2, 1, 192, 64}, {2, 1, 192, 64}}},
        // 256 f = 0.5 exactly: both weights round up (sum 257).
        {"a half unit of weight rounds up on both taps", {1, 0.5 - 1.0 / 512, 0, 2}, 4, 0,
         {{0, 1, 129, 128}, {1, 0, 129, 128}}},
        {"a mirrored axis samples nothing but sample 0", {-2, 0, 0, 3}, 4, 0,
         {{0, 1, 128, 128}, {0, 1, 128, 128}, {0, 1, 128, 128}}},
        {"a mirrored axis from its far edge", {-1, 4, 0, 4}, 4, 0,
         {{3, 1, 256, 0}, {2, 1, 256, 0}, {1, 1, 256, 0}, {0, 1, 256, 0}}},
        {"empty axis", {1, 0, 5, 5}, 4, 0, {}},
        {"end before first is empty", {1, 0, 9, 2}, 4, 0, {}},
        {"one sample", {0.25, 0, 0, 3}, 1, 0, {{0, 1, 128, 128}, {0, 1, 128, 128}, {0, 1, 128, 128}}},
        {"one sample, magnified", {3, 0, 0, 3}, 1, 0, {{0, 1, 171, 85}, {0, 1, 256, 0}, {0, 1, 171, 85}}},
        {"no samples: every index stays 0", {1, 0, 0, 3}, 0, 0,
         {{0, 1, 256, 0}, {0, 1, 256, 0}, {0, 1, 256, 0}}},
        {"a level past 31 leaves one sample", {1, 0, 0, 2}, 0xFFFFFFFFu, 40, {{0, 1, 128, 128}, {0, 1, 128, 128}}},
        {"scale 0: every centre is infinitely far", {0, 0, 0, 2}, 4, 0, {{3, 1, 128, 128}, {3, 1, 128, 128}}},
        {"NaN scale", {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1}, 4, 0, {{0, 1, 128, 128}}},
    };
    for (const Case& c : cases) {
        AxisTableTest::ExpectTaps(Table(c.axis, c.size, c.level), c.want, c.what);
    }
}

// Sizes near 2^32 neither wrap the last index nor spill into the code bits.
TEST(ScaledSamplerTest, HugeSourcesStayInTheIndexField)
{
    EXPECT_EQ(LastSampleIndex(5, 1), 2u);
    EXPECT_EQ(LastSampleIndex(10, 2), 2u);
    EXPECT_EQ(LastSampleIndex(1, 0), 0u);
    EXPECT_EQ(LastSampleIndex(0, 0), 0u);
    // Adding 1 to this size in 32 bits would wrap to 0. The result expected is the largest index
    // the field can hold.
    EXPECT_EQ(LastSampleIndex(0xFFFFFFFFu, 1), kSampleIndexMask);  // 2^31 samples at level 1
    EXPECT_EQ(LastSampleIndex(0xFFFFFFFFu, 3), 0x1FFFFFFFu);
    EXPECT_EQ(LastSampleIndex(0xFFFFFFFFu, 31), 1u);

    // A source 2^31 wide at scale 1e-10: centres far past the index field.
    const std::vector<Tap> got = Table({1e-10, 0, 0, 3}, 0x80000000u, 0);
    // The first centre is 0.5 / 1e-10 = 5e9, more than 32 bits can hold, so the clamp has to act
    // before the value is narrowed to an index.
    for (const Tap& t : got) {
        EXPECT_EQ(t.own, kSampleIndexMask);
        EXPECT_EQ(t.code, 1u);
    }
}

TEST(ScaledSamplerTest, DestinationRangePastTheArrayLimitThrowsFirst)
{
    FlexVector<uint32_t> entries, weights;
    // No extra parentheses are needed here, as the braces already sit inside the call's own. The
    // empty table afterwards shows that the count is checked before anything is allocated.
    EXPECT_THROW(BuildAxisTable({1, 0, 0, 0xFFFFFFFFu}, entries, weights, 10, 0), StorageCapacityException);
    EXPECT_EQ(entries.size(), 0u);
}

// The smallest pixel type the sampler template needs here; the tests look at its bytes only to see
// whether buffers are cleared or kept.
struct Pixel4 { uint8_t c[4]; };

std::vector<int32_t> Kinds(const ScaledSamplerTables& s)
{
    return std::vector<int32_t>(s.row_reuse_kinds.begin(), s.row_reuse_kinds.end());
}

TEST(ScaledSamplerTest, RowReuseKinds)
{
    struct Case { const char* what; SampleAxis y; uint32_t height, level; std::vector<int32_t> want; };
    // The numbers follow from the row pairs: 0 samples both rows, 1 keeps the own row, 2 turns the
    // old own row into the neighbour, 3 turns the old neighbour into the own row, 4 swaps them, 5
    // keeps both. A non-empty list starts with 0, as there is nothing to reuse yet, and has one
    // closing 5 beyond its rows. Magnified twice, going from (0,1) to (1,0) is a swap.
    const Case cases[] = {
        // Rows sample 0 alone, (0,1), (1,0), (1,2), (2,1), (2,3), (3,2), 3 alone.
        {"magnified twice", {2, 0, 0, 8}, 4, 0, {0, 1, 4, 1, 4, 1, 4, 1, 5}},
        {"copy: a fresh row every time", {1, 0, 0, 4}, 4, 0, {0, 0, 0, 0, 5}},
        // Rows sample 0 alone twice, (0,1) twice, (1,0) twice, 1 alone twice.
        {"magnified four times", {4, 0, 0, 8}, 2, 0, {0, 5, 1, 5, 4, 5, 1, 5, 5}},
        {"past the last row the rows stay", {1, 0, 2, 6}, 3, 0, {0, 5, 5, 5, 5}},
        // Rows sample (0,1), (1,2), (2,3), 3 alone.
        {"the old neighbour is the new own row", {1, -0.25, 0, 4}, 4, 0, {0, 3, 3, 3, 5}},
        // Rows sample 0 alone, (1,0), (2,1), (3,2).
        {"the old own row is the new neighbour", {1, 0.25, 0, 4}, 4, 0, {0, 2, 2, 2, 5}},
        // Rows sample 2, 4, 6 alone.
        {"reduced: fresh rows", {0.5, -0.5, 0, 3}, 8, 0, {0, 0, 0, 5}},
        {"one row", {1, 0, 0, 1}, 3, 0, {0, 5}},
        {"no rows, no kinds", {1, 0, 4, 4}, 3, 0, {}},
    };
    for (const Case& c : cases) {
        ScaledSampler<Pixel4> s;
        s.Init({1, 0, 0, 3}, c.y, 3, c.height, c.level);
        EXPECT_EQ(Kinds(s), c.want) << c.what;
    }
}

TEST(ScaledSamplerTest, ReuseKindsFollowTheirDefinition)
{
    // j and k are the new own and neighbour rows, h and i the previous pair. Several rules can
    // match at once, and the cases fix which one wins: 3,3 after 3,3 is "keep both" although the
    // own row alone matches too.
    struct Case { uint32_t j, k, h, i; RowReuseKind want; };
    const Case cases[] = {
        {3, 4, 3, 4, kRowKeepBoth},          {3, 3, 3, 3, kRowKeepBoth},
        {3, 2, 3, 4, kRowKeepOwn},           {4, 3, 3, 4, kRowSwap},
        {4, 5, 3, 4, kRowNeighbourBecomesOwn}, {4, 4, 3, 4, kRowNeighbourBecomesOwn},
        {5, 3, 3, 4, kRowOwnBecomesNeighbour}, {4, 3, 3, 3, kRowOwnBecomesNeighbour},
        {7, 8, 3, 4, kRowResampleBoth},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyRowReuse(c.j, c.k, c.h, c.i), c.want) << c.j << c.k << c.h << c.i;
    }
}

TEST(ScaledSamplerTest, InitAndRebuildAtAnotherLevel)
{
    ScaledSampler<Pixel4> s;
    // The axis 1 to 9 gives 8 columns and 0 to 5 gives 5 rows; the kinds have one more entry than
    // the rows.
    s.Init({2, 0, 1, 9}, {0.5, 0, 0, 5}, 6, 20, 0);
    EXPECT_EQ(s.column_entries.size(), 8u);
    EXPECT_EQ(s.column_weights.size(), 8u);
    EXPECT_EQ(s.row_entries.size(), 5u);
    EXPECT_EQ(s.row_weights.size(), 5u);
    EXPECT_EQ(s.row_reuse_kinds.size(), 6u);
    EXPECT_EQ(s.row_a.size(), 8u);
    EXPECT_EQ(s.row_b.size(), 8u);
    EXPECT_EQ(s.output_row.size(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(s.row_a[i].c[0] | s.row_b[i].c[1] | s.output_row[i].c[3], 0);  // zero-filled
    }
    // A marker in a row buffer, to show below that Rebuild does not clear it.
    s.row_a[2].c[0] = 77;

    // Level 1 halves the source: 3 columns, 10 rows.
    s.level = 1;
    // The level must be set before this call, since the tables are computed from it. The
    // destination size is unchanged, so the table sizes stay as they were.
    s.Rebuild();
    EXPECT_EQ(s.column_entries.size(), 8u);
    EXPECT_EQ(s.row_reuse_kinds.size(), 6u);
    EXPECT_EQ(s.row_a[2].c[0], 77);  // buffers keep their content
    for (uint32_t i = 0; i < 8; ++i) {
        // 6 columns at level 1 leave 3, so 2 is the last valid index; the tables from level 0
        // could refer up to 5.
        EXPECT_LE(SampleOwn(s.column_entries[i]), 2u);
        EXPECT_LE(SampleNeighbour(s.column_entries[i]), 2u);
    }
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_LE(SampleNeighbour(s.row_entries[i]), 9u);
    }
    EXPECT_EQ(s.row_entries[4], MakeSampleEntry(4, kSampleAlone));  // row 4's centre: 4.5 samples in at level 1

    // Init again with an empty x axis: the buffers empty too.
    s.Init({1, 0, 3, 3}, {1, 0, 0, 0}, 6, 20, 0);
    EXPECT_EQ(s.column_entries.size(), 0u);
    EXPECT_EQ(s.row_reuse_kinds.size(), 0u);
    EXPECT_EQ(s.row_a.size(), 0u);
}

// Every index of every table lies in the source at the level, whatever the
// placement.
TEST(ScaledSamplerTest, IndicesStayInTheSource)
{
    const double scales[] = {1, 0.5, 0.125, 3.7, -3.7, 1e-7, 1e7, 0.999999, 1.000001};
    const double offsets[] = {0, -0.5, 0.5, 17.3, -1e6};
    const uint32_t sizes[] = {1, 2, 5, 97};
    for (double sc : scales)
        for (double off : offsets)
            for (uint32_t size : sizes)
                for (uint32_t level = 0; level < 4; ++level) {
                    FlexVector<uint32_t> entries, weights;
                    BuildAxisTable({sc, off, 0, 64}, entries, weights, size, level);
                    // The rounded-up sample count less one: size 97 at level 3 gives (97 + 7) >> 3
                    // = 13, so 12. The sizes start at 1, because 0 would wrap to the largest
                    // unsigned value and the checks below would then pass for any index.
                    const uint32_t last = ((size + (1u << level) - 1) >> level) - 1;
                    for (uint32_t i = 0; i < entries.size(); ++i) {
                        ASSERT_LE(SampleOwn(entries[i]), last) << sc << " " << off << " " << size;
                        ASSERT_LE(SampleNeighbour(entries[i]), last) << sc << " " << off << " " << size;
                        // Codes run from 0 to 2, so a 3 would mean that something has spilled into
                        // the code bits.
                        ASSERT_NE(SampleCode(entries[i]), 3u);
                        // The two weights share one word, 16 bits each. They are rounded
                        // separately, hence 257 as well as 256.
                        const uint32_t sum = (weights[i] & 0xFFFF) + (weights[i] >> 16);
                        ASSERT_TRUE(sum == 256 || sum == 257) << sum;
                    }
                }
}

}  // namespace
}}  // namespace kzr::PDF
