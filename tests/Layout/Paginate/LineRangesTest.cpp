// Free ranges of a line beside floats: selection, mirroring, clipping to the
// indents, the first-line indent, and the alignment and justification
// amounts of a finished line.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Paginate/LineRanges.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {
namespace {

using Ranges = std::vector<LineRange>;

// The first entry is the line's whole band and yields no range itself, so {0, 10000} goes although
// it is the longest, and a band alone gives an empty list. Every later run needs a length of at
// least 720: 719 is dropped, 720 stays.
TEST(LineRangesTest, SelectsLongRunsAfterTheBand) {
    const Ranges runs = {{0, 10000}, {0, 719}, {1000, 720}, {3000, 4000}};
    EXPECT_EQ(SelectLineRanges(runs, false), (Ranges{{1000, 720}, {3000, 4000}}));
    EXPECT_EQ(SelectLineRanges(runs, true), (Ranges{{3000, 4000}, {1000, 720}}));
    EXPECT_TRUE(SelectLineRanges({{0, 5000}}, false).empty());
    // Lengths of zero and below both go, in place. ApplyFirstLineIndent can leave such a
    // zero-length range behind.
    Ranges after_indent = {{0, 0}, {10, 900}, {20, -3}};
    DropEmptyRanges(after_indent);
    EXPECT_EQ(after_indent, (Ranges{{10, 900}}));
}

// True means the line's present ranges still hold. The width 9000 makes {0, 9000} equal to an
// empty list. Shifts need not match: 120 against 80 passes because the line was already moved,
// while 120 against 0 fails unless clear-all is set.
TEST(LineRangesTest, SameRangesForOtherExtents) {
    struct Case {
        const char* name;
        Ranges current;
        Ranges recomputed;
        Int32 shift;
        Int32 current_shift;
        bool clear_all;
        bool same;
    };
    const std::vector<Case> cases = {
        {"both plain", {}, {}, 0, 0, false, true},
        {"full-width range counts as none", {}, {{0, 9000}}, 0, 0, false, true},
        {"a float appears", {}, {{0, 4000}}, 0, 0, false, false},
        {"equal pairs", {{0, 4000}, {5000, 4000}}, {{0, 4000}, {5000, 4000}}, 0, 0, false, true},
        {"a pair differs", {{0, 4000}, {5000, 4000}}, {{0, 4000}, {5001, 3999}}, 0, 0, false, false},
        {"moved down, line was not", {}, {}, 120, 0, false, false},
        {"moved down, line was too", {}, {}, 120, 80, false, true},
        {"moved down under clear-all", {}, {}, 120, 0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameLineRanges(c.current, c.recomputed, 9000, c.shift, c.current_shift, c.clear_all), c.same) << c.name;
    }
}

TEST(LineRangesTest, FirstLineIndent) {
    struct Case {
        const char* name;
        bool rtl;
        bool at_end;
        Int32 indent;
        Ranges in;
        Ranges out;
    };
    // A range too short for the indent is emptied and the next one loses the whole indent, not the
    // rest of it: 500 turns {0, 300} into {500, 0}, then {400, 1000} into {900, 500}. An indent of
    // 200 fits the first range, so the second stays untouched.
    const std::vector<Case> cases = {
        {"spills into the next range", false, false, 500, {{0, 300}, {400, 1000}}, {{500, 0}, {900, 500}}},
        {"fits the first", false, false, 200, {{0, 300}, {400, 1000}}, {{200, 100}, {400, 1000}}},
        {"right to left starts at the last", true, false, 200, {{0, 300}, {400, 1000}}, {{0, 300}, {600, 800}}},
        {"from the end", false, true, 500, {{0, 300}, {400, 1000}}, {{0, 0}, {400, 500}}},
        {"none", false, false, 0, {{0, 300}}, {{0, 300}}},
        {"negative", false, false, -50, {{0, 300}}, {{0, 300}}},
    };
    for (const Case& c : cases) {
        LineRangeFrame frame;
        frame.m_rtl = c.rtl;
        // Taking the indent from the end leaves the starts alone and shortens the lengths: {400,
        // 1000} less 500 is {400, 500}.
        frame.m_indent_at_end = c.at_end;
        Ranges r = c.in;
        ApplyFirstLineIndent(frame, c.indent, r);
        EXPECT_EQ(r, c.out) << c.name;
    }
}

TEST(LineRangesTest, MirrorAndClip) {
    LineRangeFrame frame;
    frame.m_line_start = 1000;
    frame.m_line_width = 8000;
    frame.m_left_indent = 400;
    frame.m_right_indent = 200;
    frame.m_rtl = true;
    // Reflected inside [600, 9200].
    Ranges r = {{600, 1000}, {5000, 4200}};
    // The bounds are 1000 - 400 and 1000 + 8000 + 200. A new start is 600 + 9200 minus the old
    // end, so the range ending at 1600 starts at 8200. Entries keep their places in the list,
    // which leaves the starts descending here.
    MirrorRanges(frame, r);
    EXPECT_EQ(r, (Ranges{{8200, 1000}, {600, 4200}}));
    // m_rtl is still set, so the flag alone must stop the call; a second reflection would bring
    // back the first values.
    frame.m_mirror_suppressed = true;
    MirrorRanges(frame, r);
    EXPECT_EQ(r, (Ranges{{8200, 1000}, {600, 4200}}));

    // Clipped to [1000, 9000]: a range reaching the outer edge is cut too.
    Ranges c = {{600, 4200}, {3000, 1000}, {8200, 1000}, {9500, 100}};
    // The limit is m_line_start plus the indent passed in; m_left_indent plays no part. A cut
    // range keeps its end: 600 + 4200 = 4800, and 4800 - 1000 leaves 3800.
    ClipRangesStart(frame, 0, c);
    EXPECT_EQ(c, (Ranges{{1000, 3800}, {3000, 1000}, {8200, 1000}, {9500, 100}}));
    // The end limit is 1000 + 8000 = 9000. The range at 9500 lies wholly beyond it and stays in
    // the list with length 0.
    ClipRangesEnd(frame, 0, c);
    EXPECT_EQ(c, (Ranges{{1000, 3800}, {3000, 1000}, {8200, 800}, {9500, 0}}));

    // A hanging (negative) indent moves the start limit out.
    Ranges h = {{600, 2000}};
    ClipRangesStart(frame, -300, h);
    EXPECT_EQ(h, (Ranges{{700, 1900}}));
}

TEST(LineRangesTest, ExtremeValuesSaturate) {
    LineRangeFrame frame;
    frame.m_line_start = std::numeric_limits<Int32>::max();
    frame.m_line_width = std::numeric_limits<Int32>::max();
    frame.m_left_indent = std::numeric_limits<Int32>::min();
    frame.m_right_indent = std::numeric_limits<Int32>::max();
    frame.m_rtl = true;
    frame.m_snap_scale = 0.25;
    Ranges r = {{std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()}};
    // Sums of these limits do not fit Int32, so every step must saturate. The checks pin no exact
    // position, just that the one range survives with a length that is not negative.
    MirrorRanges(frame, r);
    ClipRangesStart(frame, std::numeric_limits<Int32>::min(), r);
    ClipRangesEnd(frame, std::numeric_limits<Int32>::min(), r);
    ApplyFirstLineIndent(frame, std::numeric_limits<Int32>::max(), r);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_GE(r[0].m_length, 0);
    // 1001 * 0.1 is 100.1, which rounds to 100 and scales back to 1000. A scale of 0 means no grid
    // and returns the value unchanged.
    EXPECT_EQ(SnapToFloatGrid(1001, 0.1), 1000);
    EXPECT_EQ(SnapToFloatGrid(1001, 0.0), 1001);
    EXPECT_EQ(RoundHalfEvenSaturated(2.5), 2);
    EXPECT_EQ(RoundHalfEvenSaturated(3.5), 4);
}

TEST(LineRangesTest, DistributeEvenly) {
    struct Case {
        Int32 amount;
        UInt32 count;
        std::vector<Int32> out;
    };
    // Each entry gets the truncated quotient, and the remainder goes out one unit at a time from
    // the front with the sign of the amount. The smallest Int32 is included because it cannot be
    // negated in its own type.
    const std::vector<Case> cases = {
        {7, 3, {3, 2, 2}},
        {-7, 3, {-3, -2, -2}},
        {6, 3, {2, 2, 2}},
        {5, 0, {}},
        {2, 4, {1, 1, 0, 0}},
        {std::numeric_limits<Int32>::min(), 2, {-1073741824, -1073741824}},
    };
    for (const Case& c : cases) {
        // The leading 99 proves that the amounts are appended and earlier entries survive.
        std::vector<Int32> out = {99};
        DistributeEvenly(c.amount, c.count, out);
        std::vector<Int32> expected = {99};
        expected.insert(expected.end(), c.out.begin(), c.out.end());
        EXPECT_EQ(out, expected) << c.amount << " over " << c.count;
    }
}

TEST(LineRangesTest, JustifyLine) {
    struct Case {
        const char* name;
        Int32 free_space;
        Int32 used;
        UInt32 gaps;
        bool allow;
        bool spread;
        std::vector<Int32> amounts;
    };
    // Two amounts of an earlier line, then two placeholders of this one.
    const std::vector<Case> cases = {
        {"spread", 1000, 993, 3, true, true, {5, 5, 3, 2, 2}},
        {"compressed although not allowed", 1000, 1007, 3, false, true, {5, 5, -3, -2, -2}},
        {"last line keeps its room", 1000, 993, 3, false, false, {5, 5, 0, 0}},
        {"no gaps", 1000, 10, 0, true, false, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        JustifyRecord record;
        record.m_amounts = {5, 5, 0, 0};
        // The last two amounts are this line's placeholders. Spreading replaces them with one
        // amount per gap, 1000 - 993 = 7 over 3 gaps; otherwise they stay as zeros.
        record.m_line_entries = 2;
        record.m_gaps = c.gaps;
        record.m_used = c.used;
        EXPECT_EQ(JustifyLine(record, c.free_space, c.allow), c.spread) << c.name;
        EXPECT_EQ(record.m_amounts, c.amounts) << c.name;
        EXPECT_EQ(record.m_justified, c.spread) << c.name;
        // The record is closed and its counters reset even when nothing was spread, so the next
        // line starts from zero.
        EXPECT_TRUE(record.m_ready);
        EXPECT_EQ(record.m_gaps, 0u);
        EXPECT_EQ(record.m_line_entries, 0u);
    }
}

TEST(LineRangesTest, Alignment) {
    struct Case {
        const char* name;
        LineAlignInput in;
        Int32 amount;
        Int32 move;
    };
    // Centring halves and truncates, 9 to 4. A single item that overflows is not shifted, while
    // two items take the negative room of -50.
    const std::vector<Case> cases = {
        {"start", {AlignStart, false, 0, 900, false, true, 2, 3}, 0, 0},
        {"end", {AlignEnd, false, 0, 900, false, true, 2, 3}, 900, 900},
        {"centre of 9", {AlignCentre, false, 0, 9, false, true, 2, 3}, 4, 4},
        {"end, leftward line", {AlignEnd, false, 0, 900, false, true, 0, 3}, 900, -900},
        {"rtl start in mode 1", {AlignStart, true, 1, 900, false, true, 2, 3}, 900, 900},
        {"rtl end in mode 3", {AlignEnd, true, 3, 900, false, true, 2, 3}, 0, 0},
        {"rtl start in mode 0: at the right", {AlignStart, true, 0, 900, false, true, 2, 3}, 900, 900},
        {"rtl start in mode 2 stays", {AlignStart, true, 2, 900, false, true, 2, 3}, 0, 0},
        {"justified, not last", {AlignJustify, false, 0, 900, true, false, 2, 3}, 0, 0},
        {"justified rtl, mode 1", {AlignJustify, true, 1, 900, true, false, 2, 3}, 900, 900},
        {"overfull single item", {AlignEnd, false, 0, -50, false, true, 2, 1}, 0, 0},
        {"overfull two items", {AlignEnd, false, 0, -50, false, true, 2, 2}, -50, -50},
    };
    for (const Case& c : cases) {
        const LineAlignShift s = ComputeLineAlignment(c.in);
        EXPECT_EQ(s.m_amount, c.amount) << c.name;
        // The move is the amount with a direction: the case whose seventh value is 0 runs
        // leftward, so 900 becomes -900.
        EXPECT_EQ(s.m_move, c.move) << c.name;
    }
}

}  // namespace
}  // namespace kzr::Layout
