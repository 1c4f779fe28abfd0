#pragma once
// The separation planes of a finished transparency group brought into its
// parent's plane list, before the group's colour pixels are composed onto
// the parent (so the parent bitmap still holds the backdrop): parent planes
// the group also carries are prepared and receive the group's plane by a
// blend, parent planes it lacks are erased where the group painted (Normal
// only), and group planes the parent lacks move down into the parent's list
// at the parent's alpha. The per-pixel rules are SeparationPlaneRules.h.
//
// Colour bitmaps are 5-byte (CMYK, alpha at 4) or 4-byte (BGR, alpha at 3)
// pixels; the shape, erase and soft-mask buffers one byte per pixel, the
// first two of the group's size. The buffers are the renderer's own and are
// trusted to match their views.

#include "Common/Types.h"
#include "PDF/Render/PDFAGG/BitmapView.h"

namespace kzr { namespace PDF {

class GState;
class PlaneList;

struct GroupPlaneSources
{
    BitmapView parent_bitmap;  // the whole parent colour bitmap
    BitmapView group_bitmap;   // the group's colour bitmap
    BitmapView shape;          // the group's shape
    BitmapView erase;          // the coverage with which the group removes colorants
    const BitmapView* soft_mask = nullptr;  // or none
    Int32 mask_x = 0, mask_y = 0;           // the mask's origin in the group
    Int32 group_x = 0, group_y = 0;         // the group's origin in the parent
};

// Composes the group's plane list into the parent's (both changed in place)
// for blend kind 3, 14 to 24 or 32 (3 as the caller passes it, 32 for Normal
// with planes); K is the fill opacity of gs. pixel_bytes is 4 or 5; other
// sizes change nothing. True when a plane was merged down (the parent list
// grew). Afterwards the group list holds only its "All" plane and planes
// without a name or pixels. On an exception the planes already moved stay
// where they are and the held ones are deleted.
bool ComposeGroupLayers(PlaneList& parent, PlaneList& group, const GroupPlaneSources& src, UInt8 blend_kind,
                        const GState& gs, UInt32 pixel_bytes);

}}  // namespace kzr::PDF
