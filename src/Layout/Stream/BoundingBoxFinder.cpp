/*
 * Replayed drawing calls become one axis-aligned box. The pen moves in untransformed content
 * units, while points that mark are sent through the top transform before they widen the box, so
 * pen and box live in different frames. The first marking call seeds the box, through Start, at
 * the point where marking begins; without that step the origin would always be part of the result.
 * Arcs take their extent from ArcBounds, relative to the pen.
 */
#include "Layout/Stream/BoundingBoxFinder.h"

#include <algorithm>
#include <cmath>

#include "Layout/Model/LayoutAssert.h"

namespace kzr::Layout {

namespace {

// Far beyond any page, well inside what a double holds exactly.
constexpr double kCoordinateLimit = 4503599627370496.0;  // 2^52

// The clamp comes before the cast because converting a double outside the Int64 range is
// undefined. A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4.
Int64 RoundToInt(double value) noexcept {
    if (!std::isfinite(value)) return 0;
    value = std::nearbyint(value);  // to nearest, ties to even
    return static_cast<Int64>(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

Int32 Saturate(Int64 value) noexcept {
    return static_cast<Int32>(std::clamp<Int64>(value, INT32_MIN, INT32_MAX));
}

Int64 Magnitude(Int32 value) noexcept { return value < 0 ? -Int64{value} : Int64{value}; }

constexpr double kPi = 3.14159265358979323846;

// Whether angle t lies on the sweep from start through delta (either sign).
bool OnSweep(double t, double start, double delta) noexcept {
    const double turn = 2.0 * kPi;
    // d is how far t lies past start in the direction of travel, brought into one turn. With start
    // 3pi/2, delta pi and t 0, d is -3pi/2, then pi/2 after adding a turn: on the sweep. The
    // tolerance keeps a t that rounding puts just past the end.
    double d = delta >= 0 ? t - start : start - t;
    d = std::fmod(d, turn);
    if (d < 0) d += turn;
    return d <= std::fabs(delta) + 1e-12;
}

}  // namespace

ArcBox ArcBounds(const ArcSegment& arc) noexcept {
    const double dx = arc.m_dx;
    const double dy = arc.m_dy;
    ArcBox ends{std::min<Int64>(0, arc.m_dx), std::min<Int64>(0, arc.m_dy), std::max<Int64>(0, arc.m_dx),
                std::max<Int64>(0, arc.m_dy)};
    double rx = std::fabs(static_cast<double>(arc.m_rx));
    double ry = std::fabs(static_cast<double>(arc.m_ry));
    if (rx == 0 || ry == 0 || (arc.m_dx == 0 && arc.m_dy == 0) || !std::isfinite(arc.m_rotation)) return ends;

    // The flags mean what they mean in the y-up frame: work there (y and the
    // rotation negated) and turn the box back at the end.
    bool large = true;
    bool sweep = true;
    switch (arc.m_flags) {
        case eArcLargeNoSweep: sweep = false; break;
        case eArcSmallSweep: large = false; break;
        case eArcSmallNoSweep: large = false, sweep = false; break;
        default: break;
    }
    const double phi = -arc.m_rotation;
    const double x2 = dx;
    const double y2 = -dy;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    // The centre form of the endpoint parametrisation.
    const double hx = (0.0 - x2) / 2.0;
    const double hy = (0.0 - y2) / 2.0;
    const double x1p = cos_phi * hx + sin_phi * hy;
    const double y1p = -sin_phi * hx + cos_phi * hy;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    double coef = 0.0;
    // No ellipse of this size reaches both ends. Radii of 5 and a chord of 20 give lambda 4, so
    // both radii double to 10, and coef stays 0, which puts the centre on the chord's midpoint.
    if (lambda > 1.0) {
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    } else {
        const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
        const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
        coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
        if (large == sweep) coef = -coef;
    }
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cos_phi * cxp - sin_phi * cyp + x2 / 2.0;
    const double cy = sin_phi * cxp + cos_phi * cyp + y2 / 2.0;
    const double start = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
    const double end = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx);
    double delta = end - start;
    // The angles leave delta open by a turn, and the sweep flag settles its sign. From 3pi/4 to
    // -3pi/4 is -3pi/2, which a positive sweep turns into pi/2.
    if (sweep && delta < 0) delta += 2.0 * kPi;
    if (!sweep && delta > 0) delta -= 2.0 * kPi;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(delta)) return ends;

    double min_x = std::min(0.0, x2), max_x = std::max(0.0, x2);
    double min_y = std::min(0.0, y2), max_y = std::max(0.0, y2);
    // Where dx/dt and dy/dt vanish, and the opposite points.
    const double tx = std::atan2(-ry * sin_phi, rx * cos_phi);
    const double ty = std::atan2(ry * cos_phi, rx * sin_phi);
    // An unturned ellipse gives 0, pi, pi/2 and 3pi/2 here. Extremes the arc does not pass through
    // must not widen the box.
    for (double t : {tx, tx + kPi, ty, ty + kPi}) {
        if (!OnSweep(t, start, delta)) continue;
        const double px = cx + rx * cos_phi * std::cos(t) - ry * sin_phi * std::sin(t);
        const double py = cy + rx * sin_phi * std::cos(t) + ry * cos_phi * std::sin(t);
        min_x = std::min(min_x, px);
        max_x = std::max(max_x, px);
        min_y = std::min(min_y, py);
        max_y = std::max(max_y, py);
    }
    // Back to y down, rounded outwards.
    ArcBox box{RoundToInt(min_x - 0.5), RoundToInt(-max_y - 0.5), RoundToInt(max_x + 0.499999999999999),
               RoundToInt(-min_y + 0.499999999999999)};
    box.x0 = std::min(box.x0, ends.x0);
    box.y0 = std::min(box.y0, ends.y0);
    box.x1 = std::max(box.x1, ends.x1);
    box.y1 = std::max(box.y1, ends.y1);
    return box;
}

BBoxFindingStream::BBoxFindingStream(bool count_kind8_markers) : m_count_kind8(count_kind8_markers) {}

LayoutRect BBoxFindingStream::BoundingBox() const noexcept {
    LayoutRect box;
    box.x = Saturate(m_x0);
    box.y = Saturate(m_y0);
    box.width = Saturate(m_x1 - m_x0);
    box.height = Saturate(m_y1 - m_y0);
    return box;
}

// Needs the box still empty at the origin: the mapped pen is added to zero corners, making a box
// of one point. A first mark at (100, 50) thus starts the box there, not at (0, 0).
void BBoxFindingStream::FirstMove() {
    KZR_LAYOUT_ASSERT(m_x1 == m_x0 && m_y1 == m_y0);
    const Point p = Map(m_cur_x, m_cur_y);
    m_x0 += p.x;
    m_y0 += p.y;
    m_x1 = m_x0;
    m_y1 = m_y0;
    m_started = true;
    m_start_x = m_cur_x;
    m_start_y = m_cur_y;
}

BBoxFindingStream::Point BBoxFindingStream::Map(Int64 x, Int64 y) const noexcept {
    if (m_transforms.Empty()) return Point{x, y};
    double px = static_cast<double>(x);
    double py = static_cast<double>(y);
    m_transforms.TopMatrix().Mult(px, py);
    return Point{RoundToInt(px), RoundToInt(py)};
}

void BBoxFindingStream::Include(Point p) noexcept {
    m_x0 = std::min(m_x0, p.x);
    m_y0 = std::min(m_y0, p.y);
    m_x1 = std::max(m_x1, p.x);
    m_y1 = std::max(m_y1, p.y);
}

void BBoxFindingStream::IncludeMappedRect(Int64 x, Int64 y, Int64 width, Int64 height) noexcept {
    IncludeMapped(x, y);
    IncludeMapped(x + width, y + height);
    // Opposite corners settle an upright box. Once turned they do not: a square turned by 45
    // degrees has one diagonal upright, and its width comes from the other two corners.
    if (!m_transforms.Empty()) {
        IncludeMapped(x + width, y);
        IncludeMapped(x, y + height);
    }
}

// A move marks nothing, so it neither seeds nor widens the box; the calls that draw add the pen
// themselves.
void BBoxFindingStream::MoveTo(Int32 dx, Int32 dy) {
    m_cur_x += dx;
    m_cur_y += dy;
}

void BBoxFindingStream::LineTo(Int32 dx, Int32 dy) {
    Start();
    IncludeMapped(m_cur_x, m_cur_y);
    m_cur_x += dx;
    m_cur_y += dy;
    IncludeMapped(m_cur_x, m_cur_y);
}

void BBoxFindingStream::CurveTo(const CurveSegment& curve) {
    Start();
    IncludeMapped(m_cur_x, m_cur_y);
    // Division toward zero, as the box has always been measured.
    IncludeMapped(m_cur_x + (Int64{curve.m_x1} + curve.m_x2) / 2, m_cur_y + (Int64{curve.m_y1} + curve.m_y2) / 2);
    m_cur_x += curve.m_x3;
    m_cur_y += curve.m_y3;
    IncludeMapped(m_cur_x, m_cur_y);
}

void BBoxFindingStream::QuadTo(const QuadSegment& quad) {
    Start();
    IncludeMapped(m_cur_x, m_cur_y);
    // Counting the control point itself means the box holds the curve but can exceed it: ends at 0
    // and a control at 100 count 100, though the curve peaks at 50.
    IncludeMapped(m_cur_x + quad.m_x1, m_cur_y + quad.m_y1);
    m_cur_x += quad.m_x2;
    m_cur_y += quad.m_y2;
    IncludeMapped(m_cur_x, m_cur_y);
}

void BBoxFindingStream::ArcTo(const ArcSegment& arc) {
    Start();
    const ArcBox box = ArcBounds(arc);
    IncludeMappedRect(m_cur_x + box.x0, m_cur_y + box.y0, box.x1 - box.x0, box.y1 - box.y0);
    m_cur_x += arc.m_dx;
    m_cur_y += arc.m_dy;
}

void BBoxFindingStream::Rect(Int32 x, Int32 y, Int32 width, Int32 height) {
    // The offset is applied before Start so that the box is seeded at the rectangle and not at the
    // pen, and taken back afterwards because the pen must not move.
    m_cur_x += x;
    m_cur_y += y;
    Start();
    IncludeMappedRect(m_cur_x, m_cur_y, width, height);
    m_cur_x -= x;
    m_cur_y -= y;
}

void BBoxFindingStream::SetTextState(const TextState& state) { m_stretch = state.m_horizontal_stretch; }

void BBoxFindingStream::AddGlyphs(const PositionedGlyphSpan& glyphs) {
    Start();
    IncludeMapped(m_cur_x, m_cur_y);
    for (UInt32 i = 0; i < glyphs.m_count; ++i) {
        const PositionedGlyph& glyph = glyphs.m_data[i];
        // Only x is stretched, before the pen is added: glyph x 101 at stretch 0.5 counts 50 past
        // the pen. The pen itself stays put.
        IncludeMapped(RoundToInt(glyph.m_x * m_stretch) + m_cur_x, Int64{glyph.m_y} + m_cur_y);
    }
}

void BBoxFindingStream::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    if (kind == 1 || kind == 2 || (kind == 8 && m_count_kind8)) {
        Rect(x, y, width, height);
        return;
    }
    // Other kinds add no extent, but as the first mark they still seed the box at the pen.
    Start();
}

void BBoxFindingStream::OnImage(const ImageDescription& image) {
    Start();
    // Tile counts may be negative, so their magnitude is taken, in 64 bits to keep the product
    // wide.
    IncludeMappedRect(m_cur_x, m_cur_y, Magnitude(image.m_num_tiles_x) * image.m_width,
                      Magnitude(image.m_num_tiles_y) * image.m_height);
}

void BBoxFindingStream::PushTransform(const StringRef& name, const Common::Matrix2D& matrix) {
    // The matrix is taken about the pen as it stands now; later moves do not shift that point.
    m_transforms.PushTransformAbout(name, matrix, static_cast<double>(m_cur_x), static_cast<double>(m_cur_y));
}

void BBoxFindingStream::PopTransform(const StringRef& /*name*/) { m_transforms.Pop(); }

}  // namespace kzr::Layout
