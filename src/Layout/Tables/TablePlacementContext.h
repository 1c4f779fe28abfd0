#pragma once
// What the table placement asks of the pagination context and the float
// manager, and the small rules it applies once the rows of an area are
// known: the search for room beside floats, the horizontal alignment of the
// table and the texts of its signals.
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class PaginationContext;

// A place beside the floats an attempt may start again from: the free
// interval (x from the rows' start, width), the shift down and the height
// available there.
struct SavedTablePosition {
    Int32 m_x = 0;
    Int32 m_width = 0;
    Int32 m_shift = 0;
    Int32 m_height = 0;
};
using SavedTablePositions = std::vector<SavedTablePosition>;

// The free horizontal intervals {x, y, width, height} beside the floats of
// the current float manager over `area` (page coordinates); none when no
// float is in the way.
std::vector<LayoutRect> FreeIntervalsAt(PaginationContext& context, const LayoutRect& area);

// From the context's position downward, the first band of `height` with a
// free interval at least `need` wide. On the way, the bands between float
// edges where the table could start are pushed onto `saved`. `outer_left`
// is the outer left cell padding the intervals are measured from. Without
// such a band, `shift` is the available height and the answer is false.
bool FindSlotBesideFloats(PaginationContext& rows, Int32 height, Int64 need, Int64 outer_left, Int32& x, Int32& width,
                          Int32& shift, SavedTablePositions& saved);

// The table's offset across the interval by the style's justification (1
// start, 2 centre, 3 end; right-to-left tables exchange 1 and 3, 4 and 5).
Int32 TableAlignmentOffset(UInt8 justification, bool right_to_left, Int32 interval_x, Int32 interval_width,
                           Int32 total_width, Int32 indent);

// "{{CellWidths:4000,3500,}}" and "{{RowCount7}}".
std::string TableCellWidthsSignal(const Int32* widths, size_t count);
std::string TableRowCountSignal(UInt32 rows);

}  // namespace kzr::Layout
