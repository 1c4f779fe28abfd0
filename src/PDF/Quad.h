#pragma once
// Points and quadrilaterals: the geometry of /QuadPoints (text markup, links,
// redactions) and of word boxes grouped into text lines.
//
// A quadrilateral is four points p1 to p4. Files store them in their own
// order, most often upper-left, upper-right, lower-left, lower-right, whose
// outline crosses itself; edge order is lower-left, lower-right, upper-right,
// upper-left of the text box, so that p1 p2 p3 p4 run round the edge, p1 to p2
// being the base (the writing direction) and p1 to p4 the side.
//
// Plain values: nothing here allocates or throws. Every length is tested for
// 0 before it is divided by; NaN coordinates spread through the results (and
// make the line test answer false) but are never an error.
#include <cstddef>

#include "PDF/Rect.h"  // Rect and Point

namespace kzr::Common {
class Matrix2D;
}

namespace kzr::PDF {

// Which corner of an edge-order quadrilateral goes to each position of a
// written one: position k receives corner corner[k] (each 0 to 3).
struct CornerOrder {
    int corner[4] = {0, 1, 2, 3};

    // Writes the edge order as it is.
    static constexpr CornerOrder Edge() noexcept { return CornerOrder{{0, 1, 2, 3}}; }
    // Writes upper-left, upper-right, lower-left, lower-right.
    static constexpr CornerOrder Crossing() noexcept { return CornerOrder{{3, 2, 0, 1}}; }

    int operator[](int k) const noexcept { return corner[k]; }
    // Every index lies in 0 to 3.
    bool IsValid() const noexcept;
};

bool operator==(const CornerOrder& a, const CornerOrder& b) noexcept;
inline bool operator!=(const CornerOrder& a, const CornerOrder& b) noexcept { return !(a == b); }

struct Quad {
    Point p1;
    Point p2;
    Point p3;
    Point p4;

    Quad() noexcept = default;
    Quad(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) noexcept {
        Set(x1, y1, x2, y2, x3, y3, x4, y4);
    }

    // The points in the order given.
    void Set(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) noexcept;
    // Corner i (0 to 3; any other index gives p4).
    Point& operator[](int i) noexcept;
    const Point& operator[](int i) const noexcept;

    // Every corner mapped by the matrix.
    void Transform(const Common::Matrix2D& m) noexcept;
    // When the edges p2-p3 and p4-p1 cross (the common stored order), the
    // corners become (p3, p4, p2, p1), edge order, and the answer is true;
    // otherwise nothing changes. A corner exactly on a line counts as not
    // below it.
    bool NormalizeOrder() noexcept;
    // Moves p1 and p4 back and p2 and p3 forward along the base by amount (in
    // edge order). A negative amount shrinks, at most to the middle of the
    // base. A quadrilateral without a base widens across its side; one that
    // is a single point, or a NaN amount, changes nothing.
    void InflateAlongBase(double amount) noexcept;
    // The axis-aligned bounds of the four points.
    Rect BoundingRect() const noexcept;

    // Whether a and b (edge order) lie on one text line, in the frame of the
    // base direction u and the side direction v: their extents along u leave
    // a gap of at most gap_tolerance, and their extents across (from p2 and
    // p3) differ at each end by at most line_tolerance.
    static bool IsOnSameLine(const Quad& a, const Quad& b, const Point& u, const Point& v, double gap_tolerance,
                             double line_tolerance) noexcept;
    // q becomes the bounding quadrilateral (edge order) of itself and the
    // count quadrilaterals at quads, in the frame of u and v.
    static void OrientedBounds(Quad& q, const Quad* quads, std::size_t count, const Point& u,
                               const Point& v) noexcept;
};

// x and y each approximately equal (ApproximatelyEqual, Common/FloatCompare.h).
bool ApproxEqualPoints(const Point& a, const Point& b) noexcept;
// Scales the vector to length 1; false, and unchanged, for a zero vector.
bool NormalizeVector(Point& vector) noexcept;

}  // namespace kzr::PDF
