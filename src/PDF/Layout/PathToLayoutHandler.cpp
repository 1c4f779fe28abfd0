/*
 * Replays a PDF path element as calls on a layout content handler. AppendPathElement first settles
 * the style, sending colours, line style and fill rule or refusing, and then walks the path's
 * types and points in step. Points are mapped and rounded as absolute positions and sent as
 * differences between them, so rounding errors do not add up along a path. The fill rule last sent
 * is remembered from one element to the next.
 */
#include "PDF/Layout/PathToLayoutHandler.h"

#include <cmath>
#include <limits>

#include "Layout/Stream/iContentHandler.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"

namespace kzr::PDF {

namespace {

// Nearest integer, ties to even; NaN gives 0 and the rest is held inside
// the 32-bit range.
Int32 RoundUnit(double v) noexcept {
    if (!std::isfinite(v)) return std::isnan(v) ? 0 : (v > 0 ? std::numeric_limits<Int32>::max()
                                                            : std::numeric_limits<Int32>::min());
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    // The range is tested before the cast, since casting a double outside it is undefined.
    if (r >= 2147483647.0) return std::numeric_limits<Int32>::max();
    if (r <= -2147483648.0) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(r);
}

Int32 Delta(Int64 to, Int64 from) noexcept {
    // Two 32-bit positions can lie further apart than Int32 reaches, so the difference is taken in
    // 64 bits and then clamped.
    const Int64 d = to - from;
    if (d > std::numeric_limits<Int32>::max()) return std::numeric_limits<Int32>::max();
    if (d < std::numeric_limits<Int32>::min()) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(d);
}

UInt32 Channel(double component) noexcept {
    // Written as a negation so that NaN, like a negative component, gives 0.
    if (!(component > 0)) return 0;
    const double v = std::nearbyint(component * 255.0);
    return v >= 255.0 ? 255u : static_cast<UInt32>(v);
}

struct PathPoint {
    Int32 x = 0;
    Int32 y = 0;
};

// The point is taken by value because Mult changes its arguments in place.
PathPoint Map(const Common::Matrix2D& t, double x, double y) noexcept {
    t.Mult(x, y);
    return {RoundUnit(x), RoundUnit(y)};
}

}  // namespace

UInt32 ToARGB(const Common::ColorComponents& rgb, double alpha) noexcept {
    // Red (1, 0, 0) with alpha 0.5 gives 0x80FF0000: 127.5 rounds to the even 128.
    return Channel(alpha) << 24 | Channel(rgb.Get(0)) << 16 | Channel(rgb.Get(1)) << 8 | Channel(rgb.Get(2));
}

ElementContentConverter::ElementContentConverter(Layout::iContentHandler& handler, ColorAdjuster adjuster)
    : m_handler(handler), m_adjuster(std::move(adjuster)) {}

bool ElementContentConverter::AppendPathElement(Element& element, const Common::Matrix2D& matrix) {
    GState& gs = element.GetGState();
    const Common::Matrix2D t = matrix * gs.GetLocalTransform();
    gs.GetDashArray(m_dash);
    // Refused before the handler has received anything; the refusals further down can leave
    // colours or moves behind.
    if (!m_dash.empty() || gs.GetBlendMode() != GState::e_bl_normal) return false;

    // The colour of a side in RGB, or false for a pattern.
    const auto rgb_of = [this](const ColorSpace& cs, const Common::ColorComponents& color,
                               Common::ColorComponents& out) {
        // Checked first, because a pattern has no single RGB value to convert.
        if (!cs.IsEmpty() && cs.GetType() == ColorSpace::e_pattern) return false;
        if (!cs.IsEmpty() && cs.GetType() == ColorSpace::e_device_rgb) {
            out = color;
        } else if (cs.IsEmpty()) {
            // Without a colour space the side is black, and the adjuster still applies to it.
            out = Common::ColorComponents(0, 0, 0, 0);
        } else {
            cs.Convert2RGB(color, out);
        }
        if (m_adjuster) out = m_adjuster(out);
        return true;
    };

    const bool filled = element.IsFilled();
    const bool stroked = element.IsStroked();
    bool fill_translucent = false;
    if (filled) {
        Common::ColorComponents rgb;
        if (!rgb_of(gs.GetFillColorSpace(), gs.GetFillColor(), rgb)) return false;
        const UInt32 argb = ToARGB(rgb, gs.GetFillAlpha());
        m_handler.SetFillColor(argb);
        const UInt32 alpha = argb >> 24;
        // A fully transparent fill shows nothing, so it leaves the fill rule state alone.
        if (alpha != 0) {
            const bool winding = element.IsWindingFill();
            // The rule is sent when none was told yet or when it differs from the last one: two
            // winding fills in a row send 1 once, and an even-odd fill after them sends 2.
            if (m_fill_rule == 0 || (m_fill_rule == 2 && winding) || (m_fill_rule == 1 && !winding)) {
                m_fill_rule = winding ? 1 : 2;
                m_handler.SetFillRule(m_fill_rule);
            }
        }
        fill_translucent = alpha >= 1 && alpha <= 254;
    } else {
        // Sent for an unpainted side too, so that a colour set for an earlier element does not
        // stay in force.
        m_handler.SetFillColor(0);
    }
    if (stroked) {
        Common::ColorComponents rgb;
        if (!rgb_of(gs.GetStrokeColorSpace(), gs.GetStrokeColor(), rgb)) return false;
        // The PDF joins 0 (miter), 1 (round) and 2 (bevel) become 2, 1 and 3; other values are
        // treated as miter, the one join that needs a limit.
        const Int32 join = gs.GetLineJoin() == 1 ? 1 : gs.GetLineJoin() == 2 ? 3 : 2;
        m_handler.SetLineJoin(join);
        if (join == 2) m_handler.SetMiterLimit(gs.GetMiterLimit());
        // The caps follow the same scheme: 0 (butt), 1 (round) and 2 (square) become 2, 1 and 3,
        // with the same code at both ends.
        const Int32 cap = gs.GetLineCap() == 1 ? 1 : gs.GetLineCap() == 2 ? 3 : 2;
        m_handler.SetLineStartCap(cap);
        m_handler.SetLineEndCap(cap);
        const UInt32 argb = ToARGB(rgb, gs.GetStrokeAlpha());
        m_handler.SetStrokeColor(argb);
        const double width = gs.GetLineWidth();
        m_handler.SetLineWidth(RoundUnit(40.0 * width));
        const UInt32 alpha = argb >> 24;
        // Two translucent layers would darken where they overlap.
        if (width > 0 && alpha >= 1 && alpha <= 254 && fill_translucent) return false;
    } else {
        m_handler.SetLineWidth(0);
        m_handler.SetStrokeColor(0);
    }
    // With neither side painted the path is skipped, but the zero colours and width have been sent
    // by now.
    if (!filled && !stroked) return true;

    const UInt8* types = element.GetPathTypes();
    const Int32 type_count = types ? element.GetPathTypesCount() : 0;
    const double* points = element.GetPathPoints();
    const Int64 point_count = points ? element.GetPathPointCount() : 0;
    Int64 at = 0;
    // Both begin at the origin, so the first move is sent as an absolute position.
    PathPoint current, start;
    bool after_rect = false;
    // Asked before each read of the points; n counts single numbers, two for a point.
    const auto take = [&](Int64 n) { return point_count - at >= n; };
    for (Int32 i = 0; i < type_count; ++i) {
        const UInt8 type = types[i];
        const bool was_rect = after_rect;
        after_rect = false;
        switch (type) {
            case Element::e_moveto: {
                if (!take(2)) return false;
                const PathPoint p = Map(t, points[at], points[at + 1]);
                at += 2;
                // Points mapped to (100, 200) and then (140, 200) give MoveTo(100, 200) and
                // LineTo(40, 0).
                m_handler.MoveTo(Delta(p.x, current.x), Delta(p.y, current.y));
                current = start = p;
                break;
            }
            case Element::e_lineto: {
                if (!take(2)) return false;
                const PathPoint p = Map(t, points[at], points[at + 1]);
                at += 2;
                m_handler.LineTo(Delta(p.x, current.x), Delta(p.y, current.y));
                current = p;
                break;
            }
            case Element::e_cubicto: {
                if (!take(6)) return false;
                const PathPoint a = Map(t, points[at], points[at + 1]);
                const PathPoint b = Map(t, points[at + 2], points[at + 3]);
                const PathPoint c = Map(t, points[at + 4], points[at + 5]);
                at += 6;
                // The three points are relative to the curve's start, not to one another.
                m_handler.CurveTo(Layout::CurveSegment{Delta(a.x, current.x), Delta(a.y, current.y),
                                                       Delta(b.x, current.x), Delta(b.y, current.y),
                                                       Delta(c.x, current.x), Delta(c.y, current.y)});
                current = c;
                break;
            }
            case Element::e_conicto: {
                if (!take(4)) return false;
                const PathPoint a = Map(t, points[at], points[at + 1]);
                const PathPoint b = Map(t, points[at + 2], points[at + 3]);
                at += 4;
                m_handler.QuadTo(Layout::QuadSegment{Delta(a.x, current.x), Delta(a.y, current.y),
                                                     Delta(b.x, current.x), Delta(b.y, current.y)});
                current = b;
                break;
            }
            case Element::e_rect: {
                if (!take(4)) return false;
                const double x = points[at], y = points[at + 1], w = points[at + 2], h = points[at + 3];
                at += 4;
                // Only two corners are mapped: a turning matrix does not
                // turn the rectangle.
                const PathPoint p1 = Map(t, x, y);
                const PathPoint p2 = Map(t, x + w, y + h);
                // Corners (10, 20) and (50, 80) give a move to (10, 20), then the lines (40, 0),
                // (0, 60) and (-40, 0); the close draws the fourth side.
                m_handler.MoveTo(Delta(p1.x, current.x), Delta(p1.y, current.y));
                m_handler.LineTo(Delta(p2.x, p1.x), 0);
                m_handler.LineTo(0, Delta(p2.y, p1.y));
                m_handler.LineTo(Delta(p1.x, p2.x), 0);
                m_handler.ClosePath();
                current = start = p1;
                after_rect = true;
                break;
            }
            case Element::e_closepath:
                // A close directly after a rectangle is dropped, because the rectangle has closed
                // itself; elsewhere the pen returns to the subpath's start.
                if (!was_rect) {
                    m_handler.ClosePath();
                    current = start;
                }
                break;
            case 7:
                // Two numbers are passed over without drawing, to keep the points in step with the
                // types that follow.
                if (!take(2)) return false;
                at += 2;
                break;
            case 8: return false;
            default: break;
        }
    }
    // Lets the next path start from zero again: a path that ends at (140, 200) adds a move of
    // (-140, -200).
    if (current.x != 0 || current.y != 0) m_handler.MoveTo(Delta(0, current.x), Delta(0, current.y));
    return true;
}

}  // namespace kzr::PDF
