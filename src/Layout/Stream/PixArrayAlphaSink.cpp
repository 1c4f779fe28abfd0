/*
 * Writes coverage bytes into a caller's array that stands anywhere in device pixels. Copies and
 * fills get their window from GetRegion, which does the clipping, so a request wholly outside the
 * area yields an empty region and writes nothing. Clear walks the whole area itself. The array is
 * used in place and not freed here.
 */
#include "Layout/Stream/PixArrayAlphaSink.h"

#include <algorithm>
#include <cstring>

namespace kzr::Layout {

PixArrayAlphaSink::PixArrayAlphaSink(UInt8* data, Int32 x, Int32 y, Int32 width, Int32 height,
                                     Int32 stride) noexcept
    : mp_data(data), m_x(x), m_y(y), m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_stride(std::max(stride, m_width)) {
    // Without an array the area is empty, so clips come back empty and Clear loops zero times
    // instead of touching null.
    if (!mp_data) m_width = m_height = 0;
}

PixelRegion PixArrayAlphaSink::GetRegion(const PixelRect& rect) {
    // The sink's own area, not [0, width) x [0, height): a sink placed off the
    // origin must not hand out pixels shifted by its position.
    const PixelRect in = IntersectPixelRect(rect, m_x, m_y, m_width, m_height);
    if (in.m_width == 0) return PixelRegion{};
    PixelRegion r;
    // With the sink at x = -10 and a stride of 64, the pixel at x = -8 two rows down is byte 2 *
    // 64 + 2 = 130.
    r.mp_data = mp_data + (Int64(in.m_y) - m_y) * m_stride + (Int64(in.m_x) - m_x);
    r.m_width = in.m_width;
    r.m_height = in.m_height;
    r.m_stride = m_stride;
    r.m_x = in.m_x;
    r.m_y = in.m_y;
    return r;
}

void PixArrayAlphaSink::CopyRegion(const PixelRegion& source, const PixelPoint& at) {
    if (source.Empty()) return;
    const Int64 stride = source.m_stride ? source.m_stride : source.m_width;
    const PixelRegion target = GetRegion(PixelRect{at.m_x, at.m_y, source.m_width, source.m_height});
    if (target.Empty()) return;
    // What clipping cut off at the left and top must be skipped in the source too: at.m_x = -3 on
    // a sink starting at 0 skips 3 bytes of each source row.
    const Int64 dx = Int64(target.m_x) - at.m_x;
    const Int64 dy = Int64(target.m_y) - at.m_y;
    for (Int32 row = 0; row < target.m_height; ++row) {
        std::memmove(target.mp_data + Int64(row) * target.m_stride, source.mp_data + (dy + row) * stride + dx,
                     static_cast<size_t>(target.m_width));
    }
}

void PixArrayAlphaSink::Clear() {
    // Row by row, so that bytes between the width and the stride keep their content.
    for (Int32 row = 0; row < m_height; ++row) std::memset(mp_data + Int64(row) * m_stride, 0, size_t(m_width));
}

void PixArrayAlphaSink::FillRect(const PixelRect& rect, UInt8 value) {
    const PixelRegion r = GetRegion(rect);
    for (Int32 row = 0; row < r.m_height; ++row)
        std::memset(r.mp_data + Int64(row) * r.m_stride, value, size_t(r.m_width));
}

void PixArrayAlphaSink::FillRow(const PixelPoint& at, Int32 length, UInt8 value) {
    FillRect(PixelRunRect(at, length, true), value);
}

void PixArrayAlphaSink::FillColumn(const PixelPoint& at, Int32 length, UInt8 value) {
    FillRect(PixelRunRect(at, length, false), value);
}

void PixArrayAlphaSink::FillFrame(const PixelPoint& at, Int32 width, Int32 height, UInt8 value) {
    PixelRect parts[4];
    FramePixelRects(at, width, height, parts);
    for (const PixelRect& p : parts) FillRect(p, value);
}

}  // namespace kzr::Layout
