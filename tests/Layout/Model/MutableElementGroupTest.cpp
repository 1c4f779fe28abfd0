// Group working copies: column slots, the accumulation of child extents,
// post-positioning by alignment, the overstack chain, break points, and
// the placement of children in one or more columns.
#include "Layout/Model/MutableElementGroup.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PlacementFixture.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/Group.h"
#include "Layout/Style/iDrawableBox.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Model/MutableBox.h"

namespace kzr::Layout {
namespace {

// The slots and the two gaps fill the 1000 units exactly: 308 + 40 + 308 + 40 + 304. The last
// column takes what remains, so it is narrower than the other two. Rightwards, the offset of a
// column equals its start.
TEST(GroupColumnSlot, ThreeColumnsShareTheWidth) {
    const Int32 starts[] = {0, 348, 696};
    const Int32 ends[] = {308, 656, 1000};
    for (UInt32 i = 0; i < 3; ++i) {
        const ColumnSlot slot = ComputeColumnSlot(3, 40, i, 1000, 2);
        EXPECT_TRUE(slot.m_applies);
        EXPECT_EQ(slot.m_start, starts[i]) << i;
        EXPECT_EQ(slot.m_end, ends[i]) << i;
        EXPECT_EQ(slot.m_offset, starts[i]) << i;
    }
    // Leftward or upward columns count the other way.
    EXPECT_EQ(ComputeColumnSlot(3, 40, 1, 1000, 0).m_offset, -348);
    // The extent is negative, yet the start is the same 348 as in a positive one: its sign is
    // ignored and the last argument alone gives the direction.
    EXPECT_EQ(ComputeColumnSlot(3, 40, 1, -1000, 1).m_start, 348);
    // With one column there is nothing to divide, and m_applies reports that instead of a slot
    // over the full width.
    EXPECT_FALSE(ComputeColumnSlot(1, 40, 0, 1000, 2).m_applies);
    // Past the last column there is no room.
    const ColumnSlot past = ComputeColumnSlot(3, 40, 3, 1000, 3);
    // Index 3 is one past the end of three columns. The answer is an empty slot at the far edge,
    // not a failure, so a loop that runs too far finds zero width.
    EXPECT_EQ(past.m_start, 1000);
    EXPECT_EQ(past.m_end, 1000);
    EXPECT_EQ(past.m_offset, 1000);
}

TEST(GroupColumnSlot, SpacingIsLimitedAndHugeCountsStayInRange) {
    // (1000 - 4) / 2 = 498 is the most spacing two columns may have.
    const ColumnSlot second = ComputeColumnSlot(2, 5000, 1, 1000, 2);
    // The first column is 252 wide and the limited spacing 498, so the second starts at 750 and
    // keeps the remaining 250.
    EXPECT_EQ(second.m_start, 498 + 252);
    EXPECT_EQ(second.m_end, 1000);
    // A count from a property stream cannot overflow the arithmetic.
    const ColumnSlot many = ComputeColumnSlot(0xFFFFFFFFu, INT_MAX, 0xFFFFFFFEu, INT_MAX, 2);
    // The index is the last one of the requested count and lies far beyond any clamped count. The
    // slot still applies and is not inverted.
    EXPECT_TRUE(many.m_applies);
    EXPECT_GE(many.m_end, many.m_start);
    // The magnitude of INT_MIN is one more than an Int32 can hold, so the far edge is held at
    // INT_MAX. Index 2 is the last of three columns, and its end is therefore that edge.
    const ColumnSlot wide = ComputeColumnSlot(3, INT_MIN, 2, INT_MIN, 2);
    EXPECT_EQ(wide.m_end, INT_MAX);
}

// One side of a group and the same side of a child go in; the last two fields are the merged
// values expected for the group.
struct GroupMergeCase {
    Int32 group_size, group_margin, child_size, child_margin;
    Int32 size, margin;
};

// With margins of zero or more, the size is the larger one and the margin reaches to the farthest
// outer edge: 8 + 10 = 18 against 10 + 5 = 15 gives size 10 and margin 8. Once a margin is
// negative, the size itself becomes the farthest outer edge and the lowest margin is kept: 5 - 4 =
// 1 against 3 + 1 = 4 gives size 4 and margin -4. The INT_MAX row needs sums wider than Int32,
// since size plus margin overflows there.
TEST(GroupExtents, MergeOneSide) {
    const GroupMergeCase cases[] = {
        {8, 10, 10, 5, 10, 8},
        {8, 10, 10, -3, 18, -3},
        {0, 0, 7, 2, 7, 2},
        {5, -4, 3, 1, 4, -4},
        {INT_MAX, INT_MAX, 1, 1, INT_MAX, INT_MAX},
    };
    for (const GroupMergeCase& c : cases) {
        // MergeExtentSide updates its first two arguments in place, so each case works on copies.
        Int32 size = c.group_size, margin = c.group_margin;
        MergeExtentSide(size, margin, c.child_size, c.child_margin);
        EXPECT_EQ(size, c.size) << c.group_size << " " << c.group_margin << " " << c.child_size << " " << c.child_margin;
        EXPECT_EQ(margin, c.margin);
    }
}

TEST(GroupExtents, ChildrenNextToEachOtherCollapseTheirMargins) {
    ExtentRecord group;
    ExtentRecord first;
    first.m_size[3] = 10;
    first.m_margin[3] = 6;
    ExtentRecord second;
    second.m_size[3] = 10;
    // Side 1 lies opposite side 3, so this margin faces the first child's margin of 6. Only the
    // larger of the two becomes the gap, not their sum of 10.
    second.m_margin[1] = 4;
    AccumulateChildExtent(group, first, 3, eSeriesPlacementNextTo, false);
    AccumulateChildExtent(group, second, 3, eSeriesPlacementNextTo, false);
    EXPECT_EQ(group.m_size[3], 26);  // 10, the larger margin 6, 10
    // The 6 was used up as the gap between the children. What is left outside is the trailing
    // margin of the second child, which is 0.
    EXPECT_EQ(group.m_margin[3], 0);

    // Aligned children: the group is as large as the largest child.
    ExtentRecord aligned;
    ExtentRecord child;
    child.m_size[2] = 30;
    // The margin on the opposite side counts towards the extent: 30 + 5 = 35 for the first child,
    // and only 10 + 5 = 15 for the second, which changes nothing.
    child.m_margin[0] = 5;
    AccumulateChildExtent(aligned, child, 2, eSeriesPlacementCentered, false);
    child.m_size[2] = 10;
    AccumulateChildExtent(aligned, child, 2, eSeriesPlacementStart, false);
    EXPECT_EQ(aligned.m_size[2], 35);

    // Unplaced ("None") children copy the first one, margins only when asked.
    ExtentRecord free_group;
    ExtentRecord free_child;
    free_child.m_size[1] = 4;
    free_child.m_size[3] = 9;
    free_child.m_margin[3] = 2;
    AccumulateChildExtent(free_group, free_child, 3, eSeriesPlacementNone, false);
    // The sizes on both sides, 1 and 3, come from the child even when its margins are not wanted.
    EXPECT_EQ(free_group.m_size[3], 9);
    EXPECT_EQ(free_group.m_size[1], 4);
    EXPECT_EQ(free_group.m_margin[3], 0);
    AccumulateChildExtent(free_group, free_child, 3, eSeriesPlacementNone, true);
    // The second, equal child does not add to the size: unplaced children do not stack, so 9 stays
    // 9 and only the margin arrives with the flag.
    EXPECT_EQ(free_group.m_size[3], 9);
    EXPECT_EQ(free_group.m_margin[3], 2);
}

// A minimal working element for the group's chains.
class GroupTestChild : public iMutableElement {
public:
    // Elements are built without a pool, because the tests hold them on the stack or in a
    // unique_ptr. Passing a previous element links the new one behind it.
    GroupTestChild(PaginationContext& context, iConstElement* prev) : iMutableElement(nullptr, context, prev) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

// Placement is stubbed out, so tests using this group see only its settings and its chains. The
// placement tests further down use MutableElementGroup itself.
class GroupTestGroup : public MutableElementGroup {
public:
    using MutableElementGroup::MutableElementGroup;
    void PostResizeNode(UInt8, PaginationContext&, ResultBox&) override {}
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

// A negative available extent is a valid input here, not an error.
struct GroupColumnCountCase {
    UInt32 requested;
    Int32 available;
    UInt32 used;
};

TEST(GroupColumnSlot, CountsFromTheStreamAreClamped) {
    // Two limits apply, and the lower one wins. 1000 units hold 500 columns of two units each.
    // 100000000 units would hold 50 million, so there the fixed ceiling of 1024 decides instead.
    const GroupColumnCountCase cases[] = {
        {0, 1000, 1},            // no columns is one column
        {3, 1000, 3},            //
        {1000000000u, 1000, 500},  // two units per column at least
        {1000000000u, 100000000, 1024},
        {7, 0, 1},               // no room: one column
        {7, -1000, 7},           // the extent's sign is the direction's
    };
    for (const GroupColumnCountCase& c : cases)
        EXPECT_EQ(EffectiveColumnCount(c.requested, c.available), c.used) << c.requested << " " << c.available;

    // A billion columns in 1000 units: the columns still follow each other
    // without overlapping and the last one ends at the far edge.
    Int32 end = 0;
    // The loop must run over the clamped count, 500 here, and not over the requested billion. The
    // slots come from the requested count, which shows that ComputeColumnSlot applies the same
    // clamp itself.
    const UInt32 used = EffectiveColumnCount(1000000000u, 1000);
    for (UInt32 i = 0; i < used; ++i) {
        const ColumnSlot slot = ComputeColumnSlot(1000000000u, 0, i, 1000, 2);
        ASSERT_GE(slot.m_start, end) << i;
        ASSERT_GE(slot.m_end - slot.m_start, 2) << i;
        end = slot.m_end;
    }
    EXPECT_EQ(end, 1000);
    // Past the clamped count there is no room left.
    EXPECT_EQ(ComputeColumnSlot(1000000000u, 0, used, 1000, 2).m_start, 1000);

    PaginationContextCore core;
    PaginationContext context(core);
    GroupTestGroup group(nullptr, context, nullptr, nullptr, eSeriesPlacementStart, eSeriesPlacementNextTo);
    // The setter already clamps to a range from one to kMaxGroupColumns. No width is known at that
    // point, so the limit of two units per column can only be applied later, by
    // EffectiveColumnCount.
    group.SetColumns(0, 40);
    EXPECT_EQ(group.ColumnCount(), 1u);
    group.SetColumns(1000000000u, 40);
    EXPECT_EQ(group.ColumnCount(), Limits::kMaxGroupColumns);
}

TEST(GroupWorkingCopy, AlignmentOverstackAndMarks) {
    PaginationContextCore core;
    PaginationContext context(core);
    // This group is given no directions of its own; it takes the flow side of the context as its
    // secondary direction and the cross side as its primary one.
    context.m_flow_side = 3;
    context.m_cross_side = 2;
    GroupTestChild a(context, nullptr);
    GroupTestGroup group(nullptr, context, nullptr, &a, eSeriesPlacementStart, eSeriesPlacementNextTo);
    EXPECT_EQ(group.SecondaryDirection(), 3);
    EXPECT_EQ(group.PrimaryDirection(), 2);
    // The argument is a direction, and opposite directions share one alignment: 0 is on the axis
    // aligned to the start, while 1 and 3 are both on the axis where children go next to each
    // other. Children that follow one another already have their place, so only the first axis can
    // be moved afterwards.
    EXPECT_TRUE(group.CanPostPosition(0));
    EXPECT_FALSE(group.CanPostPosition(1));
    EXPECT_FALSE(group.CanPostPosition(3));
    // An alignment of 9 is none that the group can position by. It ends in an assertion instead of
    // a quiet false, and FAIL() is reached only when nothing was thrown. The text is compared
    // literally, so rewording the asserted condition changes this result too.
    GroupTestGroup invalid(nullptr, context, nullptr, nullptr, 9, eSeriesAlignmentInvalid);
    try {
        invalid.CanPostPosition(0);
        FAIL();
    } catch (const LayoutAssertException& e) {
        EXPECT_EQ(std::string(e.GetConditionalExpression()), "(m_align[d] == eSeriesPlacementNextTo)");
    }

    // Overflowed content is cut from where it was and waits for the next page.
    GroupTestChild b(context, &a);
    GroupTestChild c(context, nullptr);
    // With nothing waiting in the overstack, flushing leaves the children as they are. That makes
    // it harmless to flush before the first page as well.
    group.FlushPage();
    EXPECT_EQ(group.Children(), &a);
    group.AppendOverstack(&b);
    group.AppendOverstack(&c);
    // Appending b also removes the link from a to b. If it stayed, b would be reachable both as a
    // child of this page and as content of the next.
    EXPECT_EQ(a.NextElement(), nullptr);
    EXPECT_EQ(b.NextElement(), &c);
    // After the cut there are two separate chains, and both have to be marked: a is reachable only
    // through the children, c only through the overstack.
    group.KeepChildrenAlive();
    EXPECT_TRUE(a.IsMarkedAlive());
    EXPECT_TRUE(c.IsMarkedAlive());
    group.FlushPage();
    // The waiting chain has become the children and the overstack is empty again. The serial of
    // its first element is kept, so it can still be told where the flushed content began.
    EXPECT_EQ(group.Children(), &b);
    EXPECT_EQ(group.OverstackHead(), nullptr);
    EXPECT_EQ(group.OverstackSerial(), static_cast<Int32>(b.GetSerial()));
}

// An immutable child whose working copy counts how often it is made.
class GroupTestSource : public iConstElement {
public:
    const iConstElement* Next() const override { return nullptr; }
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        ++m_made;
        // A second call replaces m_copy and destroys the earlier child, so a pointer from the
        // first call would dangle. The count in m_made shows whether a caller asks more than once.
        m_copy = std::make_unique<GroupTestChild>(context, previous);
        return m_copy.get();
    }
    void WriteProperties(iTreeSerializer&, UInt32) const override {}
    int m_made = 0;
    std::unique_ptr<GroupTestChild> m_copy;
};

TEST(GroupWorkingCopy, SplitChildIsMadeMutableOnce) {
    PaginationContextCore core;
    PaginationContext context(core);
    GroupTestSource source;
    // The holder makes the copy on the first request and returns that same pointer afterwards.
    // Without a source it returns null.
    SplitChildHolder holder(&source);
    iMutableElement* first = holder.WorkingCopy(context);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(holder.WorkingCopy(context), first);
    EXPECT_EQ(source.m_made, 1);
    SplitChildHolder empty(nullptr);
    EXPECT_EQ(empty.WorkingCopy(context), nullptr);
}

TEST(GroupBreakPoints, OrphansAndWidowsOfOneParagraph) {
    BreakRecord paragraph;
    // The index is carried through from the record. It is 4 although the record stands at position
    // 0 of the vector, and the break point has to report 4.
    paragraph.m_index = 4;
    paragraph.m_lines = 10;
    paragraph.m_orphans = 2;
    paragraph.m_widows = 2;
    // Nothing broken: nothing to do.
    EXPECT_FALSE(FindBreakPoint({paragraph}, false, 0, false, false).m_found);
    EXPECT_FALSE(FindBreakPoint({}, false, 0, false, false).m_found);

    // Broken after its sixth line: six lines stay.
    paragraph.m_break_line = 5;
    BreakPoint at = FindBreakPoint({paragraph}, false, 0, false, false);
    ASSERT_TRUE(at.m_found);
    EXPECT_EQ(at.m_index, 4u);
    EXPECT_EQ(at.m_lines, 6);

    // Broken after its ninth line, one line would be a widow: eight stay.
    paragraph.m_break_line = 8;
    at = FindBreakPoint({paragraph}, false, 0, false, false);
    ASSERT_TRUE(at.m_found);
    EXPECT_EQ(at.m_lines, 8);
}

// ---- placement ---------------------------------------------------------------------------

using placement_test::AssertText;
using placement_test::SizedSource;
using placement_test::TestPage;

// It draws nothing; the test compares only its address.
class GroupTestDecoration : public iDrawableBox {
public:
    void Draw(const PaddingX4&, iContentHandler&, iContentHandler&) const override {}
};

TEST(GroupPlacement, WithoutChildrenTheGroupAloneIsTheResult) {
    TestPage page(300, 200);
    GroupTestDecoration decoration;
    MutableElementGroup group(nullptr, page.m_context, nullptr, nullptr, eSeriesPlacementStart,
                              eSeriesPlacementNextTo);
    group.SetDecoration(&decoration);
    ResultBox box(page.m_root);
    group.PlaceContent(page.m_context, box);
    EXPECT_EQ(box.m_placed, &group);
    EXPECT_EQ(box.m_next, nullptr);
    EXPECT_EQ(box.m_drawable, &decoration);
    // A decoration alone takes no room: without children the extent stays zero on every side.
    EXPECT_EQ(box.BlockExtent(), BoxExtent{});
}

// Each child at the start across, the next one below it: placed at the
// same place they would be drawn over each other.
TEST(GroupPlacement, ABlankGroupStacksItsChildrenDownFromTheStart) {
    TestPage page(300, 200);
    SizedSource a("a", 50, 20);
    SizedSource b("b", 30, 40, &a);
    MutableElementGroup* group = MutableElementGroup::MakeBlank(page.m_context, nullptr, &a);
    ASSERT_NE(group, nullptr);
    ResultBox box(page.m_root);
    group->PlaceContent(page.m_context, box);
    // Across, the extent is that of the wider child, 50. Downwards the heights add up, 20 + 40 =
    // 60.
    EXPECT_EQ(box.BlockExtent().m_extent[eRightDir], 50);
    EXPECT_EQ(box.BlockExtent().m_extent[eDownDir], 60);
    // The tests that compare marks finish in this order: pre-move, hand the box to the root,
    // finish the page, and only then read the recorder.
    box.SetPreMove();
    page.m_root.AcceptChild(box);
    page.Finish();
    EXPECT_EQ(page.m_recorder.m_marks, (std::vector<std::string>{"a@0,0", "b@0,20"}));
}

// Three columns of 100 across 300; the children fill the first and end in
// the second.
TEST(GroupPlacement, ColumnsStopOnceEverythingIsPlaced) {
    // The first column has 100 of its 200 left after a, too little for b with 150, so b opens the
    // second column at 100. There c still fits below it, as 150 + 40 = 190. Nothing remains for
    // the third column, and its being unused raises no flag.
    TestPage page(300, 200);
    SizedSource a("a", 80, 100);
    SizedSource b("b", 80, 150, &a);
    SizedSource c("c", 80, 40, &b);
    MutableElementGroup group(nullptr, page.m_context, nullptr, &a, eSeriesPlacementStart, eSeriesPlacementNextTo);
    group.SetColumns(3, 0);
    ResultBox box(page.m_root);
    group.PlaceContent(page.m_context, box);
    EXPECT_FALSE(box.Has(ResultBox::OverStack | ResultBox::CouldNotPlace | ResultBox::PaginationError));
    EXPECT_EQ(box.m_next, nullptr);
    box.SetPreMove();
    page.m_root.AcceptChild(box);
    page.Finish();
    EXPECT_EQ(page.m_recorder.m_marks, (std::vector<std::string>{"a@0,0", "b@100,0", "c@100,150"}));
}

TEST(GroupPlacement, ALastColumnTooTallIsPlacedAgainTaller) {
    // Each child is 150 tall on a page of 100. Without the force flag neither would be accepted,
    // and the last column could not overflow.
    TestPage page(300, 100);
    page.m_context.m_flags[1] = eForceFirst;  // each column takes its first child
    SizedSource a("a", 80, 150);
    SizedSource b("b", 80, 150, &a);
    MutableElementGroup group(nullptr, page.m_context, nullptr, &a, eSeriesPlacementStart, eSeriesPlacementNextTo);
    group.SetColumns(2, 0);
    ResultBox box(page.m_root);
    group.PlaceContent(page.m_context, box);
    // Placed twice: the second time with (150 - 100) / 2 more below.
    ASSERT_EQ(a.m_copies, 2);
    ASSERT_EQ(a.m_seen.size(), 2u);
    EXPECT_EQ(a.m_seen[0].m_extent[eDownDir], 100);
    // The overflow of 50 is shared between the two columns, which gives 25 each. The second pass
    // is final: 150 still exceeds 125, but the forced child is accepted and no third copy is made.
    EXPECT_EQ(a.m_seen[1].m_extent[eDownDir], 125);
    box.SetPreMove();
    page.m_root.AcceptChild(box);
    page.Finish();
    EXPECT_EQ(page.m_recorder.m_marks, (std::vector<std::string>{"a@0,0", "b@150,0"}));
}

// A child that fits no column: one refusal is enough, not one per column.
TEST(GroupPlacement, AColumnThatTakesNothingEndsTheColumns) {
    TestPage page(300, 200);
    SizedSource wide("wide", 10, 50);
    MutableElementGroup group(nullptr, page.m_context, nullptr, &wide, eSeriesPlacementStart, eSeriesPlacementNextTo);
    group.SetColumns(100, 0);  // 100 columns 2 units wide
    ResultBox box(page.m_root);
    group.PlaceContent(page.m_context, box);
    EXPECT_EQ(wide.m_seen.size(), 1u);
    EXPECT_TRUE(box.HasOverstackNext());  // it waits for the next page
    // This box is not handed to the root, so its content block is dropped explicitly.
    box.DiscardContentBlock();
}

TEST(GroupPlacement, SavedChildrenAndForcedGroupsCheckTheirInvariants) {
    TestPage page(300, 200);
    MutableElementGroup group(nullptr, page.m_context, nullptr, nullptr, eSeriesPlacementStart,
                              eSeriesPlacementNextTo);
    // Two different checks fail here. Index 3 lies beyond the end of the empty list. Index 0
    // equals the count, which the first check permits, and fails because no box has been saved
    // there.
    EXPECT_EQ(AssertText([&] { group.GetSavedChild(3); }), "index <= m_elements.size()");
    EXPECT_EQ(AssertText([&] { group.GetSavedChild(0); }), "m_elements[index].m_box.IsValid()");
    {
        // The inner scope ends the life of the child box before the entry is looked at again, so
        // the entry has to own the content that it was given.
        ResultBox child(page.m_root);
        group.SaveChildBox(child, 2);
        EXPECT_FALSE(child.m_content.IsValid());  // moved into the entry
    }
    // Saving at index 2 grows the list to three entries; 0 and 1 exist without a valid box.
    EXPECT_EQ(group.SavedChildCount(), 3u);
    EXPECT_TRUE(group.GetSavedChild(2).IsValid());
    ResultBox again(page.m_root);
    // An occupied entry is not overwritten, since that would lose the content it holds. The
    // refused box keeps its own and has to discard it.
    EXPECT_EQ(AssertText([&] { group.SaveChildBox(again, 2); }), "!m_elements[index].m_box.IsValid()");
    again.DiscardContentBlock();
    EXPECT_EQ(AssertText([&] { group.ClearSavedChildren(); }), "!vec.back().m_box.IsValid()");
    // Clearing does not release content by itself. Each saved box has to be used up or discarded
    // first, as the assertion above shows, and then the list can be emptied.
    group.GetSavedChild(2).DiscardContentBlock();
    group.ClearSavedChildren();
    EXPECT_EQ(group.SavedChildCount(), 0u);

    // A group that must be placed whatever the room has no business on the path for refused
    // content, so handling a refusal asserts that no placement is forced.
    group.SetForcePlacement(1, true);
    ResultBox refused(page.m_root);
    EXPECT_EQ(AssertText([&] { group.HandleNonPlacement(page.m_context, page.m_root, refused, 0); }),
              "!m_should_force_placement[eDownDir]");
}

TEST(GroupPlacement, WorkingCopiesOfNodesAndTheirClones) {
    SimpleFlowDocument document;
    SimpleGroup* node = document.RootNode().AddChild<SimpleGroup>(ChildPosition::End());
    node->SetNumColumns(0);
    node->SetColumnSpacing(40);
    node->SetHorizontalPlacement(eSeriesPlacementCentered);
    node->SetHorizontalDirection(eLeftDir);
    node->SetAdvancedParagraphBreakingEnabled(true);
    SimpleGroup* inner = node->AddChild<SimpleGroup>(ChildPosition::End());
    TestPage page(300, 200);
    // The working copy takes over the settings of the node. The horizontal placement becomes the
    // alignment on axis 0, and paragraph breaking becomes KeepsBreaks(). The node sets no vertical
    // direction, so the downward one below does not come from this test.
    iMutableElement* made = node->AsMutable(nullptr, page.m_context);
    ASSERT_NE(made, nullptr);
    auto& group = static_cast<MutableElementGroup&>(*made);
    EXPECT_EQ(group.ColumnCount(), 1u);  // 0 columns from the node: one
    EXPECT_EQ(group.ColumnSpacing(), 40);
    EXPECT_EQ(group.Alignment(0), eSeriesPlacementCentered);
    EXPECT_EQ(group.PrimaryDirection(), eLeftDir);
    EXPECT_EQ(group.SecondaryDirection(), eDownDir);
    EXPECT_TRUE(group.KeepsBreaks());
    EXPECT_EQ(group.Children(), inner);  // still the node: made mutable when reached

    iMutableElement* copy = group.Clone(page.m_context, nullptr);
    ASSERT_NE(copy, nullptr);
    auto& clone = static_cast<MutableElementGroup&>(*copy);
    // The clone is a separate element with equal settings, not a second reference to the same
    // group.
    EXPECT_NE(&clone, &group);
    EXPECT_EQ(clone.ColumnSpacing(), 40);
    EXPECT_EQ(clone.PrimaryDirection(), eLeftDir);
    EXPECT_TRUE(clone.KeepsBreaks());
    EXPECT_EQ(clone.Children(), inner);  // an immutable chain is shared
}

// ---- breaking between lines ---------------------------------------------------------------

// A paragraph's stand-in: `lines` lines of 100 each, placed as far as they
// fit (and as the line limit allows); the rest continues as an overstack
// copy that starts at the first line not placed.
class GroupLinesLeaf : public iMutableElement, public iBreakableChild {
public:
    // These values are borrowed by pointer and shared by a leaf, its clones and its continuations,
    // so they must outlive them. The break line counts from zero, and -1 means none.
    struct Settings {
        std::string name;
        Int32 lines = 1;
        Int32 orphans = 1;
        Int32 widows = 1;
        bool keep_together = false;
        bool keep_with_next = false;
        Int32 break_line = -1;
        Int32 remainder = 0;  // what a trial of the rest fits; -1: all it has left
    };
    GroupLinesLeaf(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, const Settings* settings,
                   Int32 first_line)
        : iMutableElement(pool, context, prev), m_settings(settings), m_first_line(first_line) {}

    iConstElement* FirstChild() override { return nullptr; }
    // A clone starts at the same line and shares the settings, but begins with no lines placed, no
    // line limit and no following element.
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override {
        return MakeWorkingElement<GroupLinesLeaf>(context, prev, nullptr, [](GroupLinesLeaf&) {}, m_settings,
                                                  m_first_line);
    }
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        const BoxExtent& a = context.m_available;
        // Room is summed from both vertical directions in 64 bits, as two Int32 extents can
        // overflow. At 100 per line, 350 units hold three lines, and negative room holds none.
        const Int64 room = Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir];
        Int32 count = static_cast<Int32>(std::max<Int64>(0, room / 100));
        count = std::min(count, m_settings->lines - m_first_line);
        // A forced paragraph places its first line whatever the room.
        if (count == 0 && (context.m_flags[1] & (PaginationContext::eForceFirst | 0x1)) != 0) count = 1;
        // The bound is applied again because forcing may have raised the count to 1 for a leaf
        // with no lines left. The limit comes last, so a limit of 0 holds even against a forced
        // placement.
        count = std::min(count, m_settings->lines - m_first_line);
        if (m_limit >= 0) count = std::min(count, m_limit);
        // Stored even when it is 0: the break queries below read it and thus describe the most
        // recent placement.
        m_placed = count;
        // A refusal names the leaf itself as the next element, so that the caller resumes here and
        // not at its sibling.
        if (count == 0) {
            result.SetCannotPlace(IntVec2{0, 100});
            result.m_placed = this;
            result.m_next = this;
            return result;
        }
        ContentBlock& block = result.Block();
        for (Int32 i = 0; i < count; ++i) {
            block.Signal(StringRef(m_settings->name + std::to_string(m_first_line + i)));
            block.MoveTo(0, 100);
        }
        // Moves are relative. Going back up by the full height leaves the pen where it was before
        // the first line.
        block.MoveTo(0, -100 * count);
        BoxExtent e;
        e.m_extent[eRightDir] = 50;
        e.m_extent[eDownDir] = 100 * count;
        result.SetBlockExtent(e);
        result.m_placed = this;
        result.m_next = NextElement();
        result.m_flags |= ResultBox::PlacedLine;
        if (m_first_line + count < m_settings->lines) {
            iMutableElement* rest = MakeWorkingElement<GroupLinesLeaf>(
                context, nullptr, NextElement(), [](GroupLinesLeaf&) {}, m_settings, m_first_line + count);
            result.m_overstack = rest;
            result.m_flags |= ResultBox::OverStack;
            result.m_next = nullptr;
        }
        return result;
    }

    bool BreakCandidate(BreakRecord& record) const override {
        // A leaf that placed nothing offers no break and leaves the record untouched.
        if (m_placed == 0) return false;
        record.m_lines = m_placed;
        record.m_orphans = m_settings->orphans;
        record.m_widows = m_settings->widows;
        record.m_keep_together = m_settings->keep_together;
        record.m_keep_with_next = m_settings->keep_with_next;
        record.m_break_line = m_settings->break_line;
        return true;
    }
    bool PlacementContinues() const override { return m_first_line + m_placed < m_settings->lines; }
    Int32 LinesPlaced() const override { return m_placed; }
    void SetLineLimit(Int32 lines) override { m_limit = lines; }
    // Given 4 lines of which 3 are placed from the start, a remainder of -1 yields 1, the true
    // rest. Other settings return a fixed number, so a test can pretend that less was measured.
    Int32 MeasureRemainder(PaginationContext&) override {
        return m_settings->remainder >= 0 ? m_settings->remainder : m_settings->lines - m_first_line - m_placed;
    }

    const Settings* m_settings;
    Int32 m_first_line;
    Int32 m_placed = 0;
    Int32 m_limit = -1;
};

}  // namespace
// Test paragraphs borrow the condition marker's pool slot index.
template <>
struct PoolIndex<GroupLinesLeaf> {
    // A specialization has to stand in a namespace that encloses its template, so the unnamed
    // namespace is closed before it and opened again afterwards.
    static constexpr std::size_t value = 1;
};
namespace {

// The immutable paragraph node of a GroupLinesLeaf.
class GroupLinesSource : public iConstElement {
public:
    explicit GroupLinesSource(GroupLinesLeaf::Settings settings, GroupLinesSource* prev = nullptr)
        : m_settings(std::move(settings)) {
        // Linking runs from the new node to its predecessor: building a chain front to back needs
        // no further step.
        if (prev) prev->m_next = this;
    }
    const iConstElement* Next() const override { return m_next; }
    ElementTypeId GetTypeId() const override { return TypeId::kParagraph; }
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override {
        // The leaf receives the address of this node's settings, so the node has to stay in place
        // for as long as its working copies are in use.
        return MakeWorkingElement<GroupLinesLeaf>(context, previous, m_next, [](GroupLinesLeaf&) {}, &m_settings, 0);
    }
    void WriteProperties(iTreeSerializer&, UInt32) const override {}

    GroupLinesLeaf::Settings m_settings;
    GroupLinesSource* m_next = nullptr;
};

struct GroupBreakCase {
    const char* what;
    GroupLinesLeaf::Settings first;
    bool two;
    GroupLinesLeaf::Settings second;
    Int32 page_lines;
    bool placed_before;              // something is on the page already
    std::vector<std::string> marks;  // what stays on the page
    std::string next_page;           // the first line of the overstack, "" for none
};

TEST(GroupBreaking, OrphansWidowsAndKeepWithNextMoveTheBreak) {
    // In the last two cases the heading takes one of two lines, leaving its paragraph one line
    // where two orphans are needed, so the paragraph goes as a whole. The heading is kept with it
    // and goes too if the page already holds something. At the top of a page it stays, because
    // moving it would leave the page empty and the next one facing the same choice.
    const GroupBreakCase cases[] = {
        {"no break line, one line measured: two stay, two go", {"p", 4, 2, 2, false, false, -1, 1}, false, {},
         3, false, {"p0@0,0", "p1@0,100"}, "p2"},
        {"broken after line 1, two measured: two stay", {"p", 5, 2, 2, false, false, 1, 2}, false, {}, 3, false,
         {"p0@0,0", "p1@0,100"}, "p2"},
        {"everything fits: nothing changes", {"p", 2, 2, 2, false, false, -1, 0}, false, {}, 3, false,
         {"p0@0,0", "p1@0,100"}, ""},
        {"a heading kept with what follows goes along", {"h", 1, 1, 1, true, true, -1, 0}, true,
         {"p", 4, 2, 2, false, false, -1, 3}, 2, true, {}, "h0"},
        {"at the top of a page the heading stays, its paragraph goes", {"h", 1, 1, 1, true, true, -1, 0}, true,
         {"p", 4, 2, 2, false, false, -1, 3}, 2, false, {"h0@0,0"}, "p0"},
    };
    for (const GroupBreakCase& c : cases) {
        TestPage page(300, 100 * c.page_lines);
        page.m_core.m_pagination_state.Init();
        // A count of 1 stands for earlier content, without placing any.
        if (c.placed_before) page.m_core.m_pagination_state.m_directions[PaginationState::eUpIndex].m_count = 1;
        GroupLinesSource first(c.first);
        // The group is declared after both sources and is therefore destroyed before them, while
        // the settings it refers to still exist.
        std::unique_ptr<GroupLinesSource> second;
        if (c.two) second = std::make_unique<GroupLinesSource>(c.second, &first);
        MutableElementGroup group(nullptr, page.m_context, nullptr, &first, eSeriesPlacementStart,
                                  eSeriesPlacementNextTo);
        group.SetKeepsBreaks(true);
        ResultBox box(page.m_root);
        group.PlaceContent(page.m_context, box);
        EXPECT_FALSE(box.Has(ResultBox::PaginationError)) << c.what;
        std::string next;
        if (box.HasOverstackNext()) {
            // The group is its own continuation. Flushing turns its waiting chain into its
            // children, whose first element shows where the next page begins. If that is not a
            // leaf, the name stays empty and the comparison fails.
            EXPECT_EQ(box.m_overstack, &group) << c.what;
            group.FlushPage();
            if (const auto* leaf = dynamic_cast<const GroupLinesLeaf*>(group.Children()))
                next = leaf->m_settings->name + std::to_string(leaf->m_first_line);
        }
        EXPECT_EQ(next, c.next_page) << c.what;
        // When the whole content moves to the next page, the flag for placed lines has to be
        // withdrawn as well.
        EXPECT_EQ(box.Has(ResultBox::PlacedLine), !c.marks.empty()) << c.what;
        box.SetPreMove();
        page.m_root.AcceptChild(box);
        page.Finish();
        EXPECT_EQ(page.m_recorder.m_marks, c.marks) << c.what;
    }
}

// ---- many random groups, page after page -------------------------------------------------

// A tree of working groups and boxes over sized leaves and paragraphs,
// made from a seed.
struct GroupRandomTree {
    explicit GroupRandomTree(UInt32 seed) : m_random(seed) {}

    UInt32 Next(UInt32 n) {
        // Unsigned arithmetic wraps without undefined behaviour. The low eight bits are dropped
        // because they repeat after short periods in such a generator. Seed 1 gives 1103527590,
        // shifted 4310654, and with n = 5 the result 4. The argument must not be 0.
        m_random = m_random * 1103515245u + 12345u;
        return (m_random >> 8) % n;
    }
    // A chain of children: leaves, or (above the deepest level) groups that
    // hold chains of their own.
    // Inside a box of fixed height (`clipped`) content past the box's
    // height is cut, not carried on.
    iConstElement* Chain(PaginationContext& context, int depth, bool clipped = false) {
        const UInt32 count = 1 + Next(5);
        // The depth is tested first, so a chain at depth 3 holds no further groups and the
        // recursion ends there.
        if (depth < 3 && Next(3) == 0) {
            static const Int32 aligns[] = {eSeriesPlacementStart, eSeriesPlacementCentered, eSeriesPlacementEnd,
                                           eSeriesPlacementNextTo, eSeriesPlacementNone, eSeriesPlacementBaseline};
            iMutableElement* previous = nullptr;
            iConstElement* head = nullptr;
            for (UInt32 i = 0; i < count; ++i) {
                const bool box_here = Next(3) == 0;
                // The scale indices are drawn only for boxes, and separately for width and height.
                const UInt8 box_h = box_here ? UInt8(Next(4)) : 0;
                const UInt8 box_v = box_here ? UInt8(Next(4)) : 0;
                static const UInt8 scales[] = {eBoxSizeFixed, eBoxExpandToFill, eBoxShrinkToContents,
                                               eBoxExpandToContents};
                // The children are built before their parent, which takes the finished chain.
                // Clipping is inherited downwards, and only a fixed height causes it: a fixed
                // width does not.
                iConstElement* children =
                    Chain(context, depth + 1, clipped || (box_here && scales[box_v] == eBoxSizeFixed));
                if (box_here) {
                    // A box around the chain: fixed, filling or following its
                    // content, maybe unsplittable, with some padding.
                    MutableBox* box = MakeWorkingElement<MutableBox>(context, previous, nullptr, [](MutableBox&) {});
                    box->Settings().horizontal_scalability = scales[box_h];
                    box->Settings().vertical_scalability = scales[box_v];
                    box->CurrentSize().m_right = Int32(1 + Next(500));
                    // Heights reach 900, more than the 800 of a page, so some boxes are too tall
                    // for any page.
                    box->CurrentSize().m_down = Int32(1 + Next(900));
                    for (UInt8 d = 0; d < 4; ++d) box->InnerPadding()[d] = Int32(Next(20));
                    if (Next(4) == 0) box->SetBoxFlags(eBoxNoSplit);
                    box->SetContentElement(children);
                    previous = box;
                } else {
                    // Only the alignment across varies; downwards the children always follow one
                    // another.
                    const Int32 across = aligns[Next(6)];
                    MutableElementGroup* group = MakeWorkingElement<MutableElementGroup>(
                        context, previous, nullptr, [](MutableElementGroup&) {}, children, across,
                        Int32{eSeriesPlacementNextTo});
                    group->SetColumns(1 + Next(3), Int32(Next(40)));
                    group->SetKeepsBreaks(Next(2) == 0);
                    previous = group;
                }
                if (!head) head = previous;
            }
            return head;
        }
        if (Next(3) == 0) {
            GroupLinesSource* last = nullptr;
            for (UInt32 i = 0; i < count; ++i) {
                GroupLinesLeaf::Settings p;
                p.name = "P" + std::to_string(m_paragraphs.size()) + "_";
                p.lines = Int32(1 + Next(6));
                p.orphans = Int32(1 + Next(3));
                p.widows = Int32(1 + Next(3));
                p.keep_together = Next(4) == 0;
                p.keep_with_next = Next(4) == 0;
                // With -1 the rest is measured truthfully, unlike the fixed values of the cases
                // above.
                p.remainder = -1;
                // Holding the nodes by pointer keeps their addresses valid when the vector grows,
                // which the links between them depend on.
                m_paragraphs.push_back(std::make_unique<GroupLinesSource>(p, last));
                last = m_paragraphs.back().get();
                if (clipped) m_clipped.insert(p.name);
            }
            // This branch does not recurse, so its nodes are the last `count` in the vector. With
            // seven held after adding three, the chain starts at index 4.
            return m_paragraphs[m_paragraphs.size() - count].get();
        }
        SizedSource* last = nullptr;
        iConstElement* head = nullptr;
        for (UInt32 i = 0; i < count; ++i) {
            // Sizes stay within a page of 500 by 800, but columns and fixed boxes can be smaller,
            // so refusals and forced placements still occur.
            m_leaves.push_back(std::make_unique<SizedSource>("L" + std::to_string(m_leaves.size()),
                                                             Int32(1 + Next(400)), Int32(1 + Next(700)), last));
            last = m_leaves.back().get();
            if (clipped) m_clipped.insert(last->m_name);
            if (!head) head = last;
        }
        return head;
    }

    UInt32 m_random;
    std::vector<std::unique_ptr<SizedSource>> m_leaves;
    std::vector<std::unique_ptr<GroupLinesSource>> m_paragraphs;
    // Leaves and paragraphs under a box of fixed height.
    std::set<std::string> m_clipped;
};

TEST(GroupPlacementRandom, PagesPlaceEveryLeafAndLineOnceWithoutBreakingAnInvariant) {
    for (UInt32 seed = 1; seed <= 300; ++seed) {
        // One recorder serves all pages of a seed, so content drawn twice on different pages is
        // noticed.
        placement_test::PenRecorder recorder;
        PromiseStream stream(&recorder, nullptr);
        // The pools are declared before the tree and the root and so outlive both.
        PoolManagerSet pools;
        PaginationContextCore core;
        core.m_pools = &pools;
        PaginationContext setup(core);
        GroupRandomTree tree(seed);
        MutableElementGroup root(nullptr, setup, nullptr, tree.Chain(setup, 0), eSeriesPlacementStart,
                                 eSeriesPlacementNextTo);
        root.SetColumns(1 + tree.Next(2), 20);
        root.SetKeepsBreaks(tree.Next(2) == 0);
        int pages = 0;
        bool done = false;
        std::string failure;
        try {
            // The bound of 60 pages turns a layout that makes no progress into a failed assertion
            // on `done` instead of an endless loop.
            for (; pages < 60 && !done; ++pages) {
                PaginationContext context(core);
                context.m_available.m_extent[eRightDir] = 500;
                context.m_available.m_extent[eDownDir] = 800;
                // Forcing the first child on both axes lets a page accept something even when it
                // is too large, which a layout needs to advance.
                context.m_flags[0] = context.m_flags[1] = PaginationContext::eForceFirst;
                ResultBox page;
                page.InitRoot(stream, &recorder);
                {
                    ResultBox body(page);
                    // This brings in what the previous page left over, so it has to come before
                    // placing.
                    root.FlushPage();
                    PlaceOrSkip(root, context, body);
                    // A refusal counts as unfinished too: the content has not been drawn, although
                    // it is not in an overstack.
                    done = !body.HasOverstackNext() && !body.Has(ResultBox::CouldNotPlace);
                    body.SetPreMove();
                    page.AcceptChild(body);
                }
                page.FinalizeContent(false);
                page.ReleaseContent();
            }
        } catch (const Common::Exception& e) {
            // The message is kept and asserted outside the handler, where the seed can be named
            // with it.
            failure = e.GetMessage();
        }
        ASSERT_EQ(failure, "") << "seed " << seed;
        ASSERT_TRUE(done) << "seed " << seed;
        // Every leaf and every line drew exactly once, whatever page it
        // landed on; under a box of fixed height at most once.
        std::map<std::string, int> seen;
        // The position is cut off, so P0_1@0,100 counts as P0_1.
        for (const std::string& mark : recorder.m_marks) ++seen[mark.substr(0, mark.find('@'))];
        // The count is per label, but clipping is recorded per owner, so a line is looked up under
        // its paragraph. Indexing the map yields 0 for a label never drawn, which reports lost
        // content as a count of 0.
        auto check = [&](const std::string& name, const std::string& owner) {
            if (tree.m_clipped.count(owner))
                EXPECT_LE(seen[name], 1) << "seed " << seed << " " << name;
            else
                EXPECT_EQ(seen[name], 1) << "seed " << seed << " " << name;
        };
        for (const auto& leaf : tree.m_leaves) check(leaf->m_name, leaf->m_name);
        for (const auto& paragraph : tree.m_paragraphs) {
            for (Int32 line = 0; line < paragraph->m_settings.lines; ++line)
                check(paragraph->m_settings.name + std::to_string(line), paragraph->m_settings.name);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
