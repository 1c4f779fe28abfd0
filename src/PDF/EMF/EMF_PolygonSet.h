#pragma once
// kzr::PDF::EMF::PolygonSet: the polygon sets of clip regions (contours of
// double vertices, each with a hole flag) and their boolean operations.
// The operations run on an integer grid: a PolygonGrid maps the doubles of
// one picture onto it (its frame's larger side becomes up to 2^24 steps,
// so a picture drawn into the unit square keeps its detail) and back.
// Vertices outside the grid's range, infinities too, are clamped to it,
// never overflowing; NaN counts as the grid's origin. Both operands are read
// with the even-odd rule; results come back as outer contours and holes,
// holes turned against their outer contour. Two outer contours that touch
// at one point may come back as contour and hole (Clipper's tree; making
// results strictly simple would fix it at many times the cost of an
// exclusive-or of large regions): either fill rule draws them the same.
#include <cstddef>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF::EMF {

struct PolygonVertex {
    double x = 0;
    double y = 0;
};

struct PolygonContour {
    bool hole = false;
    std::vector<PolygonVertex> vertices;
};

// A value type: copying copies the contours, clearing frees them.
struct PolygonSet {
    std::vector<PolygonContour> contours;

    bool IsEmpty() const noexcept { return contours.empty(); }
    void Clear() noexcept { contours.clear(); }
    std::size_t VertexCount() const noexcept;
    // Outer contours count positive, holes negative (absolute areas): the
    // area of a set whose hole flags are right.
    double Area() const noexcept;
    // False when the set has no vertex.
    bool Bounds(double& x1, double& y1, double& x2, double& y2) const noexcept;
};

// The boolean operations, numbered as the region code expects.
enum class PolygonOp : int { Difference = 0, Intersection = 1, Xor = 2, Union = 3 };

class PolygonGrid {
public:
    // The identity grid: one unit per grid step.
    PolygonGrid() = default;
    // A grid fitted to the box: its larger side spans up to 2^24 steps (a
    // power of two per unit, at least half as many), its lower corner is
    // the origin. An empty or non-finite box gives the
    // identity grid.
    static PolygonGrid ForBox(double x1, double y1, double x2, double y2) noexcept;
    static PolygonGrid ForSet(const PolygonSet& set) noexcept;

    // Grid units of a coordinate, clamped to the grid's range.
    Int64 ToGridX(double x) const noexcept { return Clamp((x - m_x0) * m_scale); }
    Int64 ToGridY(double y) const noexcept { return Clamp((y - m_y0) * m_scale); }
    double FromGridX(Int64 x) const noexcept { return m_x0 + static_cast<double>(x) / m_scale; }
    double FromGridY(Int64 y) const noexcept { return m_y0 + static_cast<double>(y) / m_scale; }
    // Output units per grid step.
    double Step() const noexcept { return 1 / m_scale; }

private:
    static Int64 Clamp(double v) noexcept;

    double m_x0 = 0;
    double m_y0 = 0;
    double m_scale = 1;
};

// result = subject op clip; result may be the subject or the clip itself.
void PolygonClip(PolygonOp op, const PolygonSet& subject, const PolygonSet& clip, PolygonSet& result,
                 const PolygonGrid& grid);
// The union of every contour of the set, read with the non-zero rule after
// each contour is turned counter-clockwise: one operation for any number of
// contours (rectangles of a region).
void PolygonUnionOfContours(const PolygonSet& contours, PolygonSet& result, const PolygonGrid& grid);
// The set read with the even-odd rule as one operand: the same area as the
// exclusive-or of its contours one by one, in one operation.
void PolygonEvenOdd(const PolygonSet& contours, PolygonSet& result, const PolygonGrid& grid);
// The set read with the non-zero winding rule (contours as they turn).
void PolygonNonZero(const PolygonSet& contours, PolygonSet& result, const PolygonGrid& grid);

// The polygon-clipper call shape of the region code.
void AddContour(PolygonSet& set, const PolygonVertex* vertices, std::size_t count, bool hole = false);
inline void FreePolygon(PolygonSet& set) noexcept { set.Clear(); }
// Frees the destination, then copies.
inline void CopyPolygon(PolygonSet& destination, const PolygonSet& source) {
    if (&destination != &source) destination = source;
}

}  // namespace kzr::PDF::EMF
