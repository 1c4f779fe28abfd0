/*
 * Sets or clears option bits by mask, leaving the other bits unchanged.
 */
#include "PDF/Render/PDFAGG/ImageRenderer.h"

namespace kzr::PDF {

ImageRenderer::~ImageRenderer() = default;

void ImageRenderer::SetFlag(UInt32 mask, bool on)
{
    if (on)
        m_flags |= mask;
    else
        m_flags &= ~mask;
}

}  // namespace kzr::PDF
