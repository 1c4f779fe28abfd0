/*
 * Works out which cells of a table row a pass lays out and where they stand. PrepareRowCells walks
 * the row in its reading direction with a running left edge, asks PassLaysOutCell about each cell
 * that no horizontal merge hides, and yields boxes and zero-width placeholders. RowLinkOrder sorts
 * that result into the sequence that CellsWithoutPreviousContent compares with an earlier pass's.
 * The functions keep no state between calls.
 */
#include "Layout/Paginate/TableRowCells.h"

#include <algorithm>

#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

// A computed width wins over the other kinds. Otherwise 25 percent of 8000 gives 2000, and 72
// points give 2880.
Int32 GridColumnUnits(const GridColumnWidth& column, Int32 available_width) {
    if (column.m_has_computed) return column.m_computed;
    switch (column.m_kind) {
    case GridColumnWidth::ePercent: return RoundHalfEvenSaturated(available_width * column.m_value / 100.0);
    case GridColumnWidth::ePoints: return RoundHalfEvenSaturated(column.m_value * 40.0);
    default: return 0;
    }
}

// Pass 2 takes the start and the middle cells of a vertical merge, pass 3 the end and the middle
// cells. Other passes take unmerged cells and those that end a merge.
bool PassLaysOutCell(UInt32 flags, UInt32 pass) {
    using namespace TableCellFlags;
    const bool merged = (flags & kVMerged) != 0;
    const bool start = (flags & kVStart) != 0;
    const bool end = (flags & kVEnd) != 0;
    switch (pass) {
    case 2: return start || (merged && !end);
    case 3: return end || (merged && !start);
    default: return !merged || end;
    }
}

std::vector<PreparedCell> PrepareRowCells(const std::vector<RowCell>& cells, const std::vector<UInt8>& marks,
                                          UInt32 pass, Int32 spacing, bool right_to_left, UInt32 row_cell_count) {
    using namespace TableCellFlags;
    std::vector<PreparedCell> out;
    // Halving first keeps two halves equal to one full spacing: 5 gives 2 and 4.
    const Int64 half = spacing / 2;
    const Int64 full = half * 2;
    // Right to left the merge runs from its last cell to its first.
    const UInt32 opens = right_to_left ? kHEnd : kHStart;
    const UInt32 closes = right_to_left ? kHStart : kHEnd;
    Int64 x = 0;
    bool in_merge = false;
    const size_t n = cells.size();
    for (size_t step = 0; step < n; ++step) {
        const size_t i = right_to_left ? n - 1 - step : step;
        const RowCell& cell = cells[i];
        if ((cell.m_flags & kPresent) == 0) {
            // Left to right, the first absent cell ends the row. Right to left the walk begins at
            // the far end, so absent cells are passed over to reach the present ones.
            if (!right_to_left) break;
            continue;
        }
        // Cells inside a horizontal merge, its closing cell included, yield nothing and do not
        // move `x`; the opening cell's width stands for them all.
        if (in_merge) {
            if ((cell.m_flags & closes) != 0) in_merge = false;
            continue;
        }
        // A cell that both opens and closes a merge hides no neighbour.
        if ((cell.m_flags & opens) != 0 && (cell.m_flags & closes) == 0) in_merge = true;
        const UInt8 level = i < marks.size() ? marks[i] : 0;
        if (!PassLaysOutCell(cell.m_flags, pass)) {
            // Only the start of a vertical merge leaves a placeholder, at level 1 whatever its
            // mark. Every cell skipped by the pass still moves `x` by its width, so later cells
            // keep their places.
            if ((cell.m_flags & kVStart) != 0) {
                PreparedCell placeholder;
                placeholder.m_index = static_cast<UInt32>(i);
                placeholder.m_level = 1;
                placeholder.m_placeholder = true;
                placeholder.m_left = SaturateToInt32(x);
                placeholder.m_right = SaturateToInt32(x);
                out.push_back(placeholder);
            }
            x += cell.m_width;
            continue;
        }
        // The row's outer edges get full spacing, inner edges half. With spacing 10, the first of
        // three cells, 400 wide, has its left edge at 10, a box of 385 and its right at 400.
        const Int64 leading = i == 0 ? full : half;
        const Int64 trailing = UInt64{i} + cell.m_span == row_cell_count ? full : half;
        const Int64 width = std::max<Int64>(2, Int64{cell.m_width} - leading - trailing);
        PreparedCell prepared;
        prepared.m_index = static_cast<UInt32>(i);
        prepared.m_level = level;
        prepared.m_left = SaturateToInt32(x + leading);
        prepared.m_box_width = SaturateToInt32(width);
        // Adds the parts and not the cell's width, because the minimum of 2 can make them larger:
        // an inner cell of 5 with halves of 2 moves `x` by 6.
        x = x + leading + width + trailing;
        prepared.m_right = SaturateToInt32(x);
        out.push_back(prepared);
    }
    return out;
}

std::vector<PlacedCellKey> RowLinkOrder(const std::vector<PreparedCell>& prepared) {
    std::vector<PlacedCellKey> order;
    order.reserve(prepared.size());
    for (const PreparedCell& cell : prepared) order.emplace_back(cell.m_index, cell.m_level);
    // Level 0 goes before level 1: cells 0, 1, 2 with levels 1, 0, 0 are linked as 1, 2, 0.
    std::sort(order.begin(), order.end(), [](const PlacedCellKey& a, const PlacedCellKey& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    return order;
}

// The comparison goes by position and ignores levels, so one additional cell also shifts those
// after it: 0, 1, 2 against 0, 2 yields 1 and 2.
std::vector<UInt32> CellsWithoutPreviousContent(const std::vector<PlacedCellKey>& order,
                                                const std::vector<PlacedCellKey>& previous) {
    std::vector<UInt32> out;
    for (size_t i = 0; i < order.size(); ++i)
        if (i >= previous.size() || previous[i].first != order[i].first) out.push_back(order[i].first);
    return out;
}

}  // namespace kzr::Layout
