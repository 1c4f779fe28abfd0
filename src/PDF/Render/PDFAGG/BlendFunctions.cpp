/*
 * Blends one source pixel into one destination pixel in place, each being n premultiplied channels
 * followed by an alpha byte at index n. GetBlendRowFunction turns a blend code and a channel count
 * into the function to call. The functions write channels only: dst[n] stays as it was, and many
 * of them read it as the backdrop alpha, so the caller must update it after the blend, not before.
 * The separable modes treat each channel alone, some taking blocks of 16 through SSE2 before a
 * scalar loop ends the row of channels. The four non-separable modes share BlendNonSeparable,
 * which mixes red, green and blue.
 */
#include "PDF/Render/PDFAGG/BlendFunctions.h"

#include "PDF/Render/PDFAGG/RasterMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kzr { namespace PDF {

namespace {

// min(255, s + mul(d, 255 - sa)): the clamp only matters for a source that
// is not properly premultiplied.
inline UInt8 SrcOverChannel(UInt32 d, UInt32 s, UInt32 inv_sa)
{
    UInt32 v = s + Rast::Mul8(d, inv_sa);
    return static_cast<UInt8>(v > 255 ? 255 : v);
}

}  // namespace

void BlendPixSrcOver1(UInt8* dst, const UInt8* src, UInt32)
{
    // The channel count is fixed here, so n is ignored and the alpha is read at index 1.
    dst[0] = SrcOverChannel(dst[0], src[0], 255u - src[1]);
}

void BlendPixSrcOver3(UInt8* dst, const UInt8* src, UInt32)
{
    const UInt32 inv = 255u - src[3];
    dst[0] = SrcOverChannel(dst[0], src[0], inv);
    dst[1] = SrcOverChannel(dst[1], src[1], inv);
    dst[2] = SrcOverChannel(dst[2], src[2], inv);
}

void BlendPixSrcOver4(UInt8* dst, const UInt8* src, UInt32)
{
    const UInt32 inv = 255u - src[4];
    dst[0] = SrcOverChannel(dst[0], src[0], inv);
    dst[1] = SrcOverChannel(dst[1], src[1], inv);
    dst[2] = SrcOverChannel(dst[2], src[2], inv);
    dst[3] = SrcOverChannel(dst[3], src[3], inv);
}

namespace {

// Wide pixels (16 channels or more, e.g. spot planes) take 16 channels per
// step when the two pixels are apart in memory; the results are those of
// the per-channel formulas.
constexpr UInt32 kBlendVectorMin = 16;

inline bool BlendVectorApart(const UInt8* dst, const UInt8* src, UInt32 n)
{
    // With overlapping pixels a step would load 16 source bytes before earlier results are stored,
    // while the scalar loop sees each result at once; the two could then differ.
    return n >= kBlendVectorMin && (dst + n <= src || src + n <= dst);
}

#if defined(__SSE2__)
// (y + (y >> 8)) >> 8 with y = x + 128 on eight 16-bit lanes; x <= 65025.
inline __m128i BlendDiv255x16(__m128i x)
{
    // At the largest x, 65025, y is 65153 and the sum 65407, so an unsigned 16-bit lane does not
    // wrap and the result is 255.
    const __m128i y = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(y, _mm_srli_epi16(y, 8)), 8);
}

// The same on four 32-bit lanes.
inline __m128i BlendDiv255x32(__m128i x)
{
    // Needed where two products are summed before the division, which can pass 65535.
    const __m128i y = _mm_add_epi32(x, _mm_set1_epi32(128));
    return _mm_srli_epi32(_mm_add_epi32(y, _mm_srli_epi32(y, 8)), 8);
}

// Unsigned 16-bit minimum from the signed one.
inline __m128i BlendMinU16(__m128i a, __m128i b)
{
    // SSE2 has only the signed minimum. Flipping the top bit turns unsigned order into signed
    // order: 40000 becomes 7232 and 100 becomes -32668, so 100 still wins, and the last flip
    // restores it.
    const __m128i bias = _mm_set1_epi16(Int16(-32768));
    return _mm_xor_si128(_mm_min_epi16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
}

// Channels 0 .. n - 1, 16 per step: half takes eight destination and eight
// source channels widened to 16 bits and gives the eight results, which
// are saturated to bytes. Returns the channels done.
template <class Half>
inline UInt32 BlendVectorSteps(UInt8* dst, const UInt8* src, UInt32 n, const Half& half)
{
    const __m128i zero = _mm_setzero_si128();
    UInt32 i = 0;
    // Only whole blocks are done, so the alpha at index n is never overwritten. For n = 20 this
    // returns 16, and the caller's scalar loop goes on with channels 16 to 19.
    for (; i + 16 <= n; i += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero));
        const __m128i hi = half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero));
        // The pack reads its lanes as signed and clamps them to 0 .. 255, so half must return
        // values that fit a signed 16-bit lane.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}

// min(255, s + mul(d, 255 - sa)): the saturation is the clamp.
inline UInt32 SrcOverVector(UInt8* dst, const UInt8* src, UInt32 n, UInt32 inv_sa)
{
    const __m128i k = _mm_set1_epi16(Int16(inv_sa));
    return BlendVectorSteps(dst, src, n, [&](__m128i d16, __m128i s16) {
        // The product is at most 65025, so its low 16 bits are the whole of it; the sum is at most
        // 510.
        return _mm_add_epi16(s16, BlendDiv255x16(_mm_mullo_epi16(d16, k)));
    });
}

// d (255 - sa) + s (d + 255 - da) as one multiply-add of (d, s) pairs in
// 32 bits, divided and clamped.
inline UInt32 MultiplyVector(UInt8* dst, const UInt8* src, UInt32 n, Int32 sa, Int32 da)
{
    const __m128i inv_sa = _mm_set1_epi16(Int16(255 - sa)), inv_da = _mm_set1_epi16(Int16(255 - da));
    return BlendVectorSteps(dst, src, n, [&](__m128i d16, __m128i s16) {
        const __m128i f = _mm_add_epi16(d16, inv_da);
        // Interleaving puts d beside s and 255 - sa beside f, so each 32-bit lane receives d (255
        // - sa) + s f. With f up to 510 that is at most 195075, or 765 after the division, which
        // the signed pack holds.
        const __m128i lo =
            BlendDiv255x32(_mm_madd_epi16(_mm_unpacklo_epi16(d16, s16), _mm_unpacklo_epi16(inv_sa, f)));
        const __m128i hi =
            BlendDiv255x32(_mm_madd_epi16(_mm_unpackhi_epi16(d16, s16), _mm_unpackhi_epi16(inv_sa, f)));
        return _mm_packs_epi32(lo, hi);
    });
}

inline UInt32 ScreenVector(UInt8* dst, const UInt8* src, UInt32 n)
{
    return BlendVectorSteps(dst, src, n, [](__m128i d16, __m128i s16) {
        // s + d - s d / 255 stays within 0 .. 255, so nothing is clamped: 200 and 100 give 300 -
        // 78 = 222.
        return _mm_sub_epi16(_mm_add_epi16(d16, s16), BlendDiv255x16(_mm_mullo_epi16(d16, s16)));
    });
}

inline UInt32 DifferenceVector(UInt8* dst, const UInt8* src, UInt32 n, Int32 sa, Int32 da)
{
    const __m128i vsa = _mm_set1_epi16(Int16(sa)), vda = _mm_set1_epi16(Int16(da)), low = _mm_set1_epi16(0xFF);
    return BlendVectorSteps(dst, src, n, [&](__m128i d16, __m128i s16) {
        // Taking the minimum before dividing costs one rounding, as in the scalar form. The
        // products reach 65025, beyond the signed range, hence the unsigned minimum.
        const __m128i m = BlendDiv255x16(BlendMinU16(_mm_mullo_epi16(s16, vda), _mm_mullo_epi16(d16, vsa)));
        const __m128i v = _mm_sub_epi16(_mm_add_epi16(d16, s16), _mm_add_epi16(m, m));
        // Without the mask the pack would clamp 300 to 255, where the scalar loop keeps the low
        // byte, 44.
        return _mm_and_si128(v, low);  // kept as a byte, like the channel form
    });
}
#else
// Without SSE2 these report 0 channels done, which leaves the whole pixel to the scalar loops.
inline UInt32 SrcOverVector(UInt8*, const UInt8*, UInt32, UInt32) { return 0; }
inline UInt32 MultiplyVector(UInt8*, const UInt8*, UInt32, Int32, Int32) { return 0; }
inline UInt32 ScreenVector(UInt8*, const UInt8*, UInt32) { return 0; }
inline UInt32 DifferenceVector(UInt8*, const UInt8*, UInt32, Int32, Int32) { return 0; }
#endif
}  // namespace

void BlendPixSrcOver(UInt8* dst, const UInt8* src, UInt32 n)
{
    // At alpha 0 the destination is kept whatever the source channels hold; the fixed-count
    // versions have no such exit and would add them.
    if (src[n] == 0) return;
    const UInt32 inv = 255u - src[n];
    UInt32 i = BlendVectorApart(dst, src, n) ? SrcOverVector(dst, src, n, inv) : 0;
    for (; i < n; ++i) dst[i] = SrcOverChannel(dst[i], src[i], inv);
}

// Has the signature of the other blend functions but leaves the destination untouched.
void BlendPixNone(UInt8*, const UInt8*, UInt32) {}

namespace {

// min(x, 255) of a value the formulas bound below by 0 for premultiplied
// input.
inline UInt8 BlendClamp255(Int32 v)
{
    return static_cast<UInt8>(v > 255 ? 255 : v);
}

// (x + (x >> 8)) >> 8 of a sum that already holds its +128: x / 255 rounded.
inline Int32 BlendScale255(Int32 x)
{
    return (x + (x >> 8)) >> 8;
}

// The same division where the sum may pass 255 x 255 and saturates.
inline UInt8 BlendScale255Sat(Int32 x)
{
    const Int32 y = x + (x >> 8);
    return y > 65535 ? UInt8(255) : UInt8(y >> 8);
}

inline Int32 BlendDiv255(Int32 v)
{
    // Adds the 128 itself, so callers pass the bare product, whereas BlendScale255 expects it
    // already added: 20000 gives 78.
    return (v + 128 + ((v + 128) >> 8)) >> 8;
}

}  // namespace

void BlendPixMultiply(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    if (da == 0) dst[0] = 0;
    const UInt32 done = BlendVectorApart(dst, src, n) ? MultiplyVector(dst, src, n, sa, da) : 0;
    for (UInt32 i = done; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // On premultiplied values the product of the two colours, weighted by both alphas, is just
        // s d, so nothing is unpremultiplied. With both alphas 255, 128 over 128 gives (16512 +
        // 64) >> 8 = 64.
        dst[i] = BlendClamp255(BlendScale255(d * (255 - sa) + s * (d + 255 - da) + 128));
    }
}

void BlendPixScreen(UInt8* dst, const UInt8* src, UInt32 n)
{
    const UInt32 done = BlendVectorApart(dst, src, n) ? ScreenVector(dst, src, n) : 0;
    for (UInt32 i = done; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // The alphas cancel out of the premultiplied screen formula, so neither is read.
        dst[i] = static_cast<UInt8>(s + d - BlendDiv255(s * d));
    }
}

void BlendPixOverlay(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    for (UInt32 i = 0; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        const Int32 rest = s * (255 - da) + d * (255 - sa) + 128;
        // 2 d < da asks whether the unpremultiplied backdrop is below one half, without dividing.
        // With both alphas 255 and s = 128, d = 64 takes the multiply side and gives 64, while d =
        // 192 takes the screen side and gives 192.
        const Int32 x = 2 * d < da ? 2 * d * s + rest : da * sa - 2 * (da - d) * (sa - s) + rest;
        dst[i] = BlendClamp255(BlendScale255(x));
    }
}

void BlendPixDarken(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    if (da == 0) dst[0] = 0;
    for (UInt32 i = 0; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // Comparing sa d with da s compares d / da with s / sa without a division, so zero alphas
        // need no special case. For sa = 128, s = 64, da = 255, d = 100 the minimum is 12800 and
        // the result 100.
        const Int32 x = std::min(sa * d, da * s) + d * (255 - sa) + s * (255 - da) + 128;
        dst[i] = BlendClamp255(BlendScale255(x));
    }
}

void BlendPixLighten(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    for (UInt32 i = 0; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // The mirror of darken: the same pixel takes 16320 as the maximum and gives 114.
        const Int32 x = std::max(sa * d, da * s) + d * (255 - sa) + s * (255 - da) + 128;
        dst[i] = BlendClamp255(BlendScale255(x));
    }
}

void BlendPixColorDodge(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    for (UInt32 i = 0; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // A black backdrop stays black, and only the source outside the backdrop's coverage is
        // added. Without this exit a source with s = sa would reach the last branch and turn it
        // white.
        if (d == 0) {
            dst[i] = BlendClamp255(BlendDiv255(s * (255 - da)));
            continue;
        }
        Int32 x;
        // True while the dodged value stays below full, that is d / da + s / sa < 1; s < sa also
        // keeps the divisor positive. With both alphas 255, d = 64 and s = 128 give 129. Otherwise
        // the blend term is its maximum, da sa.
        if (d * sa + da * s < da * sa && s < sa)
            x = s * (255 - da) + d * (255 - sa) + sa * d * sa / (sa - s) + 128;
        else
            x = d * (255 - sa) + da * sa + s * (255 - da) + 128;
        dst[i] = BlendScale255Sat(x);
    }
}

void BlendPixColorBurn(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    for (UInt32 i = 0; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // A full channel stays full even under a black source; for s = 0 the formulas below would
        // keep only d (255 - sa).
        if (d == 255) continue;
        const Int32 f = d * sa + da * s;
        const Int32 h = d * (255 - sa) + s * (255 - da) + 128;
        // Beyond this limit the burnt value is above zero and is added to h; otherwise only the
        // uncovered parts remain. With both alphas 255, d = 200 and s = 128 give 145. s = 0 gets
        // in only when d exceeds da, and must not reach the division.
        if (da * sa < f) {
            const Int32 x = s > 0 ? h + (f - da * sa) * sa / s : d * (255 - sa) + 128;
            dst[i] = BlendScale255Sat(x);
        } else {
            dst[i] = BlendClamp255(BlendScale255(h));
        }
    }
}

void BlendPixHardLight(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    for (UInt32 i = 0; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        const Int32 rest = s * (255 - da) + d * (255 - sa) + 128;
        // The overlay formula with the test moved to the source: s against half of sa picks the
        // multiply or the screen side.
        const Int32 x = 2 * s < sa ? 2 * s * d + rest : da * sa - 2 * (da - d) * (sa - s) + rest;
        dst[i] = BlendScale255Sat(x);
    }
}

void BlendPixSoftLight(UInt8* dst, const UInt8* src, UInt32 n)
{
    const double sa = src[n] / 255.0, da = dst[n] / 255.0;
    for (UInt32 i = 0; i < n; ++i) {
        const double s = src[i] / 255.0, d = dst[i] / 255.0;
        // q is the unpremultiplied backdrop, taken as 0 where the backdrop has no coverage, which
        // avoids dividing by zero.
        const double q = da > 0 ? d / da : 0.0;
        const double f = (1 - q) * (2 * s - sa);
        double g;
        // A source below half its alpha darkens; otherwise it lightens, with a polynomial for q up
        // to 1/8 and a square root above. At 2 s = sa, g is d sa, so an opaque backdrop comes out
        // unchanged.
        if (sa > 2 * s)
            g = (f + sa) * d;
        else if (da >= 8 * d)
            g = (f * (3 - 8 * q) + sa) * d;
        else
            g = d * sa + (std::sqrt(q) * da - d) * (2 * s - sa);
        const double v = (g + (1 - da) * s + (1 - sa) * d) * 255 + 0.5;
        // Adding 0.5 before the truncating cast rounds to nearest. The mask keeps the low byte and
        // does not clamp.
        dst[i] = static_cast<UInt8>(static_cast<Int32>(v) & 0xFF);
    }
}

void BlendPixDifference(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    const UInt32 done = BlendVectorApart(dst, src, n) ? DifferenceVector(dst, src, n, sa, da) : 0;
    for (UInt32 i = done; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // With both alphas 255 this is |s - d|: 200 and 50 give 250 - 2 x 50 = 150.
        dst[i] = static_cast<UInt8>((s + d - 2 * BlendDiv255(std::min(s * da, d * sa))) & 0xFF);
    }
}

void BlendPixExclusion(UInt8* dst, const UInt8* src, UInt32 n)
{
    const Int32 sa = src[n], da = dst[n];
    for (UInt32 i = 0; i < n; ++i) {
        const Int32 d = dst[i], s = src[i];
        // The alpha terms cancel, leaving 255 (s + d) - 2 s d + 128: 200 and 100 give 143 at
        // whatever alphas.
        const Int32 x = s * da + d * sa - 2 * s * d + s * (255 - da) + d * (255 - sa) + 128;
        dst[i] = BlendClamp255(BlendScale255(x));
    }
}

namespace {

// The non-separable modes on unpremultiplied red, green, blue in 64 bits:
// a pixel that is not premultiplied may unpremultiply past 255, and nothing
// it holds may overflow or divide by zero.
struct NsRgb {
    Int64 c[3];  // red, green, blue
};

enum class NsClip { e_both, e_by_shift };

inline Int64 NsLum(const NsRgb& v)
{
    // The weights add up to 256, so a grey keeps its own value as luminance.
    return (77 * v.c[0] + 151 * v.c[1] + 28 * v.c[2] + 128) >> 8;
}

inline Int64 NsUnpremultiply(Int64 c, Int64 a)
{
    if (a == 255) return c;
    // The division truncates: 100 at alpha 128 gives 199. A channel larger than its alpha passes
    // 255, as 200 at alpha 100 gives 510.
    return a == 0 ? 0 : c * 255 / a;
}

inline bool NsOutOfRange(const NsRgb& v)
{
    for (Int64 x : v.c) {
        // Bit 8 is set in 256 .. 511 and, in two's complement, in -256 .. -1. That covers channels
        // which began in 0 .. 255 and moved by at most 255.
        if (x & 0x100) return true;
    }
    return false;
}

inline Int64 NsLowerScale(Int64 lum, Int64 lo)
{
    // The factor that brings lo to 0, or 65536 (one) when nothing is below 0. Luminance 100 with
    // lo = -50 gives 43690, about two thirds.
    return lo >= 0 || lum - lo <= 0 ? 65536 : lum * 65536 / (lum - lo);
}

inline Int64 NsUpperScale(Int64 lum, Int64 hi)
{
    // The factor that brings hi to 255: luminance 200 with hi = 310 gives 55 / 110, that is 32768.
    return hi <= 255 || hi - lum <= 0 ? 65536 : (255 - lum) * 65536 / (hi - lum);
}

// Scales the channels towards lum in 16.16 fixed point.
void NsScaleAbout(NsRgb& v, Int64 lum, Int64 scale)
{
    // A channel equal to lum does not move and the others keep their proportions around it, so the
    // hue survives.
    for (Int64& x : v.c) x = lum + ((scale * (x - lum) + 32768) >> 16);
}

// Brings the channels of v back into 0 .. 255 towards lum.
void NsClipBoth(NsRgb& v, Int64 lum)
{
    const Int64 lo = std::min({v.c[0], v.c[1], v.c[2]});
    const Int64 hi = std::max({v.c[0], v.c[1], v.c[2]});
    // The smaller factor satisfies both ends in one pass.
    NsScaleAbout(v, lum, std::min(NsLowerScale(lum, lo), NsUpperScale(lum, hi)));
}

// c takes the luminance of t, one rounding for the whole shift.
// e_by_shift clips on the side the shift went only.
void NsSetLum(NsRgb& c, const NsRgb& t, NsClip clip)
{
    const Int64 d = (77 * (t.c[0] - c.c[0]) + 151 * (t.c[1] - c.c[1]) + 28 * (t.c[2] - c.c[2]) + 128) >> 8;
    // One shift for all three channels keeps their differences, and with them the saturation.
    for (Int64& x : c.c) x += d;
    if (!NsOutOfRange(c)) return;
    const Int64 lum = NsLum(t);
    if (clip == NsClip::e_both) {
        NsClipBoth(c, lum);
        return;
    }
    const Int64 lo = std::min({c.c[0], c.c[1], c.c[2]});
    const Int64 hi = std::max({c.c[0], c.c[1], c.c[2]});
    // Channels that began in range can only pass 255 on a shift up and only fall below 0 on a
    // shift down, so one end needs correcting.
    NsScaleAbout(c, lum, d > 0 ? NsUpperScale(lum, hi) : NsLowerScale(lum, lo));
}

// c takes the saturation of s about its own luminance.
void NsSetSat(NsRgb& c, const NsRgb& s)
{
    const Int64 chi = std::max({c.c[0], c.c[1], c.c[2]});
    const Int64 clo = std::min({c.c[0], c.c[1], c.c[2]});
    // A grey has no hue to stretch, and its spread of 0 would be the divisor below.
    if (chi == clo) return;
    const Int64 shi = std::max({s.c[0], s.c[1], s.c[2]});
    const Int64 slo = std::min({s.c[0], s.c[1], s.c[2]});
    // The ratio of the two spreads in 16.16: 200 against 100 gives 131072, doubling each distance
    // from the luminance.
    const Int64 k = (shi - slo) * 65536 / (chi - clo);
    const Int64 lum = NsLum(c);
    NsScaleAbout(c, lum, k);
    // Stretching moves channels both ways, so both ends may need clipping.
    if (NsOutOfRange(c)) NsClipBoth(c, lum);
}

// d over s with the blended value b: the parts of each pixel outside the
// other, plus the blend where both are.
inline UInt8 NsCompose(Int64 d, Int64 s, Int64 sa, Int64 da, Int64 b)
{
    // d and s are premultiplied but b is not, so b is weighted by the product of the alphas. With
    // both alphas 255, sep is 0 and the result is b.
    const Int64 p = BlendDiv255(Int32(sa * da));
    const Int64 x = d * (255 - sa) + s * (255 - da) + 128;
    const Int64 sep = std::min<Int64>((x + (x >> 8)) >> 8, 255);
    const Int64 v = p * b;
    return static_cast<UInt8>((sep + ((v + 128 + ((v + 128) >> 8)) >> 8)) & 0xFF);
}

enum class NsMode { e_luminosity, e_hue, e_saturation, e_color };

void BlendNonSeparable(UInt8* dst, const UInt8* src, UInt32 n, NsMode mode)
{
    // Red, green and blue: channels 2, 1, 0 of BGR; 0, 1, 2 of CMYK.
    const UInt32 idx[3] = {n == 4 ? 0u : 2u, 1u, n == 4 ? 2u : 0u};
    const Int64 sa = src[n], da = dst[n];
    NsRgb s, b;
    for (int k = 0; k < 3; ++k) {
        // Both colours are copied out before any channel of dst is written, since each result
        // depends on all three channels.
        s.c[k] = NsUnpremultiply(src[idx[k]], sa);
        b.c[k] = NsUnpremultiply(dst[idx[k]], da);
    }
    NsRgb r;
    switch (mode) {
    case NsMode::e_luminosity:
        r = b;
        // The backdrop keeps its hue and saturation and takes the source's luminance; e_color is
        // the same with the roles exchanged.
        NsSetLum(r, s, NsClip::e_by_shift);
        break;
    case NsMode::e_color:
        r = s;
        NsSetLum(r, b, NsClip::e_by_shift);
        break;
    case NsMode::e_hue:
        r = s;
        NsSetLum(r, b, NsClip::e_by_shift);
        // Saturation follows luminance, so the stretch is centred on the luminance just taken from
        // the backdrop.
        NsSetSat(r, b);
        break;
    case NsMode::e_saturation:
        r = b;
        // The stretch is about the backdrop's own luminance, so no luminance step is needed.
        NsSetSat(r, s);
        break;
    }
    for (int k = 0; k < 3; ++k) dst[idx[k]] = NsCompose(dst[idx[k]], src[idx[k]], sa, da, r.c[k]);
    if (n == 4) {
        // The fourth channel comes from whichever pixel supplies the luminance: the source for
        // e_luminosity, the backdrop otherwise. The cap below is for channels larger than their
        // alpha.
        const Int64 k3 = mode == NsMode::e_luminosity ? NsUnpremultiply(src[3], sa) : NsUnpremultiply(dst[3], da);
        dst[3] = NsCompose(dst[3], src[3], sa, da, std::min<Int64>(k3, 255));
    }
    const UInt8 alpha = static_cast<UInt8>(sa + da - BlendDiv255(Int32(sa * da)));
    // Separate roundings can lift a channel above the combined alpha; the limit keeps the pixel
    // premultiplied. Alphas of 128 and 128 combine to 256 - 64 = 192.
    for (UInt32 i = 0; i < n; ++i) dst[i] = std::min(dst[i], alpha);
}

}  // namespace

void BlendPixLuminosity(UInt8* dst, const UInt8* src, UInt32 n)
{
    BlendNonSeparable(dst, src, n, NsMode::e_luminosity);
}

void BlendPixHue(UInt8* dst, const UInt8* src, UInt32 n)
{
    BlendNonSeparable(dst, src, n, NsMode::e_hue);
}

void BlendPixSaturation(UInt8* dst, const UInt8* src, UInt32 n)
{
    BlendNonSeparable(dst, src, n, NsMode::e_saturation);
}

void BlendPixColor(UInt8* dst, const UInt8* src, UInt32 n)
{
    BlendNonSeparable(dst, src, n, NsMode::e_color);
}

BlendFunction GetBlendRowFunction(UInt8 code, UInt32 n)
{
    // The non-separable modes index three colour channels, so other counts fall back to normal
    // blending, as unknown codes do.
    const bool rgb = n == 3 || n == 4;
    switch (code) {
    case e_blend_normal:
    case e_blend_separation_normal:
        switch (n) {
        case 1: return BlendPixSrcOver1;
        case 3: return BlendPixSrcOver3;
        case 4: return BlendPixSrcOver4;
        default: return BlendPixSrcOver;
        }
    case e_blend_multiply: return BlendPixMultiply;
    case e_blend_screen: return BlendPixScreen;
    case e_blend_overlay: return BlendPixOverlay;
    case e_blend_darken: return BlendPixDarken;
    case e_blend_lighten: return BlendPixLighten;
    case e_blend_color_dodge: return BlendPixColorDodge;
    case e_blend_color_burn: return BlendPixColorBurn;
    case e_blend_hard_light: return BlendPixHardLight;
    case e_blend_soft_light: return BlendPixSoftLight;
    case e_blend_difference: return BlendPixDifference;
    case e_blend_exclusion: return BlendPixExclusion;
    case e_blend_luminosity: return rgb ? BlendPixLuminosity : BlendPixSrcOver;
    case e_blend_hue: return rgb ? BlendPixHue : BlendPixSrcOver;
    case e_blend_saturation: return rgb ? BlendPixSaturation : BlendPixSrcOver;
    case e_blend_color: return rgb ? BlendPixColor : BlendPixSrcOver;
    default: return BlendPixSrcOver;
    }
}

bool IsSpecialisedNormal(BlendFunction f)
{
    // The general BlendPixSrcOver gives false: it also stands in for other codes, so it does not
    // show that normal blending was requested.
    return f == BlendPixSrcOver1 || f == BlendPixSrcOver3 || f == BlendPixSrcOver4;
}

}}  // namespace kzr::PDF
