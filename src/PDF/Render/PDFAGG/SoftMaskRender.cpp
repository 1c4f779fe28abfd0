// Soft masks drawn into the page context's mask plane.
#include "PDF/Render/PDFAGG/SoftMaskRender.h"

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr::PDF {

void ResetSoftMaskState(PageRenderContext& ctx, const GState& gs) noexcept {
    SoftMaskPlane& plane = ctx.m_soft_mask;
    const SoftMask* mask = gs.GetSoftMask();
    if (mask && !mask->IsValid()) mask = nullptr;
    plane.mp_soft_mask = mask;
    plane.m_x0 = 0;
    plane.m_y0 = 0;
    plane.m_default_value = 0;
    plane.m_no_soft_mask = mask == nullptr;
    ResetSoftMask(ctx.m_pixf);
}

bool PrepareSoftMask(PageRenderContext&, const SoftMask&, Element&, const Common::Matrix2D&) {
    Common::ReportText(KZR_SITE("false", "PrepareSoftMask"), "Soft masks are not yet drawn");
}

bool PrepareElementSoftMask(PageRenderContext& ctx, Element& element, const Common::Matrix2D& page_mtx) {
    ResetSoftMaskState(ctx, element.GetGState());
    if (ctx.m_soft_mask.m_no_soft_mask) return true;
    return PrepareSoftMask(ctx, *ctx.m_soft_mask.mp_soft_mask, element, page_mtx);
}

}  // namespace kzr::PDF
