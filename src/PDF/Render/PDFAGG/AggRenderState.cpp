/*
 * Holds the clip box for rasterisers and rows: the former clip to its real corners, the latter are
 * sized from whole-pixel bounds rounded outwards. Setting a box ends in a reset, so shapes are
 * loaded after it.
 */
#include "PDF/Render/PDFAGG/AggRenderState.h"

#include <cmath>
#include <utility>

namespace kzr { namespace PDF {

namespace {

// Pixel bounds of the box, held to the cell store's pixel range (one pixel
// beyond it on either side), NaN as 0.
constexpr double kMaxPixel = double((CellRasterizer::kMaxCoord >> 8) + 1);

int32_t PixelBound(double v)
{
    if (v != v) return 0;
    // Clamped before the cast, since converting a double outside the int32_t range is undefined.
    if (v > kMaxPixel) return static_cast<int32_t>(kMaxPixel);
    if (v < -kMaxPixel) return -static_cast<int32_t>(kMaxPixel);
    return static_cast<int32_t>(v);
}

double Sane(double v) { return v != v ? 0.0 : v; }

}  // namespace

AggRenderState::AggRenderState() : m_x1(0), m_y1(0), m_x2(0), m_y2(0) {}

void AggRenderState::Reset()
{
    m_clip_quad.Reset();
    m_slice.Reset();
    m_band.Reset();
    m_result_row.reset(m_x1, m_x2);
    m_footprint_row.reset(m_x1, m_x2);
    m_band_row.reset(m_x1, m_x2);
    m_clip_row.reset(m_x1, m_x2);
}

void AggRenderState::SetClipBox(double x1, double y1, double x2, double y2)
{
    x1 = Sane(x1);
    y1 = Sane(y1);
    x2 = Sane(x2);
    y2 = Sane(y2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Rounded outwards to take in partly covered pixels: x from 3.7 to 10.2 gives 3 and 11.
    m_x1 = PixelBound(std::floor(x1));
    m_y1 = PixelBound(std::floor(y1));
    m_x2 = PixelBound(std::ceil(x2));
    m_y2 = PixelBound(std::ceil(y2));
    m_clip_quad.ClipBox(x1, y1, x2, y2);
    m_slice.ClipBox(x1, y1, x2, y2);
    m_band.ClipBox(x1, y1, x2, y2);
    Reset();
}

}}  // namespace kzr::PDF
