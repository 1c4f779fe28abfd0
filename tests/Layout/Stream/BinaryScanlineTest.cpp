/*
 * Builds rows of horizontal pixel runs and checks how they join, widen, subtract and combine,
 * first on small tables and then on 2,000 generated pairs compared with plain sets of pixels.
 * Inclusive ranges go through ScanRow into a scanline; ScanStored reads the raw spans back, so it
 * sees how a row is split, while ScanPixels sees only which pixels are covered. Widening takes
 * effect in Finalize, so margins have to be set before it. UniteSpans takes its first operand from
 * shape storage, which ScanStoredRow fills with a finalized row.
 */
#include "Layout/Stream/BinaryScanline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Layout/Stream/BinaryShapeStorage.h"

namespace kzr::Layout {
namespace {

using ScanSpans = std::vector<std::pair<Int32, Int32>>;  // {x, len} as stored

// Inclusive ranges [first, last] into a scanline, in order.
BinaryScanline ScanRow(const std::vector<std::pair<Int32, Int32>>& ranges) {
    // The range {10, 12} becomes a run of 3 starting at 10. Ranges must be in ascending order, and
    // touching ones are joined by AddRun, so the row may hold fewer spans than were passed in.
    BinaryScanline sl;
    for (const auto& r : ranges) sl.AddRun(r.first, static_cast<UInt32>(r.second - r.first + 1));
    return sl;
}

ScanSpans ScanStored(const BinaryScanline& sl) {
    ScanSpans out;
    for (const CoverageSpan& s : sl) out.emplace_back(s.x, s.len);
    return out;
}

// Expands a row to its covered pixels, whatever way it is split into spans. Two rows with
// different spans can therefore give equal sets, and the split needs a check of its own.
std::set<Int64> ScanPixels(const BinaryScanline& sl) {
    std::set<Int64> px;
    for (const CoverageSpan& s : sl)
        for (Int64 x = s.x; x <= s.Last(); ++x) px.insert(x);
    return px;
}

TEST(BinaryScanlineTest, AddRunJoinsFollowingRunsAndStoresLengthsNegative) {
    BinaryScanline sl;
    EXPECT_EQ(sl.GetLastX(), BinaryScanline::kNoLastX);
    EXPECT_EQ(sl.Sentinel().len, 0);
    sl.AddRun(0, 5);
    // The last x is 4 and this run starts at 5, so it extends the span to 0..7, stored as {0, -8}.
    // The run at 9 leaves pixel 8 free and opens a new span.
    sl.AddRun(5, 3);
    EXPECT_EQ(ScanStored(sl), (ScanSpans{{0, -8}}));
    EXPECT_EQ(sl.GetLastX(), 7);
    sl.AddRun(9, 1);
    sl.AddRun(9, 0);  // nothing
    // The zero-length run above must not move the last x from 9, otherwise this cell would not
    // continue the span to {9, -2}.
    sl.AddCell(10);
    EXPECT_EQ(ScanStored(sl), (ScanSpans{{0, -8}, {9, -2}}));
    EXPECT_EQ(sl.GetLastX(), 10);
    // A run right after the empty row's last x is no continuation: the
    // sentinel never grows.
    BinaryScanline edge;
    edge.AddRun(BinaryScanline::kNoLastX + 1, 2);
    EXPECT_EQ(edge.Sentinel().len, 0);
    EXPECT_EQ(edge.NumSpans(), 0u);  // outside the coordinate range: dropped
    edge.ResetSpans();
    // Small negative x values are ordinary coordinates, and after the reset the dropped run leaves
    // no trace.
    edge.AddRun(-3, 2);
    EXPECT_EQ(ScanStored(edge), (ScanSpans{{-3, -2}}));
}

TEST(BinaryScanlineTest, FinalizeWidensSpansWithoutMergingThem) {
    struct Case {
        const char* name;
        Int32 left, right;
        std::vector<std::pair<Int32, Int32>> in;
        std::vector<std::pair<Int32, Int32>> out;  // inclusive ranges
    };
    // Each span grows by both margins, then a later span gives way to the one before it. In the
    // first case 10..12 becomes 8..14 and 16..18 would become 14..20, so it starts at 15 instead.
    // The two now touch but remain two spans, unlike runs joined by AddRun.
    const Case cases[] = {
        {"both sides 2", 2, 2, {{10, 12}, {16, 18}}, {{8, 14}, {15, 20}}},
        {"no widening", 0, 0, {{10, 12}, {16, 18}}, {{10, 12}, {16, 18}}},
        {"left only swallows the gap", 5, 0, {{10, 12}, {14, 16}}, {{5, 12}, {13, 16}}},
        {"right only", 0, 3, {{10, 12}, {20, 20}}, {{10, 15}, {20, 23}}},
        {"one span past zero", 4, 1, {{2, 3}}, {{-2, 4}}},
        {"negative margins count as 0", -4, -9, {{10, 12}}, {{10, 12}}},
        {"three spans chained", 3, 3, {{0, 0}, {2, 2}, {4, 4}}, {{-3, 3}, {4, 5}, {6, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryScanline sl = ScanRow(c.in);
        sl.SetWidening(c.left, c.right);
        sl.Finalize(7);
        EXPECT_EQ(sl.GetY(), 7);
        std::vector<std::pair<Int32, Int32>> got;
        for (const CoverageSpan& s : sl) {
            EXPECT_LT(s.len, 0);
            got.emplace_back(s.x, static_cast<Int32>(s.Last()));
        }
        EXPECT_EQ(got, c.out);
    }
}

TEST(BinaryScanlineTest, WideningStaysInsideTheCoordinateRange) {
    BinaryScanline sl;
    // The run would end at 0x40000053; only its first 16 pixels, up to 0x3FFFFFFF, are within the
    // range.
    sl.AddRun(0x3FFFFFF0, 100);  // cut at the top of the range
    sl.SetWidening(0x7FFFFFFF, 0x7FFFFFFF);
    sl.Finalize(0);
    ASSERT_EQ(sl.NumSpans(), 1u);
    EXPECT_GE(sl.begin()->x, -0x3FFFFFFF);
    EXPECT_LE(sl.begin()->Last(), 0x3FFFFFFF);
    // The widest possible span, -0x3FFFFFFF..0x3FFFFFFF, has 0x7FFFFFFF pixels, so its negated
    // length still fits a signed 32-bit value and cannot wrap to a positive one.
    EXPECT_LT(sl.begin()->len, 0);
}

TEST(BinaryScanlineTest, SubtractSpans) {
    struct Case {
        const char* name;
        std::vector<std::pair<Int32, Int32>> a, b, out;
    };
    // A span of b that reaches past the current span of a must stay in use for the next one: 3..11
    // cuts 0..4 down to 0..2 and then 10..14 down to 12..14. When both end on the same pixel, the
    // remaining spans of a still have to be copied.
    const Case cases[] = {
        {"holes", {{0, 99}}, {{10, 19}, {50, 59}}, {{0, 9}, {20, 49}, {60, 99}}},
        {"equal", {{0, 9}}, {{0, 9}}, {}},
        {"empty b copies a", {{0, 3}, {8, 9}}, {}, {{0, 3}, {8, 9}}},
        {"empty a", {}, {{0, 3}}, {}},
        {"b before and after", {{10, 20}}, {{0, 4}, {30, 40}}, {{10, 20}}},
        {"b covers the start", {{10, 20}}, {{5, 12}}, {{13, 20}}},
        {"equal ends, more a after", {{0, 9}, {20, 29}}, {{5, 9}}, {{0, 4}, {20, 29}}},
        {"one b over two a", {{0, 4}, {10, 14}}, {{3, 11}}, {{0, 2}, {12, 14}}},
        {"negative cells", {{-20, -1}}, {{-15, -11}}, {{-20, -16}, {-10, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryScanline a = ScanRow(c.a);
        const BinaryScanline b = ScanRow(c.b);
        // The target starts with old spans and y = 12, so anything left over from before the call
        // shows up in the checks. The y of 0 below means that a caller has to set the row again.
        BinaryScanline out = ScanRow({{500, 600}});
        out.Finalize(12);
        SubtractSpans(a, b, out);
        EXPECT_EQ(out.GetY(), 0);
        EXPECT_EQ(ScanStored(out), ScanStored(ScanRow(c.out)));
    }
}

// A stored row: the storage's row 0 holds `ranges`.
BinaryShapeStorage ScanStoredRow(const std::vector<std::pair<Int32, Int32>>& ranges) {
    // The row is stored with y = 3 but is addressed as index 0 by the tests: UniteSpans takes a
    // row index, not a y coordinate.
    BinaryShapeStorage storage;
    BinaryScanline sl = ScanRow(ranges);
    sl.Finalize(3);
    storage.AddRow(sl);
    return storage;
}

TEST(BinaryScanlineTest, UniteSpansOfAStoredRowAndARow) {
    struct Case {
        const char* name;
        std::vector<std::pair<Int32, Int32>> a, b;
        ScanSpans out;
    };
    // Expected values are raw spans, so joining is tested as well as coverage. In the last case
    // 3..5 fills the gap between 0..2 and 6..8, and the result must be the single span {0, -9}.
    const Case cases[] = {
        {"overlap", {{0, 9}}, {{5, 14}}, {{0, -15}}},
        {"apart", {{0, 4}}, {{10, 14}}, {{0, -5}, {10, -5}}},
        {"touching runs join", {{0, 4}}, {{5, 9}}, {{0, -10}}},
        {"empty a", {}, {{3, 7}}, {{3, -5}}},
        {"both empty", {}, {}, {}},
        {"b inside a", {{0, 19}}, {{5, 9}}, {{0, -20}}},
        {"interleaved", {{0, 2}, {10, 12}}, {{2, 5}, {20, 21}}, {{0, -6}, {10, -3}, {20, -2}}},
        {"b bridges two of a", {{0, 2}, {6, 8}}, {{3, 5}}, {{0, -9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryShapeStorage a = ScanStoredRow(c.a);
        const BinaryScanline b = ScanRow(c.b);
        BinaryScanline out = ScanRow({{500, 600}});
        UniteSpans(a, 0, b, out);
        EXPECT_EQ(ScanStored(out), c.out);
        // An empty result must put the last x back to its starting value, since AddRun decides
        // from it whether a run continues the previous one.
        if (c.out.empty()) {
            EXPECT_EQ(out.GetLastX(), BinaryScanline::kNoLastX);
        }
        EXPECT_EQ(out.Sentinel().len, 0);
    }
    // A row index past the rows reads as an empty row; out may be b.
    const BinaryShapeStorage a = ScanStoredRow({{0, 4}});
    BinaryScanline b = ScanRow({{2, 8}});
    // With b as both input and output, its spans must be read before they are overwritten. The
    // first call leaves 2..8 unchanged, and the second adds 0..4 to give 0..8, a length of 9.
    UniteSpans(a, 5, b, b);
    EXPECT_EQ(ScanStored(b), (ScanSpans{{2, -7}}));
    UniteSpans(a, 0, b, b);
    EXPECT_EQ(ScanStored(b), (ScanSpans{{0, -9}}));
}

// Deterministic rows for the model checks.
struct ScanRandom {
    uint64_t state;
    // Returns a value from 0 to n - 1, so n must not be 0. The multiplication wraps modulo 2^64 by
    // design of unsigned arithmetic, and the upper bits are used because the low bits of such a
    // generator repeat after short periods.
    uint32_t Next(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % n);
    }
};

std::vector<std::pair<Int32, Int32>> ScanRandomRanges(ScanRandom& rnd) {
    std::vector<std::pair<Int32, Int32>> r;
    Int32 x = static_cast<Int32>(rnd.Next(20)) - 10;
    // Zero to five ranges, so empty rows occur too. Starts begin between -10 and 9 and lengths run
    // from 1 to 6, which makes overlaps, touching ends and negative x frequent between two rows.
    const uint32_t n = rnd.Next(6);
    for (uint32_t i = 0; i < n; ++i) {
        const Int32 len = static_cast<Int32>(rnd.Next(6)) + 1;
        r.emplace_back(x, x + len - 1);
        x += len + static_cast<Int32>(rnd.Next(4)) + 1;  // at least one free cell between
    }
    return r;
}

TEST(BinaryScanlineTest, SpanListsAndRowCombinersMatchPixelSets) {
    ScanRandom rnd{12345};
    for (int i = 0; i < 2000; ++i) {
        const auto ra = ScanRandomRanges(rnd);
        const auto rb = ScanRandomRanges(rnd);
        const BinaryScanline a = ScanRow(ra), b = ScanRow(rb);
        const std::set<Int64> pa = ScanPixels(a), pb = ScanPixels(b);

        BinaryScanline diff;
        SubtractSpans(a, b, diff);
        std::set<Int64> want_diff;
        for (Int64 x : pa)
            if (!pb.count(x)) want_diff.insert(x);
        ASSERT_EQ(ScanPixels(diff), want_diff) << "case " << i;

        const BinaryShapeStorage sa = ScanStoredRow(ra);
        BinaryScanline uni;
        UniteSpans(sa, 0, b, uni);
        std::set<Int64> want_uni = pa;
        want_uni.insert(pb.begin(), pb.end());
        ASSERT_EQ(ScanPixels(uni), want_uni) << "case " << i;

        // The row combiners of the shape algebra give the same sets; the
        // result may be one of the inputs.
        std::set<Int64> want_and, want_xor;
        // One pass over a splits it: pixels shared with b go to the intersection, the others to
        // the exclusive set. The loop after it adds the pixels found only in b.
        for (Int64 x : pa) (pb.count(x) ? want_and : want_xor).insert(x);
        for (Int64 x : pb)
            if (!pa.count(x)) want_xor.insert(x);
        // r_sub begins as a copy of a because it is passed below as both the first operand and the
        // result.
        BinaryScanline r_or, r_and, r_xor, r_sub = a;
        UniteRows(a, b, r_or);
        IntersectRows(a, b, r_and);
        XorRows(a, b, r_xor);
        SubtractRows(r_sub, b, r_sub);
        ASSERT_EQ(ScanPixels(r_or), want_uni) << "case " << i;
        ASSERT_EQ(ScanPixels(r_and), want_and) << "case " << i;
        ASSERT_EQ(ScanPixels(r_xor), want_xor) << "case " << i;
        ASSERT_EQ(ScanPixels(r_sub), want_diff) << "case " << i;

        // Every result is canonical: increasing, never touching.
        for (const BinaryScanline* r : {&diff, &uni, &r_or, &r_and, &r_xor, &r_sub}) {
            // Halved so that adding 1 stays far from overflow while the value is still below every
            // possible x.
            Int64 prev_end = INT64_MIN / 2;
            for (const CoverageSpan& s : *r) {
                ASSERT_LT(s.len, 0);
                // A span ending at 4 must be followed by one starting at 6 or later, since one
                // starting at 5 should have been joined. The pixel sets above cannot detect such a
                // split.
                ASSERT_GT(Int64{s.x}, prev_end + 1) << "case " << i;
                prev_end = s.Last();
            }
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
