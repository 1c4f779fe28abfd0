#pragma once
// The solid fills of a page render context: coverage that a fill, stroke or
// glyph set-up loaded into a rasteriser, painted in one device colour (the
// colour already converted for the pixel format) through the context's clip
// stack, anti-aliased or bi-level by the context's switch.
//
// Without a mask or deferred clips on the clip stack the rasteriser's rows
// are painted directly; otherwise the deferred clips are rasterised first
// and the intersection of the rasteriser's coverage with the mask is painted,
// row by row, stopping between rows when the context's cancel flag is set.
// The rows painted before it stay. Nothing is reported.
//
// The renderer is the context's plain renderer (one clip box) or its
// renderer with a list of clip boxes; both must be bound to the context's
// pixel format. The rasteriser's scan row and the mask's read cursor end
// wherever painting stopped.

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/NColor.h"

namespace kzr { namespace PDF {

class AggRasterizer;
class GState;
class PageRenderContext;
class RendererBase;
class RendererMClip;

// Every row of ras, with no clip mask.
void RenderSolidScanlinesAA(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const NColor& colour);
void RenderSolidScanlinesAA(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const NColor& colour);
void RenderSolidScanlinesBilevel(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras,
                                 const NColor& colour);
void RenderSolidScanlinesBilevel(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras,
                                 const NColor& colour);

// The rows of ras inside the clip stack's current mask (the deferred clips
// must have been resolved); with no mask, the unclipped rows.
void RenderSolidClippedAA(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const NColor& colour);
void RenderSolidClippedAA(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const NColor& colour);
void RenderSolidClippedBilevel(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras,
                               const NColor& colour);
void RenderSolidClippedBilevel(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras,
                               const NColor& colour);

// The painting of a solid fill after its colour is set up: the pixel
// format's fast copy mode (never in the flattener mode) and element id (the
// context's current z-id), then the clip choice above. In the flattener mode
// a tracked element (state 1) whose coverage loses more than the coverage
// threshold's share of its area to the mask is marked -2 before painting.
void PaintSolidCoverage(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const NColor& colour);
void PaintSolidCoverage(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const NColor& colour);

// Puts the paint fields a fill leaves in the pixel format back to plain
// painting when it goes (also when the fill throws): no overprint, normal
// painting mode, no spot count, an empty channel table.
class FillPaintReset
{
public:
    explicit FillPaintReset(PageRenderContext& ctx) : m_ctx(ctx) {}
    ~FillPaintReset();
    FillPaintReset(const FillPaintReset&) = delete;
    FillPaintReset& operator=(const FillPaintReset&) = delete;

private:
    PageRenderContext& m_ctx;
};

// The separation set-up of a fill in cs (SetUpFillPaint) on the context's
// separation output over the pixel format's plane list; without a plane
// list only the process channels of the pixel can be marked and nothing is
// set up.
void SetUpContextFillPaint(PageRenderContext& ctx, const ColorSpace& cs, const Common::ColorComponents* colour,
                           Common::ColorComponents* process, Int32* count);

// The overprint and separation set-up of a fill whose colours come from a
// span source (shadings, pattern cells, bitmaps) in cs: while the pixel
// format paints separations (not into a soft mask or a knockout layer), the
// paint's overprint and the graphics state's overprint mode (gs may be
// null), then for a space of spot colorants its channels, colorant mapping
// and spot painting, else with overprint the overprint painting mode of cs
// and paint_kind. Without cs, or while no separations are painted, no
// overprint. FillPaintReset undoes it.
void SetUpSpanOverprint(PageRenderContext& ctx, const ColorSpace* cs, bool overprint, const GState* gs,
                        Int32 paint_kind);

// The paint of one solid fill. Without a graphics state (drawing outside a
// page) there is no overprint and no separation output.
struct SolidPaint
{
    static constexpr Int32 kDefaultPaintKind = 3;

    const GState* gs = nullptr;
    ColorSpace cs;
    Common::ColorComponents colour;
    double alpha = 1.0;  // the conversion's coverage, 0..1
    Int32 paint_kind = kDefaultPaintKind;
    bool overprint = false;
};

// A solid fill whose colour is set up here: with a graphics state, while
// the pixel format paints separations (not into a soft mask or a knockout
// layer), the pixel format takes the paint's overprint and the graphics
// state's overprint mode, a Separation or DeviceN colour finds or makes its
// channels in the pixel format's plane list and the conversion gets the
// process values; otherwise the colour is converted without overprint.
// The colour lands in the context's device colour and is painted as
// PaintSolidCoverage does. The overprint fields, the painting mode, the
// spot count and the channel table are reset when the fill ends, also when
// it throws.
void FillSolidSingleClip(PageRenderContext& ctx, RendererBase& ren, AggRasterizer& ras, const SolidPaint& paint);
void FillSolidSingleClip(PageRenderContext& ctx, RendererMClip& ren, AggRasterizer& ras, const SolidPaint& paint);

// While it lives, a plain solid fill (no separations painted) whose space,
// colour values, coverage and channel count are those of the fill before
// it takes that fill's device colour instead of converting again: the
// glyphs of a text run share their paint. Nested scopes start afresh and
// leave nothing kept to the outer one.
class RunColourScope
{
public:
    explicit RunColourScope(PageRenderContext& ctx);
    ~RunColourScope();
    RunColourScope(const RunColourScope&) = delete;
    RunColourScope& operator=(const RunColourScope&) = delete;

private:
    PageRenderContext& m_ctx;
    bool m_was_armed;
};

// FillSolidSingleClip of the coverage in ras (null: the context's
// rasteriser) through the context's renderer (the box-list one while the
// rendering is limited to a region). The alpha is held to 0..1; 1 when it
// is not a number.
void FillSolid(PageRenderContext& ctx, const ColorSpace& cs, const Common::ColorComponents& colour, bool overprint,
               const GState* gs, AggRasterizer* ras, double alpha);

}}  // namespace kzr::PDF
