// The colour blends of RendererBase and RendererMClip: runs of colours and
// runs of one colour, cut to a clip box and painted by the pixel rule.

#include <algorithm>
#include <cstring>

#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RendererBase.h"

namespace kzr { namespace PDF {

namespace {

// The pixel rule: the full blend outside fast copy mode; in it an opaque
// colour at full cover is copied and anything else takes the plain path.
inline void PaintRunPixel(PixFmt& pf, UInt8* p, const NColor& c, UInt8 cover)
{
    if (pf.m_fast_copy == 0) {
        pf.BlendPixel(p, &c, cover);
    } else if (cover == 255 && c[pf.m_num_channels] == 255) {
        std::memcpy(p, c.Data(), pf.m_num_channels == 3 ? 4 : pf.m_pix_width);
    } else {
        pf.BlendPixelPlain(p, c.Data(), cover);
    }
}

void HSpanInBox(PixFmt* pf, const RendererBox& box, int32_t x, int32_t y, int32_t len, const NColor* colours,
                const UInt8* covers, UInt8 cover)
{
    if (!pf || !pf->m_rbuf || len <= 0) return;
    int64_t first = x, count = len;
    if (first < box.x1) {
        const int64_t d = box.x1 - first;
        count -= d;
        if (count <= 0) return;
        colours += d;
        if (covers) covers += d;
        first = box.x1;
    }
    if (first + count > box.x2) {
        count = box.x2 - first + 1;
        if (count <= 0) return;
    }
    UInt8* p = pf->m_rbuf->RowPtr(y) + first * pf->m_pix_width;
    for (int64_t i = 0; i < count; ++i, p += pf->m_pix_width)
        PaintRunPixel(*pf, p, colours[i], covers ? covers[i] : cover);
}

void HLineInBox(PixFmt* pf, const RendererBox& box, int32_t x1, int32_t y, int32_t x2, const NColor& colour,
                UInt8 cover)
{
    if (!pf || !pf->m_rbuf) return;
    if (x1 > x2) std::swap(x1, x2);
    if (!box.HasRow(y) || x1 > box.x2 || x2 < box.x1) return;
    x1 = std::max(x1, box.x1);
    x2 = std::min(x2, box.x2);
    // PixFmt::BlendHLine paints by the same rule.
    pf->BlendHLine(x1, y, x2 - x1 + 1, &colour, cover);
}

}  // namespace

void RendererBase::BlendColorHSpan(int32_t x, int32_t y, int32_t len, const NColor* colours, const uint8_t* covers,
                                   uint8_t cover)
{
    HSpanInBox(mp_pixf, m_box, x, y, len, colours, covers, cover);
}

void RendererBase::BlendColorHSpanOneCover(int32_t x, int32_t y, int32_t len, const NColor* colours, uint8_t cover)
{
    HSpanInBox(mp_pixf, m_box, x, y, len, colours, nullptr, cover);
}

void RendererBase::BlendHLine(int32_t x1, int32_t y, int32_t x2, const NColor& colour, uint8_t cover)
{
    HLineInBox(mp_pixf, m_box, x1, y, x2, colour, cover);
}

void RendererMClip::BlendColorHSpan(int32_t x, int32_t y, int32_t len, const NColor* colours,
                                    const uint8_t* covers, uint8_t cover)
{
    for (const RendererBox* box = BoxesBegin(); box != BoxesEnd(); ++box) {
        if (box->HasRow(y)) HSpanInBox(GetPixFmt(), *box, x, y, len, colours, covers, cover);
    }
}

void RendererMClip::BlendColorHSpanOneCover(int32_t x, int32_t y, int32_t len, const NColor* colours, uint8_t cover)
{
    BlendColorHSpan(x, y, len, colours, nullptr, cover);
}

void RendererMClip::BlendHLine(int32_t x1, int32_t y, int32_t x2, const NColor& colour, uint8_t cover)
{
    for (const RendererBox* box = BoxesBegin(); box != BoxesEnd(); ++box)
        HLineInBox(GetPixFmt(), *box, x1, y, x2, colour, cover);
}

}}  // namespace kzr::PDF
