#pragma once
// How the renderers paint one pixel of a run: through the pixel format's
// full blend, or, in its fast copy mode, by copying an opaque colour at full
// cover and by the plain blend otherwise. Every run of the solid and span
// renderers reaches the pixels this way.

#include <cstring>

#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/PixFmt.h"

namespace kzr { namespace PDF {

inline void RendererPaintPixel(PixFmt& pf, UInt8* p, const NColor& c, UInt8 cover)
{
    if (pf.m_fast_copy == 0) {
        pf.BlendPixel(p, &c, cover);
    } else if (cover == 255 && c[pf.m_num_channels] == 255) {
        // A copy of constant size for the common 4-byte pixel: one store.
        if (pf.m_num_channels == 3)
            std::memcpy(p, c.Data(), 4);
        else
            std::memcpy(p, c.Data(), pf.m_pix_width);
    } else if (cover != 0 && c[pf.m_num_channels] != 0) {
        // The plain blend leaves a pixel under a clear colour or no cover
        // as it is; the call is saved for those.
        pf.BlendPixelPlain(p, c.Data(), cover);
    }
}

}}  // namespace kzr::PDF
