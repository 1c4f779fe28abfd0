/*
 * Paints the shape held by a rasteriser into the context's base renderer, row by row, through a
 * bundle that turns each row into colour. A fill first creates the guard that resets the paint
 * state, then sets up overprint and the pixel format, then picks the anti-aliased or aliased
 * bundle type and hands it to PaintRows. PaintRows chooses between a direct sweep and a
 * combination with the clip mask. The fills share the context's scanlines and pixel format, so two
 * of them must not run on one context at the same time.
 */
#include "PDF/Render/PDFAGG/ShadingFill.h"

#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/GState.h"
#include "PDF/Render/PDFAGG/AggClippedSpanDrivers.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/FunctionShadingSpanGen.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/ShadingSpanGen.h"
#include "PDF/Render/PDFAGG/SolidFill.h"

namespace kzr { namespace PDF {

namespace shading_fill_detail {

// What every fill sets up before its rows: the paint, the fast row mode
// and the element id; the rasteriser that holds the shape.
AggRasterizer& BeginFill(PageRenderContext& ctx, const ColorSpace* spot_cs, bool overprint, const GState* gs,
                         Int32 paint_kind, PageRenderContext* ras_ctx)
{
    SetUpSpanOverprint(ctx, spot_cs, overprint, gs, paint_kind);
    ctx.m_pixf.UpdateFastRowMode(!ctx.m_flattener_mode);
    ctx.m_pixf.m_element = ctx.m_z_id;
    // The paint state is set on ctx in either case; ras_ctx lends just its rasteriser, so a shape
    // built in another context can be painted into this one.
    return (ras_ctx ? *ras_ctx : ctx).m_ras;
}

// Without check_cancel the flag is not looked at.
bool Cancelled(const PageRenderContext& ctx, bool check_cancel)
{
    return check_cancel && IsCancelled(ctx.mp_cancel);
}

// The shape's rows through the bundle: directly without clip coverage,
// else their intersection with it.
template <class Bundle, bool kSpanBundle = false>
void PaintRows(PageRenderContext& ctx, AggRasterizer& ras, Bundle& bundle, bool check_cancel)
{
    ClipStack& clip = ctx.m_clip_stack;
    // A deferred clip is coverage still to be built: with no mask but one deferred clip, the
    // direct way would paint past that clip.
    if (!clip.CurrentMask() && clip.DeferredCount() == 0) {
        // An empty shape ends here, before its extents are used.
        if (!ras.RewindScanlines()) return;
        AggScanlineP8& sl = ctx.m_scanline;
        // The scanline must be sized to the shape's x range before the first sweep writes into it.
        sl.Reset(ras.MinX(), ras.MaxX());
        bundle.Prepare();
        while (ras.SweepScanline(sl)) {
            bundle.Render(sl);
            // Tested after the row is rendered, so a flag already set on entry still lets one row
            // through.
            if (Cancelled(ctx, check_cancel)) break;
        }
        return;
    }
    clip.ResolveDeferredClips();
    // Resolving may have built the mask, so it is fetched again here and not taken from the test
    // above.
    AggScanlineStorage* mask = clip.CurrentMask();
    const uint8_t* cancel = check_cancel ? ctx.mp_cancel : nullptr;
    if (!mask) return;
    if constexpr (kSpanBundle)
        CombineShapes(e_bool_intersection, *mask, ras, ctx.m_clip_row, ctx.m_shape_row, ctx.m_scanline, bundle,
                      cancel);
    else
        AggCombineShapes(BoolAnd, *mask, ras, ctx.m_clip_row, ctx.m_shape_row, ctx.m_scanline, bundle, cancel);
}

// The common body of the three generator fills. Anti-aliasing is a template argument of the
// bundle, so it is decided once for the fill and not for each row.
template <class Generator>
void FillSpans(PageRenderContext& ctx, Generator& gen, bool check_cancel, bool overprint, const GState* gs,
               const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx)
{
    // Declared ahead of the set-up and the bundle, so its destructor runs last, also when a row
    // throws.
    FillPaintReset reset(ctx);
    RendererBase& ren = ctx.m_base_renderer;
    AggRasterizer& ras = BeginFill(ctx, spot_cs, overprint, gs, paint_kind, ras_ctx);
    if (ctx.m_anti_aliasing) {
        AggSpanScanlineRenderer<Generator, true> bundle(ren, ctx.m_span_colours, gen);
        PaintRows<decltype(bundle), true>(ctx, ras, bundle, check_cancel);
    } else {
        AggSpanScanlineRenderer<Generator, false> bundle(ren, ctx.m_span_colours, gen);
        PaintRows<decltype(bundle), true>(ctx, ras, bundle, check_cancel);
    }
}

}  // namespace shading_fill_detail

void FillAxialShading(PageRenderContext& ctx, AxialShadingSpanGen& gen, bool check_cancel, bool overprint,
                      const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx)
{
    shading_fill_detail::FillSpans(ctx, gen, check_cancel, overprint, gs, spot_cs, paint_kind, ras_ctx);
}

void FillRadialShading(PageRenderContext& ctx, RadialShadingSpanGen& gen, bool check_cancel, bool overprint,
                       const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx)
{
    shading_fill_detail::FillSpans(ctx, gen, check_cancel, overprint, gs, spot_cs, paint_kind, ras_ctx);
}

void FillFunctionShading(PageRenderContext& ctx, FunctionShadingSpanGen& gen, bool check_cancel, bool overprint,
                         const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx)
{
    shading_fill_detail::FillSpans(ctx, gen, check_cancel, overprint, gs, spot_cs, paint_kind, ras_ctx);
}

// Same order of steps as FillSpans, but the bundle needs neither a generator nor the span buffer,
// and PaintRows keeps its default kSpanBundle of false.
void FillShadingSolid(PageRenderContext& ctx, const NColor& colour, bool check_cancel, bool overprint,
                      const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx)
{
    using namespace shading_fill_detail;
    FillPaintReset reset(ctx);
    RendererBase& ren = ctx.m_base_renderer;
    AggRasterizer& ras = BeginFill(ctx, spot_cs, overprint, gs, paint_kind, ras_ctx);
    if (ctx.m_anti_aliasing) {
        AggSolidScanlineRenderer<RendererBase, true> bundle(ren, colour);
        PaintRows(ctx, ras, bundle, check_cancel);
    } else {
        AggSolidScanlineRenderer<RendererBase, false> bundle(ren, colour);
        PaintRows(ctx, ras, bundle, check_cancel);
    }
}

// Paints whatever outline ras holds, so the caller must have reset it and added one triangle. It
// runs once for each triangle of a mesh, and the paint state is set up and reset each time.
void FillGouraudTriangle(PageRenderContext& ctx, AggRasterizer& ras, RendererBase& ren, AggSpanGouraud& gen,
                         const ColorSpace* spot_cs, const GState* gs)
{
    using namespace shading_fill_detail;
    FillPaintReset reset(ctx);
    PixFmt& pixf = ctx.m_pixf;
    // The overprint flag comes from the graphics state here, so BeginFill is not used. With either
    // pointer null the flag is cleared outright, and a value left in the pixel format cannot reach
    // the triangle.
    if (gs && spot_cs)
        SetUpSpanOverprint(ctx, spot_cs, gs->GetFillOverprint(), gs, 1);
    else
        pixf.m_overprint = false;
    pixf.UpdateFastRowMode(!ctx.m_flattener_mode);
    pixf.m_element = ctx.m_z_id;
    SpanColorAllocator& alloc = ctx.m_span_colours;
    if (ctx.m_anti_aliasing) {
        AggGouraudBoxAA bundle(ren, alloc, gen);
        PaintRows(ctx, ras, bundle, true);
    } else {
        AggGouraudBoxBin bundle(ren, alloc, gen);
        PaintRows(ctx, ras, bundle, true);
    }
}

}}  // namespace kzr::PDF
