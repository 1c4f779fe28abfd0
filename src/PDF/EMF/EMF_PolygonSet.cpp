// Polygon sets on Clipper: doubles onto the integer grid and back, results
// walked from Clipper's tree so that every contour knows whether it is a
// hole.
#include "PDF/EMF/EMF_PolygonSet.h"

#include <cmath>
#include <exception>

#include <polyclipping/clipper.hpp>

#include "Common/Exception.h"
#include "PDF/EMF/EmfLimits.h"

namespace kzr::PDF::EMF {
namespace {

namespace CL = ClipperLib;

// Rounding to the grid can bring neighbouring vertices onto the same point, so a small contour may
// arrive in Clipper without area.
CL::Path ToGridPath(const PolygonContour& contour, const PolygonGrid& grid) {
    CL::Path path;
    path.reserve(contour.vertices.size());
    for (const PolygonVertex& v : contour.vertices) path.emplace_back(grid.ToGridX(v.x), grid.ToGridY(v.y));
    return path;
}

void AddPaths(CL::Clipper& clipper, const PolygonSet& set, CL::PolyType type, const PolygonGrid& grid,
              bool turn_counter_clockwise) {
    for (const PolygonContour& contour : set.contours) {
        // Fewer than three vertices enclose no area.
        if (contour.vertices.size() < 3) continue;
        CL::Path path = ToGridPath(contour, grid);
        // Under the non-zero rule, two overlapping contours that turn opposite ways add up to 0
        // where they overlap, which would leave a gap. Turning them all one way makes the overlap
        // count 2 and stay filled.
        if (turn_counter_clockwise && !CL::Orientation(path)) CL::ReversePath(path);
        // Clipper refuses degenerate paths itself (false): nothing to add.
        clipper.AddPath(path, type, true);
    }
}

void FromTree(const CL::PolyTree& tree, PolygonSet& result, const PolygonGrid& grid) {
    // The result is cleared only after Clipper has run on its own copies of the operands, which is
    // what allows a result to be the subject or the clip.
    result.Clear();
    result.contours.reserve(static_cast<std::size_t>(tree.Total()));
    for (const CL::PolyNode* node = tree.GetFirst(); node != nullptr; node = node->GetNext()) {
        if (node->Contour.size() < 3) continue;
        PolygonContour contour;
        // The nesting in the tree decides: a contour inside an outer one is a hole, and an island
        // inside that hole is an outer contour again.
        contour.hole = node->IsHole();
        contour.vertices.reserve(node->Contour.size());
        for (const CL::IntPoint& p : node->Contour) contour.vertices.push_back({grid.FromGridX(p.X), grid.FromGridY(p.Y)});
        result.contours.push_back(std::move(contour));
    }
}

CL::ClipType ToClipType(PolygonOp op) {
    switch (op) {
        case PolygonOp::Difference: return CL::ctDifference;
        case PolygonOp::Intersection: return CL::ctIntersection;
        case PolygonOp::Xor: return CL::ctXor;
        case PolygonOp::Union: break;
    }
    // Union arrives here, and so would a number outside the enumeration.
    return CL::ctUnion;
}

// Clipper reports its own failures by exceptions of the standard library:
// they become ours here.
template <class F>
void RunClipper(F&& run) {
    // Handlers are tried in order, so the first two must stand before the general one: they let
    // memory exhaustion and our own exceptions pass unchanged instead of being rewrapped.
    try {
        run();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const Common::Exception&) {
        throw;
    } catch (const std::exception& e) {
        KZR_THROW(Common::Exception, "Clipper", "Polygon operation failed: %s", e.what());
    }
}

// Every contour of the set as one subject, read by the fill rule.
void UniteAsOneOperand(const PolygonSet& contours, PolygonSet& result, const PolygonGrid& grid,
                       CL::PolyFillType fill, bool turn_counter_clockwise) {
    RunClipper([&] {
        CL::Clipper clipper;
        AddPaths(clipper, contours, CL::ptSubject, grid, turn_counter_clockwise);
        CL::PolyTree tree;
        // A union with a single operand resolves overlaps and self-crossings under the given rule.
        // There is no clip operand, so the second fill type has no effect.
        clipper.Execute(CL::ctUnion, tree, fill, fill);
        FromTree(tree, result, grid);
    });
}

}  // namespace

std::size_t PolygonSet::VertexCount() const noexcept {
    std::size_t n = 0;
    for (const PolygonContour& c : contours) n += c.vertices.size();
    return n;
}

double PolygonSet::Area() const noexcept {
    double total = 0;
    for (const PolygonContour& c : contours) {
        const std::size_t n = c.vertices.size();
        double twice = 0;
        // The shoelace formula: for a rectangle from (0, 0) to (4, 3) the terms are 0, 12, 12 and
        // 0, so twice is 24 and the area 12. The modulo joins the last vertex to the first, and an
        // empty contour does not enter the loop.
        for (std::size_t i = 0; i < n; ++i) {
            const PolygonVertex& a = c.vertices[i];
            const PolygonVertex& b = c.vertices[(i + 1) % n];
            twice += a.x * b.y - b.x * a.y;
        }
        // The absolute value drops the turning direction, so the hole flag alone decides the sign.
        const double area = std::fabs(twice) / 2;
        total += c.hole ? -area : area;
    }
    return total;
}

// The four outputs are written only when there is a vertex; callers that go on after false must
// have set them beforehand.
bool PolygonSet::Bounds(double& x1, double& y1, double& x2, double& y2) const noexcept {
    bool any = false;
    for (const PolygonContour& c : contours) {
        for (const PolygonVertex& v : c.vertices) {
            if (!any) {
                x1 = x2 = v.x;
                y1 = y2 = v.y;
                any = true;
                continue;
            }
            // std::fmin and std::fmax prefer a number to NaN, so a NaN coordinate does not spoil
            // the box as long as another vertex has a number there.
            x1 = std::fmin(x1, v.x);
            y1 = std::fmin(y1, v.y);
            x2 = std::fmax(x2, v.x);
            y2 = std::fmax(y2, v.y);
        }
    }
    return any;
}

PolygonGrid PolygonGrid::ForBox(double x1, double y1, double x2, double y2) noexcept {
    PolygonGrid grid;
    const double side = std::fmax(std::fabs(x2 - x1), std::fabs(y2 - y1));
    // A side of 0 would divide by zero below, and an infinite one would give no usable scale.
    if (!std::isfinite(side) || !(side > 0)) return grid;
    grid.m_x0 = std::fmin(x1, x2);
    grid.m_y0 = std::fmin(y1, y2);
    // A power of two (the side spans 2^23 to 2^24 steps): whole and
    // dyadic coordinates land on the grid exactly and come back unchanged.
    int exponent = 0;
    // std::frexp gives a fraction from 0.5 up to 1, so the power below is the largest one not
    // above the quotient. With a grid side of 2^24 and a box side of 100 the quotient is
    // 167772.16, the exponent 18 and the scale 2^17 = 131072; the side then spans 13107200 steps.
    std::frexp(Limits::kClipGridSide / side, &exponent);
    grid.m_scale = std::ldexp(1.0, exponent - 1);
    return grid;
}

PolygonGrid PolygonGrid::ForSet(const PolygonSet& set) noexcept {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!set.Bounds(x1, y1, x2, y2)) return PolygonGrid();
    return ForBox(x1, y1, x2, y2);
}

Int64 PolygonGrid::Clamp(double v) noexcept {
    constexpr double kLimit = static_cast<double>(Limits::kClipGridClamp);
    // NaN is the one value that differs from itself.
    if (!(v == v)) return 0;
    // Both limits are tested before rounding, because std::llround has no defined result for a
    // value outside its range.
    if (v >= kLimit) return Limits::kClipGridClamp;
    if (v <= -kLimit) return -Limits::kClipGridClamp;
    return static_cast<Int64>(std::llround(v));
}

void PolygonClip(PolygonOp op, const PolygonSet& subject, const PolygonSet& clip, PolygonSet& result,
                 const PolygonGrid& grid) {
    RunClipper([&] {
        CL::Clipper clipper;
        AddPaths(clipper, subject, CL::ptSubject, grid, false);
        AddPaths(clipper, clip, CL::ptClip, grid, false);
        CL::PolyTree tree;
        // Clipper sees the contours but not their hole flags: under the even-odd rule a hole shows
        // by lying inside another contour, whichever way it turns. That is also why nothing is
        // turned when the paths are added.
        clipper.Execute(ToClipType(op), tree, CL::pftEvenOdd, CL::pftEvenOdd);
        FromTree(tree, result, grid);
    });
}

void PolygonUnionOfContours(const PolygonSet& contours, PolygonSet& result, const PolygonGrid& grid) {
    UniteAsOneOperand(contours, result, grid, CL::pftNonZero, true);
}

void PolygonEvenOdd(const PolygonSet& contours, PolygonSet& result, const PolygonGrid& grid) {
    UniteAsOneOperand(contours, result, grid, CL::pftEvenOdd, false);
}

void PolygonNonZero(const PolygonSet& contours, PolygonSet& result, const PolygonGrid& grid) {
    // Directions are kept because they carry meaning here: an inner contour turning against its
    // outer one cuts a hole, and one turning the same way does not.
    UniteAsOneOperand(contours, result, grid, CL::pftNonZero, false);
}

void AddContour(PolygonSet& set, const PolygonVertex* vertices, std::size_t count, bool hole) {
    PolygonContour contour;
    contour.hole = hole;
    // The vertices are copied, so the caller may reuse its buffer. Contours of fewer than three
    // are stored too and are skipped when an operation runs.
    contour.vertices.assign(vertices, vertices + count);
    set.contours.push_back(std::move(contour));
}

}  // namespace kzr::PDF::EMF
