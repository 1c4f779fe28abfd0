#pragma once
// The separation set-up of one fill: which separation channels a Separation
// or DeviceN colour marks, in which order its components feed them, and
// which component values go to the process channels of the composite pixel.
//
// The channel list only grows here (named channels get a zeroed plane of the
// raster size when first named); the channel table describes the latest
// set-up only. Plane allocation failures throw (StorageCapacityException
// above SeparationPlane::kMaxPlaneBytes, BadAllocException); the list and the
// table keep what was appended before. An empty colour space handle fails
// with "NULL ColorSpace".

#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace kzr { namespace PDF {

// Parallel to the channel list: each channel's plane (null without one), its
// process channel (or -1), whether the paint marks it and its special kind
// (1 None, 2 All, 0 other); then the positions the paint marks in the order
// of its components, and whether every channel seen is a None channel.
struct PaintChannelTable
{
    std::vector<UInt8*> planes;
    std::vector<Int32> process;
    std::vector<UInt8> used;
    std::vector<UInt8> special;
    std::vector<Int32> order;
    bool all_none = true;
};

// The separation output of a render: its channel list, raster size and
// pixel size (5: CMYK with alpha), and the channel table of the paint.
struct SeparationOutput
{
    PlaneList* list = nullptr;
    UInt32 width = 0;
    UInt32 height = 0;
    UInt32 pixel_size = 4;
    PaintChannelTable table;
};

// Empties the table's lists and sets its all-None flag.
void ClearPaintChannels(PaintChannelTable& table);
// The channel of process colorant 0 .. 3 (cyan .. black), found or
// appended (without a plane), marked used.
SeparationPlane& ProcessSeparation(SeparationOutput& out, Int32 channel, const ColorSpace& cs, Int32 component);
// The channel of that name (null or empty: a new one every time), found or
// appended with a zeroed plane, marked used. A found channel takes cs and
// component when PrefersColorSpace holds.
SeparationPlane& NamedSeparation(SeparationOutput& out, const char* name, const ColorSpace& cs, Int32 component);
// The table rebuilt from the own channels, then every channel of other
// named in its order.
void AdoptSeparations(SeparationOutput& out, const PlaneList& other);
// cs is another space than the channel's, the channel's alternate has one
// component and cs's alternate more than one.
bool PrefersColorSpace(const SeparationPlane& plane, const ColorSpace& cs);

// The set-up for a fill in cs with colour (or null; then process and count
// must be null too): the table rebuilt, the channels the colour marks found
// or made, process receiving the component values of the process channels
// and count the number of components handled.
void SetUpFillPaint(SeparationOutput& out, const ColorSpace& cs, const Common::ColorComponents* colour,
                    Common::ColorComponents* process, Int32* count);

}}  // namespace kzr::PDF
