#include "PDF/Annots/ShapePaths.h"

#include <cmath>

#include "PDF/AnnotOptions.h"
#include "PDF/Annots/MidpointCubicSmoother.h"
#include "PDF/Content/ElementBuilder.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {

// Ends closer than this (squared) already close the polygon.
constexpr double kShapePathsCloseEpsilon2 = 1.4901161193847656e-8;
// Smaller radii draw square corners.
constexpr double kShapePathsMinRadius = 0.1;

double ShapePathsNumberAt(SDF::Obj* array, UInt32 index) {
    SDF::Obj* item = array->GetAt(index);
    SDF::Obj* resolved = item ? item->Resolve(true) : nullptr;
    return (resolved ? resolved : item)->GetNumber();
}

bool ShapePathsRounded(const BorderStyle& border, const AppearanceRefreshOptions& options) {
    return options.GetUseRoundedCorners() && border.m_horizontal_radius >= kShapePathsMinRadius &&
           border.m_vertical_radius >= kShapePathsMinRadius;
}

}  // namespace

PointList GetVertices(const Annot& annot) {
    PointList points;
    SDF::Obj* dict = annot.GetSDFObj() ? annot.GetSDFObj()->Resolve(true) : nullptr;
    SDF::Obj* vertices = dict && dict->IsDict() ? dict->FindObj(SDF::Name("Vertices")) : nullptr;
    vertices = vertices ? vertices->Resolve(true) : nullptr;
    if (!vertices || !vertices->IsArray()) return points;
    const UInt32 n = vertices->Size();
    // The array holds its items already, so its size bounds the room.
    points.Reserve(n / 2 + n % 2);
    // 64-bit steps: i + 2 never wraps.
    for (UInt64 i = 0; i < n; i += 2) {
        // An odd count fails here, on the missing y.
        const double y = ShapePathsNumberAt(vertices, static_cast<UInt32>(i + 1));
        const double x = ShapePathsNumberAt(vertices, static_cast<UInt32>(i));
        points.PushBack(Point(x, y));
    }
    return points;
}

PointList GetPolygonVertices(const Annot& annot) {
    PointList points = GetVertices(annot);
    if (points.size() >= 2) {
        const Point first = points[0];
        const Point& last = points[points.size() - 1];
        const double dx = last.x - first.x;
        const double dy = last.y - first.y;
        // NaN ends compare false and stay open, as the list came.
        if (dx * dx + dy * dy > kShapePathsCloseEpsilon2) points.PushBack(first);
    }
    return points;
}

PointList InkPathArray::Build(const Point* points, UInt32 count) {
    Common::CountedRef<iCubicCurveBuilder> smoother = MidpointCubicSmoother::Create();
    for (UInt32 i = 0; i < count; ++i) smoother->AddPoint(points[i].x, points[i].y);
    const UInt32 m = smoother->GetOutputCount();
    PointList out;
    out.Reserve(m < 8 ? 8 : m);
    for (UInt32 j = 0; j < m; ++j) out.PushBack(Point(smoother->GetOutputX(j), smoother->GetOutputY(j)));
    return out;
}

Element& CreateBorderRectPath(const Rect& rect, const BorderStyle& border, ElementBuilder& builder,
                              const AppearanceRefreshOptions& options) {
    if (ShapePathsRounded(border, options)) {
        return builder.CreateRoundedRect(rect.x1, rect.y1, rect.x2, rect.y2, border.m_horizontal_radius,
                                         border.m_vertical_radius);
    }
    return builder.CreateRect(rect.x1, rect.y1, std::fabs(rect.x2 - rect.x1), std::fabs(rect.y2 - rect.y1));
}

Element& CreateBorderRectPath(const BorderStyle& border, ElementBuilder& builder,
                              const AppearanceRefreshOptions& options, double x, double y, double width,
                              double height) {
    if (ShapePathsRounded(border, options)) {
        return builder.CreateRoundedRect(x, y, x + width, y + height, border.m_horizontal_radius,
                                         border.m_vertical_radius);
    }
    return builder.CreateRect(x, y, width, height);
}

Point UnitVector(const Point& v) noexcept {
    const double len = std::sqrt(v.x * v.x + v.y * v.y);
    return Point(v.x / len, v.y / len);
}

}  // namespace kzr::PDF::Annots
