#pragma once
// A caller-owned array of pixels as a sink: width x height pixels of one
// Pixel each (a coverage byte, or a 32-bit B, G, R, A word) with a row
// stride in pixels, whose first pixel stands at (x, y) in device pixels.
// Every operation is clipped to exactly that area, wherever it lies.
#include <algorithm>
#include <cstring>

#include "Layout/Stream/PixelRegion.h"

namespace kzr::Layout {

template <class Pixel, class Interface>
class PixArraySink : public Interface {
public:
    // stride in pixels, at least width; negative sizes count as 0.
    PixArraySink(Pixel* data, Int32 x, Int32 y, Int32 width, Int32 height, Int32 stride) noexcept
        : mp_data(data), m_x(x), m_y(y), m_width(std::max(width, 0)), m_height(std::max(height, 0)),
          m_stride(std::max(stride, m_width)) {
        if (!mp_data) m_width = m_height = 0;
    }

    PixelRegion GetRegion(const PixelRect& rect) override {
        // The sink's own area, not [0, width) x [0, height): a sink placed off
        // the origin must not hand out pixels shifted by its position.
        const PixelRect in = IntersectPixelRect(rect, m_x, m_y, m_width, m_height);
        if (in.m_width == 0) return PixelRegion{};
        PixelRegion r;
        r.mp_data = reinterpret_cast<UInt8*>(mp_data + (Int64(in.m_y) - m_y) * m_stride + (Int64(in.m_x) - m_x));
        r.m_width = in.m_width;
        r.m_height = in.m_height;
        r.m_stride = static_cast<Int32>(m_stride * Int32(sizeof(Pixel)));
        r.m_x = in.m_x;
        r.m_y = in.m_y;
        return r;
    }
    void SetPageSize(Int32, Int32) override {}
    void CopyRegion(const PixelRegion& source, const PixelPoint& at) override {
        if (source.Empty()) return;
        const Int64 stride = source.m_stride ? source.m_stride : Int64(source.m_width) * Int64(sizeof(Pixel));
        const PixelRegion target = GetRegion(PixelRect{at.m_x, at.m_y, source.m_width, source.m_height});
        if (target.Empty()) return;
        const Int64 dx = Int64(target.m_x) - at.m_x;
        const Int64 dy = Int64(target.m_y) - at.m_y;
        for (Int32 row = 0; row < target.m_height; ++row) {
            std::memmove(target.mp_data + Int64(row) * target.m_stride,
                         source.mp_data + (dy + row) * stride + dx * Int64(sizeof(Pixel)),
                         size_t(target.m_width) * sizeof(Pixel));
        }
    }
    void Clear() override {
        for (Int32 row = 0; row < m_height; ++row) std::fill_n(mp_data + Int64(row) * m_stride, m_width, Pixel(0));
    }
    void FillRow(const PixelPoint& at, Int32 length, Pixel value) override {
        FillRect(PixelRunRect(at, length, true), value);
    }
    void FillColumn(const PixelPoint& at, Int32 length, Pixel value) override {
        FillRect(PixelRunRect(at, length, false), value);
    }
    void FillFrame(const PixelPoint& at, Int32 width, Int32 height, Pixel value) override {
        PixelRect parts[4];
        FramePixelRects(at, width, height, parts);
        for (const PixelRect& p : parts) FillRect(p, value);
    }
    void Finish() override {}

    // The pixel at (x, y) in device pixels; `outside` beyond the area.
    Pixel At(Int32 x, Int32 y, Pixel outside = 0) const noexcept {
        const Int64 col = Int64(x) - m_x, row = Int64(y) - m_y;
        if (col < 0 || row < 0 || col >= m_width || row >= m_height) return outside;
        return mp_data[row * m_stride + col];
    }

private:
    void FillRect(const PixelRect& rect, Pixel value) {
        const PixelRegion r = GetRegion(rect);
        for (Int32 row = 0; row < r.m_height; ++row)
            std::fill_n(reinterpret_cast<Pixel*>(r.mp_data + Int64(row) * r.m_stride), r.m_width, value);
    }

    Pixel* mp_data;
    Int32 m_x;
    Int32 m_y;
    Int32 m_width;
    Int32 m_height;
    Int32 m_stride;
};

}  // namespace kzr::Layout
