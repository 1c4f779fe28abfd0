#include "Common/Matrix2D.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "Common/AffineDecomposition.h"
#include "Common/Exception.h"
#include "Common/FloatCompare.h"

namespace kzr::Common {
namespace {

// The 2-D part of the rotation matrix of a unit quaternion.
Matrix2D RotationFromQuaternion(const Quaternion& q) {
    return Matrix2D(1.0 - 2.0 * (q.y * q.y + q.z * q.z), 2.0 * (q.w * q.z + q.y * q.x),
                    2.0 * (q.y * q.x - q.w * q.z), 1.0 - 2.0 * (q.x * q.x + q.z * q.z), 0.0, 0.0);
}

// Below this every difference between the recomposed and the given matrix
// must stay for the decomposition to count as exact; scales below it count as
// zero.
constexpr double kDecomposeTolerance = 1e-8;

// Rotation entries this close to zero are rounding left over from the
// quaternions and are written as zero.
constexpr double kRotationSnap = 1e-10;

}  // namespace

Matrix2D Matrix2D::RotationMatrix(double radians) noexcept {
    const double sine = std::sin(radians);
    const double cosine = std::cos(radians);
    return Matrix2D(cosine, -sine, sine, cosine, 0.0, 0.0);
}

Matrix2D Matrix2D::RotationMatrixDegrees(double degrees) noexcept {
    const double turns = std::fmod(degrees * 0.002777777777777778 + 0.5, 1.0) - 0.5;
    return RotationMatrix(turns * 6.283185307179586);
}

Matrix2D Matrix2D::Inverse() const noexcept {
    Matrix2D r;
    const double det = a * d - b * c;
    if (det == 0.0) {
        Warn({"false", 135, __FILE__, "Inverse"}, "non-inv mtx");
        return r;
    }
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.h = (c * v - d * h) / det;
    r.v = -(a * v - b * h) / det;
    return r;
}

bool Matrix2D::IsIdentity() const noexcept {
    return ApproximatelyEqual(a, 1.0) && ApproximatelyEqual(b, 0.0) && ApproximatelyEqual(c, 0.0) &&
           ApproximatelyEqual(d, 1.0) && ApproximatelyEqual(h, 0.0) && ApproximatelyEqual(v, 0.0);
}

bool Matrix2D::IsZero() const noexcept {
    return ApproximatelyEqual(a, 0.0) && ApproximatelyEqual(b, 0.0) && ApproximatelyEqual(c, 0.0) &&
           ApproximatelyEqual(d, 0.0) && ApproximatelyEqual(h, 0.0) && ApproximatelyEqual(v, 0.0);
}

double Matrix2D::GetRotationAngle() const noexcept {
    // The image of (1, 0) less the image of (0, 0). The translation cancels;
    // subtracting the two mapped points instead would lose the whole angle
    // when h or v dwarf a and b.
    const double dx = a * 1.0 + c * 0.0;
    const double dy = b * 1.0 + d * 0.0;
    return std::atan2(dy, dx);
}

double Matrix2D::DiagonalScale() const noexcept {
    constexpr double k = 0.707106781;
    const double p = a * k + b * k;
    const double q = c * k + d * k;
    return std::sqrt(p * p + q * q);
}

std::string Matrix2D::ToString() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << '<' << a << ", " << b << ", " << c << ", " << d << ", " << h << ", " << v << '>';
    return out.str();
}

bool Matrix2D::DecomposeQR(Matrix2D& scale, Matrix2D& shear, Matrix2D& rotation,
                           Matrix2D& translation) const noexcept {
    translation = Matrix2D(1.0, 0.0, 0.0, 1.0, h, v);
    rotation = scale = shear = Matrix2D();
    const double sx = std::sqrt(a * a + b * b);
    if (sx == 0.0) return false;
    const double sy = (a * d - c * b) / sx;
    scale.a = sx;
    scale.d = sy;
    rotation = Matrix2D(a / sx, b / sx, -b / sx, a / sx, 0.0, 0.0);
    // The second column of rotation^-1 * this is (s * sx, sy), so s is the
    // projection of (c, d) on (a, b) over sx^2.
    shear.c = (a * c + b * d) / (sx * sx);
    return true;
}

bool Matrix2D::Decompose(Matrix2D& scale, Matrix2D& stretch, Matrix2D& rotation,
                         Matrix2D& translation) const noexcept {
    const double embedded[4][4] = {
        {a, c, 0.0, h}, {b, d, 0.0, v}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}};
    const AffineParts parts = DecomposeAffine(embedded);
    const Matrix2D u = RotationFromQuaternion(parts.u);
    const Matrix2D q = RotationFromQuaternion(parts.q);

    // First stage: this = translation * rotation * scale * stretch.
    translation = Matrix2D(1.0, 0.0, 0.0, 1.0, h, v);
    stretch = Matrix2D(u.a, u.c, u.b, u.d, u.h, u.v);  // u^T, the inverse turn
    rotation = q * u;
    scale = Matrix2D(1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    bool exact = false;
    if (parts.k.w != 0.0) {
        const double sign = parts.f < 0.0 ? -1.0 : 1.0;
        scale.a = sign * parts.k.x / parts.k.w;
        scale.d = sign * parts.k.y / parts.k.w;
        if (!(std::fabs(scale.a) < kDecomposeTolerance) && !(std::fabs(scale.d) < kDecomposeTolerance)) {
            const Matrix2D p = translation * rotation * scale * stretch;
            // Written so that NaN fails.
            exact = std::fabs(p.a - a) < kDecomposeTolerance && std::fabs(p.b - b) < kDecomposeTolerance &&
                    std::fabs(p.c - c) < kDecomposeTolerance && std::fabs(p.d - d) < kDecomposeTolerance &&
                    std::fabs(p.h - h) < kDecomposeTolerance && std::fabs(p.v - v) < kDecomposeTolerance;
        }
    }

    // A half turn or mirror left in the rotation moves into the scale.
    if (rotation.b == 0.0 && rotation.c == 0.0) {
        if (rotation.a == -1.0) {
            rotation.a = 1.0;
            scale.a = -scale.a;
            scale.b = -scale.b;
        }
        if (rotation.d == -1.0) {
            rotation.d = 1.0;
            scale.c = -scale.c;
            scale.d = -scale.d;
        }
    }
    if (scale.a == 0.0 && scale.d == 0.0) return false;

    // Second stage: move the stretch in front of the scale, so that
    // this = translation * rotation * stretch * scale with stretch :=
    // scale * stretch * scale^-1. A singular scale has no inverse; the stretch
    // then stays as it is rather than turning into 0/0.
    if (scale.a != 0.0 && scale.d != 0.0) {
        stretch.b = stretch.b * scale.d / scale.a;
        stretch.c = stretch.c * scale.a / scale.d;
    }
    if (stretch.b == 0.0 && stretch.c == 0.0) {
        if (stretch.a == -1.0) {
            stretch.a = 1.0;
            scale.a = -scale.a;
            scale.c = -scale.c;
        }
        if (stretch.d == -1.0) {
            stretch.d = 1.0;
            scale.b = -scale.b;
            scale.d = -scale.d;
        }
    }
    for (double* entry : {&rotation.a, &rotation.b, &rotation.c, &rotation.d})
        if (std::fabs(*entry) <= kRotationSnap) *entry = 0.0;
    return exact;
}

}  // namespace kzr::Common
