#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"

#include <cstring>

#include "PDF/Render/PDFAGG/PixFmt.h"

namespace kzr { namespace PDF {

namespace agg_span_detail {

inline void PaintSpanPixel(PixFmt& pf, UInt8* p, const NColor& c, UInt8 cover)
{
    if (pf.m_fast_copy == 0) {
        pf.BlendPixel(p, &c, cover);
    } else if (cover == 255 && c[pf.m_num_channels] == 255) {
        std::memcpy(p, c.Data(), pf.m_pix_width);
    } else {
        pf.BlendPixelPlain(p, c.Data(), cover);
    }
}

}  // namespace agg_span_detail

void AggBlendColorHSpan(RendererBase& ren, int32_t x, int32_t y, uint32_t len, const NColor* colours,
                        const UInt8* covers, UInt8 cover)
{
    PixFmt* pf = ren.GetPixFmt();
    if (!pf || !pf->m_rbuf || len == 0) return;
    const RendererBox& box = ren.GetClipBox();
    int64_t x1 = x, x2 = int64_t(x) + len - 1;
    if (x1 < box.x1) x1 = box.x1;
    if (x2 > box.x2) x2 = box.x2;
    if (x1 > x2) return;
    UInt8* p = pf->m_rbuf->RowPtr(y) + x1 * pf->m_pix_width;
    for (int64_t i = x1 - x; i <= x2 - x; ++i, p += pf->m_pix_width)
        agg_span_detail::PaintSpanPixel(*pf, p, colours[i], covers ? covers[i] : cover);
}

void AggBlendColorHSpanUniform(RendererBase& ren, int32_t x, int32_t y, uint32_t len, const NColor* colours,
                               UInt8 cover)
{
    AggBlendColorHSpan(ren, x, y, len, colours, nullptr, cover);
}

}}  // namespace kzr::PDF
