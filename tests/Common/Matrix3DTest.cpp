/*
 * Checks the general Matrix class and Matrix3D, which builds a 4x4 rotation from three angles in
 * degrees and flattens it to a Matrix2D. Elements are addressed by row and column, with a
 * translation in column 3. The Matrix tests fix the unusual operand order of the product, the
 * independence of copies and the details carried by exceptions. The Matrix3D tests then compare
 * elements and projections with known turns, using the two helpers at the top.
 */
#include "Common/Matrix3D.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kzr::Common {
namespace {

::testing::AssertionResult IsIdentity4(const Matrix& m, double tol) {
    // The shape is checked first, because reading an element beyond a smaller matrix would throw
    // instead of returning a failure message.
    if (m.Rows() != 4 || m.Cols() != 4) return ::testing::AssertionFailure() << "not 4x4";
    for (UInt32 r = 0; r < 4; ++r)
        for (UInt32 c = 0; c < 4; ++c)
            if (!(std::fabs(m.GetElementAt(r, c) - (r == c ? 1.0 : 0.0)) <= tol))
                return ::testing::AssertionFailure() << "(" << r << ", " << c << ") = " << m.GetElementAt(r, c);
    return ::testing::AssertionSuccess();
}

// Taking the array by reference to exactly six doubles makes a list of another length a compile
// error.
void ExpectProjection(const Matrix2D& m, const double (&want)[6], double tol) {
    const double got[6] = {m.a, m.b, m.c, m.d, m.h, m.v};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i << " of " << m.ToString();
}

// Ones stand where row and column are equal, as far as the shorter side reaches; the remaining
// elements are zero.
TEST(MatrixTest, ConstructorPutsOnesOnTheDiagonalOfAnyShape) {
    const Matrix m(2, 3);
    ASSERT_EQ(m.Rows(), 2u);
    ASSERT_EQ(m.Cols(), 3u);
    const double want[2][3] = {{1, 0, 0}, {0, 1, 0}};
    for (UInt32 r = 0; r < 2; ++r)
        for (UInt32 c = 0; c < 3; ++c) EXPECT_EQ(m.GetElementAt(r, c), want[r][c]) << r << "," << c;
    const Matrix tall(3, 1);
    EXPECT_EQ(tall.GetElementAt(0, 0), 1.0);
    EXPECT_EQ(tall.GetElementAt(2, 0), 0.0);
}

TEST(MatrixTest, ProductCombinesTheRightOperandsRowsWithTheLeftOperandsColumns) {
    // a = x-shift by 1, b = scale x by 2. The rule gives b x a: shift first,
    // then scale, so the shift is scaled to 2.
    Matrix a(4, 4);
    a.SetElementAt(0, 3, 1.0);
    Matrix b(4, 4);
    b.SetElementAt(0, 0, 2.0);
    // a * b computes b x a in the usual notation, so element (0, 3) is 2*1 = 2. Swapping the
    // operands lets the scale act first, and the shift stays 1.
    const Matrix p = a * b;
    EXPECT_EQ(p.GetElementAt(0, 0), 2.0);
    EXPECT_EQ(p.GetElementAt(0, 3), 2.0);
    const Matrix q = b * a;
    EXPECT_EQ(q.GetElementAt(0, 3), 1.0);
}

// Both the copy constructor and assignment are tried, each followed by a write to b that must not
// show up in a.
TEST(MatrixTest, CopiesAreIndependent) {
    Matrix a(4, 4);
    Matrix b(a);
    b.SetElementAt(1, 2, 7.0);
    EXPECT_EQ(a.GetElementAt(1, 2), 0.0);
    a = b;
    b.SetElementAt(1, 2, 8.0);
    EXPECT_EQ(a.GetElementAt(1, 2), 7.0);
}

TEST(MatrixTest, SetElementOutsideTheMatrixReportsTheHeaderCheck) {
    Matrix m(4, 4);
    // Valid indices run from 0 to 3, so 4 is the first one outside. The largest UInt32 is what -1
    // turns into, and an index computed from it could wrap round. The first pair spells out its
    // type because the list's element type is deduced from it.
    for (auto rc : {std::pair<UInt32, UInt32>{4, 0}, {0, 4}, {0xFFFFFFFFu, 0}}) {
        try {
            m.SetElementAt(rc.first, rc.second, 1.0);
            ADD_FAILURE() << "no exception for " << rc.first << "," << rc.second;
        } catch (const Exception& e) {
            // Message, expression, file, function and line number are compared with literals, so a
            // change to one of them in the check has to be repeated here.
            EXPECT_STREQ(e.GetMessage(), "Cannot set element outside of matrix bounds!");
            EXPECT_STREQ(e.GetConditionalExpression(), "row < m_rows && col < m_cols");
            EXPECT_STREQ(e.GetFileName(), "Matrix3D.h");
            EXPECT_STREQ(e.GetFunction(), "SetElementAt");
            EXPECT_EQ(e.GetLineNumber(), 55);
        }
    }
    EXPECT_THROW(m.GetElementAt(0, 4), std::runtime_error);
}

TEST(MatrixTest, ProductOfMatricesThatDoNotFitIsReported) {
    try {
        (void)(Matrix(4, 3) * Matrix(4, 4));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Cannot multiply the given matrices!");
        EXPECT_STREQ(e.GetConditionalExpression(), "A.cols == B.rows");
        // The file name has no extension here, unlike the one reported by SetElementAt.
        EXPECT_STREQ(e.GetFileName(), "Matrix3D");
        EXPECT_STREQ(e.GetFunction(), "Matrix::operator*");
        EXPECT_EQ(e.GetLineNumber(), 57);
        EXPECT_EQ(e.GetCode(), 0);
    }
    // Shapes that fit but are not square would run the rule off the operands.
    EXPECT_THROW((void)(Matrix(2, 3) * Matrix(3, 2)), Exception);
    // A square left operand does not suffice: 3 columns meet 3 rows, but the right operand is not
    // square.
    EXPECT_THROW((void)(Matrix(3, 3) * Matrix(3, 4)), Exception);
}

TEST(Matrix3DTest, NoTurnAndFullTurnsGiveTheIdentity) {
    EXPECT_TRUE(IsIdentity4(Matrix3D(0, 0, 0), 0.0));
    // Whole turns get a little slack, since the sine of the double nearest 2*pi is about -2.4e-16
    // and not 0. Angles of zero must give the identity exactly.
    EXPECT_TRUE(IsIdentity4(Matrix3D(360, -720, 1080), 1e-15));
    EXPECT_TRUE(Matrix3D(0, 0, 0).ToMatrix2D() == Matrix2D());
}

struct ProjectionCase {
    const char* what;
    double alpha, beta, gamma;
    double projected[6];
};

// alpha turns about y, beta about x and gamma about z, in that order. In the last row c = -cos 40
// * sin 50 = -0.586824 and d = cos 40 * cos 50 = 0.492404; alpha is missing from both because the
// first turn leaves the y axis in place.
const ProjectionCase kProjectionCases[] = {
    {"about z: (1, 0) goes to (0, 1)", 0, 0, 90, {0, 1, -1, 0, 0, 0}},
    {"about y: the x axis leaves the page", 90, 0, 0, {0, 0, 0, 1, 0, 0}},
    {"about x: the y axis leaves the page", 0, 90, 0, {1, 0, 0, 0, 0, 0}},
    {"negative z turn", 0, 0, -90, {0, -1, 1, 0, 0, 0}},
    {"all three", 30, 40, 50, {0.802872, 0.456826, -0.586824, 0.492404, 0, 0}},
};

TEST(Matrix3DTest, ProjectionsOfKnownTurns) {
    for (const ProjectionCase& c : kProjectionCases) {
        SCOPED_TRACE(c.what);
        // The table gives six decimals, so half a unit in the last place is the tolerance.
        ExpectProjection(Matrix3D(c.alpha, c.beta, c.gamma).ToMatrix2D(), c.projected, 5e-7);
    }
}

TEST(Matrix3DTest, ZTurnIsTheOppositeSenseOfTheTwoDimensionalRotation) {
    const Matrix2D flat = Matrix2D::RotationMatrixDegrees(90);
    const Matrix2D projected = Matrix3D(0, 0, 90).ToMatrix2D();
    // For 90 degrees the flat matrix has b = -1 and the projected one b = 1, so an angle must
    // change sign when moved between the two classes.
    EXPECT_NEAR(flat.b, -projected.b, 1e-15);
    EXPECT_NEAR(flat.c, -projected.c, 1e-15);
}

TEST(Matrix3DTest, FirstRowOfACombinedTurn) {
    const Matrix3D m(30, 40, 50);
    const double want[4] = {0.802872, -0.586824, -0.105040, 0};
    for (UInt32 c = 0; c < 4; ++c) EXPECT_NEAR(m.GetElementAt(0, c), want[c], 5e-7) << c;
    // A rotation: orthonormal rows, no translation.
    for (UInt32 r = 0; r < 3; ++r) {
        for (UInt32 s = 0; s < 3; ++s) {
            double dot = 0;
            for (UInt32 c = 0; c < 3; ++c) dot += m.GetElementAt(r, c) * m.GetElementAt(s, c);
            EXPECT_NEAR(dot, r == s ? 1.0 : 0.0, 1e-15);
        }
        EXPECT_EQ(m.GetElementAt(r, 3), 0.0);
    }
    EXPECT_EQ(m.GetElementAt(3, 3), 1.0);
}

// A shortcut for zero angles must not swallow NaN. Element (2, 2) stays 1 because a turn about z
// does not touch the z axis.
TEST(Matrix3DTest, NaNAngleSpreadsInsteadOfBeingSkipped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Matrix3D m(0, 0, nan);
    EXPECT_TRUE(std::isnan(m.GetElementAt(0, 0)));
    EXPECT_EQ(m.GetElementAt(2, 2), 1.0);
}

}  // namespace
}  // namespace kzr::Common
