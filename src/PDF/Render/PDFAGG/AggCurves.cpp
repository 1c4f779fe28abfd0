/*
 * Turns quadratic and cubic Bezier curves into polylines that are read point by point through
 * Vertex, which returns 1 for the first point, 2 for later ones and 0 at the end. The Inc classes
 * fix a step count from the control polygon's length and walk the curve by forward differences,
 * computing points on demand. The Div classes split the curve recursively inside Init, store the
 * points and then only replay them. Scales and tolerances are read during Init, so a changed value
 * takes effect at the next Init.
 */
#include "PDF/Render/PDFAGG/AggCurves.h"

#include <cmath>

namespace kzr { namespace PDF {

namespace agg_curves_detail {

constexpr double kPi = 3.14159265358979323846;

// A quarter of the control polygon's length times the scale, rounded half
// up, at least 4. A length that is not finite gives no steps (the curve
// yields nothing), and the count stops at the subdivision step limit.
int32_t IncrementalSteps(double len, double scale)
{
    const double n = len * 0.25 * scale + 0.5;
    if (!std::isfinite(n)) return 0;
    // Compared as doubles before the cast, because converting a double beyond the int32_t range is
    // undefined.
    if (n >= double(kCurveStepLimit)) return kCurveStepLimit;
    // Truncation after the added 0.5 does the rounding: length 100 at scale 1 gives 25.5, so 25
    // steps; length 10 gives 3, raised to 4.
    const int32_t steps = n > 0 ? int32_t(n) : 0;
    return steps < 4 ? 4 : steps;
}

int32_t PolygonStepsExact(const double* legs, int n, double scale)
{
    double len = 0;
    // legs holds n pairs (dx, dy). hypot keeps the squares from overflowing or vanishing, which
    // the faster path can't promise.
    for (int i = 0; i < n; ++i) len += std::hypot(legs[2 * i], legs[2 * i + 1]);
    return IncrementalSteps(len, scale);
}

// sqrt(dx * dx + dy * dy) is within 2 units in the last place of hypot
// while every square and sum stays in the normal range, so the two sums of
// lengths, and the counts from them, differ by under 1e-14 relative; the
// count is truncated, and only a count that close to a whole number can
// come out otherwise. Those, and the squares out of range, take hypot.
int32_t PolygonSteps(const double* legs, int n, double scale)
{
    // A short polygon (a glyph's curve) takes the least count without a
    // root: no leg is longer than |dx| + |dy|, and the margin below 4 is far
    // above the rounding of either sum, so the count by hypot is 4 as well.
    // (Not-a-number or infinite legs fail the test.)
    double manhattan = 0;
    for (int i = 0; i < n; ++i) manhattan += std::fabs(legs[2 * i]) + std::fabs(legs[2 * i + 1]);
    // Legs (3, 4) and (1, 2) at scale 1 sum to 10, giving 3.0, so 4 is returned at once.
    if (scale > 0 && manhattan * 0.25 * scale + 0.5 < 3.5) return 4;

    constexpr double kMinSquare = 0x1p-900;  // far above the subnormals
    constexpr double kMaxSquare = 0x1p900;   // far below overflow
    double len = 0;
    for (int i = 0; i < n; ++i) {
        const double dx = legs[2 * i], dy = legs[2 * i + 1];
        const double sq = dx * dx + dy * dy;
        // A not-a-number square fails both comparisons and goes on to the exact path below; a leg
        // of exactly zero length matches neither branch and adds nothing.
        if (sq >= kMinSquare && sq <= kMaxSquare) {
            len += std::sqrt(sq);
        } else if (dx != 0 || dy != 0) {
            return PolygonStepsExact(legs, n, scale);
        }
    }
    const double steps = len * 0.25 * scale + 0.5;
    // Written as a negated comparison so that a not-a-number count also takes the exact path,
    // where it becomes 0 steps.
    if (!(steps < double(kCurveStepLimit) + 1)) return PolygonStepsExact(legs, n, scale);
    const double margin = 1e-12 * (steps + 1);
    const double frac = steps - std::floor(steps);
    // Length 98 at scale 1 gives exactly 25.0, so the fraction is 0 and hypot decides between 24
    // and 25.
    if (frac < margin || frac > 1 - margin) return PolygonStepsExact(legs, n, scale);
    return IncrementalSteps(len, scale);
}

// Folds the absolute difference of two atan2 directions, which lies in 0 to 2 pi, into the turn
// between them, 0 to pi. Directions 3 and -3 differ by 6, which becomes about 0.28.
double WrapAngle(double da) { return da >= kPi ? 2 * kPi - da : da; }

// Hands out the stored points in order, with count as the caller's read cursor. At the end, or for
// an empty list, x and y are left untouched.
unsigned PointVertex(const std::vector<AggCurvePoint>& points, uint32_t& count, double* x, double* y)
{
    if (count >= points.size()) return 0;
    const AggCurvePoint& p = points[count++];
    *x = p.x;
    *y = p.y;
    // count has already moved on, so 1 here means the first point, which starts the polyline.
    return count == 1 ? 1u : 2u;
}

}  // namespace agg_curves_detail

// Writes the curve as P1 + 2t(P2 - P1) + t^2(P1 - 2 P2 + P3) and derives its differences for a
// step of s = 1 / steps. The second difference is constant, so each further point needs additions
// only. For x values 0, 10, 20 with y at 0 and scale 1, there are 5 steps and the first x
// difference is 4.
void AggCurve3Inc::Init(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_start_x = x1;
    m_start_y = y1;
    m_end_x = x3;
    m_end_y = y3;
    const double legs[4] = {x2 - x1, y2 - y1, x3 - x2, y3 - y2};
    m_num_steps = agg_curves_detail::PolygonSteps(legs, 2, m_scale);
    if (m_num_steps == 0) {
        // A negative step makes Vertex return 0 at once, so the curve yields no points.
        m_step = -1;
        return;
    }
    const double s = 1.0 / m_num_steps, s2 = s * s;
    const double tmpx = (x1 - x2 * 2.0 + x3) * s2;
    const double tmpy = (y1 - y2 * 2.0 + y3) * s2;
    // The saved copies let Rewind restart the walk without recomputing; m_ddfx and m_ddfy never
    // change during it and need no copy.
    m_saved_fx = m_fx = x1;
    m_saved_fy = m_fy = y1;
    m_saved_dfx = m_dfx = tmpx + (x2 - x1) * (2.0 * s);
    m_saved_dfy = m_dfy = tmpy + (y2 - y1) * (2.0 * s);
    m_ddfx = tmpx * 2.0;
    m_ddfy = tmpy * 2.0;
    m_step = m_num_steps;
}

void AggCurve3Inc::Rewind()
{
    if (m_num_steps == 0) {
        m_step = -1;
        return;
    }
    m_step = m_num_steps;
    m_fx = m_saved_fx;
    m_fy = m_saved_fy;
    m_dfx = m_saved_dfx;
    m_dfy = m_saved_dfy;
}

// m_step counts down from m_num_steps (the start point) to 0 (the end point), then to -1. With 5
// steps that is 6 points: the start, 4 advanced ones and the end. A nonzero step count is at least
// 4, so the start and end tests can't both match.
unsigned AggCurve3Inc::Vertex(double* x, double* y)
{
    if (m_step < 0) return 0;
    if (m_step == m_num_steps) {
        *x = m_start_x;
        *y = m_start_y;
        --m_step;
        return 1;
    }
    // The end point is given as stored, not as accumulated, so rounding in the differences can't
    // leave a gap to the next segment.
    if (m_step == 0) {
        *x = m_end_x;
        *y = m_end_y;
        --m_step;
        return 2;
    }
    Advance();
    *x = m_fx;
    *y = m_fy;
    --m_step;
    return 2;
}

// Same scheme as the quadratic with one more order: tmp1 is the coefficient of 3t^2, tmp2 that of
// t^3. The third difference, 6 s^3 tmp2, is the constant one.
void AggCurve4Inc::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    m_start_x = x1;
    m_start_y = y1;
    m_end_x = x4;
    m_end_y = y4;
    const double legs[6] = {x2 - x1, y2 - y1, x3 - x2, y3 - y2, x4 - x3, y4 - y3};
    m_num_steps = agg_curves_detail::PolygonSteps(legs, 3, m_scale);
    if (m_num_steps == 0) {
        m_step = -1;
        return;
    }
    const double s = 1.0 / m_num_steps, s2 = s * s, s3 = s2 * s;
    const double pre1 = 3.0 * s, pre2 = 3.0 * s2, pre4 = 6.0 * s2, pre5 = 6.0 * s3;
    const double tmp1x = x1 - x2 * 2.0 + x3, tmp1y = y1 - y2 * 2.0 + y3;
    const double tmp2x = (x2 - x3) * 3.0 - x1 + x4, tmp2y = (y2 - y3) * 3.0 - y1 + y4;
    m_saved_fx = m_fx = x1;
    m_saved_fy = m_fy = y1;
    m_saved_dfx = m_dfx = (x2 - x1) * pre1 + tmp1x * pre2 + tmp2x * s3;
    m_saved_dfy = m_dfy = (y2 - y1) * pre1 + tmp1y * pre2 + tmp2y * s3;
    // Here the second difference changes along the curve, so unlike in AggCurve3Inc it must be
    // saved for Rewind.
    m_saved_ddfx = m_ddfx = tmp1x * pre4 + tmp2x * pre5;
    m_saved_ddfy = m_ddfy = tmp1y * pre4 + tmp2y * pre5;
    m_dddfx = tmp2x * pre5;
    m_dddfy = tmp2y * pre5;
    m_step = m_num_steps;
}

void AggCurve4Inc::Rewind()
{
    if (m_num_steps == 0) {
        m_step = -1;
        return;
    }
    m_step = m_num_steps;
    m_fx = m_saved_fx;
    m_fy = m_saved_fy;
    m_dfx = m_saved_dfx;
    m_dfy = m_saved_dfy;
    m_ddfx = m_saved_ddfx;
    m_ddfy = m_saved_ddfy;
}

// The same countdown as in AggCurve3Inc::Vertex, with both ends given exactly.
unsigned AggCurve4Inc::Vertex(double* x, double* y)
{
    if (m_step < 0) return 0;
    if (m_step == m_num_steps) {
        *x = m_start_x;
        *y = m_start_y;
        --m_step;
        return 1;
    }
    if (m_step == 0) {
        *x = m_end_x;
        *y = m_end_y;
        --m_step;
        return 2;
    }
    Advance();
    *x = m_fx;
    *y = m_fy;
    --m_step;
    return 2;
}

void AggCurve3Div::Reset()
{
    // m_count is the read cursor used by Vertex, m_counter the number of subdivision calls made by
    // Init; they are independent.
    m_points.clear();
    m_count = 0;
    m_counter = 0;
}

void AggCurve3Div::Init(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_points.clear();
    m_count = 0;
    // Half a unit at scale 1, a quarter at scale 2. The square is kept so that the flatness tests
    // need no root.
    const double tol = 0.5 / m_approximation_scale;
    m_distance_tolerance_square = tol * tol;
    m_counter = 0;
    // Coordinates that are not finite would only run into the step limit.
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && std::isfinite(x3) &&
          std::isfinite(y3))) {
        // Leaves the same state as a subdivision that ran out of steps: counter above the limit
        // and no points.
        m_counter = kCurveStepLimit + 1;
        return;
    }
    m_points.push_back({x1, y1});
    RecursiveBezier(x1, y1, x2, y2, x3, y3, 0);
    // A curve that hit the step limit is dropped whole, since its point list would stop partway
    // along.
    if (m_counter > kCurveStepLimit) {
        m_points.clear();
        return;
    }
    m_points.push_back({x3, y3});
}

void AggCurve3Div::RecursiveBezier(double x1, double y1, double x2, double y2, double x3, double y3, int level)
{
    // The depth limit only ends this branch and keeps the points found so far; the step limit
    // makes Init discard them all.
    if (level > kCurveRecursionLimit || m_counter > kCurveStepLimit) return;
    ++m_counter;

    // Halving by midpoints: (x123, y123) lies on the curve at t = 0.5 and is shared by both
    // halves.
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;

    const double dx = x3 - x1, dy = y3 - y1;
    // The cross product equals the control point's distance from the chord times the chord's
    // length.
    double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);

    if (d > kCurveCollinearityEpsilon) {
        // Compares distance with tolerance, both multiplied by the chord length and squared. Chord
        // (0, 0) to (10, 0) with control point (5, 0.4) at scale 1: d is 4, and 16 <= 25 counts as
        // flat.
        if (d * d <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
            // A tolerance this small switches the angle test off, leaving flatness alone to
            // decide.
            if (m_angle_tolerance < kCurveAngleToleranceEpsilon) {
                m_points.push_back({x123, y123});
                return;
            }
            const double da =
                agg_curves_detail::WrapAngle(std::fabs(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1)));
            // A flat piece that still turns too sharply at its control point is split further.
            if (da < m_angle_tolerance) {
                m_points.push_back({x123, y123});
                return;
            }
        }
    } else {
        const double k = dx * dx + dy * dy;
        double e;
        // The ends coincide, so there is no chord to project on; the control point's distance from
        // the start is used.
        if (k == 0) {
            e = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
        } else {
            const double t = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
            // The control point projects inside the chord, so the piece is a straight line and its
            // ends suffice.
            if (t > 0 && t < 1) return;
            double px, py;
            // The control point lies beyond an end, so the curve overshoots and folds back; the
            // overshoot is measured from that end.
            if (t <= 0) {
                px = x1;
                py = y1;
            } else if (t >= 1) {
                px = x3;
                py = y3;
            } else {
                px = x1 + t * dx;
                py = y1 + t * dy;
            }
            e = (x2 - px) * (x2 - px) + (y2 - py) * (y2 - py);
        }
        if (e < m_distance_tolerance_square) {
            m_points.push_back({x2, y2});
            return;
        }
    }
    // First half before second, so that the points are stored in curve order.
    RecursiveBezier(x1, y1, x12, y12, x123, y123, level + 1);
    RecursiveBezier(x123, y123, x23, y23, x3, y3, level + 1);
}

unsigned AggCurve3Div::Vertex(double* x, double* y) { return agg_curves_detail::PointVertex(m_points, m_count, x, y); }

void AggCurve4Div::Reset()
{
    m_points.clear();
    m_count = 0;
    m_counter = 0;
}

// Works as AggCurve3Div::Init does: the recursion adds interior points only, and the two end
// points are added here around it.
void AggCurve4Div::Init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    m_points.clear();
    m_count = 0;
    const double tol = 0.5 / m_approximation_scale;
    m_distance_tolerance_square = tol * tol;
    m_counter = 0;
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && std::isfinite(x3) &&
          std::isfinite(y3) && std::isfinite(x4) && std::isfinite(y4))) {
        m_counter = kCurveStepLimit + 1;
        return;
    }
    m_points.push_back({x1, y1});
    RecursiveBezier(x1, y1, x2, y2, x3, y3, x4, y4, 0);
    if (m_counter > kCurveStepLimit) {
        m_points.clear();
        return;
    }
    m_points.push_back({x4, y4});
}

void AggCurve4Div::RecursiveBezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                   double y4, int level)
{
    if (level > kCurveRecursionLimit || m_counter > kCurveStepLimit) return;
    ++m_counter;
    using agg_curves_detail::WrapAngle;

    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
    const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

    const double dx = x4 - x1, dy = y4 - y1;
    // d2 and d3 are the distances of the two control points from the chord, each times the chord's
    // length.
    const double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    const double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    const double tol = m_distance_tolerance_square;

    // Bit 1 is set when the second point is off the chord's line, bit 0 when the third is; only
    // the third off gives case 1.
    switch ((int(d2 > kCurveCollinearityEpsilon) << 1) + int(d3 > kCurveCollinearityEpsilon)) {
    case 0: {
        const double k = dx * dx + dy * dy;
        double e2, e3;
        // A closed piece: each control point is measured from the end it belongs to, though both
        // ends are the same place.
        if (k == 0) {
            e2 = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
            e3 = (x3 - x4) * (x3 - x4) + (y3 - y4) * (y3 - y4);
        } else {
            const double t2 = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
            const double t3 = ((x3 - x1) * dx + (y3 - y1) * dy) / k;
            if (t2 > 0 && t2 < 1 && t3 > 0 && t3 < 1) return;
            auto dist = [&](double px, double py, double t) {
                double qx, qy;
                if (t <= 0) {
                    qx = x1;
                    qy = y1;
                } else if (t >= 1) {
                    qx = x4;
                    qy = y4;
                } else {
                    qx = x1 + t * dx;
                    qy = y1 + t * dy;
                }
                return (px - qx) * (px - qx) + (py - qy) * (py - qy);
            };
            e2 = dist(x2, y2, t2);
            e3 = dist(x3, y3, t3);
        }
        // Only the larger overshoot is tested, since the smaller one is then within tolerance too,
        // and the farther point stands for the fold.
        if (e2 > e3) {
            if (e2 < tol) {
                m_points.push_back({x2, y2});
                return;
            }
        } else {
            if (e3 < tol) {
                m_points.push_back({x3, y3});
                return;
            }
        }
        break;
    }
    // The second point is on the chord's line, so flatness and the turn are judged at the third
    // point alone.
    case 1:
        if (d3 * d3 <= tol * (dx * dx + dy * dy)) {
            if (m_angle_tolerance < kCurveAngleToleranceEpsilon) {
                m_points.push_back({x23, y23});
                return;
            }
            const double da1 = WrapAngle(std::fabs(std::atan2(y4 - y3, x4 - x3) - std::atan2(y3 - y2, x3 - x2)));
            if (da1 < m_angle_tolerance) {
                m_points.push_back({x2, y2});
                m_points.push_back({x3, y3});
                return;
            }
            // A flat piece with a turn above the limit is taken as a cusp: its corner point is
            // stored and splitting ends. A limit of 0 disables this.
            if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                m_points.push_back({x3, y3});
                return;
            }
        }
        break;
    // The mirror of case 1, judged at the second point.
    case 2:
        if (d2 * d2 <= tol * (dx * dx + dy * dy)) {
            if (m_angle_tolerance < kCurveAngleToleranceEpsilon) {
                m_points.push_back({x23, y23});
                return;
            }
            const double da1 = WrapAngle(std::fabs(std::atan2(y3 - y2, x3 - x2) - std::atan2(y2 - y1, x2 - x1)));
            if (da1 < m_angle_tolerance) {
                m_points.push_back({x2, y2});
                m_points.push_back({x3, y3});
                return;
            }
            if (m_cusp_limit != 0.0 && da1 > m_cusp_limit) {
                m_points.push_back({x2, y2});
                return;
            }
        }
        break;
    default:
        // The two distances are added before the test. With a chord of 10 at scale 1, d2 = d3 = 3
        // gives 36 > 25 and splits, though either alone would pass.
        if ((d2 + d3) * (d2 + d3) <= tol * (dx * dx + dy * dy)) {
            if (m_angle_tolerance < kCurveAngleToleranceEpsilon) {
                m_points.push_back({x23, y23});
                return;
            }
            // Direction of the middle leg, shared by the turns at both control points; their sum
            // must stay below the tolerance.
            const double k = std::atan2(y3 - y2, x3 - x2);
            const double da1 = WrapAngle(std::fabs(k - std::atan2(y2 - y1, x2 - x1)));
            const double da2 = WrapAngle(std::fabs(std::atan2(y4 - y3, x4 - x3) - k));
            if (da1 + da2 < m_angle_tolerance) {
                m_points.push_back({x23, y23});
                return;
            }
            if (m_cusp_limit != 0.0) {
                if (da1 > m_cusp_limit) {
                    m_points.push_back({x2, y2});
                    return;
                }
                if (da2 > m_cusp_limit) {
                    m_points.push_back({x3, y3});
                    return;
                }
            }
        }
        break;
    }
    // Reached when no case accepted the piece; both halves meet at (x1234, y1234), the curve's
    // point at t = 0.5.
    RecursiveBezier(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
    RecursiveBezier(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

unsigned AggCurve4Div::Vertex(double* x, double* y) { return agg_curves_detail::PointVertex(m_points, m_count, x, y); }

}}  // namespace kzr::PDF
