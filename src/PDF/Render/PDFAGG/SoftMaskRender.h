#pragma once
// Soft masks of painted elements: the /SMask of the element's graphics
// state is drawn, over the element's device box only, into an 8-bit plane
// that the page's pixel format then weights every painted pixel by (the
// mask's default value outside the plane).
//
// The page context owns one SoftMaskPlane and reuses it from element to
// element; the callers (element dispatch, text runs, transparency-group
// forms) reset it before each element and call PrepareSoftMask only when
// the state has a mask. The mask group is drawn by a copy of the page
// context through the page's element source, one reader level deep; a mask
// whose group draws itself is cut by the reader as any other loop, and the
// group buffer is bounded by kMaxSoftMaskBytes.
#include <utility>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"

namespace kzr::PDF {

class Element;
class GState;
class PageRenderContext;
class SoftMask;

// The most bytes of group buffers (rows of 4 or 5 bytes per pixel) that
// the soft masks being drawn inside one another on a page may hold at once;
// a mask that would pass it is refused ("Soft mask too large").
constexpr UInt64 kMaxSoftMaskBytes = UInt64{1} << 30;

// The page context's soft-mask record.
struct SoftMaskPlane {
    // The rows of the group rendering, then the plane converted in place;
    // kept between elements for its storage.
    std::vector<UInt8> m_buffer;
    // Device pixel of the plane's first byte.
    Int32 m_x0 = 0;
    Int32 m_y0 = 0;
    // First byte of the plane (the buffer's storage), null for none.
    UInt8* mp_plane = nullptr;
    Int32 m_width = 0;
    Int32 m_height = 0;
    // Bytes per plane row: the width rounded up to a multiple of 16.
    Int32 m_stride = 0;
    // The graphics state's mask, set by the caller; borrowed.
    const SoftMask* mp_soft_mask = nullptr;
    // The mask value of every pixel outside the plane.
    UInt8 m_default_value = 0;
    // Set by the caller when the state has no soft mask.
    bool m_no_soft_mask = true;

    void Swap(SoftMaskPlane& other) noexcept {
        m_buffer.swap(other.m_buffer);
        std::swap(m_x0, other.m_x0);
        std::swap(m_y0, other.m_y0);
        std::swap(mp_plane, other.mp_plane);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
        std::swap(m_stride, other.m_stride);
        std::swap(mp_soft_mask, other.mp_soft_mask);
        std::swap(m_default_value, other.m_default_value);
        std::swap(m_no_soft_mask, other.m_no_soft_mask);
    }
};

// The reset every painted element starts with: the record's mask becomes
// the state's (none for an invalid one), its origin and default value 0,
// and the pixel format's mask plane, drawing flag and default value are
// cleared.
void ResetSoftMaskState(PageRenderContext& ctx, const GState& gs) noexcept;

// Draws mask for element into ctx's SoftMaskPlane and installs the plane in
// ctx's pixel format. page_mtx maps the content's default space to device
// pixels. False when nothing of the element can show (an empty mask area
// without a backdrop colour). Failures of the mask group propagate, with
// the reader, the hinter and the transforms restored.
bool PrepareSoftMask(PageRenderContext& ctx, const SoftMask& mask, Element& element,
                     const Common::Matrix2D& page_mtx);

// ResetSoftMaskState for the element's state, then PrepareSoftMask when it
// has a mask; true without one.
bool PrepareElementSoftMask(PageRenderContext& ctx, Element& element, const Common::Matrix2D& page_mtx);

}  // namespace kzr::PDF
