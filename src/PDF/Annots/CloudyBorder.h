#pragma once
// The cloudy border of square, polygon and free-text annotations: a closed
// outline turned into a chain of circular bumps, as a list of endpoint
// arcs that Markup::AddCloudyPolygon hands to the element builder. Kept
// apart from the builder so the arcs themselves can be checked.
#include <cstddef>
#include <vector>

#include "PDF/Rect.h"

namespace kzr::PDF::Annots {

// Bump spacing without an intensity, and per unit of intensity.
constexpr double kCloudyDefaultSpacing = 13.0;
constexpr double kCloudyIntensityFactor = 6.5;
// Intensities below this draw the plain outline.
constexpr double kCloudyStraightBelow = 0.2;
// Edges this long or shorter get no bumps.
constexpr double kCloudyDegenerateEdge = 0.0001220703125;
// Arcs of one outline at most (closing arc aside): each edge gets at most
// its share of them and at least one bump. An edge far longer than the
// spacing (huge coordinates) would otherwise ask for an unbounded count.
constexpr std::size_t kMaxCloudyArcs = 10000;

// One arc from the current point: a circle of the radius, the x-axis
// rotation in degrees ([0, 360)), the two flags, and the end point.
struct CloudyArc {
    double radius = 0;
    double rotation = 0;
    bool large_arc = false;
    bool sweep = false;
    Point end;
};

struct CloudyPath {
    // Nothing to draw (too few points).
    bool empty = true;
    // The subpath's start (the move-to).
    Point start;
    // The plain outline: lines to these points, no arcs.
    std::vector<Point> lines;
    // The bumps, the last arc closing the outline at start.
    std::vector<CloudyArc> arcs;
};

// The border of the closed point list (last point equal to the first).
// has_intensity and intensity are the annotation's /BE /I; a NaN
// intensity counts as 0. Fewer than three points give an empty path.
void BuildCloudyPath(const Point* points, std::size_t count, bool has_intensity, double intensity,
                     CloudyPath& out);

}  // namespace kzr::PDF::Annots
