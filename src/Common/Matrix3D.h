#pragma once
// Small dense matrices and the 3-D rotation that the layout projects onto the
// page as a Matrix2D.
//
// Matrix is a rows x cols array of doubles, each row its own heap array; it is
// copied row by row. Matrix3D is always 4x4 and acts on column vectors
// (x, y, z, 1): row r, column c holds the coefficient of coordinate c in
// result coordinate r, the translation in column 3.
//
// Failures (an element outside the matrix, a product of matrices that do not
// fit) throw kzr::Common::Exception.
#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"

namespace kzr::Common {

class Matrix {
public:
    // 1.0 where the row index equals the column index, 0.0 elsewhere.
    Matrix(UInt32 rows, UInt32 cols);
    Matrix(const Matrix&) = default;
    Matrix(Matrix&&) noexcept = default;
    Matrix& operator=(const Matrix&) = default;
    Matrix& operator=(Matrix&&) noexcept = default;

    UInt32 Rows() const noexcept { return m_rows; }
    UInt32 Cols() const noexcept { return m_cols; }

    void SetElementAt(UInt32 row, UInt32 col, double value) {
        if (!(row < m_rows && col < m_cols)) {
            // The report names this header, where the check stands.
            Report<Exception>({"row < m_rows && col < m_cols", 55, __FILE__, "SetElementAt"},
                                   "Cannot set element outside of matrix bounds!");
        }
        m_elements[row][col] = value;
    }
    // Throws std::runtime_error for an element outside the matrix.
    double GetElementAt(UInt32 row, UInt32 col) const { return m_elements.At(row).At(col); }

    // The product of the rule used throughout the layout: element (i, j) is
    // the sum over k of b(i, k) * a(k, j), that is b x a as ordinary matrices
    // (the right operand's rows with the left operand's columns). Requires
    // a.Cols() == b.Rows(); only square operands of one order are accepted.
    friend Matrix operator*(const Matrix& a, const Matrix& b);

private:
    UInt32 m_rows;
    UInt32 m_cols;
    FlexVector<FlexVector<double>> m_elements;
};

class Matrix3D : public Matrix {
public:
    // The rotation by alpha degrees about the y axis, then by -beta about the
    // x axis, then by gamma about the z axis (a point is turned in that
    // order). An angle that compares equal to 0 leaves its factor the identity.
    Matrix3D(double alpha, double beta, double gamma);

    // Keeps the x and y rows and drops z: [a b c d h v] with a = (0, 0),
    // b = (1, 0), c = (0, 1), d = (1, 1), h = (0, 3), v = (1, 3), so a point
    // (x, y, 0, 1) lands where the 4x4 matrix puts it.
    Matrix2D ToMatrix2D() const;

private:
    // Takes the elements of r, which must be 4x4.
    explicit Matrix3D(const Matrix& r);
};

}  // namespace kzr::Common
