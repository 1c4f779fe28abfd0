/*
 * Turns rectangles about the origin by quarter turns, mapping two opposite corners and putting the
 * result back in order. Forward and backward calls share one switch, and the record overloads add
 * only the tag. The containment test orders the corners itself, so it also accepts rectangles that
 * are not normalised.
 */
#include "PDF/Text/ZoneGeometry.h"

#include <algorithm>

namespace kzr::PDF {

namespace {

// Maps both corners by the turn's map and normalises.
template <typename Map>
Rect MapCorners(const Rect& rect, Map map) noexcept {
    double x1 = rect.x1, y1 = rect.y1, x2 = rect.x2, y2 = rect.y2;
    map(x1, y1);
    map(x2, y2);
    Rect out(x1, y1, x2, y2);
    // A turn can reverse an axis: (1, 2, 3, 5) turned once maps to (2, -1, 5, -3), which becomes
    // (2, -3, 5, -1).
    out.Normalize();
    return out;
}

Rect TurnCorners(const Rect& rect, int turns) noexcept {
    switch (turns) {
        case 1:
            return MapCorners(rect, [](double& x, double& y) {
                const double t = x;
                x = y;
                y = -t;
            });
        case 2:
            return MapCorners(rect, [](double& x, double& y) {
                x = -x;
                y = -y;
            });
        case 3:
            return MapCorners(rect, [](double& x, double& y) {
                const double t = x;
                x = -y;
                y = t;
            });
        default: return MapCorners(rect, [](double&, double&) {});
    }
}

}  // namespace

Rect RotateRectByQuarterTurns(const Rect& rect, int turns) noexcept { return TurnCorners(rect, turns); }

Rect RotateRectBackByQuarterTurns(const Rect& rect, int turns) noexcept {
    // Turning back by 1 is turning on by 3, and the other way round.
    if (turns == 1) return TurnCorners(rect, 3);
    if (turns == 3) return TurnCorners(rect, 1);
    // A half turn is its own inverse; 0 and out-of-range counts only normalise.
    return TurnCorners(rect, turns);
}

void RotateRectByQuarterTurns(RectRecord& out, const RectRecord& in, int turns) noexcept {
    const UInt64 tag = in.m_tag;
    // The turned rectangle is complete before it is assigned, which lets out and in be one record.
    out.m_rect = RotateRectByQuarterTurns(in.m_rect, turns);
    out.m_tag = tag;
}

void RotateRectBackByQuarterTurns(RectRecord& out, const RectRecord& in, int turns) noexcept {
    const UInt64 tag = in.m_tag;
    out.m_rect = RotateRectBackByQuarterTurns(in.m_rect, turns);
    out.m_tag = tag;
}

bool RectContainsRect(const Rect& outer, const Rect& inner) noexcept {
    return std::min(outer.x1, outer.x2) <= std::min(inner.x1, inner.x2) &&
           std::max(outer.x1, outer.x2) >= std::max(inner.x1, inner.x2) &&
           std::min(outer.y1, outer.y2) <= std::min(inner.y1, inner.y2) &&
           std::max(outer.y1, outer.y2) >= std::max(inner.y1, inner.y2);
}

int QuarterTurnsOfOrientation(Int32 code) noexcept {
    switch (code) {
        case 0: return 0;
        case 10: return 1;
        case 20: return 2;
        case 30: return 3;
        // LayoutDirection folds unknown codes to 0, while -1 keeps them distinct here; used as a
        // turn count, it only normalises.
        default: return -1;
    }
}

}  // namespace kzr::PDF
