#include "Layout/Paginate/SpaceBefore.h"

#include <cmath>
#include <limits>

#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

namespace {

// Nearest, ties to even; NaN gives 0 and the ends of the range saturate.
Int32 RoundUnits(double value) {
    if (std::isnan(value)) return 0;
    double r = std::nearbyint(value);
    if (r >= 2147483647.0) return std::numeric_limits<Int32>::max();
    if (r <= -2147483648.0) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(r);
}

}  // namespace

Int32 SpaceBeforeFor(const iParagraphStyle& style, double font_size_pt) {
    if (style.GetSpaceBeforeAuto()) return 560;
    if (UInt32 lines = style.GetSpaceBeforeLines(); lines != 0) {
        // Unsigned 32-bit as the line measurement computes it.
        UInt32 size_units = static_cast<UInt32>(RoundUnits(font_size_pt * 40.0));
        return static_cast<Int32>(lines * size_units / 100u);
    }
    if (double percent = style.GetSpaceBeforePercent(); percent != 0.0)
        return RoundUnits(percent * 0.0012 * font_size_pt * 40.0);
    return RoundUnits(style.GetSpaceBefore() * 40.0);
}

}  // namespace kzr::Layout
