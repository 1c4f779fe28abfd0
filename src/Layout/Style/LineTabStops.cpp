#include "Layout/Style/LineTabStops.h"
#include "Layout/Model/BoxGeometry.h"

#include <algorithm>
#include <cstdint>

#include "Layout/Style/LineMetrics.h"

namespace kzr::Layout {

Int32 ListLabelTabPosition(Int32 pen, double space_pt, double start_indent_pt, double indent_pt,
                           double first_line_indent_pt) {
    const Int32 after_label = RoundHalfEvenSaturated((pen / 40.0 + space_pt) * 40);
    const Int32 at_indent = RoundHalfEvenSaturated((start_indent_pt + std::max(0.0, indent_pt + first_line_indent_pt)) * 40);
    return std::max(after_label, at_indent);
}

Int32 FinishedTabSpace(const PendingTabSpace& tab) {
    // 64 bits: the extents come from the line and may be near the int32 ends.
    Int64 b = 0;
    switch (tab.alignment) {
        case e_tab_right: b = Int64{tab.reserved} - tab.following; break;
        case e_tab_center:
            b = std::min<Int64>((Int64{tab.reserved} - tab.following) / 2, tab.remaining);
            break;
        case e_tab_decimal:
            b = std::min<Int64>(Int64{tab.reserved} - tab.before_separator, Int64{tab.remaining} - tab.following);
            break;
        default: break;
    }
    return static_cast<Int32>(std::clamp<Int64>(b, 0, INT32_MAX));
}

}  // namespace kzr::Layout
