#include "PDF/Color/BGRABitmapConvert.h"

#include <utility>

namespace kzr { namespace PDF { namespace Color {

namespace {

// Bytes per output pixel of the compacting formats; 0 for the others.
UInt64 CompactPixelSize(Int32 format)
{
    switch (format) {
        case e_bitmap_rgb:
        case e_bitmap_bgr: return 3;
        case e_bitmap_gray: return 1;
        case e_bitmap_gray_alpha: return 2;
        default: return 0;
    }
}

// One row: out starts at or before in and each output pixel is no larger
// than its input pixel, so a pixel is read before its bytes are overwritten.
void CompactRow(const UInt8* in, UInt8* out, UInt64 width, Int32 format)
{
    for (UInt64 x = 0; x < width; ++x, in += 4) {
        const UInt8 b = in[0], g = in[1], r = in[2], a = in[3];
        switch (format) {
            case e_bitmap_rgb:
                *out++ = r;
                *out++ = g;
                *out++ = b;
                break;
            case e_bitmap_bgr:
                *out++ = b;
                *out++ = g;
                *out++ = r;
                break;
            case e_bitmap_gray: *out++ = BGRAGray(r, g, b); break;
            default:
                *out++ = BGRAGray(r, g, b);
                *out++ = a;
                break;
        }
    }
}

}  // namespace

void ConvertBGRABitmap(BGRABitmapInfo& bitmap, UInt8* pixels, Int32 format)
{
    if (bitmap.cancel && __atomic_load_n(bitmap.cancel, __ATOMIC_RELAXED) != 0) return;
    if (!pixels) return;
    const UInt64 width = bitmap.width;
    const UInt64 height = bitmap.height;
    if (format == e_bitmap_rgba) {
        for (UInt64 y = 0; y < height; ++y) {
            UInt8* p = pixels + y * bitmap.stride;
            for (UInt64 x = 0; x < width; ++x, p += 4) std::swap(p[0], p[2]);
        }
        return;
    }
    const UInt64 size = CompactPixelSize(format);
    if (size == 0) return;
    const UInt64 row = (size * width + 3) & ~UInt64(3);
    // The padded output row is never longer than the input stride (4 * width
    // or more), so row y of the output ends at or before row y of the input.
    for (UInt64 y = 0; y < height; ++y) CompactRow(pixels + y * bitmap.stride, pixels + y * row, width, format);
    bitmap.stride = row;
    bitmap.length = height * row;
}

}}}  // namespace kzr::PDF::Color
