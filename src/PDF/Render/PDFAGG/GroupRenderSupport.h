#pragma once
// Routines around a transparency group that the group renderer and the
// element renderer share: the group's entry on the render context's group
// stack, the copy of a non-isolated group's backdrop into its bitmap before
// it draws, and the removal of that backdrop from its result afterwards.
//
// Pixels are premultiplied bytes with the alpha last; the bitmaps are the
// renderer's own, so their sizes are trusted to describe their buffers.
// Reads and writes stay inside the bitmaps as described: a part of the
// source or the target that the other bitmap does not cover is left out as
// stated at each routine.

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr { namespace PDF {

class PageRenderContext;
class RowInk;
struct RenderingBuffer;

// One group being drawn: the parent's pixels from the group's origin, the
// group's own bitmap, an optional second group bitmap, and whether the
// backdrop still has to be copied (only a non-isolated group waits for it).
struct GroupEntry
{
    BitmapDescription m_source;
    BitmapDescription m_group;
    BitmapDescription m_second;  // present with bits per component and data
    bool m_pending = false;
    // The destinations hold only zero bytes (freshly cleared): the copy
    // then writes the painted source pixels only.
    bool m_zeroed = false;

    bool HasSecond() const { return m_second.m_bits_per_component != 0 && m_second.mp_data != nullptr; }

    // While pending: every source pixel whose alpha (its last byte) is not
    // 0 is copied to the same place of the group bitmap and of the second
    // one, every other pixel there becomes all zero; then not pending.
    // Rows and pixels a destination does not hold are left out. Nothing
    // happens when not pending.
    void InitFromBackdrop();
};

// A box [x0, x1) x [y0, y1) of a bitmap's pixels, and whether it was
// found at all.
struct PixelBox
{
    bool m_known = false;
    Int32 m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;

    bool Empty() const { return m_x1 <= m_x0 || m_y1 <= m_y0; }
    // Widens the box to hold [x0, x1) x [y0, y1) as well (an empty one is
    // left out).
    void Include(Int32 x0, Int32 y0, Int32 x1, Int32 y1)
    {
        if (x1 <= x0 || y1 <= y0) return;
        if (Empty()) {
            m_x0 = x0, m_y0 = y0, m_x1 = x1, m_y1 = y1;
            return;
        }
        m_x0 = m_x0 < x0 ? m_x0 : x0;
        m_y0 = m_y0 < y0 ? m_y0 : y0;
        m_x1 = m_x1 > x1 ? m_x1 : x1;
        m_y1 = m_y1 > y1 ? m_y1 : y1;
    }
};

// Takes the backdrop back out of a group drawn on a copy of it. group: the
// group's pixels (n = its bytes per pixel, alpha at n - 1); (x, y): its
// origin in the target; coverage: the group's shape, one byte per pixel,
// rows coverage_stride apart. Per pixel, c the coverage and r the target
// pixel under it: c = 0 clears the group pixel (all n bytes for n = 2, 4,
// 5, else the alpha); where r's alpha is 0 the group pixel stays; else its
// alpha becomes c and each colour byte q (the gray of n = 2, the first 3 of
// n = 4, 4 of n = 5) becomes min(max(q - div255(r x (255 - c)), 0), c). A
// target pixel outside the target, or a target of fewer bytes per pixel,
// counts as one of alpha 0. True when any coverage byte was not 0.
// covered, when given: the box of the coverage bytes that are not 0 (known
// only when the group's pixels were gone through). written, when given: a
// record of the group's size outside whose row spans both the group's
// pixels and the coverage are 0 (they then need nothing, and are not read).
bool RemoveBackdropFromGroup(const RenderingBuffer& target, UInt32 target_pixel_bytes, const BitmapDescription& group,
                             Int32 x, Int32 y, const UInt8* coverage, Int64 coverage_stride,
                             PixelBox* covered = nullptr, const RowInk* written = nullptr);
// The same on the render context's current target (its pixel format's
// buffer and pixel size).
bool RemoveBackdropFromGroup(PageRenderContext& ctx, const BitmapDescription& group, Int32 x, Int32 y,
                             const UInt8* coverage, Int64 coverage_stride, PixelBox* covered = nullptr,
                             const RowInk* written = nullptr);

// The smallest box [x0, x1) x [y0, y1) of the w x h pixels of ps bytes
// (rows stride bytes apart) that holds every pixel whose last byte is not
// 0; false, and the box unchanged, when none is.
bool LayerPaintedBox(const UInt8* bits, Int32 w, Int32 h, Int64 stride, Int32 ps, Int32& x0, Int32& y0, Int32& x1,
                     Int32& y1);

}}  // namespace kzr::PDF
