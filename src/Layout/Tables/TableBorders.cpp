// Collapsed borders and backgrounds of table cells: the border of one cell
// side comes from the cell, then (for placeholder cells) the range styles,
// then the row style and the table style; two neighbours' borders meeting at
// one edge give way by BorderPriority.
#include "Common/Exception.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"
#include "Layout/Tables/TableRangeStyles.h"

namespace kzr::Layout {

namespace {

// Shared answers for "no border" and "no background", made once.
const SimpleBorder& EmptyCellBorder() {
    // Callers get a const reference, so "none" needs an object that outlives the call; test the
    // result by its thickness, not for null.
    static const SimpleBorder empty;
    return empty;
}

const SimpleBoxBorder& EmptyCellBox() {
    static const SimpleBoxBorder empty;
    return empty;
}

// The inner border number of a side's axis: vertical (1) between columns,
// horizontal (0) between rows.
UInt8 InsideBorderNumber(UInt8 side) noexcept { return (side & 1) ? 0 : 1; }

}  // namespace

// Only the top byte of the colour counts: 0x00FFFFFF is no background, 0xFF000000 is one. A
// gradient or an image counts whatever the colour.
bool HasCellBackground(const iBoxBorder& box) {
    return (box.GetBackground() >> 24) != 0 || box.GetBackgroundGradient() != nullptr ||
           box.GetBackgroundImage() != nullptr;
}

// `outer` goes in and out: true is taken as given, false is worked out here and handed back, and
// GetCollapsedBorder relies on the answer.
const iBorder& SimpleTable::GetCellEdgeBorder(UInt32 x, UInt32 y, UInt8 side, bool& outer) const {
    side &= 3;
    if (!outer) {
        switch (side) {
        case eBorderTop: outer = y == 0; break;
        // Widened before adding, so the largest row index cannot wrap to 0 and match an empty
        // table.
        case eBorderBottom: outer = UInt64{y} + 1 == NumRows(); break;
        case eBorderLeft:
            // Spacer cells do not count as neighbours: with spacers in columns 0 and 1, the left
            // side of column 2 is outer. A position without a cell ends the run and makes the side
            // inner.
            outer = true;
            for (UInt32 i = 0; i < x && outer; ++i) {
                const SimpleTableCell* left = GetCell(i, y);
                outer = left && left->IsSpacer();
            }
            break;
        default:
            outer = true;
            for (UInt64 i = UInt64{x} + 1; i < NumColumns() && outer; ++i) {
                const SimpleTableCell* right = GetCell(static_cast<UInt32>(i), y);
                outer = right && right->IsSpacer();
            }
            break;
        }
    }

    const SimpleTableCell* cell = GetCell(x, y);
    if (cell) {
        // A hidden side ends the search here, whereas a border of zero thickness falls through to
        // the styles below.
        if (cell->IsSpacer() || cell->BorderHidden(side)) return EmptyCellBorder();
        const iBorder& own = cell->BoxBorder().GetSide(side);
        if (own.GetThickness() > 0) return own;
        if (IsDefaultCell(cell)) {
            const iBorder& ranged = GetRangeStyleBorder(x, y, side);
            if (ranged.GetThickness() > 0) return ranged;
        }
    }

    // The row's own style, else the default row style; past the rows the
    // table style.
    const SimpleTableRow* row = GetRow(y);
    const SimpleTableStyle* own_style = row ? RowStyle(*row) : nullptr;
    const SimpleTableStyle& style = own_style ? *own_style : row ? m_default_row_style : m_table_style;
    // With cell spacing even the sides at the table's edge take the inside border. If the style
    // has none, the answer is the empty border; the outer one is not tried instead.
    if (m_table_style.GetCellSpacing() != 0.0 || !outer) {
        if (const iBorder* inside = style.GetInsideBorder(InsideBorderNumber(side))) return *inside;
    } else if (const iBorder* edge = style.GetOuterBorder(side)) {
        return *edge;
    }
    return EmptyCellBorder();
}

// The first range with a border of some thickness wins, so the order in which FindRangeStyles
// lists them matters.
const iBorder& SimpleTable::GetRangeStyleBorder(UInt32 x, UInt32 y, UInt8 side) const {
    side &= 3;
    for (const TableRangeStyle* range : FindRangeStyles(x, y)) {
        // Both ends are exclusive: left 2 and width 3 give 5, so column 4 is the one on the right
        // edge.
        const UInt64 right = UInt64{range->m_left} + range->m_width;
        const UInt64 bottom = UInt64{range->m_top} + range->m_height;
        bool on_edge = false;
        switch (side) {
        case eBorderLeft: on_edge = x == range->m_left; break;
        case eBorderTop: on_edge = y == range->m_top; break;
        case eBorderRight: on_edge = right == UInt64{x} + 1; break;
        default: on_edge = bottom == UInt64{y} + 1; break;
        }
        const SimpleTableStyle& style = range->m_style;
        const iBorder* candidate = nullptr;
        if (on_edge) {
            candidate = style.GetOuterBorder(side);
        } else {
            const UInt8 number = InsideBorderNumber(side);
            // An inside border set on the range's style hides the base style's even at zero
            // thickness; the search then moves on to the next range.
            if (style.HasInsideBorder(number)) candidate = style.GetInsideBorder(number);
            else if (const iTableStyle* parent = style.GetBaseStyle()) candidate = parent->GetInsideBorder(number);
            else continue;
        }
        if (candidate && candidate->GetThickness() > 0) return *candidate;
    }
    return EmptyCellBorder();
}

const iBorder& SimpleTable::GetCollapsedBorder(UInt32 x, UInt32 y, UInt8 side, bool& outer, bool neighbour) const {
    side &= 3;
    const iBorder& own = GetCellEdgeBorder(x, y, side, outer);
    if (outer) return own;
    // With spacing the two borders do not share an edge, so neither gives way.
    if (m_table_style.GetCellSpacing() > 0.0) return own;

    // Unsigned steps: a position left of column 0 or above row 0 is no
    // position of the grid, and GetCell answers none for it.
    UInt32 nx = x, ny = y;
    switch (side) {
    case eBorderLeft: nx = x - 1; break;
    case eBorderTop: ny = y - 1; break;
    case eBorderRight: nx = x + 1; break;
    default: ny = y + 1; break;
    }
    const SimpleTableCell* cell = GetCell(x, y);
    // The same cell on both sides means the edge runs inside a merged cell, where nothing is
    // drawn. Default cells are exempt, so the edge between two of them keeps its border even if
    // one object stands for both.
    if (cell && !IsDefaultCell(cell) && GetCell(nx, ny) == cell) return EmptyCellBorder();
    if (!neighbour) return own;

    bool neighbour_outer = false;
    // The neighbour is asked for its opposite side: (3 + 2) & 3 = 1. Its own outer state starts
    // false so that it is worked out afresh.
    const iBorder& other = GetCellEdgeBorder(nx, ny, static_cast<UInt8>((side + 2) & 3), neighbour_outer);
    return BorderPriority(own, other) == 1 ? other : own;
}

// Row and table styles are not consulted here; without a cell or range background the result is
// the empty box.
const iBoxBorder& SimpleTable::GetCellBoxBorder(UInt32 x, UInt32 y) const {
    const SimpleTableCell* cell = GetCell(x, y);
    if (!cell) return EmptyCellBox();
    if (HasCellBackground(cell->BoxBorder())) return cell->BoxBorder();
    if (IsDefaultCell(cell)) {
        for (const TableRangeStyle* range : FindRangeStyles(x, y)) {
            const SimpleBoxBorder* box = range->m_style.GetBorders();
            if (box && HasCellBackground(*box)) return *box;
        }
    }
    return EmptyCellBox();
}

// The three outputs are written even when the result is false.
bool SimpleTable::GetCellBackground(UInt32 x, UInt32 y, UInt32& color, const GradientFill*& gradient,
                                    const ImageDescription*& image) const {
    const iBoxBorder& box = GetCellBoxBorder(x, y);
    color = box.GetBackground();
    gradient = box.GetBackgroundGradient();
    image = box.GetBackgroundImage();
    if ((color >> 24) != 0 || gradient) return true;
    return image != nullptr;
}

}  // namespace kzr::Layout
