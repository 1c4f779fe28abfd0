// A line ends before a float anchored in it when what follows the float can
// no longer stay on the line (layout mode 1): the float then starts the
// next line.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Model/MutableFloatingBox.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Paginate/ChildPlacement.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PlacementFixture.h"
#include "Layout/Paginate/SimpleFlowDocument.h"

namespace kzr::Layout {
namespace {

using NodeFixture::TestNode;
using NodeFixture::TestProvider;
using placement_test::SizedLeaf;

class LineEndBeforeFloat : public ::testing::Test {
protected:
    void SetUp() override {
        root = NewRootNode<TestNode>(provider);
        node = root->AddChild<SimpleFloatingBox>(ChildPosition::End());
        node->SetSpaceFillingMode(2);
        core.m_pools = &pools;
        core.m_document = &document;
        context.m_available.m_extent[eRightDir] = 10000;
        context.m_available.m_extent[eDownDir] = 100000;
        context.m_cross_side = eRightDir;
        context.m_flow_side = eDownDir;
    }
    void TearDown() override { DestroyRootNode(root); }

    // A line holding one 4000-unit leaf, then a float followed by a leaf of `after` units.
    bool EndsBeforeFloat(Int32 after, UInt32 layout_mode, Int32 wrap_mode = 2) {
        if (layout_mode == 1) document.BeginLayoutMode1();
        node->SetSpaceFillingMode(wrap_mode);
        SizedLeaf* first = MakeWorkingElement<SizedLeaf>(context, nullptr, nullptr, [](SizedLeaf&) {}, "a", 4000, 400,
                                                         nullptr);
        auto para = std::make_unique<ResultBox>();
        para->InitRoot(stream, &sink);
        LineBuilder* line = LineBuilder::Make(context, nullptr, first);
        line->SetParentContext(&context, para.get());
        EXPECT_TRUE(line->MakeNextLine());
        MutableFloatingBox* f = MakeWorkingElement<MutableFloatingBox>(
            context, nullptr, nullptr, [&](MutableFloatingBox& m) { m.TakeSettingsFrom(*node, nullptr, 0, {0, 0}); });
        MakeWorkingElement<SizedLeaf>(context, f, nullptr, [](SizedLeaf&) {}, "b", after, 400, nullptr);
        // What the line has left after the first leaf.
        PaginationContext rest = context;
        rest.m_available.m_extent[eRightDir] = 6000;
        ResultBox result;
        result.InitRoot(stream, &sink);
        result.m_placed = f;
        result.m_next = f->NextElement();
        const bool ends = CheckLineEndBeforeElement(*line, rest, *f, result);
        if (ends && core.Floats().IsRetryFloat(f->FloatId())) {
            EXPECT_EQ(line->EndReason(), LineEndReason::StopHere);
            EXPECT_EQ(line->CurrentElement(), nullptr);
            EXPECT_EQ(result.m_next, nullptr);
        } else if (ends) {
            EXPECT_EQ(line->EndReason(), LineEndReason::Ordinary);
            EXPECT_EQ(line->CurrentElement(), f);
            EXPECT_EQ(result.m_next, nullptr);
        }
        result.DiscardContentBlock();
        line->DiscardLine(context);
        para->DiscardContentBlock();
        if (layout_mode == 1) document.EndLayoutMode1();
        return ends;
    }

    // Builds the first line of a 4000-unit leaf, a float and a leaf of `after` units; the float's id
    // goes into the retry table first when asked. Returns what MakeNextLine answered and whether
    // the float is where the next line starts.
    std::pair<bool, bool> FirstLine(Int32 after, bool retry) {
        const IntVec2 page{60000, 60000};
        FloatManager& floats = core.Floats();
        floats.StartPage(&page);
        if (retry) {
            FloatRegistration reg;
            reg.id = node->GetFloatId();
            reg.placed_size = IntVec2{100, 100};
            reg.follow_vertical = true;
            floats.RegisterFloat(reg);
            floats.RetryPage(page);
            floats.RetryPage(page);
        }
        document.BeginLayoutMode1();
        SizedLeaf* first = MakeWorkingElement<SizedLeaf>(context, nullptr, nullptr, [](SizedLeaf&) {}, "a", 4000, 400,
                                                         nullptr);
        MutableFloatingBox* f = MakeWorkingElement<MutableFloatingBox>(
            context, first, nullptr, [&](MutableFloatingBox& m) { m.TakeSettingsFrom(*node, nullptr, 0, {0, 0}); });
        MakeWorkingElement<SizedLeaf>(context, f, nullptr, [](SizedLeaf&) {}, "b", after, 400, nullptr);
        auto para = std::make_unique<ResultBox>();
        para->InitRoot(stream, &sink);
        LineBuilder* line = LineBuilder::Make(context, nullptr, first);
        line->SetParentContext(&context, para.get());
        const bool made = line->MakeNextLine();
        const bool float_next = line->CurrentElement() == f;
        line->DiscardLine(context);
        para->DiscardContentBlock();
        document.EndLayoutMode1();
        return {made, float_next};
    }

    // A 4000-unit leaf, a bad-float signal, the float and a 1000-unit leaf, with the float of `retried`
    // in the page's retry table. Returns what MakeNextLine answered and the line's end reason.
    std::pair<bool, LineEndReason> LineWithBadFloat(UInt32 retried) {
        const IntVec2 page{60000, 60000};
        FloatManager& floats = core.Floats();
        floats.StartPage(&page);
        FloatRegistration reg;
        reg.id = retried;
        reg.placed_size = IntVec2{100, 100};
        reg.follow_vertical = true;
        floats.RegisterFloat(reg);
        floats.RetryPage(page);
        floats.RetryPage(page);
        EXPECT_TRUE(floats.IsRetryFloat(retried));
        SizedLeaf* first = MakeWorkingElement<SizedLeaf>(context, nullptr, nullptr, [](SizedLeaf&) {}, "a", 4000, 400,
                                                         nullptr);
        PooledSignal* bad = PooledSignal::Make(context, first, nullptr, nullptr, SignalBadFloat);
        MutableFloatingBox* f = MakeWorkingElement<MutableFloatingBox>(
            context, bad, nullptr, [&](MutableFloatingBox& m) { m.TakeSettingsFrom(*node, nullptr, 0, {0, 0}); });
        MakeWorkingElement<SizedLeaf>(context, f, nullptr, [](SizedLeaf&) {}, "b", 1000, 400, nullptr);
        auto para = std::make_unique<ResultBox>();
        para->InitRoot(stream, &sink);
        LineBuilder* line = LineBuilder::Make(context, nullptr, first);
        line->SetParentContext(&context, para.get());
        const bool made = line->MakeNextLine();
        const LineEndReason reason = line->EndReason();
        line->DiscardLine(context);
        para->DiscardContentBlock();
        return {made, reason};
    }

    TestProvider provider;
    TestNode* root = nullptr;
    SimpleFloatingBox* node = nullptr;
    SimpleFlowDocument document;
    NullContentStream sink;
    PromiseStream stream{&sink, nullptr};
    PoolManagerSet pools;
    PaginationContextCore core;
    PaginationContext context{core};
};

// A float that the page's retry places again stops the line in any mode.
TEST_F(LineEndBeforeFloat, AFloatOfTheRetryTableStopsTheLine) {
    const IntVec2 page{60000, 60000};
    FloatManager& floats = core.Floats();
    floats.StartPage(&page);
    FloatRegistration reg;
    reg.id = node->GetFloatId();
    reg.position = IntVec2{0, 0};
    reg.placed_size = IntVec2{100, 100};
    reg.follow_vertical = true;
    floats.RegisterFloat(reg);
    floats.RetryPage(page);
    EXPECT_FALSE(EndsBeforeFloat(5000, 0));  // selected, not yet missed
    floats.RetryPage(page);  // missed by the attempt
    ASSERT_TRUE(floats.IsRetryFloat(node->GetFloatId()));
    EXPECT_TRUE(EndsBeforeFloat(5000, 0));
    EXPECT_TRUE(EndsBeforeFloat(5000, 1, 6));
}

// The line builder asks before it places an anchored float.
TEST_F(LineEndBeforeFloat, TheLineBuilderAsksBeforePlacingAFloat) {
    EXPECT_EQ(std::make_pair(false, false), FirstLine(1000, true));  // the retry places it: line given up
    EXPECT_EQ(std::make_pair(true, true), FirstLine(9000, false));   // what follows does not fit
    EXPECT_EQ(std::make_pair(true, false), FirstLine(1000, false));  // it does: all on this line
}

// A bad-float signal stops the line for the float after it only when the retry places that float
// again: a retry pending for another float leaves the line going on.
TEST_F(LineEndBeforeFloat, ABadFloatSignalAsksAfterItsOwnFloat) {
    const std::pair<bool, LineEndReason> other = LineWithBadFloat(node->GetFloatId() + 1);
    EXPECT_TRUE(other.first);
    EXPECT_EQ(other.second, LineEndReason::Ordinary);
    const std::pair<bool, LineEndReason> own = LineWithBadFloat(node->GetFloatId());
    EXPECT_FALSE(own.first);
    EXPECT_EQ(own.second, LineEndReason::StopHere);
}

TEST_F(LineEndBeforeFloat, EndsOnlyWhenTheFollowingContentNoLongerFits) {
    EXPECT_TRUE(EndsBeforeFloat(9000, 1));   // 9000 units do not fit in the 6000 left
    EXPECT_FALSE(EndsBeforeFloat(5000, 1));  // they do
    EXPECT_FALSE(EndsBeforeFloat(9000, 0));  // other layout modes leave the float on the line
    EXPECT_FALSE(EndsBeforeFloat(9000, 1, 6));  // nor does a float of wrap kind 6
}

}  // namespace
}  // namespace kzr::Layout
