#include "PDF/Content/ArcGeometry.h"

#include <algorithm>
#include <cmath>

namespace kzr::PDF {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kHalfPi = kPi / 2;
// A last segment this much shorter than a quarter is folded into the one
// before it, so that 90.5 degrees stays one curve.
constexpr double kSegmentTolerance = 0.01;
constexpr double kMinSweep = 1e-10;

bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool PointsFinite(const ArcPointList& points, std::size_t from) {
    for (std::size_t i = from; i < points.size(); ++i) {
        if (!std::isfinite(points[i].first) || !std::isfinite(points[i].second)) return false;
    }
    return true;
}

// Appends the segments of an arc of the ellipse (cx, cy, rx, ry) from start
// (radians) through sweep (radians, |sweep| <= 2 pi); the first point of a
// segment overwrites the end of the one before.
void AppendSegments(double cx, double cy, double rx, double ry, double start, double sweep, ArcPointList& points) {
    double total = 0;
    for (int segment = 0; segment < kMaxArcSegments; ++segment) {
        double local;
        bool last = segment == kMaxArcSegments - 1;
        if (sweep > 0) {
            if (!last && total + kHalfPi < sweep - kSegmentTolerance) {
                local = kHalfPi;
            } else {
                local = sweep - total;
                last = true;
            }
        } else {
            if (!last && total - kHalfPi > sweep + kSegmentTolerance) {
                local = -kHalfPi;
            } else {
                local = sweep - total;
                last = true;
            }
        }
        const double a = local / 2;
        const double x0 = std::cos(a);
        const double y0 = std::sin(a);
        const double tx = (1 - x0) * 4 / 3;
        const double ty = y0 - tx * x0 / y0;
        const double unit[4][2] = {{x0, -y0}, {x0 + tx, -ty}, {x0 + tx, ty}, {x0, y0}};
        const double theta = start + a;
        const double cos_t = std::cos(theta);
        const double sin_t = std::sin(theta);
        if (!points.empty() && segment > 0) points.pop_back();
        for (const auto& p : unit) {
            points.emplace_back(cx + rx * (p[0] * cos_t - p[1] * sin_t), cy + ry * (p[0] * sin_t + p[1] * cos_t));
        }
        start += local;
        total += local;
        if (last) break;
    }
}

}  // namespace

void ArcPoints(double x, double y, double width, double height, double start_degrees, double sweep_degrees,
               ArcPointList& points) {
    if (!AllFinite({x, y, width, height, start_degrees, sweep_degrees})) return;
    double sweep = sweep_degrees * kPi / 180;
    const double start = std::fmod(start_degrees * kPi / 180, kTwoPi);
    if (sweep >= kTwoPi) {
        sweep = kTwoPi;
    } else if (sweep <= -kTwoPi) {
        sweep = -kTwoPi;
    } else if (std::fabs(sweep) < kMinSweep) {
        return;
    }
    const double rx = width / 2;
    const double ry = height / 2;
    const std::size_t first = points.size();
    AppendSegments(x + rx, y + ry, rx, ry, start, sweep, points);
    if (!PointsFinite(points, first)) points.resize(first);
}

void EndpointArc(double x1, double y1, bool large_arc, bool sweep, double rx, double ry, double rotation,
                 double x2, double y2, std::vector<unsigned char>& ops, ArcPointList& points) {
    if (!AllFinite({x1, y1, rx, ry, rotation, x2, y2})) return;
    if (x1 == x2 && y1 == y2) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
        ops.push_back(e_arc_line);
        points.emplace_back(x2, y2);
        return;
    }
    const double cos_p = std::cos(rotation);
    const double sin_p = std::sin(rotation);
    const double dx = (x1 - x2) / 2;
    const double dy = (y1 - y2) / 2;
    const double x1p = cos_p * dx + sin_p * dy;
    const double y1p = -sin_p * dx + cos_p * dy;
    const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double d = rx2 * y1p * y1p + ry2 * x1p * x1p;
    if (d == 0 || !std::isfinite(d)) return;
    double k = std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p) / d));
    if (large_arc == sweep) k = -k;
    const double cxp = k * rx * y1p / ry;
    const double cyp = -k * ry * x1p / rx;
    const double cx = cos_p * cxp - sin_p * cyp + (x1 + x2) / 2;
    const double cy = sin_p * cxp + cos_p * cyp + (y1 + y2) / 2;

    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double u_len = std::hypot(ux, uy);
    const double v_len = std::hypot(vx, vy);
    double theta1 = std::acos(std::clamp(ux / u_len, -1.0, 1.0));
    if (uy < 0) theta1 = -theta1;
    double delta = std::acos(std::clamp((ux * vx + uy * vy) / (u_len * v_len), -1.0, 1.0));
    if (ux * vy - uy * vx < 0) delta = -delta;
    if (sweep && delta < 0) delta += kTwoPi;
    if (!sweep && delta > 0) delta -= kTwoPi;
    if (!std::isfinite(theta1) || !std::isfinite(delta)) return;

    if (std::fabs(delta) < kMinSweep) {
        ops.push_back(e_arc_line);
        points.emplace_back(x1, y1);
        ops.push_back(e_arc_line);
        points.emplace_back(x2, y2);
        return;
    }
    ArcPointList local;
    AppendSegments(0, 0, rx, ry, theta1, delta, local);
    for (auto& p : local) {
        const double px = p.first;
        const double py = p.second;
        p = {cos_p * px - sin_p * py + cx, sin_p * px + cos_p * py + cy};
    }
    if (!PointsFinite(local, 0)) return;
    local.front() = {x1, y1};
    local.back() = {x2, y2};
    ops.push_back(e_arc_line);
    for (std::size_t i = 1; i < local.size(); i += 3) ops.push_back(e_arc_curve);
    points.insert(points.end(), local.begin(), local.end());
}

}  // namespace kzr::PDF
