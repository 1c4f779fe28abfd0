/*
 * Blends two byte rows and copies bytes with SSE2, 16 bytes at a time. The blend handles whole
 * aligned blocks and leaves any tail to its caller, while the copy finishes its own odd bytes.
 * Neither keeps state between calls.
 */
#include "PDF/Render/PDFAGG/SimdRows.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "PDF/Render/PDFAGG/MipReduction.h"

namespace kzr::PDF {

#if defined(__SSE2__)

void LerpRows32(const UInt8* a, UInt32 wa, const UInt8* b, UInt32 wb, UInt8* out, UInt64 blocks) noexcept {
    if (!HasSSE2() || blocks == 0) return;
    const __m128i va = _mm_set1_epi16(static_cast<short>(wa & 0xFFFFu));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(wb & 0xFFFFu));
    const __m128i zero = _mm_setzero_si128();
    for (UInt64 i = 0; i < blocks; ++i, a += 16, b += 16, out += 16) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(a));
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
        // Weights 192 and 64 on bytes 200 and 100 give 38400 + 6400 = 44800, then 175. Such sums
        // exceed 32767, so the shift below has to be the logical one.
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), va),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), vb));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), va),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), vb));
        // After the shift every lane is below 256, so the pack does not clamp.
        _mm_store_si128(reinterpret_cast<__m128i*>(out),
                        _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
}

void CopyBytesSSE2(void* dst, const void* src, UInt64 count) noexcept {
    if (!HasSSE2() || count == 0) return;
    auto* d = static_cast<UInt8*>(dst);
    const auto* s = static_cast<const UInt8*>(src);
    if (count >= 16) {
        // Aligned stores; the source is read at whatever alignment it has.
        UInt64 head = (16 - (reinterpret_cast<std::uintptr_t>(d) & 15u)) & 15u;
        // head is at most 15 and count at least 16, so this cannot wrap. A destination 5 bytes
        // past a boundary gets head = 11.
        count -= head;
        while (head-- > 0) *d++ = *s++;
        for (; count >= 16; count -= 16, d += 16, s += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    }
    while (count-- > 0) *d++ = *s++;
}

#else

// Without SSE2 both do nothing, so callers must not count on any output.
void LerpRows32(const UInt8*, UInt32, const UInt8*, UInt32, UInt8*, UInt64) noexcept {}
void CopyBytesSSE2(void*, const void*, UInt64) noexcept {}

#endif

}  // namespace kzr::PDF
