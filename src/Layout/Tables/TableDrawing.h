#pragma once
// The backgrounds and borders of the table rows laid out in one area. Cell
// backgrounds of one colour are filled as few rectangles as possible; the
// borders are gathered into segments on the grid lines, sorted weakest
// first so stronger borders lie on top, and stroked as runs along each
// line, with double lines mitred where they cross.
//
// The drawing reads the table through iTableDecorationSource, so the
// working copy and the tests give it the same view. Widths and positions
// are 1/40 point; sums of widths are taken in 64 bits and saturate.
#include <memory>
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class iBorder;
class iContentHandler;
class SimpleTable;

// A row laid out in the area: top and bottom from the table's box top, and
// its offset across; rows that touch and share it are drawn together.
struct TableRowBand {
    Int32 m_top = 0;
    Int32 m_bottom = 0;
    Int32 m_x_offset = 0;
};

// What the drawing asks of the table.
class iTableDecorationSource {
public:
    virtual ~iTableDecorationSource() = default;
    virtual UInt32 NumColumns() const = 0;
    virtual UInt32 NumRows() const = 0;
    // The border of a cell side resolved against its neighbour; `outer`
    // true when the side is known to be outer, else it is worked out.
    virtual const iBorder& CollapsedBorder(UInt32 x, UInt32 y, UInt8 side, bool outer, bool neighbour) const = 0;
    // With cell spacing: the border of a side of the row's style, or null.
    virtual const iBorder* RowStyleBorder(UInt32 row, UInt8 side) const = 0;
    // The cell's background: its colour, and whether a gradient or an image
    // paints it instead.
    virtual void CellBackground(UInt32 x, UInt32 y, UInt32& color, bool& gradient, bool& image) const = 0;
    // 0: a wins, 1: b wins, 2: tie.
    virtual Int32 BorderPriority(const iBorder& a, const iBorder& b) const = 0;
};

struct TableDecorationLayout {
    std::vector<Int32> m_column_widths;
    std::vector<TableRowBand> m_bands;
    UInt32 m_header_bands = 0;   // leading bands of repeated header rows
    Int32 m_cell_spacing = 0;    // 1/40 point
    bool m_right_to_left = false;
    bool m_layout_mode_1 = false;
};

// The drawn thickness of a border is BorderDrawnWidth of
// Layout/Model/ParagraphBlock.h.
// Same width and the same style once one of them is mirrored.
bool BorderEqualsMirrored(const iBorder& a, const iBorder& b) noexcept;

// The table node's collapsed borders, row styles, cell backgrounds and
// border priority; the node must outlive it.
std::unique_ptr<iTableDecorationSource> MakeTableDecorationSource(const SimpleTable& table);

// Backgrounds, then borders, of the bands; `first_row` is the table row of
// the first body band (after the header bands). Backgrounds go where they
// are recorded ahead of the rows' content, borders where they lie on top
// of it (the two may be one handler). Nothing is drawn without bands.
void DrawTableDecorations(const iTableDecorationSource& table, const TableDecorationLayout& layout,
                          UInt32 first_row, iContentHandler& backgrounds, iContentHandler& borders);

}  // namespace kzr::Layout
