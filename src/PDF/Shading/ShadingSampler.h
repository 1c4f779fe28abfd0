#pragma once
// What a function-based, axial or radial shading paints at a point of its
// shading space (user space under the sh operator, pattern space for a
// shading pattern): the point's parameter, /Domain, /Extend, the inverse of
// a function-based /Matrix and /BBox applied, as renderers and the converter
// need them.
//
// The sampler reads the dictionary once, at construction (failing as the
// shading's own accessors do, and for other shading types with their
// "can't be applied" reports). Degenerate geometry paints nothing instead of
// dividing by zero: a singular or non-finite /Matrix, a /Domain with equal
// ends in x or y, axial end points that coincide, radial circles that are
// the same circle, a negative radius. An axial or radial /Domain with equal
// ends paints the one colour at that parameter.
//
// A sampler is immutable; it holds the shading by reference, which must
// outlive it.
#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "SDF/Rect.h"

namespace kzr::PDF::Shd {

class ShadingImpl;

class ShadingSampler {
public:
    explicit ShadingSampler(const ShadingImpl& shading);

    // True when the shading paints nothing at any point.
    bool PaintsNothing() const noexcept { return m_nothing; }
    // The colour at (x, y) in the shading's colour space; false (out
    // unchanged) when nothing is painted there.
    bool ColorAt(double x, double y, Common::ColorComponents& out) const;
    // Axial and radial: the parameter at (x, y), between /Domain's ends;
    // false when nothing is painted there (and always for function-based).
    bool ParamAt(double x, double y, double& t) const;

private:
    // The shading's own position s (0 at the start, 1 at the end) before
    // extension; false when the point lies on no circle or line.
    bool AxialPosition(double x, double y, double& s) const;
    bool RadialPosition(double x, double y, double& s) const;
    // Applies /Extend to s; false when s lies beyond an end not extended.
    bool Extend(double& s) const;
    bool InBBox(double x, double y) const;

    const ShadingImpl& m_shading;
    int m_type;
    bool m_nothing = false;
    bool m_has_bbox = false;
    SDF::Rect m_bbox;
    // Axial: x0 y0 x1 y1; radial: x0 y0 r0 x1 y1 r1.
    double m_coords[6] = {0, 0, 0, 0, 0, 0};
    double m_t0 = 0.0;
    double m_t1 = 1.0;
    bool m_extend0 = false;
    bool m_extend1 = false;
    // Function-based: the domain and the map from shading space to it.
    double m_domain[4] = {0, 1, 0, 1};
    Common::Matrix2D m_inverse;
};

}  // namespace kzr::PDF::Shd
