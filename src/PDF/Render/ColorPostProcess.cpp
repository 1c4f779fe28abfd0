/*
 * Recolours a finished 4-byte-per-pixel bitmap in place, by inversion, by a table looked up with
 * each pixel's luminance, or by the night-mode converter. The entry function at the end turns the
 * optional limits into a list of pixel regions and hands each one to the routine for the chosen
 * mode. Each routine cuts its region to the bitmap and checks that the rows can hold their pixels
 * before it forms a pixel address. Nothing is kept between calls.
 */
#include "PDF/Render/ColorPostProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "PDF/RasterSupport.h"

namespace kzr::PDF {

namespace {

constexpr const char* kBitmapConverterSource = "PDF/BitmapConverter";

// The byte step from one row to the next; 0 stands for 4-byte rows.
Int64 PostRowStep(const BitmapDescription& bitmap) {
    // A width of 100 with stride 0 gives 400 bytes. A negative stride passes through unchanged.
    return bitmap.m_stride != 0 ? bitmap.m_stride : Int64(bitmap.m_width) * 4;
}

// The region cut to the bitmap: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct PostSpan {
    Int64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // A region wholly outside the bitmap, or with no positive size, ends up with its end at or
    // before its start and counts as empty.
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// Sums are formed in 64 bits so that a large x plus width cannot wrap. With x = -5, width 20 and a
// bitmap 10 wide, the span is columns 0 to 9.
PostSpan PostClip(const BitmapDescription& bitmap, const PixelRegion& r) {
    PostSpan s;
    s.x0 = std::max<Int64>(r.x, 0);
    s.y0 = std::max<Int64>(r.y, 0);
    s.x1 = std::min<Int64>(Int64(r.x) + r.width, bitmap.m_width);
    s.y1 = std::min<Int64>(Int64(r.y) + r.height, bitmap.m_height);
    return s;
}

// Rows of 4-byte pixels must fit the row step, or the walk would leave the
// rows.
bool PostRowsHoldPixels(const BitmapDescription& bitmap) {
    // The magnitude is compared because the step may be negative: for a width of 10, steps of 40
    // and -40 pass and 36 fails.
    return bitmap.mp_data && std::llabs(PostRowStep(bitmap)) >= Int64(bitmap.m_width) * 4;
}

// Coordinates must come from a clipped span. With a negative step, row 0 is at mp_data and later
// rows lie at lower addresses.
UInt8* PostPixel(const BitmapDescription& bitmap, Int64 x, Int64 y) {
    return bitmap.mp_data + y * PostRowStep(bitmap) + x * 4;
}

void PostInvert(const BitmapDescription& bitmap, const PixelRegion& region) {
    if (PostRowStep(bitmap) % 4 != 0) {
        Common::ReportText({"source.Stride()%4 == 0", __LINE__, kBitmapConverterSource, "BitInverter"},
                           "This only works on stride alignments divisible by 4");
    }
    const PostSpan s = PostClip(bitmap, region);
    if (s.Empty() || !PostRowsHoldPixels(bitmap)) return;
    for (Int64 y = s.y0; y < s.y1; ++y) {
        UInt8* p = PostPixel(bitmap, s.x0, y);
        for (Int64 x = s.x0; x < s.x1; ++x, p += 4) {
            // Only the three colour bytes change; p[3], the alpha, stays.
            p[0] = UInt8(255 - p[0]);
            p[1] = UInt8(255 - p[1]);
            p[2] = UInt8(255 - p[2]);
        }
    }
}

// 0.299 red + 0.587 green + 0.114 blue to the nearest integer, ties to even.
UInt8 PostLuma(const UInt8* p) {
    // Bytes are in blue, green, red order. Red 200, green 100, blue 50 gives 59.8 + 58.7 + 5.7 =
    // 124.2, so 124.
    const double y = std::nearbyint(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
    return UInt8(std::clamp(y, 0.0, 255.0));
}

void PostGrayMap(const BitmapDescription& bitmap, const PixelRegion& region, const UInt32* map,
                      UInt32 map_count) {
    UInt32 ramp[256];
    if (!map || map_count < 256) {
        // Without a full table the gray levels map onto themselves.
        for (UInt32 i = 0; i < 256; ++i) ramp[i] = 0xFF000000u | i * 0x010101u;
        map = ramp;
    }
    const PostSpan s = PostClip(bitmap, region);
    if (s.Empty() || !PostRowsHoldPixels(bitmap)) return;
    for (Int64 y = s.y0; y < s.y1; ++y) {
        UInt8* p = PostPixel(bitmap, s.x0, y);
        for (Int64 x = s.x0; x < s.x1; ++x, p += 4) {
            const UInt8 alpha = p[3];
            // The luminance is taken before the colour bytes are overwritten. An entry of
            // 0xFF102030 writes blue 0x30, green 0x20 and red 0x10; its top byte is ignored in
            // favour of the pixel's own alpha.
            const UInt32 entry = map[PostLuma(p)];
            p[0] = UInt8(entry);
            p[1] = UInt8(entry >> 8);
            p[2] = UInt8(entry >> 16);
            p[3] = alpha;
        }
    }
}

void PostNightMode(const BitmapDescription& bitmap, const PixelRegion& region, double a, double b, double c) {
    const PostSpan s = PostClip(bitmap, region);
    if (PostRowStep(bitmap) % 4 != 0) {
        Common::ReportText({"source.Stride() % 4 == 0", __LINE__, kBitmapConverterSource, "NightModeConverter"},
                           "This only works on stride alignments divisible by 4");
    }
    if (bitmap.m_components != 4 || bitmap.m_bits_per_component != 8) {
        Common::ReportText({"source.GetNumComponents() == 4 && source.GetBitsPerComponent() == Common::BIT_DEPTH_8",
                            __LINE__, kBitmapConverterSource, "NightModeConverter"},
                           "This only works on 8 bit BGRA images");
    }
    if (s.Empty() || !PostRowsHoldPixels(bitmap)) return;
    // One row at a time: the row step may be negative (a bottom-up bitmap).
    for (Int64 y = s.y0; y < s.y1; ++y) {
        BGRAView row;
        row.data = PostPixel(bitmap, s.x0, y);
        // The cast is sound because an empty span has already returned, so the difference is
        // positive.
        row.width = UInt32(s.x1 - s.x0);
        row.height = 1;
        NightModeConverter::Convert(row, a, b, c);
    }
}

}  // namespace

void ConvertBitmapColors(const BitmapDescription& bitmap, Int32 mode, const Common::Matrix2D* matrix,
                         const Rect* region, const OutputSubRect* sub_rect, const UInt32* map, UInt32 map_count,
                         double night_a, double night_b, double night_c) {
    if (mode < 1 || mode > 3) return;
    PixelArea area;
    if (sub_rect) {
        area.x1 = sub_rect->x;
        area.y1 = sub_rect->y;
        // The far edge is start plus size, so x = 10 and width 5 give 15; the 64-bit sum is
        // clamped to keep it within Int32.
        area.x2 = Int32(std::clamp<Int64>(Int64(sub_rect->x) + sub_rect->width, INT32_MIN, INT32_MAX));
        area.y2 = Int32(std::clamp<Int64>(Int64(sub_rect->y) + sub_rect->height, INT32_MIN, INT32_MAX));
    }
    const PixelRegionList regions =
        BuildConversionRegions(bitmap.m_width, bitmap.m_height, region, matrix, sub_rect ? &area : nullptr);
    // Conversions work in place, so a pixel covered by two regions would be converted twice, and a
    // second inversion would restore its old colour.
    for (const PixelRegion& r : regions) {
        if (mode == 1)
            PostInvert(bitmap, r);
        else if (mode == 2)
            PostGrayMap(bitmap, r, map, map_count);
        else
            PostNightMode(bitmap, r, night_a, night_b, night_c);
    }
}

}  // namespace kzr::PDF
