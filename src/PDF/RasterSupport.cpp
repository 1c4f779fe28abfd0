/*
 * Recolours BGRA pixels and does the rectangle arithmetic that limits such work to part of a
 * bitmap. BuildConversionRegions yields a pixel region, BitmapSubView turns a region into a view
 * that shares the parent's pixels, and NightModeConverter::Convert rewrites the pixels of a view
 * in place. Convert gets its two end colours from LerpBGRA, and both round through NightByte. No
 * state is kept between calls.
 */
#include "PDF/RasterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kzr::PDF {

namespace {

// 1 / 255 as the conversion has always used it.
constexpr double kNightInv255 = 0.00392156862745098;

// To the nearest integer (ties to even), negatives 0, the low 8 bits.
UInt32 NightByte(double v) {
    const double r = std::nearbyint(v);
    // The negated test also catches NaN; infinity must go too, as its fmod is NaN and has no
    // defined cast.
    if (!(r > 0) || !std::isfinite(r)) return 0;
    // Wraps rather than clamps: 300 gives 44. The result is below 256, so callers can shift it
    // into place without a mask.
    return static_cast<UInt32>(std::fmod(r, 256.0));
}

}  // namespace

UInt32 LerpBGRA(const UInt8 base[4], UInt32 target, double t) {
    UInt32 out = 0;
    for (int i = 0; i < 4; ++i) {
        const double channel = double((target >> (8 * i)) & 0xFF);
        out |= NightByte(channel * t + double(base[i]) * (1.0 - t)) << (8 * i);
    }
    return out;
}

void NightModeConverter::Convert(const BGRAView& view, double contrast, double retention, double darkness) {
    double c = 0.65, s = 0.65, d = 1.0;
    // One negative or NaN argument discards all three; otherwise only the upper bound is left to
    // clamp.
    if (contrast >= 0 && retention >= 0 && darkness >= 0) {
        c = std::min(contrast, 1.0);
        s = std::min(retention, 1.0);
        d = std::min(darkness, 1.0);
    }
    const UInt8 black[4] = {0, 0, 0, 255};
    const UInt8 white[4] = {255, 255, 255, 255};
    // With d = 1 light is white and dark is black; at 0.5 both are grey 128, and at 0 they have
    // changed places.
    const UInt32 light = LerpBGRA(black, 0xFFFFFFFFu, d);
    const UInt32 dark = LerpBGRA(white, 0xFF000000u, d);
    if (!view.data) return;
    for (UInt32 row = 0; row < view.height; ++row) {
        UInt8* p = view.data + UInt64(row) * view.RowBytes();
        for (UInt32 i = 0; i < view.width; ++i, p += 4) {
            const double b = p[0], g = p[1], r = p[2];
            const double lum = std::nearbyint(0.299 * r + 0.587 * g + 0.114 * b);
            // The weight of the dark end, from 1 - c for black to 1 for white. With the fixed
            // settings black becomes 255 * 0.65, rounded to 166, and white becomes 0.
            const double w = (1.0 - c) + c * lum * kNightInv255;
            const double spread = std::max({b, g, r}) - std::min({b, g, r});
            // The share of its own colour a pixel keeps: 0 for greys, s for a fully saturated one.
            // Pure red under the fixed settings has k = 0.65 and grey 116, so red ends at 206 and
            // the other two at 41.
            const double k = spread * kNightInv255 * s;
            for (int ch = 0; ch < 3; ++ch) {
                const double dk = double((dark >> (8 * ch)) & 0xFF), lt = double((light >> (8 * ch)) & 0xFF);
                const double grey = double(NightByte(dk * w + lt * (1.0 - w)));
                p[ch] = static_cast<UInt8>(NightByte(double(p[ch]) * k + grey * (1.0 - k)));
            }
        }
    }
}

PixelRegionList BuildConversionRegions(UInt32 width, UInt32 height, const Rect* clip, const Common::Matrix2D* matrix,
                                       const PixelArea* area) {
    Rect cut(0, 0, double(width), double(height));
    if (clip) {
        // The box of the clip's four corners under the matrix.
        const double xs[4] = {clip->x1, clip->x2, clip->x2, clip->x1};
        const double ys[4] = {clip->y1, clip->y1, clip->y2, clip->y2};
        Rect box;
        for (int i = 0; i < 4; ++i) {
            double x = xs[i], y = ys[i];
            if (matrix) matrix->Mult(x, y);
            // The first corner starts the box, so box's initial value has no influence.
            if (i == 0) box = Rect(x, y, x, y);
            box.IncludePoint(x, y);
        }
        Rect::IntersectRect(cut, cut, box);
    }
    // Converted to double before adding 1, so the largest Int32 cannot overflow.
    if (area) Rect::IntersectRect(cut, cut, Rect(double(area->x1) + 1, double(area->y1) + 1, area->x2, area->y2));
    PixelRegion region;
    // Within the bitmap by the intersection; not finite only from a NaN clip.
    if (cut.IsFinite()) {
        cut.Normalize();
        // Rounds outwards so that partly covered pixels are included: 2.3 to 7.1 gives x = 2 and
        // width 6.
        region.x = cut.x1 > 0 ? Int32(std::floor(cut.x1)) : 0;
        region.y = cut.y1 > 0 ? Int32(std::floor(cut.y1)) : 0;
        region.width = Int32(std::ceil(cut.x2)) - region.x;
        region.height = Int32(std::ceil(cut.y2)) - region.y;
    }
    PixelRegionList out;
    // Added even when empty, so the list has one entry in every case.
    out.PushBack(region);
    return out;
}

BGRAView BitmapSubView(const BGRAView& view, const PixelRegion& region) {
    const Int64 x0 = std::max<Int64>(region.x, 0), y0 = std::max<Int64>(region.y, 0);
    // Summed in 64 bits, as origin plus size can exceed Int32. An origin of -3 with width 10
    // leaves columns 0 to 6.
    const Int64 x1 = std::min<Int64>(Int64(region.x) + region.width, view.width);
    const Int64 y1 = std::min<Int64>(Int64(region.y) + region.height, view.height);
    if (x1 <= x0 || y1 <= y0) return BGRAView();
    BGRAView out;
    out.data = view.data ? view.data + UInt64(y0) * view.RowBytes() + UInt64(x0) * 4 : nullptr;
    out.width = UInt32(x1 - x0);
    out.height = UInt32(y1 - y0);
    // The parent's step must be explicit, since 0 would mean the narrower width of the sub-view.
    out.stride = view.stride != 0 ? view.stride : view.width * 4;
    return out;
}

void CopyBitmapRect(const BGRAView& dst, const BGRAView& src, Int32 x, Int32 y) {
    if (!dst.data || !src.data) return;
    const Int64 x0 = std::max<Int64>(x, 0), y0 = std::max<Int64>(y, 0);
    const Int64 x1 = std::min<Int64>(Int64(x) + src.width, dst.width);
    const Int64 y1 = std::min<Int64>(Int64(y) + src.height, dst.height);
    if (x1 <= x0 || y1 <= y0) return;
    const UInt64 bytes = UInt64(x1 - x0) * 4;
    for (Int64 row = y0; row < y1; ++row) {
        UInt8* to = dst.data + UInt64(row) * dst.RowBytes() + UInt64(x0) * 4;
        // Skips the part of src cut off at the left and top: with x = -2, copying starts at source
        // column 2.
        const UInt8* from = src.data + UInt64(row - y) * src.RowBytes() + UInt64(x0 - x) * 4;
        // memcpy needs separate memory, so the two row parts must not overlap.
        std::memcpy(to, from, bytes);
    }
}

}  // namespace kzr::PDF
