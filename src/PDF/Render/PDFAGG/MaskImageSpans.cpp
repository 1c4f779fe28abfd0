/*
 * Draws an image through coverage spans: for each span a generator fills a run of (gray, 255) byte
 * pairs, and the renderer blends that run into the gray buffer under the span's coverage. The
 * generators map device pixels back into the image in 1/256 pixel units, one taking a single
 * pixel, the other a weighted sum over a filter footprint. The exported functions differ only in
 * generator and in whether the covers count.
 */
#include "PDF/Render/PDFAGG/MaskImageSpans.h"

#include <cmath>

namespace kzr { namespace PDF {

namespace {

// Nearest integer, halves to even, as a 1/256-pixel coordinate; a position
// beyond 64 bits (or NaN) is held to the image edge by the read.
int64_t NearestFixed(double v)
{
    const double r = std::nearbyint(v);
    // The negated test also catches NaN, for which every comparison is false; casting NaN or an
    // out-of-range double to an integer is undefined.
    if (!(r > -9.0e18)) return INT64_MIN / 2;
    if (r > 9.0e18) return INT64_MAX / 2;
    return static_cast<int64_t>(r);
}

uint8_t ResampleOne(const MaskSourceImage& img, const SpanImageResample& rs, int32_t xs, int32_t ys)
{
    const AggImageFilterLut& f = rs.Filter();
    const int32_t diameter = int32_t(f.Diameter());
    const int32_t limit = diameter * 256;
    const int16_t* weights = f.Weights();
    const int32_t rx_inv = rs.RxInv(), ry_inv = rs.RyInv();

    // 64 bits: rx may reach 200 x 256 per pixel of diameter.
    const int64_t x = int64_t(xs) + rs.FilterDxInt() - ((int64_t(diameter) * rs.Rx()) >> 1);
    // Both axes step back half the scaled footprint to its first pixel: diameter 2 with Ry() 512
    // gives 1024 >> 1 = 512, two rows up.
    const int64_t y = int64_t(ys) + rs.FilterDyInt() - ((int64_t(diameter) * rs.Ry()) >> 1);
    const int64_t c0 = x >> 8, r0 = y >> 8;
    // Table position of the first column, below rx_inv: fraction 64 with rx_inv 128 gives (191 *
    // 128) >> 8 = 95.
    const int32_t x_hr0 = int32_t(((255 - (x & 255)) * rx_inv) >> 8);
    int32_t y_hr = int32_t(((255 - (y & 255)) * ry_inv) >> 8);
    // Upper bound on the columns the inner loop visits, limit / rx_inv rounded up (512 and 100
    // give 6). It lets rows inside the image skip the clamping in At. Both inverse steps must be
    // positive, or the loops would not end.
    const int64_t ncols = (int64_t(limit) + rx_inv - 1) / rx_inv;
    const bool cols_inside = c0 >= 0 && c0 + ncols - 1 < img.columns;

    // Starts at half of 1 << 14, so the final division rounds to nearest when the weights add up
    // to 16384.
    int64_t acc = 8192, total = 0;
    for (int64_t row = r0;; ++row) {
        const int32_t wy = weights[y_hr];
        int32_t x_hr = x_hr0;
        if (cols_inside && row >= 0 && row < img.rows) {
            const uint8_t* p = img.data + row * img.stride + c0;
            for (;; ++p) {
                const int32_t w = (wy * weights[x_hr] + 8192) >> 14;
                acc += int64_t(w) * *p;
                total += w;
                x_hr += rx_inv;
                if (x_hr >= limit) break;
            }
        } else {
            for (int64_t col = c0;; ++col) {
                const int32_t w = (wy * weights[x_hr] + 8192) >> 14;
                acc += int64_t(w) * img.At(row, col);
                total += w;
                x_hr += rx_inv;
                if (x_hr >= limit) break;
            }
        }
        y_hr += ry_inv;
        if (y_hr >= limit) break;
    }
    // Weights summing to 0 leave no colour to divide out.
    if (total == 0) return 0;
    const int64_t v = acc / total;
    // Negative filter weights can push the quotient outside a byte.
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <class Gen>
void RenderRow(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray, MaskSpanBuffer& buf,
               const Gen& gen, bool full)
{
    const int32_t y = sl.y();
    const RendererBox& box = ren.GetClipBox();
    unsigned n = sl.num_spans();
    for (auto span = sl.begin(); n; --n, ++span) {
        // A negative length marks a solid span with a single cover: -5 means 5 pixels. Widening
        // before the negation keeps it from overflowing.
        const uint32_t len = span->len < 0 ? uint32_t(-int64_t(span->len)) : uint32_t(span->len);
        uint8_t* pairs = reinterpret_cast<uint8_t*>(buf.Allocate(len));
        gen.Generate(pairs, span->x, y, len);
        if (y < box.y1 || y > box.y2) continue;
        if (full)
            ren.BlendColorHSpanGray(gray, span->x, y, int32_t(len), pairs, nullptr, 255);
        else
            ren.BlendColorHSpanGray(gray, span->x, y, int32_t(len), pairs, span->len > 0 ? span->covers : nullptr,
                                    *span->covers);
    }
}

}  // namespace

void MaskNearestSpanGen::Generate(uint8_t* pairs, int32_t x, int32_t y, uint32_t len) const
{
    const double px = x + dx, py = y + dy;
    double fx = (px * inverse.sx + py * inverse.shx + inverse.tx) * 256.0;
    double fy = (px * inverse.shy + py * inverse.sy + inverse.ty) * 256.0;
    for (uint32_t i = 0; i < len; ++i, pairs += 2) {
        // The shift rounds down, also below zero: 639.6 becomes 640 and column 2, while -1 becomes
        // column -1, which At holds to 0.
        pairs[0] = image.At(NearestFixed(fy) >> 8, NearestFixed(fx) >> 8);
        pairs[1] = 255;
        fx += column_step;
        fy += row_step;
    }
}

void MaskResampledSpanGen::Generate(uint8_t* pairs, int32_t x, int32_t y, uint32_t len) const
{
    AggSpanInterpolatorLinear& ip = resample->Interpolator();
    // Restarts the shared interpolator for this span, so although the method is const, two spans
    // must not be generated through one resample object at the same time.
    ip.Begin(x + resample->FilterDx(), y + resample->FilterDy(), int32_t(len));
    for (uint32_t i = 0; i < len; ++i, pairs += 2) {
        int32_t xs, ys;
        ip.Coordinates(xs, ys);
        pairs[0] = ResampleOne(image, *resample, xs, ys);
        pairs[1] = 255;
        ip.Next();
    }
}

void RenderMaskScanlineNearest(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray,
                               MaskSpanBuffer& buf, const MaskNearestSpanGen& gen)
{
    RenderRow(sl, ren, gray, buf, gen, false);
}

void RenderMaskScanlineNearestFull(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray,
                                   MaskSpanBuffer& buf, const MaskNearestSpanGen& gen)
{
    // With true the covers are ignored: an edge pixel of cover 40 is blended at 255.
    RenderRow(sl, ren, gray, buf, gen, true);
}

void RenderMaskScanlineResampled(const AggScanlineP8& sl, const RendererBase& ren, const RenderingBuffer& gray,
                                 MaskSpanBuffer& buf, const MaskResampledSpanGen& gen)
{
    RenderRow(sl, ren, gray, buf, gen, false);
}

void RenderMaskScanlineResampledFull(const AggScanlineP8& sl, const RendererBase& ren,
                                     const RenderingBuffer& gray, MaskSpanBuffer& buf,
                                     const MaskResampledSpanGen& gen)
{
    RenderRow(sl, ren, gray, buf, gen, true);
}

}}  // namespace kzr::PDF
