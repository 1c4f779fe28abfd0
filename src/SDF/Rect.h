#pragma once
// kzr::SDF::Rect: a rectangle read from a COS array (page boxes, shading and
// pattern bounding boxes, annotation rectangles), four doubles and, when it
// was read from one, the array object it came from (borrowed: valid while
// the array's document lives). The page layer and everything above it know
// it as kzr::PDF::Rect.
//
// The operations change the four coordinates only; the bound array is
// never written through.
#include <utility>

#include "SDF/SDFFwd.h"

namespace kzr::Common {
class Matrix2D;
}

namespace kzr::SDF {

// An integer rectangle: origin and size.
struct IntRect {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;

    // The common part: the larger origin, and the size to the smaller far
    // edge, at least 0 (an empty result keeps the larger origin).
    static IntRect Intersect(const IntRect& a, const IntRect& b) noexcept;
    friend bool operator==(const IntRect& a, const IntRect& b) noexcept {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

struct Rect {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    Obj* mp_rect = nullptr;

    Rect() noexcept = default;
    Rect(double ax1, double ay1, double ax2, double ay2) noexcept : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    // (0, 0, 0, 0) bound to nothing without an array; else Attach(array).
    explicit Rect(Obj* array);

    // Reads items 0 to 3 of the array as x1, y1, x2, y2 (not normalised)
    // and keeps it. A null item reads as 0 with a warning report ("null
    // found inside rectangle"); an item that is not a number fails with the
    // object layer's unsupported-operation report; fewer than 4 items fail
    // ("Array::GetAt - Index is out of range").
    void Attach(Obj* array);
    void Set(double ax1, double ay1, double ax2, double ay2) noexcept;
    void SetCoords(double ax1, double ay1, double ax2, double ay2) noexcept { Set(ax1, ay1, ax2, ay2); }
    // Four zeros; the bound array is kept.
    void Clear() noexcept { Set(0.0, 0.0, 0.0, 0.0); }
    // The coordinates and the bound array of other.
    void CopyFrom(const Rect& other) noexcept { *this = other; }

    // Signed: (x2 - x1) * (y2 - y1).
    double Area() const noexcept { return (x2 - x1) * (y2 - y1); }
    // Absolute extents.
    double Width() const noexcept;
    double Height() const noexcept;
    // Orders each pair so that x1 <= x2 and y1 <= y2.
    void Normalize() noexcept;
    // All four coordinates are finite numbers.
    bool IsFinite() const noexcept;
    // The point lies inside, boundary included, whatever the orientation.
    bool Contains(double x, double y) const noexcept;
    // Normalises, then grows to include other (taken normalised).
    void Union(const Rect& other) noexcept;
    // Normalises, then moves every side outwards by amount; a negative
    // amount shrinks.
    void Inflate(double amount) noexcept;
    // The same with dx on the left and right sides, dy on the others.
    void InflateXY(double dx, double dy) noexcept;
    // ((x1 + x2) / 2, (y1 + y2) / 2).
    std::pair<double, double> Center() const noexcept;
    // Puts (x1, y1) at the point; the signed extents and so the orientation
    // are kept.
    void MoveTo(double x, double y) noexcept;
    // Normalises, then rounds x1 and y1 towards zero and x2 and y2 away from
    // zero (outwards for non-negative coordinates).
    void RoundCoordinates() noexcept;
    // The integer box of the normalised rectangle, with r() rounding half
    // to even: x = r(2 * x1 - 1) / 2 cut toward zero (the floor, except
    // that a whole x1 above 0 gives x1 - 1), width = r(x2 + 0.5) - x; y and
    // height likewise. Values past 32 bits saturate and NaN gives 0, so
    // that a box from document numbers stays defined.
    IntRect ToIntRect() const noexcept;
    // Grows to contain the point (normalised first).
    void IncludePoint(double x, double y) noexcept;
    // The normalised corners of both are approximately equal
    // (kzr::ApproximatelyEqual).
    bool ApproxEquals(const Rect& other) const noexcept;
    // Normalises both in place, then each coordinate pair differs by less
    // than 0.006.
    bool NearlyEquals(Rect& other) noexcept;

    // The intersection of a and b, both normalised first. Non-empty only
    // with a width and a height above 0; an empty result is all zero and
    // answers false. result may be a or b. The array of result is kept.
    static bool IntersectRect(Rect& result, const Rect& a, const Rect& b) noexcept;
    // inner lies within outer, both normalised first; shared edges count as
    // inside.
    static bool ContainsRect(const Rect& outer, const Rect& inner) noexcept;
};

// The normalised bounding box of the four transformed corners; a plain copy
// (orientation kept) when the matrix is the identity. out may be rect.
void TransformRectBBox(Rect& out, const Rect& rect, const Common::Matrix2D& matrix) noexcept;
// Transforms (x1, y1) and (x2, y2) in place; the result may be unnormalised.
void TransformRectCorners(Rect& rect, const Common::Matrix2D& matrix) noexcept;

}  // namespace kzr::SDF
