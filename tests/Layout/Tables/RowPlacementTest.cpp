// Placing table rows into an area: rows stacked below each other and
// recorded in the table's shared state, the row tag and height signal, rows
// deferred to the next area, and header rows repeated at its top.
#include "Layout/Tables/MutableTableRow.h"

#include <gtest/gtest.h>

#include "Layout/Tables/RowPlacementFixture.h"

namespace kzr::Layout {
namespace {

using placement_test::AssertText;
using row_test::PlainTable;
using row_test::Records;
using row_test::RowPage;

TEST(RowPlacement, RowsStackBelowEachOtherAndAreRecorded) {
    RowPage page(2000, 5000, std::make_shared<PlainTable>(2, std::vector<Int32>{480, 600}));
    MutableTableRow* row = page.MakeRow();
    ASSERT_NE(row, nullptr);
    ResultBox& first = page.Place(*row);
    EXPECT_EQ(first.m_flags & ResultBox::OverStack, 0u);
    EXPECT_EQ(first.m_next, row);  // rows remain
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
    page.Keep(first);
    ResultBox& second = page.Place(*row);
    EXPECT_EQ(second.m_next, nullptr);  // the last row
    page.Keep(second);
    page.Finish();

    EXPECT_EQ(Records(*page.m_shared), (std::vector<std::pair<Int32, Int32>>{{0, 480}, {480, 1080}}));
    EXPECT_EQ(row->UsedHeight(), 1080);
    EXPECT_EQ(row->RowsPlaced(), 2u);
    // Each row's box reaches from the top of the area; cells sit at their
    // column's left edge below the rows before them, each in its own cell
    // tag inside the row's.
    const std::vector<std::string> expected = {
        "begin <<TR::0>>",    "begin <<TD::[0,0]>>", "r0c0@0,0",     "end <<TD::[0,0]>>",
        "begin <<TD::[1,0]>>", "r0c1@400,0",         "end <<TD::[1,0]>>", "{{RowHeight:480}}",
        "end <<TR::0>>",      "begin <<TR::1>>",     "begin <<TD::[0,1]>>", "r1c0@0,480",
        "end <<TD::[0,1]>>",  "begin <<TD::[1,1]>>", "r1c1@400,480", "end <<TD::[1,1]>>",
        "{{RowHeight:1080}}", "end <<TR::1>>",
    };
    EXPECT_EQ(page.m_recorder.m_log, expected);
}

// Rows of 400 in an area 1000 high. Whether a row fits is decided by its
// height setting before its cells are laid out.
struct RowDeferCase {
    const char* what;
    UInt32 row_flags;       // of the row tried
    UInt32 rows_before;     // rows placed before it in the area
    Int32 height;           // its height setting
    UInt32 vertical_flags;  // of the context
    UInt32 defer_index;
    bool deferred;
};

TEST(RowPlacement, DeferredRowsGoWholeToTheNextArea) {
    const RowDeferCase cases[] = {
        {"fits", 0, 0, 0, 0, 0, false},
        {"taller than the area", 0, 0, 1200, 0, 0, true},
        {"taller, forced placement", 0, 0, 1200, 0x100, 0, false},
        {"taller, forced first", 0, 0, 1200, PaginationContext::eForceFirst, 0, false},
        {"taller than what is left", 0, 1, 700, 0, 0, true},
        {"page break before, first in the area", RowFlags::kPageBreakBefore, 0, 0, 0, 0, false},
        {"page break before, after a row", RowFlags::kPageBreakBefore, 1, 0, 0, 0, true},
        {"defer index names the row", 0, 1, 0, 0, 1, true},
        {"defer index 0 never defers row 0", 0, 0, 0, 0, 0, false},
    };
    for (const RowDeferCase& c : cases) {
        auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{400, 400});
        table->m_heights[c.rows_before] = c.height;
        table->m_flags[c.rows_before] = c.row_flags;
        RowPage page(2000, 1000, table);
        page.m_context.m_flags[1] = c.vertical_flags;
        MutableTableRow* row = page.MakeRow();
        for (UInt32 i = 0; i < c.rows_before; ++i) page.Keep(page.Place(*row));
        row->SetDeferIndex(c.defer_index);
        const size_t records = page.m_shared->m_row_records.size();
        ResultBox& box = page.Place(*row);
        EXPECT_EQ(box.Has(ResultBox::OverStack), c.deferred) << c.what;
        if (c.deferred) {
            EXPECT_EQ(box.m_overstack, row) << c.what;
            EXPECT_EQ(box.m_next, nullptr) << c.what;
            EXPECT_EQ(row->CurrentRowIndex(), c.rows_before) << c.what;  // tried again next time
            EXPECT_EQ(page.m_shared->m_row_records.size(), records) << c.what;
            EXPECT_EQ(row->UsedHeight(), 0) << c.what;
            EXPECT_EQ(row->DeferIndex(), 0u) << c.what;
        } else {
            EXPECT_EQ(row->CurrentRowIndex(), c.rows_before + 1) << c.what;
            EXPECT_EQ(page.m_shared->m_row_records.size(), records + 1) << c.what;
        }
    }
}

TEST(RowPlacement, LastRowGrowsByTheCellBordersBeyondTheTableBorder) {
    struct Case {
        Int32 cell_border;
        Int32 table_border;
        Int32 height;
    };
    // Rows of 200 and 300; only the last row grows, and never shrinks.
    for (const Case& c : {Case{10, 4, 306}, Case{10, 20, 300}, Case{0, 0, 300}}) {
        auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{200, 300});
        for (UInt32 r = 0; r < 2; ++r) table->m_cell_bottom[{1, r}] = c.cell_border;
        table->m_bottom_border = c.table_border;
        RowPage page(2000, 5000, table);
        MutableTableRow* row = page.MakeRow();
        ResultBox& first = page.Place(*row);
        EXPECT_EQ(first.BlockExtent().Height(), 200) << c.cell_border << " " << c.table_border;
        page.Keep(first);
        ResultBox& last = page.Place(*row);
        EXPECT_EQ(last.BlockExtent().Height() - 200, c.height) << c.cell_border << " " << c.table_border;
        page.Keep(last);
    }
}

TEST(RowPlacement, CentredOrEndAlignedRowsReportHowMuchTheyOverhang) {
    // Two columns of 400 in an area 600 wide.
    const std::pair<UInt8, Int32> cases[] = {{1, 0}, {2, 200}, {3, 200}, {4, 0}};
    for (const auto& [justification, overhang] : cases) {
        auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{100});
        table->m_justification = justification;
        RowPage page(600, 1000, table);
        ResultBox& box = page.Place(*page.MakeRow());
        EXPECT_EQ(box.m_aux_value, overhang) << int(justification);
        page.Keep(box);
    }
}

TEST(RowPlacement, VerticallyMergedCellIsPlacedWithItsLastRowFromTheTopOfItsFirst) {
    // Column 0 holds one cell over rows 0 and 1 (600 high); column 1 a cell
    // of 200 in each row.
    auto table = std::make_shared<PlainTable>(2, std::vector<Int32>{200, 200});
    using namespace TableCellFlags;
    table->m_grid[{0, 0}] = kPresent | kVMerged | kVStart;
    table->m_grid[{0, 1}] = kPresent | kVMerged | kVEnd;
    table->m_sources.push_back(std::make_unique<row_test::SizedSource>("r0c0", 380, 600));
    table->m_content[{0, 0}] = table->m_content[{0, 1}] = table->m_sources.back().get();
    RowPage page(2000, 5000, table);
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    ResultBox& second = page.Place(*row);
    EXPECT_EQ(second.BlockExtent().Height(), 600);
    page.Keep(second);
    page.Finish();
    EXPECT_EQ(Records(*page.m_shared), (std::vector<std::pair<Int32, Int32>>{{0, 200}, {200, 600}}));
    EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c1@400,0", "r0c0@0,0", "r1c1@400,200"}));
}

TEST(RowPlacement, RowsWithoutCellsTakeTheirHeightSetting) {
    auto table = std::make_shared<PlainTable>(0, std::vector<Int32>{0, 0});
    table->m_heights = {300, 200};
    RowPage page(1000, 1000, table);
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    page.Keep(page.Place(*row));
    EXPECT_EQ(Records(*page.m_shared), (std::vector<std::pair<Int32, Int32>>{{0, 300}, {300, 500}}));
}

TEST(RowPlacement, CellsSitInTheirColumnsInsideTheSpacing) {
    // Three columns of 400 with a cell spacing of 40: half of it between
    // cells, all of it at the table's outer edges. Right to left, column 0
    // is on the right and the cells are visited from the last column.
    const std::pair<bool, std::vector<std::string>> cases[] = {
        {false, {"r0c0@40,0", "r0c1@420,0", "r0c2@820,0"}},
        {true, {"r0c2@40,0", "r0c1@420,0", "r0c0@820,0"}},
    };
    for (const auto& [right_to_left, expected] : cases) {
        auto table = std::make_shared<PlainTable>(3, std::vector<Int32>{100});
        table->m_spacing = 40;
        table->m_right_to_left = right_to_left;
        RowPage page(2000, 1000, table);
        page.Keep(page.Place(*page.MakeRow()));
        page.Finish();
        EXPECT_EQ(page.Cells(), expected) << right_to_left;
    }
}

TEST(RowPlacement, TagNamesTheRowAndItsSpacerColumns) {
    PlainTable table(4, {100, 100, 100, 100});
    EXPECT_EQ(RowTagText(table, 3), "<<TR::3>>");
    table.m_spacers[{0, 3}] = true;
    table.m_grid.erase({2, 3});
    EXPECT_EQ(RowTagText(table, 3), "<<TR::3>>{spacer_cols:[0;2;]}");
}

TEST(RowPlacement, HeaderRowsRepeatAtTheTopOfTheNextArea) {
    // Rows of 300 in areas of 1000: two header rows, then body rows. The
    // next area is the next page, or the next column of the same page.
    for (bool next_page : {true, false}) {
        auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{300, 300, 300, 300, 300});
        table->m_flags[0] = table->m_flags[1] = RowFlags::kRepeatedHeader;
        table->m_heights.assign(5, 300);
        RowPage page(1000, 1000, table);
        MutableTableRow* row = page.MakeRow();
        ASSERT_EQ(row->HeaderRows(), 2u);
        for (int i = 0; i < 3; ++i) page.Keep(page.Place(*row));
        ResultBox& full = page.Place(*row);  // row 3 does not fit below 900
        ASSERT_TRUE(full.Has(ResultBox::OverStack));
        page.Drop(full);
        if (next_page) page.NextArea();
        page.m_shared->m_row_records.Clear();
        ResultBox& next = page.Place(*row);
        EXPECT_FALSE(next.Has(ResultBox::OverStack)) << next_page;
        page.Keep(next);
        page.Finish();
        EXPECT_EQ(Records(*page.m_shared), (std::vector<std::pair<Int32, Int32>>{{0, 300}, {300, 600}, {600, 900}}))
            << next_page;
        EXPECT_EQ(page.m_shared->m_header_records, 2u) << next_page;
        EXPECT_EQ(row->RowsPlaced(), 3) << next_page;
        // Rows 0 and 1 again, then row 3 below them.
        const std::vector<std::string> expected = {"r0c0@0,0", "r1c0@0,300", "r2c0@0,600",
                                                   "r0c0@0,0", "r1c0@0,300", "r3c0@0,600"};
        EXPECT_EQ(page.Cells(), expected) << next_page;
        // The repeats are artifacts: tagged output reads each header once.
        std::vector<std::string> rows;
        for (const std::string& s : page.m_recorder.m_log) {
            if (s.rfind("begin <<TR::", 0) == 0) rows.push_back(s.substr(6));
            if (s.rfind("begin <<Decorative::", 0) == 0) rows.push_back("artifact");
            if (s.rfind("end <<Decorative::", 0) == 0) rows.push_back("/artifact");
        }
        const std::vector<std::string> tags = {"<<TR::0>>", "<<TR::1>>", "<<TR::2>>", "artifact", "<<TR::0>>",
                                               "/artifact", "artifact", "<<TR::1>>", "/artifact", "<<TR::3>>"};
        EXPECT_EQ(rows, tags) << next_page;
    }
}

TEST(RowPlacement, HeaderRowKeptWithTheNextRepeatsAlone) {
    // The last header row keeps with the next: repeated, it still comes
    // alone, and the body row follows it once.
    auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{300, 300, 300, 300});
    table->m_flags[0] = RowFlags::kRepeatedHeader | RowFlags::kKeepWithNext;
    table->m_heights.assign(4, 300);
    RowPage page(1000, 1000, table);
    MutableTableRow* row = page.MakeRow();
    for (int i = 0; i < 2; ++i) page.Keep(page.Place(*row));  // rows 0 and 1 together, then row 2
    ResultBox& full = page.Place(*row);
    ASSERT_TRUE(full.Has(ResultBox::OverStack));
    page.Drop(full);
    page.NextArea();  // the table goes on below other content
    page.m_shared->m_row_records.Clear();
    page.Keep(page.Place(*row));
    page.Finish();
    EXPECT_EQ(Records(*page.m_shared), (std::vector<std::pair<Int32, Int32>>{{0, 300}, {300, 600}}));
    EXPECT_EQ(row->CurrentRowIndex(), 4u);
    const std::vector<std::string> expected = {"r0c0@0,0", "r1c0@0,300", "r2c0@0,600", "r0c0@0,0", "r3c0@0,300"};
    EXPECT_EQ(page.Cells(), expected);
}

TEST(RowPlacement, HeaderRowsGoWithTheRowThatDoesNotFitAfterThem) {
    // A header of 600 fits the area of 1000, the body row of 500 only
    // without it: the area keeps nothing of the table, so that the next one
    // can take the row first, instead of a lone header in every area.
    auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{600, 500});
    table->m_flags[0] = RowFlags::kRepeatedHeader;
    table->m_heights = {600, 500};
    RowPage page(1000, 1000, table);
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    page.Drop(page.Place(*row));  // row 1 does not fit below the header
    page.NextArea();
    page.m_shared->m_row_records.Clear();
    ResultBox& again = page.Place(*row);
    EXPECT_TRUE(again.Has(ResultBox::OverStack));
    EXPECT_EQ(again.BlockExtent().Height(), 0);
    EXPECT_EQ(page.m_shared->m_row_records.size(), 0u);
    EXPECT_EQ(page.m_shared->m_header_records, 0u);
    EXPECT_EQ(row->RowsPlaced(), 0);
    EXPECT_EQ(row->UsedHeight(), 0);
    page.Keep(again);
    page.Finish();
    EXPECT_EQ(page.Cells(), (std::vector<std::string>{"r0c0@0,0"}));  // the second area shows no header
}

TEST(RowPlacement, HeaderRowsAreDroppedWhereTheyFillTheArea) {
    auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{600, 600, 300});
    table->m_flags[0] = RowFlags::kRepeatedHeader;
    table->m_heights = {600, 600, 300};
    RowPage page(1000, 1000, table);
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    page.Drop(page.Place(*row));  // row 1 goes to the next area
    page.NextArea();
    page.m_shared->m_row_records.Clear();
    page.m_context.m_available.m_extent[eDownDir] = 600;  // the header alone fills it
    ResultBox& next = page.Place(*row);
    EXPECT_FALSE(next.Has(ResultBox::OverStack));
    EXPECT_EQ(Records(*page.m_shared), (std::vector<std::pair<Int32, Int32>>{{0, 600}}));
    EXPECT_EQ(page.m_shared->m_header_records, 0u);
    EXPECT_EQ(row->CurrentRowIndex(), 2u);
}

TEST(RowPlacement, TableInsideATableRepeatsNoHeaderRows) {
    auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{100, 100});
    table->m_flags[0] = RowFlags::kRepeatedHeader;
    RowPage page(1000, 1000, table);
    page.m_context.m_flags[0] = RowContextBits::kInsideTable;
    EXPECT_EQ(page.MakeRow()->HeaderRows(), 0u);
}

TEST(RowPlacement, BrokenCallsAreRefused) {
    auto table = std::make_shared<PlainTable>(1, std::vector<Int32>{100});
    RowPage page(1000, 1000, table);
    MutableTableRow* row = page.MakeRow();
    page.Keep(page.Place(*row));
    EXPECT_EQ(AssertText([&] { page.Place(*row); }), "m_current_row < m_table.NumRows()");
    page.DropLast();

    ResultBox a(page.m_root);
    row->SaveChildBox(a, 2);
    ResultBox b(page.m_root);
    EXPECT_EQ(AssertText([&] { row->SaveChildBox(b, 2); }), "!m_saved_elements[index].m_box.IsValid()");
    EXPECT_EQ(AssertText([&] { row->GetSavedChild(1); }), "m_saved_elements[index].m_box.IsValid()");
    EXPECT_EQ(AssertText([&] { row->GetSavedChild(7); }), "m_saved_elements[index].m_box.IsValid()");
    b.DiscardPendingContent();

    ResultBox c(page.m_root);
    EXPECT_EQ(AssertText([&] { row->HandleOOBContent(page.m_context, page.m_root, c, 0); }),
              "(child.HasOverstackNext())");
}

}  // namespace
}  // namespace kzr::Layout
