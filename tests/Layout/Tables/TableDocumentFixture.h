#pragma once
// Tables in a real flow document: a table of the given size in the current
// section, every position a placeholder until a test asks for its cell.
#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

class TableDocumentFixture : public ::testing::Test {
protected:
    SimpleTable& MakeTable(UInt32 columns, UInt32 rows) {
        SimpleTable* table = m_document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
        table->SetNumColumns(columns);
        table->SetNumRows(rows);
        return *table;
    }

    SimpleFlowDocument m_document;
};

}  // namespace kzr::Layout
