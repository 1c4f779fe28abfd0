#pragma once
// The colour counterpart of iAlphaSink: four bytes per pixel, B, G, R, A in
// memory order; pixel values are given as 0xAARRGGBB.
#include "Layout/Stream/PixelRegion.h"

namespace kzr::Layout {

class iBGRASink {
public:
    virtual ~iBGRASink() = default;

    virtual PixelRegion GetRegion(const PixelRect& rect) = 0;
    virtual void SetPageSize(Int32 width, Int32 height) = 0;
    virtual void CopyRegion(const PixelRegion& source, const PixelPoint& at) = 0;
    virtual void Clear() = 0;
    virtual void FillRow(const PixelPoint& at, Int32 length, UInt32 value) = 0;
    virtual void FillColumn(const PixelPoint& at, Int32 length, UInt32 value) = 0;
    virtual void FillFrame(const PixelPoint& at, Int32 width, Int32 height, UInt32 value) = 0;
    virtual void Finish() = 0;
};

}  // namespace kzr::Layout
