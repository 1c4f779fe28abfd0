/*
 * Keeps one pixel canvas of 4 bytes per pixel for each page and grows it on demand as content is
 * drawn. Drawing goes through GetRegion, which calls EnsureCovers to enlarge the current page's
 * canvas and then returns a window into it; fills and copies write through that window. SelectPage
 * sets the page that later calls work on, and SetPageSize bounds its growth. Windows are borrowed
 * pointers, so growing that page's canvas or calling Clear invalidates them.
 */
#include "Layout/Stream/LayoutBitmapSink.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

void LayoutBitmapSink::SelectPage(Int32 index) {
    if (index < 0) index = 0;
    if (static_cast<size_t>(index) >= m_pages.size()) {
        if (static_cast<UInt64>(index) >= Limits::kMaxPages)
            KZR_THROW(StorageCapacityException, "index < kMaxPages", "required buffer exceeds maximum size");
        // Skipped indexes get default pages too. The resize may move the Page objects, so a Page
        // reference must not be held across it.
        m_pages.resize(static_cast<size_t>(index) + 1);
    }
    m_current = index;
}

LayoutBitmapSink::Page& LayoutBitmapSink::Current() {
    // Lets drawing start without a SelectPage call, also after Clear.
    if (m_pages.empty()) SelectPage(0);
    return m_pages[static_cast<size_t>(m_current)];
}

// Grows the canvas to the bounding box of its old area and the request, first cut to the page
// limits if one is set. Covered requests return early and keep the buffer in place.
void LayoutBitmapSink::EnsureCovers(const PixelRect& requested) {
    Page& page = Current();
    PixelRect rect = requested;
    if (page.m_limit_width > 0 || page.m_limit_height > 0)
        rect = IntersectPixelRect(rect, 0, 0, page.m_limit_width, page.m_limit_height);
    const bool empty = rect.m_width <= 0 || rect.m_height <= 0;
    const Int64 left = page.m_origin_x, top = page.m_origin_y;
    const Int64 right = left + page.m_width, bottom = top + page.m_height;
    if (page.mp_pixels && !empty && rect.m_x >= left && rect.m_y >= top && Int64(rect.m_x) + rect.m_width <= right &&
        Int64(rect.m_y) + rect.m_height <= bottom)
        return;
    // The first request fixes the origin, so the union below starts at that corner rather than at
    // the page's initial one. Even an empty request does this: without limits, an empty one at
    // (10, 10) followed by 5 x 5 at (50, 60) gives a canvas 45 wide and 55 high from (10, 10).
    if (!page.m_has_origin) {
        page.m_has_origin = true;
        page.m_origin_x = rect.m_x;
        page.m_origin_y = rect.m_y;
        if (empty) return;
    } else if (empty) {
        return;
    }
    // The union of the canvas and the rectangle, in 64 bits: int32 edges may
    // lie 2^32 apart, and width x 4 x height is checked before allocating.
    const Int64 nx = std::min<Int64>(page.m_origin_x, rect.m_x);
    const Int64 ny = std::min<Int64>(page.m_origin_y, rect.m_y);
    const Int64 nr = std::max<Int64>(Int64(page.m_origin_x) + page.m_width, Int64(rect.m_x) + rect.m_width);
    const Int64 nb = std::max<Int64>(Int64(page.m_origin_y) + page.m_height, Int64(rect.m_y) + rect.m_height);
    const UInt64 width = static_cast<UInt64>(nr - nx), height = static_cast<UInt64>(nb - ny);
    // Dividing the limit instead of multiplying the sizes keeps the test free of overflow. width
    // is at least 1 here, because empty rectangles have already returned.
    if (width > Limits::kMaxBitmapCanvasBytes / 4 || height > Limits::kMaxBitmapCanvasBytes / 4 / width)
        KZR_THROW(StorageCapacityException, "width * 4 * height <= kMaxBitmapCanvasBytes",
                  "required buffer exceeds maximum size");
    const size_t stride = static_cast<size_t>(width) * 4;
    // The trailing parentheses zero the buffer, so newly gained pixels start as 0. The old canvas
    // is replaced after this succeeds, so a failed allocation keeps its pixels.
    std::unique_ptr<UInt8[]> pixels(new UInt8[stride * height]());
    if (page.mp_pixels) {
        const size_t old_stride = static_cast<size_t>(page.m_width) * 4;
        // Where the old canvas lands in the new one. A 20 x 20 canvas at (10, 10) asked to cover 8
        // x 8 at (0, 5) becomes 30 x 25 at (0, 5), and its rows are copied 40 bytes in and 5 rows
        // down.
        const size_t dx = static_cast<size_t>(page.m_origin_x - nx) * 4;
        const size_t dy = static_cast<size_t>(page.m_origin_y - ny);
        for (Int32 row = 0; row < page.m_height; ++row)
            std::memcpy(pixels.get() + (dy + size_t(row)) * stride + dx, page.mp_pixels.get() + size_t(row) * old_stride,
                        old_stride);
    }
    page.mp_pixels = std::move(pixels);
    page.m_origin_x = static_cast<Int32>(nx);
    page.m_origin_y = static_cast<Int32>(ny);
    page.m_width = static_cast<Int32>(width);
    page.m_height = static_cast<Int32>(height);
}

// The result can be smaller than asked for, because the limits may stop the canvas from growing.
// Callers must use its m_x, m_y and size, not those of the request.
PixelRegion LayoutBitmapSink::GetRegion(const PixelRect& rect) {
    EnsureCovers(rect);
    const Page& page = Current();
    if (!page.mp_pixels) return PixelRegion{};
    const PixelRect in = IntersectPixelRect(rect, page.m_origin_x, page.m_origin_y, page.m_width, page.m_height);
    if (in.m_width == 0) return PixelRegion{};
    PixelRegion r;
    // Rows are a full canvas width apart, not a region width.
    r.m_stride = page.m_width * 4;
    r.mp_data = page.mp_pixels.get() + size_t(in.m_y - page.m_origin_y) * size_t(r.m_stride) +
                size_t(in.m_x - page.m_origin_x) * 4;
    r.m_width = in.m_width;
    r.m_height = in.m_height;
    r.m_x = in.m_x;
    r.m_y = in.m_y;
    return r;
}

// Applies to the current page and to growth from now on: pixels already outside the limits are
// kept. With both sizes 0 or less the page is unlimited.
void LayoutBitmapSink::SetPageSize(Int32 width, Int32 height) {
    Page& page = Current();
    page.m_limit_width = std::max(width, 0);
    page.m_limit_height = std::max(height, 0);
}

void LayoutBitmapSink::CopyRegion(const PixelRegion& source, const PixelPoint& at) {
    if (source.Empty()) return;
    // A stride of 0 means tightly packed rows.
    const Int64 stride = source.m_stride ? source.m_stride : Int64(source.m_width) * 4;
    const PixelRegion target = GetRegion(PixelRect{at.m_x, at.m_y, source.m_width, source.m_height});
    if (target.Empty()) return;
    // How much of the source was cut off at the left and top. Placing 10 columns at x = -3 on a
    // canvas that starts at 0 gives dx = 3, so each row is read from byte 12 and 7 pixels are
    // copied.
    const Int64 dx = Int64(target.m_x) - at.m_x, dy = Int64(target.m_y) - at.m_y;
    for (Int32 row = 0; row < target.m_height; ++row)
        std::memmove(target.mp_data + Int64(row) * target.m_stride, source.mp_data + (dy + row) * stride + dx * 4,
                     size_t(target.m_width) * 4);
}

// Drops the page limits along with the pixels, so SetPageSize has to be called again.
void LayoutBitmapSink::Clear() {
    m_pages.clear();
    m_current = 0;
}

void LayoutBitmapSink::FillRect(const PixelRect& rect, UInt32 value) {
    const PixelRegion r = GetRegion(rect);
    // The lowest byte is stored first whatever the host's byte order: 0x11223344 becomes 44 33 22
    // 11. All four bytes replace the old pixel, without blending.
    const UInt8 bgra[4] = {UInt8(value), UInt8(value >> 8), UInt8(value >> 16), UInt8(value >> 24)};
    for (Int32 row = 0; row < r.m_height; ++row) {
        UInt8* p = r.mp_data + Int64(row) * r.m_stride;
        for (Int32 col = 0; col < r.m_width; ++col) std::memcpy(p + Int64(col) * 4, bgra, 4);
    }
}

void LayoutBitmapSink::FillRow(const PixelPoint& at, Int32 length, UInt32 value) {
    FillRect(PixelRunRect(at, length, true), value);
}

void LayoutBitmapSink::FillColumn(const PixelPoint& at, Int32 length, UInt32 value) {
    FillRect(PixelRunRect(at, length, false), value);
}

void LayoutBitmapSink::FillFrame(const PixelPoint& at, Int32 width, Int32 height, UInt32 value) {
    // Cover the whole box once, so the edges do not grow the canvas four times.
    EnsureCovers(PixelRect{at.m_x, at.m_y, width, height});
    PixelRect parts[4];
    // The sides come from the uncut box, so a side beyond the canvas is left out instead of being
    // redrawn along the cut.
    FramePixelRects(at, width, height, parts);
    for (const PixelRect& p : parts) {
        // Only where the canvas holds them.
        const Page& page = Current();
        const PixelRect in = IntersectPixelRect(p, page.m_origin_x, page.m_origin_y, page.m_width, page.m_height);
        if (in.m_width > 0) FillRect(in, value);
    }
}

PixelRect LayoutBitmapSink::CanvasArea(Int32 index) const {
    // The origin -1, -1 is the answer for an index without a page. A page that exists but has no
    // pixels yet reports its own origin.
    if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return PixelRect{-1, -1, 0, 0};
    const Page& p = m_pages[static_cast<size_t>(index)];
    return PixelRect{p.m_origin_x, p.m_origin_y, p.m_width, p.m_height};
}

// A borrowed view of the whole canvas; unlike GetRegion it neither creates pages nor allocates
// pixels.
PixelRegion LayoutBitmapSink::CanvasView(Int32 index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return PixelRegion{};
    const Page& p = m_pages[static_cast<size_t>(index)];
    if (!p.mp_pixels) return PixelRegion{};
    return PixelRegion{p.mp_pixels.get(), p.m_width, p.m_height, p.m_width * 4, p.m_origin_x, p.m_origin_y};
}

}  // namespace kzr::Layout
