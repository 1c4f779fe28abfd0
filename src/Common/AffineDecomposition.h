#pragma once
// Splits an affine 4x4 transform into translation, rotation, stretch and the
// sign of its determinant, by the polar decomposition of Shoemake ("Polar
// Matrix Decomposition", Graphics Gems IV): M = T * F * R(q) * S with
// S = R(u) * K * R(u)^T, K = diag(k.x, k.y, k.z) and F = f * I.
//
// Matrices act on column vectors; the translation is the last column. The
// operation takes any numbers, reports nothing and throws nothing: singular
// matrices go through the rank-deficient branches, and NaN or infinite entries
// spread into the parts.

namespace kzr::Common {

struct Quaternion {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;  // the scalar part
};

struct Vector4 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

struct AffineParts {
    Vector4 t;     // translation (m03, m13, m23, 0)
    Quaternion q;  // essential rotation, a unit quaternion
    Quaternion u;  // stretch rotation, the one nearest the identity
    Vector4 k;     // stretch factors along u's axes; k.w is 1
    double f = 1.0;  // -1 when the upper 3x3 has a negative determinant
};

// Rows of four; element [r][c] is the coefficient of coordinate c in result
// coordinate r. Only the upper 3x3 and the last column are read.
AffineParts DecomposeAffine(const double (&m)[4][4]) noexcept;

// The steps of DecomposeAffine. Matrices they answer hold their 3x3 result
// in the upper left and are the identity elsewhere.

// m = q * s for the upper 3x3 of m: q orthogonal (a reflection when the
// determinant is negative), s symmetric and positive semi-definite. Answers
// the determinant's estimate from the iteration: its sign is that of m's,
// and it is 0 for a singular m (handled by the rank 2 and rank 1 branches).
double PolarDecompose(const double (&m)[4][4], double (&q)[4][4], double (&s)[4][4]) noexcept;
// Eigenvalues of the symmetric upper 3x3 of s (k.w is 1) and, in u, the
// proper rotation whose columns are their eigenvectors: s = u * K * u^T.
Vector4 SpectralDecompose(const double (&s)[4][4], double (&u)[4][4]) noexcept;
// The rotation p that keeps u * K * u^T while bringing u * p nearest the
// identity; permutes k to follow (the factors become those of u * p).
Quaternion SnuggleRotation(const Quaternion& u, Vector4& k) noexcept;
// The quaternion of the rotation in the upper 3x3 of m, scaled by
// 1 / sqrt(m[3][3]) when that element is not 1.
Quaternion QuaternionFromMatrix(const double (&m)[4][4]) noexcept;
// The Hamilton product: the rotation of l * r applies r first.
Quaternion QuaternionProduct(const Quaternion& l, const Quaternion& r) noexcept;

}  // namespace kzr::Common
