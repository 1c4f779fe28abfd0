/*
 * Converts colours between gray, RGB and CMYK, one colour at a time or over runs of packed bytes.
 * Conversions that have a default engine transform ask for it on each call and fall back to
 * arithmetic when they get null; the others are plain arithmetic or copies. The byte fallbacks for
 * RGB to CMYK and CMYK to RGB scale each pixel to 0..1, run the single-colour overload and go back
 * to bytes through ToByte.
 */
#include "PDF/Color/DeviceSpaces.h"

#include <algorithm>
#include <cstring>

#include "CMS/LittleCMS.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Color {

namespace {

double Clamp01(double v) noexcept { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The RGB colour of each corner of the CMYK unit cube, indexed by the bits
// c m y k (c the highest).
constexpr double kCmykCorners[16][3] = {
    {1, 1, 1},                 // 0 0 0 0
    {0.1373, 0.1216, 0.1255},  // 0 0 0 1
    {1, 0.949, 0},             // 0 0 1 0
    {0.1098, 0.102, 0},        // 0 0 1 1
    {0.9255, 0, 0.549},        // 0 1 0 0
    {0.1412, 0, 0},            // 0 1 0 1
    {0.9294, 0.1098, 0.1412},  // 0 1 1 0
    {0.1333, 0, 0},            // 0 1 1 1
    {0, 0.6784, 0.9373},       // 1 0 0 0
    {0, 0.0588, 0.1412},       // 1 0 0 1
    {0, 0.651, 0.3137},        // 1 0 1 0
    {0, 0.0745, 0},            // 1 0 1 1
    {0.1804, 0.1922, 0.5725},  // 1 1 0 0
    {0, 0, 0.0078},            // 1 1 0 1
    {0.2118, 0.2119, 0.2235},  // 1 1 1 0
    {0, 0, 0},                 // 1 1 1 1
};

// This is 1/255, so byte 0 maps to 0 and byte 255 to 1.
constexpr double kByteToUnit = 0.00392156862745098;

}  // namespace

// The ink shared by c, m and y moves into k, so at least one of the three ends at 0. RGB (0.2,
// 0.5, 0.4) gives complements 0.8, 0.5 and 0.6, hence k = 0.5 and the result (0.3, 0, 0.1, 0.5).
void RGBToCMYKFormula(const Common::ColorComponents& in, Common::ColorComponents& out) noexcept {
    const double c = Clamp01(1 - in[0]);
    const double m = Clamp01(1 - in[1]);
    const double y = Clamp01(1 - in[2]);
    const double k = std::min(c, std::min(m, y));
    out.Set4(c - k, m - k, y - k, k);
}

// Each corner's colour counts by how near the input lies to it; for inputs in 0..1 the 16 weights
// add up to 1. With (0, 0, 0, 0.5) only corners 0 and 1 weigh in, 0.5 each, so red is 0.5 * 1 +
// 0.5 * 0.1373 = 0.56865.
void CMYKToRGBFormula(const Common::ColorComponents& in, Common::ColorComponents& out) noexcept {
    const double v[4] = {in[0], in[1], in[2], in[3]};
    double rgb[3] = {0, 0, 0};
    for (int corner = 0; corner < 16; ++corner) {
        double weight = 1;
        for (int ch = 0; ch < 4; ++ch) {
            // Channel 0 reads bit 3, matching the table order: corner 4 is binary 0100, magenta
            // alone.
            const bool one = (corner >> (3 - ch)) & 1;
            weight *= one ? v[ch] : 1 - v[ch];
        }
        for (int i = 0; i < 3; ++i) rgb[i] += weight * kCmykCorners[corner][i];
    }
    // Inputs are not clamped above, so values outside 0..1 can push a sum out of range.
    out[0] = Clamp01(rgb[0]);
    out[1] = Clamp01(rgb[1]);
    out[2] = Clamp01(rgb[2]);
}

// DeviceGray

DeviceGray::~DeviceGray() = default;

void DeviceGray::InitColor(Common::ColorComponents& color) const { color[0] = 0; }

void DeviceGray::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    out[0] = in[0];
}

void DeviceGray::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    if (CMS::ColorTransform* t = CMS::GetDefaultGrayToRGBTransform()) {
        t->TransformColor(in, out);
        return;
    }
    const double g = in[0];
    out[0] = g;
    out[1] = g;
    out[2] = g;
}

void DeviceGray::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    if (num_bytes <= 0) return;
    if (CMS::ColorTransform* t = CMS::GetDefaultGrayToRGBTransform()) {
        t->TransformBytes(in, num_bytes, out);
        return;
    }
    // One gray byte becomes three, so out needs 3 * num_bytes bytes and must not overlap input
    // still to be read.
    for (int i = 0; i < num_bytes; ++i, out += 3) {
        out[0] = out[1] = out[2] = in[i];
    }
}

// Gray to CMYK is pure black ink, never through the engine.
void DeviceGray::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    out.Set4(0, 0, 0, 1 - in[0]);
}

void DeviceGray::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    for (int i = 0; i < num_bytes; ++i, out += 4) {
        out[0] = out[1] = out[2] = 0;
        out[3] = static_cast<UInt8>(255 - in[i]);
    }
}

// DeviceRGB

DeviceRGB::~DeviceRGB() = default;

void DeviceRGB::InitColor(Common::ColorComponents& color) const {
    color[0] = color[1] = color[2] = 0;
}

void DeviceRGB::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    // The weights add up to 1, so equal components keep their value: white stays 1.
    out[0] = 0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2];
}

void DeviceRGB::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

void DeviceRGB::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    if (num_bytes > 0 && in != out) std::memmove(out, in, static_cast<std::size_t>(num_bytes));
}

void DeviceRGB::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    if (CMS::ColorTransform* t = CMS::GetDefaultRGBToCMYKTransform()) {
        t->TransformColor(in, out);
        return;
    }
    RGBToCMYKFormula(in, out);
}

void DeviceRGB::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    if (num_bytes <= 0) return;
    if (CMS::ColorTransform* t = CMS::GetDefaultRGBToCMYKTransform()) {
        t->TransformBytes(in, num_bytes, out);
        return;
    }
    Common::ColorComponents value;
    Common::ColorComponents cmyk;
    // Stops at the last whole pixel: 8 bytes give two pixels and 8 output bytes, and the 2 left
    // over are ignored.
    for (int start = 0; num_bytes - start >= 3; start += 3, out += 4) {
        value.Set4(in[start] / 255.0, in[start + 1] / 255.0, in[start + 2] / 255.0, 0);
        Convert2CMYK(value, cmyk);
        for (int i = 0; i < 4; ++i) out[i] = ToByte(cmyk[i]);
    }
}

// DeviceCMYK

DeviceCMYK::~DeviceCMYK() = default;

void DeviceCMYK::InitColor(Common::ColorComponents& color) const {
    color[0] = color[1] = color[2] = 0;
    // Black is full k alone; all four at 0 would be paper white.
    color[3] = 1;
}

void DeviceCMYK::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    // Full inks with full black reach -1 before the clamp. (0.2, 0.1, 0, 0.3) gives 1 - 0.3 -
    // 0.0598 - 0.0587 = 0.5815.
    out[0] = Clamp01(1 - in[3] - 0.299 * in[0] - 0.587 * in[1] - 0.114 * in[2]);
}

void DeviceCMYK::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    if (CMS::ColorTransform* t = CMS::GetDefaultCMSTransform()) {
        t->TransformColor(in, out);
        return;
    }
    CMYKToRGBFormula(in, out);
}

void DeviceCMYK::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    if (num_bytes <= 3) return;
    if (CMS::ColorTransform* t = CMS::GetDefaultCMSTransform()) {
        t->TransformBytes(in, num_bytes, out);
        return;
    }
    // The interpolation is costly and rows repeat: reuse the last result.
    Common::ColorComponents value;
    Common::ColorComponents rgb;
    // Pixels are copied before their output is written: converted in place,
    // the output overwrites the input.
    UInt8 previous[4];
    UInt8 pixel[4];
    // Output advances 3 bytes for every 4 read, so an in-place run never writes over a pixel not
    // yet copied.
    for (int start = 0; num_bytes - start >= 4; start += 4, out += 3) {
        std::memcpy(pixel, in + start, 4);
        // The first pixel has no predecessor: previous is unset and out - 3 would lie before the
        // buffer.
        if (start > 0 && std::memcmp(pixel, previous, 4) == 0) {
            std::memmove(out, out - 3, 3);
        } else {
            value.Set4(pixel[0] * kByteToUnit, pixel[1] * kByteToUnit, pixel[2] * kByteToUnit,
                       pixel[3] * kByteToUnit);
            Convert2RGB(value, rgb);
            out[0] = ToByte(rgb[0]);
            out[1] = ToByte(rgb[1]);
            out[2] = ToByte(rgb[2]);
        }
        std::memcpy(previous, pixel, 4);
    }
}

void DeviceCMYK::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    out.Set4(in[0], in[1], in[2], in[3]);
}

void DeviceCMYK::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    if (num_bytes > 0 && in != out) std::memmove(out, in, static_cast<std::size_t>(num_bytes));
}

// Pattern

Pattern::Pattern(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* cs = obj ? obj->Resolve(true) : nullptr;
    // A bare name, a null obj or a one-element array leaves m_base_space as default-constructed.
    if (cs != nullptr && cs->IsArray() && cs->Size() > 1) m_base_space = ColorSpace(cs->GetAt(1));
}

Pattern::~Pattern() = default;

}  // namespace kzr::PDF::Color
