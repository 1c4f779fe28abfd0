#pragma once
// Cubic Bezier approximations of elliptical arcs, for content that draws
// circles, ellipses, arcs and rounded corners (PDF paths have no arcs).
//
// Two constructions: an arc of an axis-aligned ellipse given by its box,
// start angle and sweep in degrees, cut into segments of at most a quarter
// turn; and the endpoint arc of the SVG path syntax (end point, radii,
// rotation, large-arc and sweep flags), turned into the same segments.
//
// Non-finite input gives no points at all, and so does input whose points
// would not be finite (a box near the largest doubles): callers then
// append nothing rather than NaN or infinite coordinates.
#include <utility>
#include <vector>

namespace kzr::PDF {

using ArcPointList = std::vector<std::pair<double, double>>;

// Most Bezier segments of one arc: a full turn in quarters.
constexpr int kMaxArcSegments = 4;

// Fills points with the start point followed by three points per segment
// (two control points and the segment's end), at most 13 in all. A sweep
// beyond a full turn counts as one; |sweep| below 1e-10 radians leaves the
// list unchanged.
void ArcPoints(double x, double y, double width, double height, double start_degrees, double sweep_degrees,
               ArcPointList& points);

// Operation codes of an endpoint arc.
enum ArcOp : unsigned char { e_arc_line = 2, e_arc_curve = 3 };

// The endpoint arc from (x1, y1) to (x2, y2): ops holds one code per
// operation, points the points they consume (one for a line, three for a
// curve). Radii are taken as absolute values; radii too small for the
// chord grow until the arc passes through both points. Nothing for equal
// end points. A zero radius gives a line to the end point, as SVG draws it.
void EndpointArc(double x1, double y1, bool large_arc, bool sweep, double rx, double ry, double rotation,
                 double x2, double y2, std::vector<unsigned char>& ops, ArcPointList& points);

}  // namespace kzr::PDF
