#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"

#include <algorithm>
#include <cstring>

#include "Common/PlatformInfo.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineBin.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/PlainBlendLanes.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/RendererPixelRule.h"

namespace kzr { namespace PDF {

namespace agg_solid_detail {

constexpr int32_t kPrefetchRows = 2;

inline void PrefetchForWrite(const UInt8* p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p, 1, 3);
#else
    (void)p;
#endif
}

inline void PaintPixel(PixFmt& pf, UInt8* p, const NColor& c, UInt8 cover) { RendererPaintPixel(pf, p, c, cover); }

// The runs below paint every pixel as RendererPaintPixel does, in the same
// order, with the route (full blend, copy, plain blend, nothing) chosen once
// per run rather than per pixel: the pixel format's fields and the colour's
// alpha stay the same through a run.

void PaintCovers(PixFmt& pf, int32_t x, int32_t y, int32_t len, const UInt8* covers, const NColor& c)
{
    // A cover run reads its pixels, and a fill's edge on the next rows is
    // mostly near this one: asking for them now hides part of the miss.
    const RenderingBuffer& rb = *pf.m_rbuf;
    if (y + kPrefetchRows < rb.height) PrefetchForWrite(rb.RowPtr(y + kPrefetchRows) + int64_t(x) * pf.m_pix_width);
    if (pf.m_fast_copy == 0) return pf.BlendSpan(x, y, len, &c, 0, covers, 0);
    pf.BlendPlainRun(x, y, len, c.Data(), covers, 0);
}

// Whether BlendPlainRun takes the plain blend of 4-byte pixels for the
// colour, which is not clear.
bool PaintsPlain4(const PixFmt& pf, const NColor& c)
{
    return pf.m_fast_copy != 0 && pf.m_num_channels == 3 && pf.m_blend == BlendPixSrcOver3 && c[3] != 0;
}

// One pixel of cover cv as BlendPlainRun paints it where PaintsPlain4 holds:
// a lone cell, the usual cover run along the edges of strokes and small
// shapes, without a run's set-up. over(p, cv) blends the colour, whose
// alpha byte is alpha, into the pixel at p.
template <class Over>
inline void PaintCell(PixFmt& pf, int32_t x, int32_t y, UInt32 cv, UInt32 alpha, Over over)
{
    const RenderingBuffer& rb = *pf.m_rbuf;
    rb.MarkInk(x, y, 1);
    if (cv == 0) return;
    over(rb.RowPtr(y) + int64_t(x) * pf.m_pix_width, cv);
    if (cv != 255 || alpha != 255) pf.m_mask_value = 255;
}

#if defined(__SSE2__)
// A cover run of a plain 4-byte Normal fill where the SIMD level allows, as
// BlendPlainRun paints it, without its call and set-up.
inline void PaintCoversLanes(PixFmt& pf, int32_t x, int32_t y, int32_t len, const UInt8* covers, __m128i colour,
                             UInt32 alpha)
{
    const RenderingBuffer& rb = *pf.m_rbuf;
    if (y + kPrefetchRows < rb.height) PrefetchForWrite(rb.RowPtr(y + kPrefetchRows) + int64_t(x) * pf.m_pix_width);
    rb.MarkInk(x, y, len);
    Rast::PlainCoversLanes(rb.RowPtr(y) + int64_t(x) * pf.m_pix_width, colour, covers, len);
    // BlendPlainRun leaves the mask value at 255 once a pixel is blended
    // rather than copied.
    bool plain = false;
    for (int32_t i = 0; i < len; ++i) plain |= covers[i] != 0 && (covers[i] != 255 || alpha != 255);
    if (plain) pf.m_mask_value = 255;
}
#endif

// len copies of the pixel word from (x, y) on.
inline void PaintWords(PixFmt& pf, int32_t x, int32_t y, int32_t len, UInt32 word)
{
    const RenderingBuffer& rb = *pf.m_rbuf;
    rb.MarkInk(x, y, len);
    UInt8* p = rb.RowPtr(y) + int64_t(x) * 4;
    for (int32_t i = 0; i < len; ++i) std::memcpy(p + size_t(i) * 4, &word, 4);
}

void PaintSolid(PixFmt& pf, int32_t x, int32_t y, int32_t len, UInt8 cover, const NColor& c)
{
    if (pf.m_fast_copy == 0) return pf.BlendSpan(x, y, len, &c, 0, nullptr, cover);
    const UInt8 alpha = c[pf.m_num_channels];
    if (cover == 0 || alpha == 0) return;
    if (cover != 255 || alpha != 255) return pf.BlendPlainRun(x, y, len, c.Data(), nullptr, cover);
    const size_t step = pf.m_pix_width;
    UInt8* p = pf.m_rbuf->RowPtr(y) + int64_t(x) * int64_t(step);
    pf.m_rbuf->MarkInk(x, y, len);
    const UInt8* colour = c.Data();
    const size_t bytes = pf.m_num_channels == 3 ? 4 : step;
    if (bytes == 4 && step == 4) {
        // One word a pixel: the compiler writes the run in vector stores.
        uint32_t word;
        std::memcpy(&word, colour, 4);
        for (int32_t i = 0; i < len; ++i) std::memcpy(p + size_t(i) * 4, &word, 4);
        return;
    }
    if (bytes == 5) {
        // CMYK and alpha (also every soft mask drawn without a colour
        // space): copies of a known size, not a library call per pixel.
        for (int32_t i = 0; i < len; ++i, p += step) {
            std::memcpy(p, colour, 4);
            p[4] = colour[4];
        }
        return;
    }
    for (int32_t i = 0; i < len; ++i, p += step) std::memcpy(p, colour, bytes);
}

// What PaintRow needs of the pixel format and the colour: the same for every
// row of a fill (painting changes none of it), so a fill makes it once.
struct RowPaint
{
    RowPaint(PixFmt& pixf, const RendererBox* first_box, const RendererBox* last_box, const NColor& colour)
        : pf(pixf), first(first_box), last(last_box), c(colour), plain4(PaintsPlain4(pixf, colour))
    {
        // Full cover of an opaque colour: PaintSolid's copy, in line.
        opaque4 = plain4 && c[3] == 255 && pf.m_pix_width == 4;
        std::memcpy(&word, c.Data(), 4);
#if defined(__SSE2__)
        lanes = plain4 && Common::GetSimdLevel() >= 1;
        lanes_colour = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), _mm_setzero_si128());
#endif
    }

    PixFmt& pf;
    const RendererBox* first;
    const RendererBox* last;
    const NColor& c;
    bool plain4;
    bool opaque4;
    UInt32 word;
#if defined(__SSE2__)
    bool lanes;
    __m128i lanes_colour;
#endif
};

void PaintRow(const RowPaint& rp, const AggScanlineP8& sl)
{
    PixFmt& pf = rp.pf;
    const NColor& c = rp.c;
    const RendererBox* const first = rp.first;
    const RendererBox* const last = rp.last;
    const bool plain4 = rp.plain4;
    const bool opaque4 = rp.opaque4;
    const UInt32 word = rp.word;
#if defined(__SSE2__)
    const bool lanes = rp.lanes;
    const __m128i colour = rp.lanes_colour;
#endif
    const int32_t y = sl.y();
    unsigned n = sl.num_spans();
    for (auto span = sl.begin(); n; --n, ++span) {
        for (const RendererBox* box = first; box != last; ++box) {
            if (!box->HasRow(y)) continue;
            if (span->len > 0) {
                int64_t x = span->x, len = span->len;
                const UInt8* covers = span->covers;
                if (x < box->x1) {
                    const int64_t d = box->x1 - x;
                    len -= d;
                    if (len <= 0) continue;
                    covers += d;
                    x = box->x1;
                }
                if (x + len - 1 > box->x2) {
                    len = box->x2 - x + 1;
                    if (len <= 0) continue;
                }
#if defined(__SSE2__)
                if (lanes) {
                    if (len == 1)
                        PaintCell(pf, int32_t(x), y, *covers, c[3],
                                  [&](UInt8* p, UInt32 cv) { Rast::PlainOver4Lanes(p, colour, cv); });
                    else
                        PaintCoversLanes(pf, int32_t(x), y, int32_t(len), covers, colour, c[3]);
                    continue;
                }
#endif
                if (len == 1 && plain4)
                    PaintCell(pf, int32_t(x), y, *covers, c[3],
                              [&](UInt8* p, UInt32 cv) { Rast::PlainOver4(p, c.Data(), cv); });
                else
                    PaintCovers(pf, int32_t(x), y, int32_t(len), covers, c);
            } else {
                const int64_t x1 = std::max<int64_t>(span->x, box->x1);
                const int64_t x2 = std::min<int64_t>(int64_t(span->x) - span->len - 1, box->x2);
                if (x1 > x2) continue;
                if (opaque4 && *span->covers == 255)
                    PaintWords(pf, int32_t(x1), y, int32_t(x2 - x1 + 1), word);
                else
                    PaintSolid(pf, int32_t(x1), y, int32_t(x2 - x1 + 1), *span->covers, c);
            }
        }
    }
}

}  // namespace agg_solid_detail

void AggRenderScanlineAASolid(const AggScanlineP8& sl, RendererBase& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    const RendererBox& box = ren.GetClipBox();
    agg_solid_detail::PaintRow(agg_solid_detail::RowPaint(*pf, &box, &box + 1, colour), sl);
}

void AggRenderScanlineAASolid(const AggScanlineP8& sl, RendererMClip& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    agg_solid_detail::PaintRow(agg_solid_detail::RowPaint(*pf, ren.BoxesBegin(), ren.BoxesEnd(), colour), sl);
}

namespace agg_solid_detail {

void PaintBinRow(PixFmt& pf, const RendererBox* first, const RendererBox* last, const AggScanlineBin& sl,
                 const NColor& c)
{
    const int32_t y = sl.GetY();
    for (const AggScanlineBin::Span& span : sl) {
        for (const RendererBox* box = first; box != last; ++box) {
            if (!box->HasRow(y)) continue;
            const int64_t x1 = std::max<int64_t>(span.x, box->x1);
            const int64_t x2 = std::min<int64_t>(int64_t(span.x) + span.len - 1, box->x2);
            if (x1 <= x2) PaintSolid(pf, int32_t(x1), y, int32_t(x2 - x1 + 1), 255, c);
        }
    }
}

// A packed row without anti-aliasing: every run painted at full coverage,
// the pixels of cover runs whose cover is 0 left out.
void PaintPackedBinRow(PixFmt& pf, const RendererBox* first, const RendererBox* last, const AggScanlineP8& sl,
                       const NColor& c)
{
    const int32_t y = sl.y();
    unsigned n = sl.num_spans();
    for (auto span = sl.begin(); n; --n, ++span) {
        for (const RendererBox* box = first; box != last; ++box) {
            if (!box->HasRow(y)) continue;
            if (span->len > 0) {
                const int64_t x1 = std::max<int64_t>(span->x, box->x1);
                const int64_t x2 = std::min<int64_t>(int64_t(span->x) + span->len - 1, box->x2);
                if (x1 > x2) continue;
                UInt8* p = pf.m_rbuf->RowPtr(y) + x1 * pf.m_pix_width;
                pf.m_rbuf->MarkInk(int32_t(x1), y, x2 - x1 + 1);
                for (int64_t x = x1; x <= x2; ++x, p += pf.m_pix_width) {
                    if (span->covers[x - span->x]) PaintPixel(pf, p, c, 255);
                }
            } else {
                const int64_t x1 = std::max<int64_t>(span->x, box->x1);
                const int64_t x2 = std::min<int64_t>(int64_t(span->x) - span->len - 1, box->x2);
                if (x1 <= x2) PaintSolid(pf, int32_t(x1), y, int32_t(x2 - x1 + 1), 255, c);
            }
        }
    }
}

const RendererBox* BoxesBegin(RendererBase& ren) { return &ren.GetClipBox(); }
const RendererBox* BoxesEnd(RendererBase& ren) { return &ren.GetClipBox() + 1; }
const RendererBox* BoxesBegin(RendererMClip& ren) { return ren.BoxesBegin(); }
const RendererBox* BoxesEnd(RendererMClip& ren) { return ren.BoxesEnd(); }

template <class Renderer>
void BinSolidRows(AggRasterizer& ras, AggScanlineBin& sl, Renderer& ren, const NColor& colour)
{
    if (!ras.RewindScanlines()) return;
    const NColor c = colour;
    const CellRasterizer& cells = ras.Cells();
    sl.Reset(cells.MinX(), cells.MaxX());
    const int32_t max_y = cells.MaxY();
    // Bi-level: a pixel is painted whole when it has any coverage.
    struct Sink
    {
        AggScanlineBin& sl;
        void Cell(int32_t x, unsigned alpha) { if (alpha) sl.AddCell(x); }
        void Span(int32_t x, unsigned len, unsigned alpha) { if (alpha) sl.AddSpan(x, static_cast<int32_t>(len)); }
    } sink{sl};
    for (int32_t y = ras.ScanRow() < cells.MinY() ? cells.MinY() : ras.ScanRow(); y <= max_y; ++y) {
        sl.ResetSpans();
        ras.SweepRow(y, sink);
        if (sl.GetSpanCount()) {
            sl.Finalize(y);
            AggRenderScanlineBinSolid(sl, ren, c);
        }
    }
    ras.SetScanRow(max_y + 1);
}

template <class Renderer, bool kAntiAliased>
void ClippedSolid(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                  AggScanlineP8& sl_fill, AggScanlineP8& sl, Renderer& ren, const NColor& colour,
                  const uint8_t* cancel)
{
    AggSolidScanlineRenderer<Renderer, kAntiAliased> target(ren, colour);
    AggCombineShapes(op, clip, ras, sl_clip, sl_fill, sl, target, cancel);
}

}  // namespace agg_solid_detail

void AggRenderScanlineBinSolid(const AggScanlineBin& sl, RendererBase& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    agg_solid_detail::PaintBinRow(*pf, agg_solid_detail::BoxesBegin(ren), agg_solid_detail::BoxesEnd(ren), sl,
                                  colour);
}

void AggRenderScanlineBinSolid(const AggScanlineBin& sl, RendererMClip& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    agg_solid_detail::PaintBinRow(*pf, ren.BoxesBegin(), ren.BoxesEnd(), sl, colour);
}

void AggRenderScanlineBinSolid(const AggScanlineP8& sl, RendererBase& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    agg_solid_detail::PaintPackedBinRow(*pf, agg_solid_detail::BoxesBegin(ren), agg_solid_detail::BoxesEnd(ren),
                                        sl, colour);
}

void AggRenderScanlineBinSolid(const AggScanlineP8& sl, RendererMClip& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    agg_solid_detail::PaintPackedBinRow(*pf, ren.BoxesBegin(), ren.BoxesEnd(), sl, colour);
}

namespace agg_solid_detail {

template <class Renderer>
void AASolidRows(AggRasterizer& ras, AggScanlineP8& sl, Renderer& ren, const NColor& colour)
{
    if (!ras.RewindScanlines()) return;
    const NColor c = colour;
    sl.Reset(ras.MinX(), ras.MaxX());
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) {
        // Nothing to paint into; the rows are still swept, as a row call would.
        ras.SweepScanlines(sl, [](const AggScanlineP8&) {});
        return;
    }
    // The renderer's boxes and the pixel format's routes hold for the whole fill.
    const RowPaint paint(*pf, BoxesBegin(ren), BoxesEnd(ren), c);
    ras.SweepScanlines(sl, [&](const AggScanlineP8& row) { PaintRow(paint, row); });
}

}  // namespace agg_solid_detail

void AggRenderScanlinesAASolid(AggRasterizer& ras, AggScanlineP8& sl, RendererBase& ren, const NColor& colour)
{
    agg_solid_detail::AASolidRows(ras, sl, ren, colour);
}

void AggRenderScanlinesAASolid(AggRasterizer& ras, AggScanlineP8& sl, RendererMClip& ren, const NColor& colour)
{
    agg_solid_detail::AASolidRows(ras, sl, ren, colour);
}

void AggRenderScanlinesBinSolid(AggRasterizer& ras, AggScanlineBin& sl, RendererBase& ren, const NColor& colour)
{
    agg_solid_detail::BinSolidRows(ras, sl, ren, colour);
}

void AggRenderScanlinesBinSolid(AggRasterizer& ras, AggScanlineBin& sl, RendererMClip& ren, const NColor& colour)
{
    agg_solid_detail::BinSolidRows(ras, sl, ren, colour);
}

void AggRenderClippedSolidAA(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                             AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererBase& ren, const NColor& colour,
                             const uint8_t* cancel)
{
    agg_solid_detail::ClippedSolid<RendererBase, true>(op, clip, ras, sl_clip, sl_fill, sl, ren, colour, cancel);
}

void AggRenderClippedSolidAA(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                             AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererMClip& ren, const NColor& colour,
                             const uint8_t* cancel)
{
    agg_solid_detail::ClippedSolid<RendererMClip, true>(op, clip, ras, sl_clip, sl_fill, sl, ren, colour, cancel);
}

void AggRenderClippedSolidBin(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                              AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererBase& ren, const NColor& colour,
                              const uint8_t* cancel)
{
    agg_solid_detail::ClippedSolid<RendererBase, false>(op, clip, ras, sl_clip, sl_fill, sl, ren, colour, cancel);
}

void AggRenderClippedSolidBin(int op, AggScanlineStorage& clip, AggRasterizer& ras, AggScanlineP8& sl_clip,
                              AggScanlineP8& sl_fill, AggScanlineP8& sl, RendererMClip& ren, const NColor& colour,
                              const uint8_t* cancel)
{
    agg_solid_detail::ClippedSolid<RendererMClip, false>(op, clip, ras, sl_clip, sl_fill, sl, ren, colour, cancel);
}

}}  // namespace kzr::PDF
