/*
 * Drives one RasterPath through curve flattening, optional stroking and scaling into a shared
 * rasteriser, then leaves the output to the derived RenderCoverage. That override is expected to
 * read the result back through SortedCellBounds and SweepSpans. Fill and stroke use the same cells
 * and fill rule, so each pass has to start from an emptied rasteriser and leave the rule as it
 * found it.
 */
#include "Layout/Stream/AGGRendererBase.h"

#include "Common/Matrix2D.h"
#include "Layout/Stream/RasterPath.h"
#include "PDF/Render/PDFAGG/AggPathSources.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggStroke.h"

namespace kzr::Layout {

namespace {
// The collected path as the curve flattener reads it.
class RasterPathVertexSource final : public PDF::iAggVertexSource {
public:
    explicit RasterPathVertexSource(RasterPath* path) : mp_path(path) {}
    void Rewind(unsigned) override { mp_path->Rewind(); }
    unsigned Vertex(double* x, double* y) override { return mp_path->NextVertex(x, y); }

private:
    RasterPath* mp_path;
};
}  // namespace

// Member order matters: members are built in declaration order, and the curves take source while
// stroke takes stroke_curve and generator, so those must stay declared first.
struct AGGRendererBase::Engine {
    explicit Engine(RasterPath* path)
        : source(path), fill_curve(source), stroke_curve(source), stroke(stroke_curve, generator) {
        fill_curve.SetApproximationScale(1.0);
        stroke_curve.SetApproximationScale(1.0);
        params.m_inner_join = PDF::AggStroke::e_inner_miter;
        params.m_inner_miter_limit = 1.01;
    }

    RasterPathVertexSource source;
    // Curves are flattened in layout units, before the scale.
    PDF::AggConvCurve fill_curve;
    PDF::AggConvCurve stroke_curve;
    PDF::AggStrokeGenerator generator;
    PDF::AggStrokeSource stroke;
    PDF::AggStroke params;
    PDF::AggRasterizer rasterizer;
    PDF::AggScanlineP8 scanline;
    Common::Matrix2D matrix;
};

AGGRendererBase::AGGRendererBase(RasterPath* path) : mp_path(path), mp_engine(std::make_unique<Engine>(path)) {}

// Defined here because Engine is complete only in this file, which unique_ptr needs to delete it.
AGGRendererBase::~AGGRendererBase() = default;

// The stroke setters only change params; StrokePath hands them to the generator, so a change
// counts from the next stroke.
void AGGRendererBase::SetStrokeWidth(double width) { mp_engine->params.SetWidth(width); }
void AGGRendererBase::SetLineCap(Int32 cap) { mp_engine->params.m_line_cap = cap; }
void AGGRendererBase::SetLineJoin(Int32 join) { mp_engine->params.m_line_join = join; }
void AGGRendererBase::SetMiterLimit(double limit) { mp_engine->params.m_miter_limit = limit; }
void AGGRendererBase::SetApproximationScale(double scale) { mp_engine->params.m_approx_scale = scale; }

void AGGRendererBase::SetEvenOdd(bool even_odd) {
    mp_engine->rasterizer.SetFillRule(even_odd ? PDF::AggRasterizer::kEvenOdd : PDF::AggRasterizer::kNonZero);
}

bool AGGRendererBase::EvenOdd() const {
    return mp_engine->rasterizer.GetFillRule() == PDF::AggRasterizer::kEvenOdd;
}

void AGGRendererBase::SetClipBox(double x1, double y1, double x2, double y2) {
    mp_engine->rasterizer.ClipBox(x1, y1, x2, y2);
}

void AGGRendererBase::ClearClipBox() { mp_engine->rasterizer.ResetClipping(); }

void AGGRendererBase::ResetRasterizer() { mp_engine->rasterizer.Reset(); }

// The factor is kept twice, as m_scale for the fill and as a matrix for the stroke; both must
// change together or outline and interior drift apart.
void AGGRendererBase::SetScale(double scale) {
    m_scale = scale;
    mp_engine->matrix = Common::Matrix2D(scale, 0.0, 0.0, scale, 0.0, 0.0);
}

void AGGRendererBase::FillPath() {
    if ((m_fill_color >> 24) == 0) return;
    PDF::AggRasterizer& ras = mp_engine->rasterizer;
    ras.SetAutoClose(true);
    mp_engine->fill_curve.Rewind(0);
    // Sorted cells belong to a path already swept; without the reset they would be drawn again
    // with this one.
    if (ras.Cells().Sorted()) ras.Reset();
    double x = 0.0, y = 0.0;
    for (unsigned cmd; (cmd = mp_engine->fill_curve.Vertex(&x, &y)) != PDF::AggCmd::kStop;) {
        // Only vertex commands carry coordinates to scale; the others pass on with x and y as they
        // are.
        if (PDF::AggCmd::IsVertex(cmd)) {
            x *= m_scale;
            y *= m_scale;
        }
        ras.AddVertex(cmd, x, y);
    }
    RenderCoverage(m_fill_color);
}

void AGGRendererBase::StrokePath() {
    if ((m_stroke_color >> 24) == 0) return;
    PDF::AggRasterizer& ras = mp_engine->rasterizer;
    // The caller's rule is put back after drawing, since the next fill reads it from the same
    // rasteriser. Under even-odd, a stroke outline overlapping itself would show holes.
    const Int32 rule = ras.GetFillRule();
    ras.SetAutoClose(false);
    ras.SetFillRule(PDF::AggRasterizer::kNonZero);
    mp_engine->generator.SetParams(mp_engine->params);
    // Rewinds the path and resets a swept rasteriser first.
    ras.AddStrokePath(mp_engine->stroke, mp_engine->matrix);
    RenderCoverage(m_stroke_color);
    ras.SetFillRule(rule);
}

bool AGGRendererBase::SortedCellBounds(Int32* x0, Int32* y0, Int32* x1, Int32* y1) {
    PDF::AggRasterizer& ras = mp_engine->rasterizer;
    // When there are no cells the four outputs are left untouched, so callers must test the result
    // first.
    if (!ras.RewindScanlines()) return false;
    *x0 = ras.MinX();
    *y0 = ras.MinY();
    *x1 = ras.MaxX();
    *y1 = ras.MaxY();
    return true;
}

void AGGRendererBase::SweepSpansImpl(void (*fn)(void*, Int32, Int32, Int32, const UInt8*, bool), void* ctx) {
    PDF::AggRasterizer& ras = mp_engine->rasterizer;
    PDF::AggScanlineP8& sl = mp_engine->scanline;
    // Rewinds anew, so a sweep may follow SortedCellBounds, which has already rewound.
    if (!ras.RewindScanlines()) return;
    sl.Reset(ras.MinX(), ras.MaxX());
    while (ras.SweepScanline(sl)) {
        const Int32 y = sl.y();
        const auto* span = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++span) {
            // A negative length marks a solid run: -5 is passed on as 5 pixels that share
            // covers[0], and reading covers[1] would be wrong there.
            if (span->len < 0)
                fn(ctx, y, span->x, -span->len, span->covers, true);
            else
                fn(ctx, y, span->x, span->len, span->covers, false);
        }
    }
}

}  // namespace kzr::Layout
