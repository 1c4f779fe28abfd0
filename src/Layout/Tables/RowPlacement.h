#pragma once
// What a table row working copy reads of its table while it places rows,
// and the small rules of that placement that need no working copy.
//
// The row placement never reads the table node directly: it asks an
// iRowPlacementTable, so that the node's grid, sizes and styles are read in
// one place (RowTableReader.cpp over SimpleTable) and so that the placement
// can be driven from a plain description. Lengths are 1/40 point; row and
// column indexes past the table answer as an empty position.
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

class iConstElement;
class PaginationContext;

// Row flags (flag n is bit n - 1 of a row's flag set).
namespace RowFlags {
constexpr UInt32 kExactHeight = 1u << 0;      // flag 1
constexpr UInt32 kRepeatedHeader = 1u << 1;   // flag 2
constexpr UInt32 kKeepTogether = 1u << 2;     // flag 3
constexpr UInt32 kKeepWithNext = 1u << 3;     // flag 4
constexpr UInt32 kPageBreakBefore = 1u << 4;  // flag 5
}  // namespace RowFlags

// Context state bits the row placement reads or sets.
namespace RowContextBits {
constexpr UInt32 kInsideTable = 0x4;
constexpr UInt32 kNoEndReserve = 0x20;
constexpr UInt32 kForcedPlacement = 0x100;
constexpr UInt32 kForceFirst = 0x200;
constexpr UInt32 kModeOneCells = 0x1000;
constexpr UInt32 kReserveEnd = 0x2000;
constexpr UInt32 kHeaderRow = 0x1000000;
constexpr UInt32 kNothingPlacedYet = 0x2000000;
}  // namespace RowContextBits

class iRowPlacementTable {
public:
    virtual ~iRowPlacementTable() = default;

    virtual UInt32 RowCount() const = 0;
    virtual UInt32 ColumnCount() const = 0;
    // The row's flag set; 0 for a row that does not exist.
    virtual UInt32 RowFlagSet(UInt32 row) const = 0;
    // The row's height (its own or the table's default), 1/40 point.
    virtual Int32 RowHeightUnits(UInt32 row) const = 0;
    // The grid entry's flags (TableCellFlags); 0 for an empty position.
    virtual UInt32 GridFlags(UInt32 column, UInt32 row) const = 0;
    // The first column and the column count of the cell covering the
    // position; {column, 1} for an empty one.
    virtual UInt32 CellFirstColumn(UInt32 column, UInt32 row) const = 0;
    virtual UInt32 CellColumnSpan(UInt32 column, UInt32 row) const = 0;
    // No cell, or a spacer cell, at the position.
    virtual bool IsSpacerPosition(UInt32 column, UInt32 row) const = 0;
    // Whether the cell there holds a text run anywhere in its content.
    virtual bool CellHoldsText(UInt32 column, UInt32 row) const = 0;
    // The content a cell box places (null for none).
    virtual iConstElement* CellContent(UInt32 column, UInt32 row) const = 0;
    // The begin/end tag text of the cell's box ("<<TD::[c,r]>>", "<<TH::..."),
    // so that the tagged output gets one cell element per cell; empty for
    // no tag.
    virtual std::string CellStructureTag(UInt32 column, UInt32 row) const = 0;
    // The cell's inner padding, 1/40 point.
    virtual PaddingX4 CellPadding(UInt32 column, UInt32 row) const = 0;
    // The drawn width of the cell's bottom border, resolved against the
    // neighbour below; 0 without one.
    virtual Int32 CellBottomBorderWidth(UInt32 column, UInt32 row) const = 0;

    virtual Int32 CellSpacingUnits() const = 0;
    // The table style's horizontal justification (default 1), with 1 and 3,
    // and 4 and 5, exchanged in a right-to-left table.
    virtual UInt8 HorizontalJustification() const = 0;
    virtual bool RightToLeft() const = 0;
    // The drawn width of the table style's bottom border; 0 without one.
    virtual Int32 BottomBorderWidth() const = 0;
};

// Entries of a grid line that end a cell in this row: not vertically
// merged, or the last row of the merge.
bool GridEntryEndsCell(UInt32 flags) noexcept;

// Whether the row's placement puts a tagged cell at the column: not where
// the grid is empty, a spacer or the filler cell stands, a merged cell goes
// on from the column before, or a vertical merge goes on below.
bool RowTagsCellAt(const iRowPlacementTable& table, UInt32 column, UInt32 row);

// The row's structure tag: "<<TR::row>>" and, when columns hold no cell of
// their own (see RowTagsCellAt), "{spacer_cols:[c;c;]}".
std::string RowTagText(const iRowPlacementTable& table, UInt32 row);

// The height the row may use: the area's height, less the end reserve when
// the context asks for it.
Int32 RowAvailableHeight(const PaginationContext& context);

// Placement is forced: bit 0x100 on either axis, or eForceFirst on the
// axis of the context's stacking direction.
bool RowPlacementForced(const PaginationContext& context) noexcept;

// Per-column inset of a cell box: half the spacing (truncated) next to
// another column, the whole of it at the table's outer edges.
Int32 CellLeftInset(Int32 spacing, UInt32 first_column) noexcept;
Int32 CellRightInset(Int32 spacing, UInt32 first_column, UInt32 span, UInt32 column_count) noexcept;

}  // namespace kzr::Layout
