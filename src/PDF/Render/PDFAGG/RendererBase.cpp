/*
 * Keeps a clip box cut to the buffer behind the pixel format and blends gray runs inside it.
 * Attaching a format resets the box to the whole buffer, so a narrower one has to be set
 * afterwards. The multi-box renderer cuts each added box the same way and keeps the list beside
 * its own single box.
 */
#include "PDF/Render/PDFAGG/RendererBase.h"

#include <algorithm>

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace kzr { namespace PDF {

RendererBase::RendererBase(PixFmt& pixf) : mp_pixf(&pixf) { ResetClipping(true); }

void RendererBase::Attach(PixFmt& pixf)
{
    mp_pixf = &pixf;
    ResetClipping(true);
}

int32_t RendererBase::Width() const { return mp_pixf && mp_pixf->m_rbuf ? mp_pixf->m_rbuf->width : 0; }
int32_t RendererBase::Height() const { return mp_pixf && mp_pixf->m_rbuf ? mp_pixf->m_rbuf->height : 0; }

bool RendererBase::SetClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Ordered before cutting: on a buffer 100 wide, 120 and -5 become -5 .. 120 and then 0 .. 99.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    RendererBox box{std::max(x1, 0), std::max(y1, 0), std::min(x2, Width() - 1), std::min(y2, Height() - 1)};
    if (box.x1 > box.x2 || box.y1 > box.y2) {
        m_box = {1, 1, 0, 0};
        return false;
    }
    m_box = box;
    return true;
}

void RendererBase::ResetClipping(bool visible)
{
    if (visible && Width() > 0 && Height() > 0)
        m_box = {0, 0, Width() - 1, Height() - 1};
    else
        m_box = {1, 1, 0, 0};
}

void RendererMClip::ResetClipping(bool visible)
{
    m_ren.ResetClipping(visible);
    m_boxes.clear();
    m_bounds = {1, 1, 0, 0};
}

void RendererMClip::AddClipBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int32_t w = m_ren.Width(), h = m_ren.Height();
    RendererBox box{std::max(x1, 0), std::max(y1, 0), std::min(x2, w - 1), std::min(y2, h - 1)};
    // A box off the buffer is dropped; if the list is still empty, runs keep going through the own
    // box.
    if (box.x1 > box.x2 || box.y1 > box.y2) return;
    m_boxes.push_back(box);
    // Inverted bounds mean no box yet, so the first is copied: merging 10 .. 20 into them would
    // start at 1.
    if (m_bounds.x1 > m_bounds.x2) {
        m_bounds = box;
    } else {
        m_bounds.x1 = std::min(m_bounds.x1, box.x1);
        m_bounds.y1 = std::min(m_bounds.y1, box.y1);
        m_bounds.x2 = std::max(m_bounds.x2, box.x2);
        m_bounds.y2 = std::max(m_bounds.y2, box.y2);
    }
}

namespace {

// p moves towards v by a / 256 of the way.
inline uint8_t GrayTowards(uint8_t p, uint8_t v, uint32_t a)
{
    // The shift rounds down: p 200, v 100, a 128 gives 38400 >> 8 = 150. Even a 255 stops short of
    // v (0 towards 255 gives 254), so callers copy v at that value instead.
    const int32_t q = (int32_t(p) * 256 + (int32_t(v) - int32_t(p)) * int32_t(a)) >> 8;
    return static_cast<uint8_t>(q);
}

}  // namespace

void RendererBase::BlendColorHSpanGray(const RenderingBuffer& gray, int32_t x, int32_t y, int32_t len,
                                       const uint8_t* colours, const uint8_t* covers, uint8_t cover) const
{
    if (len <= 0) return;
    if (x < m_box.x1) {
        const int64_t drop = int64_t(m_box.x1) - x;
        if (len <= drop) return;
        len -= int32_t(drop);
        // Colours take two bytes a pixel and covers one: dropping 3 pixels skips 6 colour bytes
        // but 3 covers.
        colours += 2 * drop;
        if (covers) covers += drop;
        x = m_box.x1;
    }
    if (int64_t(x) + len - 1 > m_box.x2) {
        const int64_t keep = int64_t(m_box.x2) - x + 1;
        if (keep <= 0) return;
        len = int32_t(keep);
    }
    uint8_t* p = gray.RowPtr(y) + x;
    for (int32_t k = 0; k < len; ++k, ++p, colours += 2) {
        const uint8_t v = colours[0], a = colours[1];
        if (a == 0) continue;
        if (covers) {
            // The + 1 lets cover 255 leave a unchanged; the result is 255 only when both are 255.
            const uint32_t ac = ((uint32_t(covers[k]) + 1) * a) >> 8;
            *p = ac == 255 ? v : GrayTowards(*p, v, ac);
        } else if (cover == 255) {
            *p = a == 255 ? v : GrayTowards(*p, v, a);
        } else {
            *p = GrayTowards(*p, v, ((uint32_t(cover) + 1) * a) >> 8);
        }
    }
}

}}  // namespace kzr::PDF
