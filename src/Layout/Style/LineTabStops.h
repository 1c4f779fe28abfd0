#pragma once
// The line builder's arithmetic for tabs: the stop after a list label with
// legacy spacing, and the space a deferred right, centre or decimal tab
// leaves once the text after it is known. All lengths are 1/40 pt.
#include "Common/Types.h"

namespace kzr::Layout {

enum TabAlignment : Int32 { e_tab_left = 1, e_tab_right = 2, e_tab_center = 3, e_tab_decimal = 4 };

// The left stop after a list label: max(pen + Space, StartIndent +
// max(0, Indent + first-line indent)); lengths in points except the pen.
Int32 ListLabelTabPosition(Int32 pen, double space_pt, double start_indent_pt, double indent_pt,
                           double first_line_indent_pt);

struct PendingTabSpace {
    Int32 alignment = e_tab_left;
    // Width reserved when the tab was deferred (twice the distance for a
    // centre tab).
    Int32 reserved = 0;
    // Extent of the results that followed the tab.
    Int32 following = 0;
    // Extent still available on the line.
    Int32 remaining = 0;
    // Decimal tab: extent of the kept text before its separator.
    Int32 before_separator = 0;
};

// The space a finished tab takes (never negative).
Int32 FinishedTabSpace(const PendingTabSpace& tab);

}  // namespace kzr::Layout
