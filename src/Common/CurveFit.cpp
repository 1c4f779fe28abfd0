/*
 * Fits a chain of cubic segments to a polyline by trying one segment per range and halving the
 * work where it misses. FitCubicBeziers derives the end tangents and hands the full range to
 * FitCubicRange, which parameterises the points, solves for the inner control points and measures
 * the error. A range that still misses is split at its worst point, and the two parts go back on
 * the work list with a shared tangent.
 */
#include "Common/CurveFit.h"

#include <cmath>

namespace kzr::Common {
namespace {

using Pt = CurvePoint;

Pt Sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt Add(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt Scale(Pt a, double s) { return {a.x * s, a.y * s}; }
double Dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
double Len(Pt a) { return std::sqrt(Dot(a, a)); }
double Dist(Pt a, Pt b) { return Len(Sub(a, b)); }

// A unit vector; a zero vector stays zero.
Pt Normalized(Pt a) {
    const double l = Len(a);
    return l != 0 ? Scale(a, 1 / l) : a;
}

// The vector in the direction of a with length l; a zero vector stays zero.
Pt ScaledTo(Pt a, double l) {
    const double len = Len(a);
    return len != 0 ? Scale(a, l / len) : a;
}

// One Newton step towards the parameter where the curve is nearest to p, that is where the vector
// from p to the curve is perpendicular to the tangent. num is that dot product, den its derivative
// by u; q1 and q2 are the control points of the first and second derivative curves.
double NewtonStep(const CubicSegment& q, Pt p, double u) {
    Pt q1[3], q2[2];
    for (int i = 0; i < 3; ++i) q1[i] = Scale(Sub(q[i + 1], q[i]), 3);
    for (int i = 0; i < 2; ++i) q2[i] = Scale(Sub(q1[i + 1], q1[i]), 2);
    const Pt qu = EvaluateBezier(3, q.data(), u), q1u = EvaluateBezier(2, q1, u), q2u = EvaluateBezier(1, q2, u);
    const Pt diff = Sub(qu, p);
    const double num = Dot(diff, q1u);
    const double den = Dot(q1u, q1u) + Dot(diff, q2u);
    if (den == 0) return u;
    const double r = u - num / den;
    // Only overflowing coordinates get here; the old parameter is still a number.
    return std::isfinite(r) ? r : u;
}

// The largest squared distance of an interior point from the segment, and
// where it is (ties to the later point).
double LargestError(const std::vector<Pt>& d, std::size_t first, std::size_t last, const CubicSegment& b,
                    const std::vector<double>& u, std::size_t& split) {
    // Starts at an interior point, so that with at least three points the caller finds a neighbour
    // on both sides of split.
    split = first + (last - first + 1) / 2;
    double max_error = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        const Pt v = Sub(EvaluateBezier(3, b.data(), u[i - first]), d[i]);
        const double dist = Dot(v, v);
        if (dist >= max_error) {
            max_error = dist;
            split = i;
        }
    }
    return max_error;
}

// A piece of the polyline still to fit: both indices are inclusive, and both tangents point into
// the piece.
struct FitRange {
    std::size_t first;
    std::size_t last;
    Pt t1;
    Pt t2;
};

}  // namespace

CurvePoint EvaluateBezier(int degree, const CurvePoint* control, double t) {
    Pt tmp[4];
    for (int i = 0; i <= degree; ++i) tmp[i] = control[i];
    for (int k = 1; k <= degree; ++k) {
        // Works in place because tmp[j + 1] is still the previous round's value when tmp[j] is
        // replaced. At t = 0.5 the controls 0, 4, 4 become 2, 4 and then 3.
        for (int j = 0; j <= degree - k; ++j) tmp[j] = Add(Scale(tmp[j], 1 - t), Scale(tmp[j + 1], t));
    }
    return tmp[0];
}

CubicSegment SolveInnerControlPoints(const std::vector<CurvePoint>& d, std::size_t first, std::size_t last,
                                     const std::vector<double>& u, CurvePoint t1, CurvePoint t2) {
    const Pt p0 = d[first], p3 = d[last];
    double alpha1 = 0, alpha2 = 0;
    if (last >= first) {
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        for (std::size_t i = 0; i <= last - first; ++i) {
            const double v = u[i], w = 1 - v;
            const double b0 = w * w * w, b1 = 3 * v * w * w, b2 = 3 * v * v * w, b3 = v * v * v;
            const Pt a1 = ScaledTo(t1, b1), a2 = ScaledTo(t2, b2);
            // What remains of the point once both inner control points are placed on their ends;
            // the two tangent terms have to make up this rest.
            const Pt tmp = Sub(d[first + i], Add(Scale(p0, b0 + b1), Scale(p3, b2 + b3)));
            c00 += Dot(a1, a1);
            c01 += Dot(a1, a2);
            c11 += Dot(a2, a2);
            x0 += Dot(a1, tmp);
            x1 += Dot(a2, tmp);
        }
        // Cramer's rule for the two distances. Points at x = 0, 1, 2 with tangents along the line
        // give c00 = c11 = 0.1406 and c01 = -0.1406, so det is 0 and the fallback puts the inner
        // points at x = 2/3 and 4/3.
        const double det = c00 * c11 - c01 * c01;
        if (!(det < 1e-5)) {
            alpha1 = (c11 * x0 - c01 * x1) / det;
            alpha2 = (c00 * x1 - c01 * x0) / det;
        }
    }
    const double seg_length = Dist(p3, p0);
    const double epsilon = 1e-6 * seg_length;
    // A solution that is not a number counts as backwards too.
    if (!(alpha1 >= epsilon) || !(alpha2 >= epsilon)) alpha1 = alpha2 = seg_length / 3;
    return {p0, Add(p0, ScaledTo(t1, alpha1)), Add(p3, ScaledTo(t2, alpha2)), p3};
}

void FitCubicRange(const std::vector<CurvePoint>& d, std::size_t first, std::size_t last, CurvePoint t1,
                   CurvePoint t2, double error, std::vector<CubicSegment>& out) {
    // Compared with squared distances: with error 4, a miss from 4 up to below 16 gets the Newton
    // rounds, while an error of 1 or less leaves no such band.
    const double iteration_error = error * error;
    constexpr int kMaxIterations = 4;
    // Ranges still to fit, the leftmost on top so that segments come out in order.
    std::vector<FitRange> todo{{first, last, t1, t2}};
    std::vector<double> u, u2;
    while (!todo.empty()) {
        const FitRange r = todo.back();
        todo.pop_back();
        if (r.last - r.first == 1) {
            const double dist = Dist(d[r.last], d[r.first]) / 3;
            out.push_back({d[r.first], Add(d[r.first], ScaledTo(r.t1, dist)), Add(d[r.last], ScaledTo(r.t2, dist)),
                           d[r.last]});
            continue;
        }
        const std::size_t count = r.last - r.first + 1;
        u.assign(count, 0);
        // Distance travelled along the polyline, later divided by the total: points at x = 0, 1, 4
        // get the parameters 0, 0.25 and 1.
        for (std::size_t i = 1; i < count; ++i) u[i] = u[i - 1] + Dist(d[r.first + i], d[r.first + i - 1]);
        const double total = u.back();
        if (!(total > 0) || !std::isfinite(total)) {
            // All points coincide (or overflow): no parameters to fit with.
            out.push_back({d[r.first], d[r.first], d[r.last], d[r.last]});
            continue;
        }
        for (double& v : u) v /= total;
        CubicSegment b = SolveInnerControlPoints(d, r.first, r.last, u, r.t1, r.t2);
        std::size_t split = 0;
        double max_error = LargestError(d, r.first, r.last, b, u, split);
        bool accepted = max_error < error;
        if (!accepted && max_error < iteration_error) {
            for (int it = 0; it < kMaxIterations && !accepted; ++it) {
                u2.resize(count);
                // The parameters in u must be the ones b was solved with, which is why the vectors
                // are swapped at the end of each round.
                for (std::size_t k = 0; k < count; ++k) u2[k] = NewtonStep(b, d[r.first + k], u[k]);
                b = SolveInnerControlPoints(d, r.first, r.last, u2, r.t1, r.t2);
                max_error = LargestError(d, r.first, r.last, b, u2, split);
                accepted = max_error < error;
                u.swap(u2);
            }
        }
        if (accepted) {
            out.push_back(b);
            continue;
        }
        const std::size_t c = split;
        // Half the vector from d[c + 1] to d[c - 1], so it points back into the left part. The
        // right part gets its negative, which keeps the handles on both sides of the joint in one
        // line.
        const Pt centre = Normalized(Scale(Add(Sub(d[c - 1], d[c]), Sub(d[c], d[c + 1])), 0.5));
        todo.push_back({c, r.last, Scale(centre, -1), r.t2});
        todo.push_back({r.first, c, r.t1, centre});
    }
}

void FitCubicBeziers(const std::vector<CurvePoint>& points, double error, std::vector<CubicSegment>& out) {
    const std::size_t n = points.size();
    if (n < 2) return;
    // If an end point is repeated, its tangent is zero and the neighbouring control point falls on
    // that end.
    FitCubicRange(points, 0, n - 1, Normalized(Sub(points[1], points[0])), Normalized(Sub(points[n - 2], points[n - 1])),
                  error, out);
}

}  // namespace kzr::Common
