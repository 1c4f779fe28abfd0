#pragma once
// Integer arithmetic shared by every stage of the rasteriser: the 8-bit
// products, the double-to-integer rounding and the empty-extent values. The
// stages must agree on these to the last bit, so they live in one place.

#include <cstdint>
#include <cstring>

namespace kzr { namespace PDF { namespace Rast {

// 24.8 fixed point of the cell rasteriser: 256 subpixels per pixel.
constexpr int kSubpixelShift = 8;
constexpr int kSubpixelScale = 1 << kSubpixelShift;
constexpr int kSubpixelMask = kSubpixelScale - 1;

// Extents before anything was added: min above every value, max below.
constexpr int32_t kEmptyMin = 0x7FFFFFFF;
constexpr int32_t kEmptyMax = -0x7FFFFFFF;

// A packed scanline's last x after a reset, so that no span continues it.
constexpr int32_t kNoLastX = 0x7FFFFFF0;

// a * b / 255, rounded: t = a * b + 128, (t + (t >> 8)) >> 8.
inline uint32_t Mul8(uint32_t a, uint32_t b)
{
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// x / 255 rounded, for x a product of two 8-bit values.
inline uint32_t Div255(uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// a + b - a * b / 255: the union of two alphas.
inline uint32_t Union8(uint32_t a, uint32_t b)
{
    return a + b - Mul8(a, b);
}

// v held to a byte.
inline uint32_t Sat(uint32_t v)
{
    return v > 255 ? 255 : v;
}

// The plain blend of one colour c into a 4-byte pixel p (Normal) at cover
// cv, which is not 0: the colour scaled by the cover goes into an empty
// pixel as it is, over any other; a scaled alpha of 0 leaves the pixel.
inline void PlainOver4(uint8_t* p, const uint8_t* c, uint32_t cv)
{
    const uint32_t a = Mul8(c[3], cv);
    if (a == 0) return;
    const uint32_t s0 = Mul8(c[0], cv), s1 = Mul8(c[1], cv), s2 = Mul8(c[2], cv);
    const uint32_t da = p[3];
    if (da == 0) {
        p[0] = static_cast<uint8_t>(s0);
        p[1] = static_cast<uint8_t>(s1);
        p[2] = static_cast<uint8_t>(s2);
        p[3] = static_cast<uint8_t>(a);
        return;
    }
    const uint32_t inv = 255u - a;
    p[0] = static_cast<uint8_t>(Sat(s0 + Mul8(p[0], inv)));
    p[1] = static_cast<uint8_t>(Sat(s1 + Mul8(p[1], inv)));
    p[2] = static_cast<uint8_t>(Sat(s2 + Mul8(p[2], inv)));
    p[3] = static_cast<uint8_t>(Union8(da, a));
}

// A double to the nearest integer, ties to even, as the low 32 bits of
// v + 1.5 * 2^52. Values beyond the 32-bit range wrap; NaN gives 0. Callers
// that take coordinates from a page clamp them first.
inline int32_t IRound(double v)
{
    if (v != v) return 0;
    double t = v + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// An opacity as a byte: 255 x opacity (taken into 0 .. 1) to the nearest,
// ties to even, as group and plane compositing take a constant alpha.
inline uint8_t OpacityByte(double opacity)
{
    const double v = opacity < 0.0 ? 0.0 : opacity > 1.0 ? 1.0 : opacity;
    return static_cast<uint8_t>(IRound(v * 255.0));
}

}}}  // namespace kzr::PDF::Rast
