#pragma once
// RenderShading: paints one shading of any kind into a page render context,
// for the "sh" operator (the whole clip, no background), for shading
// patterns (the shape already in the rasteriser, with the background) and
// for callers that turn a shading into an image.
#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/NColor.h"

namespace kzr::PDF {

class ColorSpace;
class GState;
class PageRenderContext;
class Shading;

// matrix maps shading space to device space. background (may be null: no
// background) is already converted to device colour. paint_whole_clip set:
// the area is the current clip; clear: the shape the caller left in the
// rasteriser of ras_ctx (null: ctx). overprint is the paint's fill overprint
// flag; gs and spot_cs (may be null) set up overprint and spot plates.
// Leaves the clip stack, the path hinter and the coverage table as found.
// Failures of mesh shadings go to the error callback, but for running out
// of memory or room; others propagate.
void RenderShading(PageRenderContext& ctx, const Shading& shading, const Common::Matrix2D& matrix,
                   const NColor* background, bool paint_whole_clip, bool overprint, const GState* gs,
                   const ColorSpace* spot_cs, PageRenderContext* ras_ctx);

}  // namespace kzr::PDF
