#pragma once
// Whole device pixels as the raster output sees them: x to the right, y
// downwards. A region is a window onto a sink's pixels; it carries where its
// first pixel sits in the sink's coordinates, so that a sink whose area does
// not start at (0, 0) hands out the true intersection and the renderer
// writes each pixel where it belongs.
#include "Common/Types.h"

namespace kzr::Layout {

struct PixelPoint {
    Int32 m_x = 0;
    Int32 m_y = 0;
};

struct PixelRect {
    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
};

struct PixelRegion {
    UInt8* mp_data = nullptr;  // first pixel
    Int32 m_width = 0;
    Int32 m_height = 0;
    // Bytes from one row to the next; in a source region 0 means rows packed
    // without gaps.
    Int32 m_stride = 0;
    // Sink coordinates of the first pixel.
    Int32 m_x = 0;
    Int32 m_y = 0;

    bool Empty() const noexcept { return !mp_data || m_width <= 0 || m_height <= 0; }
};

// The part of `r` inside [x0, x0 + width) x [y0, y0 + height), in 64 bits so
// that no edge overflows; an empty result has width and height 0.
PixelRect IntersectPixelRect(const PixelRect& r, Int64 x0, Int64 y0, Int64 width, Int64 height) noexcept;

// The pixels of a run of `length` from `at` (horizontal or vertical); a
// negative length covers the pixels before the position.
PixelRect PixelRunRect(const PixelPoint& at, Int32 length, bool horizontal) noexcept;

// The outline of the pixel box from at to at + (width, height), both corners
// included, as four rectangles: rows y and y + height over columns
// x .. x + width - 1, column x over rows y + 1 .. y + height - 1, column
// x + width over rows y .. y + height. Edges beyond int32 are held to it.
void FramePixelRects(const PixelPoint& at, Int32 width, Int32 height, PixelRect (&out)[4]) noexcept;

}  // namespace kzr::Layout
