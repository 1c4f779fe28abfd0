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

}}}  // namespace kzr::PDF::Rast
#endif
