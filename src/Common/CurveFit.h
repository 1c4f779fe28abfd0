#pragma once
// Cubic Bezier curves fitted to a polyline within an error bound.
//
// FitCubicBeziers approximates the points with as few cubic segments as the
// bound allows: each segment is tried with chord-length parameters and end
// tangents taken from the polyline, its inner control points solved by least
// squares along those tangents; a segment whose largest squared distance from
// a point is below `error` is kept, one below error squared is first improved
// by up to four rounds of Newton reparameterisation, and otherwise the range
// is split at the point of largest error and both halves are fitted. The
// splitting runs on an explicit work list, so the length of the polyline is
// bounded only by memory.
#include <array>
#include <cstddef>
#include <vector>

namespace kzr::Common {

struct CurvePoint {
    double x = 0;
    double y = 0;
};

// Start, two control points, end.
using CubicSegment = std::array<CurvePoint, 4>;

// The point at t of the Bezier curve of `degree` (1, 2 or 3) with degree + 1
// control points, by de Casteljau's scheme.
CurvePoint EvaluateBezier(int degree, const CurvePoint* control, double t);

// The segment from points[first] to points[last] whose inner control points
// lie along the tangents t1 and t2 at distances that fit the points at the
// parameters u (u[i] for points[first + i]) best by least squares; a singular
// or backwards solution puts both at a third of the chord.
CubicSegment SolveInnerControlPoints(const std::vector<CurvePoint>& points, std::size_t first, std::size_t last,
                                     const std::vector<double>& u, CurvePoint t1, CurvePoint t2);

// Appends the segments fitted to points[first .. last] (last > first), with the
// unit tangents t1 at first and t2 at last both pointing into the curve.
void FitCubicRange(const std::vector<CurvePoint>& points, std::size_t first, std::size_t last, CurvePoint t1,
                   CurvePoint t2, double error, std::vector<CubicSegment>& out);

// Appends the segments fitted to all the points: the first starts at the
// first point, each ends where the next starts, the last ends at the last
// point. A point is close enough when its squared distance to the curve is
// below `error`. Fewer than two points append nothing.
void FitCubicBeziers(const std::vector<CurvePoint>& points, double error, std::vector<CubicSegment>& out);

}  // namespace kzr::Common
