#include "Layout/Paginate/LineBuilder.h"

#include <algorithm>
#include <cmath>

#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

LineGridGrowth SnapLineToGrid(Int32 height, double pitch, double min_lines) {
    LineGridGrowth growth;
    // A pitch of 0 comes from a document without a grid value: nothing to snap to.
    if (!(pitch > 0.0) || !std::isfinite(pitch) || height < 0) return growth;
    double lines = std::ceil(double(height) / pitch);
    if (std::isfinite(min_lines) && min_lines > lines) lines = min_lines;
    const Int64 snapped = RoundHalfEvenSaturated(lines * pitch);
    const Int64 extra = std::max<Int64>(0, snapped - height);
    growth.m_upper = SaturateToInt32(extra / 2);
    growth.m_lower = SaturateToInt32(extra - extra / 2);
    return growth;
}

bool LineOverflowsForHashSigns(Int32 range_advance, Int32 extent) {
    return Int64(range_advance) - Int64(extent) > 40;
}

Int32 MergeSpaceBefore(Int32 pending_margin, Int32 space_before, Int32 layout_mode) {
    if (layout_mode == 1 || layout_mode == 2) return std::max(pending_margin, space_before);
    return SaturateToInt32(Int64(pending_margin) + space_before);
}

}  // namespace kzr::Layout
