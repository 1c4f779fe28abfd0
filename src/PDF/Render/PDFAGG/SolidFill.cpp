/*
 * Paints the area covered by a rasterizer in one solid colour. A fill first turns its paint into
 * device channels and a painting mode, then sweeps the shape, either directly or cut by the
 * current clip mask. The steps hand their results on through the page context (device colour,
 * overprint flags, painting mode, separation table), so colour set-up has to come before painting
 * and the state has to be cleared afterwards. Within a RunColourScope, a fill that repeats the
 * last colour takes the kept device bytes instead of converting again. The functions at the end
 * expose the shared templates for the two renderer types.
 */
#include "PDF/Render/PDFAGG/SolidFill.h"

#include <algorithm>
#include <cstring>

#include "PDF/Content/GState.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineBin.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr { namespace PDF {

namespace solid_fill_detail {

// A solid paint as FillSolid's arguments give it, without copies of the
// space and the colour.
struct PaintView
{
    const GState* gs;
    // The space and the colour are borrowed, so a view may live no longer than the arguments or
    // the SolidPaint it was built from.
    const ColorSpace& cs;
    const Common::ColorComponents& colour;
    double alpha;
    Int32 paint_kind;
    bool overprint;
};

PaintView ViewOf(const SolidPaint& paint)
{
    return {paint.gs, paint.cs, paint.colour, paint.alpha, paint.paint_kind, paint.overprint};
}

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
    // Only the resolved mask is looked at here. Clips still deferred on the stack have no effect
    // unless the caller resolved them first, as Paint does.
    AggScanlineStorage* mask = ctx.m_clip_stack.CurrentMask();
    if (!mask) {
        Unclipped(ctx, ren, ras, colour, aa);
        return;
    }
    if (aa)
        AggRenderClippedSolidAA(BoolAnd, *mask, ras, ctx.m_clip_row, ctx.m_shape_row, ctx.m_scanline, ren, colour,
                                ctx.mp_cancel);
    else
        AggRenderClippedSolidBin(BoolAnd, *mask, ras, ctx.m_clip_row, ctx.m_shape_row, ctx.m_scanline, ren, colour,
                                 ctx.mp_cancel);
}

bool CurrentElementTracked(const PageRenderContext& ctx)
{
    // The null and range tests come before the array read, so an id of -1, or one at or past the
    // count, counts as untracked.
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
    // An empty shape also leaves here, which keeps a 0 / 0 out of the division below, and a shape
    // wholly inside the mask is spared the second sweep.
    if (lost <= 0) return;
    AggScanlineStorage whole;
    ras.RenderToStorage(sl, whole);
    const double total = whole.CoverageArea();
    // With 30 of 120 units of coverage outside the mask the share is 0.25: a threshold of 0.2
    // marks the element, while one of 0.25 does not, as the comparison is strict.
    if (lost / total > ctx.m_fill.m_coverage_threshold) ctx.MarkElement(ctx.m_z_id, -2);
}

template <class Renderer>
void Paint(PageRenderContext& ctx, Renderer& ren, AggRasterizer& ras, const NColor& colour)
{
    // The row mode is chosen anew for each paint because set-up code, such as that of soft masks,
    // may have switched fast rows off since the last one. Flattener mode keeps them off.
    ctx.m_pixf.UpdateFastRowMode(!ctx.m_flattener_mode);
    ctx.m_pixf.m_element = ctx.m_z_id;
    ClipStack& clip = ctx.m_clip_stack;
    // Both tests are needed: a clip that is still deferred may not show in the current mask yet.
    if (!clip.CurrentMask() && clip.DeferredCount() == 0) {
        Unclipped(ctx, ren, ras, colour, ctx.m_anti_aliasing);
        return;
    }
    clip.ResolveDeferredClips();
    // The mask is read again after resolving, since the deferred clips may have produced or
    // replaced it.
    AggScanlineStorage* mask = clip.CurrentMask();
    if (mask && ctx.m_flattener_mode && CurrentElementTracked(ctx)) TestClipLoss(ctx, *mask, ras);
    Clipped(ctx, ren, ras, colour, ctx.m_anti_aliasing);
}

// Without separations, the plain conversion reads nothing but the space
// (through its implementation), the colour values, the coverage and the
// channel count; for one, three or four channels it writes the device
// colour's channels and coverage byte and sets the painting mode, nothing
// else. Values compare bit for bit.
bool RunColourApplies(const PageRenderContext& ctx, const PaintView& paint)
{
    const UInt32 n = ctx.m_pixf.m_num_channels;
    // A space without an implementation is refused because spaces are matched by that pointer, and
    // two null pointers would count as the same space.
    return ctx.m_run_colour.armed && (n == 1 || n == 3 || n == 4) && !ctx.m_pixf.KeepsSeparations() &&
           paint.cs.GetImpl() != nullptr;
}

bool SameValues(const Common::ColorComponents& a, const Common::ColorComponents& b)
{
    // A mismatch costs no more than a fresh conversion, so the test may be strict: 0.0 and -0.0
    // differ, as do equal values held in different storage. The max keeps a negative count from
    // becoming a huge size.
    if (a.IsHeap() != b.IsHeap() || a.GetCount() != b.GetCount()) return false;
    return std::memcmp(a.GetData(), b.GetData(), sizeof(double) * size_t(std::max(a.GetCount(), 0))) == 0;
}

bool TakeRunColour(PageRenderContext& ctx, const PaintView& paint)
{
    if (!RunColourApplies(ctx, paint)) return false;
    const PageRenderContext::RunColour& kept = ctx.m_run_colour;
    const UInt32 n = ctx.m_pixf.m_num_channels;
    // Overprint and paint kind are left out of the match, as this path converts with overprint off
    // and without separations the kind has no influence.
    if (!kept.valid || kept.cs.GetImpl() != paint.cs.GetImpl() || kept.channels != n ||
        std::memcmp(&kept.alpha, &paint.alpha, sizeof(double)) != 0 || !SameValues(kept.colour, paint.colour))
        return false;
    // The coverage byte follows the channels, hence n + 1: three channels copy four bytes.
    std::memcpy(ctx.m_device_color.Data(), kept.bytes, n + 1);
    // The mode has to be restored with the bytes, because the end of the previous fill set it back
    // to normal.
    ctx.m_pixf.m_paint_mode = kept.paint_mode;
    return true;
}

void KeepRunColour(PageRenderContext& ctx, const PaintView& paint)
{
    if (!RunColourApplies(ctx, paint)) return;
    PageRenderContext::RunColour& kept = ctx.m_run_colour;
    const UInt32 n = ctx.m_pixf.m_num_channels;
    // The record is invalid while it is rewritten. If copying the space or the colour throws, no
    // later fill can pair the new key with the old bytes.
    kept.valid = false;
    if (kept.cs.GetImpl() != paint.cs.GetImpl()) kept.cs = paint.cs;
    kept.colour = paint.colour;
    kept.alpha = paint.alpha;
    kept.channels = n;
    kept.paint_mode = ctx.m_pixf.m_paint_mode;
    std::memcpy(kept.bytes, ctx.m_device_color.Data(), n + 1);
    kept.valid = true;
}

template <class Renderer>
void FillSingleClip(PageRenderContext& ctx, Renderer& ren, AggRasterizer& ras, const PaintView& paint)
{
    PixFmt& pixf = ctx.m_pixf;
    // Declared before any paint state is set, so the state is cleared after painting and also when
    // the conversion or the sweep throws.
    FillPaintReset reset(ctx);
    Common::ColorComponents scratch;
    NColor& device = ctx.m_device_color;
    if (paint.gs && pixf.KeepsSeparations()) {
        pixf.m_overprint = paint.overprint;
        pixf.m_separate_alpha = paint.gs->GetOverprintMode() == 1;
        Common::ColorComponents process;
        Int32 count = 0;
        if (pixf.SpotColorantCount(paint.cs) > 0) {
            SetUpContextFillPaint(ctx, paint.cs, &paint.colour, &process, &count);
            // The pixel writers reach the channels through the colorant
            // mapping.
            pixf.SetupColorantMapping(paint.cs);
        }
        // A count still at 0 passes null for both the process colour and the count, so the
        // conversion is not handed an unfilled process colour.
        pixf.ConvertColor(paint.cs, paint.colour, scratch, device.Data(), paint.overprint, paint.alpha,
                          paint.paint_kind, count ? &process : nullptr, count ? &count : nullptr);
    } else {
        pixf.m_overprint = false;
        pixf.m_separate_alpha = false;
        if (!TakeRunColour(ctx, paint)) {
            pixf.ConvertColor(paint.cs, paint.colour, scratch, device.Data(), false, paint.alpha, paint.paint_kind,
                              nullptr, nullptr);
            KeepRunColour(ctx, paint);
        }
    }
    Paint(ctx, ren, ras, device);
}

}  // namespace solid_fill_detail

void SetUpContextFillPaint(PageRenderContext& ctx, const ColorSpace& cs, const Common::ColorComponents* colour,
                           Common::ColorComponents* process, Int32* count)
{
    PixFmt& pixf = ctx.m_pixf;
    // Without planes the outputs stay untouched, so callers must initialise them, as
    // FillSingleClip does with a count of 0.
    if (!pixf.m_planes) return;
    SeparationOutput& out = ctx.m_separations;
    out.list = pixf.m_planes;
    out.width = pixf.m_rbuf ? UInt32(pixf.m_rbuf->width) : 0;
    out.height = pixf.m_rbuf ? UInt32(pixf.m_rbuf->height) : 0;
    out.pixel_size = pixf.m_pix_width;
    SetUpFillPaint(out, cs, colour, process, count);
}

void SetUpSpanOverprint(PageRenderContext& ctx, const ColorSpace* cs, bool overprint, const GState* gs,
                        Int32 paint_kind)
{
    PixFmt& pixf = ctx.m_pixf;
    if (!cs || cs->IsEmpty() || !pixf.KeepsSeparations()) {
        // This early return clears the overprint flag alone; the painting mode and the spot count
        // stay as they were.
        pixf.m_overprint = false;
        return;
    }
    pixf.m_overprint = overprint;
    pixf.m_separate_alpha = gs && gs->GetOverprintMode() == 1;
    const Int32 n = pixf.SpotColorantCount(*cs);
    // Spot colorants take precedence: they select the spot mode with or without overprint. A space
    // without them changes the mode only when overprinting.
    if (n > 0) {
        SetUpContextFillPaint(ctx, *cs, nullptr, nullptr, nullptr);
        pixf.SetupColorantMapping(*cs);
        pixf.m_paint_mode = PixFmt::e_paint_spot;
        pixf.m_spot_count = n;
    } else if (overprint) {
        pixf.m_paint_mode = pixf.SelectOverprintMode(*cs, paint_kind);
    }
}

// The old armed state is saved before the body sets it, so scopes can nest. A nested scope
// discards the outer one's kept colour, and the next fill simply converts again.
RunColourScope::RunColourScope(PageRenderContext& ctx) : m_ctx(ctx), m_was_armed(ctx.m_run_colour.armed)
{
    m_ctx.m_run_colour.armed = true;
    m_ctx.m_run_colour.valid = false;
}

RunColourScope::~RunColourScope()
{
    PageRenderContext::RunColour& kept = m_ctx.m_run_colour;
    kept.armed = m_was_armed;
    kept.valid = false;
    // Clearing the valid flag would already stop reuse; assigning an empty space also drops the
    // context's copy when the run ends.
    kept.cs = ColorSpace();
}

FillPaintReset::~FillPaintReset()
{
    PixFmt& pixf = m_ctx.m_pixf;
    // SetUpSpanOverprint leaves the mode alone for a plain paint, so a mode left over from an
    // earlier paint would otherwise carry into it.
    pixf.m_overprint = false;
    pixf.m_separate_alpha = false;
    pixf.m_paint_mode = PixFmt::e_paint_normal;
    pixf.m_spot_count = -1;
    ClearPaintChannels(m_ctx.m_separations.table);
}

void RenderSolidScanlinesAA(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const NColor& colour)
{
    // The clip stack is not consulted and the context's anti-aliasing setting is ignored; the
    // context only lends its scanline.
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
    // Takes a colour already in device channels. The caller sets the overprint state and painting
    // mode beforehand and clears them afterwards, as nothing on this path does.
    solid_fill_detail::Paint(ctx, ren, ras, colour);
}

void PaintSolidCoverage(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const NColor& colour)
{
    solid_fill_detail::Paint(ctx, ren, ras, colour);
}

void FillSolidSingleClip(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const SolidPaint& paint)
{
    solid_fill_detail::FillSingleClip(ctx, ren, ras, solid_fill_detail::ViewOf(paint));
}

void FillSolidSingleClip(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const SolidPaint& paint)
{
    solid_fill_detail::FillSingleClip(ctx, ren, ras, solid_fill_detail::ViewOf(paint));
}

void FillSolid(PageRenderContext& ctx, const ColorSpace& cs, const Common::ColorComponents& colour, bool overprint,
               const GState* gs, AggRasterizer* ras, double alpha)
{
    // Alpha is held within 0 to 1: -0.2 gives 0 and 1.7 gives 1. A NaN fails the comparison and
    // paints opaque.
    const solid_fill_detail::PaintView paint{
        gs, cs, colour, alpha < 1 ? std::max(alpha, 0.0) : 1.0, SolidPaint::kDefaultPaintKind, overprint};
    // With a null ras, the context's own rasterizer must already hold the shape.
    AggRasterizer& coverage = ras ? *ras : ctx.m_ras;
    if (ctx.m_multi_clip)
        solid_fill_detail::FillSingleClip(ctx, ctx.m_multi_clip_renderer, coverage, paint);
    else
        solid_fill_detail::FillSingleClip(ctx, ctx.m_base_renderer, coverage, paint);
}

}}  // namespace kzr::PDF
