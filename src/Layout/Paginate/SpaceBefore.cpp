/*
 * Turns a paragraph style's space before into fortieths of a point, taking the first setting
 * present: automatic, lines, percent, then the plain value.
 */
#include "Layout/Paginate/SpaceBefore.h"
#include "Layout/Model/BoxGeometry.h"

#include <cmath>
#include <limits>

#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

Int32 SpaceBeforeFor(const iParagraphStyle& style, double font_size_pt) {
    if (style.GetSpaceBeforeAuto()) return 560;
    if (UInt32 lines = style.GetSpaceBeforeLines(); lines != 0) {
        // Unsigned 32-bit as the line measurement computes it.
        UInt32 size_units = static_cast<UInt32>(RoundHalfEvenSaturated(font_size_pt * 40.0));
        // Hundredths of the font size, fraction dropped: 150 at 12 pt gives 150 * 480 / 100 = 720.
        return static_cast<Int32>(lines * size_units / 100u);
    }
    if (double percent = style.GetSpaceBeforePercent(); percent != 0.0)
        return RoundHalfEvenSaturated(percent * 0.0012 * font_size_pt * 40.0);
    // Reached also when lines and percent are zero, since zero counts as unset.
    return RoundHalfEvenSaturated(style.GetSpaceBefore() * 40.0);
}

}  // namespace kzr::Layout
