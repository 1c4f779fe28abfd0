#pragma once
// The 2-D affine transform of the toolkit, in the PDF layout [a b c d h v]
// (PDF's e and f are h and v): a point (x, y) maps to
//   x' = a*x + c*y + h,   y' = b*x + d*y + v,
// that is the 3x3 matrix with rows (a, c, h), (b, d, v), (0, 0, 1) acting on
// column vectors. In every product the right-hand factor acts on the point
// first, so the "cm" operator on a current matrix is ctm.Concat(...).
//
// A plain value: six doubles, no invariant (singular, zero and non-finite
// matrices are valid and spread through the products), no allocation, no
// exception. The point and product operations are inline and compute exactly
// the formulas written here, with no shortcut for special shapes.
#include <string>
#include <utility>

namespace kzr::Common {

class Matrix2D {
public:
    // The identity.
    constexpr Matrix2D() noexcept : a(1.0), b(0.0), c(0.0), d(1.0), h(0.0), v(0.0) {}
    constexpr Matrix2D(double a_, double b_, double c_, double d_, double h_, double v_) noexcept
        : a(a_), b(b_), c(c_), d(d_), h(h_), v(v_) {}
    constexpr Matrix2D(const Matrix2D&) noexcept = default;
    constexpr Matrix2D& operator=(const Matrix2D&) noexcept = default;

    void Set(double a_, double b_, double c_, double d_, double h_, double v_) noexcept {
        a = a_;
        b = b_;
        c = c_;
        d = d_;
        h = h_;
        v = v_;
    }

    static constexpr Matrix2D IdentityMatrix() noexcept { return Matrix2D(1.0, 0.0, 0.0, 1.0, 0.0, 0.0); }
    static constexpr Matrix2D ZeroMatrix() noexcept { return Matrix2D(0.0, 0.0, 0.0, 0.0, 0.0, 0.0); }
    // [cos t, -sin t, sin t, cos t, 0, 0]: (1, 0) goes to (cos t, -sin t), so a
    // positive angle turns clockwise when y points up.
    static Matrix2D RotationMatrix(double radians) noexcept;
    // The angle is first reduced to [-180, 180) degrees (180 gives -pi).
    static Matrix2D RotationMatrixDegrees(double degrees) noexcept;

    // Transforms the point in place.
    void Mult(double& x, double& y) const noexcept {
        const double x0 = x;
        x = (a * x0 + c * y) + h;
        y = (b * x0 + d * y) + v;
    }
    std::pair<double, double> Mult(std::pair<double, double> point) const noexcept {
        return {(a * point.first + c * point.second) + h, (b * point.first + d * point.second) + v};
    }

    // this := this * n (n acts first). n may be this matrix itself.
    Matrix2D& operator*=(const Matrix2D& n) noexcept {
        return Concat(n.a, n.b, n.c, n.d, n.h, n.v);
    }
    // this := this * [na nb nc nd nh nv], the effect of the "cm" operator.
    Matrix2D& Concat(double na, double nb, double nc, double nd, double nh, double nv) noexcept {
        const double pa = a * na + c * nb;
        const double pb = b * na + d * nb;
        const double pc = a * nc + c * nd;
        const double pd = b * nc + d * nd;
        const double ph = a * nh + c * nv + h;
        const double pv = b * nh + d * nv + v;
        Set(pa, pb, pc, pd, ph, pv);
        return *this;
    }
    // this := this * [1 0 0 1 tx ty]: the shift acts first, in the matrix's
    // own coordinates.
    Matrix2D& Translate(double tx, double ty) noexcept { return Concat(1.0, 0.0, 0.0, 1.0, tx, ty); }
    // The shift acts after the matrix, in device coordinates.
    Matrix2D& PostTranslate(double tx, double ty) noexcept {
        h += tx;
        v += ty;
        return *this;
    }
    // this := this * [sx 0 0 sy 0 0]
    Matrix2D& Scale(double sx, double sy) noexcept { return Concat(sx, 0.0, 0.0, sy, 0.0, 0.0); }

    // The inverse, or the identity (with the warning report "non-inv mtx")
    // when the determinant is exactly zero. A tiny determinant is divided by
    // as it is and may give huge or infinite numbers.
    Matrix2D Inverse() const noexcept;
    double Determinant() const noexcept { return a * d - b * c; }
    // Within one unit in the last place (ApproximatelyEqual): b, c, h and v
    // must be exactly zero, a and d may be off 1 by rounding.
    bool IsIdentity() const noexcept;
    // All six are +0 or -0.
    bool IsZero() const noexcept;
    // Angle in [-pi, pi] of the image of the x axis: atan2(b, a) for finite
    // matrices; the translation plays no part.
    double GetRotationAngle() const noexcept;
    // One rough scale estimate: |((a + b), (c + d))| * 0.707106781 (the
    // identity gives 0.9999999997361819, not 1).
    double DiagonalScale() const noexcept;
    // "<a, b, c, d, h, v>", each number as a standard stream prints it by
    // default (six significant digits).
    std::string ToString() const;

    // this = translation * rotation * scale * shear, with scale = [sx 0 0 sy],
    // shear = [1 0 s 1] and rotation the turn that takes the x axis onto the
    // first column. False (the three linear outputs left as the identity) when
    // the first column (a, b) is zero.
    bool DecomposeQR(Matrix2D& scale, Matrix2D& shear, Matrix2D& rotation,
                     Matrix2D& translation) const noexcept;
    // Polar decomposition: on return this = translation * rotation * stretch *
    // scale, with a diagonal scale that carries the mirrorings, a rotation and
    // a stretch (a rotation, conjugated by the scale). Returns whether the
    // decomposition reproduced the matrix within 1e-8; the outputs are always
    // written and stay usable when it did not.
    bool Decompose(Matrix2D& scale, Matrix2D& stretch, Matrix2D& rotation,
                   Matrix2D& translation) const noexcept;

    double a, b, c, d, h, v;
};

// m * n: n acts first, then m.
constexpr Matrix2D operator*(const Matrix2D& m, const Matrix2D& n) noexcept {
    return Matrix2D(m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
                    m.b * n.c + m.d * n.d, m.a * n.h + m.c * n.v + m.h, m.b * n.h + m.d * n.v + m.v);
}

// Exact comparison of the six numbers: 0 equals -0, NaN equals nothing.
constexpr bool operator!=(const Matrix2D& m, const Matrix2D& n) noexcept {
    return !(m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.h == n.h && m.v == n.v);
}
constexpr bool operator==(const Matrix2D& m, const Matrix2D& n) noexcept { return !(m != n); }

}  // namespace kzr::Common
