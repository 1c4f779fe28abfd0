// The shading renderer.
#include "PDF/Render/PDFAGG/ShadingRender.h"

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr::PDF {

void RenderShading(PageRenderContext&, const Shading&, const Common::Matrix2D&, const NColor*, bool, bool,
                   const GState*, const ColorSpace*, PageRenderContext*) {
    KZR_FAIL("Shading not yet drawn");
}

}  // namespace kzr::PDF
