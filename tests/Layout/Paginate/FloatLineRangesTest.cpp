// Lines beside floats take their ranges from the float manager's area,
// also when a restart carried the floats over without their records.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PlacementFixture.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace kzr::Layout {
namespace {

using placement_test::SizedLeaf;

struct FloatLineRanges : ::testing::Test {
    void SetUp() override {
        core.m_pools = &pools;
        context.m_available.m_extent[eRightDir] = 10000;
        context.m_available.m_extent[eDownDir] = 100000;
        context.m_cross_side = eRightDir;
        context.m_flow_side = eDownDir;
        floats.SetTracking(true);
        floats.StartPage(&page);
        FloatRegistration reg;
        reg.id = 1;
        reg.position = IntVec2{0, 0};
        reg.placed_size = IntVec2{3000, 2000};
        floats.RegisterFloat(reg);
        floats.AddPendingPlaced(1);
        floats.CloseFilterLevel();
    }

    // The ranges of a 400-unit line at the top of the page, after a line set the builder's frame.
    std::vector<LineRange> TopLineRanges() {
        SizedLeaf* leaf = MakeWorkingElement<SizedLeaf>(context, nullptr, nullptr, [](SizedLeaf&) {}, "a", 1000, 400,
                                                        nullptr);
        auto para = std::make_unique<ResultBox>();
        para->InitRoot(stream, &sink);
        LineBuilder* line = LineBuilder::Make(context, nullptr, leaf);
        line->SetParentContext(&context, para.get());
        EXPECT_TRUE(line->MakeNextLine());
        // The leaf has no text style: the line's height is given here.
        BoxExtent extents;
        extents.m_extent[eDownDir] = 400;
        std::vector<LineRange> ranges;
        BoxExtent band;
        line->ComputeLineRanges(context, extents, 0, ranges, band);
        line->DiscardLine(context);
        para->DiscardContentBlock();
        return ranges;
    }

    // The page again with one stored float at `rect`.
    void OneFloat(const LayoutRect& rect) {
        floats.StartPage(&page);
        FloatRegistration reg;
        reg.id = 2;
        reg.position = IntVec2{rect.x, rect.y};
        reg.placed_size = IntVec2{rect.width, rect.height};
        floats.RegisterFloat(reg);
        floats.AddPendingPlaced(2);
        floats.CloseFilterLevel();
    }

    // The ranges of a line whose extents are `extents`, at the cursor, and
    // how far the band had to move for them.
    std::pair<std::vector<LineRange>, Int32> LineRangesAt(const BoxExtent& extents) {
        SizedLeaf* leaf = MakeWorkingElement<SizedLeaf>(context, nullptr, nullptr, [](SizedLeaf&) {}, "a", 100, 100,
                                                        nullptr);
        auto para = std::make_unique<ResultBox>();
        para->InitRoot(stream, &sink);
        LineBuilder* line = LineBuilder::Make(context, nullptr, leaf);
        PaginationContext scratch = context;
        line->SetParentContext(&scratch, para.get());
        line->MakeNextLine();
        std::vector<LineRange> ranges;
        BoxExtent band;
        const Int32 moved = line->ComputeLineRanges(context, extents, 0, ranges, band);
        line->DiscardLine(context);
        para->DiscardContentBlock();
        return {ranges, moved};
    }

    const IntVec2 page{10000, 100000};
    NullContentStream sink;
    PromiseStream stream{&sink, nullptr};
    PoolManagerSet pools;
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    PaginationContext context{core};
};

TEST_F(FloatLineRanges, LinesStayBesideFloatsCarriedOverARestart) {
    const std::vector<LineRange> stored = TopLineRanges();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(3000, stored.front().m_start);
    floats.CarryOverPlacedFloats();
    ASSERT_TRUE(floats.StoredFloats().empty());
    EXPECT_EQ(stored, TopLineRanges());
}

// A line with no room beside floats that a restart carried over (their
// records gone, their area kept) still moves below them, not over them.
TEST_F(FloatLineRanges, ALineMovesBelowCarriedOverFloatsItCannotStandBeside) {
    OneFloat(LayoutRect{0, 0, 10000, 2000});
    floats.CarryOverPlacedFloats();
    ASSERT_TRUE(floats.StoredFloats().empty());
    BoxExtent extents;
    extents.m_extent[eDownDir] = 400;
    const auto got = LineRangesAt(extents);
    EXPECT_GE(got.second, 2000);
    EXPECT_LT(got.second, 2000 + 400);
}

// A line with no room beside a float moves past it along its block
// direction: down or up for horizontal lines, across for vertical ones.
TEST_F(FloatLineRanges, TheBandMovesPastTheFloatAlongItsBlockDirection) {
    struct Case {
        const char* name;
        UInt8 flow;
        UInt8 cross;
        Int32 x, y;
        LayoutRect float_rect;
        Int32 moved;
    };
    const Case cases[] = {
        {"lines stacked downwards", eDownDir, eRightDir, 0, 0, LayoutRect{0, 0, 10000, 2000}, 2000},
        {"lines stacked upwards", eUpDir, eRightDir, 0, 5000, LayoutRect{0, 3000, 10000, 2000}, 2000},
        {"vertical lines stacked to the right", eRightDir, eDownDir, 0, 0, LayoutRect{0, 0, 3000, 100000}, 3000},
        {"vertical lines stacked to the left", eLeftDir, eDownDir, 9000, 0, LayoutRect{6000, 0, 3000, 100000}, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneFloat(c.float_rect);
        context.m_flow_side = c.flow;
        context.m_cross_side = c.cross;
        context.m_x = c.x;
        context.m_y = c.y;
        context.m_available = BoxExtent{};
        const bool vertical = (c.cross & 1) != 0;
        context.m_available.m_extent[vertical ? eDownDir : eRightDir] = vertical ? 100000 : 10000;
        context.m_available.m_extent[c.flow] = 50000;
        BoxExtent extents;
        extents.m_extent[c.flow] = 400;
        EXPECT_EQ(LineRangesAt(extents).second, c.moved);
    }
}

// Layout mode 1 of a layout version below 15: the band takes the spacing
// around the line, and a context of headers and footers (0x400) has no
// ranges; version 15 neither.
TEST_F(FloatLineRanges, OlderLayoutMode1DocumentsKeepTheirOwnBandRules) {
    SimpleFlowDocument document;
    document.BeginLayoutMode1();
    core.m_document = &document;
    OneFloat(LayoutRect{0, 2200, 3000, 500});
    BoxExtent spaced;
    spaced.m_extent[eDownDir] = 400;
    spaced.m_margin[eDownDir] = 2000;
    struct Case {
        const char* name;
        double version;
        UInt32 flags;
        bool ranges;
    };
    const Case cases[] = {
        {"version 14: the spacing reaches the float", 14.0, 0, true},
        {"version 15: the line alone does not", 15.0, 0, false},
        {"version 14 in a header", 14.0, 0x400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.m_layout_version = c.version;
        context.m_flags[1] = c.flags;
        const auto got = LineRangesAt(spaced);
        EXPECT_EQ(!got.first.empty(), c.ranges);
        if (c.ranges && !got.first.empty()) EXPECT_EQ(got.first.front().m_start, 3000);
    }
    context.m_flags[1] = 0;
    core.m_layout_version = 15.0;
    core.m_document = nullptr;
    document.EndLayoutMode1();
}

}  // namespace
}  // namespace kzr::Layout
