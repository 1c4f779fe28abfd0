// The table row node.
#include "Layout/Tables/SimpleTableRow.h"

#include "Common/Exception.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

SimpleTableRow::SimpleTableRow(iContentNodeBase& parent, SimpleTable* table, UInt32 index)
    : iTableRow(parent), m_table(table), m_row_index(index) {}

SimpleTableRow::~SimpleTableRow() = default;

iContentNode* SimpleTableRow::CloneInto(iContentNode&, UInt32, const ChildPosition&) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::AddCell(Int32, double) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::InsertCell(const ChildPosition&, Int32, double) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::AddDefaultCell(UInt32) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::AddHMergedCell(UInt32, Int32, double) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::BeginHMergedCell(Int32, double) { KZR_TABLE_PENDING(); }
void SimpleTableRow::ContinueHMergedCell() { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::AddVMergedCell(UInt32, UInt32, Int32, double) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::BeginVMergedCell(UInt32, Int32, double) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::FinalizeVMergedCell(UInt32) { KZR_TABLE_PENDING(); }
SimpleTableCell* SimpleTableRow::GetCell(UInt32) { KZR_TABLE_PENDING(); }
const SimpleTableCell* SimpleTableRow::GetCell(UInt32) const { KZR_TABLE_PENDING(); }
const SimpleTableCell* SimpleTableRow::FindCell(UInt32) const { KZR_TABLE_PENDING(); }
void SimpleTableRow::CopyFormat(const iTableRow&) { KZR_TABLE_PENDING(); }
UInt32 SimpleTableRow::NumColumns() { KZR_TABLE_PENDING(); }
UInt32 SimpleTableRow::NumColumns() const { KZR_TABLE_PENDING(); }
double SimpleTableRow::Height() const { KZR_TABLE_PENDING(); }
void SimpleTableRow::SetHeight(double) { KZR_TABLE_PENDING(); }
SimpleTableStyle& SimpleTableRow::Style() { KZR_TABLE_PENDING(); }
const SimpleTableStyle& SimpleTableRow::Style() const { KZR_TABLE_PENDING(); }
void SimpleTableRow::EnsureNumColumns(UInt32) { KZR_TABLE_PENDING(); }
iMutableElement* SimpleTableRow::AsMutable(iMutableElement*, PaginationContext&) { KZR_TABLE_PENDING(); }
void SimpleTableRow::MoveToTable(SimpleTable*) { KZR_TABLE_PENDING(); }

}  // namespace kzr::Layout
