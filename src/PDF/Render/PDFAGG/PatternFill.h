#pragma once
// Pattern fills: coverage already loaded into a rasteriser (a path's fill or
// stroke, a glyph, an image mask's quadrilateral) painted with a tiling or
// shading pattern, and the span fills that paint a coverage from a bitmap
// through the clip stack (also used to composite group layers).
//
// A tiling pattern is drawn into a cell bitmap at device resolution (its
// content read through the element reader's pattern level into a copy of
// the page's context) and repeated over the coverage by a wrapping bilinear
// span generator; a pattern whose step passes the output, or whose matrix
// cannot be split, is drawn once at output size and copied pixel for pixel.
//
// What it trusts: nothing of the pattern. Steps and boxes that are zero,
// not finite or below a hundredth of a pixel paint nothing; the copies of
// one cell and the cells of a direct rendering are bounded by
// kMaxPatternCells (a direct rendering past it fails "too many cells in
// pattern", a cell whose box overlaps too many of its copies is cut to one
// step); patterns inside patterns share one count of copies
// (kMaxPatternWork, past it the copies stop with one error) and one budget
// of cell memory (kMaxPatternCellBytes, past it a cell fails "pattern cells
// need too much memory"); a pattern that paints with itself meets an empty
// level of the reader, as any content loop does. Bitmap span sources read no byte outside
// their bitmap: pixels outside it are transparent. Failures are
// kzr::Common::Exception reports; pushed clip levels, reader levels and the
// pattern's context are undone however the fill ends.
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

class AggRasterizer;
class ColorSpace;
class Element;
class GState;
class PageRenderContext;
class PlaneList;

// Cells of one direct rendering, and copies of the pattern box drawn into
// one repeated cell (compared as floating-point products).
constexpr double kMaxPatternCells = 65536;
// Bytes of the cells of patterns drawn inside one another at one time
// (the cell of a direct rendering is as large as the output).
constexpr UInt64 kMaxPatternCellBytes = UInt64(1) << 30;
// Copies of pattern content drawn under one outermost pattern fill, the
// copies of patterns inside patterns included (nesting multiplies them):
// as many as one direct rendering may draw.
constexpr UInt64 kMaxPatternWork = 65536;

// Copies the pixels of a bitmap: page pixel (x, y) takes bitmap pixel
// (x + x_offset, y + y_offset), its components and (with has_alpha) the
// alpha byte behind them, pixel_size bytes a pixel; a pixel outside the
// bitmap is transparent (all bytes 0). Without alpha the alpha byte is 255.
struct BitmapSpanSource {
    Int32 x_offset = 0;
    Int32 y_offset = 0;
    Int32 components = 3;
    bool has_alpha = true;
    Int32 pixel_size = 4;
    // Borrowed; row 0 is the first row in memory.
    RenderingBuffer bitmap;

    void Generate(NColor* colours, Int32 x, Int32 y, UInt32 len) const;
    // A pixel's record depends on that pixel alone.
    static constexpr bool kPerPixel = true;
};

// The separation planes that a nested render collected, under the alpha of
// its bitmap (each plane one byte a pixel, the bitmap's size): records of
// the planes' bytes with the alpha at byte (plane count); transparent
// outside the bitmap.
struct SeparationBitmapSpanSource {
    Int32 x_offset = 0;
    Int32 y_offset = 0;
    Int32 pixel_size = 4;
    Int32 alpha_offset = 3;
    RenderingBuffer bitmap;
    // Borrowed.
    const PlaneList* planes = nullptr;

    void Generate(NColor* colours, Int32 x, Int32 y, UInt32 len) const;
};

// Paints the coverage in ras (null: the context's rasteriser) with source
// through the context's clip stack and its renderer (the box-list one while
// the render is limited to a region). With a colour space, while the pixel
// format paints separations, the overprint and separation set-up of that
// space and paint kind is made first; the paint state goes back to plain
// painting when the fill ends, also when it throws. With honour_cancel the
// painting stops after the row during which the cancel flag was raised.
void FillCoverage(PageRenderContext& ctx, const BitmapSpanSource& source, bool honour_cancel, bool overprint,
                  const GState* gs, const ColorSpace* cs, Int32 paint_kind, AggRasterizer* ras);

// Paints the coverage in ras (null: the context's rasteriser) with the fill
// (fill true) or stroke pattern of the element's graphics state. page_mtx
// maps the content's default user space to device pixels. A pattern that
// cannot be drawn paints nothing. While the page keeps separations, the
// spot plates that the cell's content collected are painted onto the
// page's plates (channels made by name), overprinting, after the cell's
// colour.
void FillWithPattern(PageRenderContext& ctx, Element& element, bool fill, const Common::Matrix2D& page_mtx,
                     AggRasterizer* ras);

}  // namespace kzr::PDF
