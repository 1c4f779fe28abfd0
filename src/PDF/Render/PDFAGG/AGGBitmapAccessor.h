#pragma once
// A borrowed view of a plain bitmap as the image-slice renderers write it:
// the coverage buffer that image masks are drawn into, one byte per pixel.
// It holds the buffer's description (height, width, channels, bits per
// sample) and the three things a writer needs: the address of row 0, the
// bytes from one pixel to the next and from one row to the next.
//
// The buffer belongs to whoever made the view and must outlive it; nothing
// here checks a write against the buffer's extent (callers keep within the
// box they were given). tAlign is the row alignment the buffer was made
// with; it is part of the type, not checked.

#include "Common/Types.h"

namespace kzr::PDF {

template <class tPointer, unsigned tAlign>
struct AGGBitmapAccessor {
    static constexpr unsigned kRowAlignment = tAlign;

    UInt32 m_height = 0;
    UInt32 m_width = 0;
    UInt32 m_channels = 0;
    Int32 m_bits = 0;          // 0, 1, 2, 4, 8 or 16, else SourceBitmap::kBadBits
    UInt64 m_stride = 0;       // bytes per row
    tPointer mp_row0 = nullptr;
    UInt32 m_pixel_step = 0;   // bytes per pixel; 0 for sub-byte samples

    AGGBitmapAccessor() = default;
    // bits as the valid-bits reading gives them (SourceBitmap::NormalisedBits).
    AGGBitmapAccessor(UInt32 height, UInt32 width, UInt32 channels, Int32 bits, UInt64 stride, tPointer data)
        : m_height(height), m_width(width), m_channels(channels), m_bits(bits), m_stride(stride), mp_row0(data),
          m_pixel_step(bits >= 8 ? channels * (static_cast<UInt32>(bits) / 8) : 0) {}

    tPointer RowPtr(UInt32 y) const { return mp_row0 + y * m_stride; }
    tPointer PixelPtr(UInt32 x, UInt32 y) const { return RowPtr(y) + UInt64(x) * m_pixel_step; }
};

// The mask target of the image renderers.
using MaskBitmapAccessor = AGGBitmapAccessor<unsigned char*, 16u>;

}  // namespace kzr::PDF
