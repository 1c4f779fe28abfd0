// A table row's cells before placement: which pass lays out which cell,
// widths less the spacing, left edges, merges and the link order.
#include "Layout/Paginate/TableRowCells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzr::Layout {
namespace {

using namespace TableCellFlags;

// Runs hand-made table rows through the preparation step and compares whole results: which pass
// takes a cell, where it lies, how wide it is and in what order cells are linked. RowCellsText
// joins the prepared cells in list order, so a wrong order, edge, width or placeholder shows in a
// single string comparison; "1&@1000+0" is cell 1 as a placeholder at 1000 with width 0.
std::string RowCellsText(const std::vector<PreparedCell>& cells) {
    std::string out;
    for (const PreparedCell& c : cells) {
        if (!out.empty()) out += " ";
        out += std::to_string(c.m_index) + (c.m_placeholder ? "&" : "") + "@" + std::to_string(c.m_left) + "+" +
               std::to_string(c.m_box_width);
    }
    return out;
}

TEST(TableRowCells, PassesLayOutTheirCells) {
    struct Case {
        UInt32 flags;
        bool pass1, pass2, pass3;
    };
    // An unmerged cell belongs to pass 1 alone. In a vertical merge the first cell is laid out in
    // pass 2, a middle one in passes 2 and 3, the last in passes 1 and 3.
    const Case cases[] = {
        {kPresent, true, false, false},
        {kPresent | kVMerged | kVStart, false, true, false},  // a merge that starts here waits for pass 2
        {kPresent | kVMerged, false, true, true},
        {kPresent | kVMerged | kVEnd, true, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PassLaysOutCell(c.flags, 1), c.pass1) << c.flags;
        EXPECT_EQ(PassLaysOutCell(c.flags, 2), c.pass2) << c.flags;
        EXPECT_EQ(PassLaysOutCell(c.flags, 3), c.pass3) << c.flags;
    }
    // With 0 in the middle, only true and false together spare the row its preparation; changing
    // either one brings it back.
    EXPECT_FALSE(RowNeedsCellPreparation(true, 0, false));
    EXPECT_TRUE(RowNeedsCellPreparation(true, 0, true));
    EXPECT_TRUE(RowNeedsCellPreparation(false, 0, false));
}

TEST(TableRowCells, WidthsEdgesMergesAndDirection) {
    struct Case {
        const char* name;
        std::vector<RowCell> cells;
        UInt32 pass;
        Int32 spacing;
        bool rtl;
        UInt32 row_count;
        const char* expected;
    };
    // An outer edge of the row costs the full spacing, an inner edge half of it. The first case
    // gives 2500 - 100 - 50 = 2350, then a left edge of 2500 + 50 and a width of 1000 - 50 - 50 =
    // 900, because spans 3 + 1 stay below the row count 5. A cell of 60 with two outer edges would
    // come to -140, so its width is held at 2.
    const Case cases[] = {
        // 1000 + 1000 + 500 spanned, spacing 100, not the row's end.
        {"spanning first cell", {{kPresent, 2500, 3}, {kPresent, 1000, 1}}, 1, 100, false, 5, "0@100+2350 1@2550+900"},
        {"last cell takes the full spacing", {{kPresent, 1000, 1}, {kPresent, 1000, 1}}, 1, 100, false, 2,
         "0@100+850 1@1050+850"},
        {"narrower than its spacing", {{kPresent, 60, 1}}, 1, 100, false, 1, "0@100+2"},
        {"missing cell ends the walk", {{kPresent, 1000, 1}, {0, 1000, 1}, {kPresent, 1000, 1}}, 1, 0, false, 3,
         "0@0+1000"},
        {"cells after a merge's first are not prepared",
         {{kPresent | kHStart | kHMerged, 2000, 2}, {kPresent | kHMerged | kHEnd, 0, 0}, {kPresent, 1000, 1}}, 1, 0,
         false, 3, "0@0+2000 2@2000+1000"},
        {"right to left: the last cell at 0", {{kPresent, 1000, 1}, {kPresent, 3000, 1}}, 1, 0, true, 2,
         "1@0+3000 0@3000+1000"},
        {"right to left goes on past a gap", {{kPresent, 1000, 1}, {0, 0, 1}, {kPresent, 500, 1}}, 1, 0, true, 3,
         "2@0+500 0@500+1000"},
        {"merge start waits: placeholder", {{kPresent, 1000, 1}, {kPresent | kVMerged | kVStart, 2000, 1}}, 1, 0,
         false, 2, "0@0+1000 1&@1000+0"},
        {"pass 2 lays out the merge start", {{kPresent, 1000, 1}, {kPresent | kVMerged | kVStart, 2000, 1}}, 2, 0,
         false, 2, "1@1000+2000"},
    };
    for (const Case& c : cases) {
        const std::vector<PreparedCell> got = PrepareRowCells(c.cells, {}, c.pass, c.spacing, c.rtl, c.row_count);
        EXPECT_EQ(RowCellsText(got), c.expected) << c.name;
    }
}

TEST(TableRowCells, LinkOrderByLevelThenIndex) {
    std::vector<PreparedCell> prepared(4);
    const UInt32 index[] = {3, 0, 2, 1};
    const UInt8 level[] = {0, 1, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        prepared[i].m_index = index[i];
        prepared[i].m_level = level[i];
    }
    const std::vector<PlacedCellKey> order = RowLinkOrder(prepared);
    // Keys are {index, level}. Level sorts first, so cells 2 and 3 come before 0 and 1.
    const std::vector<PlacedCellKey> expected = {{2, 0}, {3, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(order, expected);
    // Against the previous pass: cell 3 was not there at its position, and
    // the list is shorter than this one.
    EXPECT_EQ(CellsWithoutPreviousContent(order, {{2, 0}, {1, 0}, {0, 1}}), (std::vector<UInt32>{3, 1}));
    EXPECT_TRUE(CellsWithoutPreviousContent(order, order).empty());
}

}  // namespace
}  // namespace kzr::Layout
