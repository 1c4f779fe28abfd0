// The fill and stroke set-up of the page render context: the outline of a
// path element into the rasteriser, from the hinter's device path or from
// the element's own path with the render matrix, with the program's rules
// for thin, zero-width and dashed strokes, and the test that marks an
// element drawn mostly outside the clip.
#include "PDF/Render/PDFAGG/PageRenderContext.h"

#include <algorithm>
#include <cmath>

#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GlyphPathElement.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/ClipStack.h"

namespace kzr::PDF {

namespace fill_setup_detail {

// The render matrix applied to the diagonal unit vector.
constexpr double kDiagonal = 0.707106781;
// Curves of strokes wider than a device pixel bend at most this much (in
// radians) between two flattened points.
constexpr double kWideStrokeAngleTolerance = 0.2;
// A zero-width line is this many device pixels wide at thin-line scale 1.
constexpr double kHairlineWidth = 0.35;
// Zero-length dashes with other than round caps are this share of the line
// width long, so that their caps still show.
constexpr double kZeroDashShare = 0.01;

uint32_t Count(Int32 n) { return n > 0 ? static_cast<uint32_t>(n) : 0u; }

void AttachElementPath(PathDataIterator& path, const Element& element)
{
    path.Attach(element.GetPathTypes(), Count(element.GetPathTypesCount()), element.GetPathPoints(),
                Count(element.GetPathPointCount()));
}

void AttachHintedPath(PathDataIterator& path, const PathHinter& hinter)
{
    const PathHintView<uint8_t> ops = hinter.GetHintedOps();
    const PathHintView<double> coords = hinter.GetHintedCoords();
    path.Attach(ops.data, ops.count, coords.data, coords.count);
}

// |d / a| (or |b / c|) outside 0.99 .. 1.01, or the numerator alone when the
// denominator is 0: the matrix does not scale both axes alike.
bool NotUniform(double num, double den)
{
    if (den == 0) return num != 0;
    const double r = std::fabs(num / den);
    return r < 0.99 || r > 1.01;
}

bool RectContains(const Rect& outer, const Rect& inner)
{
    Rect r = outer;
    r.Normalize();
    return inner.x1 >= r.x1 && inner.y1 >= r.y1 && inner.x2 <= r.x2 && inner.y2 <= r.y2;
}

// A dash array the dash generator can walk: every value a finite number not
// below 0. Negative lengths would walk the path backwards without end.
bool DashesUsable(const std::vector<double>& dashes)
{
    for (double d : dashes)
        if (!(d >= 0) || !std::isfinite(d)) return false;
    return true;
}

// The stroke parameters of a stroke w wide (user space) with the graphics
// state's miter limit, cap and join, on top of `params`.
void SetStrokeParams(AggStroke& params, double w, double approx_scale, const GState& gs)
{
    params.SetWidth(w);
    params.m_miter_limit = gs.GetMiterLimit();
    params.m_approx_scale = approx_scale;
    params.m_line_cap = LineCapFromGState(gs.GetLineCap(), params.m_line_cap);
    params.m_line_join = LineJoinFromGState(gs.GetLineJoin(), params.m_line_join);
}

// The stroke curves' bounds hold for one outline: cleared when it is done,
// or given up on, so that no other reader of the curves sees them.
struct StrokeCurveBounds
{
    AggConvCurve& curves;
    ~StrokeCurveBounds()
    {
        curves.ClearVisibleBox();
        curves.SetWalkBound(0);
    }
};

// The outline of a solid stroke (the stroke generator set up) into ras:
// curves the outline cannot bring into the clip box are cut first, so that
// a curve far larger than the device costs no more than its chord.
void AddSolidStroke(FillSetup& fill, AggRasterizer& ras, const Common::Matrix2D& mtx)
{
    const StrokeCurveBounds bounds{fill.m_stroke_curves};
    const AggRasterizerClip& clip = ras.Clipper();
    if (clip.Clipping())
        fill.m_stroke_curves.SetVisibleBox(mtx, clip.X1(), clip.Y1(), clip.X2(), clip.Y2(),
                                           fill.m_stroke_generator.OutlineReach());
    ras.AddStrokePath(fill.m_stroke_source, mtx);
}

}  // namespace fill_setup_detail

FillSetup::FillSetup()
    : m_curve_source(m_path),
      m_stroke_curves(m_path),
      m_stroke_source(m_stroke_curves, m_stroke_generator),
      m_dash_source(m_stroke_curves, m_dash_generator),
      m_dashed_stroke_source(m_dash_source, m_stroke_generator)
{
}

namespace fill_setup_detail {

PathHinter& FillHinter(PageRenderContext& ctx)
{
    return ctx.mp_hinter ? *ctx.mp_hinter : static_cast<PathHinter&>(ctx.m_fill.m_unhinted);
}

// The current element is tracked by the flattener's analysis (state 1).
bool CurrentElementTracked(const PageRenderContext& ctx)
{
    return ctx.mp_element_states && ctx.m_z_id >= 0 && UInt64(ctx.m_z_id) < ctx.m_element_state_count &&
           ctx.mp_element_states[ctx.m_z_id] == 1;
}

}  // namespace fill_setup_detail

void PageRenderContext::PrepareFill(const Element& element, AggRasterizer& ras, bool hint)
{
    using namespace fill_setup_detail;
    ras.Reset();
    const bool non_zero = element.IsWindingFill();
    ras.SetFillRule(non_zero ? AggRasterizer::kNonZero : AggRasterizer::kEvenOdd);

    PathHinter& hinter = FillHinter(*this);
    PathHintScope scope = hinter.BeginPath(element, non_zero);
    if (m_thin_line_hinting) scope.AddFlags(PathHinter::e_grid_fit);
    if (!m_anti_aliasing) scope.AddFlags(PathHinter::e_no_anti_alias);
    if (hint) hinter.HintFill(element, m_render_matrix);
    if (hinter.IsEmpty()) return;

    if (hinter.IsHinted()) {
        const int32_t kind = hinter.GetShapeKind();
        if (kind == PathHinter::e_rect_kind || kind == PathHinter::e_polygon_kind) {
            const PathHintView<uint8_t> ops = hinter.GetHintedOps();
            const PathHintView<double> coords = hinter.GetHintedCoords();
            ras.AddPathData(ops.data, ops.count, coords.data, coords.count);
            return;
        }
        // A curved device path: fed without the render matrix.
        AttachHintedPath(m_fill.m_path, hinter);
        const Common::Matrix2D saved = m_render_matrix;
        m_render_matrix = Common::Matrix2D();
        m_fill.m_curve_source.SetMatrix(m_render_matrix);
        ras.AddCurvePath(m_fill.m_curve_source);
        m_render_matrix = saved;
        return;
    }

    AttachElementPath(m_fill.m_path, element);
    m_fill.m_curve_source.SetMatrix(m_render_matrix);
    if (m_fill.m_coverage_test && CurrentElementTracked(*this)) TestClipCoverage(true);
    ras.AddCurvePath(m_fill.m_curve_source);
}

void PageRenderContext::PrepareStroke(const Element& element, AggRasterizer& ras, bool hint, bool restore_matrix,
                                      const double* width_override, double min_width_factor)
{
    using namespace fill_setup_detail;
    const GState& gs = element.GetGState();
    const Common::Matrix2D& m = m_render_matrix;
    const double s = std::hypot(m.a * kDiagonal + m.c * kDiagonal, m.b * kDiagonal + m.d * kDiagonal);
    m_fill.m_stroke_curves.SetApproximationScale(s);

    double w = width_override ? *width_override : gs.GetLineWidth();
    double dw = w * s;
    if (w != 0) {
        if (dw > 1) {
            m_fill.m_stroke_curves.SetAngleTolerance(kWideStrokeAngleTolerance);
        } else if (m_thin_stroke_adjustment && dw < 1 && !dynamic_cast<const GlyphPathElement*>(&element)) {
            dw = min_width_factor < 1 ? std::sqrt(min_width_factor) : 1.0;
            w = dw / s;
        }
    } else {
        const double u = kHairlineWidth * m_thin_line_scale;
        if (hint && m_thin_line_hinting) {
            dw = 0.4 + std::ceil(u);
        } else {
            dw = u;
            const double* p = element.GetPathPoints();
            if (p && element.GetPathPointCount() == 4 && p[0] == p[2] && p[1] == p[3])
                dw *= std::min(4.0, std::max(1.0, 4.6 - 0.6 * m_thin_line_scale));
        }
        if (min_width_factor < 1) dw *= std::sqrt(min_width_factor);
        w = dw / s;
    }

    gs.GetDashArray(m_fill.m_dashes);

    const Common::Matrix2D saved = m_render_matrix;
    const bool sx = NotUniform(m.d, m.a);
    const bool sy = NotUniform(m.b, m.c);

    PathHinter& hinter = FillHinter(*this);
    PathHintScope scope = hinter.BeginPath(element, element.IsWindingFill());
    scope.AddFlags(PathHinter::e_grid_fit);
    if (!m_fill.m_dashes.empty()) scope.AddFlags(PathHinter::e_dashed);
    if (!m_anti_aliasing) scope.AddFlags(PathHinter::e_no_anti_alias);
    if (hint && m_thin_line_hinting && dw <= 10 && !element.IsClippingPath() && !element.IsFilled() && !sx && !sy)
        hinter.HintStroke(element, m_render_matrix, dw);

    double approx_scale = s;
    if (hinter.IsHinted()) {
        w = hinter.GetStrokeWidth();
        m_render_matrix = Common::Matrix2D();
        approx_scale = 1.0;
        m_fill.m_stroke_curves.SetApproximationScale(1.0);
        AttachHintedPath(m_fill.m_path, hinter);
    } else {
        AttachElementPath(m_fill.m_path, element);
    }

    ras.Reset();

    double period = 1;
    std::vector<double>& dashes = m_fill.m_dashes;
    bool dashed = false;
    if (!dashes.empty() && DashesUsable(dashes) && IsPathGoodForDash(element, period)) {
        AggDashGenerator& gen = m_fill.m_dash_generator;
        gen.RemoveAllDashes();
        if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
        const bool round_cap = gs.GetLineCap() == 1;
        double on_sum = 0, off_sum = 0;
        for (size_t i = 0; i + 1 < dashes.size(); i += 2) {
            double on = dashes[i];
            const double off = dashes[i + 1];
            if (on == 0 && off > 0 && !round_cap) on = w * kZeroDashShare;
            gen.AddDash(on, off);
            on_sum += on;
            off_sum += off;
        }
        // Values that add up to nothing stroke solid, as readers do.
        if (on_sum > 0 || off_sum > 0) {
            dashed = true;
            gen.DashStart(gs.GetDashPhase());
            AggStroke params;
            SetStrokeParams(params, w, approx_scale, gs);
            m_fill.m_stroke_generator.SetParams(params);
            // Curves past where the dashes run out are not flattened.
            const StrokeCurveBounds bounds{m_fill.m_stroke_curves};
            m_fill.m_stroke_curves.SetWalkBound(gen.WalkBound());
            AddDashedStrokePath(ras, m_fill.m_dashed_stroke_source, m_render_matrix);
        }
    }
    if (!dashed) {
        SetStrokeParams(m_fill.m_stroke, w, approx_scale, gs);
        m_fill.m_stroke_generator.SetParams(m_fill.m_stroke);
        if (m_fill.m_coverage_test && CurrentElementTracked(*this)) TestClipCoverage(false);
        AddSolidStroke(m_fill, ras, m_render_matrix);
    }

    if (restore_matrix) m_render_matrix = saved;
}

void PageRenderContext::TestClipCoverage(bool curve)
{
    using namespace fill_setup_detail;
    const PathDataIterator::Cursor entry = m_fill.m_path.GetCursor();

    Rect page = m_page_rect;
    page.Normalize();
    AggRasterizer shape;
    shape.ClipBox(page.x1, page.y1, page.x2, page.y2);
    if (curve)
        shape.AddCurvePath(m_fill.m_curve_source);
    else
        AddSolidStroke(m_fill, shape, m_render_matrix);

    const Rect cells(shape.MinX(), shape.MinY(), shape.MaxX(), shape.MaxY());
    Rect clip = m_clip_stack.BoundsCount() ? m_clip_stack.BoundsAt(m_clip_stack.BoundsCount() - 1)
                                           : m_clip_stack.TopRect();
    if (!RectContains(clip, cells)) {
        clip.Normalize();
        AggRasterizer inside;
        inside.MoveTo(clip.x1, clip.y1);
        inside.LineTo(clip.x2, clip.y1);
        inside.LineTo(clip.x2, clip.y2);
        inside.LineTo(clip.x1, clip.y2);
        inside.ClosePolygon();
        AggScanlineStorage storage;
        AggScanlineP8 sla, slb, sl;
        AggCombineShapes(BoolAMinusB, shape, inside, sla, slb, sl, storage, nullptr);
        const double outside = storage.CoverageArea();
        if (outside > 0) {
            // The union of the shape with itself is its own coverage.
            shape.RenderToStorage(sl, storage);
            const double total = storage.CoverageArea();
            if (outside / total > m_fill.m_coverage_threshold) MarkElement(m_z_id, -2);
        }
    }
    m_fill.m_path.SetCursor(entry);
}

}  // namespace kzr::PDF
