// The rules of a table's placement that need no table: where a table can
// start beside the floats of a page, how far it moves down past them and
// which places an attempt may start again from, the table's alignment in
// the free interval, the signals it records and the context steps it takes.
#include <gtest/gtest.h>

#include <vector>

#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Tables/TablePlacementContext.h"

namespace kzr::Layout {
namespace {

constexpr IntVec2 kPage{10000, 20000};

struct TableSlotPage : ::testing::Test {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    PaginationContext rows{core};

    void SetUp() override {
        floats.SetTracking(true);
        floats.StartPage(&kPage);
        rows.m_available.m_extent[eRightDir] = kPage.x;
        rows.m_available.m_extent[eDownDir] = kPage.y;
    }
    void AddFloat(UInt32 id, Int32 x, Int32 y, Int32 w, Int32 h) {
        FloatRegistration reg;
        reg.id = id;
        reg.position = IntVec2{x, y};
        reg.placed_size = IntVec2{w, h};
        floats.RegisterFloat(reg);
    }
    struct Slot {
        bool found = false;
        Int32 x = -1, width = -1, shift = -1;
        SavedTablePositions saved;
    };
    Slot Find(Int32 height, Int64 need) {
        Slot s;
        s.found = FindSlotBesideFloats(rows, height, need, 0, s.x, s.width, s.shift, s.saved);
        return s;
    }
};

TEST_F(TableSlotPage, WithoutFloatsTheTableStartsWhereItIs) {
    const Slot s = Find(3000, 9000);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.width, kPage.x);
    EXPECT_EQ(s.shift, 0);
    EXPECT_TRUE(s.saved.empty());
}

TEST_F(TableSlotPage, AWideEnoughGapBesideAFloatIsTakenAtOnce) {
    AddFloat(1, 0, 0, 3000, 2000);
    const Slot s = Find(1000, 6000);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.x, 3000);
    EXPECT_EQ(s.width, 7000);
    EXPECT_EQ(s.shift, 0);
}

// The float starts below the table's top: the band above it is recorded as
// a place to start from, the search moves past the float's edges and the
// table starts below its bottom.
TEST_F(TableSlotPage, ATooNarrowGapMovesTheTableBelowTheFloat) {
    AddFloat(1, 0, 2000, 3000, 2000);
    const Slot s = Find(3000, 8000);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.shift, 4000);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.width, kPage.x);
    ASSERT_EQ(s.saved.size(), 1u);
    EXPECT_EQ(s.saved[0].m_x, 0);
    EXPECT_EQ(s.saved[0].m_width, kPage.x);
    EXPECT_EQ(s.saved[0].m_shift, 0);
    EXPECT_EQ(s.saved[0].m_height, 2000);
}

// A float that fills the page's width below the area's end: the table
// goes past the float, and the shift stops at the area's height.
TEST_F(TableSlotPage, TheShiftStopsAtTheAreasHeight) {
    rows.m_available.m_extent[eDownDir] = 5000;
    AddFloat(1, 0, 0, kPage.x, 8000);
    const Slot s = Find(1000, 100);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.shift, 5000);
    // Nothing above the float's bottom was free: no place to start again from.
    EXPECT_TRUE(s.saved.empty());
}

TEST_F(TableSlotPage, TheNextFloatEdgeStepsPastAnEdgeItStandsOn) {
    AddFloat(1, 0, 2000, 3000, 2000);
    Int32 t = 0;
    ASSERT_TRUE(rows.NextFloatEdge(t));
    EXPECT_EQ(t, 2000);
    t = 2000;
    ASSERT_TRUE(rows.NextFloatEdge(t));
    EXPECT_EQ(t, 2011);  // one raster step of ten units, rounded up past 1.1 steps
    t = 4001;
    EXPECT_FALSE(rows.NextFloatEdge(t));
    EXPECT_EQ(t, 4001);
}

TEST(TablePlacementContext, MovingDownTakesTheMarginAndShrinksTheArea) {
    PaginationContextCore core;
    PaginationContext context(core);
    context.m_available.m_extent[eDownDir] = 10000;
    context.m_available.m_margin[eUpDir] = 80;
    context.m_y = 500;
    BoxExtent step;
    step.m_extent[eDownDir] = 300;
    const IntVec2 moved = context.UpdateAxisOffsets(eDownDir, step);
    EXPECT_EQ(moved.x, 80);
    EXPECT_EQ(moved.y, 300);
    EXPECT_EQ(context.m_y, 880);
    EXPECT_EQ(context.m_available.m_extent[eDownDir], 10000 - 380);
    EXPECT_EQ(context.m_available.m_margin[eUpDir], 0);

    // A box that does not fit, and one of no size, which always does.
    BoxExtent tall;
    tall.m_extent[eDownDir] = 9700;
    Int32 offset = -1;
    EXPECT_FALSE(context.FitsOnAxis(eDownDir, tall, offset));
    EXPECT_EQ(offset, 0);
    core.m_reserved_end_space = 0;
    tall.m_extent[eDownDir] = 9620;
    EXPECT_TRUE(context.FitsOnAxis(eDownDir, tall, offset));
    core.m_reserved_end_space = 1;
    EXPECT_FALSE(context.FitsOnAxis(eDownDir, tall, offset));
    EXPECT_TRUE(context.FitsOnAxis(eDownDir, BoxExtent{}, offset));
}

TEST(TablePlacementContext, AlignmentInTheFreeInterval) {
    struct Case {
        UInt8 justification;
        bool rtl;
        Int32 expected;
    };
    // A 6000-unit table in a 10000-unit interval at x 100, indent 200.
    const Case cases[] = {
        {1, false, 100},          // start
        {2, false, 100 + 2000},   // centre
        {3, false, 100 + 4000},   // end
        {1, true, 100 + 4000 - 200},  // right to left: start is the right end, less the indent
        {3, true, 100},           // and the end is the left one
        {2, true, 100 + 2000},
        {9, false, 100},          // anything else: start
    };
    for (const Case& c : cases)
        EXPECT_EQ(TableAlignmentOffset(c.justification, c.rtl, 100, 10000, 6000, 200), c.expected)
            << int(c.justification) << (c.rtl ? " rtl" : "");
    // Wider than the interval: centring goes to the left of it, truncating.
    EXPECT_EQ(TableAlignmentOffset(2, false, 0, 1000, 1001, 0), 0);
    EXPECT_EQ(TableAlignmentOffset(2, false, 0, 1000, 1003, 0), -1);
}

TEST(TablePlacementContext, SignalTexts) {
    const Int32 widths[] = {4000, 3500};
    EXPECT_EQ(TableCellWidthsSignal(widths, 2), "{{CellWidths:4000,3500,}}");
    EXPECT_EQ(TableCellWidthsSignal(widths, 0), "{{CellWidths:}}");
    EXPECT_EQ(TableRowCountSignal(7), "{{RowCount7}}");
}

}  // namespace
}  // namespace kzr::Layout
