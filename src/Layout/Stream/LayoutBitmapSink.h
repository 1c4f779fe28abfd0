#pragma once
// Page canvases of the bitmap output: one 32-bit canvas per page index that
// grows to cover whatever is drawn (within the page's size limit once one is
// set), new pixels transparent black. A canvas never holds more than
// Limits::kMaxBitmapCanvasBytes; a request beyond is the storage-capacity
// report and leaves the canvas as it was.
#include <memory>
#include <vector>

#include "Layout/Stream/iBGRASink.h"

namespace kzr::Layout {

class LayoutBitmapSink final : public iBGRASink {
public:
    LayoutBitmapSink() = default;

    // Grows the page list to i + 1 entries and makes page i current.
    void SelectPage(Int32 index);
    // Makes the current page's canvas cover rect (clamped to the size limit).
    void EnsureCovers(const PixelRect& rect);

    PixelRegion GetRegion(const PixelRect& rect) override;
    void SetPageSize(Int32 width, Int32 height) override;
    void CopyRegion(const PixelRegion& source, const PixelPoint& at) override;
    void Clear() override;
    void FillRow(const PixelPoint& at, Int32 length, UInt32 value) override;
    void FillColumn(const PixelPoint& at, Int32 length, UInt32 value) override;
    void FillFrame(const PixelPoint& at, Int32 width, Int32 height, UInt32 value) override;
    void Finish() override {}

    Int32 PageCount() const noexcept { return static_cast<Int32>(m_pages.size()); }
    Int32 CurrentPage() const noexcept { return m_current; }
    // The canvas of page i: its area in device pixels (origin -1, -1 and an
    // empty view while nothing was drawn there).
    PixelRect CanvasArea(Int32 index) const;
    PixelRegion CanvasView(Int32 index) const;

private:
    struct Page {
        Int32 m_limit_width = 0;  // 0 x 0: no limit
        Int32 m_limit_height = 0;
        Int32 m_origin_x = -1;
        Int32 m_origin_y = -1;
        // A canvas may start at negative x: "unset" is its own flag.
        bool m_has_origin = false;
        Int32 m_width = 0;
        Int32 m_height = 0;
        std::unique_ptr<UInt8[]> mp_pixels;
    };
    Page& Current();
    void FillRect(const PixelRect& rect, UInt32 value);

    std::vector<Page> m_pages;
    Int32 m_current = 0;
};

}  // namespace kzr::Layout
