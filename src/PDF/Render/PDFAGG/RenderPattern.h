#pragma once
// The cell of a tiling pattern: the pattern's content drawn at device
// resolution, through the element reader's pattern level, into a copy of
// the page's context. A cell that can repeat holds one step of the pattern
// (every copy of the pattern box that reaches into it, clipped to it); one
// whose step passes the output, or whose matrix cannot be split into a scale
// and a remainder, holds every copy that can touch the element, drawn once
// at output size.
//
// What it trusts: nothing of the pattern. Zero, tiny (below a hundredth of
// a pixel) and undefined steps or boxes give no cell; the copies drawn into
// one repeated cell are bounded by kMaxPatternCells (past it each copy is
// cut to its own step, with a warning), and a direct rendering of
// kMaxPatternCells cells or more fails with "too many cells in pattern".
// Every reader level, render transform and clip level a cell opens is closed
// again, also when drawing throws.
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

class Element;
class PageRenderContext;

// Draws the cell of the element's fill (fill true) or stroke tiling
// pattern into ctx's pattern cell buffer (ctx.mp_paint), drawing through
// pattern_ctx, a copy of ctx made by the caller. page_mtx maps the content's
// default user space to device pixels. On success cell describes the
// bitmap (pixels of ctx's format), cell_mtx (the identity on entry) is
// followed by the map from cell pixels to device pixels, repeat tells
// whether the cell repeats (else it covers the output and is painted as it
// is), step_x and step_y give the steps in device pixels (the output size
// when not repeating), and shape holds the cell's shape when ctx draws a
// shape plane. False when nothing is to be painted (a shading pattern among
// them).
bool GenerateTilingPattern(PageRenderContext& ctx, Element& element, bool fill, BitmapDescription& cell,
                           const Common::Matrix2D& page_mtx, AggTransAffine& cell_mtx, bool& repeat, double& step_x,
                           double& step_y, PageRenderContext& pattern_ctx, std::vector<UInt8>& shape);

}  // namespace kzr::PDF
