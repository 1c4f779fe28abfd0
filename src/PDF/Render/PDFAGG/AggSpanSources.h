#pragma once
// The span sources of shadings, bitmap copies and separation passes, the
// render-one-scanline steps on the list-of-boxes renderer, and the renderer
// functor through which the combine-shapes driver paints with them.
//
// Sources (Generate(records, x, y, len) fills the records of pixels x ..
// x + len - 1 of row y):
// - AggSpanGouraud (AggSpanGouraud.h): a Gouraud-shaded triangle; it is
//   prepared once before its first row.
// - AggSpanSolid: one colour, all 33 bytes of the record.
// - OffsetCopySpan: the pixels of a finished bitmap (a rendered pattern
//   cell, content rendered on its own) at a whole-pixel offset.
// - SeparationPlanesSpan: the separation planes of such a bitmap under its
//   alpha (ScanlineSubtractiveRow).
// The offset sources read no pixel outside what the owner chooses: the
// offsets and the painted area keep every read inside the bitmap.
//
// The steps on RendererBase are those of AggRenderScanlinesSpan.h and
// ImageScanlineRenderers.h; the ones here paint every run once per box of a
// RendererMClip that holds the row (the renderer's own box when the list is
// empty). Nothing is reported.

#include <cstdint>
#include <type_traits>

#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggSpanGouraud.h"
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/ScanlineSubtractive.h"

namespace kzr { namespace PDF {

struct AggSpanSolid
{
    NColor colour;

    void Generate(NColor* colours, int32_t, int32_t, uint32_t len) const
    {
        for (uint32_t i = 0; i < len; ++i) colours[i] = colour;
    }
};

// Page pixel (x, y) takes source pixel (x + dx, y + dy): its n channel
// bytes (n of 1, 3 or 4; for another n none of them) and its alpha at byte
// n, step bytes a pixel. No other byte of the record is written.
struct OffsetCopySpan
{
    int32_t dx = 0, dy = 0;
    int32_t n = 3;
    int32_t step = 4;
    bool has_alpha = true;  // the owner's: the pixels carry alpha after the channels
    const RenderingBuffer* source = nullptr;

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len) const
    {
        // The row offset in 64 bits, the column offset in 32.
        const UInt8* p = source->row0 + int64_t(int32_t(uint32_t(y) + uint32_t(dy))) * source->stride +
                         int32_t((uint32_t(x) + uint32_t(dx)) * uint32_t(step));
        const int32_t k = n;
        for (uint32_t i = 0; i < len; ++i, p += step) {
            UInt8* c = colours[i].Data();
            if (k == 4) {
                c[3] = p[3];
                c[2] = p[2];
                c[1] = p[1];
                c[0] = p[0];
            } else if (k == 3) {
                c[2] = p[2];
                c[1] = p[1];
                c[0] = p[0];
            } else if (k == 1) {
                c[0] = p[0];
            }
            c[k] = p[k];
        }
    }
};

// The records are the planes' bytes under the bitmap's alpha, the alpha at
// byte (plane count).
struct SeparationPlanesSpan
{
    SubtractiveSpanSource planes;

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len) const
    {
        static_assert(sizeof(SubtractiveItem) == sizeof(NColor), "both are records of 33 bytes");
        ScanlineSubtractiveRow(planes, reinterpret_cast<SubtractiveItem*>(colours), x, y, int32_t(len));
    }
};

namespace agg_span_sources_detail {

template <bool kCovers, class Source>
void RenderScanlineMClip(const AggScanlineP8& sl, RendererMClip& ren, AggSpanAllocator& alloc, Source& source)
{
    const int32_t y = sl.y();
    unsigned n = sl.num_spans();
    for (auto span = sl.begin(); n; --n, ++span) {
        const uint32_t len = span->len < 0 ? uint32_t(-int64_t(span->len)) : uint32_t(span->len);
        NColor* colours = alloc.Allocate(len);
        source.Generate(colours, span->x, y, len);
        if constexpr (kCovers)
            ren.BlendColorHSpan(span->x, y, int32_t(len), colours, span->len > 0 ? span->covers : nullptr,
                                *span->covers);
        else
            ren.BlendColorHSpanOneCover(span->x, y, int32_t(len), colours, 255);
    }
}

}  // namespace agg_span_sources_detail

// One row with its covers through every box of the list.
template <class Source>
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererMClip& ren, AggSpanAllocator& alloc, Source& source)
{
    agg_span_sources_detail::RenderScanlineMClip<true>(sl, ren, alloc, source);
}

// One row at full cover, whatever its covers, through every box.
template <class Source>
void AggRenderScanlineBin(const AggScanlineP8& sl, RendererMClip& ren, AggSpanAllocator& alloc, Source& source)
{
    agg_span_sources_detail::RenderScanlineMClip<false>(sl, ren, alloc, source);
}

// The renderer functor of the combine-shapes driver: renderer (RendererBase
// or RendererMClip), span buffer and source, borrowed for one fill. Its
// Prepare prepares a Gouraud triangle and does nothing for the other
// sources; Render paints a row with the covers or at full cover.
template <class Renderer, class Source, bool kAntiAliased>
class AggScanlineRenderer
{
public:
    AggScanlineRenderer(Renderer& ren, AggSpanAllocator& alloc, Source& source)
        : m_ren(ren), m_alloc(alloc), m_source(source)
    {
    }

    void Prepare()
    {
        if constexpr (std::is_same_v<Source, AggSpanGouraud>) m_source.Prepare();
    }
    void Render(const AggScanlineP8& sl)
    {
        if constexpr (kAntiAliased)
            AggRenderScanlineAA(sl, m_ren, m_alloc, m_source);
        else
            AggRenderScanlineBin(sl, m_ren, m_alloc, m_source);
    }

    Renderer& GetRenderer() { return m_ren; }
    Source& GetSource() { return m_source; }

private:
    Renderer& m_ren;
    AggSpanAllocator& m_alloc;
    Source& m_source;
};

}}  // namespace kzr::PDF
