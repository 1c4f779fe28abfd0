#pragma once
// Small pieces the image-slice renderers share: blending the rows of two
// mip levels (for slices whose ImageSlice::HasSecondPlane holds), rounding
// the blend weight, and setting up the per-plane sampling source and its
// colour cache.
//
// Nothing here allocates except the colour cache's table; nothing reports.
#include <optional>

#include "Common/Types.h"
#include "PDF/Color/ColorLookupTable.h"
#include "PDF/Render/PDFAGG/AggTransAffine.h"

namespace kzr::PDF {

class ColorSpace;
class PixFmt;
struct SourceBitmap;

// sign(x) * floor(|x| + 0.5): halves go away from zero. The integer is the
// rounded value's unsigned 32-bit form (-1 gives 0xFFFFFFFF); |x| must stay
// below 2^31.
struct RoundedWeight {
    UInt32 m_int;
    float m_float;
};
RoundedWeight RoundBlendWeight(double x) noexcept;

// out[i] = (w * lower[i] + (256 - w) * upper[i]) >> 8 over pixels x 1, 4 or
// 5 bytes, w = RoundBlendWeight(255 * weight) (a weight outside 0 .. 1 is
// taken as the nearer end). out may be lower or upper. Rows that all start
// on 16-byte boundaries are blended 16 bytes at a time where the processor
// allows, with the same bytes.
void BlendLevelRows1(float weight, const UInt8* lower, const UInt8* upper, UInt8* out, UInt64 pixels) noexcept;
void BlendLevelRows4(float weight, const UInt8* lower, const UInt8* upper, UInt8* out, UInt64 pixels) noexcept;
void BlendLevelRows5(float weight, const UInt8* lower, const UInt8* upper, UInt8* out, UInt64 pixels) noexcept;

// The converted colours of the 256 byte values of a one-channel plane,
// filled on first use. A destination that paints spot colorants keeps no
// table: its colours come from the spot path.
struct SliceColourCache {
    bool m_spot_planes = false;      // the destination has spot colorants
    bool m_separation_base = false;  // look up through a Separation base
    bool m_devicen_base = false;     // look up through a DeviceN base
    std::optional<Color::ColorLookupTable> m_table;
};

// size: the destination's colour channels (1, 3 or 4). cs may be null or
// empty (the bytes are then gray levels).
void SetUpColourCache(SliceColourCache& cache, UInt32 size, const ColorSpace* cs, bool spot_planes);

// What a sampling source reads of one plane, and how device pixels map
// into it.
struct SliceSpanSource {
    UInt32 m_rows = 0;
    UInt32 m_width = 0;
    UInt32 m_channels = 0;
    Int32 m_bits = 0;  // normalised: 0, 1, 2, 4, 8, 16 or SourceBitmap::kBadBits
    UInt64 m_stride = 0;
    const UInt8* mp_data = nullptr;
    UInt32 m_image_rows = 0;  // of the whole image at the plane's level
    UInt32 m_first_row = 0;
    UInt32 m_counters[3] = {0, 0, 0};
    // Painted where a sample cannot be read, by the plane's channels.
    UInt8 m_fixed_pixel[5] = {0, 0, 0, 0, 0};
    AggTransAffine m_device_to_plane;  // the inverse of the plane's matrix
    // The change of the mapped x and y for one device pixel, in 1/256 pixel.
    double m_step_x = 1.0;
    double m_step_y = 1.0;
    // Samples are taken at pixel centres.
    double m_offset_x = 0.5;
    double m_offset_y = 0.5;
    Int32 m_offset_x_sub = 128;
    Int32 m_offset_y_sub = 128;
    const ColorSpace* mp_cs = nullptr;
    SliceColourCache m_cache;
    bool m_has_alpha = false;  // the last sample of each pixel is alpha
};

// Fills src for plane drawn into pixf with the plane's colour space cs.
// The plane's matrix is inverted as it is (a singular one gives infinite
// or NaN entries).
void SetUpSpanSource(SliceSpanSource& src, const SourceBitmap& plane, const PixFmt& pixf, const ColorSpace* cs);

}  // namespace kzr::PDF
