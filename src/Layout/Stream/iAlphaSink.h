#pragma once
// Where the raster output writes: one byte per pixel (coverage or alpha).
// Writes outside what the sink holds are dropped; GetRegion hands out the
// part of a rectangle the sink holds, all fields zero when nothing of it does.
#include "Layout/Stream/PixelRegion.h"

namespace kzr::Layout {

class iAlphaSink {
public:
    virtual ~iAlphaSink() = default;

    virtual PixelRegion GetRegion(const PixelRect& rect) = 0;
    // The size limit of the current page; nothing in a plain array sink.
    virtual void SetPageSize(Int32 width, Int32 height) = 0;
    virtual void CopyRegion(const PixelRegion& source, const PixelPoint& at) = 0;
    virtual void Clear() = 0;
    // A negative length runs to the left (upwards) of the position.
    virtual void FillRow(const PixelPoint& at, Int32 length, UInt8 value) = 0;
    virtual void FillColumn(const PixelPoint& at, Int32 length, UInt8 value) = 0;
    // The outline of the pixel box from at to at + (w, h), both corners in.
    virtual void FillFrame(const PixelPoint& at, Int32 width, Int32 height, UInt8 value) = 0;
    virtual void Finish() = 0;
};

}  // namespace kzr::Layout
