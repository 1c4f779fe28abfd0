#pragma once
// The fills of shadings: the shape held by a rasteriser painted through a
// span generator (function-based, axial, radial), in one colour (shading kinds the
// renderer does not know), or one Gouraud-shaded triangle.
//
// Each fill sets up overprint and the spot plates of the paint when the
// pixel format paints separations (not into a soft mask or a knockout
// layer) and a spot colour space is given, then paints the rows directly
// or, when the clip stack holds coverage or deferred clips, their
// intersection with the clip, anti-aliased or aliased by the context's
// switch. The overprint state, the painting mode, the spot count and the
// channel table are reset on every exit. With check_cancel (always for
// the gouraud fill) a set cancel flag stops after the current row.
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/NColor.h"

namespace kzr { namespace PDF {

class AggRasterizer;
class AggSpanGouraud;
class ColorSpace;
class GState;
class PageRenderContext;
class RendererBase;
struct AxialShadingSpanGen;
struct FunctionShadingSpanGen;
struct RadialShadingSpanGen;

// ras_ctx (null: ctx) is the context whose rasteriser holds the shape.
void FillAxialShading(PageRenderContext& ctx, AxialShadingSpanGen& gen, bool check_cancel, bool overprint,
                      const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx);
void FillRadialShading(PageRenderContext& ctx, RadialShadingSpanGen& gen, bool check_cancel, bool overprint,
                       const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx);
void FillFunctionShading(PageRenderContext& ctx, FunctionShadingSpanGen& gen, bool check_cancel, bool overprint,
                         const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx);
void FillShadingSolid(PageRenderContext& ctx, const NColor& colour, bool check_cancel, bool overprint,
                      const GState* gs, const ColorSpace* spot_cs, Int32 paint_kind, PageRenderContext* ras_ctx);
// One triangle in ras, gen prepared; overprint from the graphics state (both
// it and spot_cs are needed for overprint).
void FillGouraudTriangle(PageRenderContext& ctx, AggRasterizer& ras, RendererBase& ren, AggSpanGouraud& gen,
                         const ColorSpace* spot_cs, const GState* gs);

}}  // namespace kzr::PDF
