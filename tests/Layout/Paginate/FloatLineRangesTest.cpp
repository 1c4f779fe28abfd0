// Lines beside floats take their ranges from the float manager's area,
// also when a restart carried the floats over without their records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PlacementFixture.h"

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

}  // namespace
}  // namespace kzr::Layout
