// The table cell node.
#include "Layout/Tables/SimpleTableCell.h"

#include "Common/Exception.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableRow.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

namespace {
// The table of a parent row; a cell made elsewhere must be given its table.
SimpleTable& TableOfParent(iContentNodeBase& parent) {
    iContentNode* node = parent.AsContentNode();
    SimpleTable* table = nullptr;
    if (node && node->GetTypeId() == TypeId::kTableRow) table = static_cast<SimpleTableRow*>(node)->Table();
    if (!table) KZR_LAYOUT_ASSERT_FAIL("parent row of a table");
    return *table;
}
}  // namespace

SimpleTableCell::SimpleTableCell(iContentNodeBase& parent) : SimpleTableCell(parent, TableOfParent(parent)) {}

SimpleTableCell::SimpleTableCell(iContentNodeBase& parent, SimpleTable& table)
    : SimpleBox(parent), m_border(table.BoxBorderStore()), m_table(&table) {
    SetVerticalScalability(9);
}

SimpleTableCell::~SimpleTableCell() = default;

iContentNode* SimpleTableCell::CloneInto(iContentNode&, UInt32, const ChildPosition&) { KZR_TABLE_PENDING(); }
iMutableElement* SimpleTableCell::AsMutable(iMutableElement*, PaginationContext&) { KZR_TABLE_PENDING(); }
std::string SimpleTableCell::StructureTag() const { KZR_TABLE_PENDING(); }

UInt32 SimpleTableCell::VerticalSpan() const { return m_table->IsDefaultCell(this) ? 1 : VerticalRange().Size(); }
UInt32 SimpleTableCell::HorizontalSpan() const { return m_table->IsDefaultCell(this) ? 1 : HorizontalRange().Size(); }
TableRange2D SimpleTableCell::GetRange2D() const { return TableRange2D(HorizontalRange(), VerticalRange()); }

TableAxisRange SimpleTableCell::HorizontalRange() const { return m_table->FindCellHorzRange(m_row, *this); }
TableAxisRange SimpleTableCell::VerticalRange() const { return m_table->FindCellVertRange(m_column, *this); }

SimpleTableCell* SimpleTableCell::GetNeighbour(UInt8) { KZR_TABLE_PENDING(); }
std::vector<SimpleTableCell*> SimpleTableCell::GetNeighbours(UInt8) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableCell::MergeWith(SimpleTableCell&, Int32, double) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableCell::MergeWithRange(const TableRange2D&, Int32, double) { KZR_TABLE_PENDING(); }
void SimpleTableCell::CopyFormat(const SimpleTableCell&) { KZR_TABLE_PENDING(); }
const iParagraphStyle* SimpleTableCell::ParagraphStyle() const { return m_table->ParagraphStyle(); }
void SimpleTableCell::SetParagraphStyle(const iParagraphStyle* style) { m_table->SetParagraphStyle(style); }
void SimpleTableCell::SetWidthSpec(Int32, double) { KZR_TABLE_PENDING(); }
TableWidthSpec SimpleTableCell::WidthSpec() const { KZR_TABLE_PENDING(); }
void SimpleTableCell::SplitOrMergeCells(const TableRange2D& range) { m_table->SplitOrMergeCells(*this, range); }
void SimpleTableCell::FinalizeVMergedCell() { m_table->FinalizeVMergedCell(*this); }
SimpleTableCell* SimpleTableCell::MergeWithNeighbour(UInt8) { KZR_TABLE_PENDING(); }
SimpleTableRow* SimpleTableCell::RowNode() const { return m_table->GetRow(m_row); }

}  // namespace kzr::Layout
