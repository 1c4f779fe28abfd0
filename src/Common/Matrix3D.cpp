#include "Common/Matrix3D.h"

#include <cmath>

namespace kzr::Common {

Matrix::Matrix(UInt32 rows, UInt32 cols) : m_rows(rows), m_cols(cols) {
    m_elements.Resize(rows);
    for (UInt32 r = 0; r < rows; ++r) {
        FlexVector<double>& row = m_elements[r];
        row.Resize(cols);  // zeros
        if (r < cols) row[r] = 1.0;
    }
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    if (a.m_cols != b.m_rows) {
        // Callers match this report by its exact texts, bare file name included.
        ReportText({"A.cols == B.rows", 57, "Matrix3D", "Matrix::operator*"}, "Cannot multiply the given matrices!");
    }
    // The rule reads b(i, k) and a(k, j) with k below a's columns; outside
    // square operands of one order that runs off the operands.
    KZR_VERIFY(a.m_rows == a.m_cols && b.m_rows == b.m_cols,
               "Cannot multiply %ux%u and %ux%u matrices: only square matrices of one order",
               a.m_rows, a.m_cols, b.m_rows, b.m_cols);
    Matrix p(a.m_rows, b.m_cols);
    for (UInt32 i = 0; i < p.m_rows; ++i) {
        for (UInt32 j = 0; j < p.m_cols; ++j) {
            double sum = 0.0;
            for (UInt32 k = 0; k < a.m_cols; ++k) sum += b.m_elements[i][k] * a.m_elements[k][j];
            p.m_elements[i][j] = sum;
        }
    }
    return p;
}

namespace {

// Reduces degrees to a turn in [-0.5, 0.5) and gives radians of the opposite sign.
double NegatedRadians(double degrees) {
    return (std::fmod(0.5 - degrees * 0.002777777777777778, 1.0) - 0.5) * 6.283185307179586;
}

Matrix RotationProduct(double alpha, double beta, double gamma) {
    Matrix m1(4, 4);
    Matrix m2(4, 4);
    Matrix m3(4, 4);
    const double xa = NegatedRadians(alpha);
    const double xb = NegatedRadians(beta);
    const double xg = NegatedRadians(gamma);
    const double sa = std::sin(xa), ca = std::cos(xa);
    const double sb = std::sin(xb), cb = std::cos(xb);
    const double sg = std::sin(xg), cg = std::cos(xg);
    if (alpha != 0.0) {  // about y; NaN counts as a turn
        m1.SetElementAt(0, 0, ca);
        m1.SetElementAt(0, 2, -sa);
        m1.SetElementAt(2, 0, sa);
        m1.SetElementAt(2, 2, ca);
    }
    if (beta != 0.0) {  // about x
        m2.SetElementAt(1, 1, cb);
        m2.SetElementAt(1, 2, -sb);
        m2.SetElementAt(2, 1, sb);
        m2.SetElementAt(2, 2, cb);
    }
    if (gamma != 0.0) {  // about z
        m3.SetElementAt(0, 0, cg);
        m3.SetElementAt(0, 1, sg);
        m3.SetElementAt(1, 0, -sg);
        m3.SetElementAt(1, 1, cg);
    }
    const Matrix t = m1 * m2;
    return t * m3;  // m3 x m2 x m1 as ordinary matrices
}

}  // namespace

Matrix3D::Matrix3D(double alpha, double beta, double gamma) : Matrix3D(RotationProduct(alpha, beta, gamma)) {}

Matrix3D::Matrix3D(const Matrix& r) : Matrix(r.Rows(), r.Cols()) {
    if (!(Rows() == 4 && Cols() == 4)) {
        Report<Exception>({"m_rows == 4 && m_cols == 4", 150, __FILE__, "Matrix3D"},
                               "Invalid matrix order for a 3D matrix");
    }
    for (UInt32 row = 0; row < 4; ++row)
        for (UInt32 col = 0; col < 4; ++col) SetElementAt(row, col, r.GetElementAt(row, col));
}

Matrix2D Matrix3D::ToMatrix2D() const {
    return Matrix2D(GetElementAt(0, 0), GetElementAt(1, 0), GetElementAt(0, 1), GetElementAt(1, 1),
                    GetElementAt(0, 3), GetElementAt(1, 3));
}

}  // namespace kzr::Common
