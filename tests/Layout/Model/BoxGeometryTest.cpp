// The geometry boxes share during pagination: padding arithmetic, content
// sizes, free-space distribution, float ranges, alignment and reach.
#include "Layout/Model/BoxGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace kzr::Layout {
namespace {

TEST(BoxGeometryTest, ScalingRoundsHalvesToEven) {
    EXPECT_EQ(ScalePadding(PaddingX4(3, 5, 7, 9), 0.5), PaddingX4(2, 2, 4, 4));
    EXPECT_EQ(ScalePadding(PaddingX4(-3, 1, 0, 11), 0.5), PaddingX4(-2, 0, 0, 6));
    // Nothing a document holds can overflow the scaled value.
    EXPECT_EQ(ScalePadding(PaddingX4(INT_MAX, INT_MIN, 1, 0), 4.0), PaddingX4(INT_MAX, INT_MIN, 4, 0));
    EXPECT_EQ(UniformPadding(7), PaddingX4(7, 7, 7, 7));
}

TEST(BoxGeometryTest, ContentSizeCombinesPaddingAndBorderPerSide) {
    // For padding that isn't negative the larger of padding and border counts, in either order.
    // Negative padding is added to the border instead: -6 + 4 = -2.
    EXPECT_EQ(CombinePaddingAndBorder(10, 4), 10);
    EXPECT_EQ(CombinePaddingAndBorder(4, 10), 10);
    EXPECT_EQ(CombinePaddingAndBorder(-6, 4), -2);
    // The four values run left, up, right, down. On the left 10 beats the border's 4, on the right
    // -6 and 4 give -2, so 400 becomes 392. Up and down take the borders 5 and 4, so 200 becomes
    // 191.
    const AxisPair<Int32> size = ContentSize(PaddingX4(0, 200, 400, 0), PaddingX4(10, 0, -6, 3),
                                             PaddingX4(4, 5, 4, 4));
    EXPECT_EQ(size.horizontal, 400 - 10 - (-2));
    EXPECT_EQ(size.vertical, 200 - 5 - 4);
    // The horizontal paddings add up to -30 + 10 = -20, and the magnitude 20 is taken off, so the
    // width shrinks to 380 rather than growing to 420.
    const AxisPair<Int32> after = AvailableSizeAfterPadding(PaddingX4(0, 200, 400, 0), PaddingX4(), PaddingX4(-30, 5, 10, 5),
                                                            PaddingX4());
    EXPECT_EQ(after.horizontal, 400 - 20);
    EXPECT_EQ(after.vertical, 200 - 10);
    // Taking off a padding of INT_MIN adds 2147483648, one more than an Int32 holds, so the width
    // has to stop at INT_MAX instead of wrapping to a negative number.
    const AxisPair<Int32> huge = ContentSize(PaddingX4(INT_MAX, INT_MAX, INT_MAX, 0), PaddingX4(INT_MIN, 0, 0, 0),
                                             PaddingX4(-1, 0, 0, 0));
    EXPECT_EQ(huge.horizontal, INT_MAX);
}

TEST(BoxGeometryTest, FreeSpaceFollowsScalabilityAndGravity) {
    struct Case {
        UInt8 scalability, gravity;
        Int32 free_space, before, after;
    } cases[] = {
        {2, 2, 7, 3, 4},    {2, 2, -7, 3, 4},  // centred on the absolute space
        {2, 6, -7, -3, -4}, {2, 6, 7, 3, 4},   // half of the signed space
        {2, 1, -9, 9, 0},   {2, 3, 9, 0, 9},   {0, 0, 5, 0, 5},
        {1, 2, 100, 11, 22}, {3, 2, 100, 11, 22}, {4, 1, 100, 11, 22}, {5, 6, 100, 11, 22},  // stored offsets
    };
    // Both axes get the same settings and space, so one expected pair checks left and right as
    // well as up and down. An odd space of 7 splits into 3 before and 4 after, which keeps the sum
    // exact. The offsets 11 and 22 come back unchanged in the rows that ignore the free space.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.scalability) << "/" << int(c.gravity) << "/" << c.free_space);
        BoxSettings s;
        s.horizontal_scalability = s.vertical_scalability = c.scalability;
        s.horizontal_gravity = s.vertical_gravity = c.gravity;
        const PaddingX4 out = DistributeFreeSpace(s, PaddingX4(11, 11, 22, 22), {c.free_space, c.free_space});
        EXPECT_EQ(out.m_left, c.before);
        EXPECT_EQ(out.m_right, c.after);
        EXPECT_EQ(out.m_up, c.before);
        EXPECT_EQ(out.m_down, c.after);
    }
    BoxSettings s;
    s.vertical_scalability = 2;
    s.vertical_gravity = 3;
    EXPECT_EQ(DistributeFreeSpace(s, PaddingX4(), {0, INT_MIN}).m_down, 0);  // the most negative space counts as 0
    // The axes differ at this extreme: horizontally INT_MIN turns into INT_MAX, the nearest value
    // to its magnitude, while vertically it gives 0.
    s.horizontal_scalability = 2;
    EXPECT_EQ(DistributeFreeSpace(s, PaddingX4(), {INT_MIN, 0}).m_right, INT_MAX);
}

TEST(BoxGeometryTest, ChildContextAndPostResizeFlags) {
    BoxSettings s;
    s.horizontal_scalability = 5;
    s.vertical_scalability = 9;
    // Bit 0x1 answers for the horizontal axis and 0x100 for the vertical one. Each needs 0x10 in
    // its own axis's flags, and a vertical scalability of 1 drops the vertical bit even when that
    // flag is there.
    EXPECT_EQ(PostResizeNeeds(s, 0x10, 0x10), 0x101u);
    EXPECT_EQ(PostResizeNeeds(s, 0x10, 0), 0x1u);
    s.vertical_scalability = 1;
    EXPECT_EQ(PostResizeNeeds(s, 0x10, 0x10), 0x1u);

    BoxSettings fixed;  // scalabilities 1
    AxisPair<UInt32> flags = ChildContextFlags(fixed, 0, {0x1, 0x1}, {0, 0});
    EXPECT_EQ(flags.horizontal, 0x201u);
    EXPECT_EQ(flags.vertical, 0x301u);
    // Box flags 0x1 and 0x8 show up unchanged in both results. 0x100 does not appear as itself;
    // the results carry 0x4000000 along with the 0x200 seen above.
    flags = ChildContextFlags(fixed, 0x1 | 0x8 | 0x100, {0, 0}, {0, 0});
    EXPECT_EQ(flags.horizontal, 0x4000209u);
    EXPECT_EQ(flags.vertical, 0x4000209u);
    BoxSettings loose;
    loose.horizontal_scalability = loose.vertical_scalability = 2;
    flags = ChildContextFlags(loose, 0, {0x200, 0x200}, {0, 0});
    EXPECT_EQ(flags.horizontal, 0x200u);
    EXPECT_EQ(flags.vertical, 0x200u);
    // Flag 0x10 leaves the child's context alone.
    flags = ChildContextFlags(fixed, 0x10, {0x201, 0x201}, {0x40, 0});
    EXPECT_EQ(flags.horizontal, 0x40u);
    EXPECT_EQ(flags.vertical, 0u);

    // The side values add up to 4 x 10 = 40 and 4 x 5 = 20. A size of -40 passes by its magnitude
    // and 39 falls one short. Flag 0x4 must be set, and a single negative padding is enough to
    // refuse.
    const Int32 h[4] = {10, 10, 10, 10}, v[4] = {5, 5, 5, 5};
    EXPECT_TRUE(CanReleaseSideRecord(0x4, PaddingX4(1, 2, 3, 4), {-40, 20}, h, v));
    EXPECT_FALSE(CanReleaseSideRecord(0x0, PaddingX4(1, 2, 3, 4), {40, 20}, h, v));
    EXPECT_FALSE(CanReleaseSideRecord(0x4, PaddingX4(1, -2, 3, 4), {40, 20}, h, v));
    EXPECT_FALSE(CanReleaseSideRecord(0x4, PaddingX4(1, 2, 3, 4), {39, 20}, h, v));
}

TEST(BoxGeometryTest, RangesMapToReferencePositions) {
    // The two tables differ at ranges 8 and 9 alone: 11 and 12 horizontally, 13 and 14 vertically.
    // Swapping the two functions would therefore show up just there.
    const UInt32 horizontal[14] = {0, 2, 3, 4, 5, 6, 6, 7, 11, 12, 9, 10, 15, 16};
    const UInt32 vertical[14] = {0, 2, 3, 4, 5, 6, 6, 7, 13, 14, 9, 10, 15, 16};
    for (Int32 area = 0; area < 14; ++area) {
        EXPECT_EQ(ReferenceIndexOfHorizontalRange(area), horizontal[area]) << area;
        EXPECT_EQ(ReferenceIndexOfVerticalRange(area), vertical[area]) << area;
    }
    // Values outside 0 to 13 give 0, the same index as range 0, so a caller can't tell a bad range
    // from that one by the result.
    for (Int32 bad : {-1, 14, INT_MAX, INT_MIN}) {
        EXPECT_EQ(ReferenceIndexOfHorizontalRange(bad), 0u);
        EXPECT_EQ(ReferenceIndexOfVerticalRange(bad), 0u);
    }
    // The horizontal range sits in the low 32 bits and the vertical one in the high 32 bits: 8
    // maps to 11 and 9 to 14.
    const AxisPair<UInt32> both = ReferenceIndicesOfRanges((UInt64{9} << 32) | 8);
    EXPECT_EQ(both.horizontal, 11u);
    EXPECT_EQ(both.vertical, 14u);
}

TEST(BoxGeometryTest, AlignmentAndMovingIntoARange) {
    struct Case {
        // With 200 available, a box of 100 and a padding of 5, alignment 2 gives 50 - 5 = 45 and
        // alignment 3 gives 100 - 5 = 95. Alignments 4 and 5 swap sides with the odd flag.
        // Alignment 1 may go negative, as -5 shows, and unknown values such as 200 give 0.
        UInt8 alignment;
        bool odd;
        Int32 offset;
    } cases[] = {{1, true, -5},  {2, true, 45},  {3, true, 95},  {4, true, 0}, {4, false, 95},
                 {5, true, 95},  {5, false, 0},  {6, true, 0},   {0, false, 0}, {200, true, 0}};
    for (const Case& c : cases) EXPECT_EQ(AlignmentOffset(200, 100, 5, c.alignment, c.odd), c.offset) << int(c.alignment);
    EXPECT_EQ(AlignmentOffset(50, 100, 5, 4, false), 0);  // never negative inside or outside

    const LayoutRect range{0, 0, 100, 100};
    AxisPair<Int32> move = MoveIntoRange({90, 10, 20, 20}, range);
    EXPECT_EQ(move.horizontal, -10);
    EXPECT_EQ(move.vertical, 0);
    // The vertical move goes to the top of the range, not just far enough to fit: -60 would
    // already bring the bottom edge from 160 to 100.
    move = MoveIntoRange({-30, 150, 200, 10}, range);  // too wide, and below the range
    EXPECT_EQ(move.horizontal, 30);
    EXPECT_EQ(move.vertical, -150);
}

TEST(BoxGeometryTest, HandledFloatsAndReach) {
    HandledFloatSet handled;
    std::set<UInt32> model;
    UInt32 id = 12345;
    for (int i = 0; i < 5000; ++i) {
        // Unsigned overflow wraps by definition, so each run sees the same keys. Every seventh key
        // is cut to one byte: 715 draws from 256 values must repeat, which exercises the refusal
        // of duplicates.
        id = id * 1103515245u + 12345u;
        const UInt32 key = (i % 7 == 0) ? (id & 0xff) : id;  // many collisions in the low bits
        EXPECT_EQ(handled.Insert(key), model.insert(key).second && key != 0xFFFFFFFFu);
    }
    for (UInt32 key : model) EXPECT_TRUE(handled.Contains(key));
    EXPECT_EQ(handled.Size(), model.size());
    // This value can't be stored as an id: inserting it reports false and looking it up finds
    // nothing.
    EXPECT_FALSE(handled.Insert(0xFFFFFFFFu));
    EXPECT_FALSE(handled.Contains(0xFFFFFFFFu));

    HandledFloatSet none;
    // The area runs from 1000 to 3000 along the tested axis, with 0 and 500 on the other one. A
    // float still counts when it lies 320 units outside either end.
    const FloatReachArea area{1000, 2000, 0, 500};
    EXPECT_FALSE(IsFloatInReach(none, 1, 2, 3330, 100, 0, 100, area));  // 330 past the end
    EXPECT_TRUE(IsFloatInReach(none, 1, 2, 3320, 100, 0, 100, area));   // 320 past the end
    EXPECT_FALSE(IsFloatInReach(none, 1, 2, 500, 179, 0, 100, area));   // ends 321 before
    EXPECT_TRUE(IsFloatInReach(none, 1, 2, 500, 180, 0, 100, area));
    HandledFloatSet one;
    EXPECT_TRUE(one.Insert(77));
    EXPECT_TRUE(IsFloatInReach(one, 77, 2, 900000, 100, 0, 100, area));  // handled before
    // Mode 4, taller than the area, wider than it on the other axis.
    EXPECT_FALSE(IsFloatInReach(none, 2, 4, 1000, 2500, 0, 600, area));
    EXPECT_TRUE(IsFloatInReach(none, 2, 4, 1000, 2500, 0, 400, area));
    EXPECT_TRUE(IsFloatInReach(none, 2, 1, 1000, 2500, 0, 600, area));
}

TEST(BoxGeometryTest, VerticalCorrectionOnlyWhenEveryConditionHolds) {
    // The area's usable bottom is 100 + 1000 - 100 = 1000 and the box ends at 800 + 300 = 1100.
    // Every condition holds in this base input, so each change below can break exactly one. On
    // success the result is last_setting, here 3.
    VerticalCorrectionInput in;
    in.area_top = 100;
    in.area_height = 1000;
    in.bottom_reserve = 100;
    in.box_top = 800;
    in.box_height = 300;
    in.space_filling_mode = 2;
    in.vertical_range = 7;
    in.document_value = 15;
    in.last_setting = 3;
    Int32 y = 50;
    EXPECT_EQ(CorrectFloatVertically(in, y), 3);
    EXPECT_EQ(y, 50 - 100);  // the box ends 100 below the reduced area
    struct Change {
        const char* what;
        void (*apply)(VerticalCorrectionInput&);
    } changes[] = {
        {"flag 0x400", [](VerticalCorrectionInput& c) { c.box_flags = 0x400; }},
        {"flag 4", [](VerticalCorrectionInput& c) { c.box_flags = 4; }},
        {"mode 3", [](VerticalCorrectionInput& c) { c.space_filling_mode = 3; }},
        {"range", [](VerticalCorrectionInput& c) { c.vertical_range = 2; }},
        {"spanning", [](VerticalCorrectionInput& c) { c.page_spanning = true; }},
        {"document value", [](VerticalCorrectionInput& c) { c.document_value = 14; }},
        {"setting 0", [](VerticalCorrectionInput& c) { c.last_setting = 0; }},
        {"straddles", [](VerticalCorrectionInput& c) { c.box_top = 50; c.box_height = 2000; }},
    };
    for (const Change& change : changes) {
        // Starting from a fresh copy keeps the changes from piling up. A result of 0 must also
        // leave the position as it was.
        VerticalCorrectionInput c = in;
        change.apply(c);
        Int32 pos = 50;
        EXPECT_EQ(CorrectFloatVertically(c, pos), 0) << change.what;
        EXPECT_EQ(pos, 50) << change.what;
    }
    in.box_top = 40;  // starts above the area: brought to its top
    y = 0;
    EXPECT_EQ(CorrectFloatVertically(in, y), 3);
    EXPECT_EQ(y, 60);
}

TEST(BoxGeometryTest, TableCellHelpers) {
    // Kind 1 is a percentage of the table's magnitude, 25 % of 4000 = 1000. Kind 2 is in points at
    // 40 units each, 12.5 x 40 = 500, and stops at INT_MAX. Kind 3 gives 0.
    EXPECT_EQ(TableColumnWidth(1, 25, -4000), 1000);
    EXPECT_EQ(TableColumnWidth(2, 12.5, 0), 500);
    EXPECT_EQ(TableColumnWidth(3, 12.5, 4000), 0);
    EXPECT_EQ(TableColumnWidth(2, 1e300, 0), INT_MAX);
    EXPECT_EQ(RoundToLayoutUnit(2.5), 2.0);
    EXPECT_EQ(RoundToLayoutUnit(3.5), 4.0);
    EXPECT_EQ(RoundToLayoutUnit(-7.0), -7.0);
    EXPECT_EQ(MirrorTableAlignment(1, true), 3);
    EXPECT_EQ(MirrorTableAlignment(4, true), 5);
    EXPECT_EQ(MirrorTableAlignment(2, true), 2);
    EXPECT_EQ(MirrorTableAlignment(1, false), 1);
    EXPECT_EQ(TableRowOffset(1, 1000, 400, 10, 0, false), 0);
    // Centred, the row lands at 270 and at the far side at 570. With the last argument true the 20
    // is taken off twice and the 10 not at all, which gives 560.
    EXPECT_EQ(TableRowOffset(2, 1000, 400, 10, 20, false), 500 - 20 - 10 - 200);
    EXPECT_EQ(TableRowOffset(3, 1000, 400, 10, 20, false), 1000 - 10 - 20 - 400);
    EXPECT_EQ(TableRowOffset(3, 1000, 400, 10, 20, true), 1000 - 20 - 20 - 400);
    EXPECT_EQ(TableRowOffset(9, 1000, 400, 10, 20, true), 0);
}

}  // namespace
}  // namespace kzr::Layout
