// The rasterizer's border and highlight drawing: outlines and fills straight
// into a caller's pixel buffer through the render context's pixel format,
// rasteriser and solid renderer, without a page render around them.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Annot.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/SolidFill.h"
#include "PDF/Render/RasterizerBase.h"

namespace kzr::PDF {

namespace {

// Control-point distance of a quarter circle of radius 1 in cubic curves.
constexpr double kCircleKappa = 0.551915024494;
// Row blends of the pixel format: plain source over for outlines, Multiply
// for highlights, so that the page shows through them.
constexpr UInt8 kOutlineRowBlend = 3;
constexpr UInt8 kHighlightRowBlend = 14;
// Below this an outline width draws nothing.
constexpr double kNoWidth = 1e-10;

constexpr UInt8 kMoveTo = 1;
constexpr UInt8 kLineTo = 2;
constexpr UInt8 kCurveTo = 3;
constexpr UInt8 kClose = 6;

// What the output set-up tells the drawing: the buffer's size in pixels and
// the turn that puts a bottom-up buffer's rows in memory order.
struct HighlightOutput {
    Int32 width = 0;
    Int32 height = 0;
    Common::Matrix2D row_flip;
    // The caller's pixel rectangle in memory rows.
    Rect ToMemoryRows(Rect r) const {
        row_flip.Mult(r.x1, r.y1);
        row_flip.Mult(r.x2, r.y2);
        r.Normalize();
        return r;
    }
};

// The context as a view of the caller's buffer.
HighlightOutput SetUpOutput(PageRenderContext& ctx, const BitmapDescription& bitmap, UInt8 row_blend,
                            double approximation_scale) {
    HighlightOutput out;
    out.width = static_cast<Int32>(bitmap.m_width);
    out.height = static_cast<Int32>(bitmap.m_height);
    Int64 stride = bitmap.m_stride;
    if (stride < 0) {
        // The first row of the caller is the last one in memory.
        stride = -stride;
        out.row_flip = Common::Matrix2D(1, 0, 0, -1, 0, out.height);
    }
    {
        std::lock_guard<std::mutex> lock(ctx.m_output_mutex);
        ctx.m_rbuf.Attach(bitmap.mp_data, out.width, out.height, stride);
        if (ctx.m_output_components < 0) ctx.m_output_components = 4;
        ctx.m_output_image.Free();
        ctx.m_image_valid = false;
        ctx.m_planes = PlaneList();
        ctx.mp_output_buffer = bitmap.mp_data;
        ctx.m_output_width = out.width;
        ctx.m_output_height = out.height;
        ctx.m_output_stride = static_cast<Int32>(stride);
    }
    ctx.mp_cancel = nullptr;
    ctx.mp_reader = nullptr;
    ctx.m_clip_stack.Reset();
    ctx.m_render_matrix = Common::Matrix2D();
    ctx.m_fill.m_stroke_curves.SetApproximationScale(approximation_scale);
    ctx.m_fill.m_stroke_curves.SetAngleTolerance(0);

    PixFmt& pixf = ctx.m_pixf;
    pixf.SetLayout(static_cast<UInt32>(ctx.m_output_components - 1));
    pixf.Attach(&ctx.m_rbuf);
    pixf.m_blend_op = row_blend;
    // A group plane keeps the blend its group chose.
    if (!pixf.m_group_alpha) pixf.m_blend = GetBlendRowFunction(row_blend, pixf.m_num_channels);
    pixf.m_const_alpha = 255;
    ctx.m_base_renderer.Attach(pixf);
    ctx.m_base_renderer.SetClipBox(0, 0, out.width - 1, out.height - 1);
    ctx.m_ras.Reset();
    ctx.m_ras.SetFillRule(AggRasterizer::kNonZero);
    return out;
}

// The coverage in the context's rasteriser painted in an RGB colour whose
// fourth component is its alpha, with no graphics state: no overprint, no
// separations.
void PaintWithoutGState(PageRenderContext& ctx, const Common::ColorComponents& colour) {
    SolidPaint paint;
    paint.cs = ColorSpace::CreateDeviceRGB();
    paint.colour = colour;
    paint.alpha = colour.GetCount() >= 4 ? colour[3] : 1.0;
    FillSolidSingleClip(ctx, ctx.m_base_renderer, ctx.m_ras, paint);
}

// The buffer rectangle narrowed to clip (in memory rows) becomes the top
// clip rectangle, which also arms the rasteriser; false when nothing of the
// buffer is left.
bool ClipToBuffer(PageRenderContext& ctx, const HighlightOutput& out, const Rect* clip) {
    Rect drawing(0, 0, out.width, out.height);
    if (clip && !Rect::IntersectRect(drawing, drawing, out.ToMemoryRows(*clip))) return false;
    if (!(drawing.Width() > 0 && drawing.Height() > 0)) return false;
    ctx.m_clip_stack.IntersectTopRect(ctx.m_ras, drawing);
    return true;
}

// The outline's path in the caller's space.
void OutlinePath(const Rect& rect, const Common::Matrix2D& mtx, Int32 kind, bool circle, std::vector<UInt8>& ops,
                 std::vector<double>& points) {
    const double x1 = rect.x1, y1 = rect.y1, x2 = rect.x2, y2 = rect.y2;
    if (circle) {
        const double r = std::min(std::fabs(x2 - x1), std::fabs(y2 - y1)) / 2;
        const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, k = kCircleKappa * r;
        ops = {kMoveTo, kCurveTo, kCurveTo, kCurveTo, kCurveTo, kClose};
        points = {cx, cy + r,
                  cx + k, cy + r, cx + r, cy + k, cx + r, cy,
                  cx + r, cy - k, cx + k, cy - r, cx, cy - r,
                  cx - k, cy - r, cx - r, cy - k, cx - r, cy,
                  cx - r, cy + k, cx - k, cy + r, cx, cy + r};
        return;
    }
    if (kind == BorderStyle::e_underline) {
        // The side that lies at the bottom once the matrix has turned it.
        const double degrees = std::trunc(mtx.GetRotationAngle() * 180.0 / 3.14159265358979323846);
        ops = {kMoveTo, kLineTo};
        if (degrees >= -44 && degrees <= 44) {
            points = {x1, y1, x2, y1};
        } else if (degrees >= 46 && degrees <= 134) {
            points = {x2, y2, x2, y1};
        } else if (degrees >= -134 && degrees <= -46) {
            points = {x1, y1, x1, y2};
        } else {
            points = {x2, y2, x1, y2};
        }
        return;
    }
    ops = {kMoveTo, kLineTo, kLineTo, kLineTo, kClose};
    points = {x1, y1, x2, y1, x2, y2, x1, y2};
}

// Each point of path data through m (curve controls included: the map is
// affine).
void MapPoints(std::vector<double>& points, const Common::Matrix2D& m) {
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) m.Mult(points[i], points[i + 1]);
}

}  // namespace

void RasterizerBase::DrawBorder(const Rect& rect, const BitmapDescription& bitmap, const Common::Matrix2D& mtx,
                                const Common::ColorComponents& color, const BorderStyle& style, const Rect& clip,
                                bool circle) {
    auto* self = dynamic_cast<BuiltInRasterizer*>(this);
    if (!self || !bitmap.mp_data) return;
    PageRenderContext& ctx = self->GetContext();
    const HighlightOutput out = SetUpOutput(ctx, bitmap, kOutlineRowBlend, circle ? 1.0 : 0.0);

    // A device width: narrowed with a shrinking matrix, never widened.
    double width = style.m_width;
    const double scale = mtx.DiagonalScale();
    if (scale < 1) width *= scale;
    if (!(width >= kNoWidth)) return;
    if (ctx.m_thin_stroke_adjustment) width = std::max(width, 1.0);

    std::vector<UInt8> ops;
    std::vector<double> points;
    OutlinePath(rect, mtx, style.m_style, circle, ops, points);
    const Common::Matrix2D device = out.row_flip * mtx;

    // The outline is stroked in device pixels: the hinter's path, or the
    // path mapped by the matrix.
    ElementBuilder builder;
    Element& element = builder.CreatePath(points.data(), static_cast<Int32>(points.size()), ops.data(),
                                          static_cast<Int32>(ops.size()));
    element.SetPathStroke(true);
    PathHinter& hinter = ctx.mp_hinter ? *ctx.mp_hinter : static_cast<PathHinter&>(ctx.m_fill.m_unhinted);
    {
        PathHintScope scope = hinter.BeginPath(element, true);
        if (!style.m_dash.empty()) scope.AddFlags(PathHinter::e_dashed);
        hinter.HintStroke(element, device, width);
        if (hinter.IsHinted()) {
            const PathHintView<uint8_t> hinted_ops = hinter.GetHintedOps();
            const PathHintView<double> hinted_points = hinter.GetHintedCoords();
            ops.assign(hinted_ops.data, hinted_ops.data + hinted_ops.count);
            points.assign(hinted_points.data, hinted_points.data + hinted_points.count);
            width = hinter.GetStrokeWidth();
        } else {
            MapPoints(points, device);
        }
    }

    if (!ClipToBuffer(ctx, out, &clip)) return;

    FillSetup& fill = ctx.m_fill;
    fill.m_path.Attach(ops.data(), static_cast<uint32_t>(ops.size()), points.data(),
                       static_cast<uint32_t>(points.size()));
    AggStroke params;
    params.SetWidth(width);
    params.m_line_join = AggStroke::e_miter_join;
    if (style.m_dash.empty()) {
        params.m_line_cap = AggStroke::e_square_cap;
        fill.m_stroke_generator.SetParams(params);
        ctx.m_ras.AddStrokePath(fill.m_stroke_source, Common::Matrix2D());
    } else {
        std::vector<double> dashes = style.m_dash;
        if (dashes.size() % 2) dashes.insert(dashes.end(), style.m_dash.begin(), style.m_dash.end());
        AggDashGenerator& gen = fill.m_dash_generator;
        gen.RemoveAllDashes();
        for (std::size_t i = 0; i + 1 < dashes.size(); i += 2) {
            double on = dashes[i];
            const double off = dashes[i + 1];
            // A dot: a dash of a tenth of the width.
            if (on == 0 && off > 0) on = width / 10;
            gen.AddDash(on, off);
        }
        if (!(gen.GetPeriod() > 0)) return;
        gen.DashStart(0);
        params.m_line_cap = AggStroke::e_butt_cap;
        fill.m_stroke_generator.SetParams(params);
        ctx.m_ras.AddStrokePath(fill.m_dashed_stroke_source, Common::Matrix2D());
    }
    PaintWithoutGState(ctx, color);
}

void RasterizerBase::FillHighlight(const Rect& rect, const BitmapDescription& bitmap, const Common::Matrix2D& mtx,
                                   const Common::ColorComponents& color, UInt32 flags, double arrow_scale) {
    auto* self = dynamic_cast<BuiltInRasterizer*>(this);
    if (!self || !bitmap.mp_data) return;
    PageRenderContext& ctx = self->GetContext();
    if (!(arrow_scale > 0)) arrow_scale = 1;
    const HighlightOutput out = SetUpOutput(ctx, bitmap, kHighlightRowBlend, 0.0);
    const Common::Matrix2D device = out.row_flip * mtx;

    // A quadrilateral of the caller's space filled through the buffer clip.
    auto fill_quad = [&](std::vector<double> corners, const Common::ColorComponents& colour) {
        MapPoints(corners, device);
        Rect box(corners[0], corners[1], corners[0], corners[1]);
        for (std::size_t i = 2; i + 1 < corners.size(); i += 2) box.IncludePoint(corners[i], corners[i + 1]);
        Rect visible;
        if (!Rect::IntersectRect(visible, box, Rect(0, 0, out.width, out.height))) return false;
        if (!ClipToBuffer(ctx, out, nullptr)) return false;
        ctx.m_ras.MoveTo(corners[0], corners[1]);
        for (std::size_t i = 2; i + 1 < corners.size(); i += 2) ctx.m_ras.LineTo(corners[i], corners[i + 1]);
        ctx.m_ras.ClosePolygon();
        PaintWithoutGState(ctx, colour);
        return true;
    };
    if (!fill_quad({rect.x1, rect.y1, rect.x2, rect.y1, rect.x2, rect.y2, rect.x1, rect.y2}, color)) return;
    if (!(flags & 1)) return;

    // The drop-down arrow: a box at the right end and a triangle in it,
    // both kept within a few device pixels of their usual size.
    Rect r = rect;
    r.Normalize();
    const double side = std::min(r.Width(), r.Height());
    double box, m;
    if (side >= 28) {
        box = 28;
        m = 16;
    } else if (side >= 17) {
        box = side;
        m = side - 12;
    } else if (side >= 7) {
        box = side;
        m = 5;
    } else {
        box = side;
        m = 0.625 * side;
    }
    const double s = arrow_scale;
    const double scale = mtx.DiagonalScale();
    const double d = m * scale;
    if (d > 8 * s) {
        const double t = std::min(1.0, (d - 8 * s) / ((12 * s - 8 * s) * 2));
        m *= 8 * s / d * (1 - t) + std::min(12 * s / d, 1.0) * t;
    }
    double g = (box - m) / 2;
    const double gd = g * scale;
    if (gd > 4 * s) {
        const double t = std::min(1.0, (gd - 4 * s) / ((10 * s - 4 * s) * 2));
        g *= 4 * s / gd * (1 - t) + std::min(10 * s / gd, 1.0) * t;
    }
    if (!(m > 0)) return;
    const double top = r.y2 - (r.Height() - m) / 2;
    const double bottom = top - m;
    const double right = r.x2 - g;
    const double left = right - m;
    const double middle = right - m / 2;
    const std::vector<double> arrow = {left, top - 0.15 * m, right, top - 0.15 * m, middle, bottom + 0.15 * m};
    fill_quad(arrow, Common::ColorComponents(0, 0, 0, 1));
}

}  // namespace kzr::PDF
