#pragma once
// Per-pixel helpers of transparency groups and spot separations: the shape
// update when two group layers are merged, the test for a colour space that
// must go through a one-component alternate, one solid colour seen through
// every coverage value, and the packing of the spot planes with the source
// alpha into one interleaved buffer.
//
// Arithmetic is the rasteriser's: mul(x, y) the rounded x y / 255, ~x the
// complement 255 - x, sat(x) = min(x, 255).

#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"

namespace kzr { namespace PDF {

class PixFmt;
struct RenderingBuffer;

// The colour pixels of a group layer: 5 bytes (alpha at 4) or 4 bytes
// (alpha at 3) per pixel, rows stride bytes apart.
struct GroupLayerPixels
{
    const UInt8* data = nullptr;
    Int64 stride = 0;
};

// A layer of a transparency group being composed.
struct GroupLayer
{
    UInt8* shape = nullptr;  // one byte per pixel, rows width apart; may be absent
    UInt32 width = 0;
    UInt32 height = 0;
    ColorSpace colour_space;

    // The shape after merging layer b into layer a at opacity: with
    // o = 255 x opacity to the nearest (ties to even), each non-zero shape
    // byte e becomes ~sat(h + mul(alpha b, ~m)) (~h where b's alpha is 0),
    // m = mul(o, alpha a), h = m when ~e >= alpha a, else mul(~e, o).
    // Nothing changes for o = 255 or without a shape buffer. Both layers
    // cover the shape buffer's width x height.
    void ComposeShape5(const GroupLayerPixels& a, const GroupLayerPixels& b, double opacity);
    void ComposeShape4(const GroupLayerPixels& a, const GroupLayerPixels& b, double opacity);

    // A space other than the group's own whose alternate has more than one
    // component while the group space's alternate has one.
    bool AlternateNarrows(const ColorSpace& cs) const;
};

// One solid colour through each coverage value, filled on first use. Owned
// by one worker's pixel format; not shared between threads.
class SolidColourCache
{
public:
    // Pixel modes other than 3: the colour's four bytes, each scaled by the
    // coverage, and 255.
    SolidColourCache(const UInt8 colour[4], Int32 pixel_mode);
    // Pixel mode 3 through a colour space: the coverage / 255 goes into the
    // carrying component of the value, which converts to RGB, stored in the
    // pixel's order (blue, green, red) as 255 x component truncated.
    SolidColourCache(const ColorSpace& cs, const Common::ColorComponents& value, Int32 coverage_component);

    // Mode 3: three bytes and 255; other modes: four bytes and the fifth
    // byte of the entry (255).
    void Get(UInt8* out, UInt8 coverage);

private:
    struct Entry5 { UInt8 v[4]; UInt8 filled; };
    struct Entry4 { UInt8 v[3]; UInt8 filled; };

    UInt8 m_colour[4] = {};
    Int32 m_mode = 0;
    std::vector<Entry5> m_table5;
    std::vector<Entry4> m_table4;
    ColorSpace m_cs;  // empty: the mode-3 bytes are the colour's
    Common::ColorComponents m_value;
    Common::ColorComponents m_rgb;
    Int32 m_component = 0;
};

// The interleaved spot buffer: rows of n + 1 bytes per pixel, n being the
// first 32 planes of the pixel format's plane list at most, the row length
// rounded down from (n + 1) x width + 3 to a multiple of 4.
struct SpotPlaneBuffer
{
    UInt32 width = 0;
    UInt32 height = 0;
    UInt8* data = nullptr;
    UInt32 stride = 0;
};

// For each pixel of the source bitmap (the pixel format's channel count
// plus one bytes, alpha last) with alpha m: byte j < n is ~mul(~p, m) for
// the byte p of plane j (0 for a plane without pixels), byte n is m. The
// buffer is resized when its size differs, and cleared. The planes cover
// the source bitmap.
void PackSpotPlanes(const RenderingBuffer& source, const PixFmt& pixf, std::vector<UInt8>& buffer,
                    SpotPlaneBuffer& out);

}}  // namespace kzr::PDF
