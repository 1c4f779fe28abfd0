/*
 * Turns recorded content into closed outlines, paints them into a raster and returns a bounding
 * rectangle. Drawing calls append vertices to one AGG store and keep a list of shapes beside it,
 * with each shape's first vertex, rectangle and paint attributes. The last entry of that list is
 * always the open one: setters write to it, and FinishShape closes its outline and pushes a copy
 * to carry the attributes on. The pen stays untransformed, while stored vertices and rectangles
 * are mapped as they are added. RenderShapesToRaster finishes the open shape, then fills and
 * strokes the finished ones from the store.
 */
#include "Layout/Stream/BoundingPolyFinder.h"

#include <agg_bezier_arc.h>
#include <agg_path_storage.h>

#include <algorithm>
#include <cmath>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Stream/ContentDispatch.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggStroke.h"

namespace kzr::Layout {

struct BoundingPolyFinder::PathStore {
    agg::path_storage m_path;
};

namespace {

Int32 PolySum(Int64 a, Int64 b) noexcept { return SaturateToInt32(a + b); }

// Leaves out stop and end_poly, which carry no point; curve control points lie inside the range,
// so they get mapped too.
bool PolyIsDrawingCommand(unsigned command) noexcept {
    return command >= agg::path_cmd_move_to && command < agg::path_cmd_end_poly;
}

// One shape of the vertex store as the rasteriser's feeds read it: from the
// shape's first vertex up to the stop that ends it (or the end of the store).
class PolyShapeSource final : public PDF::iAggVertexSource {
public:
    PolyShapeSource(agg::path_storage& path, unsigned first) : m_path(path), m_first(first) {}
    void Rewind(unsigned) override { m_path.rewind(m_first); }
    unsigned Vertex(double* x, double* y) override { return m_path.vertex(x, y); }

private:
    agg::path_storage& m_path;
    unsigned m_first;
};

// An empty rectangle still counts by its position: (0, 0, 0, 0) joined with (10, 10, 5, 5) gives
// (0, 0, 15, 15). Callers must leave out what should not count.
LayoutRect PolyUnion(const LayoutRect& a, const LayoutRect& b) {
    const Int64 x0 = std::min<Int64>(a.x, b.x);
    const Int64 y0 = std::min<Int64>(a.y, b.y);
    const Int64 x1 = std::max<Int64>(Int64{a.x} + a.width, Int64{b.x} + b.width);
    const Int64 y1 = std::max<Int64>(Int64{a.y} + a.height, Int64{b.y} + b.height);
    return LayoutRect{SaturateToInt32(x0), SaturateToInt32(y0), SaturateToInt32(x1 - x0), SaturateToInt32(y1 - y0)};
}

// Layout units per raster pixel: round(1 / scale), 0 for a scale that is
// not a positive number.
Int64 PolyUnitsPerPixel(double scale) {
    // The negated test also catches NaN. A scale of 0.05 gives 20 units; a scale of 4 rounds 0.25
    // to 0, which makes RenderShapesToRaster drop the extent of the cells.
    if (!(scale > 0.0)) return 0;
    const double k = std::round(1.0 / scale);
    return std::isfinite(k) ? std::min<Int64>(static_cast<Int64>(std::min(k, 1e9)), 0x7FFFFFFF) : 0;
}

}  // namespace

BoundingPolyFinder::BoundingPolyFinder(ElementSpan elements)
    : m_elements(elements), m_path(std::make_unique<PathStore>()) {
    // There is an open entry from the start, so m_shapes.back() is valid before any drawing call.
    m_shapes.PushBack(Shape{});
}

BoundingPolyFinder::~BoundingPolyFinder() = default;

UInt32 BoundingPolyFinder::VertexCount() const noexcept { return m_path->m_path.total_vertices(); }

BoundingPolyFinder::Vertex BoundingPolyFinder::VertexAt(UInt32 index) const {
    Vertex v{};
    v.command = m_path->m_path.vertex(index, &v.x, &v.y);
    return v;
}

Common::Matrix2D BoundingPolyFinder::TopMatrix() const noexcept {
    return m_transforms.empty() ? Common::Matrix2D() : m_transforms.back();
}

void BoundingPolyFinder::MoveCurrent(Int32 dx, Int32 dy) noexcept {
    m_cur_x = PolySum(m_cur_x, dx);
    m_cur_y = PolySum(m_cur_y, dy);
}

// Maps in place, so a vertex may pass through only once: callers note the vertex count before they
// append and hand it in here. Starting from an earlier index would apply the transform twice.
void BoundingPolyFinder::MapVerticesFrom(UInt32 first) {
    if (m_transforms.empty()) return;
    const Common::Matrix2D top = m_transforms.back();
    agg::path_storage& path = m_path->m_path;
    for (UInt32 i = first; i < path.total_vertices(); ++i) {
        double x = 0.0;
        double y = 0.0;
        if (!PolyIsDrawingCommand(path.vertex(i, &x, &y))) continue;
        top.Mult(x, y);
        path.modify_vertex(i, x, y);
    }
}

void BoundingPolyFinder::BeginShape() {
    agg::path_storage& path = m_path->m_path;
    // Adds a stop after the previous shape, nothing on an empty store.
    path.start_new_path();
    Shape& open = m_shapes.back();
    // Read after the stop has gone in, so it names the shape's move_to. A triangle takes vertices
    // 0 to 3 with its close, the stop is 4 and the next shape starts at 5.
    open.m_first_vertex = static_cast<Int32>(std::min<UInt32>(path.total_vertices(), 0x7FFFFFFF));
    // The start point mapped, as every later point is: under a transform
    // the raw pen is not where the shape is.
    double x = m_cur_x;
    double y = m_cur_y;
    TopMatrix().Mult(x, y);
    open.m_x = RoundHalfEvenSaturated(x);
    open.m_y = RoundHalfEvenSaturated(y);
    open.m_width = 0;
    open.m_height = 0;
    const UInt32 first = path.total_vertices();
    path.move_to(m_cur_x, m_cur_y);
    MapVerticesFrom(first);
    m_in_progress = true;
}

void BoundingPolyFinder::FinishShape() {
    if (!m_in_progress) return;
    // A close command of its own: the rasteriser closes the outline.
    m_path->m_path.end_poly(agg::path_flags_close);
    // The copy hands line width, join and paint flags to the next shape; its vertex index and size
    // are stale until BeginShape sets them.
    const Shape finished = m_shapes.back();
    m_shapes.PushBack(finished);
    m_in_progress = false;
}

void BoundingPolyFinder::MoveTo(Int32 dx, Int32 dy) {
    // The outline so far must end before the pen jumps. No new one begins here, so several moves
    // in a row leave no empty shapes.
    FinishShape();
    MoveCurrent(dx, dy);
    double x = m_cur_x;
    double y = m_cur_y;
    TopMatrix().Mult(x, y);
    m_shapes.back().m_x = RoundHalfEvenSaturated(x);
    m_shapes.back().m_y = RoundHalfEvenSaturated(y);
}

void BoundingPolyFinder::LineTo(Int32 dx, Int32 dy) {
    if (!m_in_progress) BeginShape();
    agg::path_storage& path = m_path->m_path;
    const UInt32 first = path.total_vertices();
    MoveCurrent(dx, dy);
    path.line_to(m_cur_x, m_cur_y);
    double x = m_cur_x;
    double y = m_cur_y;
    TopMatrix().Mult(x, y);
    const Int64 px = RoundHalfEvenSaturated(x);
    const Int64 py = RoundHalfEvenSaturated(y);
    // The rectangle grows in mapped coordinates. From (10, 10) with no size, a point at (4, 30)
    // gives x 4, y 10, width 6 and height 20.
    Shape& open = m_shapes.back();
    const Int64 x0 = std::min<Int64>(open.m_x, px);
    const Int64 y0 = std::min<Int64>(open.m_y, py);
    const Int64 x1 = std::max<Int64>(px, Int64{open.m_x} + open.m_width);
    const Int64 y1 = std::max<Int64>(py, Int64{open.m_y} + open.m_height);
    open.m_x = SaturateToInt32(x0);
    open.m_y = SaturateToInt32(y0);
    open.m_width = SaturateToInt32(x1 - x0);
    open.m_height = SaturateToInt32(y1 - y0);
    MapVerticesFrom(first);
}

void BoundingPolyFinder::CurveTo(const CurveSegment& curve) {
    if (!m_in_progress) BeginShape();
    agg::path_storage& path = m_path->m_path;
    const UInt32 first = path.total_vertices();
    // All three points are offsets from the pen before the curve, so it is read here and moved
    // afterwards. The shape's rectangle is left as it is; a painted curve's extent comes in
    // through the raster cells.
    const double x = m_cur_x;
    const double y = m_cur_y;
    path.curve4(x + curve.m_x1, y + curve.m_y1, x + curve.m_x2, y + curve.m_y2, x + curve.m_x3, y + curve.m_y3);
    MoveCurrent(curve.m_x3, curve.m_y3);
    MapVerticesFrom(first);
}

void BoundingPolyFinder::QuadTo(const QuadSegment& quad) {
    if (!m_in_progress) BeginShape();
    agg::path_storage& path = m_path->m_path;
    const UInt32 first = path.total_vertices();
    const double x = m_cur_x;
    const double y = m_cur_y;
    path.curve3(x + quad.m_x1, y + quad.m_y1, x + quad.m_x2, y + quad.m_y2);
    MoveCurrent(quad.m_x2, quad.m_y2);
    MapVerticesFrom(first);
}

void BoundingPolyFinder::ArcTo(const ArcSegment& arc) {
    if (!m_in_progress) BeginShape();
    agg::path_storage& path = m_path->m_path;
    const UInt32 first = path.total_vertices();
    // The flags mean what they mean in the y-up frame; in this y-down frame
    // the same arc turns the other way. Unknown flags read as 1.
    bool large = true;
    bool sweep_up = true;
    switch (arc.m_flags) {
        case eArcLargeNoSweep: sweep_up = false; break;
        case eArcSmallSweep: large = false; break;
        case eArcSmallNoSweep: large = false, sweep_up = false; break;
        default: break;
    }
    const double x0 = m_cur_x;
    const double y0 = m_cur_y;
    const double x1 = x0 + arc.m_dx;
    const double y1 = y0 + arc.m_dy;
    const double rx = std::fabs(static_cast<double>(arc.m_rx));
    const double ry = std::fabs(static_cast<double>(arc.m_ry));
    // From the unmapped pen: the stored start vertex may be mapped already.
    if (std::isfinite(arc.m_rotation) && rx > 0.0 && ry > 0.0 && (arc.m_dx != 0 || arc.m_dy != 0)) {
        agg::bezier_arc_svg curve(x0, y0, rx, ry, arc.m_rotation, large, !sweep_up, x1, y1);
        // An arc that AGG turns down, like one with a zero radius, is left to the line_to below,
        // which draws its chord.
        if (curve.radii_ok()) {
            curve.rewind(0);
            double x = 0.0;
            double y = 0.0;
            unsigned command = curve.vertex(&x, &y);
            // The first vertex is the pen itself.
            if (agg::is_move_to(command)) command = curve.vertex(&x, &y);
            // The arc comes as cubic pieces of three points each.
            double points[6];
            int filled = 0;
            // Six numbers make one curve4. A remainder that does not fill a piece is dropped, and
            // the line_to below still reaches the end point.
            for (; !agg::is_stop(command); command = curve.vertex(&x, &y)) {
                if (!agg::is_vertex(command)) continue;
                points[filled++] = x;
                points[filled++] = y;
                if (filled == 6) {
                    path.curve4(points[0], points[1], points[2], points[3], points[4], points[5]);
                    filled = 0;
                }
            }
        }
    }
    path.line_to(x1, y1);
    MoveCurrent(arc.m_dx, arc.m_dy);
    MapVerticesFrom(first);
}

void BoundingPolyFinder::ClosePath() { FinishShape(); }

void BoundingPolyFinder::SetLineWidth(Int32 width) {
    // Finished first, so that the new width applies from the next shape on and not to the outline
    // already drawn. The other setters keep the same order.
    FinishShape();
    m_shapes.back().m_line_width = width;
    m_shapes.back().m_line_width_copy = width;
}

void BoundingPolyFinder::SetStrokeColor(UInt32 color) {
    FinishShape();
    // True when the top byte is not zero: 0x01000000 paints, 0x00FFFFFF does not.
    m_shapes.back().m_stroked = color > 0x00FFFFFFu;
}

void BoundingPolyFinder::SetFillColor(UInt32 color) {
    FinishShape();
    m_shapes.back().m_filled = color > 0x00FFFFFFu;
}

void BoundingPolyFinder::SetLineJoin(Int32 join) {
    FinishShape();
    m_shapes.back().m_join = join;
}

void BoundingPolyFinder::AddRectangleShape(Int32 x, Int32 y, Int32 width, Int32 height) {
    if (width < 1 && height == 0) return;
    FinishShape();
    // BeginShape claims the entry and puts a move_to at the pen; the rectangle it sets is replaced
    // below, and the second move_to starts the real outline.
    BeginShape();
    const double left = double(m_cur_x) + x;
    const double top = double(m_cur_y) + y;
    const double right = left + width;
    const double bottom = top + height;
    const Common::Matrix2D matrix = TopMatrix();
    double xs[4] = {left, right, left, right};
    double ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) matrix.Mult(xs[i], ys[i]);
    const Int64 x0 = RoundHalfEvenSaturated(*std::min_element(xs, xs + 4));
    const Int64 x1 = RoundHalfEvenSaturated(*std::max_element(xs, xs + 4));
    const Int64 y0 = RoundHalfEvenSaturated(*std::min_element(ys, ys + 4));
    const Int64 y1 = RoundHalfEvenSaturated(*std::max_element(ys, ys + 4));
    Shape& open = m_shapes.back();
    open.m_x = SaturateToInt32(x0);
    open.m_y = SaturateToInt32(y0);
    open.m_width = SaturateToInt32(x1 - x0);
    open.m_height = SaturateToInt32(y1 - y0);
    // RenderShapesToRaster does not draw shapes with neither flag, so this gets the box painted
    // whatever the colours are.
    open.m_stroked = true;
    agg::path_storage& path = m_path->m_path;
    const UInt32 first = path.total_vertices();
    path.move_to(left, top);
    path.line_to(right, top);
    path.line_to(right, bottom);
    path.line_to(left, bottom);
    MapVerticesFrom(first);
    FinishShape();
}

void BoundingPolyFinder::OnBoundingBox(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    if (kind == 1) AddRectangleShape(x, y, width, height);
}

void BoundingPolyFinder::OnImage(const ImageDescription& image) {
    const double angle = image.m_rotation;
    if (angle == 0.0 || !std::isfinite(angle)) {
        AddRectangleShape(0, 0, image.m_width, image.m_height);
        return;
    }
    // The tile's box turned about its centre.
    const double turns = angle / 360.0 + 0.5;
    // The angle is reduced to within half a turn either way: for 450 degrees turns is 1.75, which
    // leaves 0.25 of a turn, or 90 degrees.
    const double theta = (turns - std::floor(turns) - 0.5) * 2.0 * M_PI;
    const double e = image.m_width / 2.0;
    const double f = image.m_height / 2.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // l and m are half the width and height of the turned box. A 200 by 100 tile at 90 degrees has
    // e 100 and f 50, so l is 50 and m is 100: x runs from 50 to 150, y from -50 to 150.
    const double l = std::max(std::fabs(e * c + f * s), std::fabs(e * c - f * s));
    const double m = std::max(std::fabs(e * s - f * c), std::fabs(e * s + f * c));
    const Int64 x0 = RoundHalfEvenSaturated(e - l);
    const Int64 x1 = RoundHalfEvenSaturated(e + l);
    const Int64 y0 = RoundHalfEvenSaturated(f - m);
    const Int64 y1 = RoundHalfEvenSaturated(f + m);
    AddRectangleShape(SaturateToInt32(x0), SaturateToInt32(y0), SaturateToInt32(x1 - x0), SaturateToInt32(y1 - y0));
}

void BoundingPolyFinder::PushTransform(const StringRef&, const Common::Matrix2D& matrix) {
    const Common::Matrix2D about = TransformStack::AboutOrigin(matrix, m_cur_x, m_cur_y);
    // Each entry holds the whole product, so the top one maps by itself and a pop restores the
    // state before the push.
    m_transforms.PushBack(m_transforms.empty() ? about : m_transforms.back() * about);
}

void BoundingPolyFinder::PopTransform(const StringRef&) {
    // Recorded content may pop more than it pushed.
    if (!m_transforms.empty()) m_transforms.PopBack();
}

LayoutRect BoundingPolyFinder::RenderShapesToRaster(PDF::AggRasterizer& ras, Int32 origin_x, Int32 origin_y,
                                                    double sx, double sy) {
    if (m_shapes.size() == 1 && !m_in_progress) {
        // Nothing collected yet: the finder stands for its own elements.
        for (UInt32 at = 0; at < m_elements.size();) {
            const uStreamContent* element = m_elements.m_data + at;
            const UInt32 size = ElementSize(*element);
            KZR_LAYOUT_ASSERT(size > 0 && size <= m_elements.size() - at);
            DispatchElement(*this, element);
            at += size;
        }
    }
    // Ends a pending outline, so that the last entry holds only attributes for a next shape and
    // the loop below can leave it out.
    FinishShape();

    // Moves by the origin, then scales: x 100 with origin 40 and sx 0.05 lands on pixel 7.
    const Common::Matrix2D matrix(sx, 0.0, 0.0, sy, double(origin_x) * sx, double(origin_y) * sy);
    LayoutRect result{origin_x, origin_y, 0, 0};
    bool drawn = false;
    agg::path_storage& path = m_path->m_path;
    for (UInt32 i = 0; i + 1 < m_shapes.size(); ++i) {
        const Shape& shape = m_shapes[i];
        const LayoutRect moved{SaturateToInt32(Int64{shape.m_x} + origin_x),
                               SaturateToInt32(Int64{shape.m_y} + origin_y), shape.m_width, shape.m_height};
        // The first shape replaces the starting value; a union would pull the origin in. Shapes
        // that are not painted still count by their rectangle.
        result = i == 0 ? moved : PolyUnion(result, moved);
        if (!shape.m_filled && !shape.m_stroked) continue;
        PolyShapeSource source(path, static_cast<unsigned>(shape.m_first_vertex));
        PDF::AggCurveSource curves(source, matrix);
        // Curves flattened by subdivision, as AGG's curve converter does.
        curves.SetSubdivideQuadratic(true);
        curves.SetSubdivideCubic(true);
        if (shape.m_filled) {
            if (ras.Cells().Sorted()) ras.Reset();
            ras.AddCurvePath(curves);
            drawn = true;
        }
        if (shape.m_stroked) {
            PDF::AggStroke params;
            // The curves already come in pixels, so the width is scaled here and the stroke goes
            // in with a default matrix.
            params.SetWidth(sx * shape.m_line_width);
            params.m_line_cap = PDF::AggStroke::e_butt_cap;
            params.m_line_join = PDF::AggStroke::e_miter_join;
            params.m_miter_limit = shape.m_join == 2 ? 10.0 : 4.0;
            PDF::AggStrokeGenerator stroker;
            stroker.SetParams(params);
            PDF::AggStrokeSource outline(curves, stroker);
            ras.AddStrokePath(outline, Common::Matrix2D());
            drawn = true;
        }
    }
    if (!drawn) return result;
    // The cells' extent less one pixel on each side, back in layout units:
    // only pixels the outline surely covers (an empty cell store gives none).
    const Int64 kx = PolyUnitsPerPixel(sx);
    const Int64 ky = PolyUnitsPerPixel(sy);
    const Int64 x0 = Int64{ras.MinX()} + 1;
    const Int64 y0 = Int64{ras.MinY()} + 1;
    // With MinX 10, MaxX 50 and kx 20, x0 is 11 and w is (49 - 11) * 20 = 760, placed at 220. The
    // inner maximum keeps a narrow or empty extent from going negative.
    const Int64 w = (std::max<Int64>(Int64{ras.MaxX()} - 1, x0) - x0) * kx;
    const Int64 h = (std::max<Int64>(Int64{ras.MaxY()} - 1, y0) - y0) * ky;
    // PolyUnion would count an empty rectangle by its position, so only a real area is joined.
    if (w > 0 && h > 0) {
        const LayoutRect cells{SaturateToInt32(x0 * kx), SaturateToInt32(y0 * ky), SaturateToInt32(w),
                               SaturateToInt32(h)};
        result = PolyUnion(result, cells);
    }
    return result;
}

ElementSpan BoundingPolyFinder::AddElementsUntilShape(ElementSpan els) {
    UInt32 at = 0;
    // Tested between elements: with an outline already open nothing is taken, and an element that
    // both opens and finishes a shape, such as a kind 1 box, does not stop the walk.
    while (!m_in_progress && at < els.size()) {
        const uStreamContent* element = els.m_data + at;
        const UInt32 size = ElementSize(*element);
        KZR_LAYOUT_ASSERT(size > 0 && size <= els.size() - at);
        DispatchElement(*this, element);
        at += size;
    }
    return ElementSpan{els.m_data != nullptr ? els.m_data + at : nullptr, els.size() - at};
}

}  // namespace kzr::Layout
