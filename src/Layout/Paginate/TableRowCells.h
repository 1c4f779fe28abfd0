#pragma once
// The arrangement of a table row's cells before the row is placed: which
// cells a pass lays out, their widths from the grid columns they span less
// the cell spacing, their left edges in the row, the placeholders left for
// vertically merged cells placed in a later pass, and the order in which
// the prepared cells are linked into the row.
//
// Widths are 1/40 point; spans and widths come from the table grid of a
// document, so the walk is bounded by the cells given and sums saturate.
#include <utility>
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

// Cell flags of the table grid.
namespace TableCellFlags {
constexpr UInt32 kPresent = 0x1;
constexpr UInt32 kHMerged = 0x2;
constexpr UInt32 kVMerged = 0x4;
constexpr UInt32 kVStart = 0x8;
constexpr UInt32 kVEnd = 0x10;
constexpr UInt32 kVOngoing = 0x20;
constexpr UInt32 kHStart = 0x40;
constexpr UInt32 kHEnd = 0x80;
}  // namespace TableCellFlags

// How a grid column's width is given: the table's computed width, else a
// percentage of the available width, a length in points, or nothing.
struct GridColumnWidth {
    enum Kind : UInt8 { eNone = 0, ePercent = 1, ePoints = 2 };
    bool m_has_computed = false;
    Int32 m_computed = 0;
    Kind m_kind = eNone;
    double m_value = 0;
};
Int32 GridColumnUnits(const GridColumnWidth& column, Int32 available_width);

// One cell of the row, in the row's order.
struct RowCell {
    UInt32 m_flags = TableCellFlags::kPresent;
    Int32 m_width = 0;  // the grid columns it spans
    UInt32 m_span = 1;  // grid columns spanned
};

// A cell the pass prepared: laid out (its box gets `m_box_width` and its
// wrapper the left edge), or a placeholder at level 1 for a vertically
// merged cell laid out in another pass.
struct PreparedCell {
    UInt32 m_index = 0;
    UInt8 m_level = 0;
    bool m_placeholder = false;
    Int32 m_left = 0;       // wrapper's left edge: x + leading spacing
    Int32 m_box_width = 0;  // cell width less the spacing, at least 2
    Int32 m_right = 0;      // wrapper's right extent
};

// An exact-height row without a row height and without a cell that ends a
// vertical merge keeps its cells as they are.
constexpr bool RowNeedsCellPreparation(bool exact_height, Int32 row_height, bool has_merge_end) noexcept {
    return !(exact_height && row_height == 0 && !has_merge_end);
}

// Whether `pass` lays the cell out.
bool PassLaysOutCell(UInt32 flags, UInt32 pass);

// The cells of `cells` that `pass` prepares, in visiting order (from the
// last cell in a right-to-left row). `marks` gives each cell's level (0 or
// 1); `row_cell_count` is the cell count the row reports for the spacing
// at the row's end.
std::vector<PreparedCell> PrepareRowCells(const std::vector<RowCell>& cells, const std::vector<UInt8>& marks,
                                          UInt32 pass, Int32 spacing, bool right_to_left, UInt32 row_cell_count);

using PlacedCellKey = std::pair<UInt32, UInt8>;  // cell index, level
// The order the prepared cells are linked in: by level, then cell index.
std::vector<PlacedCellKey> RowLinkOrder(const std::vector<PreparedCell>& prepared);
// Cells of `order` (sorted) that the previous pass's list (sorted) does
// not hold at the same position: they get empty content.
std::vector<UInt32> CellsWithoutPreviousContent(const std::vector<PlacedCellKey>& order,
                                                const std::vector<PlacedCellKey>& previous);

}  // namespace kzr::Layout
