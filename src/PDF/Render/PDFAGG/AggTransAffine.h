#pragma once
// The affine transform of the span generators: x' = x sx + y shx + tx,
// y' = x shy + y sy + ty. The six numbers are those of Common::Matrix2D
// (a, b, c, d, h, v) in the same order.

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

    // This transform followed by m.
    AggTransAffine& Multiply(const AggTransAffine& m);
    // The inverse; the determinant is not tested, so a singular matrix
    // gives infinite or NaN entries (callers invert document matrices as
    // they are).
    AggTransAffine& Invert();
};

}}  // namespace kzr::PDF
