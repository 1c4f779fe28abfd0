#pragma once
// Line-level services of the line builder that need no placed boxes: the
// text of a line number and whether a line gets one, the extents a line takes
// from a text style, and the decimal-tab scan of a run's text.
#include <string>
#include <string_view>

#include "Common/Types.h"

namespace kzr::Layout {

inline constexpr std::string_view kLineNumberPlaceholder = "{{#}}";

// The format with its placeholder replaced by `number`. A format without the
// placeholder gives the number followed by the format past the placeholder's
// length (nothing when the format is shorter).
std::string LineNumberText(std::string_view format, std::string_view number);

// Whether the counted line gets a number, with the number shown in *shown.
// A count-by below 1 numbers every line.
bool LineNumberDue(Int64 counter, Int64 start, Int64 count_by, Int64* shown);

// Line-height modes of the paragraph style.
enum LineHeightModeCode : Int32 { LineHeightAtLeast = 2, LineHeightExact = 3, LineHeightGridMultiples = 4 };

// What a line takes from a text style above (upper, with extra spacing) and
// below (lower) its baseline.
struct LineStyleExtents {
    Int32 m_upper = 0;
    Int32 m_upper_extra = 0;
    Int32 m_lower = 0;
    Int32 m_lower_extra = 0;
};
// From the current face's ascent and descent (layout units) and the
// paragraph's line height (value in points, multiple, mode), then the text
// style's baseline shift in points (not in exact mode).
LineStyleExtents LineExtentsFor(Int32 ascent, Int32 descent, bool no_descent, double line_height_points,
                                double multiple, Int32 mode, double baseline_shift_points, Int32 layout_mode);
// Raises one side (extent, extra) by another: the larger extent and the larger
// outer edge; with a negative extra the larger outer edge becomes the extent
// and the smaller extra is kept.
void ExtendAxisExtent(Int32& extent, Int32& extra, Int32 other_extent, Int32 other_extra);

// The decimal-tab scan of a run's text from `state` (1 waiting for a number,
// 2 inside the digits; other states do not scan): the state after it (3 once
// the separator or the end of the digits is found) and the length in bytes of
// the number part (the whole text without a stop).
struct DecimalTabScan {
    Int32 m_state = 0;
    size_t m_number_bytes = 0;
};
DecimalTabScan ScanDecimalTab(Int32 state, std::string_view text);

}  // namespace kzr::Layout
