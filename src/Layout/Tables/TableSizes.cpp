// Row heights and column widths of a table: what the rows and columns are
// asked to be. The working copy turns the specifications into widths.
#include <algorithm>

#include "Common/Exception.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"

namespace kzr::Layout {

namespace {

[[noreturn]] void SizeCheckFailed(const char* condition, const char* message, const char* function) {
    Common::ReportText<LayoutAssertException>(KZR_SITE(condition, function), message, 0);
}

// Hands out `total_points` over `count` slots in whole 1/40-point units:
// slot i gets the rounded running total minus what the slots before it got,
// so the shares differ by at most one unit and add up to the rounded total.
template <class Give>
void DistributeUnits(UInt32 count, double total_points, Give&& give) {
    const double step = total_points / count;
    Int64 given = 0;
    for (UInt32 i = 0; i < count; ++i) {
        const Int64 running = RoundHalfEvenSaturated(static_cast<double>(i + 1) * step * kLengthUnitsPerPoint);
        give(i, SaturateToInt32(running - given));
        given = running;
    }
}

}  // namespace

double SimpleTable::RowHeight(UInt32 row_index) const {
    if (!(row_index < m_sizes_y.size())) {
        SizeCheckFailed("row_index < m_sizes_y.size()", "Cannot get row height. Outside of range", KZR_FUNCTION);
    }
    const Int32 height = m_sizes_y[row_index];
    return LengthToPoints(height >= 0 ? height : m_default_row_height);
}

void SimpleTable::DistributeRows(UInt32 first_row_index, UInt32 num_rows, double points) {
    if (!(first_row_index < m_sizes_y.size())) {
        SizeCheckFailed("first_row_index < m_sizes_y.size()", "row index out of range", KZR_FUNCTION);
    }
    // In 64 bits: a 32-bit sum wraps for counts near 2^32 and lets the loop
    // run past the list.
    if (!(UInt64{first_row_index} + num_rows <= m_sizes_y.size())) {
        SizeCheckFailed("first_row_index + num_rows <= m_sizes_y.size()", "too many rows specified", KZR_FUNCTION);
    }
    if (num_rows == 0) return;
    DistributeUnits(num_rows, points, [&](UInt32 i, Int32 share) { m_sizes_y[first_row_index + i] = share; });
}

void SimpleTable::SetPreferredWidth(Int32 kind, double value) { m_preferred_width = TableWidthSpec{kind, value}; }

TableWidthSpec SimpleTable::PreferredWidth() const { return m_preferred_width; }

void SimpleTable::SetColumnWidth(UInt32 column_index, Int32 kind, double value) {
    if (!(column_index < m_sizes_x.size())) {
        SizeCheckFailed("column_index < m_sizes_x.size()", "Cannot set column width Outside of range", KZR_FUNCTION);
    }
    m_sizes_x[column_index] = TableWidthSpec{kind, value};
}

TableWidthSpec SimpleTable::ColumnWidth(UInt32 column_index) const {
    if (!(column_index < m_sizes_x.size())) {
        SizeCheckFailed("column_index < m_sizes_x.size()", "Cannot get column width. Outside of range", KZR_FUNCTION);
    }
    return m_sizes_x[column_index];
}

void SimpleTable::DistributeColumns(UInt32 first_column_index, UInt32 num_columns, double points) {
    if (!(first_column_index < m_sizes_x.size())) {
        SizeCheckFailed("first_column_index < m_sizes_x.size()", "column index out of range", KZR_FUNCTION);
    }
    if (!(UInt64{first_column_index} + num_columns <= m_sizes_x.size())) {
        SizeCheckFailed("first_column_index + num_columns <= m_sizes_x.size()", "too many columns specified",
                        KZR_FUNCTION);
    }
    if (num_columns == 0) return;
    DistributeUnits(num_columns, points, [&](UInt32 i, Int32 share) {
        m_sizes_x[first_column_index + i] = TableWidthSpec{TableWidthSpec::ePoints, LengthToPoints(share)};
    });
}

void SimpleTable::SetDefaultColumnWidth(double points) { m_default_column_width = PointsToLength(points); }

double SimpleTable::DefaultColumnWidth() const { return LengthToPoints(m_default_column_width); }

void SimpleTable::SetDefaultRowHeight(double points) { m_default_row_height = PointsToLength(points); }

double SimpleTable::DefaultRowHeight() const { return LengthToPoints(m_default_row_height); }

// The grid operations call this for every cell they record, and the cell's
// width setter for its own.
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
        // A percentage replaces an absolute width; of two absolute widths the larger holds.
        if (kind == TableWidthSpec::ePercent) current = TableWidthSpec{kind, value};
        else if (kind == TableWidthSpec::ePoints) current.m_value = std::max(current.m_value, value);
        break;
    default: break;
    }
}

const TableWidthSpec* SimpleTable::SpanningCellWidth(const SimpleTableCell& cell) const {
    auto found = m_spanning_widths.find(&cell);
    if (found == m_spanning_widths.end()) return nullptr;
    // A split leaves the merge's width with the cell and its copies; once
    // the grid holds it in one column it asks for its column's width again,
    // or each column of the old span would take the whole span's width.
    const UInt32 x = cell.Column();
    const UInt32 y = cell.Row();
    if (m_cell_array.Contains(x, y)) {
        const TableCellEntry& origin = m_cell_array.At(x, y);
        if (origin.m_cell == &cell && !origin.IsSet(CellFlags::eHMerged)) return nullptr;
    }
    return &found->second;
}

}  // namespace kzr::Layout
