#pragma once
// The affine transform of the span generators: x' = x sx + y shx + tx,
// y' = x shy + y sy + ty.

namespace kzr { namespace PDF {

struct AggTransAffine
{
    double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;

    AggTransAffine() = default;
    AggTransAffine(double a, double b, double c, double d, double h, double v)
        : sx(a), shy(b), shx(c), sy(d), tx(h), ty(v)
    {
    }

    void Transform(double& x, double& y) const
    {
        double t = x;
        x = t * sx + y * shx + tx;
        y = t * shy + y * sy + ty;
    }
};

}}  // namespace kzr::PDF
