#include "PDF/Render/OutputPixelPack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KZR_PIXEL_PACK_SSSE3 1
#endif

#include "Common/PlatformInfo.h"
#include "PDF/Color/BGRABitmapConvert.h"

namespace kzr { namespace PDF { namespace OutputPixelPack {

namespace {

using Color::e_bitmap_bgr;
using Color::e_bitmap_gray;
using Color::e_bitmap_gray_alpha;
using Color::e_bitmap_rgb;
using Color::e_bitmap_rgba;

// RGB, the common case, four pixels at a time in words: each pixel's
// bytes reversed and the alpha dropped, packed into an 8-byte and a 4-byte
// word built in registers (an array of three words went through the stack
// and stalled the next load); the 16 bytes are read before the 12 are
// written.
UInt64 ConvertBGRAToRGBQuads(const UInt8* in, UInt8* out, UInt64 count)
{
    const UInt64 quads = count / 4;
    for (UInt64 i = 0; i < quads; ++i, in += 16, out += 12) {
        UInt32 p[4];
        std::memcpy(p, in, 16);
        const UInt64 q0 = __builtin_bswap32(p[0]) >> 8;
        const UInt64 q1 = __builtin_bswap32(p[1]) >> 8;
        const UInt64 q2 = __builtin_bswap32(p[2]) >> 8;
        const UInt32 q3 = __builtin_bswap32(p[3]) >> 8;
        const UInt64 low = q0 | (q1 << 24) | (q2 << 48);
        const UInt32 high = UInt32(q2 >> 16) | (q3 << 8);
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 4);
    }
    return quads * 4;
}

constexpr UInt64 kConvertBlock = 16;

// One block of BGRA pixels to N-byte pixels of the channels in from; the
// whole block is shuffled (so that the loop vectorises), k pixels written.
template <int N>
void ShuffleBlock(const UInt8* src, UInt8* dst, const int (&from)[N], UInt8* out, UInt64 k)
{
    for (UInt64 i = 0; i < kConvertBlock; ++i)
        for (int c = 0; c < N; ++c) dst[i * N + c] = src[i * 4 + from[c]];
    // A constant size for whole blocks: the copy stays in registers.
    if (k == kConvertBlock)
        std::memcpy(out, dst, kConvertBlock * N);
    else
        std::memcpy(out, dst, std::size_t(k * N));
}

#if defined(KZR_PIXEL_PACK_SSSE3)

// Sixteen pixels a round: the 64 bytes are loaded before the output is
// stored, and the output of a round ends before the next round's input
// starts, so out may be in or before it. Returns the pixels packed.
template <bool Stream>
__attribute__((target("ssse3"))) UInt64 PackThreeSSSE3(const UInt8* in, UInt8* out, UInt64 count, bool rgb)
{
    // Each pixel's three colour bytes to the low 12 bytes; -1 clears.
    const __m128i pick = rgb ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                             : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const UInt64 rounds = count / 16;
    for (UInt64 i = 0; i < rounds; ++i, in += 64, out += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
        const __m128i sa = _mm_shuffle_epi8(a, pick);
        const __m128i sb = _mm_shuffle_epi8(b, pick);
        const __m128i sc = _mm_shuffle_epi8(c, pick);
        const __m128i sd = _mm_shuffle_epi8(d, pick);
        const __m128i o0 = _mm_or_si128(sa, _mm_slli_si128(sb, 12));
        const __m128i o1 = _mm_or_si128(_mm_srli_si128(sb, 4), _mm_slli_si128(sc, 8));
        const __m128i o2 = _mm_or_si128(_mm_srli_si128(sc, 8), _mm_slli_si128(sd, 4));
        if (Stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(out), o0);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), o1);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 32), o2);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
        }
    }
    if (Stream) _mm_sfence();
    return rounds * 16;
}

__attribute__((target("ssse3"))) UInt64 PackRGBASSSE3(const UInt8* in, UInt8* out, UInt64 count)
{
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const UInt64 rounds = count / 4;
    for (UInt64 i = 0; i < rounds; ++i, in += 16, out += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(a, swap));
    }
    return rounds * 4;
}

// x * w / 255 rounded in 16-bit lanes, as Color::BGRAMulDiv255: the
// products stay below 2^16 for the gray weights.
__attribute__((target("ssse3"))) inline __m128i MulDiv255(__m128i x, int w)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(short(w))), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Eight pixels a round, both loads before the store.
__attribute__((target("ssse3"))) UInt64 PackGraySSSE3(const UInt8* in, UInt8* out, UInt64 count, bool alpha)
{
    // The blue, green, red and alpha bytes of four pixels each to their
    // own four bytes.
    const __m128i planar = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i zero = _mm_setzero_si128();
    const UInt64 rounds = count / 8;
    for (UInt64 i = 0; i < rounds; ++i, in += 32) {
        const __m128i p0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), planar);
        const __m128i p1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), planar);
        const __m128i bg = _mm_unpacklo_epi32(p0, p1);
        const __m128i ra = _mm_unpackhi_epi32(p0, p1);
        const __m128i bg_b = _mm_unpacklo_epi64(bg, zero);
        const __m128i bg_g = _mm_unpackhi_epi64(bg, zero);
        const __m128i ra_r = _mm_unpacklo_epi64(ra, zero);
        const __m128i ra_a = _mm_unpackhi_epi64(ra, zero);
        const __m128i b = _mm_unpacklo_epi8(bg_b, zero);
        const __m128i g = _mm_unpacklo_epi8(bg_g, zero);
        const __m128i r = _mm_unpacklo_epi8(ra_r, zero);
        const __m128i y = _mm_add_epi16(_mm_add_epi16(MulDiv255(r, 76), MulDiv255(g, 150)), MulDiv255(b, 29));
        if (alpha) {
            const __m128i ya = _mm_or_si128(y, _mm_slli_epi16(_mm_unpacklo_epi8(ra_a, zero), 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ya);
            out += 16;
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(y, y));
            out += 8;
        }
    }
    return rounds * 8;
}

// Whether the n bytes from p (a multiple of 128) are copies of word.
__attribute__((target("avx2"))) bool AllWordsAreAVX2(const UInt8* p, UInt64 n, UInt64 word)
{
    const __m256i v = _mm256_set1_epi64x(static_cast<long long>(word));
    __m256i diff = _mm256_setzero_si256();
    for (UInt64 i = 0; i < n; i += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96));
        diff = _mm256_or_si256(diff, _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(a, v), _mm256_xor_si256(b, v)),
                                                     _mm256_or_si256(_mm256_xor_si256(c, v), _mm256_xor_si256(d, v))));
    }
    return _mm256_testz_si256(diff, diff) != 0;
}

// The pixel word into the n bytes from p (a multiple of 128).
__attribute__((target("avx2"))) void FillWordsAVX2(UInt8* p, UInt64 n, UInt64 word)
{
    const __m256i v = _mm256_set1_epi64x(static_cast<long long>(word));
    for (UInt64 i = 0; i < n; i += 128) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 32), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 64), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i + 96), v);
    }
}

#endif  // KZR_PIXEL_PACK_SSSE3

// Whether the count pixels from p are all the pixel whose bytes are the
// low half of word (and the high half again).
bool AllPixelsAre(const UInt8* p, UInt64 count, UInt64 word)
{
    UInt64 done = 0;
#if defined(KZR_PIXEL_PACK_SSSE3)
    constexpr UInt64 kRound = 32;  // pixels of 128 bytes
    if (count >= kRound && Common::GetSimdLevel() >= 3) {
        done = count / kRound * kRound;
        if (!AllWordsAreAVX2(p, done * 4, word)) return false;
    }
#endif
    UInt64 diff = 0;
    for (; done + 2 <= count; done += 2) {
        UInt64 v;
        std::memcpy(&v, p + done * 4, 8);
        diff |= v ^ word;
    }
    if (done < count) {
        UInt32 v;
        std::memcpy(&v, p + done * 4, 4);
        diff |= v ^ UInt32(word);
    }
    return diff == 0;
}

}  // namespace

void FillPixels(UInt8* p, UInt64 count, const UInt8 (&pixel)[4]) noexcept
{
#if defined(KZR_PIXEL_PACK_SSSE3)
    // The chunks of a page put back are short: plain stores, without the
    // start-up of a string store.
    if (count >= 32 && count <= kRestoreChunkPixels && Common::GetSimdLevel() >= 3) {
        UInt32 v;
        std::memcpy(&v, pixel, 4);
        const UInt64 whole = count / 32 * 32;
        FillWordsAVX2(p, whole * 4, UInt64(v) | (UInt64(v) << 32));
        p += whole * 4;
        count -= whole;
    }
#endif
    if (pixel[0] == pixel[1] && pixel[1] == pixel[2] && pixel[2] == pixel[3]) {
        std::memset(p, pixel[0], std::size_t(count * 4));
        return;
    }
    UInt32 v;
    std::memcpy(&v, pixel, 4);
    for (UInt64 i = 0; i < count; ++i) std::memcpy(p + i * 4, &v, 4);
}

void PackBGRARunRestoring(UInt8* in, UInt8* out, UInt64 count, Int32 format, const UInt8 (&background)[4],
                          UInt8* clean, const UInt8* touched) noexcept
{
    const UInt64 n = UInt64(PackedPixelBytes(format));
    if (n == 0) return;
    constexpr UInt64 K = kRestoreChunkPixels;
    UInt32 pixel;
    std::memcpy(&pixel, background, 4);
    const UInt64 word = UInt64(pixel) | (UInt64(pixel) << 32);
    const UInt64 chunks = (count + K - 1) / K;
    // Runs of chunks to pack go to the pack in one call each.
    const auto pack = [&](UInt64 first, UInt64 end) {
        const UInt64 from = first * K;
        const UInt64 length = std::min(end * K, count) - from;
        UInt64 done = 0;
#if defined(KZR_PIXEL_PACK_SSSE3)
        // Output lines not read before they are written: streamed past the
        // cache, not fetched first.
        UInt8* const to = out + from * n;
        if (n == 3 && (reinterpret_cast<std::uintptr_t>(to) & 15) == 0 && Common::GetSimdLevel() >= 2)
            done = PackThreeSSSE3<true>(in + from * 4, to, length, format == e_bitmap_rgb);
#endif
        if (done < length) PackBGRARun(in + (from + done) * 4, out + (from + done) * n, length - done, format);
        for (UInt64 c = first; c < end; ++c) {
            if (clean[c]) continue;
            const UInt64 at = c * K;
            FillPixels(in + at * 4, std::min(K, count - at), background);
        }
    };
    // A chunk of background where out does not hold it yet takes the
    // packed background, packed once: out is written without reading in.
    alignas(16) UInt8 packed[K * 4];
    bool have_packed = false;
#if defined(KZR_PIXEL_PACK_SSSE3) && defined(__SSE2__)
    const bool stream = Common::GetSimdLevel() >= 1;
    bool streamed = false;
#endif
    UInt64 run = 0;
    bool in_run = false;
    for (UInt64 c = 0; c < chunks; ++c) {
        const UInt64 at = c * K;
        const UInt64 k = std::min(K, count - at);
        const bool blank = (touched && !touched[c]) || AllPixelsAre(in + at * 4, k, word);
        const bool was_clean = clean[c] != 0;
        clean[c] = blank && k == K;
        if (!blank && !in_run) {
            run = c;
            in_run = true;
        } else if (blank && in_run) {
            pack(run, c);
            in_run = false;
        }
        if (blank && !was_clean) {
            if (!have_packed) {
                UInt8 pixels[K * 4];
                FillPixels(pixels, K, background);
                PackBGRARun(pixels, packed, K, format);
                have_packed = true;
            }
            UInt8* const to = out + at * n;
#if defined(KZR_PIXEL_PACK_SSSE3) && defined(__SSE2__)
            // Past the cache, as the packing writes: these lines are not read.
            if (stream && k == K && (reinterpret_cast<std::uintptr_t>(to) & 15) == 0) {
                for (UInt64 i = 0; i < K * n; i += 16)
                    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(packed + i)));
                streamed = true;
                continue;
            }
#endif
            std::memcpy(to, packed, std::size_t(k * n));
        }
    }
    if (in_run) pack(run, chunks);
#if defined(KZR_PIXEL_PACK_SSSE3) && defined(__SSE2__)
    if (streamed) _mm_sfence();
#endif
}

int PackedPixelBytes(Int32 format) noexcept
{
    switch (format) {
        case e_bitmap_rgba: return 4;
        case e_bitmap_rgb:
        case e_bitmap_bgr: return 3;
        case e_bitmap_gray: return 1;
        case e_bitmap_gray_alpha: return 2;
        default: return 0;
    }
}

// Blocks of 16 pixels are read whole before their output is written, so
// the overlap never clobbers pixels not yet read.
void PackBGRARunScalar(const UInt8* in, UInt8* out, UInt64 count, Int32 format) noexcept
{
    if (PackedPixelBytes(format) == 0) return;
    if (format == e_bitmap_rgb) {
        const UInt64 done = ConvertBGRAToRGBQuads(in, out, count);
        in += done * 4;
        out += done * 3;
        count -= done;
    }
    constexpr UInt64 kBlock = kConvertBlock;
    // The tail of the last block holds old bytes, shuffled but not written.
    UInt8 src[kBlock * 4] = {};
    UInt8 dst[kBlock * 4] = {};
    for (UInt64 done = 0; done < count; done += kBlock) {
        const UInt64 k = std::min<UInt64>(kBlock, count - done);
        if (k == kBlock)
            std::memcpy(src, in + done * 4, sizeof src);
        else
            std::memcpy(src, in + done * 4, std::size_t(k * 4));
        switch (format) {
            case e_bitmap_rgba: ShuffleBlock<4>(src, dst, {2, 1, 0, 3}, out + done * 4, k); break;
            case e_bitmap_rgb: ShuffleBlock<3>(src, dst, {2, 1, 0}, out + done * 3, k); break;
            case e_bitmap_bgr: ShuffleBlock<3>(src, dst, {0, 1, 2}, out + done * 3, k); break;
            case e_bitmap_gray:
                for (UInt64 i = 0; i < k; ++i) dst[i] = Color::BGRAGray(src[i * 4 + 2], src[i * 4 + 1], src[i * 4]);
                std::memcpy(out + done, dst, std::size_t(k));
                break;
            default:
                for (UInt64 i = 0; i < k; ++i) {
                    dst[i * 2] = Color::BGRAGray(src[i * 4 + 2], src[i * 4 + 1], src[i * 4]);
                    dst[i * 2 + 1] = src[i * 4 + 3];
                }
                std::memcpy(out + done * 2, dst, std::size_t(k * 2));
                break;
        }
    }
}

void PackBGRARun(const UInt8* in, UInt8* out, UInt64 count, Int32 format) noexcept
{
    const int n = PackedPixelBytes(format);
    if (n == 0) return;
    UInt64 done = 0;
#if defined(KZR_PIXEL_PACK_SSSE3)
    if (Common::GetSimdLevel() >= 2) {
        switch (format) {
            case e_bitmap_rgba: done = PackRGBASSSE3(in, out, count); break;
            case e_bitmap_rgb: done = PackThreeSSSE3<false>(in, out, count, true); break;
            case e_bitmap_bgr: done = PackThreeSSSE3<false>(in, out, count, false); break;
            case e_bitmap_gray: done = PackGraySSSE3(in, out, count, false); break;
            default: done = PackGraySSSE3(in, out, count, true); break;
        }
    }
#endif
    // The tail (all of it below the level) continues where the vector
    // rounds stopped: the same offsets, so the overlap still holds.
    if (done < count) PackBGRARunScalar(in + done * 4, out + done * UInt64(n), count - done, format);
}

}}}  // namespace kzr::PDF::OutputPixelPack
