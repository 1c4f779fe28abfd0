// Creators of the renderer kinds whose pools are not built here yet (the
// mask, general, overprint and accumulation renderers): weak definitions
// that create no renderer, so an image of such a kind is reported as one
// the factory cannot render. The pools' own creators, where linked in,
// take their place.
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"

namespace kzr::PDF {

__attribute__((weak)) void ImageSliceRendererFactory::CreateAGGMaskRenderers(UInt32) { Reset(); }
__attribute__((weak)) void ImageSliceRendererFactory::CreateGenericAGGRenderers(UInt32) { Reset(); }
__attribute__((weak)) void ImageSliceRendererFactory::CreateOverprintAGGRenderers(UInt32) { Reset(); }
__attribute__((weak)) void ImageSliceRendererFactory::CreateAccumulationRenderers(UInt32) { Reset(); }

}  // namespace kzr::PDF
