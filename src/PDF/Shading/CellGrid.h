#pragma once
// kzr::PDF::Shd::CellGrid: a uniform grid over a rectangle that records
// which numbered items (the quadrilateral patches of a patch mesh) touch
// which cells, so that the candidates for an overlap test between items are
// found without comparing every pair. The mesh code resets it to the box of
// its items, enters each item's edges (QuadGridAddSegment) and interior
// cells (Enter), then asks for the neighbours of each item.
//
// Cell (i, j) is element i + columns x j. The two directions always agree:
// a cell holds item k exactly when item k's set holds that cell. Coordinates
// come from the file: a segment with a NaN coordinate enters nothing.
#include <set>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF::Shd {

class CellGrid {
public:
    using IdSet = std::set<Int32>;

    // Sets the rectangle (each pair ordered, so either edge may come first)
    // and the cell counts and empties the grid: columns x rows empty cells
    // and item_count empty item sets. A count of 0 (or less) gives no cells
    // and a cell size of 0; negative counts are taken as 0. A product of
    // columns and rows past INT32_MAX fails.
    void Reset(Int32 columns, Int32 rows, Int32 item_count, double xa, double xb, double ya, double yb);

    // Enters item id into cell (i, j) in both directions; true when the cell
    // was new for the item. The cell and the item must exist.
    bool Enter(Int32 id, Int32 i, Int32 j);

    double X0() const noexcept { return m_x0; }
    double X1() const noexcept { return m_x1; }
    double Y0() const noexcept { return m_y0; }
    double Y1() const noexcept { return m_y1; }
    Int32 Columns() const noexcept { return m_cols; }
    Int32 Rows() const noexcept { return m_rows; }
    double CellWidth() const noexcept { return m_cw; }
    double CellHeight() const noexcept { return m_ch; }
    UInt32 CellCount() const noexcept { return static_cast<UInt32>(m_cells.size()); }
    UInt32 ItemCount() const noexcept { return static_cast<UInt32>(m_items.size()); }
    // The items of cell index i + columns x j, and the cells of an item.
    const IdSet& ItemsOfCell(UInt32 cell) const { return m_cells.at(cell); }
    const IdSet& CellsOfItem(Int32 id) const { return m_items.at(static_cast<std::size_t>(id)); }

private:
    std::vector<IdSet> m_cells;
    std::vector<IdSet> m_items;
    double m_x0 = 0, m_x1 = 0;
    double m_y0 = 0, m_y1 = 0;
    Int32 m_cols = 0, m_rows = 0;
    double m_cw = 0, m_ch = 0;
};

// The grid as the overlap test of quadrilaterals names it.
using QuadGrid = CellGrid;

struct GridPoint {
    double x;
    double y;
};

struct SegmentCells {
    UInt32 visited = 0;     // cells the segment was entered into
    bool last_new = false;  // the last of them was new for the item
};

// Enters id into every cell the segment from p to q passes through, walking
// cell by cell from p's cell. A segment whose start lies outside the
// rectangle enters nothing (p on the right or bottom edge counts as the last
// column or row). Where the segment crosses a grid corner exactly it steps
// to the next row first, then to the next column.
SegmentCells QuadGridAddSegment(QuadGrid& grid, const GridPoint& p, const GridPoint& q, Int32 id);

// Every item other than id that shares a cell with id, once each, in
// ascending order (result is cleared first).
void QuadGridNeighbours(const QuadGrid& grid, std::set<Int32>& result, Int32 id);

}  // namespace kzr::PDF::Shd
