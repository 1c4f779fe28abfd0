#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"

#include <algorithm>
#include <cstring>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineBin.h"
#include "PDF/Render/PDFAGG/PixFmt.h"

namespace kzr { namespace PDF {

namespace agg_solid_detail {

inline void PaintPixel(PixFmt& pf, UInt8* p, const NColor& c, UInt8 cover)
{
    if (pf.m_fast_copy == 0) {
        pf.BlendPixel(p, &c, cover);
    } else if (cover == 255 && c[pf.m_num_channels] == 255) {
        if (pf.m_num_channels == 3)
            std::memcpy(p, c.Data(), 4);
        else
            std::memcpy(p, c.Data(), pf.m_pix_width);
    } else {
        pf.BlendPixelPlain(p, c.Data(), cover);
    }
}

// Pixels x .. x + len - 1 of row y, each with its cover.
inline void PaintCovers(PixFmt& pf, int32_t x, int32_t y, int32_t len, const UInt8* covers, const NColor& c)
{
    UInt8* p = pf.m_rbuf->RowPtr(y) + int64_t(x) * pf.m_pix_width;
    for (int32_t i = 0; i < len; ++i, p += pf.m_pix_width) PaintPixel(pf, p, c, covers[i]);
}

inline void PaintSolid(PixFmt& pf, int32_t x, int32_t y, int32_t len, UInt8 cover, const NColor& c)
{
    UInt8* p = pf.m_rbuf->RowPtr(y) + int64_t(x) * pf.m_pix_width;
    for (int32_t i = 0; i < len; ++i, p += pf.m_pix_width) PaintPixel(pf, p, c, cover);
}

void PaintRow(PixFmt& pf, const RendererBox* first, const RendererBox* last, const AggScanlineP8& sl,
              const NColor& c)
{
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
                PaintCovers(pf, int32_t(x), y, int32_t(len), covers, c);
            } else {
                const int64_t x1 = std::max<int64_t>(span->x, box->x1);
                const int64_t x2 = std::min<int64_t>(int64_t(span->x) - span->len - 1, box->x2);
                if (x1 <= x2) PaintSolid(pf, int32_t(x1), y, int32_t(x2 - x1 + 1), *span->covers, c);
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
    agg_solid_detail::PaintRow(*pf, &box, &box + 1, sl, colour);
}

void AggRenderScanlineAASolid(const AggScanlineP8& sl, RendererMClip& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    agg_solid_detail::PaintRow(*pf, ren.BoxesBegin(), ren.BoxesEnd(), sl, colour);
}

void AggRenderScanlineBinSolid(const AggScanlineBin& sl, RendererMClip& ren, const NColor& colour)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf) return;
    const int32_t y = sl.GetY();
    for (const AggScanlineBin::Span& span : sl) {
        for (const RendererBox* box = ren.BoxesBegin(); box != ren.BoxesEnd(); ++box) {
            if (!box->HasRow(y)) continue;
            const int64_t x1 = std::max<int64_t>(span.x, box->x1);
            const int64_t x2 = std::min<int64_t>(int64_t(span.x) + span.len - 1, box->x2);
            if (x1 <= x2) agg_solid_detail::PaintSolid(*pf, int32_t(x1), y, int32_t(x2 - x1 + 1), 255, colour);
        }
    }
}

void AggRenderScanlinesBinSolid(AggRasterizer& ras, AggScanlineBin& sl, RendererMClip& ren, const NColor& colour)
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

}}  // namespace kzr::PDF
