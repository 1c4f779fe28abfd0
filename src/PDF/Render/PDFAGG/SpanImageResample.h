#pragma once
// The resampling span generator of the image-slice renderers: the inverse
// transform's linear interpolator, a filter weight table and the filter
// radius in 1/256 pixel (rx, ry) with its inverse, derived once per slice
// from the transform's scale.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggImageFilterLut.h"
#include "PDF/Render/PDFAGG/RasterHelpers.h"

namespace kzr { namespace PDF {

class SpanImageResample
{
public:
    explicit SpanImageResample(const AggTransAffine& inverse) : m_interpolator(inverse) {}

    // rx, ry, rx_inv, ry_inv from the transform's scale, the product of the
    // two scales held to the scale limit before blur.
    void Prepare();

    // Offsets in pixels; also kept in 1/256 pixel.
    void SetFilterOffset(double dx, double dy);
    void SetScaleLimit(double limit) { m_scale_limit = limit; }
    void SetBlur(double bx, double by)
    {
        m_blur_x = bx;
        m_blur_y = by;
    }
    // The mask renderer's set-up: scale limit 200, blur 1, offsets 0.5 and
    // the linear filter of radius 1.
    void SetMaskDefaults();

    AggSpanInterpolatorLinear& Interpolator() { return m_interpolator; }
    AggImageFilterLut& Filter() { return m_filter; }
    const AggImageFilterLut& Filter() const { return m_filter; }
    double FilterDx() const { return m_dx; }
    double FilterDy() const { return m_dy; }
    int32_t FilterDxInt() const { return m_dx_int; }
    int32_t FilterDyInt() const { return m_dy_int; }
    int32_t Rx() const { return m_rx; }
    int32_t Ry() const { return m_ry; }
    int32_t RxInv() const { return m_rx_inv; }
    int32_t RyInv() const { return m_ry_inv; }

private:
    AggSpanInterpolatorLinear m_interpolator;
    AggImageFilterLut m_filter;
    double m_dx = 0.5, m_dy = 0.5;
    int32_t m_dx_int = 128, m_dy_int = 128;
    double m_scale_limit = 200;
    double m_blur_x = 1, m_blur_y = 1;
    int32_t m_rx = 256, m_ry = 256, m_rx_inv = 256, m_ry_inv = 256;
};

}}  // namespace kzr::PDF
