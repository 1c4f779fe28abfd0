#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

TEST(TableGrid, PlaceholdersBecomeCellsOnFirstLookup) {
    SimpleFlowDocument document;
    SimpleTable* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    ASSERT_NE(table, nullptr);
    table->SetNumColumns(2);
    table->SetNumRows(3);
    const SimpleTable& read = *table;
    EXPECT_EQ(read.GetCell(1, 2), table->DefaultCell());
    SimpleTableCell* cell = table->GetCell(1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(cell, table->DefaultCell());
    EXPECT_EQ(cell->Column(), 1u);
    EXPECT_EQ(cell->Row(), 2u);
    EXPECT_EQ(table->GetRow(2)->LastChild(), cell);
    EXPECT_EQ(table->GetCell(1, 2), cell);
}

}  // namespace
}  // namespace kzr::Layout
