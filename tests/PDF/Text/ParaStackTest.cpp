// Stacking runs and lines into paragraphs against hand-computed geometry:
// the stacking test with its reference line, distances, overlap and line
// spacing, the paragraph each operation builds, and the refusals that
// leave every block with its owner.
#include "PDF/Text/ParaStack.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "PDF/Text/Block.h"

namespace kzr::PDF {
namespace {

constexpr UInt32 kStackAnyOrder = 0x100;

// An upright run over [x1, x2] x [y1, y1 + size]; both content indices are
// index.
TRun* StackRun(UInt64 index, double x1, double x2, double y1, double size = 10.0) {
    auto* run = new TRun(index);
    run->m_rect = Rect(x1, y1, x2, y1 + size);
    run->m_quad.Set(x1, y1, x2, y1, x2, y1 + size, x1, y1 + size);
    run->m_size = size;
    run->m_baseline = y1 + 2.0;
    run->m_glyph_count = 4;
    return run;
}

TLine* StackLine(TRun* run) {
    auto* line = new TLine();
    TLine::AddRun(*line, run);
    return line;
}

// A paragraph of one line per run, added in the given order.
TPara* StackPara(const std::vector<TRun*>& runs) {
    auto* para = new TPara();
    for (TRun* run : runs) para->AddLine(StackLine(run));
    return para;
}

// The runs of each line of a paragraph.
std::vector<std::vector<TRun*>> StackRunsByLine(const Block* block) {
    std::vector<std::vector<TRun*>> lines;
    const auto* para = dynamic_cast<const TPara*>(block);
    if (!para) return lines;
    for (const TLine* line : para->m_lines) lines.emplace_back(line->m_runs.begin(), line->m_runs.end());
    return lines;
}

// The reference run a is [0, 100] x [100, 110], size 10, content index 1.
TEST(TextParaStackTest, CanStackBlocksNextToARun) {
    struct Case {
        const char* name;
        double x1, x2, y1, size;
        UInt64 index;
        UInt32 flags;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"the next line", 0, 100, 85, 10, 2, 0, true},
        {"the line above", 0, 100, 115, 10, 2, 0, true},
        {"the previous content", 0, 100, 85, 10, 0, 0, true},
        {"not next in content order", 0, 100, 85, 10, 3, 0, false},
        {"not next, any order allowed", 0, 100, 85, 10, 3, kStackAnyOrder, true},
        // Distance of the y1 values: 0.5 to 4 times the reference size.
        {"distance 5", 0, 100, 95, 10, 2, 0, true},
        {"distance 4.5", 0, 100, 95.5, 10, 2, 0, false},
        {"distance 40", 0, 100, 60, 10, 2, 0, true},
        {"distance 40.5", 0, 100, 59.5, 10, 2, 0, false},
        // The overlap is at least 85 % of the new block's width.
        {"85 % overlap", 15, 115, 85, 10, 2, 0, true},
        {"84 % overlap", 16, 116, 85, 10, 2, 0, false},
        {"narrow and inside", 40, 50, 85, 10, 2, 0, true},
        {"touching on the right", 100, 150, 85, 10, 2, 0, false},
        // Sizes differ by at most 0.6 of the reference size.
        {"size 16", 0, 100, 85, 16, 2, 0, true},
        {"size 16.5", 0, 100, 85, 16.5, 2, 0, false},
    };
    for (const Case& c : cases) {
        BlockPtr a(StackRun(1, 0, 100, 100));
        BlockPtr b(StackRun(c.index, c.x1, c.x2, c.y1, c.size));
        EXPECT_EQ(CanStackBlocks(*a, *b, c.flags), c.expected) << c.name;
    }
}

// The paragraph has lines [0, 100] x [100, 110] and [0, 50] x [85, 95]
// (spacing 15, content indices 1 and 2), so its reference line is the
// narrow last line for a block below it and the first line for a block
// above it.
TEST(TextParaStackTest, CanStackBlocksNextToAParagraph) {
    struct Case {
        const char* name;
        double x1, x2, y1;
        UInt64 index;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"below, under the last line", 0, 50, 70, 3, true},
        // The paragraph's rectangle spans it, its last line does not.
        {"below, wider than the last line", 0, 100, 70, 3, false},
        {"above, over the first line", 0, 100, 115, 0, true},
        // From the last line the distance would be 30, twice the spacing.
        {"above, spacing from the first line", 0, 100, 115, 3, true},
        {"overlapping the paragraph vertically", 0, 50, 105, 3, false},
        // Within 0.9 to 1.1 of the spacing 15 once there is one.
        {"spacing 13.5", 0, 50, 71.5, 3, true},
        {"spacing 13", 0, 50, 72, 3, false},
        {"spacing 16.5", 0, 50, 68.5, 3, true},
        {"spacing 17", 0, 50, 68, 3, false},
        {"not next to the paragraph's range", 0, 50, 70, 4, false},
    };
    for (const Case& c : cases) {
        BlockPtr para(StackPara({StackRun(1, 0, 100, 100), StackRun(2, 0, 50, 85)}));
        ASSERT_DOUBLE_EQ(static_cast<TPara&>(*para).m_line_spacing, 15.0);
        BlockPtr b(StackRun(c.index, c.x1, c.x2, c.y1));
        EXPECT_EQ(CanStackBlocks(*para, *b, 0), c.expected) << c.name;
    }
    // Without a spacing yet, a one-line paragraph takes any distance the
    // size allows.
    BlockPtr one(StackPara({StackRun(1, 0, 100, 100)}));
    BlockPtr far_below(StackRun(2, 0, 100, 65));
    EXPECT_TRUE(CanStackBlocks(*one, *far_below, 0));
    // The paragraph's mean size (15) against the new block's, measured in
    // the reference line's size (10).
    BlockPtr mixed(StackPara({StackRun(1, 0, 100, 100, 20), StackRun(2, 0, 50, 75)}));
    BlockPtr small(StackRun(3, 0, 50, 50, 6.5));
    BlockPtr near_mean(StackRun(3, 0, 50, 50, 9.5));
    EXPECT_FALSE(CanStackBlocks(*mixed, *small, 0));
    EXPECT_TRUE(CanStackBlocks(*mixed, *near_mean, 0));
    // A paragraph without lines has no reference line.
    TPara empty;
    EXPECT_FALSE(CanStackBlocks(empty, *far_below, kStackAnyOrder));
}

TEST(TextParaStackTest, TablesAreNeverStacked) {
    BlockPtr run(StackRun(1, 0, 100, 100));
    Table table;
    table.m_rect = Rect(0, 85, 100, 95);
    table.m_size = 10;
    table.m_first_index = table.m_last_index = 2;
    const std::list<Block*> none;
    EXPECT_FALSE(CanStackBlocks(*run, table, kStackAnyOrder));
    EXPECT_FALSE(CanStackBlocks(table, *run, kStackAnyOrder));
    EXPECT_EQ(run->JoinPara(&table, none, kStackAnyOrder), nullptr);
    EXPECT_EQ(table.JoinPara(run.get(), none, kStackAnyOrder), nullptr);
}

// What each class makes of a run or a line below it: a runs first line a
// line of its own, a given line is taken as it is, and a paragraph takes
// the new line at its end.
TEST(TextParaStackTest, JoinParaBuildsTheParagraph) {
    enum Kind { e_run, e_line, e_para };
    struct Case {
        const char* name;
        Kind a_kind;
        Kind b_kind;
    };
    const std::vector<Case> cases = {
        {"run and run", e_run, e_run},     {"run and line", e_run, e_line},   {"line and run", e_line, e_run},
        {"line and line", e_line, e_line}, {"paragraph and run", e_para, e_run}, {"paragraph and line", e_para, e_line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // a ends at content index 2 at y1 85; b is index 3 at y1 70.
        TRun* a_top = c.a_kind == e_para ? StackRun(1, 0, 100, 100) : nullptr;
        TRun* a_run = StackRun(2, 0, 100, 85);
        TRun* b_run = StackRun(3, 0, 100, 70, 12);
        BlockPtr a(c.a_kind == e_run ? static_cast<Block*>(a_run)
                   : c.a_kind == e_line ? static_cast<Block*>(StackLine(a_run))
                                        : static_cast<Block*>(StackPara({a_top, a_run})));
        BlockPtr b(c.b_kind == e_run ? static_cast<Block*>(b_run) : static_cast<Block*>(StackLine(b_run)));
        Block* const a_block = a.get();
        Block* const b_block = b.get();
        const std::list<Block*> layout = {a_block, b_block};

        Block* made = a->JoinPara(b.get(), layout, 0);
        ASSERT_NE(made, nullptr);
        (void)b.release();
        if (made != a_block) {
            (void)a.release();
            a.reset(made);
        }
        auto* para = dynamic_cast<TPara*>(made);
        ASSERT_NE(para, nullptr);
        if (c.a_kind == e_para) { EXPECT_EQ(made, a_block); }

        std::vector<std::vector<TRun*>> expected = {{a_run}, {b_run}};
        if (a_top) expected.insert(expected.begin(), std::vector<TRun*>{a_top});
        EXPECT_EQ(StackRunsByLine(para), expected);
        if (c.a_kind == e_line) { EXPECT_EQ(para->m_lines.front(), a_block); }
        if (c.b_kind == e_line) { EXPECT_EQ(para->m_lines.back(), b_block); }

        // The paragraph's summary comes from its lines.
        EXPECT_DOUBLE_EQ(para->m_rect.y1, 70);
        EXPECT_DOUBLE_EQ(para->m_rect.y2, a_top ? 110 : 95);
        EXPECT_DOUBLE_EQ(para->m_line_spacing, 15);
        EXPECT_EQ(para->m_first_index, a_top ? 1u : 2u);
        EXPECT_EQ(para->m_last_index, 3u);
    }
}

TEST(TextParaStackTest, RefusedStackingChangesNothing) {
    struct Case {
        const char* name;
        double b_y1;
        bool third_inside;  // a block lies within the union of a and b
    };
    const std::vector<Case> cases = {
        {"too far below", 30, false},
        {"a third block in between", 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun* top = StackRun(1, 0, 100, 100);
        TRun* mid = StackRun(2, 0, 100, 85);
        BlockPtr para(StackPara({top, mid}));
        BlockPtr line(StackLine(StackRun(3, 0, 100, c.b_y1)));
        BlockPtr run(StackRun(3, 0, 100, c.b_y1));
        BlockPtr line_a(StackLine(StackRun(2, 0, 100, 85)));
        BlockPtr run_a(StackRun(2, 0, 100, 85));
        // Between b's top (80) and a's bottom (85).
        BlockPtr third(StackRun(9, 40, 60, 80, 4));

        for (Block* a : {para.get(), line_a.get(), run_a.get()}) {
            for (Block* b : {line.get(), run.get()}) {
                std::list<Block*> layout = {a, b};
                if (c.third_inside) layout.push_back(third.get());
                EXPECT_EQ(a->JoinPara(b, layout, 0), nullptr);
            }
        }
        EXPECT_EQ(StackRunsByLine(para.get()), (std::vector<std::vector<TRun*>>{{top}, {mid}}));
        EXPECT_EQ(static_cast<TLine&>(*line).m_runs.size(), 1u);
        EXPECT_EQ(static_cast<TLine&>(*line_a).m_runs.size(), 1u);
        EXPECT_DOUBLE_EQ(para->m_rect.y1, 85);
        EXPECT_DOUBLE_EQ(static_cast<TPara&>(*para).m_line_spacing, 15);
    }
}

TEST(TextParaStackTest, JoinParaRefusesOtherKindsOfBlock) {
    BlockPtr run(StackRun(1, 0, 100, 100));
    BlockPtr line(StackLine(StackRun(1, 0, 100, 100)));
    BlockPtr para(StackPara({StackRun(1, 0, 100, 100)}));
    BlockPtr below_para(StackPara({StackRun(2, 0, 100, 85)}));
    TCell cell(0, 0, 0, 0, 0, RectRecord{Rect(0, 85, 100, 95), 0});
    cell.m_size = 10;
    cell.m_first_index = cell.m_last_index = 2;
    const std::list<Block*> none;
    for (Block* a : {run.get(), line.get(), para.get()}) {
        EXPECT_EQ(a->JoinPara(nullptr, none, kStackAnyOrder), nullptr);
        EXPECT_EQ(a->JoinPara(a, none, kStackAnyOrder), nullptr);
        EXPECT_EQ(a->JoinPara(below_para.get(), none, kStackAnyOrder), nullptr);
        EXPECT_EQ(a->JoinPara(&cell, none, kStackAnyOrder), nullptr);
    }
}

// Stacked line by line, the paragraph's spacing is the running value: the
// second sample counts once against the first's two.
TEST(TextParaStackTest, ThreeLineParagraphSpacing) {
    TRun* first = StackRun(1, 0, 100, 100);
    BlockPtr owner(first);
    const std::list<Block*> none;
    Block* para = first->JoinPara(StackRun(2, 0, 100, 85), none, 0);
    ASSERT_NE(para, nullptr);
    (void)owner.release();
    owner.reset(para);
    // 14 is within 0.9 to 1.1 of 15.
    BlockPtr third(StackRun(3, 0, 100, 71));
    ASSERT_EQ(para->JoinPara(third.get(), none, 0), para);
    (void)third.release();
    EXPECT_DOUBLE_EQ(static_cast<TPara*>(para)->m_line_spacing, (2 * 15.0 + 14.0) / 3);
    EXPECT_EQ(static_cast<TPara*>(para)->m_lines.size(), 3u);
}

// A block above the paragraph is measured from the first line but still
// appended as the last line.
TEST(TextParaStackTest, BlockAboveGoesAfterTheExistingLines) {
    TRun* top = StackRun(2, 0, 100, 100);
    TRun* mid = StackRun(3, 0, 100, 85);
    BlockPtr para(StackPara({top, mid}));
    TRun* above = StackRun(1, 0, 100, 115);
    BlockPtr holder(above);
    const std::list<Block*> none;
    ASSERT_EQ(para->JoinPara(above, none, 0), para.get());
    (void)holder.release();
    EXPECT_EQ(StackRunsByLine(para.get()), (std::vector<std::vector<TRun*>>{{top}, {mid}, {above}}));
    EXPECT_DOUBLE_EQ(para->m_rect.y2, 125);
    EXPECT_EQ(para->m_first_index, 1u);
}

}  // namespace
}  // namespace kzr::PDF
