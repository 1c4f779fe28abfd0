// The arc operations of the builder facade: Bezier approximations appended
// to the element's path.
#include <algorithm>
#include <cmath>

#include "PDF/Content/ArcGeometry.h"
#include "PDF/Content/ElementBuilder.h"

namespace kzr::PDF {

namespace {

// Curves through the points after the first (three a curve).
void AppendCurves(ElementBuilderImpl& b, const ArcPointList& points) {
    // Point 0 is where the path already stands, so n curves need 3n + 1 points: with 7 points the
    // loop runs for i = 1 and i = 4. An incomplete last group is left out.
    for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
        b.c(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second, points[i + 2].first,
            points[i + 2].second);
    }
}

void AppendArc(ElementBuilderImpl& b, const ArcPointList& points) {
    // Without points the path stays as it was, with no joining line either.
    if (points.empty()) return;
    b.l(points.front().first, points.front().second);
    AppendCurves(b, points);
}

// A corner radius within what the side can hold; 0 for nonsense.
double CornerRadius(double r, double side) {
    if (!std::isfinite(r) || r < 0) return 0;
    // The side is negative when the corners come in reverse order, hence fabs. A radius of 8 on a
    // side of 10 or -10 becomes 5, so two corners meet at most in the middle.
    return std::min(r, std::fabs(side) / 2);
}

}  // namespace

void ElementBuilder::Ellipse(double cx, double cy, double rx, double ry) {
    ArcPointList points;
    // ArcPoints wants the box, not the centre: centre (50, 40) with radii 20 and 10 gives the box
    // (30, 30, 40, 20).
    ArcPoints(cx - rx, cy - ry, 2 * rx, 2 * ry, 0, 360, points);
    if (!points.empty()) {
        mp_builder->MoveTo(points.front().first, points.front().second);
        AppendCurves(*mp_builder, points);
    }
    mp_builder->h();
}

void ElementBuilder::Arc(double x, double y, double width, double height, double start, double sweep) {
    ArcPointList points;
    ArcPoints(x, y, width, height, start, sweep, points);
    AppendArc(*mp_builder, points);
}

void ElementBuilder::QuarterArc(double x, double y, double width, double height, double start) {
    Arc(x, y, width, height, start, 90);
}

void ElementBuilder::Arc(double x, double y, double width, double height, double start, double sweep,
                         const iArcPointTransform& transform) {
    ArcPointList points;
    ArcPoints(x, y, width, height, start, sweep, points);
    // Control points are transformed along with the end points, before any is appended. For an
    // affine transform this gives exactly the transformed curve.
    for (auto& p : points) transform.TransformPoint(p.first, p.second);
    AppendArc(*mp_builder, points);
}

Element& ElementBuilder::CreateRoundedRect(double x1, double y1, double x2, double y2, double rx, double ry) {
    ElementBuilderImpl& b = *mp_builder;
    b.ResetElement();
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
        // Starts a path and then empties it, so the caller gets a ready path element without
        // operators.
        b.MoveTo(0, 0);
        b.SetPathPoints(nullptr, 0);
        b.SetPathTypes(nullptr, 0);
        b.MarkReady();
        return b;
    }
    rx = CornerRadius(rx, x2 - x1);
    ry = CornerRadius(ry, y2 - y1);
    // Runs counter-clockwise when the corners are in order, each line ending where the next arc
    // begins. For (0, 0, 100, 50) and radii of 10 it moves to (10, 0), draws to (90, 0), then
    // takes the quarter in the box (80, 0, 20, 20) from 270 degrees to (100, 10).
    b.MoveTo(x1 + rx, y1);
    b.l(x2 - rx, y1);
    QuarterArc(x2 - 2 * rx, y1, 2 * rx, 2 * ry, 270);
    b.l(x2, y2 - ry);
    QuarterArc(x2 - 2 * rx, y2 - 2 * ry, 2 * rx, 2 * ry, 0);
    b.l(x1 + rx, y2);
    QuarterArc(x1, y2 - 2 * ry, 2 * rx, 2 * ry, 90);
    b.l(x1, y1 + ry);
    QuarterArc(x1, y1, 2 * rx, 2 * ry, 180);
    b.h();
    b.MarkReady();
    return b;
}

void ElementBuilder::ArcTo(bool large_arc, bool sweep, double rx, double ry, double rotation, double x, double y) {
    ElementBuilderImpl& b = *mp_builder;
    // A copy, taken before the operators below move the current position.
    const auto [x1, y1] = b.GetCurrentPosition();
    std::vector<unsigned char> ops;
    ArcPointList points;
    EndpointArc(x1, y1, large_arc, sweep, rx, ry, rotation, x, y, ops, points);
    std::size_t at = 0;
    for (unsigned char op : ops) {
        // A line uses up one point and a curve three, so line, curve, curve read points 0, 1 to 3
        // and 4 to 6. An operator whose points are not all there is skipped.
        if (op == e_arc_line && at < points.size()) {
            b.l(points[at].first, points[at].second);
            at += 1;
        } else if (op == e_arc_curve && at + 2 < points.size()) {
            b.c(points[at].first, points[at].second, points[at + 1].first, points[at + 1].second,
                points[at + 2].first, points[at + 2].second);
            at += 3;
        }
    }
}

}  // namespace kzr::PDF
