/*
 * Passes horizontal colour runs on to the renderer, dropping empty ones and lengths that do not
 * fit int32_t.
 */
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"

namespace kzr { namespace PDF {

void AggBlendColorHSpan(RendererBase& ren, int32_t x, int32_t y, uint32_t len, const NColor* colours,
                        const UInt8* covers, UInt8 cover)
{
    // A length of 0x80000000 would turn negative in the cast below, so such a run is dropped
    // whole, not shortened.
    if (len == 0 || len > uint32_t(INT32_MAX)) return;
    ren.BlendColorHSpan(x, y, int32_t(len), colours, covers, cover);
}

void AggBlendColorHSpanUniform(RendererBase& ren, int32_t x, int32_t y, uint32_t len, const NColor* colours,
                               UInt8 cover)
{
    if (len == 0 || len > uint32_t(INT32_MAX)) return;
    ren.BlendColorHSpanOneCover(x, y, int32_t(len), colours, cover);
}

}}  // namespace kzr::PDF
