#include "Common/CurveFit.h"

#include <cmath>
#include <utility>

namespace kzr::Common {
namespace {

using Pt = CurvePoint;

Pt Sub(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt Add(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt Scale(Pt a, double s) { return {a.x * s, a.y * s}; }
double Dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
double Len(Pt a) { return std::sqrt(Dot(a, a)); }
double Dist(Pt a, Pt b) { return Len(Sub(a, b)); }

// A unit vector, or the zero vector for a zero length.
Pt Normalized(Pt a) {
    double l = Len(a);
    return l > 0 ? Scale(a, 1 / l) : Pt{};
}

struct Bezier {
    Pt p[4];
};

Pt Eval(const Pt* v, int degree, double t) {
    Pt tmp[4];
    for (int i = 0; i <= degree; ++i) tmp[i] = v[i];
    for (int i = 1; i <= degree; ++i) {
        for (int j = 0; j <= degree - i; ++j) {
            tmp[j] = Add(Scale(tmp[j], 1 - t), Scale(tmp[j + 1], t));
        }
    }
    return tmp[0];
}

double B0(double u) { return (1 - u) * (1 - u) * (1 - u); }
double B1(double u) { return 3 * u * (1 - u) * (1 - u); }
double B2(double u) { return 3 * u * u * (1 - u); }
double B3(double u) { return u * u * u; }

// Least-squares control points for fixed end tangents.
Bezier Generate(const Pt* d, int first, int last, const std::vector<double>& u, Pt t1, Pt t2) {
    const int n = last - first + 1;
    double c[2][2] = {{0, 0}, {0, 0}};
    double x[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        Pt a0 = Scale(t1, B1(u[i]));
        Pt a1 = Scale(t2, B2(u[i]));
        c[0][0] += Dot(a0, a0);
        c[0][1] += Dot(a0, a1);
        c[1][1] += Dot(a1, a1);
        Pt tmp = Sub(d[first + i], Add(Add(Scale(d[first], B0(u[i])), Scale(d[first], B1(u[i]))),
                                       Add(Scale(d[last], B2(u[i])), Scale(d[last], B3(u[i])))));
        x[0] += Dot(a0, tmp);
        x[1] += Dot(a1, tmp);
    }
    c[1][0] = c[0][1];
    const double det_c0_c1 = c[0][0] * c[1][1] - c[1][0] * c[0][1];
    const double det_c0_x = c[0][0] * x[1] - c[1][0] * x[0];
    const double det_x_c1 = x[0] * c[1][1] - x[1] * c[0][1];
    double alpha_l = det_c0_c1 == 0 ? 0 : det_x_c1 / det_c0_c1;
    double alpha_r = det_c0_c1 == 0 ? 0 : det_c0_x / det_c0_c1;
    const double seg = Dist(d[last], d[first]);
    const double eps = 1.0e-6 * seg;
    Bezier b;
    b.p[0] = d[first];
    b.p[3] = d[last];
    // A degenerate or backwards solution falls back to a third of the chord.
    if (!(alpha_l >= eps) || !(alpha_r >= eps)) alpha_l = alpha_r = seg / 3;
    b.p[1] = Add(b.p[0], Scale(t1, alpha_l));
    b.p[2] = Add(b.p[3], Scale(t2, alpha_r));
    return b;
}

double NewtonRoot(const Bezier& q, Pt p, double u) {
    Pt q1[3], q2[2];
    for (int i = 0; i < 3; ++i) q1[i] = Scale(Sub(q.p[i + 1], q.p[i]), 3);
    for (int i = 0; i < 2; ++i) q2[i] = Scale(Sub(q1[i + 1], q1[i]), 2);
    Pt qu = Eval(q.p, 3, u), q1u = Eval(q1, 2, u), q2u = Eval(q2, 1, u);
    Pt diff = Sub(qu, p);
    double num = Dot(diff, q1u);
    double den = Dot(q1u, q1u) + Dot(diff, q2u);
    if (den == 0 || !std::isfinite(den)) return u;
    double r = u - num / den;
    return std::isfinite(r) ? r : u;
}

void ChordLength(const Pt* d, int first, int last, std::vector<double>& u) {
    u.assign(last - first + 1, 0);
    for (int i = first + 1; i <= last; ++i) u[i - first] = u[i - first - 1] + Dist(d[i], d[i - 1]);
    const double total = u.back();
    for (int i = first + 1; i <= last; ++i) u[i - first] = total > 0 ? u[i - first] / total : 1;
}

double MaxError(const Pt* d, int first, int last, const Bezier& b, const std::vector<double>& u, int& split) {
    split = (last - first + 1) / 2 + first;
    double max_dist = 0;
    for (int i = first + 1; i < last; ++i) {
        Pt v = Sub(Eval(b.p, 3, u[i - first]), d[i]);
        double dist = Dot(v, v);
        if (dist >= max_dist) {
            max_dist = dist;
            split = i;
        }
    }
    return max_dist;
}

struct Range {
    int first;
    int last;
    Pt t1;
    Pt t2;
};

}  // namespace

void FitCurve(const std::vector<CurvePoint>& points, double error, std::vector<CurvePoint>& curves) {
    if (points.empty()) return;
    std::vector<Pt> d;
    d.reserve(points.size());
    for (const Pt& p : points) {
        if (d.empty() || p.x != d.back().x || p.y != d.back().y) d.push_back(p);
    }
    if (d.size() < 2) {
        for (int i = 0; i < 4; ++i) curves.push_back(d[0]);
        return;
    }
    const int n = static_cast<int>(d.size());
    const double iteration_error = error * error;
    constexpr int kMaxIterations = 4;
    // Ranges still to fit, the leftmost on top so the curves come out in order.
    std::vector<Range> todo;
    todo.push_back({0, n - 1, Normalized(Sub(d[1], d[0])), Normalized(Sub(d[n - 2], d[n - 1]))});
    std::vector<double> u, u2;
    while (!todo.empty()) {
        Range r = todo.back();
        todo.pop_back();
        const int count = r.last - r.first + 1;
        Bezier b;
        if (count == 2) {
            double dist = Dist(d[r.last], d[r.first]) / 3;
            b.p[0] = d[r.first];
            b.p[3] = d[r.last];
            b.p[1] = Add(b.p[0], Scale(r.t1, dist));
            b.p[2] = Add(b.p[3], Scale(r.t2, dist));
        } else {
            ChordLength(d.data(), r.first, r.last, u);
            b = Generate(d.data(), r.first, r.last, u, r.t1, r.t2);
            int split = 0;
            double max_error = MaxError(d.data(), r.first, r.last, b, u, split);
            bool accepted = max_error < error;
            if (!accepted && max_error < iteration_error) {
                for (int i = 0; i < kMaxIterations && !accepted; ++i) {
                    u2.resize(u.size());
                    for (int k = 0; k < count; ++k) u2[k] = NewtonRoot(b, d[r.first + k], u[k]);
                    u.swap(u2);
                    b = Generate(d.data(), r.first, r.last, u, r.t1, r.t2);
                    max_error = MaxError(d.data(), r.first, r.last, b, u, split);
                    accepted = max_error < error;
                }
            }
            if (!accepted) {
                Pt center = Normalized(Sub(d[split - 1], d[split + 1]));
                Pt opposite = Scale(center, -1);
                todo.push_back({split, r.last, opposite, r.t2});
                todo.push_back({r.first, split, r.t1, center});
                continue;
            }
        }
        for (const Pt& p : b.p) curves.push_back(p);
    }
}

}  // namespace kzr::Common
