// Appearances of the geometric markup kinds: Square, Circle, Polygon,
// PolyLine and Ink.
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotColorState.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Annots/CloudyBorder.h"
#include "PDF/Annots/Ink.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/LineEndings.h"
#include "PDF/Annots/ShapePaths.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFLimits.h"

namespace kzr::PDF::Annots {

namespace {

// Thinner borders are not stroked by the kinds that test the width.
constexpr double kShapeAppearancesMinStrokeWidth = 0.0001220703125;
constexpr double kShapeAppearancesPi = 3.14159265358979323846;
// Fewest vertices of the polygon a cloudy ellipse is drawn along.
constexpr double kMinCloudyEllipseVertices = 6;
// Half the length of the stroke that stands for an ink path of one point.
constexpr double kShapeAppearancesDotHalf = 0.001;

// The options of the call, or a default set when none was given.
class ShapeAppearancesOptions {
public:
    explicit ShapeAppearancesOptions(const AppearanceRefreshOptions* options) : mp_options(options) {}
    const AppearanceRefreshOptions& Get() const { return mp_options ? *mp_options : m_defaults; }

private:
    const AppearanceRefreshOptions* mp_options;
    AppearanceRefreshOptions m_defaults;
};

// Line width and the drawn dash of the border, with phase 0.
void ShapeAppearancesLineState(GState& gs, const BorderStyle& border) {
    gs.SetLineWidth(border.m_width);
    gs.SetDashPattern(border.DrawnDash(), 0);
}

// The state of Square and Circle: fill with /IC when it has entries, stroke
// with /C when it has entries and the border is wide enough. Answers the
// painting flags through fill and stroke.
void ShapeAppearancesBoxState(GState& gs, const Markup& markup, const BorderStyle& border, bool& fill,
                              bool& stroke) {
    ShapeAppearancesLineState(gs, border);
    fill = markup.GetInteriorColorCompNum() > 0;
    stroke = markup.GetColorCompNum() > 0 && border.m_width > kShapeAppearancesMinStrokeWidth;
    if (fill) SetFillColorOfInterior(gs, markup);
    if (stroke) SetStrokeColorOfAnnot(gs, markup);
    markup.ApplyOpacity(gs);
}

// Writes the state set on the builder once, as a degenerate path that is
// not painted, so that every later path shares it.
void ShapeAppearancesWriteState(ElementBuilderImpl& b, ElementWriter& writer) {
    b.ResetElement();
    b.MoveTo(0, 0);
    b.l(0, 0);
    b.MarkReady();
    WriteElementGStateChanges(writer, b);
}

// Completes the path element with its painting and answers its box.
Rect ShapeAppearancesFinishPath(ElementBuilderImpl& b, bool fill, bool stroke) {
    b.SetPathFill(fill);
    b.SetPathStroke(stroke);
    b.MarkReady();
    Rect box;
    b.GetBBox(box);
    return box;
}

// Vertices past the limit are dropped: the list comes from the file.
void ShapeAppearancesCapVertices(PointList& points, std::size_t original) {
    if (original <= kMaxPolyLineVertices) return;
    KZR_WARN("count <= kMaxPolyLineVertices", "Vertices beyond %llu are not drawn",
             static_cast<unsigned long long>(kMaxPolyLineVertices));
    points.Resize(static_cast<UInt32>(kMaxPolyLineVertices));
}

// A cloudy border that draws bumps, not the plain outline of an intensity
// below the threshold.
bool ShapeAppearancesCloudyBumps(const Markup& markup) {
    if (markup.GetBorderEffect() != Markup::e_Cloudy) return false;
    if (!markup.HasBorderEffectIntensity()) return true;
    return markup.GetBorderEffectIntensity() >= kCloudyStraightBelow;  // false for NaN too
}

// The ellipse inscribed in p as a closed polygon, counter-clockwise from
// its right end like a rectangle's cloud, with about one bump's spacing
// between vertices, so the cloud follows the curve with one bump per edge.
std::vector<Point> ShapeAppearancesCloudyEllipse(const Markup& markup, const Rect& p) {
    double spacing = kCloudyDefaultSpacing;
    if (markup.HasBorderEffectIntensity()) spacing = kCloudyIntensityFactor * markup.GetBorderEffectIntensity();
    const double a = (p.x2 - p.x1) / 2, b = (p.y2 - p.y1) / 2;
    const double cx = (p.x1 + p.x2) / 2, cy = (p.y1 + p.y2) / 2;
    // Ramanujan's perimeter.
    const double perimeter = kShapeAppearancesPi * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b)));
    double wanted = std::ceil(perimeter / spacing);
    if (!(wanted >= kMinCloudyEllipseVertices)) wanted = kMinCloudyEllipseVertices;  // also NaN
    const std::size_t n = wanted > double(kMaxCloudyArcs) ? kMaxCloudyArcs : std::size_t(wanted);
    std::vector<Point> points;
    points.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2 * kShapeAppearancesPi * double(i) / double(n);
        points.push_back({cx + a * std::cos(t), cy + b * std::sin(t)});
    }
    points.push_back(points.front());
    return points;
}

}  // namespace

void Square::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    const ShapeAppearancesOptions opts(options);
    AppearanceStream frame(*this, opts.Get());
    ElementBuilder& builder = frame.GetBuilder();
    ElementBuilderImpl& b = frame.GetPath();
    SDF::Obj* target = frame.GetTarget();

    const BorderStyle border = GetBorderStyle();
    Rect content = GetInnerRect();
    if (GetBorderEffect() == e_Cloudy) {
        b.ResetElement();
        Rect cloud = content;
        AddCloudyRect(builder, cloud);
        if (b.GetPathTypesCount() > 0) b.h();
    } else {
        Rect inner = content;
        inner.Inflate(-border.m_width / 2);
        inner.Normalize();
        CreateBorderRectPath(inner, border, builder, opts.Get());
    }
    bool fill = false, stroke = false;
    ShapeAppearancesBoxState(b.GetGState(), *this, border, fill, stroke);
    b.SetWindingFill(false);
    const Rect box = ShapeAppearancesFinishPath(b, fill, stroke);
    // No painting operator without a path.
    if (b.GetPathTypesCount() > 0) {
        SetTargetRect(box, target);
        SetInnerRectForTarget(content, target);
        frame.GetWriter().WriteElement(b);
    }
    frame.Finish();
}

void Circle::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    const ShapeAppearancesOptions opts(options);
    AppearanceStream frame(*this, opts.Get());
    ElementBuilder& builder = frame.GetBuilder();
    ElementBuilderImpl& b = frame.GetPath();
    SDF::Obj* target = frame.GetTarget();

    const BorderStyle border = GetBorderStyle();
    bool fill = false, stroke = false;
    if (ShapeAppearancesCloudyBumps(*this)) {
        // As a cloudy square: the bumps run along the content ellipse and
        // /Rect grows to hold them, /RD keeping the content rectangle.
        const Rect content = GetInnerRect();
        b.ResetElement();
        AddCloudyPolygon(builder, ShapeAppearancesCloudyEllipse(*this, content));
        if (b.GetPathTypesCount() > 0) b.h();
        ShapeAppearancesBoxState(b.GetGState(), *this, border, fill, stroke);
        b.SetWindingFill(false);
        const Rect box = ShapeAppearancesFinishPath(b, fill, stroke);
        SetTargetRect(box, target);
        SetInnerRectForTarget(content, target);
        frame.GetWriter().WriteElement(b);
        frame.Finish();
        return;
    }
    const double w = border.m_width;
    Rect p = GetInnerRect();
    Rect r = GetRect();
    if (p.ApproxEquals(r)) {
        if (p.Width() > w && p.Height() > w) {
            p.Inflate(-w / 2);
        } else {
            r.Inflate(w / 2);
            SetTargetRect(r, target);
        }
    }
    b.ResetElement();
    b.MoveTo(p.x2, (p.y1 + p.y2) / 2);
    builder.Arc(p.x1, p.y1, p.x2 - p.x1, p.y2 - p.y1, 0, 360);
    b.h();
    ShapeAppearancesBoxState(b.GetGState(), *this, border, fill, stroke);
    b.SetWindingFill(false);
    ShapeAppearancesFinishPath(b, fill, stroke);
    frame.GetWriter().WriteElement(b);
    frame.Finish();
}

void Polygon::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    const std::size_t count = GetVertices(*this).size();
    if (count < 2) return;
    PointList closed = GetPolygonVertices(*this);
    ShapeAppearancesCapVertices(closed, count);
    const ShapeAppearancesOptions opts(options);
    AppearanceStream frame(*this, opts.Get());
    ElementBuilder& builder = frame.GetBuilder();
    ElementBuilderImpl& b = frame.GetPath();
    ElementWriter& writer = frame.GetWriter();
    SDF::Obj* target = frame.GetTarget();

    const BorderStyle border = GetBorderStyle();
    const bool cloudy = GetBorderEffect() == e_Cloudy;
    const bool fill = GetInteriorColorCompNum() > 0;
    const bool stroke = GetColorCompNum() > 0;
    GState& gs = b.GetGState();
    b.SetWindingFill(true);
    ShapeAppearancesLineState(gs, border);
    if (fill) SetFillColorOfInterior(gs, *this);
    if (stroke) SetStrokeColorOfAnnot(gs, *this);
    ApplyOpacity(gs);
    if (cloudy) gs.SetLineJoin(1);
    ShapeAppearancesWriteState(b, writer);

    // Two vertices make no area: the state alone is written.
    if (count > 2) {
        b.ResetElement();
        if (cloudy) {
            const std::vector<Point> points(closed.begin(), closed.end());
            AddCloudyPolygon(builder, points);
        } else {
            b.MoveTo(closed[0].x, closed[0].y);
            for (UInt32 i = 1; i < closed.size(); ++i) b.l(closed[i].x, closed[i].y);
        }
        if (b.GetPathTypesCount() > 0) {
            b.h();
            const Rect box = ShapeAppearancesFinishPath(b, fill, stroke);
            IncludeRectangle(box, target);
            writer.WriteElement(b);
        }
    }
    frame.Finish();
}

void PolyLine::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    PointList v = GetVertices(*this);
    const std::size_t count = v.size();
    if (count < 2) return;
    ShapeAppearancesCapVertices(v, count);
    const UInt32 n = v.size();
    const ShapeAppearancesOptions opts(options);
    AppearanceStream frame(*this, opts.Get());
    ElementBuilder& builder = frame.GetBuilder();
    ElementBuilderImpl& b = frame.GetPath();
    ElementWriter& writer = frame.GetWriter();
    SDF::Obj* target = frame.GetTarget();

    const BorderStyle border = GetBorderStyle();
    const double w = border.m_width;
    const int start_style = GetStartStyle();
    const int end_style = GetEndStyle();
    const bool fill = (start_style < e_None || end_style < e_None) && GetInteriorColorCompNum() > 0;
    GState& gs = b.GetGState();
    b.SetWindingFill(true);
    ShapeAppearancesLineState(gs, border);
    if (fill) SetFillColorOfInterior(gs, *this);
    if (GetColorCompNum() > 0 && w > kShapeAppearancesMinStrokeWidth) SetStrokeColorOfAnnot(gs, *this);
    ApplyOpacity(gs);
    ShapeAppearancesWriteState(b, writer);

    b.ResetElement();
    b.MoveTo(v[0].x, v[0].y);
    Rect box(v[0].x, v[0].y, v[0].x, v[0].y);
    for (UInt32 i = 1; i < n; ++i) {
        b.l(v[i].x, v[i].y);
        box.IncludePoint(v[i].x, v[i].y);
    }
    ShapeAppearancesFinishPath(b, false, true);
    box.Inflate(w / 2);
    IncludeRectangle(box, target);
    writer.WriteElement(b);

    IncludeRectangle(DrawLineEnding(false, start_style, builder, writer, fill, v[1].x, v[1].y, v[0].x, v[0].y, w),
                     target);
    IncludeRectangle(DrawLineEnding(false, end_style, builder, writer, fill, v[n - 2].x, v[n - 2].y, v[n - 1].x,
                                    v[n - 1].y, w),
                     target);
    frame.Finish();
}

void Ink::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    int paths = GetPathCount();
    if (paths <= 0) return;
    if (static_cast<UInt64>(paths) > kMaxInkPaths) {
        KZR_WARN("paths <= kMaxInkPaths", "Ink paths beyond %llu are not drawn",
                 static_cast<unsigned long long>(kMaxInkPaths));
        paths = static_cast<int>(kMaxInkPaths);
    }
    const ShapeAppearancesOptions opts(options);
    AppearanceStream frame(*this, opts.Get());
    ElementBuilderImpl& b = frame.GetPath();
    ElementWriter& writer = frame.GetWriter();
    SDF::Obj* target = frame.GetTarget();

    const BorderStyle border = GetBorderStyle();
    const double w = border.m_width;
    const bool stroke = GetColorCompNum() > 0;
    GState& gs = b.GetGState();
    ShapeAppearancesLineState(gs, border);
    if (stroke) SetStrokeColorOfAnnot(gs, *this);
    ApplyOpacity(gs);
    gs.SetLineCap(1);
    gs.SetLineJoin(1);
    if (GetHighlightIntent() || GetBlendMode() == GState::e_bl_multiply) gs.SetBlendMode(GState::e_bl_multiply);
    ShapeAppearancesWriteState(b, writer);

    const bool smooth = GetSmoothing();
    Rect united;
    bool drawn = false;
    std::vector<Point> points;
    for (int i = 0; i < paths; ++i) {
        int m = GetPointCount(i);
        if (m <= 0) continue;
        if (static_cast<UInt64>(m) > kMaxInkPathPoints) {
            KZR_WARN("m <= kMaxInkPathPoints", "Ink points beyond %llu are not drawn",
                     static_cast<unsigned long long>(kMaxInkPathPoints));
            m = static_cast<int>(kMaxInkPathPoints);
        }
        points.clear();
        points.reserve(static_cast<std::size_t>(m));
        for (int j = 0; j < m; ++j) points.push_back(GetPoint(i, j));

        b.ResetElement();
        Rect box(points[0].x, points[0].y, points[0].x, points[0].y);
        if (m == 1) {
            b.MoveTo(points[0].x, points[0].y - kShapeAppearancesDotHalf);
            b.l(points[0].x, points[0].y + kShapeAppearancesDotHalf);
        } else if (smooth) {
            const PointList curve = InkPathArray::Build(points.data(), static_cast<UInt32>(m));
            if (curve.size() == 0) continue;
            b.MoveTo(curve[0].x, curve[0].y);
            box.Set(curve[0].x, curve[0].y, curve[0].x, curve[0].y);
            for (UInt32 k = 1; k + 2 < curve.size(); k += 3) {
                b.c(curve[k].x, curve[k].y, curve[k + 1].x, curve[k + 1].y, curve[k + 2].x, curve[k + 2].y);
                for (UInt32 q = k; q < k + 3; ++q) box.IncludePoint(curve[q].x, curve[q].y);
            }
        } else {
            b.MoveTo(points[0].x, points[0].y);
            for (int j = 1; j < m; ++j) {
                b.l(points[j].x, points[j].y);
                box.IncludePoint(points[j].x, points[j].y);
            }
        }
        box.Inflate(w / 2);
        if (!drawn || ApproximatelyEqual(united.Area(), 0)) {
            united = box;
        } else {
            united.Union(box);
        }
        drawn = true;
        ShapeAppearancesFinishPath(b, false, stroke);
        writer.WriteElement(b);
    }
    // Without a drawn path the rectangle stays: an empty union would move
    // it to the origin.
    if (drawn) {
        SetTargetRect(united, target);
        IncludeRectangle(united, target);
    }
    frame.Finish();
}

}  // namespace kzr::PDF::Annots
