#pragma once
// In-place conversion of a finished BGRA bitmap into the pixel format the
// caller asked for. The rasteriser always draws BGRA; other formats are
// derived from it afterwards, row by row, in the same buffer.
#include "Common/Types.h"

namespace kzr { namespace PDF { namespace Color {

// The output bitmap as the rasteriser hands it over: stride and length are
// rewritten when the rows shrink.
struct BGRABitmapInfo {
    UInt32 width = 0;
    UInt32 height = 0;
    UInt64 stride = 0;  // bytes per row, at least 4 * width on entry
    UInt64 length = 0;  // bytes of the whole bitmap
    const UInt8* cancel = nullptr;  // non-zero: the rendering was cancelled
};

// Output pixel formats of the rasteriser (the codes of its callers).
enum BGRABitmapFormat : Int32 {
    e_bitmap_rgba = 0,
    e_bitmap_bgra = 1,
    e_bitmap_rgb = 2,
    e_bitmap_bgr = 3,
    e_bitmap_gray = 4,
    e_bitmap_gray_alpha = 5,
};

// x * w / 255 rounded, exact for x, w in 0..255.
inline UInt32 BGRAMulDiv255(UInt32 x, UInt32 w)
{
    const UInt32 t = x * w + 128;
    return (t + (t >> 8)) >> 8;
}

// The luminance of one pixel; the weights add up to 255.
inline UInt8 BGRAGray(UInt8 r, UInt8 g, UInt8 b)
{
    return UInt8(BGRAMulDiv255(r, 76) + BGRAMulDiv255(g, 150) + BGRAMulDiv255(b, 29));
}

// Converts the BGRA rows at pixels into format. RGBA swaps in place and keeps
// the stride; RGB, BGR, gray and gray-alpha compact the rows to rows padded
// to 4 bytes and update stride and length. Other formats, and a cancelled
// rendering, leave everything as it is.
void ConvertBGRABitmap(BGRABitmapInfo& bitmap, UInt8* pixels, Int32 format);

}}}  // namespace kzr::PDF::Color
