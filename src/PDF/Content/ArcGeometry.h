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
#include <cstdint>
#include <utility>
#include <vector>

namespace kzr::PDF {

// One cubic segment approximating the arc of the ellipse (cx, cy, rx, ry)
// from start through sweep (radians): 8 doubles, 4 points, into out.
void AggArcToBezier(double cx, double cy, double rx, double ry, double start_angle, double sweep_angle,
                    double* out);

// An elliptical arc as a start point and up to four cubic segments, read
// in place: rewind, then each read gives stop (0) past num_vertices,
// move-to (1) for the first point and cmd for the others.
struct AggBezierArc {
    static constexpr std::uint32_t kMaxVertices = 26;

    std::uint32_t vertex = kMaxVertices;
    std::uint32_t num_vertices = 0;
    double vertices[kMaxVertices] = {};
    // 4 (curve4) for a real arc, 2 (line-to) for a degenerate sweep.
    std::uint32_t cmd = 2;

    // Around the centre (x, y); angles in radians, a positive sweep
    // counter-clockwise in a y-up frame. A sweep past a full turn is one.
    void Init(double x, double y, double rx, double ry, double start_angle, double sweep_angle);
    void Rewind() { vertex = 0; }
    unsigned Vertex(double& x, double& y);
};

// The endpoint arc of SVG path data from (x0, y0) to (x2, y2). radii_ok
// is false when the radii had to grow more than tenfold to reach the
// chord: the caller then draws a straight line. Coincident end points and
// zero radii are the caller's to avoid (the centre is undefined).
struct AggBezierArcSvg {
    AggBezierArc arc;
    bool radii_ok = false;

    // angle is the x-axis rotation in radians.
    void Init(double x0, double y0, double rx, double ry, double angle, unsigned char large_arc_flag,
              unsigned char sweep_flag, double x2, double y2);
};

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
