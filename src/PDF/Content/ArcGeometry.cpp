/*
 * Turns elliptical arcs into cubic Bezier points. ArcPoints takes a box and angles in degrees;
 * EndpointArc takes two end points, radii, a rotation in radians and two flags, and has
 * AggBezierArcSvg find the centre and angles. Both paths reach AggBezierArc::Init, which cuts the
 * sweep into pieces of about a quarter turn and lets AggArcToBezier compute each one. Points lie
 * as x, y pairs in a flat array, and num_vertices counts doubles, not points. The callers' lists
 * are appended to, never cleared, and a non-finite input or result adds nothing.
 */
#include "PDF/Content/ArcGeometry.h"

#include <algorithm>
#include <cmath>

namespace kzr::PDF {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
// A last piece this much shorter than a quarter is folded into the one
// before it, so that 90.5 degrees stays one curve.
constexpr double kPieceEpsilon = 0.01;
constexpr double kSweepEpsilon = 1e-10;
// Radii that must grow beyond this ratio to reach the chord are reported.
constexpr double kRadiiRatioLimit = 10.0;

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool VerticesFinite(const AggBezierArc& arc) {
    for (std::uint32_t i = 0; i < arc.num_vertices; ++i) {
        if (!std::isfinite(arc.vertices[i])) return false;
    }
    return true;
}

}  // namespace

// Builds the curve symmetric about the x axis of a unit circle, then turns it to the middle of the
// sweep and scales it by the radii. A quarter from angle 0 has tx 0.3905 and ty 0.3166, which
// gives the points (1, 0), (1, 0.5523), (0.5523, 1) and (0, 1). The sweep must not be 0, since ty
// divides by its half sine.
void AggArcToBezier(double cx, double cy, double rx, double ry, double start_angle, double sweep_angle,
                    double* out) {
    const double x0 = std::cos(sweep_angle / 2.0);
    const double y0 = std::sin(sweep_angle / 2.0);
    const double tx = (1.0 - x0) * 4.0 / 3.0;
    const double ty = y0 - tx * x0 / y0;
    const double px[4] = {x0, x0 + tx, x0 + tx, x0};
    const double py[4] = {-y0, -ty, ty, y0};
    const double sn = std::sin(start_angle + sweep_angle / 2.0);
    const double cs = std::cos(start_angle + sweep_angle / 2.0);
    for (int i = 0; i < 4; ++i) {
        out[i * 2] = cx + rx * (px[i] * cs - py[i] * sn);
        out[i * 2 + 1] = cy + ry * (px[i] * sn + py[i] * cs);
    }
}

void AggBezierArc::Init(double x, double y, double rx, double ry, double start_angle, double sweep_angle) {
    start_angle = std::fmod(start_angle, kTwoPi);
    if (sweep_angle >= kTwoPi) sweep_angle = kTwoPi;
    if (sweep_angle <= -kTwoPi) sweep_angle = -kTwoPi;
    // Too small a sweep for AggArcToBezier's division: the result is two points with cmd 2, which
    // EndpointArc draws as lines.
    if (std::fabs(sweep_angle) < kSweepEpsilon) {
        num_vertices = 4;
        cmd = 2;
        vertices[0] = x + rx * std::cos(start_angle);
        vertices[1] = y + ry * std::sin(start_angle);
        vertices[2] = x + rx * std::cos(start_angle + sweep_angle);
        vertices[3] = y + ry * std::sin(start_angle + sweep_angle);
        return;
    }
    double total = 0.0;
    double local = 0.0;
    double prev = 0.0;
    bool done = false;
    num_vertices = 2;
    cmd = 4;
    // 200 degrees gives pieces of 90, 90 and 20, so num_vertices ends at 2 + 3 * 6 = 20; a full
    // turn takes four pieces and 26. The bound on num_vertices also ends the loop for a NaN sweep,
    // which never sets done.
    do {
        if (sweep_angle < 0.0) {
            prev = total;
            local = -kHalfPi;
            total -= kHalfPi;
            if (total <= sweep_angle + kPieceEpsilon) {
                local = sweep_angle - prev;
                done = true;
            }
        } else {
            prev = total;
            local = kHalfPi;
            total += kHalfPi;
            if (total >= sweep_angle - kPieceEpsilon) {
                local = sweep_angle - prev;
                done = true;
            }
        }
        // The piece's first point overwrites the previous piece's end.
        AggArcToBezier(x, y, rx, ry, start_angle, local, vertices + num_vertices - 2);
        num_vertices += 6;
        start_angle += local;
    } while (!done && num_vertices < kMaxVertices);
}

// Returns 1 for the first point, cmd for each later one and 0 at the end, leaving x and y
// untouched then.
unsigned AggBezierArc::Vertex(double& x, double& y) {
    if (vertex >= num_vertices) return 0;
    x = vertices[vertex];
    y = vertices[vertex + 1];
    vertex += 2;
    return vertex == 2 ? 1u : cmd;
}

// Needs non-zero radii and distinct end points, as it divides by both the radii and the chord;
// EndpointArc handles those cases before calling.
void AggBezierArcSvg::Init(double x0, double y0, double rx, double ry, double angle, unsigned char large_arc_flag,
                           unsigned char sweep_flag, double x2, double y2) {
    radii_ok = true;
    rx = std::fabs(rx);
    ry = std::fabs(ry);

    const double dx2 = (x0 - x2) / 2.0;
    const double dy2 = (y0 - y2) / 2.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double x1 = c * dx2 + s * dy2;
    const double y1 = -s * dx2 + c * dy2;

    double prx = rx * rx;
    double pry = ry * ry;
    const double px1 = x1 * x1;
    const double py1 = y1 * y1;
    // Above 1 the ellipse cannot span the chord, so both radii grow by the square root of check.
    // Radii of 1 across a chord of 10 give check 25 and radii of 5. The limit is compared with
    // check itself, so radii_ok turns false once the radii grow more than about 3.16 times.
    const double check = px1 / prx + py1 / pry;
    if (check > 1.0) {
        rx = std::sqrt(check) * rx;
        ry = std::sqrt(check) * ry;
        prx = rx * rx;
        pry = ry * ry;
        if (check > kRadiiRatioLimit) radii_ok = false;
    }

    const double sign = large_arc_flag == sweep_flag ? -1.0 : 1.0;
    // Radii that just reach the chord make this 0, or slightly negative by rounding, hence the
    // clamp before the root.
    double sq = (prx * pry - prx * py1 - pry * px1) / (prx * py1 + pry * px1);
    const double coef = sign * std::sqrt(sq < 0 ? 0 : sq);
    const double cx1 = coef * ((rx * y1) / ry);
    const double cy1 = coef * -((ry * x1) / rx);

    const double cx = (x0 + x2) / 2.0 + (c * cx1 - s * cy1);
    const double cy = (y0 + y2) / 2.0 + (s * cx1 + c * cy1);

    const double ux = (x1 - cx1) / rx;
    const double uy = (y1 - cy1) / ry;
    const double vx = (-x1 - cx1) / rx;
    const double vy = (-y1 - cy1) / ry;

    double n = std::sqrt(ux * ux + uy * uy);
    double p = ux;
    double start_angle = std::acos(std::clamp(p / n, -1.0, 1.0));
    if (uy < 0) start_angle = -start_angle;

    n = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    p = ux * vx + uy * vy;
    double sweep_angle = std::acos(std::clamp(p / n, -1.0, 1.0));
    if (ux * vy - uy * vx < 0) sweep_angle = -sweep_angle;
    // The angle so far is the shorter way round; the flag fixes its direction, so 90 degrees with
    // sweep_flag 0 becomes -270.
    if (!sweep_flag && sweep_angle > 0) {
        sweep_angle -= kTwoPi;
    } else if (sweep_flag && sweep_angle < 0) {
        sweep_angle += kTwoPi;
    }

    arc.Init(0.0, 0.0, rx, ry, start_angle, sweep_angle);
    // Rotation first, then the move to the centre.
    if (arc.num_vertices > 2) {
        for (std::uint32_t i = 2; i + 2 < arc.num_vertices; i += 2) {
            const double px2 = arc.vertices[i];
            const double py2 = arc.vertices[i + 1];
            arc.vertices[i] = px2 * c - py2 * s + cx;
            arc.vertices[i + 1] = px2 * s + py2 * c + cy;
        }
    }
    // The exact end points replace the computed ones, so rounding leaves no gap to adjoining
    // segments; the loop above therefore skips both.
    arc.vertices[0] = x0;
    arc.vertices[1] = y0;
    if (arc.num_vertices > 2) {
        arc.vertices[arc.num_vertices - 2] = x2;
        arc.vertices[arc.num_vertices - 1] = y2;
    }
}

void ArcPoints(double x, double y, double width, double height, double start_degrees, double sweep_degrees,
               ArcPointList& points) {
    if (!AllFinite({x, y, width, height, start_degrees, sweep_degrees})) return;
    const double sweep = sweep_degrees * kPi / 180;
    if (std::fabs(sweep) < kSweepEpsilon) return;
    const double rx = width / 2;
    const double ry = height / 2;
    AggBezierArc arc;
    arc.Init(x + rx, y + ry, rx, ry, start_degrees * kPi / 180, sweep);
    if (!VerticesFinite(arc)) return;
    for (std::uint32_t i = 0; i + 1 < arc.num_vertices; i += 2) {
        points.emplace_back(arc.vertices[i], arc.vertices[i + 1]);
    }
}

void EndpointArc(double x1, double y1, bool large_arc, bool sweep, double rx, double ry, double rotation,
                 double x2, double y2, std::vector<unsigned char>& ops, ArcPointList& points) {
    if (!AllFinite({x1, y1, rx, ry, rotation, x2, y2})) return;
    if (x1 == x2 && y1 == y2) return;
    if (rx == 0 || ry == 0) {
        ops.push_back(e_arc_line);
        points.emplace_back(x2, y2);
        return;
    }
    // Radii grown far beyond what was asked still give the arc through
    // both ends: this caller draws it rather than a line.
    AggBezierArcSvg svg;
    svg.Init(x1, y1, rx, ry, rotation, large_arc ? 1 : 0, sweep ? 1 : 0, x2, y2);
    const AggBezierArc& arc = svg.arc;
    // Finite input can still overflow, as in the squared radii, so the result is tested before
    // anything is appended.
    if (!VerticesFinite(arc)) return;
    const std::uint32_t count = arc.num_vertices / 2;
    if (arc.cmd != 4) {
        for (std::uint32_t i = 0; i < count; ++i) {
            ops.push_back(e_arc_line);
            points.emplace_back(arc.vertices[2 * i], arc.vertices[2 * i + 1]);
        }
        return;
    }
    ops.push_back(e_arc_line);
    points.emplace_back(arc.vertices[0], arc.vertices[1]);
    // Each curve op owns three points and each line op one: a quarter arc has 4 points, giving one
    // line to its start and one curve.
    for (std::uint32_t i = 1; i + 2 < count; i += 3) {
        ops.push_back(e_arc_curve);
        for (std::uint32_t k = 0; k < 3; ++k) {
            points.emplace_back(arc.vertices[2 * (i + k)], arc.vertices[2 * (i + k) + 1]);
        }
    }
}

}  // namespace kzr::PDF
