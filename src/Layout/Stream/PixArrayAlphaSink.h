#pragma once
// A caller-owned byte array as a coverage sink: width x height pixels with a
// row stride, whose first pixel stands at (x, y) in device pixels. Every
// operation is clipped to exactly that area, wherever it lies.
#include "Layout/Stream/iAlphaSink.h"

namespace kzr::Layout {

class PixArrayAlphaSink final : public iAlphaSink {
public:
    // stride in bytes, at least width; negative sizes count as 0.
    PixArrayAlphaSink(UInt8* data, Int32 x, Int32 y, Int32 width, Int32 height, Int32 stride) noexcept;

    PixelRegion GetRegion(const PixelRect& rect) override;
    void SetPageSize(Int32, Int32) override {}
    void CopyRegion(const PixelRegion& source, const PixelPoint& at) override;
    void Clear() override;
    void FillRow(const PixelPoint& at, Int32 length, UInt8 value) override;
    void FillColumn(const PixelPoint& at, Int32 length, UInt8 value) override;
    void FillFrame(const PixelPoint& at, Int32 width, Int32 height, UInt8 value) override;
    void Finish() override {}

private:
    void FillRect(const PixelRect& rect, UInt8 value);

    UInt8* mp_data;
    Int32 m_x;
    Int32 m_y;
    Int32 m_width;
    Int32 m_height;
    Int32 m_stride;
};

}  // namespace kzr::Layout
