#pragma once
// Curves turned into polylines by recursive subdivision, and SVG elliptical
// arcs turned into cubic curves.
//
// AggCurve3Div and AggCurve4Div subdivide a quadratic or cubic curve until
// each segment lies within the distance tolerance of its chord ((0.5 / scale)
// squared, scale 1 by default) and give the points of the polyline, the end
// point included and the start point not. Subdivision stops at 16 levels,
// so a curve gives at most 65,536 segments (a few hundred for the curves of
// glyphs); coordinates that are not finite end the subdivision at once.
#include <vector>

#include "Common/CurveFit.h"

namespace kzr::Common {

class AggCurve3Div {
public:
    void SetApproximationScale(double scale) { m_scale = scale > 0 ? scale : 1; }
    // Replaces the points by the polyline of the curve (x1, y1) to (x3, y3).
    void Init(double x1, double y1, double x2, double y2, double x3, double y3);
    const std::vector<CurvePoint>& Points() const { return m_points; }

private:
    void Recurse(double x1, double y1, double x2, double y2, double x3, double y3, int level);

    double m_scale = 1;
    double m_tolerance = 0.25;
    std::vector<CurvePoint> m_points;
};

class AggCurve4Div {
public:
    void SetApproximationScale(double scale) { m_scale = scale > 0 ? scale : 1; }
    void Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);
    const std::vector<CurvePoint>& Points() const { return m_points; }

private:
    void Recurse(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                 int level);

    double m_scale = 1;
    double m_tolerance = 0.25;
    std::vector<CurvePoint> m_points;
};

// The SVG arc from (x0, y0) to (x2, y2) with radii rx, ry, the x axis
// rotated by `angle` (radians) and the two flags, as cubic curves: the
// start point, then three points per curve. Radii too small to join the
// end points are scaled up as SVG asks. RadiiOk is false when a radius is
// zero or a value is not finite; the points are then the two end points
// (a straight line).
class BezierArcSvg {
public:
    BezierArcSvg(double x0, double y0, double rx, double ry, double angle, bool large_arc, bool sweep, double x2,
                 double y2);
    bool RadiiOk() const { return m_radii_ok; }
    const std::vector<CurvePoint>& Points() const { return m_points; }

private:
    bool m_radii_ok = false;
    std::vector<CurvePoint> m_points;
};

}  // namespace kzr::Common
