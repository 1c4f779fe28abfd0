/*
 * Decides, one point at a time, whether a function-based, axial or radial shading paints there and
 * with which parameter or colour. The constructor reads the geometry into members and records
 * degenerate geometry in m_nothing, so the point queries look at that flag first and need not test
 * the geometry again. Axial and radial points go through ParamAt: the box test, the position s
 * along the geometry, the extension, then the linear map of s onto the domain. ColorAt adds the
 * colour look-up to this and handles function-based shadings itself, through the inverse matrix.
 */
#include "PDF/Shading/ShadingSampler.h"

#include <algorithm>
#include <cmath>

#include "PDF/Shading/ShadingImpl.h"

namespace kzr::PDF::Shd {
namespace {

bool AllFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// The ends may come in either order, as a domain may run downwards: for v = 3 between 5 and 1 the
// second branch tests 3 >= 1 and 3 <= 5. A NaN v is never between.
bool Between(double v, double a, double b) { return a <= b ? (v >= a && v <= b) : (v >= b && v <= a); }

}  // namespace

ShadingSampler::ShadingSampler(const ShadingImpl& shading) : m_shading(shading), m_type(shading.GetType()) {
    m_has_bbox = shading.HasBBox();
    if (m_has_bbox) {
        m_bbox = shading.GetBBox();
        // InBBox takes x1 and y1 as the low sides, so the corners must be in order before they are
        // used.
        m_bbox.Normalize();
        // A box that is no area (or no number) leaves nothing to paint.
        if (!m_bbox.IsFinite() || !(m_bbox.Width() > 0.0) || !(m_bbox.Height() > 0.0)) m_nothing = true;
    }
    if (m_type == ShadingImpl::e_function_shading) {
        shading.GetDomain(m_domain[0], m_domain[1], m_domain[2], m_domain[3]);
        const Common::Matrix2D m = shading.GetMatrix();
        const double mv[6] = {m.a, m.b, m.c, m.d, m.h, m.v};
        const double det = m.Determinant();
        // A singular matrix maps the domain onto a line or a point: no area
        // is painted (its inverse would fall back to the identity and paint
        // the domain as if it were unmapped).
        if (!AllFinite(mv, 6) || det == 0.0 || !std::isfinite(det)) {
            m_nothing = true;
        } else {
            m_inverse = m.Inverse();
            const double iv[6] = {m_inverse.a, m_inverse.b, m_inverse.c, m_inverse.d, m_inverse.h, m_inverse.v};
            // A determinant that is tiny but not zero can still make the inverse overflow, so the
            // result is tested too.
            if (!AllFinite(iv, 6)) m_nothing = true;
        }
        if (!AllFinite(m_domain, 4) || m_domain[0] == m_domain[1] || m_domain[2] == m_domain[3]) m_nothing = true;
        return;
    }
    m_t0 = shading.GetParamStart();
    m_t1 = shading.GetParamEnd();
    m_extend0 = shading.IsExtendStart();
    m_extend1 = shading.IsExtendEnd();
    if (m_type == ShadingImpl::e_axial_shading) {
        shading.GetCoords(m_coords[0], m_coords[1], m_coords[2], m_coords[3]);
        const double dx = m_coords[2] - m_coords[0];
        const double dy = m_coords[3] - m_coords[1];
        // This sum is the divisor in AxialPosition. The negated comparison also catches NaN, and
        // the finite test catches squares that overflow, as with end points 1e200 apart.
        if (!AllFinite(m_coords, 4) || !(dx * dx + dy * dy > 0.0) || !std::isfinite(dx * dx + dy * dy)) {
            m_nothing = true;
        }
    } else {
        shading.GetCoords(m_coords[0], m_coords[1], m_coords[2], m_coords[3], m_coords[4], m_coords[5]);
        const bool same_circle =
            m_coords[0] == m_coords[3] && m_coords[1] == m_coords[4] && m_coords[2] == m_coords[5];
        // Concentric circles of different radii stay valid, as they bound a ring.
        if (!AllFinite(m_coords, 6) || same_circle || m_coords[2] < 0.0 || m_coords[5] < 0.0) m_nothing = true;
    }
    if (!std::isfinite(m_t0) || !std::isfinite(m_t1)) m_nothing = true;
}

bool ShadingSampler::InBBox(double x, double y) const {
    return !m_has_bbox || (x >= m_bbox.x1 && x <= m_bbox.x2 && y >= m_bbox.y1 && y <= m_bbox.y2);
}

// Clamps s to the end it lies beyond: 1.4 becomes 1 when the end is extended and is refused,
// unchanged, when it is not.
bool ShadingSampler::Extend(double& s) const {
    if (s < 0.0) {
        if (!m_extend0) return false;
        s = 0.0;
    } else if (s > 1.0) {
        if (!m_extend1) return false;
        s = 1.0;
    }
    return true;
}

bool ShadingSampler::AxialPosition(double x, double y, double& s) const {
    const double dx = m_coords[2] - m_coords[0];
    const double dy = m_coords[3] - m_coords[1];
    // The point projected onto the axis, as a fraction of its length: on the axis (0, 0) to (10,
    // 0) the point (4, 7) gives 40 / 100 = 0.4.
    s = ((x - m_coords[0]) * dx + (y - m_coords[1]) * dy) / (dx * dx + dy * dy);
    return std::isfinite(s);
}

bool ShadingSampler::RadialPosition(double x, double y, double& s) const {
    // The circles are c(s) = c0 + s (c1 - c0) of radius r(s) = r0 + s (r1 - r0);
    // the point lies on those with a s^2 - 2 b s + c = 0. The largest s whose
    // radius is not negative and that the extension allows wins.
    const double cdx = m_coords[3] - m_coords[0];
    const double cdy = m_coords[4] - m_coords[1];
    const double dr = m_coords[5] - m_coords[2];
    const double pdx = x - m_coords[0];
    const double pdy = y - m_coords[1];
    const double r0 = m_coords[2];
    // Example: circles (0, 0) radius 0 and (10, 0) radius 5, point (5, 0). Then a = 75, b = 50, c
    // = 25, the roots are 1 and 1/3, and s = 1 wins.
    const double a = cdx * cdx + cdy * cdy - dr * dr;
    const double b = pdx * cdx + pdy * cdy + r0 * dr;
    const double c = pdx * pdx + pdy * pdy - r0 * r0;
    double roots[2];
    int n = 0;
    // The centres are as far apart as the radii differ, so the square term drops out and one root
    // is left.
    if (a == 0.0) {
        if (b == 0.0) return false;
        roots[n++] = c / (2.0 * b);
    } else {
        const double disc = b * b - a * c;
        if (!(disc >= 0.0)) return false;
        const double sq = std::sqrt(disc);
        const double s1 = (b + sq) / a;
        const double s2 = (b - sq) / a;
        // When one circle encloses the other a is negative and s2 is the larger root, hence the
        // sorting.
        roots[n++] = std::max(s1, s2);
        roots[n++] = std::min(s1, s2);
    }
    for (int i = 0; i < n; ++i) {
        double v = roots[i];
        // The radius is tested at the root itself, before Extend may clamp it. A refused root
        // gives way to the smaller one.
        if (!std::isfinite(v) || r0 + v * dr < 0.0) continue;
        if (!Extend(v)) continue;
        s = v;
        return true;
    }
    return false;
}

bool ShadingSampler::ParamAt(double x, double y, double& t) const {
    if (m_nothing || m_type == ShadingImpl::e_function_shading || !InBBox(x, y)) return false;
    double s = 0.0;
    if (m_type == ShadingImpl::e_axial_shading) {
        if (!AxialPosition(x, y, s) || !Extend(s)) return false;
    } else if (!RadialPosition(x, y, s)) {
        return false;
    }
    t = m_t0 + s * (m_t1 - m_t0);
    return true;
}

bool ShadingSampler::ColorAt(double x, double y, Common::ColorComponents& out) const {
    if (m_nothing || !InBBox(x, y)) return false;
    if (m_type == ShadingImpl::e_function_shading) {
        double u = x;
        double v = y;
        // Maps the point in place from shading space into the domain, where the function is
        // defined; points outside it stay unpainted, as /Extend plays no part here.
        m_inverse.Mult(u, v);
        if (!Between(u, m_domain[0], m_domain[1]) || !Between(v, m_domain[2], m_domain[3])) return false;
        m_shading.GetColor(u, v, out);
        return true;
    }
    double t = 0.0;
    if (!ParamAt(x, y, t)) return false;
    m_shading.GetColor(t, out);
    return true;
}

}  // namespace kzr::PDF::Shd
