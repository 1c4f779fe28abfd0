#pragma once
// The scanline routines of the mask renderer: an 8-bit gray image under the
// inverse transform, sampled per pixel of each coverage span (nearest pixel
// or the resampling filter) and blended into a renderer's gray buffer as
// (gray, 255) pairs. Reads are held to the image's edge rows and columns.

#include <cstdint>

#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggTransAffine.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/SpanImageResample.h"

namespace kzr { namespace PDF {

// One (gray, alpha) pair of a span; the pairs of a span are the byte
// sequence the gray span blend reads.
struct MaskGrayPair
{
    uint8_t gray;
    uint8_t alpha;
};
static_assert(sizeof(MaskGrayPair) == 2, "pairs are read as bytes");
using MaskSpanBuffer = SpanBuffer<MaskGrayPair>;

// One byte a pixel; rows and columns positive.
struct MaskSourceImage
{
    const uint8_t* data = nullptr;
    int32_t rows = 0;
    int32_t columns = 0;
    int64_t stride = 0;

    uint8_t At(int64_t row, int64_t col) const
    {
        row = row < 0 ? 0 : (row >= rows ? rows - 1 : row);
        col = col < 0 ? 0 : (col >= columns ? columns - 1 : col);
        return data[row * stride + col];
    }
};

// Nearest-pixel generator: the position of a span's first pixel comes from
// the inverse transform at the pixel plus the offsets, each next pixel adds
// the steps (all in 1/256 pixel).
struct MaskNearestSpanGen
{
    MaskSourceImage image;
    AggTransAffine inverse;
    double dx = 0.5, dy = 0.5;
    double column_step = 0;  // image x per device pixel, in 1/256 pixel
    double row_step = 0;     // image y per device pixel, in 1/256 pixel

    void Generate(uint8_t* pairs, int32_t x, int32_t y, uint32_t len) const;
};

// The resampling generator over one image.
struct MaskResampledSpanGen
{
    MaskSourceImage image;
    SpanImageResample* resample = nullptr;  // prepared

    void Generate(uint8_t* pairs, int32_t x, int32_t y, uint32_t len) const;
};

// With the row's covers (a solid span: its one cover for all its pixels).
void RenderMaskScanlineNearest(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray,
                               MaskSpanBuffer& buf, const MaskNearestSpanGen& gen);
// Every pixel fully covered.
void RenderMaskScanlineNearestFull(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray,
                                   MaskSpanBuffer& buf, const MaskNearestSpanGen& gen);
void RenderMaskScanlineResampled(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray,
                                 MaskSpanBuffer& buf, const MaskResampledSpanGen& gen);
void RenderMaskScanlineResampledFull(const AggScanlineP8& sl, const RendererBase& ren,
                                     const RenderingBuffer& gray, MaskSpanBuffer& buf,
                                     const MaskResampledSpanGen& gen);

}}  // namespace kzr::PDF
