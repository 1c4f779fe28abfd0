#pragma once
// Geometry shared by the appearance generators of the annotation kinds:
// vertex lists read from the annotation, the smoothed path of an ink
// stroke, border rectangles with optional rounded corners, and a unit
// vector.
#include "Common/FlexVector.h"
#include "PDF/Annot.h"
#include "PDF/Rect.h"

namespace kzr::PDF {
class AppearanceRefreshOptions;
class Element;
class ElementBuilder;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

using PointList = FlexVector<Point>;
// Four points inside the object before the heap is used (callout lines).
using PointList4 = FlexVector<Point, 4>;

// /Vertices as (x, y) pairs; empty when missing or not an array. An odd
// count fails with the array's out-of-range error, an element that is not a
// number with the object layer's error.
PointList GetVertices(const Annot& annot);
// GetVertices with the first point appended when the ends are apart.
PointList GetPolygonVertices(const Annot& annot);

struct InkPathArray {
    // One stroke through the midpoint smoother: the first point, then three
    // points (control, control, end) per cubic.
    static PointList Build(const Point* points, UInt32 count);
};

// The border rectangle as a new, ready path element of the builder. With
// "UseRoundedCorners" and both corner radii at least 0.1 the corners are
// quarter ellipses of the radii (held to half a side); otherwise one
// rectangle. The rectangle is used as given, not normalised.
Element& CreateBorderRectPath(const Rect& rect, const BorderStyle& border, ElementBuilder& builder,
                              const AppearanceRefreshOptions& options);
Element& CreateBorderRectPath(const BorderStyle& border, ElementBuilder& builder,
                              const AppearanceRefreshOptions& options, double x, double y, double width,
                              double height);

// The vector divided by its length; non-finite for a zero vector.
Point UnitVector(const Point& v) noexcept;

}  // namespace kzr::PDF::Annots
