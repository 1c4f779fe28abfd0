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

#include <cstdint>

#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RendererBase.h"

namespace kzr { namespace PDF {

class AggRasterizer;
class AggScanlineBin;
class AggScanlineStorage;

// One packed row painted through the renderer's box or boxes.
void AggRenderScanlineAASolid(const AggScanlineP8& sl, RendererBase& ren, const NColor& colour);
void AggRenderScanlineAASolid(const AggScanlineP8& sl, RendererMClip& ren, const NColor& colour);
// One bi-level row, at full coverage.
void AggRenderScanlineBinSolid(const AggScanlineBin& sl, RendererBase& ren, const NColor& colour);
void AggRenderScanlineBinSolid(const AggScanlineBin& sl, RendererMClip& ren, const NColor& colour);
// One packed row without anti-aliasing: solid runs at full coverage whatever
// their cover, pixels of cover runs at full coverage unless their cover is 0.
void AggRenderScanlineBinSolid(const AggScanlineP8& sl, RendererBase& ren, const NColor& colour);
void AggRenderScanlineBinSolid(const AggScanlineP8& sl, RendererMClip& ren, const NColor& colour);

// A target of the combine-shapes driver (AggCombineShapes.h) that paints
// every row it is given in one colour, anti-aliased or not. It holds the
// renderer by reference and the colour by value, for one fill.
template <class Renderer, bool kAntiAliased>
class AggSolidScanlineRenderer
{
public:
    AggSolidScanlineRenderer(Renderer& ren, const NColor& colour) : m_ren(ren), m_colour(colour) {}

    void Prepare() {}
    void Render(const AggScanlineP8& sl)
    {
        if constexpr (kAntiAliased)
            AggRenderScanlineAASolid(sl, m_ren, m_colour);
        else
            AggRenderScanlineBinSolid(sl, m_ren, m_colour);
    }

private:
    Renderer& m_ren;
    NColor m_colour;
};

// The clipped solid fills: the clip's coverage (first source; the
// intersection seeks it) combined with the rasteriser's (second) by op, an
// AggBoolOp (the fills pass BoolAnd; any other code paints nothing), every
// result row painted in colour. The cancel flag (or null) is read after each
// row step; the rows painted before it was set stay. The scanlines belong to
// the caller; the clip's read cursor and the rasteriser's scan row end
// wherever the run stopped.
void AggRenderClippedSolidAA(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                             AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererBase& ren, const NColor& colour,
                             const uint8_t* cancel);
void AggRenderClippedSolidAA(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                             AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererMClip& ren, const NColor& colour,
                             const uint8_t* cancel);
void AggRenderClippedSolidBin(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                              AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererBase& ren, const NColor& colour,
                              const uint8_t* cancel);
void AggRenderClippedSolidBin(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                              AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererMClip& ren, const NColor& colour,
                              const uint8_t* cancel);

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

// The same for the rasteriser, its rows swept in one call.
void AggRenderScanlinesAASolid(AggRasterizer& ras, AggScanlineP8& sl, RendererBase& ren, const NColor& colour);
void AggRenderScanlinesAASolid(AggRasterizer& ras, AggScanlineP8& sl, RendererMClip& ren, const NColor& colour);

// The aliased fill: rows from the rasteriser's scan row to its max y; its
// scan row ends past the last row.
void AggRenderScanlinesBinSolid(AggRasterizer& ras, AggScanlineBin& sl, RendererBase& ren, const NColor& colour);
void AggRenderScanlinesBinSolid(AggRasterizer& ras, AggScanlineBin& sl, RendererMClip& ren, const NColor& colour);

}}  // namespace kzr::PDF
