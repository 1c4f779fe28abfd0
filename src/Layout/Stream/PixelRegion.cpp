/*
 * Does the rectangle arithmetic of the sinks: clipping, and turning runs and frames into
 * rectangles one pixel thick. Edges are summed in 64 bits and narrowed last, since an int32
 * position plus an int32 length can leave the int32 range.
 */
#include "Layout/Stream/PixelRegion.h"

#include <algorithm>

namespace kzr::Layout {

PixelRect IntersectPixelRect(const PixelRect& r, Int64 x0, Int64 y0, Int64 width, Int64 height) noexcept {
    const Int64 left = std::max<Int64>(r.m_x, x0);
    const Int64 top = std::max<Int64>(r.m_y, y0);
    const Int64 right = std::min<Int64>(Int64(r.m_x) + std::max<Int32>(r.m_width, 0), x0 + std::max<Int64>(width, 0));
    const Int64 bottom =
        std::min<Int64>(Int64(r.m_y) + std::max<Int32>(r.m_height, 0), y0 + std::max<Int64>(height, 0));
    // Ends are exclusive, so touching areas such as [0, 4) and [4, 8) share no pixel.
    if (right <= left || bottom <= top) return PixelRect{};
    // Both ends lie inside one int32 rectangle, so the results fit.
    return PixelRect{static_cast<Int32>(left), static_cast<Int32>(top), static_cast<Int32>(right - left),
                     static_cast<Int32>(bottom - top)};
}

namespace {
Int32 PixelRegionClamp(Int64 v) noexcept {
    return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX));
}
PixelRect PixelRegionSpan(Int64 x, Int64 y, Int64 w, Int64 h) noexcept {
    if (w <= 0 || h <= 0) return PixelRect{};
    const Int32 cx = PixelRegionClamp(x);
    const Int32 cy = PixelRegionClamp(y);
    // The size runs from the clamped start to the true end: a span of 10 starting 5 below
    // INT32_MIN keeps its last 5 pixels.
    return PixelRect{cx, cy, PixelRegionClamp(x + w - cx), PixelRegionClamp(y + h - cy)};
}
}  // namespace

PixelRect PixelRunRect(const PixelPoint& at, Int32 length, bool horizontal) noexcept {
    // Position 10 with length -4 starts at 6 and covers 6 to 9, without 10 itself.
    const Int64 start = (horizontal ? at.m_x : at.m_y) + std::min<Int64>(length, 0);
    const Int64 n = length < 0 ? -Int64(length) : Int64(length);
    return horizontal ? PixelRegionSpan(start, at.m_y, n, 1) : PixelRegionSpan(at.m_x, start, 1, n);
}

void FramePixelRects(const PixelPoint& at, Int32 width, Int32 height, PixelRect (&out)[4]) noexcept {
    const Int64 x = at.m_x, y = at.m_y, w = width, h = height;
    out[0] = PixelRegionSpan(x, y, w, 1);
    out[1] = PixelRegionSpan(x, y + h, w, 1);
    // Shortened by a row so that corners are not listed twice: width 3, height 2 gives 3 + 3 + 1 +
    // 3 = 10 pixels, the border of a 4 x 3 box.
    out[2] = PixelRegionSpan(x, y + 1, 1, h - 1);
    out[3] = PixelRegionSpan(x + w, y, 1, h + 1);
}

}  // namespace kzr::Layout
