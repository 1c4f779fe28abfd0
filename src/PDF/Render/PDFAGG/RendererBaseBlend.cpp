// The colour blends of RendererBase and RendererMClip: runs of colours and
// runs of one colour, cut to a clip box and painted by the pixel rule.

#include "PDF/Render/PDFAGG/RendererBase.h"

#include <algorithm>

#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/PixFmt.h"

namespace kzr { namespace PDF {

namespace renderer_blend_detail {

// Cuts the run to the box's columns in 64-bit arithmetic, so x + len cannot overflow, and moves
// colours and covers along with the start. The row is not tested here; callers must pass one
// inside the box.
void HSpanInBox(PixFmt* pf, const RendererBox& box, int32_t x, int32_t y, int32_t len, const NColor* colours,
                const UInt8* covers, UInt8 cover)
{
    if (!pf || !pf->m_rbuf || len <= 0) return;
    int64_t first = x, count = len;
    if (first < box.x1) {
        const int64_t d = box.x1 - first;
        count -= d;
        if (count <= 0) return;
        // Both arrays start at the run's first pixel, so they skip what the left edge removes: x
        // 5, len 30 against columns 10 .. 20 skips 5 and leaves 25, later cut to 11.
        colours += d;
        if (covers) covers += d;
        first = box.x1;
    }
    if (first + count > box.x2) {
        count = box.x2 - first + 1;
        // An inverted box ends here: with (1, 1, 0, 0), x 0 and len 5 become first 1 and count 4,
        // then count 0.
        if (count <= 0) return;
    }
    if (pf->m_fast_copy == 0) {
        pf->BlendSpan(int32_t(first), y, int32_t(count), colours, 1, covers, cover);
        return;
    }
    pf->BlendPlainSpan(int32_t(first), y, int32_t(count), colours, covers, cover);
}

void HLineInBox(PixFmt* pf, const RendererBox& box, int32_t x1, int32_t y, int32_t x2, const NColor& colour,
                UInt8 cover)
{
    if (!pf || !pf->m_rbuf) return;
    if (x1 > x2) std::swap(x1, x2);
    // Rejecting runs that miss the box before clamping keeps the length passed on at least 1 for
    // an ordered box.
    if (!box.HasRow(y) || x1 > box.x2 || x2 < box.x1) return;
    x1 = std::max(x1, box.x1);
    x2 = std::min(x2, box.x2);
    // PixFmt::BlendHLine paints by the same rule.
    pf->BlendHLine(x1, y, x2 - x1 + 1, &colour, cover);
}

}  // namespace renderer_blend_detail

void RendererBase::BlendColorHSpan(int32_t x, int32_t y, int32_t len, const NColor* colours, const uint8_t* covers,
                                   uint8_t cover)
{
    renderer_blend_detail::HSpanInBox(mp_pixf, m_box, x, y, len, colours, covers, cover);
}

void RendererBase::BlendColorHSpanOneCover(int32_t x, int32_t y, int32_t len, const NColor* colours, uint8_t cover)
{
    renderer_blend_detail::HSpanInBox(mp_pixf, m_box, x, y, len, colours, nullptr, cover);
}

void RendererBase::BlendHLine(int32_t x1, int32_t y, int32_t x2, const NColor& colour, uint8_t cover)
{
    renderer_blend_detail::HLineInBox(mp_pixf, m_box, x1, y, x2, colour, cover);
}

void RendererMClip::BlendColorHSpan(int32_t x, int32_t y, int32_t len, const NColor* colours,
                                    const uint8_t* covers, uint8_t cover)
{
    for (const RendererBox* box = BoxesBegin(); box != BoxesEnd(); ++box) {
        // HSpanInBox leaves the row to its caller, so it is tested for each box; the arguments go
        // by value, so every box starts again from the uncut run.
        if (box->HasRow(y)) renderer_blend_detail::HSpanInBox(GetPixFmt(), *box, x, y, len, colours, covers, cover);
    }
}

void RendererMClip::BlendColorHSpanOneCover(int32_t x, int32_t y, int32_t len, const NColor* colours, uint8_t cover)
{
    BlendColorHSpan(x, y, len, colours, nullptr, cover);
}

void RendererMClip::BlendHLine(int32_t x1, int32_t y, int32_t x2, const NColor& colour, uint8_t cover)
{
    // No row test is needed here, as HLineInBox makes it for each box.
    for (const RendererBox* box = BoxesBegin(); box != BoxesEnd(); ++box)
        renderer_blend_detail::HLineInBox(GetPixFmt(), *box, x1, y, x2, colour, cover);
}

}}  // namespace kzr::PDF
