#include "PDF/Render/PDFAGG/RendererBase.h"

#include <algorithm>

#include "PDF/Render/PDFAGG/PixFmt.h"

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
    if (box.x1 > box.x2 || box.y1 > box.y2) return;
    m_boxes.push_back(box);
    if (m_bounds.x1 > m_bounds.x2) {
        m_bounds = box;
    } else {
        m_bounds.x1 = std::min(m_bounds.x1, box.x1);
        m_bounds.y1 = std::min(m_bounds.y1, box.y1);
        m_bounds.x2 = std::max(m_bounds.x2, box.x2);
        m_bounds.y2 = std::max(m_bounds.y2, box.y2);
    }
}

}}  // namespace kzr::PDF
