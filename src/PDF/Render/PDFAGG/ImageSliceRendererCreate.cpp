// The kind dispatch of the renderer factory, apart from the rest of it: it
// alone needs every pool creator.
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"

namespace kzr::PDF {

UInt32 ImageSliceRendererFactory::CreateRenderers(UInt32 kind, UInt32 count)
{
    switch (kind) {
        case 0: CreateSimpleScaledRenderers4(count); break;
        case 1: CreateSimpleScaledRenderers5(count); break;
        case 2: CreateSimpleScaledRenderers1(count); break;
        case 3: CreateAGGMaskRenderers(count); break;
        case 4: CreateGenericAGGRenderers(count); break;
        case 5: CreateOverprintAGGRenderers(count); break;
        case 6: CreateAccumulationRenderers(count); break;
        default: return 0;
    }
    return static_cast<UInt32>(m_renderers.size());
}

}  // namespace kzr::PDF
