// The shared rules of placing children: which alignments allow
// positioning afterwards, the nesting guard, skipped elements, and the
// per-child step as a stacking group runs it.
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Model/PlacementProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/PlacementFixture.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/Group.h"

#include <pthread.h>

namespace kzr::Layout {
namespace {

TEST(PlacementProtocolAlignment, OnlyNextToIsPositionedAtOnce) {
    for (Int32 a : {eSeriesPlacementStart, eSeriesPlacementCentered, eSeriesPlacementBaseline, eSeriesPlacementEnd,
                    eSeriesPlacementNone})
        EXPECT_TRUE(CanPostPositionAlignment(a)) << a;
    EXPECT_FALSE(CanPostPositionAlignment(eSeriesPlacementNextTo));
    for (Int32 bad : {Int32(eSeriesAlignmentInvalid), 7, -1}) {
        try {
            CanPostPositionAlignment(bad);
            ADD_FAILURE() << bad;
        } catch (const LayoutAssertException& e) {
            EXPECT_EQ(std::string(e.GetConditionalExpression()), "(m_align[d] == eSeriesPlacementNextTo)");
        }
    }
}

TEST(PlacementProtocolAlignment, WorkingKindsShareTheElementBits) {
    // A paragraph's working copy is a working element; a null element is not.
    EXPECT_TRUE(HasTypeBits(TypeId::kMutableParagraph, TypeId::kMutableElement));
    EXPECT_TRUE(HasTypeBits(TypeId::kMutableTextRun, TypeId::kMutableElement));
    EXPECT_FALSE(HasTypeBits(TypeId::kMutableParagraph, TypeId::kMutableBox));
}

TEST(PlacementProtocolGuard, DeepOrAbortedContextsPlaceNothing) {
    PaginationContextCore core;
    PaginationContext context(core);
    const std::pair<Int32, bool> depths[] = {{0, true}, {256, true}, {257, false}, {1 << 30, false}, {-1, false}};
    for (const auto& d : depths) {
        context.m_depth = d.first;
        EXPECT_EQ(NodeMayPlaceChildren(context), d.second) << d.first;
    }
    context.m_depth = 3;
    context.m_flags[0] = ePlacementAborted;
    EXPECT_FALSE(NodeMayPlaceChildren(context));
    context.m_flags[0] = 0;
    context.m_flags[1] = ePlacementAborted;  // only the horizontal word aborts
    EXPECT_TRUE(NodeMayPlaceChildren(context));
}

// A leaf that records whether it was asked to place itself.
class ProtocolLeaf : public iMutableElement {
public:
    ProtocolLeaf(PaginationContext& context, iConstElement* prev) : iMutableElement(nullptr, context, prev) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override {
        ++m_placed;
        result.m_flags = ResultBox::PlacedLine;
        return result;
    }
    int m_placed = 0;
};

TEST(PlacementProtocolSkip, SkippedElementsAreConsumedWithoutSize) {
    PaginationContextCore core;
    PaginationContext context(core);
    ProtocolLeaf first(context, nullptr);
    ProtocolLeaf second(context, &first);
    ResultBox placed;
    EXPECT_EQ(&PlaceOrSkip(first, context, placed), &placed);
    EXPECT_EQ(first.m_placed, 1);
    EXPECT_EQ(placed.m_flags, UInt32(ResultBox::PlacedLine));

    core.m_skip_all = true;
    ResultBox skipped;
    skipped.m_flags = ResultBox::CouldNotPlace | ResultBox::HasWrappedText;
    PlaceOrSkip(first, context, skipped);
    EXPECT_EQ(first.m_placed, 1);
    EXPECT_EQ(skipped.m_flags, UInt32(ResultBox::ZeroSizeContent));
    EXPECT_EQ(skipped.m_placed, &first);
    EXPECT_EQ(skipped.m_next, &second);
}

// An element that places its child again and again without getting anywhere,
// as a column loop around content that never fits does.
class ProtocolRetrier : public iMutableElement {
public:
    ProtocolRetrier(PaginationContext& context, iMutableElement& child, int retries)
        : iMutableElement(nullptr, context, nullptr), m_child(child), m_retries(retries) {}
    iConstElement* FirstChild() override { return &m_child; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        for (int i = 0; i < m_retries; ++i) {
            ResultBox child;
            PlaceOrSkip(m_child, context, child);
            if (child.Has(ResultBox::PaginationError)) {
                result.m_flags = ResultBox::PaginationError;
                return result;
            }
        }
        result.m_flags = ResultBox::PlacedLine;
        return result;
    }
    iMutableElement& m_child;
    int m_retries;
};

TEST(PlacementProtocolBudget, OneAttemptStopsAfterItsPlacementsAndTheNextStartsAfresh) {
    PaginationContextCore core;
    PaginationContext context(core);
    const int budget = static_cast<int>(Limits::kMaxPlacementsPerAttempt);
    struct Case {
        int retries;
        bool error;
    };
    // The outer element takes one placement of the budget itself.
    for (const Case c : {Case{budget - 1, false}, Case{budget, true}, Case{4 * budget, true}}) {
        ProtocolLeaf leaf(context, nullptr);
        ProtocolRetrier outer(context, leaf, c.retries);
        ResultBox result;
        PlaceOrSkip(outer, context, result);
        EXPECT_EQ(result.Has(ResultBox::PaginationError), c.error) << c.retries;
        EXPECT_EQ(leaf.m_placed, std::min(c.retries, budget - 1)) << c.retries;
    }
}

// ---- the per-child step ---------------------------------------------------------------

using placement_test::SizedLeaf;
using placement_test::TestPage;

using placement_test::AssertText;

// A group that stacks its children downward, each at the left edge.
struct StackFixture {
    explicit StackFixture(Int32 height) : page(300, height) {}
    MutableElementGroup& Stack(iConstElement* first) {
        group = std::make_unique<MutableElementGroup>(nullptr, page.m_context, nullptr, first,
                                                      eSeriesPlacementStart, eSeriesPlacementNextTo);
        return *group;
    }
    ResultBox& Place() {
        box = std::make_unique<ResultBox>(page.m_root);
        return PlaceOrSkip(*group, page.m_context, *box);
    }
    void Accept() {
        box->SetPreMove();
        page.m_root.AcceptChild(*box);
    }

    TestPage page;
    std::unique_ptr<MutableElementGroup> group;
    std::unique_ptr<ResultBox> box;
};

TEST(PlacementProtocolStep, StackedChildrenFollowEachOtherWithCollapsedMargins) {
    StackFixture f(1000);
    SizedLeaf a(f.page.m_context, nullptr, "a", 120, 100);
    SizedLeaf b(f.page.m_context, &a, "b", 200, 150);
    SizedLeaf c(f.page.m_context, &b, "c", 80, 10);
    a.m_margin[eDownDir] = 30;
    b.m_margin[eUpDir] = 20;  // collapses with a's 30
    f.Stack(&a);
    ResultBox& result = f.Place();
    EXPECT_EQ(result.m_flags & ~UInt32(ResultBox::PlacedOversize), 0u);
    EXPECT_EQ(result.m_placed, f.group.get());
    EXPECT_EQ(result.m_next, nullptr);
    const BoxExtent extent = result.BlockExtent();
    EXPECT_EQ(extent.m_extent[eRightDir], 200);              // the widest child
    EXPECT_EQ(extent.m_extent[eDownDir], 100 + 30 + 150 + 10);
    f.Accept();
    f.page.Finish();
    EXPECT_EQ(f.page.m_recorder.m_marks, (std::vector<std::string>{"a@0,0", "b@0,130", "c@0,280"}));
}

TEST(PlacementProtocolStep, OnlyTheFirstChildOfASeriesIsForced) {
    StackFixture f(1000);
    f.page.m_context.m_flags[1] = eForceFirst;
    SizedLeaf a(f.page.m_context, nullptr, "a", 10, 10);
    SizedLeaf b(f.page.m_context, &a, "b", 10, 10);
    f.Stack(&a);
    f.Place();
    EXPECT_NE(a.m_flags_seen[1] & eForceFirst, 0u);
    EXPECT_EQ(b.m_flags_seen[1] & eForceFirst, 0u);
    // Children of a post-positioned axis are told so; the parent's own
    // post-positioning bit is not inherited on the stacking axis.
    EXPECT_NE(a.m_flags_seen[0] & ePostPositioned, 0u);
    EXPECT_EQ(a.m_flags_seen[1] & ePostPositioned, 0u);
}

TEST(PlacementProtocolStep, AnErrorStopsTheSiblingsAndLeavesOnlyItsFlag) {
    StackFixture f(1000);
    SizedLeaf a(f.page.m_context, nullptr, "a", 10, 10);
    SizedLeaf b(f.page.m_context, &a, "b", 10, 10);
    SizedLeaf c(f.page.m_context, &b, "c", 10, 10);
    a.m_extra_flags = ResultBox::PlacedLine;
    b.m_extra_flags = ResultBox::PaginationError;
    f.Stack(&a);
    EXPECT_EQ(f.Place().m_flags, UInt32(ResultBox::PaginationError));
    EXPECT_EQ(c.m_placements, 0);
}

// A leaf whose placement asks the pagination to stop.
class StoppingLeaf : public SizedLeaf {
public:
    StoppingLeaf(PaginationContext& context, iConstElement* prev, PaginationMonitor& monitor)
        : SizedLeaf(context, prev, "stop", 10, 10), m_monitor(monitor) {}
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        SizedLeaf::PlaceContent(context, result);
        m_monitor.m_stop = 1;
        return result;
    }
    PaginationMonitor& m_monitor;
};

TEST(PlacementProtocolStep, AStopRequestLeavesTheLaterSiblingsUnplaced) {
    for (const bool keeps_breaks : {false, true}) {
        SCOPED_TRACE(keeps_breaks ? "breaks chosen" : "simple");
        StackFixture f(1000);
        PaginationMonitor monitor;
        f.page.m_context.Core().m_monitor = &monitor;
        StoppingLeaf a(f.page.m_context, nullptr, monitor);
        SizedLeaf b(f.page.m_context, &a, "b", 10, 10);
        f.Stack(&a);
        f.group->SetKeepsBreaks(keeps_breaks);
        f.Place();
        EXPECT_EQ(a.m_placements, 1);
        EXPECT_EQ(b.m_placements, 0);
        f.page.m_context.Core().m_monitor = nullptr;
    }
}

TEST(PlacementProtocolStep, AChildRefusedWhileForcedOnBothAxesIsABrokenInvariant) {
    StackFixture f(1000);
    f.page.m_context.m_flags[0] = eForceFirst;
    f.page.m_context.m_flags[1] = eForceFirst;
    SizedLeaf a(f.page.m_context, nullptr, "a", 10, 10);
    a.m_refuse = true;
    f.Stack(&a);
    EXPECT_EQ(AssertText([&] { f.Place(); }),
              "!pctx.m_child_ctx.CheckState(eDownDir, eForceFirst) || "
              "!pctx.m_child_ctx.CheckState(eRightDir, eForceFirst)");
}

TEST(PlacementProtocolStep, WhatDoesNotFitGoesOnOnTheNextPage) {
    StackFixture f(200);
    SizedLeaf a(f.page.m_context, nullptr, "a", 10, 100);
    SizedLeaf b(f.page.m_context, &a, "b", 10, 150);  // does not fit under a
    SizedLeaf c(f.page.m_context, &b, "c", 10, 40);
    MutableElementGroup& group = f.Stack(&a);
    ResultBox& first = f.Place();
    EXPECT_EQ(b.m_placements, 1);
    EXPECT_EQ(c.m_placements, 0);
    EXPECT_TRUE(first.Has(ResultBox::OverStack));
    EXPECT_EQ(first.m_overstack, &group);  // the group goes on with what is left
    // A group stacking along the page flushes at once: what is left is
    // already its children for the next page.
    EXPECT_EQ(group.OverstackHead(), nullptr);
    EXPECT_EQ(group.Children(), &b);
    f.Accept();
    f.page.Finish();
    EXPECT_EQ(f.page.m_recorder.m_marks, (std::vector<std::string>{"a@0,0"}));

    StackFixture next(200);
    EXPECT_EQ(b.NextElement(), &c);
    next.group = std::move(f.group);
    ResultBox& second = next.Place();
    EXPECT_FALSE(second.Has(ResultBox::OverStack | ResultBox::CouldNotPlace));
    next.Accept();
    next.page.Finish();
    EXPECT_EQ(next.page.m_recorder.m_marks, (std::vector<std::string>{"b@0,0", "c@0,150"}));
}

TEST(PlacementProtocolStep, OneWorkingCopyPerNodeReachedAndNoneBeyond) {
    StackFixture f(200);
    placement_test::SizedSource a("a", 10, 100);
    placement_test::SizedSource b("b", 10, 150, &a);  // does not fit under a
    placement_test::SizedSource c("c", 10, 40, &b);
    f.Stack(&a);
    f.Place();
    EXPECT_EQ(a.m_copies, 1);
    EXPECT_EQ(b.m_copies, 1);
    EXPECT_EQ(c.m_copies, 0);  // never reached: still only the node
    EXPECT_EQ(CloneList(&a, f.page.m_context), &a);  // an immutable head is shared

    // The next page goes on with b's working copy and reaches c once.
    f.Accept();
    ResultBox& next = f.Place();
    EXPECT_FALSE(next.Has(ResultBox::OverStack | ResultBox::CouldNotPlace));
    EXPECT_EQ(b.m_copies, 1);
    EXPECT_EQ(c.m_copies, 1);
}

// Nested group nodes, `depth` deep, around one leaf paragraph's stand-in:
// placed from the outermost working copy.
struct NestedGroups {
    explicit NestedGroups(int depth) {
        outermost = document.RootNode().AddChild<SimpleGroup>(ChildPosition::End());
        SimpleGroup* g = outermost;
        for (int i = 0; i < depth; ++i) g = g->AddChild<SimpleGroup>(ChildPosition::End());
    }
    SimpleFlowDocument document;
    SimpleGroup* outermost = nullptr;
};

struct NestedRun {
    NestedGroups* groups;
    UInt32 flags = 0;
    std::string error;
};

void* PlaceNestedGroups(void* arg) {
    auto* run = static_cast<NestedRun*>(arg);
    try {
        TestPage page(1000, 1000);
        iMutableElement* outer = run->groups->outermost->AsMutable(nullptr, page.m_context);
        ResultBox box(page.m_root);
        PlaceOrSkip(*outer, page.m_context, box);
        run->flags = box.m_flags;
    } catch (const Common::Exception& e) {
        run->error = e.GetMessage();
    }
    return nullptr;
}

// Runs the placement on a thread with a small stack: each level of nesting
// must cost the stack only a bounded frame.
UInt32 PlaceOnSmallStack(NestedGroups& groups) {
    NestedRun run{&groups, 0, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1u << 20);
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, &PlaceNestedGroups, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.error, "");
    return run.flags;
}

TEST(PlacementProtocolNesting, DeeperThanTheLimitReportsOnlyPaginationError) {
    // 257 nested groups: the innermost is placed at depth 257.
    NestedGroups deep(256);
    EXPECT_EQ(PlaceOnSmallStack(deep), UInt32(ResultBox::PaginationError));
    // A group's columns and its children each go one level deeper, so
    // nesting within half the limit places everything.
    NestedGroups fits(100);
    EXPECT_EQ(PlaceOnSmallStack(fits) & ResultBox::PaginationError, 0u);
}

}  // namespace
}  // namespace kzr::Layout
