#pragma once
// Solid-colour scanline rendering: the coverage of a rasteriser (or of any
// source of packed rows, as AggCombineShapes.h describes them) painted in
// one colour through a renderer's clip boxes.
//
// A pixel with coverage c is painted by PixFmt::BlendPixel, or, in the pixel
// format's fast copy mode, copied when the colour is opaque and c is 255 and
// blended by the plain path otherwise. A run is painted once per clip box
// that holds its row, cut to the box (boxes are inclusive).
//
// The anti-aliased renderers sweep the source into the packed scanline; the
// bi-level renderer sweeps the rasteriser's cells itself and paints every
// pixel whose coverage is not 0 after the gamma table at full coverage.
// Nothing is reported; an empty source paints nothing and leaves the
// scanline untouched.

#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RendererBase.h"

namespace kzr { namespace PDF {

class AggRasterizer;
class AggScanlineBin;

// One packed row painted through the renderer's box or boxes.
void AggRenderScanlineAASolid(const AggScanlineP8& sl, RendererBase& ren, const NColor& colour);
void AggRenderScanlineAASolid(const AggScanlineP8& sl, RendererMClip& ren, const NColor& colour);
// One bi-level row, at full coverage.
void AggRenderScanlineBinSolid(const AggScanlineBin& sl, RendererMClip& ren, const NColor& colour);

// Every row of the source. Source: RewindScanlines, MinX, MaxX and
// SweepScanline(AggScanlineP8&), as the rasteriser and the scanline storage
// offer them.
template <class Source, class Renderer>
void AggRenderScanlinesAASolid(Source& ras, AggScanlineP8& sl, Renderer& ren, const NColor& colour)
{
    if (!ras.RewindScanlines()) return;
    const NColor c = colour;
    sl.Reset(ras.MinX(), ras.MaxX());
    while (ras.SweepScanline(sl)) AggRenderScanlineAASolid(sl, ren, c);
}

// The aliased fill: rows from the rasteriser's scan row to its max y; its
// scan row ends past the last row.
void AggRenderScanlinesBinSolid(AggRasterizer& ras, AggScanlineBin& sl, RendererMClip& ren, const NColor& colour);

}}  // namespace kzr::PDF
