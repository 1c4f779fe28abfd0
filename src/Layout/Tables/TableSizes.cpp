// Row heights and column widths of a table.
#include <algorithm>

#include "Common/Exception.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"

// Bodies still to be written: each raises LayoutException naming itself.
#define KZR_TABLE_PENDING() KZR_THROW(::kzr::Layout::LayoutException, "false", "%s is not built yet", KZR_FUNCTION)

namespace kzr::Layout {

double SimpleTable::RowHeight(UInt32) const { KZR_TABLE_PENDING(); }
void SimpleTable::DistributeRows(UInt32, UInt32, double) { KZR_TABLE_PENDING(); }
void SimpleTable::SetPreferredWidth(Int32, double) { KZR_TABLE_PENDING(); }
void SimpleTable::SetColumnWidth(UInt32, Int32, double) { KZR_TABLE_PENDING(); }
void SimpleTable::DistributeColumns(UInt32, UInt32, double) { KZR_TABLE_PENDING(); }
TableWidthSpec SimpleTable::PreferredWidth() const { KZR_TABLE_PENDING(); }
TableWidthSpec SimpleTable::ColumnWidth(UInt32) const { KZR_TABLE_PENDING(); }
void SimpleTable::SetDefaultColumnWidth(double) { KZR_TABLE_PENDING(); }
double SimpleTable::DefaultColumnWidth() const { KZR_TABLE_PENDING(); }
void SimpleTable::SetDefaultRowHeight(double) { KZR_TABLE_PENDING(); }
double SimpleTable::DefaultRowHeight() const { KZR_TABLE_PENDING(); }

// The grid operations call this for every cell they record.
void SimpleTable::MergeWidthSpec(const SimpleTableCell& cell, bool spanning, Int32 kind, double value) {
    if (spanning) {
        if (kind != TableWidthSpec::eAuto) m_spanning_widths[&cell] = TableWidthSpec{kind, value};
        return;
    }
    const UInt32 column = cell.Column();
    if (column >= m_sizes_x.size()) return;
    TableWidthSpec& current = m_sizes_x[column];
    switch (current.m_kind) {
    case TableWidthSpec::eAuto: current = TableWidthSpec{kind, value}; break;
    case TableWidthSpec::ePercent:
        if (kind == TableWidthSpec::ePercent) current.m_value = std::max(current.m_value, value);
        break;
    case TableWidthSpec::ePoints:
        if (kind == TableWidthSpec::ePercent) {
            current = TableWidthSpec{kind, value};
        } else if (kind == TableWidthSpec::ePoints) {
            current.m_value = std::max(current.m_value, value);
        }
        break;
    default: break;
    }
}

const TableWidthSpec* SimpleTable::SpanningCellWidth(const SimpleTableCell& cell) const {
    auto found = m_spanning_widths.find(&cell);
    return found == m_spanning_widths.end() ? nullptr : &found->second;
}

}  // namespace kzr::Layout
