#pragma once
// The span generator of tiling-pattern fills painted from a resampled cell:
// every device pixel centre is mapped into cell space by the linear
// interpolator, folded into the cell with a repeat period that need not be
// a whole number of cell pixels, and interpolated bilinearly from the four
// cell pixels around it (8-bit fractions, weights summing to 65536,
// accumulators started at 0x8000). The right neighbour of the last column
// is column 0 and the lower neighbour of the last row is row 0, so the
// cell repeats seamlessly across its edges.
//
// The four render-one-scanline steps of the fill are the generic ones:
// AggRenderScanlineAA and AggRenderScanlineBin on RendererBase
// (ImageScanlineRenderers.h) and on RendererMClip (AggSpanSources.h), with
// this generator as the source; under a clip path the fill uses the drivers
// of AggClippedCopyDrivers.h.
//
// Trust: the owner sets the cell up; the wraps' sizes are the cell's
// columns and rows (at least 1) and the pixel step covers the bytes read
// (the channels and, with alpha, the byte behind them). Every fold lands
// inside the cell, whatever the period (0, NaN and infinities included) and
// the position. Nothing is reported.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggSpanSources.h"
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RasterHelpers.h"

namespace kzr { namespace PDF {

class PixFmt;

// Folds already made by one wrap, looked up by the value's low bits: the
// fold is a function of the value alone, and the positions of one fill
// come back on every row. A slot starts with a value of another slot, so
// that nothing is found in it before it is filled.
struct FoldMemo
{
    static constexpr uint32_t kSlots = 2048;
    int32_t value[kSlots];
    uint32_t index[kSlots];

    FoldMemo()
    {
        for (uint32_t s = 0; s < kSlots; ++s) value[s] = int32_t(s + 1);
    }
};

// Folds a cell coordinate of one direction into the cell. Only size,
// index, period and the zero-period flag are read here; the addend and the
// mask are kept for the owner (Make fills every field).
struct PeriodicWrap
{
    uint32_t size = 1;    // cell pixels in this direction
    uint32_t addend = 0;  // size x floor(0x3FFFFFFF / size)
    uint32_t mask = 0;    // size - 1 for a power of two, else 0
    uint32_t index = 0;   // the current index
    double period = 1;    // repeat distance in cell pixels
    bool zero_period = false;
    // The last value folded and its index: neighbouring pixels mostly
    // fold the same row, and the fold depends on the value alone.
    bool folded = false;
    int32_t folded_value = 0;
    uint32_t folded_index = 0;
    // Borrowed, optional: the folds of this wrap, as made (a wrap whose size
    // or period changes needs a fresh memo).
    FoldMemo* memo = nullptr;

    static PeriodicWrap Make(uint32_t size, double period);

    // The index of v, stored: the position of v / period inside its period
    // scaled to the size and rounded, size becoming 0; always 0 for a zero
    // period.
    uint32_t Fold(int32_t v)
    {
        if (folded && v == folded_value) return index = folded_index;
        if (memo) {
            const uint32_t slot = uint32_t(v) & (FoldMemo::kSlots - 1);
            if (memo->value[slot] != v) {
                memo->index[slot] = FoldOnce(v);
                memo->value[slot] = v;
            }
            folded_index = memo->index[slot];
        } else {
            folded_index = FoldOnce(v);
        }
        folded_value = v;
        folded = true;
        return index = folded_index;
    }
    // The same computed afresh (the index is not stored).
    uint32_t FoldOnce(int32_t v) const;
    // The index after the current one, stored; 0 after the last.
    uint32_t Next()
    {
        if (++index >= size) index = 0;
        return index;
    }
};

// The generator's view of the cell bitmap: the cell's pixel format (for its
// buffer's row 0 and stride), the current row, the column of the last
// Span, both wraps and the bytes per pixel.
struct PatternWrapAccessor
{
    const PixFmt* cell = nullptr;
    const uint8_t* row = nullptr;
    int32_t last_x = 0;
    PeriodicWrap wrap_x;
    PeriodicWrap wrap_y;
    uint32_t step = 4;

    // The pixel of (x, y): the row folded first, then the column.
    const uint8_t* Span(int32_t x, int32_t y);
    // The next column of the current row.
    const uint8_t* NextX();
    // The next row, at the column of the last Span folded again.
    const uint8_t* NextY();
};

// Writes len >= 1 NColor records for pixels x .. x + len - 1 of row y.
// Fixed path (N = 0): n channels (n = 4 with direct clear: the complements
// interpolated), alpha at byte n from the cell or 255. N-channel path (N of
// 1 .. 32): N inks interpolated as complements, a transparent neighbour
// (with alpha) adding none, alpha at byte N. Bytes behind the alpha byte
// are not written. Counts above 32 are held to 32.
class PatternBilinearSpan
{
public:
    PatternBilinearSpan(PatternWrapAccessor& accessor, AggSpanInterpolatorLinear& interpolator)
        : m_accessor(accessor), m_interpolator(interpolator)
    {
    }

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);

    // Samples are taken at pixel centres: half a pixel, in pixels and in
    // 1/256 pixel.
    double offset_x = 0.5;
    double offset_y = 0.5;
    uint32_t offset_x_int = 128;
    uint32_t offset_y_int = 128;
    bool has_alpha = false;  // each cell pixel has an alpha byte after its channels
    uint32_t n = 3;          // channels of the fixed path
    int32_t N = 0;           // channels of the N-channel path; 0 for the fixed path
    bool direct = true;      // when clear, a 4-channel fixed-path result is inverted

private:
    PatternWrapAccessor& m_accessor;
    AggSpanInterpolatorLinear& m_interpolator;
};

}}  // namespace kzr::PDF
