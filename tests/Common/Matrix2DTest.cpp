/*
 * Pins down the arithmetic of Matrix2D, whose six numbers map (x, y) to (a*x + c*y + h, b*x + d*y
 * + v). Tables of cases feed parameterized tests for products, inverses, tolerant queries and two
 * decompositions, and single tests cover the edge cases beside them. Results expected without
 * rounding slack are compared with EXPECT_EQ, while rounded ones mostly go through Near. The
 * decomposition tests multiply the parts back together and compare with the source matrix, so they
 * rest on the product order checked first: the right factor acts first.
 */
#include "Common/Matrix2D.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

namespace kzr::Common {

// gtest finds PrintTo through the namespace of the argument's type, and that lookup does not see
// into an unnamed namespace nested there. This overload therefore stands before the unnamed
// namespace opens.
void PrintTo(const Matrix2D& m, std::ostream* os) { *os << m.ToString(); }

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each of the six numbers within tol times the larger of 1 and the matrix's
// largest entry.
::testing::AssertionResult Near(const Matrix2D& got, const Matrix2D& want, double tol) {
    const double g[6] = {got.a, got.b, got.c, got.d, got.h, got.v};
    const double w[6] = {want.a, want.b, want.c, want.d, want.h, want.v};
    double scale = 1.0;
    // The tolerance is relative for large matrices: with 1e150 as the largest wanted entry and tol
    // 1e-15, an entry may be off by about 1e135. The floor of 1 keeps it absolute for small ones.
    for (double x : w) scale = std::fmax(scale, std::fabs(x));
    // The comparison is a negated <= so that a NaN difference, for which every ordering is false,
    // counts as a mismatch instead of slipping through.
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(g[i] - w[i]) <= tol * scale))
            return ::testing::AssertionFailure() << got.ToString() << " is not " << want.ToString()
                                                 << " (entry " << i << ")";
    return ::testing::AssertionSuccess();
}

bool AllFinite(const Matrix2D& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

// --- Products ---------------------------------------------------------------

struct ProductCase {
    const char* what;
    Matrix2D m, n, product;  // product = m * n, n applied first
};

// gtest names the parameter of a failing case through this overload. Without it, a struct that has
// no stream operator is dumped as raw bytes.
void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.what; }

// In the general row a = 1*7 + 3*8 = 31 and h = 1*11 + 3*12 + 5 = 52. The two rows with scale and
// shift hold the same factors in swapped order: the shift of 10 becomes 20 when the scale acts
// after it and stays 10 when the shift acts last.
const ProductCase kProductCases[] = {
    {"identity on the left", Matrix2D(), Matrix2D(1, 2, 3, 4, 5, 6), Matrix2D(1, 2, 3, 4, 5, 6)},
    {"identity on the right", Matrix2D(1, 2, 3, 4, 5, 6), Matrix2D(), Matrix2D(1, 2, 3, 4, 5, 6)},
    {"scale after shift scales the shift", Matrix2D(2, 0, 0, 2, 0, 0), Matrix2D(1, 0, 0, 1, 10, 0),
     Matrix2D(2, 0, 0, 2, 20, 0)},
    {"shift after scale", Matrix2D(1, 0, 0, 1, 10, 0), Matrix2D(2, 0, 0, 2, 0, 0),
     Matrix2D(2, 0, 0, 2, 10, 0)},
    {"general", Matrix2D(1, 2, 3, 4, 5, 6), Matrix2D(7, 8, 9, 10, 11, 12),
     Matrix2D(31, 46, 39, 58, 52, 76)},
    {"quarter turns", Matrix2D(0, 1, -1, 0, 0, 0), Matrix2D(0, 1, -1, 0, 3, 0),
     Matrix2D(-1, 0, 0, -1, 0, 3)},
};

class Matrix2DProduct : public ::testing::TestWithParam<ProductCase> {};

// operator*, operator*= and Concat must agree exactly, since all three are held to the same table
// entry without a tolerance. Concat takes the right factor as six loose numbers.
TEST_P(Matrix2DProduct, EveryFormGivesTheSameProduct) {
    const ProductCase& c = GetParam();
    EXPECT_EQ(c.m * c.n, c.product);
    Matrix2D in_place = c.m;
    // Comparing addresses shows that operator*= returns the object itself and not a copy, which
    // chained calls depend on.
    EXPECT_EQ(&(in_place *= c.n), &in_place);
    EXPECT_EQ(in_place, c.product);
    Matrix2D concat = c.m;
    concat.Concat(c.n.a, c.n.b, c.n.c, c.n.d, c.n.h, c.n.v);
    EXPECT_EQ(concat, c.product);
}

TEST_P(Matrix2DProduct, RightFactorActsOnThePointFirst) {
    const ProductCase& c = GetParam();
    double x = 0.5, y = -2.0;
    c.n.Mult(x, y);
    c.m.Mult(x, y);
    const auto p = c.product.Mult({0.5, -2.0});
    EXPECT_DOUBLE_EQ(p.first, x);
    EXPECT_DOUBLE_EQ(p.second, y);
}

INSTANTIATE_TEST_SUITE_P(Table, Matrix2DProduct, ::testing::ValuesIn(kProductCases));

// Here the right factor is the object being written. If a were stored as 7 before b is computed, b
// would become 2*7 + 4*2 = 22 instead of 2*1 + 4*2 = 10, so the inputs have to be read before the
// first store.
TEST(Matrix2D, MultiplyingByItselfReadsTheOldValues) {
    const Matrix2D m(1, 2, 3, 4, 5, 6);
    Matrix2D self = m;
    self *= self;
    EXPECT_EQ(self, m * m);
}

// Translate and Scale act as right factors, so they take effect before the existing matrix and
// their arguments pass through its linear part. PostTranslate is the left factor and acts last.
TEST(Matrix2D, TranslateAndScaleAreConcatenations) {
    const Matrix2D m(2, 0.5, -1, 3, 1, 1);
    Matrix2D translated = m, concat = m;
    translated.Translate(10, 20);
    concat.Concat(1, 0, 0, 1, 10, 20);
    EXPECT_EQ(translated, concat);
    // The shift (10, 20) is transformed before it is added: h = 20 - 20 + 1 = 1 and v = 5 + 60 + 1
    // = 66.
    EXPECT_EQ(translated, Matrix2D(2, 0.5, -1, 3, 2 * 10 - 20 + 1, 0.5 * 10 + 3 * 20 + 1));

    Matrix2D scaled = m;
    // Scaling from the right multiplies a and b by the first factor and c and d by the second. The
    // translation stays at (1, 1) because the origin is not moved by a scale.
    scaled.Scale(2, -3);
    EXPECT_EQ(scaled, Matrix2D(4, 1, 3, -9, 1, 1));

    Matrix2D post = m;
    // A shift that acts last is added to h and v unchanged, giving 11 and 21.
    EXPECT_EQ(&post.PostTranslate(10, 20), &post);
    EXPECT_EQ(post, Matrix2D(1, 0, 0, 1, 10, 20) * m);
}

TEST(Matrix2D, NonFiniteEntriesSpreadAsInTheFullProduct) {
    // No shortcut for the special shape: a + c*0 with c infinite is NaN.
    Matrix2D m(1, 0, kInf, 1, 0, 0);
    m.Translate(0, 0);
    EXPECT_TRUE(std::isnan(m.a));
    // Scale has no shift of its own, so h = 1*0 + 0*0 + inf stays infinite. The full product gives
    // the same here, with no infinity multiplied by zero.
    Matrix2D s(1, 0, 0, 1, kInf, 0);
    s.Scale(2, 2);
    EXPECT_EQ(s.h, kInf);
    EXPECT_TRUE(std::isnan((Matrix2D(kNaN, 0, 0, 1, 0, 0) * Matrix2D()).a));
}

TEST(Matrix2D, MultMapsPoints) {
    const Matrix2D m(1, 2, 3, 4, 5, 6);
    double x = 1, y = 0;
    m.Mult(x, y);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 8);
    // With y computed from the already overwritten x of 8, the result would be 2*8 + 4 + 6 = 26
    // instead of 10. The overload taking a pair returns the mapped point and leaves its input
    // alone.
    x = 0, y = 1;
    m.Mult(x, y);  // y' must use the old x
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(m.Mult({1, 0}), std::make_pair(6.0, 8.0));
    EXPECT_EQ(m.Mult({0, 1}), std::make_pair(8.0, 10.0));
}

TEST(Matrix2D, ConstructionAndEquality) {
    EXPECT_EQ(Matrix2D(), Matrix2D(1, 0, 0, 1, 0, 0));
    EXPECT_EQ(Matrix2D::IdentityMatrix(), Matrix2D());
    EXPECT_EQ(Matrix2D::ZeroMatrix(), Matrix2D(0, 0, 0, 0, 0, 0));
    Matrix2D m;
    m.Set(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(m.a + m.b + m.c + m.d + m.h + m.v, 21);
    // Equality goes by numeric value, not by bytes: -0.0 equals 0.0 although their bits differ,
    // and a matrix holding NaN is unequal even to itself.
    EXPECT_FALSE(Matrix2D(0, 0, 0, 0, 0, 0) != Matrix2D(-0.0, 0, 0, 0, 0, -0.0));
    const Matrix2D with_nan(1, 0, 0, 1, kNaN, 0);
    EXPECT_TRUE(with_nan != with_nan);
    EXPECT_EQ(Matrix2D(1, 2, 3, 4, 5, 6).Determinant(), -2);
}

// --- Inverse ----------------------------------------------------------------

struct InverseCase {
    const char* what;
    Matrix2D m, inverse;
};

void PrintTo(const InverseCase& c, std::ostream* os) { *os << c.what; }

// The expected entries are (d, -b, -c, a) divided by the determinant a*d - b*c. For the general
// row the determinant is -2, so a becomes 4 / -2 = -2 and h becomes (3*6 - 4*5) / -2 = 1. A
// determinant equal to zero, of either sign, yields the identity, shift included. There is no
// wider cutoff: 1e-300 is still divided by, giving 1e-150 / 1e-300 = 1e150.
const InverseCase kInverseCases[] = {
    {"scale and shift", Matrix2D(2, 0, 0, 4, 10, 20), Matrix2D(0.5, -0.0, -0.0, 0.25, -5, -5)},
    {"quarter turn", Matrix2D(0, 1, -1, 0, 1, 2), Matrix2D(0, -1, 1, 0, -2, 1)},
    {"general", Matrix2D(1, 2, 3, 4, 5, 6), Matrix2D(-2, 1, 1.5, -0.5, 1, -2)},
    {"singular gives the identity", Matrix2D(1, 2, 2, 4, 0, 0), Matrix2D()},
    {"zero gives the identity", Matrix2D(0, 0, 0, 0, 7, 8), Matrix2D()},
    {"negative zero determinant", Matrix2D(-0.0, 0, 0, 1, 0, 0), Matrix2D()},
    // The determinant 1e-400 is not a double: it is 0.
    {"determinant below the doubles", Matrix2D(1e-200, 0, 0, 1e-200, 0, 0), Matrix2D()},
    {"tiny determinant is divided by", Matrix2D(1e-150, 0, 0, 1e-150, 0, 0),
     Matrix2D(1e150, -0.0, -0.0, 1e150, 0, 0)},
};

class Matrix2DInverse : public ::testing::TestWithParam<InverseCase> {};

TEST_P(Matrix2DInverse, KnownInverse) {
    const InverseCase& c = GetParam();
    const Matrix2D before = c.m;
    const Matrix2D r = c.m.Inverse();
    EXPECT_TRUE(Near(r, c.inverse, 1e-15));
    // Near takes -0.0 and 0.0 as equal, so the signs are compared apart. Negating b = 0 and
    // dividing by a positive determinant gives -0.0, whereas the identity returned for a singular
    // matrix holds plain zeros.
    EXPECT_EQ(std::signbit(r.b), std::signbit(c.inverse.b));
    EXPECT_EQ(std::signbit(r.c), std::signbit(c.inverse.c));
    EXPECT_EQ(c.m, before);
}

INSTANTIATE_TEST_SUITE_P(Table, Matrix2DInverse, ::testing::ValuesIn(kInverseCases));

// An inverse has to work from both sides. The large shift (15, -40) makes the translation terms
// cancel against each other, which is why some rounding slack is allowed.
TEST(Matrix2D, InverseUndoesTheMatrix) {
    const Matrix2D m(0.3, -1.7, 2.2, 0.9, 15, -40);
    EXPECT_TRUE(Near(m * m.Inverse(), Matrix2D(), 1e-14));
    EXPECT_TRUE(Near(m.Inverse() * m, Matrix2D(), 1e-14));
}

// The determinant is NaN, and NaN is not equal to zero, so the fallback to the identity must not
// apply. The NaN reaches the result and the caller can notice it.
TEST(Matrix2D, InverseOfNaNIsNaN) {
    const Matrix2D r = Matrix2D(kNaN, 0, 0, 1, 0, 0).Inverse();
    EXPECT_TRUE(std::isnan(r.a));
    EXPECT_TRUE(std::isnan(r.d));
}

// --- Tolerant queries -------------------------------------------------------

struct QueryCase {
    const char* what;
    Matrix2D m;
    bool identity, zero;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.what; }

// IsZero is exact up to the sign of zero, so 1e-300 already fails it. IsIdentity gives slack on
// the diagonal alone in these rows: an excess of 2^-52 in a passes and 2^-51 does not, while a
// shift of 1e-300 is refused. Doubles just below 1 lie 2^-53 apart, so the row for d can sit 1.5 *
// 2^-52 under 1 and still pass.
const QueryCase kQueryCases[] = {
    {"identity", Matrix2D(), true, false},
    {"zero", Matrix2D::ZeroMatrix(), false, true},
    {"negative zero", Matrix2D(-0.0, 0, 0, 0, 0, 0), false, true},
    {"tiny entry is not zero", Matrix2D(1e-300, 0, 0, 0, 0, 0), false, false},
    {"tiny shift is not identity", Matrix2D(1, 0, 0, 1, 1e-300, 0), false, false},
    {"one ulp off identity", Matrix2D(1 + 0x1p-52, 0, 0, 1, 0, 0), true, false},
    {"two ulps off identity", Matrix2D(1 + 0x1p-51, 0, 0, 1, 0, 0), false, false},
    {"three half-ulps below in d", Matrix2D(1, 0, 0, 1 - 3 * 0x1p-53, 0, 0), true, false},
    {"NaN", Matrix2D(kNaN, 0, 0, 1, 0, 0), false, false},
};

class Matrix2DQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Matrix2DQuery, IdentityAndZero) {
    const QueryCase& c = GetParam();
    EXPECT_EQ(c.m.IsIdentity(), c.identity);
    EXPECT_EQ(c.m.IsZero(), c.zero);
}

INSTANTIATE_TEST_SUITE_P(Table, Matrix2DQuery, ::testing::ValuesIn(kQueryCases));

// --- Rotations and scale estimates -------------------------------------------

TEST(Matrix2D, RotationTurnsClockwiseForPositiveAngles) {
    // The matrix is (cos, -sin, sin, cos), so (1, 0) goes to (cos 90, -sin 90), pointing down when
    // y points up. The tiny first coordinate is the cosine of the double nearest pi/2, not an
    // error. GetRotationAngle measures counter-clockwise and so returns the angle with its sign
    // reversed.
    const Matrix2D r = Matrix2D::RotationMatrixDegrees(90);
    const auto p = r.Mult({1, 0});
    EXPECT_NEAR(p.first, 6.123233995736766e-17, 1e-30);
    EXPECT_EQ(p.second, -1);
    EXPECT_DOUBLE_EQ(r.GetRotationAngle(), -kPi / 2);
    EXPECT_EQ(Matrix2D::RotationMatrix(0.5), Matrix2D(std::cos(0.5), -std::sin(0.5), std::sin(0.5),
                                                      std::cos(0.5), 0, 0));
}

// A remainder of half a turn or more drops by one full turn: 180 becomes -180 and 270 becomes -90.
// Negative remainders are left alone, so -270 stays -270 and is not turned into 90. The
// comparisons are exact because equivalent angles give slightly different sines and cosines. An
// infinite angle has no remainder and gives NaN.
TEST(Matrix2D, DegreesAreReducedFirst) {
    EXPECT_EQ(Matrix2D::RotationMatrixDegrees(180), Matrix2D::RotationMatrix(-kPi));
    EXPECT_EQ(Matrix2D::RotationMatrixDegrees(450), Matrix2D::RotationMatrixDegrees(90));
    EXPECT_EQ(Matrix2D::RotationMatrixDegrees(270), Matrix2D::RotationMatrix(-kPi / 2));
    EXPECT_EQ(Matrix2D::RotationMatrixDegrees(-270), Matrix2D::RotationMatrix(-0.75 * 6.283185307179586));
    EXPECT_TRUE(std::isnan(Matrix2D::RotationMatrixDegrees(kInf).a));
}

TEST(Matrix2D, RotationAngleIgnoresTheTranslation) {
    EXPECT_DOUBLE_EQ(Matrix2D::RotationMatrix(0.3).GetRotationAngle(), -0.3);
    EXPECT_DOUBLE_EQ(Matrix2D(-1, 0, 0, 1, 0, 0).GetRotationAngle(), kPi);
    // A small linear part far from the origin: subtracting the two mapped
    // points would lose every digit of the direction.
    EXPECT_DOUBLE_EQ(Matrix2D(1e-5, 1e-5, -1e-5, 1e-5, 1e12, -3e12).GetRotationAngle(), kPi / 4);
    // With an infinite shift, a difference of mapped points would be inf - inf = NaN. The angle
    // has to come from the linear part alone.
    EXPECT_DOUBLE_EQ(Matrix2D(0, 2, -2, 0, kInf, 0).GetRotationAngle(), kPi / 2);
}

// The expected values follow from 0.707106781 in place of 1/sqrt(2): sqrt(2) * 0.707106781 falls
// just short of 1. A more precise constant would change the result and fail these exact
// comparisons. The shift (9, 9) has no influence.
TEST(Matrix2D, DiagonalScaleUsesTheShortConstant) {
    EXPECT_EQ(Matrix2D().DiagonalScale(), 0.9999999997361819);
    EXPECT_EQ(Matrix2D(2, 0, 0, 0, 0, 0).DiagonalScale(), 2 * 0.707106781);
    EXPECT_EQ(Matrix2D(0, 1, -1, 0, 9, 9).DiagonalScale(), 0.9999999997361819);
}

// Numbers carry six significant digits, as a default stream prints them. 1234567 needs seven and
// switches to an exponent, while 100000 still fits. The sign of -0.0 is kept.
TEST(Matrix2D, ToStringPrintsLikeAStream) {
    EXPECT_EQ(Matrix2D().ToString(), "<1, 0, 0, 1, 0, 0>");
    EXPECT_EQ(Matrix2D(1, 0, 0, 1, 72.5, 0).ToString(), "<1, 0, 0, 1, 72.5, 0>");
    EXPECT_EQ(Matrix2D(1234567, 0.1, -0.0, 1e-7, 1.0 / 3, 100000).ToString(),
              "<1.23457e+06, 0.1, -0, 1e-07, 0.333333, 100000>");
    EXPECT_EQ(Matrix2D(kInf, -kInf, 0, 0, 0, 0).ToString(), "<inf, -inf, 0, 0, 0, 0>");
}

// --- QR decomposition ---------------------------------------------------------

TEST(Matrix2D, DecomposeQRFailsForAZeroFirstColumn) {
    // The outputs start out full of nines, so the checks below prove that a failed call still
    // overwrites all four. The translation is delivered even then, and the other parts become the
    // identity.
    Matrix2D scale(9, 9, 9, 9, 9, 9), shear = scale, rotation = scale, translation = scale;
    EXPECT_FALSE(Matrix2D(0, 0, 1, 1, 5, 6).DecomposeQR(scale, shear, rotation, translation));
    EXPECT_EQ(translation, Matrix2D(1, 0, 0, 1, 5, 6));
    EXPECT_EQ(scale, Matrix2D());
    EXPECT_EQ(shear, Matrix2D());
    EXPECT_EQ(rotation, Matrix2D());
}

class Matrix2DDecomposeQR : public ::testing::TestWithParam<Matrix2D> {};

// The factors are determined by the first column: its length is scale.a and its direction is the
// rotation. For (1, 2, 3, 4) the length is sqrt(5), the shear is (3 + 8) / 5 = 2.2 and scale.d is
// -2 / sqrt(5). Multiplied back, c = 1*2.2 + 0.8 = 3.
TEST_P(Matrix2DDecomposeQR, RecomposesAsTranslationRotationScaleShear) {
    const Matrix2D m = GetParam();
    Matrix2D scale, shear, rotation, translation;
    ASSERT_TRUE(m.DecomposeQR(scale, shear, rotation, translation));
    EXPECT_EQ(translation, Matrix2D(1, 0, 0, 1, m.h, m.v));
    EXPECT_EQ(scale.b, 0);
    EXPECT_EQ(scale.c, 0);
    // A positive x scale fixes the choice of signs: a mirroring must show up as a negative
    // scale.d, and the rotation stays a proper one.
    EXPECT_GT(scale.a, 0);
    EXPECT_NEAR(rotation.a * rotation.a + rotation.b * rotation.b, 1.0, 1e-15);
    EXPECT_DOUBLE_EQ(std::atan2(rotation.b, rotation.a), std::atan2(m.b, m.a));
    EXPECT_EQ(shear.a, 1);
    EXPECT_EQ(shear.b, 0);
    EXPECT_EQ(shear.d, 1);
    EXPECT_TRUE(Near(translation * rotation * scale * shear, m, 1e-14));
}

INSTANTIATE_TEST_SUITE_P(Table, Matrix2DDecomposeQR,
                         ::testing::Values(Matrix2D(2, 0, 0, 3, 0, 0),    // pure scale
                                           Matrix2D(2, 0, 1, 3, 4, 5),    // x and y scales differ
                                           Matrix2D(1, 0, 0, -1, 0, 0),   // mirror: negative sy
                                           Matrix2D(0, 1, -1, 0, 0, 0),   // quarter turn
                                           Matrix2D(1, 2, 3, 4, 5, 6),    // general
                                           Matrix2D(1, 2, 2, 4, 0, 0)));  // singular: sy = 0

// Unequal scales tell the divisor apart: the shear is 2 / 4 = 0.5 with sx squared, but would be 2
// / 6 with sx * sy.
TEST(Matrix2D, DecomposeQRShearForUnequalScales) {
    // [2 0 1 3]: sx = 2, sy = 3, shear entry (a*c + b*d) / sx^2 = 0.5.
    Matrix2D scale, shear, rotation, translation;
    ASSERT_TRUE(Matrix2D(2, 0, 1, 3, 0, 0).DecomposeQR(scale, shear, rotation, translation));
    EXPECT_EQ(scale, Matrix2D(2, 0, 0, 3, 0, 0));
    EXPECT_EQ(shear, Matrix2D(1, 0, 0.5, 1, 0, 0));
    EXPECT_EQ(rotation, Matrix2D());
}

// --- Polar decomposition --------------------------------------------------------

struct DecomposeCase {
    const char* what;
    Matrix2D m;
    // The return value expected from Decompose. It does not say whether the parts multiply back to
    // m, which the test demands for false as well.
    bool exact;
};

void PrintTo(const DecomposeCase& c, std::ostream* os) { *os << c.what; }

// The huge row has a determinant beyond the double range and must still succeed. The tiny scale
// row is invertible, yet it is reported as false like the singular ones.
const DecomposeCase kDecomposeCases[] = {
    {"scale and shift", Matrix2D(2, 0, 0, 3, 4, 5), true},
    {"mirror in x", Matrix2D(-1, 0, 0, 1, 0, 0), true},
    {"mirror in y", Matrix2D(1, 0, 0, -1, 0, 0), true},
    {"half turn", Matrix2D(-1, 0, 0, -1, 0, 0), true},
    {"quarter turn", Matrix2D(0, 1, -1, 0, 0, 0), true},
    {"turned non-uniform scale", Matrix2D::RotationMatrixDegrees(30) * Matrix2D(1, 0, 0, 3, 0, 0), true},
    {"shear", Matrix2D(1, 0, 0.5, 1, 0, 0), true},
    {"general with mirror", Matrix2D(1, 2, 3, 4, 5, 6), true},
    {"text matrix", Matrix2D(12, 0, 2.5, 12, 72, 700), true},
    {"huge", Matrix2D(1e200, 0, 0, -1e200, 0, 0), true},
    {"singular [1 0 0 0]", Matrix2D(1, 0, 0, 0, 0, 0), false},
    {"singular [0 0 1 0]", Matrix2D(0, 0, 1, 0, 0, 0), false},
    {"singular [1 2 2 4]", Matrix2D(1, 2, 2, 4, 3, 3), false},
    {"tiny scale", Matrix2D(1e-9, 0, 0, 1, 0, 0), false},
};

class Matrix2DDecompose : public ::testing::TestWithParam<DecomposeCase> {};

// Read from the right, the scale acts first, then the stretch, the rotation and the translation.
// Changing the order of the factors would not give m back in general.
TEST_P(Matrix2DDecompose, RecomposesAsTranslationRotationStretchScale) {
    const DecomposeCase& c = GetParam();
    Matrix2D scale, stretch, rotation, translation;
    EXPECT_EQ(c.m.Decompose(scale, stretch, rotation, translation), c.exact);
    // A failed decomposition must leave finite parts too. Checking them one by one shows which
    // part is broken before the combined product is compared.
    for (const Matrix2D* part : {&scale, &stretch, &rotation, &translation})
        EXPECT_TRUE(AllFinite(*part)) << part->ToString();
    EXPECT_EQ(translation, Matrix2D(1, 0, 0, 1, c.m.h, c.m.v));
    EXPECT_EQ(scale.b, 0);
    EXPECT_EQ(scale.c, 0);
    EXPECT_EQ(scale.h, 0);
    EXPECT_EQ(scale.v, 0);
    // Orthonormal columns: a rotation, or a reflection when the matrix mirrors.
    EXPECT_NEAR(rotation.a * rotation.a + rotation.b * rotation.b, 1.0, 1e-12);
    EXPECT_NEAR(rotation.c * rotation.c + rotation.d * rotation.d, 1.0, 1e-12);
    EXPECT_NEAR(rotation.a * rotation.c + rotation.b * rotation.d, 0.0, 1e-12);
    EXPECT_TRUE(Near(translation * rotation * stretch * scale, c.m, 1e-12));
}

INSTANTIATE_TEST_SUITE_P(Table, Matrix2DDecompose, ::testing::ValuesIn(kDecomposeCases));

TEST(Matrix2D, DecomposeKnownParts) {
    // The four outputs are reused by the calls below, so each group of checks belongs to the
    // Decompose call directly above it.
    Matrix2D scale, stretch, rotation, translation;
    EXPECT_TRUE(Matrix2D(2, 0, 0, 3, 4, 5).Decompose(scale, stretch, rotation, translation));
    EXPECT_EQ(scale, Matrix2D(2, 0, 0, 3, 0, 0));
    EXPECT_EQ(rotation, Matrix2D());
    EXPECT_EQ(stretch, Matrix2D());
    EXPECT_EQ(translation, Matrix2D(1, 0, 0, 1, 4, 5));

    // Mirrorings and half turns end in the scale, not in the rotation.
    EXPECT_TRUE(Matrix2D(-1, 0, 0, 1, 0, 0).Decompose(scale, stretch, rotation, translation));
    EXPECT_EQ(scale, Matrix2D(-1, 0, 0, 1, 0, 0));
    EXPECT_EQ(rotation, Matrix2D());
    EXPECT_TRUE(Matrix2D(1, 0, 0, -1, 0, 0).Decompose(scale, stretch, rotation, translation));
    EXPECT_EQ(scale, Matrix2D(1, 0, 0, -1, 0, 0));
    EXPECT_EQ(rotation, Matrix2D());
    // A half turn could equally be a rotation by 180 degrees with scale (2, 2). Both signs going
    // into the scale is the form fixed here.
    EXPECT_TRUE(Matrix2D(-2, 0, 0, -2, 0, 0).Decompose(scale, stretch, rotation, translation));
    EXPECT_EQ(scale, Matrix2D(-2, 0, 0, -2, 0, 0));
    EXPECT_EQ(rotation, Matrix2D());

    // A turned non-uniform scale: the turn is found, the stretch is none.
    const Matrix2D turn = Matrix2D::RotationMatrixDegrees(30);
    EXPECT_TRUE((turn * Matrix2D(1, 0, 0, 3, 0, 0)).Decompose(scale, stretch, rotation, translation));
    EXPECT_TRUE(Near(scale, Matrix2D(1, 0, 0, 3, 0, 0), 1e-14));
    EXPECT_TRUE(Near(rotation, turn, 1e-14));
    EXPECT_TRUE(Near(stretch, Matrix2D(), 1e-14));
}

TEST(Matrix2D, DecomposeOfSingularMatricesKeepsTheScaleUsable) {
    Matrix2D scale, stretch, rotation, translation;
    // A zero-height matrix: the x scale survives and nothing turns into NaN.
    EXPECT_FALSE(Matrix2D(5, 0, 0, 0, 1, 2).Decompose(scale, stretch, rotation, translation));
    // The vanished height appears as scale.d = 0, while stretch and rotation fall back to the
    // identity instead of being divided by zero.
    EXPECT_EQ(scale, Matrix2D(5, 0, 0, 0, 0, 0));
    EXPECT_EQ(stretch, Matrix2D());
    EXPECT_EQ(rotation, Matrix2D());

    EXPECT_FALSE(Matrix2D::ZeroMatrix().Decompose(scale, stretch, rotation, translation));
    EXPECT_EQ(scale.a, 0);
    EXPECT_EQ(scale.d, 0);
}

// One bad number is tried in the linear part and one in the shift; either is enough for false. The
// contents of the outputs are left open.
TEST(Matrix2D, DecomposeOfNonFiniteMatricesReturnsFalse) {
    for (double bad : {kNaN, kInf, -kInf}) {
        Matrix2D scale, stretch, rotation, translation;
        EXPECT_FALSE(Matrix2D(bad, 0, 0, 1, 0, 0).Decompose(scale, stretch, rotation, translation));
        EXPECT_FALSE(Matrix2D(1, 0, 0, 1, bad, 0).Decompose(scale, stretch, rotation, translation));
    }
}

TEST(Matrix2D, DecomposeRandomMatrices) {
    // The fixed seed repeats the same engine sequence on every run. The order in which the six
    // arguments draw from it is unspecified, so matrices may differ between compilers, and the
    // failure messages print the matrix for that reason.
    std::mt19937_64 rng(20260101);
    std::uniform_real_distribution<double> entry(-10.0, 10.0);
    for (int i = 0; i < 2000; ++i) {
        const Matrix2D m(entry(rng), entry(rng), entry(rng), entry(rng), entry(rng), entry(rng));
        Matrix2D scale, stretch, rotation, translation;
        // Nearly singular matrices are passed over because Decompose may rightly return false for
        // them, as the table shows for a scale of 1e-9.
        if (std::fabs(m.Determinant()) < 1e-3) continue;
        ASSERT_TRUE(m.Decompose(scale, stretch, rotation, translation)) << m.ToString();
        ASSERT_TRUE(Near(translation * rotation * stretch * scale, m, 1e-11)) << m.ToString();
        // The stretch keeps areas, so the mirroring is in the rotation or the scale.
        ASSERT_EQ(std::signbit(rotation.Determinant() * scale.a * scale.d), std::signbit(m.Determinant()))
            << m.ToString();
    }
}

}  // namespace
}  // namespace kzr::Common
