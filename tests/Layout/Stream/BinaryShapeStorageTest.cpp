/*
 * Checks a store of binary coverage rows and the seven operations that combine such a store, or a
 * rasterizer's output, with a second store. Small shapes are written as tables of rows with
 * inclusive pixel ranges, turned into storage through a scanline, combined, and read back into the
 * same table form for comparison. The scanlines passed to a combination carry settings of their
 * own, such as widening, row width and the read cursor, so they shape the outcome as well as
 * serving as work space. Further cases cover early returns, aborting, a result that is also an
 * input, and the capacity limits.
 */
#include "Layout/Stream/BinaryShapeStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {
namespace {

using PDF::AggRasterizer;
using ShapeRows = std::vector<std::pair<Int32, std::vector<std::pair<Int32, Int32>>>>;  // y, inclusive ranges

// Each row is built in the order a scanline needs: runs first, then Finalize with the y, then
// AddRow. Ranges are inclusive while AddRun takes a length, so {5, 9} goes in as x 5, length 5.
BinaryShapeStorage ShapeFrom(const ShapeRows& rows) {
    BinaryShapeStorage s;
    for (const auto& row : rows) {
        BinaryScanline sl;
        for (const auto& r : row.second) sl.AddRun(r.first, static_cast<UInt32>(r.second - r.first + 1));
        sl.Finalize(row.first);
        s.AddRow(sl);
    }
    return s;
}

ShapeRows ShapeRowsOf(const BinaryShapeStorage& s) {
    ShapeRows out;
    for (UInt32 i = 0; i < s.NumRows(); ++i) {
        const auto& row = s.GetRow(i);
        std::vector<std::pair<Int32, Int32>> ranges;
        for (UInt32 k = 0; k < row.span_count; ++k) {
            // The index is widened to 64 bits before k is added, so the sum cannot wrap at 32
            // bits.
            const CoverageSpan& sp = s.GetSpan(UInt64{row.first_span} + k);
            EXPECT_GT(sp.len, 0);  // stored positive
            ranges.emplace_back(sp.x, static_cast<Int32>(sp.Last()));
        }
        out.emplace_back(row.y, ranges);
    }
    return out;
}

// Axis-aligned rectangles in whole pixels: exactly the pixels x0..x1-1,
// y0..y1-1 are covered.
void ShapeRect(AggRasterizer& ras, double x0, double y0, double x1, double y1) {
    RasterAddVertex(ras, 1, x0, y0);
    RasterAddVertex(ras, 2, x1, y0);
    RasterAddVertex(ras, 2, x1, y1);
    RasterAddVertex(ras, 2, x0, y1);
    // The close command adds no corner: its 0, 0 is not a point of the outline, or a rectangle
    // starting at (2, 1) would cover more than its own pixels.
    RasterAddVertex(ras, 0x4F, 0, 0);
}

TEST(BinaryShapeStorageTest, AddRowSharesARepeatedSpanAndTracksBounds) {
    BinaryShapeStorage s;
    // Empty bounds are inverted, the minimum at the top of the range and the maximum at the
    // bottom, so the first row added sets both without a special case.
    EXPECT_EQ(s.MinX(), 0x7FFFFFFF);
    EXPECT_EQ(s.MinY(), 0x7FFFFFFF);
    EXPECT_EQ(s.MaxX(), -0x7FFFFFFF);
    EXPECT_EQ(s.MaxY(), -0x7FFFFFFF);
    s = ShapeFrom({{4, {{5, 9}}}, {5, {{5, 9}}}, {6, {{5, 9}, {12, 13}}}, {7, {{5, 9}}}});
    // Rows 4, 5 and 6 share the first entry; row 7's span follows [12, 13],
    // so it is stored again.
    EXPECT_EQ(s.NumSpans(), 3u);
    EXPECT_EQ(s.GetRow(0).first_span, 0u);
    EXPECT_EQ(s.GetRow(1).first_span, 0u);
    EXPECT_EQ(s.GetRow(2).first_span, 0u);
    // A row's first span is compared with the last entry stored. The entries end up as [5, 9],
    // [12, 13], [5, 9]: three for the five spans of the four rows.
    EXPECT_EQ(s.GetRow(3).first_span, 2u);
    EXPECT_EQ(ShapeRowsOf(s), (ShapeRows{{4, {{5, 9}}}, {5, {{5, 9}}}, {6, {{5, 9}, {12, 13}}}, {7, {{5, 9}}}}));
    EXPECT_EQ(s.MinX(), 5);
    EXPECT_EQ(s.MaxX(), 13);
    EXPECT_EQ(s.MinY(), 4);
    EXPECT_EQ(s.MaxY(), 7);

    BinaryScanline empty;
    // The y of 100 would show up in MaxY if a row without spans were counted.
    empty.Finalize(100);
    s.AddRow(empty);  // ignored
    EXPECT_EQ(s.NumRows(), 4u);
    EXPECT_EQ(s.MaxY(), 7);

    BinaryScanline other;
    other.AddRun(-3, 2);
    other.Finalize(2);
    // Replacement goes by index, not by y: the new row has y 2 yet stays second, behind the row at
    // y 4. The bounds grow to take it in.
    s.AddRow(other, 1);  // replaces row 1
    EXPECT_EQ(s.NumRows(), 4u);
    EXPECT_EQ(ShapeRowsOf(s)[1], (std::pair<Int32, std::vector<std::pair<Int32, Int32>>>{2, {{-3, -2}}}));
    EXPECT_EQ(s.MinX(), -3);
    EXPECT_EQ(s.MinY(), 2);
    s.AddRow(other, 99);  // past the rows: appended
    EXPECT_EQ(s.NumRows(), 5u);
}

TEST(BinaryShapeStorageTest, SweepRowReadsRowsInOrderWithTheScanlinesWidening) {
    const BinaryShapeStorage s = ShapeFrom({{0, {{10, 12}, {16, 18}}}, {3, {{0, 0}}}});
    BinaryScanline sl;
    sl.SetWidening(2, 2);
    ASSERT_TRUE(s.SweepRow(sl));
    EXPECT_EQ(sl.GetY(), 0);
    std::vector<std::pair<Int32, Int32>> got;
    for (const CoverageSpan& sp : sl) got.emplace_back(sp.x, static_cast<Int32>(sp.Last()));
    // Widening by 2 on both sides gives [8, 14] and [14, 20]. The second span gives up the shared
    // pixel 14 and starts at 15, and the two stay separate although they now touch.
    EXPECT_EQ(got, (std::vector<std::pair<Int32, Int32>>{{8, 14}, {15, 20}}));
    ASSERT_TRUE(s.SweepRow(sl));
    EXPECT_EQ(sl.GetY(), 3);
    EXPECT_EQ(sl.NumSpans(), 1u);
    // The reading position is kept in the scanline, not in the storage, which is what lets a const
    // storage be swept. After two rows the cursor equals the row count and the next sweep returns
    // false.
    EXPECT_EQ(sl.ReadCursor(), 2u);
    EXPECT_FALSE(s.SweepRow(sl));
    EXPECT_EQ(s.NumRows(), 2u);  // the storage is not changed by reading
}

// The combinations on a small fixture: the raster side a 4 x 3 rectangle at
// (2, 1), the stored side rows 2..4 holding [4, 7].
struct ShapeCombineFixture {
    AggRasterizer ras;
    BinaryShapeStorage stored = ShapeFrom({{2, {{4, 7}}}, {3, {{4, 7}}}, {4, {{4, 7}}}});
    BinaryScanline sl1, sl2, result;
    // The raster side covers [2, 5] in rows 1..3, so the sides overlap in pixels 4..5 of rows
    // 2..3. Row 1 belongs to the raster side alone and row 4 to the stored side alone, which
    // exercises unmatched rows at both ends.
    ShapeCombineFixture() { ShapeRect(ras, 2, 1, 6, 4); }
};

TEST(BinaryShapeStorageTest, CombineShapesRowsPerOperation) {
    struct Case {
        // 0 is union, 1 intersection, 2 to 4 give the same exclusive-or rows, 5 is raster minus
        // stored and 6 stored minus raster. In row 2, [2, 5] against [4, 7] gives [2, 7], [4, 5],
        // [2, 3] with [6, 7], [2, 3], and [6, 7] in that order.
        Int32 op;
        ShapeRows rows;
    };
    const Case cases[] = {
        {0, {{1, {{2, 5}}}, {2, {{2, 7}}}, {3, {{2, 7}}}, {4, {{4, 7}}}}},
        {1, {{2, {{4, 5}}}, {3, {{4, 5}}}}},
        {2, {{1, {{2, 5}}}, {2, {{2, 3}, {6, 7}}}, {3, {{2, 3}, {6, 7}}}, {4, {{4, 7}}}}},
        {3, {{1, {{2, 5}}}, {2, {{2, 3}, {6, 7}}}, {3, {{2, 3}, {6, 7}}}, {4, {{4, 7}}}}},
        {4, {{1, {{2, 5}}}, {2, {{2, 3}, {6, 7}}}, {3, {{2, 3}, {6, 7}}}, {4, {{4, 7}}}}},
        {5, {{1, {{2, 5}}}, {2, {{2, 3}}}, {3, {{2, 3}}}}},
        {6, {{2, {{6, 7}}}, {3, {{6, 7}}}, {4, {{4, 7}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        ShapeCombineFixture f;
        // The result starts with a row at y 50 that no operation can produce, so leftovers would
        // fail the comparison.
        BinaryShapeStorage out = ShapeFrom({{50, {{0, 1}}}});
        CombineShapes(c.op, f.ras, f.stored, f.sl1, f.sl2, f.result, out);
        EXPECT_EQ(ShapeRowsOf(out), c.rows);
    }
}

TEST(BinaryShapeStorageTest, CombineShapesEarlyReturnsLeaveTheResult) {
    const ShapeRows kept{{50, {{0, 1}}}};
    struct Case {
        const char* name;
        Int32 op;
        bool raster_empty, stored_empty, disjoint;
        // True where the call must return before touching the result. The old rows then survive,
        // so after such a call the result's contents say nothing about the combination.
        bool untouched;
    };
    const Case cases[] = {
        {"union of nothing", 0, true, true, false, true},
        {"xor of nothing", 2, true, true, false, true},
        {"intersection, raster empty", 1, true, false, false, true},
        {"intersection, stored empty", 1, false, true, false, true},
        {"intersection, disjoint", 1, false, false, true, true},
        {"difference, empty minuend", 5, true, false, false, true},
        {"other difference, empty minuend", 6, false, true, false, true},
        {"unknown operation", 7, false, false, false, true},
        {"negative operation", -1, false, false, false, true},
        {"union with one side", 0, true, false, false, false},
        {"difference, empty subtrahend", 5, false, true, false, false},
        {"disjoint union", 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AggRasterizer ras;
        if (!c.raster_empty) ShapeRect(ras, 0, 0, 3, 2);
        BinaryShapeStorage stored;
        // The raster side covers [0, 2] in rows 0..1. A stored row at 1 holding [1, 2] overlaps
        // it; one at 20 holding [20, 21] misses it in both directions.
        const Int32 at = c.disjoint ? 20 : 1;
        if (!c.stored_empty) stored = ShapeFrom({{at, {{at, at + 1}}}});
        BinaryShapeStorage out = ShapeFrom(kept);
        BinaryScanline sl1, sl2, result;
        CombineShapes(c.op, ras, stored, sl1, sl2, result, out);
        if (c.untouched) {
            EXPECT_EQ(ShapeRowsOf(out), kept);
            EXPECT_EQ(out.MinY(), 50);
        } else {
            EXPECT_FALSE(out.Empty());
            EXPECT_LT(out.MaxY(), 50);  // emptied, bounds included, before the rows came
        }
    }
}

TEST(BinaryShapeStorageTest, CombineEmptiesTheResultBoundsBeforeWriting) {
    ShapeCombineFixture f;
    // These bounds are wider than the true result on all four sides, so a bound that was merged
    // instead of reset would show.
    BinaryShapeStorage out = ShapeFrom({{-40, {{-90, 900}}}});
    CombineShapes(1, f.ras, f.stored, f.sl1, f.sl2, f.result, out);
    EXPECT_EQ(out.MinX(), 4);
    EXPECT_EQ(out.MaxX(), 5);
    EXPECT_EQ(out.MinY(), 2);
    EXPECT_EQ(out.MaxY(), 3);
}

TEST(BinaryShapeStorageTest, WidenedRowsMeetBeyondTheCellExtents) {
    // Pixels 0..2 of rows 0..1, widened by 5 to the right, reach the stored
    // [6, 7] although the cells end at x 3.
    AggRasterizer ras;
    ShapeRect(ras, 0, 0, 3, 2);
    const BinaryShapeStorage stored = ShapeFrom({{1, {{6, 7}}}});
    BinaryScanline sl1, sl2, result;
    // Row 1 of the raster becomes [0, 7] and meets [6, 7]. An early disjointness test on the bare
    // cell extents would return here and leave the row at y 50 in place.
    sl1.SetWidening(0, 5);
    BinaryShapeStorage out = ShapeFrom({{50, {{0, 1}}}});
    CombineShapes(1, ras, stored, sl1, sl2, result, out);
    EXPECT_EQ(ShapeRowsOf(out), (ShapeRows{{1, {{6, 7}}}}));
    // The same from the stored side, widened on reading.
    AggRasterizer far;
    ShapeRect(far, 10, 1, 12, 2);
    BinaryScanline wide;
    // The stored [6, 7] is read as [6, 10], while the raster covers [10, 11], so only pixel 10 is
    // common.
    wide.SetWidening(0, 3);
    CombineShapes(1, far, stored, sl1, wide, result, out);
    EXPECT_EQ(ShapeRowsOf(out), (ShapeRows{{1, {{10, 10}}}}));
}

TEST(BinaryShapeStorageTest, AbortFlagStopsAfterTheFirstStep) {
    const UInt8 set = 1, clear = 0;
    for (Int32 op : {0, 1, 2, 5, 6}) {
        SCOPED_TRACE(op);
        ShapeCombineFixture f;
        BinaryShapeStorage out;
        CombineShapes(op, f.ras, f.stored, f.sl1, f.sl2, f.result, out, &set);
        // At most one row, not exactly one: a step need not write anything, as raster row 1 has no
        // stored partner in an intersection.
        EXPECT_LE(out.NumRows(), 1u);
        ShapeCombineFixture g;
        BinaryShapeStorage all;
        CombineShapes(op, g.ras, g.stored, g.sl1, g.sl2, g.result, all, &clear);
        // The full run has to give at least two rows, otherwise the limit of one above would prove
        // nothing about the flag.
        ASSERT_GE(all.NumRows(), 2u);
        if (out.NumRows() == 1) {
            EXPECT_EQ(ShapeRowsOf(out)[0], ShapeRowsOf(all)[0]);
        }
    }
}

TEST(BinaryShapeStorageTest, ByRowTakesWholeRows) {
    ShapeCombineFixture f;
    RowScanline row;
    // A raster row with any coverage is taken as the full width, here [0, 19], which swallows the
    // stored [4, 7] in rows 2 and 3 of the union.
    row.SetRowWidth(20);
    BinaryShapeStorage out;
    CombineShapesByRow(0, f.ras, f.stored, row, f.sl2, f.result, out);
    EXPECT_EQ(ShapeRowsOf(out), (ShapeRows{{1, {{0, 19}}}, {2, {{0, 19}}}, {3, {{0, 19}}}, {4, {{4, 7}}}}));
    EXPECT_TRUE(row.Hit());
    // The row scanline still holds the last row it took from the raster, not the last row of the
    // result, which is 4.
    EXPECT_EQ(row.GetY(), 3);

    // The whole-row side reaches x 0..19, so a stored shape right of the
    // raster's cells still meets it.
    ShapeCombineFixture g;
    const BinaryShapeStorage right = ShapeFrom({{2, {{15, 16}}}});
    CombineShapesByRow(1, g.ras, right, row, g.sl2, g.result, out);
    EXPECT_EQ(ShapeRowsOf(out), (ShapeRows{{2, {{15, 16}}}}));

    ShapeCombineFixture h;
    // Whole rows are subtracted, so stored rows 2 and 3 vanish entirely and only row 4, below the
    // raster, remains.
    CombineShapesByRow(6, h.ras, h.stored, row, h.sl2, h.result, out);
    EXPECT_EQ(ShapeRowsOf(out), (ShapeRows{{4, {{4, 7}}}}));
}

TEST(BinaryShapeStorageTest, AResultThatIsAlsoTheStoredShape) {
    ShapeCombineFixture f;
    // The result is also an operand, so its rows must be read before they are overwritten.
    // Emptying it too early would lose row 4, which comes from the stored side alone.
    CombineShapes(0, f.ras, f.stored, f.sl1, f.sl2, f.result, f.stored);
    EXPECT_EQ(ShapeRowsOf(f.stored), (ShapeRows{{1, {{2, 5}}}, {2, {{2, 7}}}, {3, {{2, 7}}}, {4, {{4, 7}}}}));

    BinaryShapeStorage a = ShapeFrom({{0, {{0, 9}}}});
    const BinaryShapeStorage b = ShapeFrom({{0, {{3, 4}}}});
    // The same for the first operand: [0, 9] minus [3, 4] splits into [0, 2] and [5, 9].
    CombineStoredShapes(5, a, b, f.sl1, f.sl2, f.result, a);
    EXPECT_EQ(ShapeRowsOf(a), (ShapeRows{{0, {{0, 2}, {5, 9}}}}));
}

TEST(BinaryShapeStorageTest, RasterAddVertexClosesAndRestarts) {
    AggRasterizer ras;
    // An open triangle is closed by the next move (auto-close); the close
    // command with an orientation flag closes the second.
    RasterAddVertex(ras, 1, 0, 0);
    RasterAddVertex(ras, 2, 4, 0);
    RasterAddVertex(ras, 2, 4, 2);
    RasterAddVertex(ras, 2, 0, 2);
    RasterAddVertex(ras, 1, 10, 0);
    // Command 14 draws a line just as 2 does: these vertices give the [10, 11] expected in row 0.
    RasterAddVertex(ras, 14, 12, 0);
    RasterAddVertex(ras, 14, 12, 1);
    RasterAddVertex(ras, 14, 10, 1);
    RasterAddVertex(ras, 0x4F | 0x20, 0, 0);
    RasterAddVertex(ras, 0, 99, 99);  // stop: ignored
    BinaryShapeStorage empty, out;
    BinaryScanline sl1, sl2, result;
    CombineShapes(0, ras, empty, sl1, sl2, result, out);
    EXPECT_EQ(ShapeRowsOf(out), (ShapeRows{{0, {{0, 3}, {10, 11}}}, {1, {{0, 3}}}}));
    // A move after the sweep starts a new shape.
    RasterAddVertex(ras, 1, 1, 5);
    RasterAddVertex(ras, 2, 2, 5);
    RasterAddVertex(ras, 2, 2, 6);
    // The triangle is left open, and the sweep closes it. It covers only half of pixel (1, 5), yet
    // the pixel counts as a whole one in a binary row.
    CombineShapes(0, ras, empty, sl1, sl2, result, out);
    EXPECT_EQ(ShapeRowsOf(out), (ShapeRows{{5, {{1, 1}}}}));
}

TEST(BinaryShapeStorageTest, GrowthStopsAtTheLimits) {
    BinaryScanline sl;
    try {
        // Cells two apart leave a gap, so they cannot merge and each one costs a span. The loop
        // runs one past the limit, and the add that throws must leave the count at the limit.
        for (UInt32 i = 0; i <= Limits::kMaxCoverageRowSpans; ++i) sl.AddCell(static_cast<Int32>(2 * i));
        FAIL() << "no limit on the spans of a row";
    } catch (const StorageCapacityException& e) {
        EXPECT_NE(std::string(e.what()).find("required buffer exceeds maximum size"), std::string::npos);
    }
    EXPECT_EQ(sl.NumSpans(), Limits::kMaxCoverageRowSpans);

    BinaryShapeStorage s;
    sl.Finalize(0);
    // The row's first span differs from its last, so repeated rows share no entry and each adds
    // its full count. The limits have to divide evenly for the store to be exactly full here.
    for (UInt32 i = 0; i < Limits::kMaxCoverageShapeSpans / Limits::kMaxCoverageRowSpans; ++i) s.AddRow(sl);
    EXPECT_THROW(s.AddRow(sl), StorageCapacityException);
    EXPECT_EQ(s.NumSpans(), Limits::kMaxCoverageShapeSpans);

    BinaryShapeStorage rows;
    BinaryScanline one;
    one.AddCell(0);
    for (UInt32 i = 0; i < Limits::kMaxCoverageShapeRows; ++i) {
        // Finalize changes only the y and keeps the cell, so the scanline is reused without adding
        // it again. With one shared span, the row limit is reached independently of the span
        // limit.
        one.Finalize(static_cast<Int32>(i));
        rows.AddRow(one);
    }
    EXPECT_EQ(rows.NumSpans(), 1u);  // every row shares the one span
    EXPECT_THROW(rows.AddRow(one), StorageCapacityException);
}

}  // namespace
}  // namespace kzr::Layout
