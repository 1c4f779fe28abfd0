#include "PDF/Render/PDFAGG/ImageSliceRendererPools.h"

#include <cmath>

#include "PDF/Content/GState.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "SDF/Rect.h"

namespace kzr::PDF {

void ScaledRendererBounds(const ImageRenderState& state, bool within_bitmap, Int32 bounds[4])
{
    const double* c = state.m_clip_box;
    SDF::Rect box(c[0], c[1], c[2], c[3]);
    if (within_bitmap) {
        const RenderingBuffer* rbuf = state.m_pixf.m_rbuf;
        const SDF::Rect bitmap(0, 0, rbuf ? double(rbuf->width) : 0.0, rbuf ? double(rbuf->height) : 0.0);
        SDF::Rect::IntersectRect(box, box, bitmap);
    }
    bounds[0] = static_cast<Int32>(std::floor(box.x1));
    bounds[1] = static_cast<Int32>(std::floor(box.y1));
    bounds[2] = static_cast<Int32>(std::ceil(box.x2));
    bounds[3] = static_cast<Int32>(std::ceil(box.y2));
}

void ScaledRendererAxes(const ImageRenderState& state, const Int32 bounds[4], SampleAxis& x, SampleAxis& y)
{
    const double* m = state.m_image_matrix;
    const CachedImage* image = state.mp_image;
    const double w = image ? double(image->m_width) : 0.0;
    const double h = image ? double(image->m_height) : 0.0;
    x.scale = m[0] / w;
    x.offset = m[4];
    x.first = static_cast<UInt32>(bounds[0]);
    x.end = static_cast<UInt32>(bounds[2]);
    y.scale = -m[3] / h;
    y.offset = m[5] + m[3];
    y.first = static_cast<UInt32>(bounds[1]);
    y.end = static_cast<UInt32>(bounds[3]);
}

void AccumulationAxes(const ImageRenderState& state, ResampleAxis& x, ResampleAxis& y)
{
    const double* m = state.m_image_matrix;
    const double* c = state.m_clip_box;
    const CachedImage* image = state.mp_image;
    const double w = image ? double(image->m_width) : 0.0;
    const double h = image ? double(image->m_height) : 0.0;
    x.scale = m[0] / w;
    x.offset = m[4];
    x.first = Rast::IRound(c[0] - 0.5);
    x.end = Rast::IRound(c[2] + 0.5);
    y.scale = -m[3] / h;
    y.offset = m[5] + m[3];
    y.first = Rast::IRound(c[1] - 0.5);
    y.end = Rast::IRound(c[3] + 0.5);
}

void PrepareImageOverprint(ImageRenderState& state)
{
    PixFmt& pixf = state.m_pixf;
    const GState* gs = state.mp_gstate;
    if (pixf.m_overprint_enabled && !pixf.m_overprint_suppressed && !pixf.m_knockout && !state.m_cs.IsEmpty()) {
        pixf.m_overprint = gs && gs->GetFillOverprint();
        pixf.m_separate_alpha = gs && gs->GetOverprintMode() == 1;
        const Int32 spots = pixf.SpotColorantCount(state.m_cs);
        if (spots > 0) {
            pixf.SetupColorantMapping(state.m_cs);
            pixf.m_paint_mode = PixFmt::e_paint_spot;
            pixf.m_spot_count = spots;
        } else if (pixf.m_overprint) {
            pixf.m_paint_mode = pixf.SelectOverprintMode(state.m_cs, 0);
        }
        return;
    }
    pixf.m_overprint = false;
}

}  // namespace kzr::PDF
