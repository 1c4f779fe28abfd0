/*
 * Blends the rows of two mip levels byte by byte in fixed point, and fills the description through
 * which a sampler reads one plane. The row blenders differ only in bytes per pixel and share one
 * loop, which takes its integer weight from RoundBlendWeight. SetUpSpanSource copies the plane's
 * layout, sets up the colour cache for the destination, and derives the sampling steps from the
 * inverse matrix it has just stored, so those two steps must keep their order.
 */
#include "PDF/Render/PDFAGG/ImageSliceHelpers.h"

#include <cmath>
#include <cstdint>

#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/MipReduction.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/SimdRows.h"

namespace kzr::PDF {

RoundedWeight RoundBlendWeight(double x) noexcept
{
    const double r = std::floor(std::fabs(x) + 0.5);
    // NaN fails both comparisons and becomes 0, so the casts below are never given a NaN.
    const double y = x > 0 ? r : (x < 0 ? -r : 0.0);
    // Casting a negative double straight to an unsigned type is undefined; by way of Int64 it
    // wraps modulo 2^32.
    return {static_cast<UInt32>(static_cast<Int64>(y)), static_cast<float>(y)};
}

namespace {

bool SliceRowsAligned(const UInt8* a, const UInt8* b, const UInt8* c)
{
    return ((reinterpret_cast<std::uintptr_t>(a) | reinterpret_cast<std::uintptr_t>(b) |
             reinterpret_cast<std::uintptr_t>(c)) & 15u) == 0;
}

void BlendLevelBytes(float weight, const UInt8* lower, const UInt8* upper, UInt8* out, UInt64 n) noexcept
{
    // NaN goes to the upper level, like a weight of 0.
    const double clamped = weight >= 1.0f ? 1.0 : (weight > 0.0f ? double(weight) : 0.0);
    // The two weights add up to 256, so equal bytes come out unchanged and a sum never exceeds
    // 65280. With weight 0.5, w is 128, and bytes 200 (lower) and 100 (upper) give 38400 >> 8 =
    // 150.
    const UInt32 w = RoundBlendWeight(255.0 * clamped).m_int;
    UInt64 i = 0;
    if (n >= 16 && HasSSE2() && SliceRowsAligned(lower, upper, out)) {
        const UInt64 blocks = n / 16;
        LerpRows32(lower, w, upper, 256 - w, out, blocks);
        // The loop below finishes what the blocks leave: of 37 bytes, two blocks take 32 and the
        // loop takes 5.
        i = blocks * 16;
    }
    for (; i < n; ++i) out[i] = static_cast<UInt8>((w * lower[i] + (256 - w) * upper[i]) >> 8);
}

}  // namespace

void BlendLevelRows1(float weight, const UInt8* lower, const UInt8* upper, UInt8* out, UInt64 pixels) noexcept
{
    BlendLevelBytes(weight, lower, upper, out, pixels);
}

void BlendLevelRows4(float weight, const UInt8* lower, const UInt8* upper, UInt8* out, UInt64 pixels) noexcept
{
    BlendLevelBytes(weight, lower, upper, out, pixels * 4);
}

void BlendLevelRows5(float weight, const UInt8* lower, const UInt8* upper, UInt8* out, UInt64 pixels) noexcept
{
    BlendLevelBytes(weight, lower, upper, out, pixels * 5);
}

void SetUpColourCache(SliceColourCache& cache, UInt32 size, const ColorSpace* cs, bool spot_planes)
{
    cache.m_spot_planes = spot_planes;
    // The base lookups would serve a colour space that wraps a Separation or
    // DeviceN base; no space kind here does, so they stay off.
    cache.m_separation_base = false;
    cache.m_devicen_base = false;
    if (spot_planes && !cache.m_separation_base && !cache.m_devicen_base) {
        // A cache set up before may still hold a table, which must not stay once the destination
        // has spot colorants.
        cache.m_table.reset();
        return;
    }
    cache.m_table.emplace(cs, static_cast<int>(size), false, cache.m_separation_base, cache.m_devicen_base);
}

void SetUpSpanSource(SliceSpanSource& src, const SourceBitmap& plane, const PixFmt& pixf, const ColorSpace* cs)
{
    src.m_rows = plane.m_rows;
    src.m_width = plane.m_width;
    src.m_channels = plane.m_channels;
    src.m_bits = plane.NormalisedBits();
    src.m_stride = plane.m_stride;
    src.mp_data = plane.mp_rows;
    src.m_image_rows = plane.m_image_rows;
    src.m_first_row = plane.m_first_row;
    src.m_counters[0] = src.m_counters[1] = src.m_counters[2] = 0;

    static const UInt8 kFixed3[5] = {255, 0, 255, 255, 0};
    static const UInt8 kFixed4[5] = {0, 255, 0, 255, 255};
    static const UInt8 kFixedOther[5] = {0, 255, 0, 0, 0};
    const UInt8* fixed = plane.m_channels == 3 ? kFixed3 : (plane.m_channels == 4 ? kFixed4 : kFixedOther);
    for (int i = 0; i < 5; ++i) src.m_fixed_pixel[i] = fixed[i];

    src.m_offset_x = src.m_offset_y = 0.5;
    // The same half pixel as above, in 1/256 pixel.
    src.m_offset_x_sub = src.m_offset_y_sub = 128;
    src.mp_cs = cs;
    SetUpColourCache(src.m_cache, pixf.m_num_channels, cs, pixf.m_spot_count > 0);

    // The mapping and steps the general renderer's interpolators use.
    src.m_device_to_plane = ImageSliceRenderers::GenericAGGRenderer::InverseMatrix(plane);
    ImageSliceRenderers::GenericAGGRenderer::InterpolatorSteps(src.m_device_to_plane, plane.m_image_width,
                                                                src.m_step_x, src.m_step_y);
    src.m_has_alpha = (plane.m_format & SourceBitmap::kFormatHasAlpha) != 0;
}

}  // namespace kzr::PDF
