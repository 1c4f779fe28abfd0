/*
 * Blends the swept coverage of one path, weighted by the colour's alpha, into the sink's 8-bit
 * pixels. The cell bounds choose the region asked of the sink, every span is clipped to the region
 * handed back, and the rasteriser is emptied for the next path.
 */
#include "Layout/Stream/AGGRendererAlpha.h"

#include <algorithm>

namespace kzr::Layout {

void AGGRendererAlpha::RenderCoverage(UInt32 color) {
    Int32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!SortedCellBounds(&x0, &y0, &x1, &y1)) return;
    const UInt32 alpha = color >> 24;
    // Both cell bounds are inclusive, hence the + 1: cells 3 to 7 ask for a width of 5.
    const PixelRegion region =
        mp_sink ? mp_sink->GetRegion(PixelRect{x0, y0, static_cast<Int32>(Int64(x1) - x0 + 1),
                                               static_cast<Int32>(Int64(y1) - y0 + 1)})
                : PixelRegion{};
    if (!region.Empty()) {
        // The region says where its first pixel is: a sink whose area starts
        // elsewhere than (0, 0) still gets every pixel at its own place.
        const Int64 left = region.m_x, top = region.m_y;
        const Int64 right = left + region.m_width, bottom = top + region.m_height;
        SweepSpans([&](Int32 y, Int32 x, Int32 len, const UInt8* covers, bool solid) {
            if (y < top || y >= bottom) return;
            UInt8* row = region.mp_data + (y - top) * Int64(region.m_stride);
            const Int64 from = std::max<Int64>(x, left);
            const Int64 to = std::min<Int64>(Int64(x) + len, right);
            const UInt32 solid_a = solid ? Mul255(covers[0], alpha) : 0;
            for (Int64 px = from; px < to; ++px) {
                const UInt32 a = solid ? solid_a : Mul255(covers[px - x], alpha);
                UInt8& p = row[px - left];
                // Cannot pass 255, as the second term is at most 255 - a. Coverage 128 at alpha
                // 128 gives a = 64; over a stored 100 that adds 75, making 139.
                p = static_cast<UInt8>(a + Mul255(255 - a, p));
            }
        });
    }
    ResetRasterizer();
}

}  // namespace kzr::Layout
