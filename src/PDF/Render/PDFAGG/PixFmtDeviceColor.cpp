// The conversion of a colour into the bytes of one device pixel.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <optional>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace kzr { namespace PDF {

namespace {

// floor(255 v + 0.5), held to a byte: converted values may leave 0..1.
UInt8 DeviceColorByte(double v)
{
    const double t = 255.0 * v + 0.5;
    if (!(t >= 0)) return 0;
    return t >= 255 ? UInt8(255) : static_cast<UInt8>(t);
}

// The integer part of 255 t, held to a byte.
UInt8 DeviceTintByte(double t)
{
    const double v = 255.0 * t;
    if (!(v >= 0)) return 0;
    return v >= 255 ? UInt8(255) : static_cast<UInt8>(v);
}

UInt8 DeviceCoverageByte(double coverage)
{
    return coverage == 1.0 ? UInt8(255) : DeviceColorByte(coverage);
}

inline UInt8 DeviceMul(UInt32 c, UInt32 a) { return UInt8(Rast::Mul8(c, a)); }

// Premultiplies count bytes by a: directly, or as complements (255 is the
// value that stays).
void DevicePremultiply(UInt8* p, UInt32 count, UInt8 a, bool complement)
{
    if (a == 255) return;
    for (UInt32 i = 0; i < count; ++i) {
        if (a == 0)
            p[i] = 0;
        else
            p[i] = complement ? UInt8(255 - DeviceMul(255u - p[i], a)) : DeviceMul(p[i], a);
    }
}

// The palette index of an Indexed colour: the low byte of the integer part
// of v + 0.5.
UInt8 DevicePaletteIndex(double v)
{
    const double t = v + 0.5;
    if (!(t > -9.0e18 && t < 9.0e18)) return 0;
    return static_cast<UInt8>(static_cast<UInt64>(static_cast<Int64>(t)) & 0xFF);
}

}  // namespace

Int32 PixFmt::ConvertColorWithPolarity(const ColorSpace& cs_in, const Common::ColorComponents& colour_in,
                                       Common::ColorComponents& scratch, UInt8* out, bool record_kind,
                                       double coverage, Int32 paint_kind, bool inverted_cmyk,
                                       const Common::ColorComponents* sep_values, const Int32* sep_count)
{
    // The space is read through a reference, not copied: a copy of a
    // document's handle takes the resource lock, and the function shading
    // converts every pixel. For the same reason the base and palette entry
    // of an Indexed space exist only for one, and the painted space's kind
    // is asked once.
    const ColorSpace* space = &cs_in;
    std::optional<ColorSpace> base;
    std::optional<Common::ColorComponents> entry;
    const Common::ColorComponents* colour = &colour_in;
    int kind = cs_in.IsEmpty() ? -1 : cs_in.GetType();
    if (kind == ColorSpace::e_indexed) {
        base.emplace(cs_in.GetBaseColorSpace());
        if (!base->IsEmpty()) {
            entry.emplace();
            cs_in.GetBaseColor(DevicePaletteIndex(colour_in[0]), *entry);
            space = &*base;
            colour = &*entry;
            kind = base->GetType();
        }
    }
    const ColorSpace& cs = *space;

    // SpotColorantCount's own first test, without the call when it fails.
    const Int32 spots = KeepsSeparations() ? SpotColorantCount(cs) : 0;
    if (spots == 0) {
        const UInt32 n = m_num_channels;
        const bool cmyk_space = kind == ColorSpace::e_device_cmyk;
        if (record_kind)
            m_paint_mode = SelectOverprintMode(cs, paint_kind);
        else if (n == 3)
            m_paint_mode = e_paint_normal;
        else if (n == 4)
            m_paint_mode = cmyk_space ? e_paint_cmyk_overprint : e_paint_overprint;
        else if (n == 1)
            m_paint_mode = e_paint_copy;

        bool complement = false;
        if (n == 3) {
            cs.Convert2RGB(*colour, scratch);
            out[0] = DeviceColorByte(scratch[2]);
            out[1] = DeviceColorByte(scratch[1]);
            out[2] = DeviceColorByte(scratch[0]);
        } else if (n == 4) {
            const Common::ColorComponents* v = colour;
            if (!cmyk_space) {
                cs.Convert2CMYK(*colour, scratch);
                v = &scratch;
            }
            for (UInt32 i = 0; i < 4; ++i) {
                const UInt8 b = DeviceColorByte((*v)[int(i)]);
                out[i] = inverted_cmyk ? UInt8(255 - b) : b;
            }
            complement = !inverted_cmyk;
        } else if (n == 1) {
            cs.Convert2Gray(*colour, scratch);
            out[0] = DeviceColorByte(scratch[0]);
        }
        const bool spot_space = kind == ColorSpace::e_separation || kind == ColorSpace::e_device_n;
        const UInt8 a = spot_space && cs.IsNone() ? UInt8(0) : DeviceCoverageByte(coverage);
        out[n] = a;
        if (n == 1 || n == 3 || n == 4) DevicePremultiply(out, n, a, complement);
        return 0;
    }

    // Spot output: the tints of the colorants themselves.
    if (cs.IsNone()) coverage = 0;
    Int32 k = cs.GetType() == ColorSpace::e_separation ? 1 : cs.GetComponentNum();
    const Common::ColorComponents* tints = colour;
    if (sep_values && sep_count) {
        k = *sep_count;
        tints = sep_values;
    }
    if (k < 0) k = 0;
    if (k > Int32(NColor::kMaxChannels)) k = Int32(NColor::kMaxChannels);
    // A count past the values given reads no further than they go.
    for (Int32 i = 0; i < k; ++i) out[i] = i < tints->GetCount() ? DeviceTintByte((*tints)[i]) : UInt8(0);
    const UInt8 a = DeviceCoverageByte(coverage);
    out[k] = a;
    DevicePremultiply(out, UInt32(k), a, true);
    m_paint_mode = e_paint_spot;
    m_spot_count = k;
    return k;
}

}}  // namespace kzr::PDF
