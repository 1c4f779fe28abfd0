// Group working copies: column slots, the accumulation of child extents,
// post-positioning by alignment, the overstack chain, and break points.
#include "Layout/Model/MutableElementGroup.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {
namespace {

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
    EXPECT_EQ(ComputeColumnSlot(3, 40, 1, -1000, 1).m_start, 348);
    EXPECT_FALSE(ComputeColumnSlot(1, 40, 0, 1000, 2).m_applies);
    // Past the last column there is no room.
    const ColumnSlot past = ComputeColumnSlot(3, 40, 3, 1000, 3);
    EXPECT_EQ(past.m_start, 1000);
    EXPECT_EQ(past.m_end, 1000);
    EXPECT_EQ(past.m_offset, 1000);
}

TEST(GroupColumnSlot, SpacingIsLimitedAndHugeCountsStayInRange) {
    // (1000 - 4) / 2 = 498 is the most spacing two columns may have.
    const ColumnSlot second = ComputeColumnSlot(2, 5000, 1, 1000, 2);
    EXPECT_EQ(second.m_start, 498 + 252);
    EXPECT_EQ(second.m_end, 1000);
    // A count from a property stream cannot overflow the arithmetic.
    const ColumnSlot many = ComputeColumnSlot(0xFFFFFFFFu, INT_MAX, 0xFFFFFFFEu, INT_MAX, 2);
    EXPECT_TRUE(many.m_applies);
    EXPECT_GE(many.m_end, many.m_start);
    const ColumnSlot wide = ComputeColumnSlot(3, INT_MIN, 2, INT_MIN, 2);
    EXPECT_EQ(wide.m_end, INT_MAX);
}

struct GroupMergeCase {
    Int32 group_size, group_margin, child_size, child_margin;
    Int32 size, margin;
};

TEST(GroupExtents, MergeOneSide) {
    const GroupMergeCase cases[] = {
        {8, 10, 10, 5, 10, 8},
        {8, 10, 10, -3, 18, -3},
        {0, 0, 7, 2, 7, 2},
        {5, -4, 3, 1, 4, -4},
        {INT_MAX, INT_MAX, 1, 1, INT_MAX, INT_MAX},
    };
    for (const GroupMergeCase& c : cases) {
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
    second.m_margin[1] = 4;
    AccumulateChildExtent(group, first, 3, eSeriesPlacementNextTo, false);
    AccumulateChildExtent(group, second, 3, eSeriesPlacementNextTo, false);
    EXPECT_EQ(group.m_size[3], 26);  // 10, the larger margin 6, 10
    EXPECT_EQ(group.m_margin[3], 0);

    // Aligned children: the group is as large as the largest child.
    ExtentRecord aligned;
    ExtentRecord child;
    child.m_size[2] = 30;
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
    EXPECT_EQ(free_group.m_size[3], 9);
    EXPECT_EQ(free_group.m_size[1], 4);
    EXPECT_EQ(free_group.m_margin[3], 0);
    AccumulateChildExtent(free_group, free_child, 3, eSeriesPlacementNone, true);
    EXPECT_EQ(free_group.m_size[3], 9);
    EXPECT_EQ(free_group.m_margin[3], 2);
}

// A minimal working element for the group's chains.
class GroupTestChild : public iMutableElement {
public:
    GroupTestChild(PaginationContext& context, iConstElement* prev) : iMutableElement(nullptr, context, prev) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

class GroupTestGroup : public MutableElementGroup {
public:
    using MutableElementGroup::MutableElementGroup;
    void PostResizeNode(UInt8, PaginationContext&, ResultBox&) override {}
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

struct GroupColumnCountCase {
    UInt32 requested;
    Int32 available;
    UInt32 used;
};

TEST(GroupColumnSlot, CountsFromTheStreamAreClamped) {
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
    group.SetColumns(0, 40);
    EXPECT_EQ(group.ColumnCount(), 1u);
    group.SetColumns(1000000000u, 40);
    EXPECT_EQ(group.ColumnCount(), Limits::kMaxGroupColumns);
}

TEST(GroupWorkingCopy, AlignmentOverstackAndMarks) {
    PaginationContextCore core;
    PaginationContext context(core);
    context.m_flow_side = 3;
    context.m_cross_side = 2;
    GroupTestChild a(context, nullptr);
    GroupTestGroup group(nullptr, context, nullptr, &a, eSeriesPlacementStart, eSeriesPlacementNextTo);
    EXPECT_EQ(group.SecondaryDirection(), 3);
    EXPECT_EQ(group.PrimaryDirection(), 2);
    EXPECT_TRUE(group.CanPostPosition(0));
    EXPECT_FALSE(group.CanPostPosition(1));
    EXPECT_FALSE(group.CanPostPosition(3));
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
    group.FlushPage();
    EXPECT_EQ(group.Children(), &a);
    group.AppendOverstack(&b);
    group.AppendOverstack(&c);
    EXPECT_EQ(a.NextElement(), nullptr);
    EXPECT_EQ(b.NextElement(), &c);
    group.KeepChildrenAlive();
    EXPECT_TRUE(a.IsMarkedAlive());
    EXPECT_TRUE(c.IsMarkedAlive());
    group.FlushPage();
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

}  // namespace
}  // namespace kzr::Layout
