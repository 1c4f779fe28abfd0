#pragma once
// Separation planes: one byte per pixel and colorant beside a colour
// bitmap, and the ordered list that owns them.
//
// A plane byte p stores 255 - mul(255 - tint, alpha), alpha being the
// colour bitmap's alpha at that pixel: 0 means no colorant (also where
// nothing was painted). A plane that is in use covers the whole colour
// bitmap it belongs to, so the pixel index column + row x width of that
// bitmap addresses it.
//
// This is the part of the planes that painting reads and writes; the group
// composition adds to it.

#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"

namespace kzr { namespace PDF {

struct BitmapView;

struct SeparationPlane
{
    // 0 cyan, 1 magenta, 2 yellow, 3 black; -1 a spot colorant.
    Int32 kind = -1;
    std::string name;
    bool is_none = false;  // the name is "None"
    bool is_all = false;   // the name is "All"
    UInt32 width = 0;
    UInt32 height = 0;
    std::vector<UInt8> data;  // width x height bytes; empty: no pixels
    // The colour space that defines the colorant (tint transform and
    // alternate) and the component of it that feeds the plane; -1 for a
    // process channel of 5-byte pixels.
    ColorSpace colour_space;
    Int32 component = -1;

    bool HasPixels() const { return !data.empty(); }
    UInt64 ByteCount() const { return data.size(); }
    // A zero-filled grid of w x h bytes; more than kMaxPlaneBytes is
    // StorageCapacityException.
    void Resize(UInt32 w, UInt32 h);
    // A zero-filled grid of w x h bytes with the old pixels copied in with
    // their top-left corner at (x, y), cut to the new grid; nothing changes
    // when the size is the same.
    void ResizeAt(UInt32 w, UInt32 h, Int32 x, Int32 y);
    // A group plane taken to the parent's alpha before it moves down into
    // the parent's list, at the group's constant alpha K (255 x the fill
    // opacity, ties to even; K = 255 leaves the plane as it is). The colour
    // views are pixel_bytes per pixel, alpha last (SeparationPlaneRules.h).
    void ApplyGroupAlpha(const BitmapView& group_bitmap, const BitmapView& parent_window, double fill_opacity,
                         UInt32 pixel_bytes);

    static constexpr UInt64 kMaxPlaneBytes = 0xFFFFF000u;

    // --- Merge into the colour bitmap (SeparationMerge.cpp) -------------
    bool removed = false;  // never merged
    // Readies the tint colours for merge mode 3 (BGR pixels) or 4 (CMYK
    // pixels); exact: the BGR tints go through the colour space and
    // DeviceCMYK rather than a line to the full tint. False, changing
    // nothing, for a plane without pixels or without a colorant component.
    bool InitForMerge(Int32 mode, bool exact);
    // The colour of tint t in the prepared mode: red, green, blue, 255
    // (mode 3) or four inks and 255 (mode 4), computed once per tint.
    void GetTintColor(UInt8* out, UInt8 t);

    Int32 merge_mode = -1;
    bool exact_rgb = false;
    Int32 component_count = 0;
    std::vector<UInt8> colour_vector;  // 255 at the component, 0 elsewhere
    UInt8 full_rgb[3] = {};
    UInt8 full_cmyk[4] = {};
    UInt8 bgra_cache[256][4] = {};   // valid when byte 3 is 255
    UInt8 cmyka_cache[256][5] = {};  // valid when byte 4 is 255
};

class PlaneList
{
public:
    UInt32 Count() const { return static_cast<UInt32>(m_planes.size()); }
    bool IsEmpty() const { return m_planes.empty(); }
    SeparationPlane* At(UInt32 i) const { return m_planes[i].get(); }
    SeparationPlane* Append(std::unique_ptr<SeparationPlane> plane);
    // The index of the first plane of that name, or -1.
    Int32 IndexOfName(const std::string& name) const;
    void Clear() { m_planes.clear(); }
    // Drops the planes whose flag is set; the others keep their order.
    void RemoveFlagged(const std::vector<bool>& drop);
    // Fades every plane that has pixels under a knockout group's coverage:
    // over the rectangle (x, y, w, h) cut to the plane, each byte p becomes
    // div255(p x (255 - c)), c the coverage byte read at the same place of
    // the cut window from coverage's own start (rows coverage_stride apart).
    void KnockOut(Int32 x, Int32 y, Int32 w, Int32 h, const UInt8* coverage, Int64 coverage_stride);
    // The index of the first plane whose name equals plane's; -1 when there
    // is none, or plane's name is empty, or plane has no pixels. Planes of
    // the list match whether or not they have pixels.
    Int32 FindByName(const SeparationPlane& plane) const;
    // Removes and hands back the first plane flagged "All" that has pixels
    // (the later planes move down), or none.
    std::unique_ptr<SeparationPlane> TakeAllPlane();
    // Removes and hands back plane i.
    std::unique_ptr<SeparationPlane> Take(UInt32 i);

private:
    std::vector<std::unique_ptr<SeparationPlane>> m_planes;
};

}}  // namespace kzr::PDF
