#pragma once
// The span generators of the image-slice renderers: the colours of one run
// of destination pixels on one row, made by mapping each pixel centre
// through the inverse image matrix into the slice and sampling it there.
//
// Three families: N-colour generators read slices already in the
// destination's layout (n or N colour bytes, then an optional alpha byte);
// gray-lookup generators read one byte a pixel and turn it into a colour
// through the slice's ColorLookupTable; the gray mask generator makes
// (gray, 255) pairs for the mask renderer. Each samples nearest, bilinear
// (2 x 2 pixels, 8-bit fractions) or through a filter table (downscaling).
//
// Reads outside the slice repeat its edge pixels (there is no background).
// Generators only point at their accessor, interpolator, filter and lookup
// table, which the slice renderer owns for one slice on one thread. Nothing
// is reported, except that a gray-lookup generator whose table paints
// separate colorants and has no colour space fails with "NULL ColorSpace".
//
// Generate(records, x, y, len) writes len >= 1 records for pixels x .. x +
// len - 1 of row y; bytes of an NColor behind its alpha byte stay as they
// were.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/MaskImageSpans.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/SpanImageResample.h"

namespace kzr { namespace PDF {

namespace Color { class ColorLookupTable; }

// The (value, alpha) record of gray mask runs.
using GrayAlpha = MaskGrayPair;

// The clamping reader of a slice: a pointer that steps through the pixels
// while a run lies inside the slice, and the clamped pixel of (x, y)
// otherwise.
struct tNColorAccessor
{
    // The slice, copied from it by the owner.
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t bytes_per_pixel = 0;
    int64_t stride = 0;
    const uint8_t* data = nullptr;
    // The running state: current pixel (null while clamping), column,
    // column where the run started, row.
    const uint8_t* current = nullptr;
    int32_t x = 0;
    int32_t x0 = 0;
    int32_t y = 0;

    void Attach(const uint8_t* first_row, int32_t cols, int32_t row_count, int32_t pixel_bytes, int64_t row_stride)
    {
        *this = tNColorAccessor{row_count, cols, pixel_bytes, row_stride, first_row};
    }

    // Starts a run of len pixels at (x, y); the pointer is kept only when
    // the whole run lies on one row of the slice.
    const uint8_t* Span(int32_t px, int32_t py, int32_t len)
    {
        x = x0 = px;
        y = py;
        if (py >= 0 && py < rows && px >= 0 && int64_t(px) + len <= columns) {
            current = data + int64_t(py) * stride + int64_t(px) * bytes_per_pixel;
            return current;
        }
        current = nullptr;
        return Clamped();
    }
    const uint8_t* NextX()
    {
        if (current) return current += bytes_per_pixel;
        ++x;
        return Clamped();
    }
    const uint8_t* NextY()
    {
        ++y;
        x = x0;
        if (current && y >= 0 && y < rows) {
            current = data + int64_t(y) * stride + int64_t(x0) * bytes_per_pixel;
            return current;
        }
        current = nullptr;
        return Clamped();
    }
    // The pixel at (x, y) held to the slice; an empty dimension holds to 0.
    const uint8_t* Clamped() const
    {
        const int64_t cx = x < 0 ? 0 : (x >= columns ? int64_t(columns) - 1 : x);
        const int64_t cy = y < 0 ? 0 : (y >= rows ? int64_t(rows) - 1 : y);
        return data + (cy < 0 ? 0 : cy) * stride + (cx < 0 ? 0 : cx) * bytes_per_pixel;
    }
};

// The same reader over a one-byte-a-pixel mask bitmap.
struct tGrayAccessor : tNColorAccessor
{
    void Attach(const RenderingBuffer& gray)
    {
        tNColorAccessor::Attach(gray.row0, gray.width, gray.height, 1, gray.stride);
    }
    using tNColorAccessor::Attach;
};

// Source positions of a run in 1/256 pixel: the start mapped through the
// inverse matrix, then fixed steps per pixel in real arithmetic, each
// position rounded half to even.
struct tLinearInterpolator
{
    const AggTransAffine* matrix = nullptr;
    double x = 0;
    double y = 0;
    double dx = 0;  // per destination pixel, set by the owner
    double dy = 0;

    // The steps of one destination pixel to the right under the matrix.
    void SetStepsFromMatrix()
    {
        dx = matrix->sx * 256.0;
        dy = matrix->shy * 256.0;
    }
    void Begin(double px, double py)
    {
        x = (matrix->sx * px + matrix->shx * py + matrix->tx) * 256.0;
        y = (matrix->shy * px + matrix->sy * py + matrix->ty) * 256.0;
    }
    void Coordinates(int32_t& ix, int32_t& iy) const;
    void Next()
    {
        x += dx;
        y += dy;
    }
};

// What every generator holds first: its reader and interpolator, and the
// offset of the pixel centre in pixels and in 1/256 pixel.
struct tImageSpanBase
{
    tNColorAccessor* accessor = nullptr;
    tLinearInterpolator* interpolator = nullptr;
    double offset_x = 0.5;
    double offset_y = 0.5;
    int32_t offset_x_int = 128;
    int32_t offset_y_int = 128;
};

// Copies the nearest pixel: N colorant bytes (N > 0), else n = 3 colour
// bytes or n = 4 inks stored as complements; alpha from the byte behind
// them when the slice has one, else 255.
struct tNColorNearestSpan : tImageSpanBase
{
    bool has_alpha = false;
    int32_t n = 3;  // the destination's colour channels, used when N is 0
    int32_t N = 0;  // separate colorants; 0 for none

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

// The four pixels around the position weighted by their 8-bit fractions.
// With N colorants the inks are interpolated and a pixel of alpha 0 adds no
// ink; for n = 4 the complements are interpolated unless direct is set.
struct tNColorBilinearSpan : tImageSpanBase
{
    bool has_alpha = false;
    int32_t n = 3;
    int32_t N = 0;
    bool direct = false;  // the image-slice renderers clear it

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

// The filtered footprint of the position (rx, ry from the resampler's
// Prepare), colours held at or below the resampled alpha.
//
// Generate takes the footprint's rows from a table kept while the source
// row stays the same and its tap weights from a table kept while the first
// column's phase does too, and sums each layout of 1, 3 or 4 channels in its
// own loop (SSE2 where the footprint's bytes allow); GenerateTapByTap walks
// every tap through the accessor and serves the other layouts, the
// footprints too large for the tables, and the tests as the reference of
// the same sums.
struct tNColorResampleSpan
{
    tNColorAccessor* accessor = nullptr;
    SpanImageResample* resample = nullptr;  // interpolator, filter, rx .. ry_inv; prepared
    bool has_alpha = false;
    int32_t n = 3;
    int32_t N = 0;

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
    void GenerateTapByTap(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

// The gray-lookup generators: one byte a pixel (sampled, interpolated or
// filtered) turned into the destination colour by the table.
struct tGrayLookupNearestSpan : tImageSpanBase
{
    Color::ColorLookupTable* table = nullptr;

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

struct tGrayLookupBilinearSpan : tImageSpanBase
{
    Color::ColorLookupTable* table = nullptr;

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

// The same two ways as tNColorResampleSpan, over the first byte of a pixel.
struct tGrayLookupResampleSpan
{
    tNColorAccessor* accessor = nullptr;
    SpanImageResample* resample = nullptr;  // prepared
    Color::ColorLookupTable* table = nullptr;

    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
    void GenerateTapByTap(NColor* colours, int32_t x, int32_t y, uint32_t len);
};

// (bilinear gray, 255) pairs of a one-byte mask.
struct tGrayMaskBilinearSpan : tImageSpanBase
{
    void Generate(GrayAlpha* pairs, int32_t x, int32_t y, uint32_t len);
};

}}  // namespace kzr::PDF
