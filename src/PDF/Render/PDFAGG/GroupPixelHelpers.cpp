/*
 * Does 8-bit arithmetic per pixel to merge group shapes, shade one colour by coverage and
 * interleave spot planes with source alpha. Both shape entry points run one template that differs
 * only in pixel size and overwrites the layer's shape in place. The colour cache fixes its table
 * and formula at construction; Get then fills entries on demand, so it changes the object. Spot
 * packing writes into the caller's vector and describes it in out.
 */
#include "PDF/Render/PDFAGG/GroupPixelHelpers.h"

#include <algorithm>
#include <cstring>

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace kzr { namespace PDF {

namespace {

using Rast::Mul8;

inline UInt32 Inv8(UInt32 x) { return 255u - x; }

// The interleaved buffer takes the spot planes of one span item at most.
constexpr UInt32 kMaxPackedPlanes = 32;

template <UInt32 kPixelBytes>
void ComposeShapeRows(GroupLayer& layer, const GroupLayerPixels& a, const GroupLayerPixels& b, double opacity)
{
    constexpr UInt32 kAlpha = kPixelBytes - 1;
    const UInt32 o = Rast::OpacityByte(opacity);
    if (o == 255 || !layer.shape) return;
    for (UInt32 y = 0; y < layer.height; ++y) {
        UInt8* shape = layer.shape + UInt64(y) * layer.width;
        const UInt8* pa = a.data + Int64(y) * a.stride;
        const UInt8* pb = b.data + Int64(y) * b.stride;
        for (UInt32 x = 0; x < layer.width; ++x, pa += kPixelBytes, pb += kPixelBytes) {
            const UInt32 e = shape[x];
            // A zero byte has to be skipped: with both alphas 0 the formula below would give ~0 =
            // 255 and turn an uncovered pixel into a fully covered one.
            if (e == 0) continue;
            const UInt32 alpha_a = pa[kAlpha], alpha_b = pb[kAlpha];
            const UInt32 m = Mul8(o, alpha_a);
            // In effect h is o times the smaller of ~e and a's alpha, so it never exceeds m. With
            // o = 128, e = 255 and both alphas 255, m = 128, h = 0 and the new byte is ~(0 + 127)
            // = 128; with b's alpha 0 it stays 255.
            const UInt32 h = Inv8(e) >= alpha_a ? m : Mul8(Inv8(e), o);
            shape[x] = static_cast<UInt8>(alpha_b != 0 ? Inv8(std::min(h + Mul8(alpha_b, Inv8(m)), 255u)) : Inv8(h));
        }
    }
}

}  // namespace

void GroupLayer::ComposeShape5(const GroupLayerPixels& a, const GroupLayerPixels& b, double opacity)
{
    ComposeShapeRows<5>(*this, a, b, opacity);
}

void GroupLayer::ComposeShape4(const GroupLayerPixels& a, const GroupLayerPixels& b, double opacity)
{
    ComposeShapeRows<4>(*this, a, b, opacity);
}

bool GroupLayer::AlternateNarrows(const ColorSpace& cs) const
{
    if (cs.GetImpl() == colour_space.GetImpl()) return false;
    if (colour_space.IsEmpty() || cs.IsEmpty()) return false;
    const ColorSpace own_alt = colour_space.GetAlternateColorSpace();
    const ColorSpace alt = cs.GetAlternateColorSpace();
    // A space without an alternate has neither one component nor more.
    if (own_alt.IsEmpty() || alt.IsEmpty()) return false;
    // One direction only: a group alternate of three components against one of a single component
    // gives false.
    return own_alt.GetComponentNum() == 1 && alt.GetComponentNum() > 1;
}

SolidColourCache::SolidColourCache(const UInt8 colour[4], Int32 pixel_mode) : m_mode(pixel_mode)
{
    std::memcpy(m_colour, colour, 4);
    // Only the table Get will use for this mode is allocated, with 256 entries so that any
    // coverage byte is a valid index.
    if (m_mode == 3) m_table4.assign(256, Entry4{});
    else m_table5.assign(256, Entry5{});
}

SolidColourCache::SolidColourCache(const ColorSpace& cs, const Common::ColorComponents& value,
                                   Int32 coverage_component)
    : m_mode(3), m_table4(256, Entry4{}), m_cs(cs), m_value(value), m_component(coverage_component)
{
}

void SolidColourCache::Get(UInt8* out, UInt8 coverage)
{
    if (m_mode != 3) {
        Entry5& e = m_table5[coverage];
        // The filled byte is both the "computed" flag and the last byte handed out, hence 255 and
        // not 1. Colour byte 200 at coverage 128 is stored as 100.
        if (e.filled == 0) {
            for (int k = 0; k < 4; ++k) e.v[k] = static_cast<UInt8>(Mul8(m_colour[k], coverage));
            e.filled = 255;
        }
        std::memcpy(out, e.v, 4);
        out[4] = e.filled;
        return;
    }
    Entry4& e = m_table4[coverage];
    if (e.filled == 0) {
        if (!m_cs.IsEmpty()) {
            m_value[m_component] = coverage / 255.0;
            m_cs.Convert2RGB(m_value, m_rgb);
            for (int k = 0; k < 3; ++k) {
                const double v = std::clamp(m_rgb[2 - k], 0.0, 1.0);
                e.v[k] = static_cast<UInt8>(v * 255.0);
            }
        } else {
            // Fades towards 255 instead of scaling down to 0: colour byte 100 at coverage 128
            // gives 255 - 78 = 177, and coverage 0 gives 255.
            for (int k = 0; k < 3; ++k)
                e.v[k] = coverage == 255 ? m_colour[k] : static_cast<UInt8>(Inv8(Mul8(Inv8(m_colour[k]), coverage)));
        }
        e.filled = 255;
    }
    std::memcpy(out, e.v, 3);
    out[3] = 255;
}

void PackSpotPlanes(const RenderingBuffer& source, const PixFmt& pixf, std::vector<UInt8>& buffer,
                    SpotPlaneBuffer& out)
{
    const UInt32 entries = pixf.m_planes ? pixf.m_planes->Count() : 0;
    const UInt32 n = std::min<UInt32>(kMaxPackedPlanes, entries);
    const UInt32 width = source.width > 0 ? UInt32(source.width) : 0;
    const UInt32 height = source.height > 0 ? UInt32(source.height) : 0;
    const UInt64 row_bytes = ((UInt64(n) + 1) * width + 3) & ~UInt64(3);
    const UInt64 size = row_bytes * height;
    if (buffer.size() != size) buffer.resize(size);
    // The loop below never writes the padding at the row ends, so this keeps old bytes of a reused
    // buffer out of it.
    std::fill(buffer.begin(), buffer.end(), UInt8(0));
    out.width = width;
    out.height = height;
    // Borrowed from buffer: a later reallocation or the vector's destruction leaves this pointer
    // dangling.
    out.data = buffer.data();
    out.stride = static_cast<UInt32>(row_bytes);

    const UInt32 step = pixf.m_num_channels + 1;
    const UInt8* planes[kMaxPackedPlanes];
    for (UInt32 y = 0; y < height; ++y) {
        for (UInt32 j = 0; j < n; ++j) {
            const SeparationPlane* p = pixf.m_planes->At(j);
            planes[j] = p->HasPixels() ? p->data.data() + UInt64(y) * p->width : nullptr;
        }
        const UInt8* src = source.RowPtr(Int32(y));
        UInt8* dst = buffer.data() + UInt64(y) * row_bytes;
        for (UInt32 x = 0; x < width; ++x, src += step, dst += n + 1) {
            const UInt32 m = src[pixf.m_num_channels];
            // Alpha 0 makes the byte of a plane with pixels 255, while a plane without pixels
            // gives 0 at any alpha.
            for (UInt32 j = 0; j < n; ++j) dst[j] = planes[j] ? UInt8(Inv8(Mul8(Inv8(planes[j][x]), m))) : UInt8(0);
            dst[n] = static_cast<UInt8>(m);
        }
    }
}

}}  // namespace kzr::PDF
