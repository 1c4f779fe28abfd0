// Pages with effects that XPS cannot express: rendered with and without
// them, and given an overlay of the pixels that differ, or replaced by the
// rendered page.
#include "PDF/Render/PDFRasterizer.h"
#include "Tesselink/TesselinkImpl.h"

namespace kzr::tesselink {

PDF::PDFRasterizer& TesselinkImpl::GetRasterizer() {
    if (!mp_rasterizer) mp_rasterizer = std::make_unique<PDF::PDFRasterizer>(true, PDF::PDFRasterizer::e_builtin);
    PDF::BuiltInRasterizer& r = mp_rasterizer->GetRasterizer();
    r.SetGroupFlags(true);
    r.SetBlendModes(true);
    r.SetOverprintActive(false);
    return *mp_rasterizer;
}

void TesselinkImpl::RenderPageImage(const PDF::Page&, const Common::Matrix2D&, int& render_mode) {
    // Not rendered yet: the page is converted as without rendering.
    if (render_mode == 2) m_needs_rendering_reported = true;
    render_mode = 1;
}

}  // namespace kzr::tesselink
