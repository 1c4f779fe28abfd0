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

#include "PDF/Render/PDFAGG/NColor.h"

namespace kzr { namespace PDF {

class AggRasterizer;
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

}}  // namespace kzr::PDF
