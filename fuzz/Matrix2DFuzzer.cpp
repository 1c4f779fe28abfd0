// Fuzz target for the 2-D matrix operations on numbers of any bit pattern
// (NaN, infinities, subnormals, singular and ill-conditioned matrices), as a
// damaged content stream can supply them.
// Contract: returns normally for every input; no sanitizer report; the
// decompositions end after a bounded number of steps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/Matrix2D.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kzr::Common::Matrix2D;
    // Two matrices and a point: fourteen doubles; missing bytes are zero.
    double n[14] = {};
    std::memcpy(n, data, size < sizeof n ? size : sizeof n);
    const Matrix2D m(n[0], n[1], n[2], n[3], n[4], n[5]);
    const Matrix2D other(n[6], n[7], n[8], n[9], n[10], n[11]);

    volatile double sink = 0.0;
    Matrix2D p = m * other;
    p *= m;
    p.Translate(n[12], n[13]).Scale(n[13], n[12]).PostTranslate(n[12], n[13]);
    double x = n[12], y = n[13];
    p.Mult(x, y);
    sink = sink + x + y + m.Mult({n[12], n[13]}).first;
    sink = sink + m.Inverse().a + m.Determinant() + m.GetRotationAngle() + m.DiagonalScale();
    sink = sink + m.IsIdentity() + m.IsZero() + (m != other);
    sink = sink + Matrix2D::RotationMatrixDegrees(n[12]).a + Matrix2D::RotationMatrix(n[13]).b;
    sink = sink + static_cast<double>(m.ToString().size());

    Matrix2D scale, shear, rotation, translation;
    sink = sink + m.DecomposeQR(scale, shear, rotation, translation) + shear.c;
    sink = sink + m.Decompose(scale, shear, rotation, translation) + scale.a + rotation.b;
    sink = sink + other.Decompose(scale, shear, rotation, translation) + scale.d;
    (void)sink;
    return 0;
}
