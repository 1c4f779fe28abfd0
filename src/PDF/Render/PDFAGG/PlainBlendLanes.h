#pragma once
// The plain blend of 4-byte pixels (Normal) in the 16-bit lanes of SSE2
// registers: the products of RasterMath.h lane by lane, so that a pixel
// blended here gets the bytes of Rast::PlainOver4.
#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace kzr { namespace PDF { namespace Rast {

// Mul8 on 16-bit lanes: a * b + 128 stays below 2^16, and so does
// t + (t >> 8).
inline __m128i Mul8x8(__m128i a, __m128i b)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Two pixels of d (16-bit lanes) under the scaled colour s (16-bit lanes,
// alpha in lane 3 of each pixel): s + mul(d, 255 - a) on every lane. On the
// alpha lane this is a + mul(da, 255 - a) = union(da, a): a byte product
// is never half-way, so mul(da, 255 - a) = da - mul(da, a).
inline __m128i Over2(__m128i d, __m128i s)
{
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    return _mm_add_epi16(s, Mul8x8(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
}

// PlainOver4 of the pixel at p for the colour whose four bytes are the low
// four lanes of colour (the others 0), at cover cv (not 0): the scaled
// colour into an empty pixel, over any other (packing saturates as Sat
// does), the pixel left where the scaled alpha is 0.
inline void PlainOver4Lanes(uint8_t* p, __m128i colour, uint32_t cv)
{
    const __m128i s = Mul8x8(colour, _mm_set1_epi16(short(cv)));
    if (_mm_extract_epi16(s, 3) == 0) return;
    uint32_t word;
    std::memcpy(&word, p, 4);
    __m128i r = s;
    if (word >> 24 != 0) r = Over2(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), _mm_setzero_si128()), s);
    word = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
    std::memcpy(p, &word, 4);
}

// Pixels of d under scaled colours s, both as bytes: over (the bytes of
// Over2's lanes packed, saturating as Sat does) where d is painted, s where
// d is empty, d itself where the scaled alpha is 0; each pixel as
// PlainOver4 leaves it.
inline __m128i SelectOver(__m128i d, __m128i s, __m128i over)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_bytes = _mm_set1_epi32(int(0xFF000000u));
    const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(d, alpha_bytes), zero);
    const __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(s, alpha_bytes), zero);
    const __m128i r = _mm_or_si128(_mm_and_si128(empty, s), _mm_andnot_si128(empty, over));
    return _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
}

// The colour (pixel bytes in each half's four lanes) scaled by the four
// covers from covers: pixels 0 and 1 in lo, 2 and 3 in hi.
inline void ScaleByFourCovers(__m128i colour2, const uint8_t* covers, __m128i& lo, __m128i& hi)
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t four;
    std::memcpy(&four, covers, 4);
    __m128i cv = _mm_cvtsi32_si128(int(four));
    cv = _mm_unpacklo_epi8(cv, cv);
    cv = _mm_unpacklo_epi16(cv, cv);  // each cover on its pixel's four bytes
    lo = Mul8x8(colour2, _mm_unpacklo_epi8(cv, zero));
    hi = Mul8x8(colour2, _mm_unpackhi_epi8(cv, zero));
}

// The four pixels at q under the scaled colours of pixels 0 and 1 (s_lo)
// and 2 and 3 (s_hi), each as PlainOver4 leaves it.
inline void PlainOverFour(uint8_t* q, __m128i s_lo, __m128i s_hi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i over =
        _mm_packus_epi16(Over2(_mm_unpacklo_epi8(d, zero), s_lo), Over2(_mm_unpackhi_epi8(d, zero), s_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), SelectOver(d, _mm_packus_epi16(s_lo, s_hi), over));
}

// PlainOver4 of the count pixels from p, pixel i at covers[i] (0 leaves
// it), for the colour as PlainOver4Lanes takes it: four pixels at a time,
// then two in the low half of a register, then one.
inline void PlainCoversLanes(uint8_t* p, __m128i colour, const uint8_t* covers, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour2 = _mm_unpacklo_epi64(colour, colour);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i s_lo, s_hi;
        ScaleByFourCovers(colour2, covers + i, s_lo, s_hi);
        PlainOverFour(p + size_t(i) * 4, s_lo, s_hi);
    }
    if (i + 2 <= count) {
        uint8_t* q = p + size_t(i) * 4;
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
        uint16_t two;
        std::memcpy(&two, covers + i, 2);
        __m128i cv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(two)), zero);
        cv = _mm_unpacklo_epi16(cv, cv);
        cv = _mm_unpacklo_epi32(cv, cv);  // each cover on its pixel's four lanes
        const __m128i s = Mul8x8(colour2, cv);
        const __m128i over = Over2(_mm_unpacklo_epi8(d, zero), s);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q),
                         SelectOver(d, _mm_packus_epi16(s, s), _mm_packus_epi16(over, over)));
        i += 2;
    }
    if (i < count && covers[i] != 0) PlainOver4Lanes(p + size_t(i) * 4, colour, covers[i]);
}

}}}  // namespace kzr::PDF::Rast
#endif
