// A table cell holding a float in layout mode 1, through the whole
// pagination: the row places the cell with floats of its own, so the float
// stands at the cell's corner and not at the page's.
#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

TEST(RowCellFloats, CellFloatStandsAtTheCellsCornerInLayoutModeOne) {
    for (bool mode_one : {false, true}) {
        SimpleFlowDocument document;
        if (mode_one) document.BeginLayoutMode1();
        SetUpPage(document, 300, 300, 20);
        StyleHandle style = SerifStyle(document, 10);
        auto* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
        ASSERT_NE(table, nullptr);
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        ASSERT_NE(row, nullptr);
        for (UInt32 c = 0; c < 2; ++c) {
            SimpleTableCell* cell = row->AddChild<SimpleTableCell>(ChildPosition::End(), *table);
            ASSERT_NE(cell, nullptr);
            table->PlaceSingleCell(0, c, *cell, TableWidthSpec{TableWidthSpec::ePoints, 100});
            if (c == 1) {
                // A 40 x 30 pt float at the start of its area, above the cell's text.
                ASSERT_NE(AddContentAreaFloat(*cell, eContentAlignmentBegin, 40, 30), nullptr);
            }
            cell->AddParagraph(style, ChildPosition::End())->InsertTextRun("cell text", style, ChildPosition::End());
        }
        for (UInt32 c = 0; c < 2; ++c) table->SetColumnWidth(c, TableWidthSpec::ePoints, 100);
        PageTextRecorder recorder;
        ASSERT_TRUE(PaginateWithBuiltInFonts(document, recorder)) << mode_one;
        ASSERT_EQ(recorder.m_rects.size(), 1u) << mode_one;
        // The second column starts 100 pt into the content area (20 pt in).
        const Int32 expected_x = mode_one ? (20 + 100) * 40 : 20 * 40;
        EXPECT_EQ(recorder.m_rects[0].x, expected_x) << mode_one;
        EXPECT_EQ(recorder.m_rects[0].width, 40 * 40) << mode_one;
    }
}

}  // namespace
}  // namespace kzr::Layout
