#include "PDF/Render/PDFAGG/GroupLayerComposition.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "PDF/Content/GState.h"
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"
#include "PDF/Render/PDFAGG/SeparationPlaneRules.h"

namespace kzr { namespace PDF {

namespace {

// A window of w x h pixels of a view from (x, y), or an empty one.
BitmapView SubView(const BitmapView& v, Int64 x, Int64 y, Int64 w, Int64 h, UInt32 pixel_bytes)
{
    BitmapView out;
    if (w < 1 || h < 1 || !v.data) return out;
    out.data = v.data + y * v.RowBytes(pixel_bytes) + x * pixel_bytes;
    out.width = UInt32(w);
    out.height = UInt32(h);
    out.stride = Int32(v.RowBytes(pixel_bytes));
    return out;
}

// The plane's grid from the group origin, cut to the plane.
BitmapView PlaneWindow(SeparationPlane& plane, Int32 ox, Int32 oy, UInt32 gw, UInt32 gh)
{
    const Int64 x0 = std::max<Int64>(ox, 0), y0 = std::max<Int64>(oy, 0);
    const Int64 w = std::min<Int64>(Int64(ox) + gw, plane.width) - x0;
    const Int64 h = std::min<Int64>(Int64(oy) + gh, plane.height) - y0;
    BitmapView out;
    if (w < 1 || h < 1 || plane.ByteCount() < UInt64(plane.width) * plane.height) return out;
    out.data = plane.data.data() + y0 * Int64(plane.width) + x0;
    out.width = UInt32(w);
    out.height = UInt32(h);
    out.stride = Int32(plane.width != 0 ? plane.width : UInt32(w));
    return out;
}

// The conversion to the parent's alpha under a soft mask, over the part of
// the plane inside the parent window.
void ConvertUnderMask(SeparationPlane& g, const BitmapView& group_bitmap, const BitmapView& parent_window,
                      MaskRowSource& mask, UInt8 k, UInt32 pixel_bytes)
{
    const UInt32 w = std::min({g.width, group_bitmap.width, parent_window.width});
    const UInt32 h = std::min({g.height, group_bitmap.height, parent_window.height});
    for (UInt32 j = 0; j < h; ++j) {
        UInt8* p = g.data.data() + UInt64(j) * g.width;
        const UInt8* ga = group_bitmap.Row(j, pixel_bytes) + (pixel_bytes - 1);
        const UInt8* pa = parent_window.Row(j, pixel_bytes) + (pixel_bytes - 1);
        const UInt8* m = mask.GetRow(j);
        for (UInt32 i = 0; i < w; ++i, ga += pixel_bytes, pa += pixel_bytes)
            p[i] = PlaneMergePixel(k, p[i], m[i], *ga, *pa);
    }
}

}  // namespace

bool ComposeGroupLayers(PlaneList& parent, PlaneList& group, const GroupPlaneSources& src, UInt8 blend_kind,
                        const GState& gs, UInt32 pixel_bytes)
{
    if (pixel_bytes != 4 && pixel_bytes != 5) return false;
    const UInt32 entry_count = parent.Count();
    const Int32 ox = src.group_x, oy = src.group_y;
    const UInt32 gw = src.group_bitmap.width, gh = src.group_bitmap.height;

    // 1. The parent window over the overlap.
    const Int64 x0 = std::max<Int64>(ox, 0), y0 = std::max<Int64>(oy, 0);
    const Int64 ow = std::max<Int64>(std::min<Int64>(Int64(ox) + gw, src.parent_bitmap.width) - x0, 0);
    const Int64 oh = std::max<Int64>(std::min<Int64>(Int64(oy) + gh, src.parent_bitmap.height) - y0, 0);
    const BitmapView parent_window = SubView(src.parent_bitmap, x0, y0, ow, oh, pixel_bytes);

    // 2. K and the mask rows over the shape's area.
    const double opacity = gs.GetFillAlpha();
    const UInt8 k = Rast::OpacityByte(opacity);
    MaskRowSource mask(src.soft_mask, src.shape.width, src.shape.height, src.mask_x, src.mask_y, k);

    // 3. The "All" plane is held back; the hold list deletes what it still
    // holds if anything throws.
    std::vector<std::unique_ptr<SeparationPlane>> held;
    if (std::unique_ptr<SeparationPlane> all = group.TakeAllPlane()) held.push_back(std::move(all));

    // 4. Parent planes: init the matched ones, erase the others (Normal).
    const bool normal = blend_kind == e_blend_normal || blend_kind == e_blend_separation_normal;
    for (UInt32 i = 0; i < parent.Count(); ++i) {
        SeparationPlane& plane = *parent.At(i);
        if (!plane.HasPixels()) continue;
        const Int32 match = group.FindByName(plane);
        const BitmapView window = PlaneWindow(plane, ox, oy, gw, gh);
        if (match >= 0)
            InitPlane(window, parent_window, src.shape, pixel_bytes);
        else if (normal)
            ErasePlane(window, parent_window, src.erase, src.shape, mask, k, pixel_bytes);
    }

    // 5. Group planes from the last: blend into a namesake, hold the ones
    // without name or pixels, merge down the rest.
    while (!group.IsEmpty()) {
        const UInt32 last = group.Count() - 1;
        SeparationPlane& g = *group.At(last);
        const Int32 match = parent.FindByName(g);
        if (match >= 0) {
            BlendMatchedPlane(*parent.At(UInt32(match)), g, ox, oy, parent_window, src.group_bitmap, src.shape, mask,
                              blend_kind, gs, pixel_bytes);
            group.Take(last);
        } else if (g.name.empty() || !g.HasPixels()) {
            held.push_back(group.Take(last));
        } else {
            if (mask.IsPresent())
                ConvertUnderMask(g, src.group_bitmap, parent_window, mask, k, pixel_bytes);
            else
                g.ApplyGroupAlpha(src.group_bitmap, parent_window, opacity, pixel_bytes);
            g.ResizeAt(src.parent_bitmap.width, src.parent_bitmap.height, ox, oy);
            parent.Append(group.Take(last));
        }
    }

    // 6. The held planes go back, in the order they were held.
    for (std::unique_ptr<SeparationPlane>& plane : held) group.Append(std::move(plane));
    return parent.Count() != entry_count;
}

}}  // namespace kzr::PDF
