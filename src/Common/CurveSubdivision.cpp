/*
 * Flattens quadratic and cubic Bezier curves into points, and turns an SVG elliptical arc into
 * cubic control points. For the curves, Init resets the list and sets the tolerance, Recurse adds
 * interior points from start to end, and Init closes with the end point; the start point is not
 * stored. The arc constructor does store its start, followed by three points for each cubic.
 */
#include "Common/CurveSubdivision.h"

#include <algorithm>
#include <cmath>

namespace kzr::Common {
namespace {

// At most 2^16 segments a curve: enough for a curve of a few million units
// at the tolerance, and a bound on what hostile coordinates can ask for.
constexpr int kMaxLevel = 16;
constexpr double kPi = 3.14159265358979323846;

bool Finite(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

void AggCurve3Div::Init(double x1, double y1, double x2, double y2, double x3, double y3) {
    m_points.clear();
    // The tolerance is kept squared to match the squared distances in Recurse: a scale of 2 gives
    // 0.25, stored as 0.0625.
    const double t = 0.5 / m_scale;
    m_tolerance = t * t;
    // Non-finite coordinates skip the recursion, so the list then holds just the end point.
    if (Finite(x1, y1, x2, y2) && std::isfinite(x3) && std::isfinite(y3)) Recurse(x1, y1, x2, y2, x3, y3, 0);
    m_points.push_back({x3, y3});
}

void AggCurve3Div::Recurse(double x1, double y1, double x2, double y2, double x3, double y3, int level) {
    if (level >= kMaxLevel) return;
    // Squared distance of the control point from the chord, times the
    // squared chord length; a point chord uses the distance to its end.
    const double dx = x3 - x1, dy = y3 - y1;
    const double chord2 = dx * dx + dy * dy;
    const double cross = (x2 - x3) * dy - (y2 - y3) * dx;
    bool flat;
    if (chord2 > 1e-30) {
        // Comparing squares avoids a root and a division. For (0,0), (5,3), (10,0) at scale 1,
        // cross is -30, and 900 against 0.25 * 100 means a split at (5, 1.5).
        flat = cross * cross <= m_tolerance * chord2;
    } else {
        const double ex = x2 - x1, ey = y2 - y1;
        flat = ex * ex + ey * ey <= m_tolerance;
    }
    if (flat) return;
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double xm = (x12 + x23) / 2, ym = (y12 + y23) / 2;
    // Left half, midpoint, right half: this order is what leaves the points sorted along the
    // curve.
    Recurse(x1, y1, x12, y12, xm, ym, level + 1);
    m_points.push_back({xm, ym});
    Recurse(xm, ym, x23, y23, x3, y3, level + 1);
}

void AggCurve4Div::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    m_points.clear();
    const double t = 0.5 / m_scale;
    m_tolerance = t * t;
    if (Finite(x1, y1, x2, y2) && Finite(x3, y3, x4, y4)) Recurse(x1, y1, x2, y2, x3, y3, x4, y4, 0);
    m_points.push_back({x4, y4});
}

void AggCurve4Div::Recurse(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                           int level) {
    if (level >= kMaxLevel) return;
    const double dx = x4 - x1, dy = y4 - y1;
    const double chord2 = dx * dx + dy * dy;
    bool flat;
    if (chord2 > 1e-30) {
        const double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
        const double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
        // Both controls within the tolerance of the chord, and not beyond
        // its ends (a control behind an end makes a loop the chord misses).
        const double s2 = (x2 - x1) * dx + (y2 - y1) * dy;
        const double s3 = (x3 - x1) * dx + (y3 - y1) * dy;
        // s2 and s3 run from 0 at the start of the chord to chord2 at its end. With a chord from 0
        // to 10 on the x axis, a control at (-1, 0) has distance 0 but s2 = -10, so the curve is
        // still split.
        flat = (d2 + d3) * (d2 + d3) <= m_tolerance * chord2 && s2 >= 0 && s2 <= chord2 && s3 >= 0 && s3 <= chord2;
    } else {
        // The ends coincide, so there is no chord to measure from; a closed loop counts as flat
        // when both controls are close to the start.
        const double ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1;
        flat = ax * ax + ay * ay <= m_tolerance && bx * bx + by * by <= m_tolerance;
    }
    if (flat) return;
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
    const double xm = (x123 + x234) / 2, ym = (y123 + y234) / 2;
    Recurse(x1, y1, x12, y12, x123, y123, xm, ym, level + 1);
    m_points.push_back({xm, ym});
    Recurse(xm, ym, x234, y234, x34, y34, x4, y4, level + 1);
}

BezierArcSvg::BezierArcSvg(double x0, double y0, double rx, double ry, double angle, bool large_arc, bool sweep,
                           double x2, double y2) {
    m_points.push_back({x0, y0});
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // Without a usable ellipse the result is two points, a straight line, and m_radii_ok is not
    // set.
    if (!(rx > 0) || !(ry > 0) || !Finite(x0, y0, x2, y2) || !Finite(rx, ry, angle, 0)) {
        m_points.push_back({x2, y2});
        return;
    }
    // Centre parameterisation (SVG implementation notes, F.6.5).
    const double c = std::cos(angle), s = std::sin(angle);
    const double hx = (x0 - x2) / 2, hy = (y0 - y2) / 2;
    const double x1p = c * hx + s * hy;
    const double y1p = -s * hx + c * hy;
    // Above 1 the ellipse is too small to reach both ends. Ends 10 apart with radii of 2 give
    // lambda 6.25, so both radii grow by 2.5 to 5.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        const double k = std::sqrt(lambda);
        rx *= k;
        ry *= k;
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
    const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
    // After the radii were enlarged num should be 0, and rounding can push it below; the test
    // keeps the root from turning into NaN.
    double coef = den > 0 && num > 0 ? std::sqrt(num / den) : 0;
    // Two ellipses of this size pass through both ends; the sign picks the centre that suits the
    // flags.
    if (large_arc == sweep) coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = c * cxp - s * cyp + (x0 + x2) / 2;
    const double cy = s * cxp + c * cyp + (y0 + y2) / 2;
    // The signed angle from u to v, within half a turn either way.
    const auto vec_angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double start = vec_angle(1, 0, ux, uy);
    double sweep_angle = vec_angle(ux, uy, vx, vy);
    const double two_pi = 2 * kPi;
    // The flag fixes the direction, so an angle of the wrong sign is replaced by its complement to
    // a full turn: -90 degrees with sweep set becomes 270.
    if (!sweep && sweep_angle > 0) sweep_angle -= two_pi;
    if (sweep && sweep_angle < 0) sweep_angle += two_pi;
    if (!std::isfinite(start) || !std::isfinite(sweep_angle) || !std::isfinite(cx) || !std::isfinite(cy)) {
        m_points.push_back({x2, y2});
        return;
    }
    m_radii_ok = true;
    // At most a quarter turn per curve.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep_angle) / (kPi / 2) - 1e-9)));
    // The 1e-9 taken off above stops a quarter turn that rounding made slightly too large from
    // costing a second curve. Half a turn gives two steps of 90 degrees.
    const double step = sweep_angle / segments;
    // Handle length as a fraction of the derivative, about 0.5523 for a quarter turn; it is
    // negative for a negative step, so the handles follow the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto at = [&](double a, double ex, double ey) {
        // Point and derivative direction on the rotated ellipse.
        double px = rx * std::cos(a), py = ry * std::sin(a);
        double dx = -rx * std::sin(a), dy = ry * std::cos(a);
        px += ex * dx;
        py += ey * dy;
        return CurvePoint{c * px - s * py + cx, s * px + c * py + cy};
    };
    double a = start;
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        // The first handle leads forward from a, the second back from b, hence the opposite signs.
        m_points.push_back(at(a, k, k));
        m_points.push_back(at(b, -k, -k));
        // The last point is the caller's own end point, so rounding in the trigonometry leaves no
        // gap to whatever follows.
        m_points.push_back(i + 1 == segments ? CurvePoint{x2, y2} : at(b, 0, 0));
        a = b;
    }
}

}  // namespace kzr::Common
