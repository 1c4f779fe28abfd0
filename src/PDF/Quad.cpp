#include "PDF/Quad.h"

#include <cmath>

#include "Common/FloatCompare.h"
#include "Common/Matrix2D.h"

namespace kzr::PDF {

namespace {

constexpr double kAxisTolerance = 0.0001;

// Extremes that pass over NaN: the result is NaN only when both are.
double Min(double a, double b) noexcept { return (b < a || std::isnan(a)) ? b : a; }
double Max(double a, double b) noexcept { return (b > a || std::isnan(a)) ? b : a; }

// The frame of a base direction u and a side direction v. Near the page axes
// the coordinates are taken as they are (or projected onto u and v); any
// other frame solves for the coordinates in the basis (u, v), where parallel
// directions leave the inverse as the identity (with its warning).
class Frame {
public:
    Frame(const Point& u, const Point& v) noexcept : m_u(u), m_v(v) {
        m_near_axes = std::fabs(u.x - 1.0) < kAxisTolerance && std::fabs(v.y - 1.0) < kAxisTolerance &&
                      (std::fabs(u.y) < kAxisTolerance || std::fabs(v.x) < kAxisTolerance);
        if (!m_near_axes) m_inverse = Common::Matrix2D(u.x, v.x, u.y, v.y, 0.0, 0.0).Inverse();
    }

    bool NearAxes() const noexcept { return m_near_axes; }

    // Coordinates along u and across, with the near-axes case projected.
    Point Projected(const Point& p) const noexcept {
        if (m_near_axes) return {p.x * m_u.x + p.y * m_u.y, p.x * m_v.x + p.y * m_v.y};
        return InBasis(p);
    }
    // Coordinates along u and across, with the near-axes case unchanged.
    Point Local(const Point& p) const noexcept { return m_near_axes ? p : InBasis(p); }
    // Back to page coordinates from Local.
    Point Page(double x, double y) const noexcept {
        if (m_near_axes) return {x, y};
        return {m_u.x * x + m_v.x * y, m_u.y * x + m_v.y * y};
    }

private:
    Point InBasis(const Point& p) const noexcept {
        return {m_inverse.a * p.x + m_inverse.b * p.y, m_inverse.c * p.x + m_inverse.d * p.y};
    }

    Point m_u;
    Point m_v;
    bool m_near_axes = false;
    Common::Matrix2D m_inverse;
};

// side(p) of the line through a and b, the sign telling which side p is on.
double Side(const Point& p, const Point& a, const Point& b) noexcept {
    return (p.x - b.x) * (b.y - a.y) - (p.y - b.y) * (b.x - a.x);
}

}  // namespace

bool CornerOrder::IsValid() const noexcept {
    for (int k : corner) {
        if (k < 0 || k > 3) return false;
    }
    return true;
}

bool operator==(const CornerOrder& a, const CornerOrder& b) noexcept {
    for (int k = 0; k < 4; ++k) {
        if (a.corner[k] != b.corner[k]) return false;
    }
    return true;
}

void Quad::Set(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) noexcept {
    p1 = {x1, y1};
    p2 = {x2, y2};
    p3 = {x3, y3};
    p4 = {x4, y4};
}

Point& Quad::operator[](int i) noexcept {
    switch (i) {
        case 0: return p1;
        case 1: return p2;
        case 2: return p3;
        default: return p4;
    }
}

const Point& Quad::operator[](int i) const noexcept { return const_cast<Quad&>(*this)[i]; }

void Quad::Transform(const Common::Matrix2D& m) noexcept {
    for (int i = 0; i < 4; ++i) m.Mult((*this)[i].x, (*this)[i].y);
}

bool Quad::NormalizeOrder() noexcept {
    // The edges p2-p3 and p4-p1 cross when each separates the other's ends.
    const bool a_separates = (Side(p1, p2, p3) < 0.0) != (Side(p4, p2, p3) < 0.0);
    const bool b_separates = (Side(p3, p4, p1) < 0.0) != (Side(p2, p4, p1) < 0.0);
    if (!a_separates || !b_separates) return false;
    const Quad stored = *this;
    p1 = stored.p3;
    p2 = stored.p4;
    p3 = stored.p2;
    p4 = stored.p1;
    return true;
}

void Quad::InflateAlongBase(double amount) noexcept {
    Point u{p2.x - p1.x, p2.y - p1.y};
    const Point v{p4.x - p1.x, p4.y - p1.y};
    const double base = std::hypot(u.x, u.y);
    const double side = std::hypot(v.x, v.y);
    if (base != 0.0) {
        u.x /= base;
        u.y /= base;
    } else if (side > 0.0) {
        // No base: widen at right angles to the side.
        u = {v.y / side, -v.x / side};
    } else {
        return;
    }
    if (std::isnan(amount)) return;
    // A shrink stops at the middle of the base.
    const double s = Max(amount, -base / 2.0);
    p1.x -= s * u.x;
    p1.y -= s * u.y;
    p4.x -= s * u.x;
    p4.y -= s * u.y;
    p2.x += s * u.x;
    p2.y += s * u.y;
    p3.x += s * u.x;
    p3.y += s * u.y;
}

Rect Quad::BoundingRect() const noexcept {
    Rect r(p1.x, p1.y, p1.x, p1.y);
    for (int i = 1; i < 4; ++i) {
        const Point& p = (*this)[i];
        r.x1 = Min(r.x1, p.x);
        r.y1 = Min(r.y1, p.y);
        r.x2 = Max(r.x2, p.x);
        r.y2 = Max(r.y2, p.y);
    }
    return r;
}

bool Quad::IsOnSameLine(const Quad& a, const Quad& b, const Point& u, const Point& v, double gap_tolerance,
                        double line_tolerance) noexcept {
    const Frame frame(u, v);
    const Point a1 = frame.Projected(a.p1);
    const Point a2 = frame.Projected(a.p2);
    const Point a3 = frame.Projected(a.p3);
    const Point b1 = frame.Projected(b.p1);
    const Point b2 = frame.Projected(b.p2);
    const Point b3 = frame.Projected(b.p3);

    const double a_min_x = Min(a1.x, a2.x), a_max_x = Max(a1.x, a2.x);
    const double b_min_x = Min(b1.x, b2.x), b_max_x = Max(b1.x, b2.x);
    if (b_min_x - a_max_x > gap_tolerance || a_min_x - b_max_x > gap_tolerance) return false;

    const double a_min_y = Min(a2.y, a3.y), a_max_y = Max(a2.y, a3.y);
    const double b_min_y = Min(b2.y, b3.y), b_max_y = Max(b2.y, b3.y);
    // Written so that NaN answers false.
    return std::fabs(a_min_y - b_min_y) <= line_tolerance && std::fabs(a_max_y - b_max_y) <= line_tolerance;
}

void Quad::OrientedBounds(Quad& q, const Quad* quads, std::size_t count, const Point& u, const Point& v) noexcept {
    const Frame frame(u, v);
    const Point first = frame.Local(q.p1);
    double min_x = first.x, max_x = first.x, min_y = first.y, max_y = first.y;
    auto include = [&](const Quad& quad) {
        for (int i = 0; i < 4; ++i) {
            const Point p = frame.Local(quad[i]);
            min_x = Min(min_x, p.x);
            max_x = Max(max_x, p.x);
            min_y = Min(min_y, p.y);
            max_y = Max(max_y, p.y);
        }
    };
    include(q);
    for (std::size_t i = 0; i < count; ++i) include(quads[i]);
    q.p1 = frame.Page(min_x, min_y);
    q.p2 = frame.Page(max_x, min_y);
    q.p3 = frame.Page(max_x, max_y);
    q.p4 = frame.Page(min_x, max_y);
}

bool ApproxEqualPoints(const Point& a, const Point& b) noexcept {
    return ApproximatelyEqual(a.x, b.x) && ApproximatelyEqual(a.y, b.y);
}

bool NormalizeVector(Point& vector) noexcept {
    // hypot: squaring a coordinate above 1e154 would overflow to infinity and
    // turn a long vector into (0, 0).
    const double length = std::hypot(vector.x, vector.y);
    if (length == 0.0) return false;
    vector.x /= length;
    vector.y /= length;
    return true;
}

}  // namespace kzr::PDF
