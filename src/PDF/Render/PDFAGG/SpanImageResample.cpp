#include "PDF/Render/PDFAGG/SpanImageResample.h"

#include <cmath>

#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace {

// min(max(s, 1), limit); a NaN scale (a broken transform) counts as 1.
double HoldScale(double s, double limit)
{
    if (!(s > 1)) return 1;
    return s > limit ? limit : s;
}

// The radius in 1/256 pixel and its inverse for one axis.
void AxisRadius(double scale, int32_t& r, int32_t& r_inv)
{
    if (!(scale >= 1)) {
        r = r_inv = 256;
        return;
    }
    r = static_cast<int32_t>(scale * 256 + 0.5);
    r_inv = static_cast<int32_t>(256 / scale + 0.5);
}

}  // namespace

void SpanImageResample::Prepare()
{
    const AggTransAffine& t = m_interpolator.Transformer();
    double scale_x = std::sqrt(t.sx * t.sx + t.shx * t.shx);
    double scale_y = std::sqrt(t.shy * t.shy + t.sy * t.sy);
    if (scale_x * scale_y > m_scale_limit) {
        scale_x = scale_x * m_scale_limit / (scale_x * scale_y);
        scale_y = scale_y * m_scale_limit / (scale_y * scale_x);
    }
    // The limit also caps the blurred scale, so rx stays within 32 bits for
    // any limit the renderers set.
    scale_x = HoldScale(scale_x, m_scale_limit) * m_blur_x;
    scale_y = HoldScale(scale_y, m_scale_limit) * m_blur_y;
    AxisRadius(scale_x, m_rx, m_rx_inv);
    AxisRadius(scale_y, m_ry, m_ry_inv);
}

void SpanImageResample::SetFilterOffset(double dx, double dy)
{
    m_dx = dx;
    m_dy = dy;
    m_dx_int = Rast::IRound(dx * 256.0);
    m_dy_int = Rast::IRound(dy * 256.0);
}

void SpanImageResample::SetMaskDefaults()
{
    SetScaleLimit(200);
    SetBlur(1, 1);
    SetFilterOffset(0.5, 0.5);
    // Linear weights falling from 16384 at the centre to 0 one pixel away;
    // every phase already sums to 16384, so the table is used as it is.
    m_filter.ReallocLut(1.0);
    int16_t* w = m_filter.Weights();
    const uint32_t size = m_filter.Size();
    for (uint32_t i = 0; i < size; ++i) {
        const int32_t d = i < 256 ? int32_t(256 - i) : int32_t(i - 256);
        w[i] = static_cast<int16_t>(Rast::IRound((1.0 - d / 256.0) * 16384.0));
    }
}

}}  // namespace kzr::PDF
