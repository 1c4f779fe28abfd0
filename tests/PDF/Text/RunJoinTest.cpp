// Joining runs into lines against hand-computed costs: the interval
// distance, the join cost of two runs, a run joined with a run or a line,
// a run placed inside a line, two lines merged, and a run inserted at
// either end of a line.
#include "PDF/Text/RunJoin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "PDF/Text/Block.h"

namespace kzr::PDF {
namespace {

constexpr UInt32 kAnyOrder = 0x100;

// An upright run over [x1, x2] x [0, size], baseline 2, glyphs glyphs;
// both content indices are index.
TRun* JoinRun(UInt64 index, double x1, double x2, double size = 10.0, int glyphs = 4) {
    auto* run = new TRun(index);
    run->m_rect = Rect(x1, 0, x2, size);
    run->m_quad.Set(x1, 0, x2, 0, x2, size, x1, size);
    run->m_size = size;
    run->m_baseline = 2.0;
    run->m_glyph_count = glyphs;
    return run;
}

// A line holding the given runs, added left to right.
BlockPtr JoinLineOf(const std::vector<TRun*>& runs) {
    BlockPtr line(new TLine());
    for (TRun* run : runs) TLine::AddRun(static_cast<TLine&>(*line), run);
    return line;
}

std::vector<TRun*> JoinRunsOf(const Block* block) {
    const auto* line = dynamic_cast<const TLine*>(block);
    if (!line) return {};
    return std::vector<TRun*>(line->m_runs.begin(), line->m_runs.end());
}

void JoinExpectRect(const Rect& r, double x1, double y1, double x2, double y2) {
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

TEST(TextRunJoinTest, IntervalGapTable) {
    struct Case {
        const char* name;
        double lo1, hi1, lo2, hi2, expected;
    };
    const std::vector<Case> cases = {
        {"second to the right", 0, 10, 14, 20, 4},
        {"second to the left", 14, 20, 0, 10, 4},
        {"touching", 0, 10, 10, 20, 0},
        {"overlapping on the right", 0, 10, 7, 20, -3},
        {"overlapping on the left", 7, 20, 0, 10, -3},
        {"second inside", 0, 10, 2, 5, -3},
        {"first inside", 2, 5, 0, 10, -3},
        {"equal", 1, 4, 1, 4, -3},
        {"a point inside", 0, 10, 5, 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntervalGap(c.lo1, c.hi1, c.lo2, c.hi2), c.expected) << c.name;
    }
}

// Run a is [0, 40] with 4 glyphs and size 10: its average glyph width 10
// is the widest, so a gap of up to 15 joins.
TEST(TextRunJoinTest, JoinCostTable) {
    struct Case {
        const char* name;
        double bx1, bx2;
        double b_size;
        double b_baseline;
        int b_glyphs;
        UInt64 b_index;
        UInt32 flags;
        bool linked;  // b's previous run is a
        double expected;
    };
    const std::vector<Case> cases = {
        {"not neighbours in content order", 41, 60, 10, 2, 4, 3, 0, false, 0},
        {"not neighbours, any order allowed", 41, 60, 10, 2, 4, 3, kAnyOrder, false, 1 - 100000.0},
        {"next in content order", 41, 60, 10, 2, 4, 2, 0, false, 1 - 100000.0},
        {"previous in content order", 41, 60, 10, 2, 4, 0, 0, false, 1 - 100000.0},
        // A baseline off by more than half the size, whatever the gap.
        {"baseline off by 5.5", 41, 60, 10, 7.5, 4, 2, 0, false, 1000000},
        {"baseline off by 5 joins", 41, 60, 10, 7, 4, 2, 0, false, 1 - 100000.0},
        {"baseline off and far", 500, 600, 10, -4, 4, 2, 0, false, 1000000},
        // A size off by more than 0.6 of a's size.
        {"size 16.5", 41, 60, 16.5, 2, 4, 2, 0, false, 100000},
        {"size 3.5", 200, 260, 3.5, 2, 4, 2, 0, false, 100000},
        // Touching and slight overlaps: near -1000000.
        {"touching", 40, 60, 10, 2, 4, 2, 0, false, -1000000.0},
        {"overlap of 3 (0.3 of the size)", 37, 60, 10, 2, 4, 2, 0, false, -3 - 1000000.0},
        {"gap of 0.29", 40.29, 60, 10, 2, 4, 2, 0, false, 40.29 - 40 - 1000000.0},
        // More overlap than 0.3 of the size: positive, growing with it.
        {"overlap of 5", 35, 60, 10, 2, 4, 2, 0, false, 2 * 10000.0 + 1000},
        {"overlap of 20", 20, 60, 10, 2, 4, 2, 0, false, 17 * 10000.0 + 1000},
        // Gaps: 1.5 average glyph widths still join.
        {"gap of 15 = 1.5 widths", 55, 75, 10, 2, 4, 2, 0, false, 15 - 100000.0},
        {"gap of 15.5", 55.5, 75, 10, 2, 4, 2, 0, false, 5},
        {"gap of 30", 70, 75, 10, 2, 4, 2, 0, false, 150},
        {"received one after the other", 55, 75, 10, 2, 4, 2, 0, true, (15 - 100000.0) * 2},
        // b's glyphs are wider: its average width 20 sets the limit 30.
        {"b's glyphs are wider", 70, 110, 10, 2, 2, 2, 0, false, 30 - 100000.0},
        {"b's glyphs are wider, gap 31", 71, 111, 10, 2, 2, 2, 0, false, 10},
        // b's floor 0.3 * 14 = 4.2 is below a's width 10: still 15.
        {"b larger, gap 16", 56, 60, 14, 2, 40, 2, 0, false, 10},
    };
    for (const Case& c : cases) {
        BlockPtr a(JoinRun(1, 0, 40));
        BlockPtr b(JoinRun(c.b_index, c.bx1, c.bx2, c.b_size, c.b_glyphs));
        auto& ra = static_cast<TRun&>(*a);
        auto& rb = static_cast<TRun&>(*b);
        rb.m_baseline = c.b_baseline;
        if (c.linked) rb.m_prev_run = &ra;
        EXPECT_NEAR(ra.JoinCost(rb, c.flags), c.expected, 1e-6) << c.name;
        // The link counts in either direction.
        if (c.linked) {
            rb.m_prev_run = nullptr;
            ra.m_prev_run = &rb;
            EXPECT_NEAR(ra.JoinCost(rb, c.flags), c.expected, 1e-6) << c.name << " (reversed link)";
        }
    }
}

TEST(TextRunJoinTest, RunJoinsRunIntoANewLine) {
    TRun* a = JoinRun(2, 50, 70, 12);
    TRun* b = JoinRun(1, 0, 49, 10);
    b->m_rect.y2 = 14;
    b->m_axis_aligned = false;
    BlockPtr discard;
    Block* joined = a->JoinLine(b, discard, 0);
    ASSERT_NE(joined, nullptr);
    BlockPtr owner(joined);
    // b lies to the left of a, so it goes in front.
    EXPECT_EQ(JoinRunsOf(joined), (std::vector<TRun*>{b, a}));
    JoinExpectRect(joined->m_rect, 0, 0, 70, 14);
    EXPECT_DOUBLE_EQ(joined->m_size, 11.0);
    EXPECT_EQ(joined->m_first_index, 1u);
    EXPECT_EQ(joined->m_last_index, 2u);
    EXPECT_FALSE(joined->m_axis_aligned);
    EXPECT_EQ(discard, nullptr);
}

TEST(TextRunJoinTest, RunThatDoesNotJoinGivesNullAndKeepsBoth) {
    BlockPtr a(JoinRun(1, 0, 40));
    BlockPtr distant(JoinRun(2, 100, 140));
    BlockPtr unordered(JoinRun(5, 40, 60));
    BlockPtr discard;
    EXPECT_EQ(a->JoinLine(distant.get(), discard, 0), nullptr);
    EXPECT_EQ(a->JoinLine(unordered.get(), discard, 0), nullptr);
    EXPECT_EQ(a->JoinLine(a.get(), discard, kAnyOrder), nullptr);
    EXPECT_EQ(a->JoinLine(nullptr, discard, 0), nullptr);
    // With the content order switched off the second one joins.
    Block* joined = a->JoinLine(unordered.get(), discard, kAnyOrder);
    ASSERT_NE(joined, nullptr);
    (void)a.release();
    (void)unordered.release();
    DeleteBlock(joined);
}

// A run asked to join a line lets the line decide: the line takes it.
TEST(TextRunJoinTest, RunJoinedWithALineGoesIntoTheLine) {
    BlockPtr line = JoinLineOf({JoinRun(1, 0, 40), JoinRun(2, 40, 80)});
    TRun* c = JoinRun(3, 80, 100, 13);
    BlockPtr discard;
    EXPECT_EQ(c->JoinLine(line.get(), discard, 0), line.get());
    ASSERT_EQ(JoinRunsOf(line.get()).size(), 3u);
    EXPECT_EQ(JoinRunsOf(line.get()).back(), c);
    JoinExpectRect(line->m_rect, 0, 0, 100, 13);
    EXPECT_DOUBLE_EQ(line->m_size, 11.0);
    EXPECT_EQ(line->m_last_index, 3u);

    // A paragraph refuses.
    TPara para;
    BlockPtr d(JoinRun(4, 100, 120));
    EXPECT_EQ(d->JoinLine(&para, discard, 0), nullptr);
}

TEST(TextRunJoinTest, LineTakesARunAtEitherEnd) {
    struct Case {
        const char* name;
        double x1, x2;
        UInt64 index;
        int expected_position;  // -1: refused
    };
    const std::vector<Case> cases = {
        {"touching on the right", 80, 100, 3, 2},
        // Overlaps the line, not within it: still an end.
        {"overlapping the last run", 78, 100, 3, 2},
        {"gap on the left", -20, -5, 0, 0},
        // Compared with the last run (index 2) only: index 0 is not its
        // neighbour.
        {"right end, not the last run's neighbour", 80, 100, 0, -1},
        {"left end, not the first run's neighbour", -20, 0, 3, -1},
        {"too far on the right", 120, 140, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPtr line = JoinLineOf({JoinRun(1, 0, 40), JoinRun(2, 40, 80)});
        BlockPtr run(JoinRun(c.index, c.x1, c.x2));
        BlockPtr discard;
        Block* joined = line->JoinLine(run.get(), discard, 0);
        if (c.expected_position < 0) {
            EXPECT_EQ(joined, nullptr);
            EXPECT_EQ(JoinRunsOf(line.get()).size(), 2u);
            JoinExpectRect(line->m_rect, 0, 0, 80, 10);
            continue;
        }
        ASSERT_EQ(joined, line.get());
        TRun* taken = static_cast<TRun*>(run.release());
        ASSERT_EQ(JoinRunsOf(line.get()).size(), 3u);
        EXPECT_EQ(JoinRunsOf(line.get())[c.expected_position], taken);
        EXPECT_DOUBLE_EQ(line->m_rect.x1, std::min(0.0, c.x1));
        EXPECT_DOUBLE_EQ(line->m_rect.x2, std::max(80.0, c.x2));
    }
}

// Runs [0, 20], [20, 21] and [21, 40] touch each other, so both pairs of
// neighbours cost -1000000; a run over [20, 21] that overlaps the first
// and the third a little fits either pair better, and goes to the pair
// with the larger product of its two costs.
TEST(TextRunJoinTest, RunInsideALineGoesBetweenTheNeighboursItFitsBest) {
    struct Case {
        const char* name;
        double x1, x2;
        int expected_position;
    };
    const std::vector<Case> cases = {
        {"deeper into the first run", 19.2, 21.5, 1},
        {"deeper into the third run", 19.5, 21.8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPtr line = JoinLineOf({JoinRun(1, 0, 20), JoinRun(2, 20, 21), JoinRun(3, 21, 40)});
        const Quad quad_before = line->m_quad;
        BlockPtr run(JoinRun(9, c.x1, c.x2, 12));
        static_cast<TRun&>(*run).m_rect.y2 = 30;  // taller than the line
        run->m_axis_aligned = false;
        BlockPtr discard;
        ASSERT_EQ(line->JoinLine(run.get(), discard, kAnyOrder), line.get());
        TRun* taken = static_cast<TRun*>(run.release());
        const std::vector<TRun*> runs = JoinRunsOf(line.get());
        ASSERT_EQ(runs.size(), 4u);
        EXPECT_EQ(runs[c.expected_position], taken);
        // The line spans the run already: rectangle, quad and index range
        // stay; the size and the flag take the run in.
        JoinExpectRect(line->m_rect, 0, 0, 40, 10);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(line->m_quad[i].x, quad_before[i].x);
            EXPECT_EQ(line->m_quad[i].y, quad_before[i].y);
        }
        EXPECT_EQ(line->m_first_index, 1u);
        EXPECT_EQ(line->m_last_index, 3u);
        EXPECT_DOUBLE_EQ(line->m_size, 10.5);
        EXPECT_FALSE(line->m_axis_aligned);
    }
}

TEST(TextRunJoinTest, RunInsideALineWithoutAFittingPlaceIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> runs;
        double x1, x2;
        UInt64 index;
        UInt32 flags;
    };
    const std::vector<Case> cases = {
        // One run has no pair of neighbours.
        {"one run", {{0, 40}}, 10, 20, 2, kAnyOrder},
        // Gaps of 5 on both sides cost about -100000 each: the product is
        // below 1e10.
        {"loose gaps on both sides", {{0, 20}, {40, 60}}, 25, 35, 2, kAnyOrder},
        // The neighbours of content index 2 are 1 and 3, not in this line.
        {"not a neighbour in content order", {{0, 20}, {30, 50}}, 20, 30, 7, 0},
        // Overprinted on the first run.
        {"overprinted", {{0, 20}, {20, 40}}, 0, 20, 2, kAnyOrder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TRun*> runs;
        UInt64 index = 1;
        for (const auto& r : c.runs) {
            runs.push_back(JoinRun(index, r.first, r.second));
            index += 2;
        }
        BlockPtr line = JoinLineOf(runs);
        const double size = line->m_size;
        BlockPtr run(JoinRun(c.index, c.x1, c.x2, 12));
        BlockPtr discard;
        EXPECT_EQ(line->JoinLine(run.get(), discard, c.flags), nullptr);
        EXPECT_EQ(JoinRunsOf(line.get()), runs);
        EXPECT_EQ(line->m_size, size);
    }
}

TEST(TextRunJoinTest, LinesMergeToTheRightOrToTheLeft) {
    struct Case {
        const char* name;
        bool other_left;
    };
    for (const Case& c : {Case{"other line to the right", false}, Case{"other line to the left", true}}) {
        SCOPED_TRACE(c.name);
        TRun* a1 = JoinRun(4, 0, 30);
        TRun* a2 = JoinRun(5, 30, 60);
        TRun* a3 = JoinRun(6, 60, 80);
        BlockPtr line = JoinLineOf({a1, a2, a3});
        // The other line's single run touches line's first or last run and
        // is its neighbour in content order.
        TRun* m1 = c.other_left ? JoinRun(2, -60, -20, 13) : JoinRun(7, 80, 100, 13);
        TRun* m2 = c.other_left ? JoinRun(3, -20, 0, 13) : JoinRun(8, 100, 140, 13);
        BlockPtr other = JoinLineOf({m1, m2});
        other->m_rect.y1 = -3;
        other->m_axis_aligned = false;

        // The holder's earlier block is deleted (the leak check sees it).
        BlockPtr discard(new TLine());
        ASSERT_EQ(line->JoinLine(other.get(), discard, 0), line.get());
        EXPECT_EQ(discard.get(), other.get());
        Block* emptied = other.release();
        EXPECT_TRUE(static_cast<TLine*>(emptied)->m_runs.empty());

        const std::vector<TRun*> expected = c.other_left ? std::vector<TRun*>{m1, m2, a1, a2, a3}
                                                         : std::vector<TRun*>{a1, a2, a3, m1, m2};
        EXPECT_EQ(JoinRunsOf(line.get()), expected);
        if (c.other_left) {
            JoinExpectRect(line->m_rect, -60, -3, 80, 13);
        } else {
            JoinExpectRect(line->m_rect, 0, -3, 140, 13);
        }
        // Three runs of 10 and two of 13.
        EXPECT_DOUBLE_EQ(line->m_size, 11.2);
        EXPECT_FALSE(line->m_axis_aligned);
        // The index range stays.
        EXPECT_EQ(line->m_first_index, 4u);
        EXPECT_EQ(line->m_last_index, 6u);
        // The quad grew with the rectangle.
        EXPECT_DOUBLE_EQ(line->m_quad[0].x, line->m_rect.x1);
        EXPECT_DOUBLE_EQ(line->m_quad[2].x, line->m_rect.x2);
        EXPECT_DOUBLE_EQ(line->m_quad[2].y, 13);
    }
}

TEST(TextRunJoinTest, LinesThatDoNotContinueEachOtherStayApart) {
    BlockPtr line = JoinLineOf({JoinRun(1, 0, 40), JoinRun(2, 40, 80)});
    // Touches the last run, but its first run is no content neighbour of it.
    BlockPtr other = JoinLineOf({JoinRun(5, 80, 100), JoinRun(3, 100, 120)});
    BlockPtr discard;
    EXPECT_EQ(line->JoinLine(other.get(), discard, 0), nullptr);
    EXPECT_EQ(discard, nullptr);
    EXPECT_EQ(JoinRunsOf(other.get()).size(), 2u);
    EXPECT_EQ(line->JoinLine(line.get(), discard, kAnyOrder), nullptr);
    TPara para;
    EXPECT_EQ(line->JoinLine(&para, discard, 0), nullptr);
    EXPECT_EQ(line->JoinLine(nullptr, discard, 0), nullptr);
    EXPECT_EQ(JoinRunsOf(line.get()).size(), 2u);
}

TEST(TextRunJoinTest, InsertRunKeepsTheLineSummary) {
    TLine line;
    TRun* first = JoinRun(5, 10, 30, 10);
    first->m_rect_tag = 0x77;
    EXPECT_EQ(TLine::AddRun(line, first), 10.0);
    JoinExpectRect(line.m_rect, 10, 0, 30, 10);
    EXPECT_EQ(line.m_rect_tag, 0x77u);
    EXPECT_EQ(line.m_first_index, 5u);
    EXPECT_EQ(line.m_last_index, 5u);

    // x1 equal to the line's x1: in front.
    TRun* same_x1 = JoinRun(3, 10, 12, 13);
    EXPECT_DOUBLE_EQ(TLine::AddRun(line, same_x1), 11.5);
    // From the holder, which is emptied; the given pointer is not used.
    BlockPtr holder(JoinRun(9, 40, 50, 16));
    TRun* held = static_cast<TRun*>(holder.get());
    held->m_rect.y1 = -4;
    held->m_quad.Set(40, -4, 50, -4, 50, 16, 40, 16);
    held->m_axis_aligned = false;
    EXPECT_DOUBLE_EQ(line.InsertRun(nullptr, holder), 13.0);
    EXPECT_EQ(holder, nullptr);
    // Left of everything: in front again.
    TRun* left = JoinRun(4, -5, 0, 13);
    EXPECT_DOUBLE_EQ(TLine::AddRun(line, left), 13.0);

    EXPECT_EQ(std::vector<TRun*>(line.m_runs.begin(), line.m_runs.end()),
              (std::vector<TRun*>{left, same_x1, first, held}));
    JoinExpectRect(line.m_rect, -5, -4, 50, 16);
    EXPECT_EQ(line.m_rect_tag, 0x77u);
    EXPECT_EQ(line.m_first_index, 3u);
    EXPECT_EQ(line.m_last_index, 9u);
    EXPECT_FALSE(line.m_axis_aligned);
    EXPECT_DOUBLE_EQ(line.m_quad[0].x, -5);
    EXPECT_DOUBLE_EQ(line.m_quad[0].y, -4);
    EXPECT_DOUBLE_EQ(line.m_quad[2].x, 50);
    EXPECT_DOUBLE_EQ(line.m_quad[2].y, 16);
}

// A line whose content range was never set (first above last) keeps it.
TEST(TextRunJoinTest, InsertRunLeavesAnInvalidIndexRange) {
    TLine line;
    TLine::AddRun(line, JoinRun(5, 0, 10));
    line.m_first_index = 8;
    line.m_last_index = 2;
    TLine::AddRun(line, JoinRun(9, 10, 20));
    EXPECT_EQ(line.m_first_index, 8u);
    EXPECT_EQ(line.m_last_index, 2u);
}

// Runs with NaN or infinite geometry: every operation returns, and a run
// is either in the line or still the caller's.
TEST(TextRunJoinTest, NonFiniteGeometryNeverHangsOrLosesARun) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double x1, x2, size, baseline;
        int glyphs;
    };
    const std::vector<Case> cases = {
        {"NaN x", nan, 30, 10, 2, 4}, {"NaN extent", nan, nan, 10, 2, 4}, {"NaN size", 20, 30, nan, 2, 4},
        {"NaN baseline", 20, 30, 10, nan, 4}, {"infinite width", -inf, inf, 10, 2, 4},
        {"no glyphs", 80, 90, 10, 2, 0}, {"zero width, no glyphs", 80, 80, 10, 2, 0},
        {"infinite size", 20, 30, inf, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const UInt32 flags : {UInt32{0}, kAnyOrder}) {
            BlockPtr line = JoinLineOf({JoinRun(1, 0, 20), JoinRun(3, 20, 40), JoinRun(5, 40, 60)});
            BlockPtr run(JoinRun(2, c.x1, c.x2, c.size, c.glyphs));
            static_cast<TRun&>(*run).m_baseline = c.baseline;
            BlockPtr discard;
            if (line->JoinLine(run.get(), discard, flags)) (void)run.release();
            const std::vector<TRun*> runs = JoinRunsOf(line.get());
            EXPECT_EQ(runs.size(), run ? 3u : 4u);

            // The same run against a run, and the run's cost both ways.
            BlockPtr lone(JoinRun(2, c.x1, c.x2, c.size, c.glyphs));
            BlockPtr next(JoinRun(3, 60, 80));
            Block* joined = lone->JoinLine(next.get(), discard, flags);
            if (joined) {
                (void)lone.release();
                (void)next.release();
                DeleteBlock(joined);
            }
        }
    }
}

}  // namespace
}  // namespace kzr::PDF
