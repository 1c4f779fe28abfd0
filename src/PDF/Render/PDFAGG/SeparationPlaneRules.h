#pragma once
// The per-pixel rules by which the separation planes of a transparency group
// meet the planes of its parent: the init and the erase of a parent plane,
// the conversion of a group plane to the parent's alpha before it moves
// down, the blend of a group plane into the parent plane of the same name,
// and the row source of the group's soft mask.
//
// Plane bytes: 0 is no colorant; p stores 255 - div255((255 - tint) x
// alpha). The colour bitmaps are 5-byte (CMYK, alpha at 4) or 4-byte (BGR,
// alpha at 3) pixels, given as pixel_bytes; they are read at the alpha only.
// Every other buffer has one byte per pixel. Each rule reads pixel (k, j) of
// every buffer from that buffer's own top-left corner, over the window it
// changes; the parent window still holds the backdrop. K is the group's
// constant alpha, Rast::OpacityByte of its fill opacity.

#include <vector>

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/BitmapView.h"

namespace kzr { namespace PDF {

class GState;
struct SeparationPlane;

// The group's soft mask row by row over an area of w x h pixels, the mask's
// origin at (mx, my) in the area; pixels of the area outside the mask take
// the fill byte. Rows of the mask itself are handed out without a copy when
// the area lies inside the mask.
class MaskRowSource
{
public:
    // mask: one byte per pixel, or none; a mask whose stride (as given, 0
    // included) times height is 0 is none.
    MaskRowSource(const BitmapView* mask, UInt32 w, UInt32 h, Int32 mx, Int32 my, UInt8 fill);
    MaskRowSource(const MaskRowSource&) = delete;
    MaskRowSource& operator=(const MaskRowSource&) = delete;

    bool IsPresent() const { return m_present; }
    // w bytes of area row j, 0 <= j < h, of a present source; valid until
    // the next call.
    const UInt8* GetRow(UInt32 j);

private:
    const UInt8* m_data = nullptr;
    Int64 m_width = 0, m_height = 0, m_stride = 0;
    UInt32 m_w = 0, m_h = 0;
    Int64 m_mx = 0, m_my = 0;
    UInt8 m_fill = 0;
    bool m_present = false;
    Int64 m_last_row = -1;
    std::vector<UInt8> m_row;  // none while the area lies inside the mask
    bool m_row_is_fill = false;
    const UInt8* m_last = nullptr;
};

// Init: where pa != 0, f != 0 and p = 0, p becomes 255 - pa, no colorant at
// alpha pa.
void InitPlane(const BitmapView& plane_window, const BitmapView& parent_window, const BitmapView& shape,
               UInt32 pixel_bytes);

// Erase: c = div255(e x K), or div255(m x div255(K x e)) under a soft mask;
// where c, pa and p are not 0, p = 255 - (c + div255((255 - c)(255 - p))).
// The shape buffer is not read.
void ErasePlane(const BitmapView& plane_window, const BitmapView& parent_window, const BitmapView& erase,
                const BitmapView& shape, MaskRowSource& mask, UInt8 k, UInt32 pixel_bytes);

// The conversion of one group plane byte p (0 stays 0) with F = div255(m x
// K): S = div255(F ga), V = div255(F (255 - p)) when ga > 255 - p else S;
// 255 - V where pa = 0, else 255 - min(V + div255(pa (255 - S)), 255).
UInt8 PlaneMergePixel(UInt8 k, UInt8 p, UInt8 m, UInt8 ga, UInt8 pa);

// The matched blend of the group plane into the parent plane of its name:
// the parent plane's window starts at the group origin (ox, oy) and covers
// the part of the group inside the parent plane. Reads K from the graphics
// state's fill alpha. Nothing happens when either plane has no pixels.
void BlendMatchedPlane(SeparationPlane& parent_plane, const SeparationPlane& group_plane, Int32 ox, Int32 oy,
                       const BitmapView& parent_window, const BitmapView& group_bitmap, const BitmapView& shape,
                       MaskRowSource& mask, UInt8 blend_kind, const GState& gs, UInt32 pixel_bytes);

// The matched blend over the parent plane window (d) from the group plane
// window (s), by blend kind: 3, 14 to 24 and 28 to 31 through the kind's
// one-channel blend function; any other (32, Normal with planes) by the
// plane rules of Normal.
void BlendPlaneRows(const BitmapView& parent_plane_window, const BitmapView& group_plane_window,
                    const BitmapView& parent_window, const BitmapView& shape, MaskRowSource& mask, UInt8 k,
                    UInt8 blend_kind, UInt32 pixel_bytes);

}}  // namespace kzr::PDF
