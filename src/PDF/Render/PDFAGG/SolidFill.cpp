#include "PDF/Render/PDFAGG/SolidFill.h"

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineBin.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr { namespace PDF {

namespace solid_fill_detail {

template <class Renderer>
void Unclipped(PageRenderContext& ctx, Renderer& ren, AggRasterizer& ras, const NColor& colour, bool aa)
{
    // The context's work scanlines: their arrays stay sized for the widest
    // fill so far.
    if (aa)
        AggRenderScanlinesAASolid(ras, ctx.m_scanline, ren, colour);
    else
        AggRenderScanlinesBinSolid(ras, ctx.m_aliased_scanline, ren, colour);
}

template <class Renderer>
void Clipped(PageRenderContext& ctx, Renderer& ren, AggRasterizer& ras, const NColor& colour, bool aa)
{
    AggScanlineStorage* mask = ctx.m_clip_stack.CurrentMask();
    if (!mask) {
        Unclipped(ctx, ren, ras, colour, aa);
        return;
    }
    AggScanlineP8 sl_clip, sl_fill;
    if (aa)
        AggRenderClippedSolidAA(BoolAnd, *mask, ras, sl_clip, sl_fill, ctx.m_scanline, ren, colour, ctx.mp_cancel);
    else
        AggRenderClippedSolidBin(BoolAnd, *mask, ras, sl_clip, sl_fill, ctx.m_scanline, ren, colour, ctx.mp_cancel);
}

bool CurrentElementTracked(const PageRenderContext& ctx)
{
    return ctx.mp_element_states && ctx.m_z_id >= 0 && UInt64(ctx.m_z_id) < ctx.m_element_state_count &&
           ctx.mp_element_states[ctx.m_z_id] == 1;
}

// The share of the shape's coverage that lies outside the mask, against the
// threshold.
void TestClipLoss(PageRenderContext& ctx, AggScanlineStorage& mask, AggRasterizer& ras)
{
    AggScanlineStorage outside;
    AggScanlineP8 sla, slb, sl;
    AggCombineShapes(BoolBMinusA, mask, ras, sla, slb, sl, outside, nullptr);
    const double lost = outside.CoverageArea();
    if (lost <= 0) return;
    AggScanlineStorage whole;
    ras.RenderToStorage(sl, whole);
    const double total = whole.CoverageArea();
    if (lost / total > ctx.m_fill.m_coverage_threshold) ctx.MarkElement(ctx.m_z_id, -2);
}

template <class Renderer>
void Paint(PageRenderContext& ctx, Renderer& ren, AggRasterizer& ras, const NColor& colour)
{
    ctx.m_pixf.UpdateFastRowMode(!ctx.m_flattener_mode);
    ctx.m_pixf.m_element = ctx.m_z_id;
    ClipStack& clip = ctx.m_clip_stack;
    if (!clip.CurrentMask() && clip.DeferredCount() == 0) {
        Unclipped(ctx, ren, ras, colour, ctx.m_anti_aliasing);
        return;
    }
    clip.ResolveDeferredClips();
    AggScanlineStorage* mask = clip.CurrentMask();
    if (mask && ctx.m_flattener_mode && CurrentElementTracked(ctx)) TestClipLoss(ctx, *mask, ras);
    Clipped(ctx, ren, ras, colour, ctx.m_anti_aliasing);
}

}  // namespace solid_fill_detail

void RenderSolidScanlinesAA(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const NColor& colour)
{
    solid_fill_detail::Unclipped(ctx, ren, ras, colour, true);
}

void RenderSolidScanlinesAA(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const NColor& colour)
{
    solid_fill_detail::Unclipped(ctx, ren, ras, colour, true);
}

void RenderSolidScanlinesBilevel(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras,
                                 const NColor& colour)
{
    solid_fill_detail::Unclipped(ctx, ren, ras, colour, false);
}

void RenderSolidScanlinesBilevel(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras,
                                 const NColor& colour)
{
    solid_fill_detail::Unclipped(ctx, ren, ras, colour, false);
}

void RenderSolidClippedAA(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const NColor& colour)
{
    solid_fill_detail::Clipped(ctx, ren, ras, colour, true);
}

void RenderSolidClippedAA(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const NColor& colour)
{
    solid_fill_detail::Clipped(ctx, ren, ras, colour, true);
}

void RenderSolidClippedBilevel(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras,
                               const NColor& colour)
{
    solid_fill_detail::Clipped(ctx, ren, ras, colour, false);
}

void RenderSolidClippedBilevel(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras,
                               const NColor& colour)
{
    solid_fill_detail::Clipped(ctx, ren, ras, colour, false);
}

void PaintSolidCoverage(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const NColor& colour)
{
    solid_fill_detail::Paint(ctx, ren, ras, colour);
}

void PaintSolidCoverage(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const NColor& colour)
{
    solid_fill_detail::Paint(ctx, ren, ras, colour);
}

}}  // namespace kzr::PDF
