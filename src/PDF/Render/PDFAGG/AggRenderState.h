#pragma once
// The coverage state that every image-slice renderer owns: three
// rasterisers (the image outline, the slice, the exclusion bands along the
// slice's shared edges) and the four rows they are swept into, sharing one
// clip box. A slice row is the slice's footprint minus its bands, painted
// with the outline's coverage: shared edges paint each pixel once, and only
// the image's outer boundary is anti-aliased.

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

    // Corners (x, y) of a quadrilateral in device pixels; edge j runs from
    // corner j to corner j + 1 (mod 4).
    struct Quad
    {
        double x[4];
        double y[4];
    };
    // Edge kinds of a slice: a seam this slice leaves to its neighbour (its
    // band is excluded), an edge on the image outline (snapped onto the
    // integer box when the slice is axis-aligned); any other value is plain.
    static constexpr int32_t kEdgeExcluded = 2;
    static constexpr int32_t kEdgeOutline = 4;

    // The image's outline, kept across the slices of one image.
    void SetClipQuad(const Quad& q);
    // The slice and its exclusion bands; a slice of (almost) no area resets
    // the state and paints nothing.
    void SetSliceQuad(const Quad& q, const int32_t kinds[4]);
    // Closes and sorts the three rasterisers; true when both the slice and
    // the outline have cells.
    bool RewindAll();
    // The next non-empty row of the slice into row (made wide enough by
    // the sweep); false when none is left.
    bool SweepSlice(AggScanlineP8& row);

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
