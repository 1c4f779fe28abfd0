#include "Layout/Paginate/LinePlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

std::string LineNumberText(std::string_view format, std::string_view number) {
    const size_t at = format.find(kLineNumberPlaceholder);
    std::string text;
    if (at == std::string_view::npos) {
        // Short formats: the tail starts past their end, so there is none.
        text.assign(number);
        if (format.size() > kLineNumberPlaceholder.size()) text.append(format.substr(kLineNumberPlaceholder.size()));
        return text;
    }
    text.reserve(format.size() + number.size());
    text.append(format.substr(0, at));
    text.append(number);
    text.append(format.substr(at + kLineNumberPlaceholder.size()));
    return text;
}

bool LineNumberDue(Int64 counter, Int64 start, Int64 count_by, Int64* shown) {
    // Both come from the document: keep the sum in range.
    Int64 n;
    if (__builtin_add_overflow(counter, start, &n)) n = start < 0 ? std::numeric_limits<Int64>::min()
                                                                  : std::numeric_limits<Int64>::max();
    if (shown) *shown = n;
    if (count_by < 1) return true;
    return n % count_by == 0;
}

namespace {

Int32 LinePlacementRound(double value) { return SaturateToInt32(RoundHalfEvenSaturated(value)); }

}  // namespace

LineStyleExtents LineExtentsFor(Int32 ascent, Int32 descent, bool no_descent, double line_height_points,
                                double multiple, Int32 mode, double baseline_shift_points, Int32 layout_mode) {
    LineStyleExtents e;
    e.m_upper = ascent;
    e.m_lower = no_descent ? 0 : descent;
    const double natural = double(ascent) + double(descent);
    const double value = line_height_points * 40.0;
    if (mode == LineHeightExact) {
        e.m_lower = std::max(0, LinePlacementRound(0.2 * value));
        e.m_upper = std::max(0, LinePlacementRound(0.8 * value));
    } else if (mode == LineHeightAtLeast) {
        const double h = std::isnan(value) ? natural : std::max(natural, value);
        e.m_lower = std::max(0, LinePlacementRound(0.2 * h));
        e.m_upper = std::max(0, LinePlacementRound(0.8 * h));
    } else if (mode != LineHeightGridMultiples && std::isfinite(multiple)) {
        if (multiple < 1.0) {
            e.m_upper = LinePlacementRound(e.m_upper * multiple);
            e.m_lower = LinePlacementRound(e.m_lower * multiple);
        } else if (multiple > 1.0) {
            if (layout_mode == 3) {
                e.m_upper_extra = LinePlacementRound(e.m_upper * (multiple - 1.0));
                e.m_lower_extra = LinePlacementRound(e.m_lower * (multiple - 1.0));
            } else {
                e.m_lower_extra = LinePlacementRound(natural * (multiple - 1.0));
            }
        }
    }
    if (mode != LineHeightExact) {
        const Int32 shift = LinePlacementRound(baseline_shift_points * 40.0);
        if (shift > 0) {
            e.m_lower = std::max<Int64>(0, Int64(e.m_lower) - shift);
            e.m_upper = SaturateToInt32(Int64(e.m_upper) + shift);
        } else if (shift < 0) {
            e.m_lower = SaturateToInt32(Int64(e.m_lower) - shift);
            e.m_upper = SaturateToInt32(std::max<Int64>(0, Int64(e.m_upper) + shift));
        }
    }
    return e;
}

void ExtendAxisExtent(Int32& extent, Int32& extra, Int32 other_extent, Int32 other_extra) {
    const Int64 outer = std::max(Int64(extent) + extra, Int64(other_extent) + other_extra);
    if (extra < 0 || other_extra < 0) {
        extent = SaturateToInt32(outer);
        extra = std::min(extra, other_extra);
        return;
    }
    extent = std::max(extent, other_extent);
    extra = SaturateToInt32(outer - extent);
}

DecimalTabScan ScanDecimalTab(Int32 state, std::string_view text) {
    DecimalTabScan scan{state, text.size()};
    if (state != 1 && state != 2) return scan;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            scan.m_state = 3;
            scan.m_number_bytes = i;
            return scan;
        }
        if (c >= '0' && c <= '9') {
            scan.m_state = 2;
        } else if (c != ',' && scan.m_state == 2) {
            scan.m_state = 3;
            scan.m_number_bytes = i;
            return scan;
        }
    }
    return scan;
}

}  // namespace kzr::Layout
