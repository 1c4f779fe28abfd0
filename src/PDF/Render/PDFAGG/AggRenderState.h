#pragma once
// The coverage state that every image-slice renderer owns: three
// rasterisers (the image outline, the slice, the exclusion bands along the
// slice's shared edges) and the four rows they are swept into, sharing one
// clip box. This holds the set and its box; the slice walk over it belongs
// to the image renderers.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"

namespace kzr { namespace PDF {

class AggRenderState
{
public:
    AggRenderState();

    // Empties the three rasterisers (cells, sorted flag, status 0) and
    // resets the four rows for the integer box's x range.
    void Reset();
    // The box, normalised, for the three rasterisers (clipping on); the
    // integer box is floor(x1), floor(y1), ceil(x2), ceil(y2), its values
    // held to the cell store's pixel range (NaN counts as 0).
    void SetClipBox(double x1, double y1, double x2, double y2);

    int32_t X1() const { return m_x1; }
    int32_t Y1() const { return m_y1; }
    int32_t X2() const { return m_x2; }
    int32_t Y2() const { return m_y2; }

    AggRasterizer& ClipQuad() { return m_clip_quad; }
    AggRasterizer& Slice() { return m_slice; }
    AggRasterizer& Band() { return m_band; }
    AggScanlineP8& ResultRow() { return m_result_row; }
    AggScanlineP8& FootprintRow() { return m_footprint_row; }
    AggScanlineP8& BandRow() { return m_band_row; }
    AggScanlineP8& ClipRow() { return m_clip_row; }

private:
    int32_t m_x1, m_y1, m_x2, m_y2;
    AggRasterizer m_clip_quad;
    AggRasterizer m_slice;
    AggScanlineP8 m_result_row;     // footprint minus bands
    AggScanlineP8 m_footprint_row;  // the slice row at cover 255
    AggRasterizer m_band;
    AggScanlineP8 m_band_row;
    AggScanlineP8 m_clip_row;  // the outline's row
};

}}  // namespace kzr::PDF
