// What a row working copy made for a table node reads of it: the grid, the
// header rows, spacer cells in the row's tag and the table style's
// justification, spacing and bottom border.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/TableRowCells.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/RowPlacementFixture.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

using row_test::PlainTable;
using row_test::RowPage;

struct RowReaderPage {
    RowReaderPage() : m_context(m_core) {
        m_core.m_pools = &m_pools;
        m_table = m_document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
        m_table->SetNumColumns(3);
        m_table->SetNumRows(2);
    }
    MutableTableRow* MakeRow() { return MutableTableRow::Make(m_context, *m_table, std::make_shared<SharedTableContext>()); }

    SimpleFlowDocument m_document;
    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context;
    SimpleTable* m_table = nullptr;
};

// Each cell box is tagged as its cell: header cells by the row's header
// flag, spans in the trailer.
TEST(RowTableReader, TagsEachCellAtItsPosition) {
    SimpleFlowDocument document;
    SimpleTable* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    for (UInt32 y = 0; y < 2; ++y) {
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        for (UInt32 x = 0; x < 3; ++x) row->AddCell(0, 0.0);
    }
    table->GetRow(0)->SetRowFlag(RowFlag::kHeaderRow);
    table->GetCell(1, 1)->MergeWithRange(TableRange2D(1, 2, 1, 1), 0, 0.0);
    PoolManagerSet pools;
    PaginationContextCore core;
    core.m_pools = &pools;
    PaginationContext context(core);
    MutableTableRow* row = MutableTableRow::Make(context, *table, std::make_shared<SharedTableContext>());
    ASSERT_NE(row, nullptr);
    const iRowPlacementTable& reader = row->Reader();
    EXPECT_EQ(reader.CellStructureTag(0, 0), "<<TH::[0,0]>>");
    EXPECT_EQ(reader.CellStructureTag(2, 0), "<<TH::[2,0]>>");
    EXPECT_EQ(reader.CellStructureTag(0, 1), "<<TD::[0,1]>>");
    EXPECT_EQ(reader.CellStructureTag(1, 1), "<<TD::[1,1]>>{cs:2,rs:1}");
}

// Every column of a row is either a tagged cell of that row or listed as a
// spacer: so the tagged output gets one cell element per column.
TEST(RowTableReader, ARowListsEveryColumnWithoutATaggedCell) {
    SimpleFlowDocument document;
    SimpleTable* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    for (UInt32 y = 0; y < 4; ++y) {
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        for (UInt32 x = 0; x < 3; ++x) row->AddCell(0, 0.0);
    }
    table->GetCell(1, 0)->MergeWithRange(TableRange2D(1, 2, 0, 1), 0, 0.0);  // columns 1 and 2
    table->GetCell(0, 1)->MergeWithRange(TableRange2D(0, 1, 1, 2), 0, 0.0);  // rows 1 and 2
    table->GetCell(2, 2)->SetSpacer(true);
    table->SetNumColumns(4);  // column 3 holds the filler cell
    PoolManagerSet pools;
    PaginationContextCore core;
    core.m_pools = &pools;
    PaginationContext context(core);
    MutableTableRow* row = MutableTableRow::Make(context, *table, std::make_shared<SharedTableContext>());
    ASSERT_NE(row, nullptr);
    const iRowPlacementTable& reader = row->Reader();
    ASSERT_NE(reader.GridFlags(3, 0), 0u);
    const char* const expected[] = {
        "<<TR::0>>{spacer_cols:[2;3;]}",  // covered by the merge from column 1
        "<<TR::1>>{spacer_cols:[0;3;]}",  // the vertical merge is tagged in its last row
        "<<TR::2>>{spacer_cols:[2;3;]}",  // a spacer cell
        "<<TR::3>>{spacer_cols:[3;]}",
    };
    for (UInt32 y = 0; y < 4; ++y) EXPECT_EQ(RowTagText(reader, y), expected[y]) << y;
    EXPECT_EQ(reader.CellStructureTag(0, 2), "<<TD::[0,1]>>{cs:1,rs:2}");
    EXPECT_EQ(reader.CellStructureTag(1, 0), "<<TD::[1,0]>>{cs:2,rs:1}");
}

TEST(RowTableReader, ReadsTheTableNode) {
    RowReaderPage page;
    SimpleTable& table = *page.m_table;
    table.GetRow(0)->SetRowFlags(RowFlags::kRepeatedHeader);
    table.GetCell(1, 1)->SetSpacer(true);
    table.TableStyle().SetCellSpacing(2.5);
    iBorder& bottom = table.TableStyle().GetOuterBorderForWrite(eDownDir);
    bottom.SetStyle(2);
    bottom.SetThickness(4);

    MutableTableRow* row = page.MakeRow();
    ASSERT_NE(row, nullptr);
    const iRowPlacementTable& reader = row->Reader();
    EXPECT_EQ(reader.RowCount(), 2u);
    EXPECT_EQ(reader.ColumnCount(), 3u);
    EXPECT_EQ(row->HeaderRows(), 1u);
    EXPECT_NE(reader.GridFlags(2, 1) & TableCellFlags::kPresent, 0u);
    EXPECT_EQ(reader.GridFlags(3, 1), 0u);  // past the grid
    // The spacer cell and the table's filler cell get no tag of their own.
    EXPECT_EQ(RowTagText(reader, 1), "<<TR::1>>{spacer_cols:[0;1;2;]}");
    EXPECT_EQ(RowTagText(reader, 0), "<<TR::0>>{spacer_cols:[0;1;2;]}");
    // Positions of the table's filler cell and past the grid get no cell tag.
    EXPECT_EQ(reader.CellStructureTag(2, 1), "");
    EXPECT_EQ(reader.CellStructureTag(3, 1), "");
    EXPECT_EQ(reader.CellSpacingUnits(), 100);
    EXPECT_EQ(reader.BottomBorderWidth(), 20);  // style 2 draws five times the thickness

    // Right to left, start and end justification swap, and so do 4 and 5.
    const std::pair<UInt8, UInt8> swaps[] = {{1, 3}, {2, 2}, {3, 1}, {4, 5}, {5, 4}};
    table.SetRightToLeft(true);
    for (const auto& [given, read] : swaps) {
        table.TableStyle().SetHorizontalJustification(given);
        EXPECT_EQ(reader.HorizontalJustification(), read) << int(given);
        EXPECT_TRUE(reader.RightToLeft());
    }
    table.SetRightToLeft(false);
    table.TableStyle().SetHorizontalJustification(3);
    EXPECT_EQ(reader.HorizontalJustification(), 3);
}

TEST(RowTableReader, CellContentAndItsText) {
    RowReaderPage page;
    SimpleTable& table = *page.m_table;
    SimpleTableCell* empty = table.GetCell(0, 0);
    SimpleTableCell* with_text = table.GetCell(2, 1);
    SimpleParagraph* paragraph = with_text->AddChild<SimpleParagraph>(ChildPosition::End());
    paragraph->InsertTextRun("cell", page.m_document.StyleManager().NewTextStyle(), ChildPosition::End());
    with_text->AddChild<SimpleParagraph>(ChildPosition::End());
    empty->AddChild<SimpleParagraph>(ChildPosition::End());

    MutableTableRow* row = page.MakeRow();
    const iRowPlacementTable& reader = row->Reader();
    EXPECT_TRUE(reader.CellHoldsText(2, 1));
    EXPECT_FALSE(reader.CellHoldsText(0, 0));  // a paragraph without runs
    EXPECT_FALSE(reader.CellHoldsText(9, 9));
    EXPECT_EQ(reader.CellContent(2, 1), paragraph);
    EXPECT_EQ(reader.CellContent(9, 9), nullptr);
}

// Cells spanning columns get one box at their first column, as wide as
// their columns less the spacing insets, and the cell after a span starts
// at the column past it, in either direction.
TEST(RowTableReader, CellBoxesOfCellsSpanningColumns) {
    for (const bool right_to_left : {false, true}) {
        SCOPED_TRACE(right_to_left ? "right to left" : "left to right");
        SimpleFlowDocument document;
        SimpleTable* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
        SimpleTableRow* cells = table->AddRow(ChildPosition::End());
        for (UInt32 x = 0; x < 6; ++x) cells->AddCell(0, 0.0);
        table->GetCell(1, 0)->MergeWithRange(TableRange2D(1, 3, 0, 1), 0, 0.0);  // columns 1 to 3
        table->GetCell(4, 0)->MergeWithRange(TableRange2D(4, 2, 0, 1), 0, 0.0);  // to the last column
        table->TableStyle().SetCellSpacing(2.5);                                  // insets of 50 and 100
        table->SetRightToLeft(right_to_left);
        for (UInt32 x : {0u, 1u, 4u}) table->GetCell(x, 0)->AddChild<SimpleParagraph>(ChildPosition::End());

        RowPage page(20000, 10000, std::make_shared<PlainTable>(6, std::vector<Int32>{}));
        page.m_shared->m_column_widths.Resize(6);
        const Int32 widths[6] = {400, 800, 1200, 1600, 2000, 2400};
        for (UInt32 c = 0; c < 6; ++c) page.m_shared->m_column_widths[c] = widths[c];
        MutableTableRow* row = MutableTableRow::Make(page.m_context, *table, page.m_shared);
        ASSERT_NE(row, nullptr);
        page.Keep(page.Place(*row));
        page.Finish();
        EXPECT_EQ(row->CellBox(0)->CurrentSize().m_right, 400 - 150);
        EXPECT_EQ(row->CellBox(1)->CurrentSize().m_right, 800 + 1200 + 1600 - 100);
        EXPECT_EQ(row->CellBox(4)->CurrentSize().m_right, 2000 + 2400 - 150);
        EXPECT_EQ(RowTagText(row->Reader(), 0), "<<TR::0>>{spacer_cols:[2;3;5;]}");
        // One box per cell, in placing order.
        std::vector<std::string> placed;
        for (const std::string& entry : page.m_recorder.m_log)
            if (entry.rfind("begin <<TD", 0) == 0) placed.push_back(entry.substr(6));
        std::vector<std::string> expected = {"<<TD::[0,0]>>", "<<TD::[1,0]>>{cs:3,rs:1}", "<<TD::[4,0]>>{cs:2,rs:1}"};
        if (right_to_left) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(placed, expected);
    }
}

}  // namespace
}  // namespace kzr::Layout
