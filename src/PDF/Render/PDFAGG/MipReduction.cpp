#include "PDF/Render/PDFAGG/MipReduction.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/PlatformInfo.h"

namespace kzr::PDF {

namespace {

constexpr UInt32 kMaxLevelIndex = 32;

inline unsigned Avg(unsigned x, unsigned y) noexcept { return (x + y + 1) >> 1; }

// The block rule for blocks of block_pixels source pixels of P bytes. Each
// output pixel is read whole before it is written, so out may be upper.
template <unsigned P>
void BlockReduce(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 pixels) noexcept {
    for (UInt64 k = 0; k < pixels / 2; ++k) {
        const UInt8* a = upper + 2 * k * P;
        const UInt8* c = lower + 2 * k * P;
        UInt8 px[P];
        for (unsigned i = 0; i < P; ++i) px[i] = static_cast<UInt8>(Avg(Avg(a[i], c[i]), Avg(a[P + i], c[P + i])));
        std::memcpy(out + k * P, px, P);
    }
}

bool IsAligned16(const void* p) noexcept { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }

// The SSE2 kernels without their own level check: the caller has read the
// level once for the whole reduction, so a cap set meanwhile cannot leave a
// row half written.
#if defined(__SSE2__)
void Blocks1SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept;
void Blocks2SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept;
void Blocks4SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept;
#endif

template <unsigned P>
void ReduceRowPair(const UInt8* upper, const UInt8* lower, UInt8* out, UInt32 width, bool simd) noexcept {
    constexpr UInt32 kBlock = (P == 1 || P == 3) ? 32 : 16;
    // The whole blocks take the block rule at every level and alignment;
    // only the way it is computed depends on them.
    const UInt64 blocks = width / kBlock;
    UInt32 x = static_cast<UInt32>(blocks * kBlock);
    if (blocks > 0) {
        bool done = false;
#if defined(__SSE2__)
        if (P != 3 && simd && IsAligned16(upper) && IsAligned16(lower) && IsAligned16(out)) {
            if constexpr (P == 1) Blocks1SSE2(upper, lower, out, blocks);
            if constexpr (P == 2) Blocks2SSE2(upper, lower, out, blocks);
            if constexpr (P == 4) Blocks4SSE2(upper, lower, out, blocks);
            done = true;
        }
#else
        (void)simd;
#endif
        if (!done) BlockReduce<P>(upper, lower, out, x);
    }
    constexpr unsigned kRound2x2 = P == 4 ? 3 : 0;
    constexpr unsigned kRound1x2 = P == 4 ? 1 : 0;
    for (; x + 1 < width; x += 2) {
        const UInt8* a = upper + UInt64{x} * P;
        const UInt8* c = lower + UInt64{x} * P;
        UInt8 px[P];
        for (unsigned i = 0; i < P; ++i)
            px[i] = static_cast<UInt8>((a[i] + a[P + i] + c[i] + c[P + i] + kRound2x2) >> 2);
        std::memcpy(out + UInt64{x / 2} * P, px, P);
    }
    if (x < width) {
        const UInt8* a = upper + UInt64{x} * P;
        const UInt8* c = lower + UInt64{x} * P;
        UInt8 px[P];
        for (unsigned i = 0; i < P; ++i) px[i] = static_cast<UInt8>((a[i] + c[i] + kRound1x2) >> 1);
        std::memcpy(out + UInt64{x / 2} * P, px, P);
    }
}

template <unsigned P>
void ReduceRows(const UInt8* src, UInt8* dst, UInt32 width, UInt32 rows, Int64 src_pitch, Int64 dst_pitch,
                bool simd) noexcept {
    for (UInt64 i = 0; i < rows; i += 2) {
        const UInt8* upper = src + static_cast<Int64>(i) * src_pitch;
        const UInt8* lower = i + 1 < rows ? upper + src_pitch : upper;
        ReduceRowPair<P>(upper, lower, dst + static_cast<Int64>(i / 2) * dst_pitch, width, simd);
    }
}

// Size of level s of a side n: n / 2^s rounded up.
UInt64 LevelSize(UInt64 n, UInt32 s) noexcept { return s >= 64 ? (n != 0) : (n + (UInt64{1} << s) - 1) >> s; }

UInt64 RoundUp16(UInt64 n) noexcept { return (n + 15) & ~UInt64{15}; }

template <unsigned P>
void ReduceLevels(const BitmapDescription& slice, UInt8* const* begins, UInt8* const* ends, UInt32 first,
                  UInt32 last, bool simd) noexcept {
    const UInt32 rows = slice.m_height;
    const UInt32 width = slice.m_width;
    const Int64 slice_pitch = slice.m_stride;
    // Every level must hold its rows at a pitch of at least its row bytes,
    // and the in-place passes must fit the slice's own pitch.
    Int64 pitch[kMaxSliceLevels];
    for (UInt32 s = first; s <= last; ++s) {
        const UInt32 i = s - first;
        if (begins[i] == nullptr || ends[i] < begins[i]) return;
        const UInt64 level_rows = LevelSize(rows, s);
        const UInt64 span = static_cast<UInt64>(ends[i] - begins[i]);
        pitch[i] = static_cast<Int64>(span / level_rows);
        if (static_cast<UInt64>(pitch[i]) < LevelSize(width, s) * P) return;
    }
    if (first >= 2) {
        const UInt64 in_place = RoundUp16(LevelSize(width, 1) * P);
        if (in_place > static_cast<UInt64>(slice_pitch)) return;
        if (static_cast<UInt64>(ends[0] - begins[0]) < LevelSize(rows, first) * RoundUp16(LevelSize(width, first) * P))
            return;
    }

    if (first == 0) {
        for (UInt64 r = 0; r < rows; ++r)
            std::memcpy(begins[0] + static_cast<Int64>(r) * pitch[0],
                        slice.mp_data + static_cast<Int64>(r) * slice_pitch, UInt64{width} * P);
    } else if (first == 1) {
        ReduceRows<P>(slice.mp_data, begins[0], width, rows, slice_pitch, pitch[0], simd);
    } else {
        // The passes up to level first work over the slice buffer itself.
        UInt8* buf = slice.mp_data;
        Int64 src_pitch = slice_pitch;
        for (UInt32 s = 1; s <= first; ++s) {
            const Int64 out_pitch = static_cast<Int64>(RoundUp16(LevelSize(width, s) * P));
            UInt8* out = s == first ? begins[0] : buf;
            ReduceRows<P>(buf, out, static_cast<UInt32>(LevelSize(width, s - 1)),
                          static_cast<UInt32>(LevelSize(rows, s - 1)), src_pitch, out_pitch, simd);
            src_pitch = out_pitch;
        }
        pitch[0] = src_pitch;
    }
    for (UInt32 s = first; s < last; ++s) {
        const UInt32 i = s - first;
        ReduceRows<P>(begins[i], begins[i + 1], static_cast<UInt32>(LevelSize(width, s)),
                      static_cast<UInt32>(LevelSize(rows, s)), pitch[i], pitch[i + 1], simd);
    }
}

}  // namespace

// Read at every call: a cap on the process-wide level takes effect at the
// next image.
bool HasSSE2() noexcept { return Common::GetSimdLevel() >= 1; }

#if defined(__SSE2__)
// Every kernel loads a whole block before it stores its outputs, and the
// outputs of a block lie before the next block's inputs, so out may be
// upper. The stores bypass the cache: the level is read again only when the
// next level is built or drawn.

namespace {

void Blocks1SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    for (UInt64 b = 0; b < blocks; ++b, upper += 32, lower += 32, out += 16) {
        const __m128i v0 = _mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(upper)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(lower)));
        const __m128i v1 = _mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(upper + 16)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(lower + 16)));
        const __m128i a0 = _mm_avg_epu16(_mm_and_si128(v0, low_bytes), _mm_srli_epi16(v0, 8));
        const __m128i a1 = _mm_avg_epu16(_mm_and_si128(v1, low_bytes), _mm_srli_epi16(v1, 8));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a0, a1));
    }
    _mm_sfence();
}

void Blocks2SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    const __m128i low_pixel = _mm_set1_epi32(0xFFFF);
    // Averages of the pixel pairs in the low half of each 32-bit lane,
    // sign-extended so that the signed pack keeps their bits.
    const auto pair_average = [&](__m128i v) {
        const __m128i a = _mm_avg_epu8(_mm_and_si128(v, low_pixel), _mm_srli_epi32(v, 16));
        return _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    };
    for (UInt64 b = 0; b < blocks; ++b, upper += 32, lower += 32, out += 16) {
        const __m128i v0 = _mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(upper)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(lower)));
        const __m128i v1 = _mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(upper + 16)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(lower + 16)));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(pair_average(v0), pair_average(v1)));
    }
    _mm_sfence();
}

void Blocks4SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    const auto vertical = [](const UInt8* u, const UInt8* l) {
        return _mm_castsi128_ps(_mm_avg_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(u)),
                                             _mm_load_si128(reinterpret_cast<const __m128i*>(l))));
    };
    const auto pairs = [](__m128 v0, __m128 v1) {
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
        return _mm_avg_epu8(even, odd);
    };
    for (UInt64 b = 0; b < blocks; ++b, upper += 64, lower += 64, out += 32) {
        const __m128 v0 = vertical(upper, lower);
        const __m128 v1 = vertical(upper + 16, lower + 16);
        const __m128 v2 = vertical(upper + 32, lower + 32);
        const __m128 v3 = vertical(upper + 48, lower + 48);
        const __m128i o0 = pairs(v0, v1);
        const __m128i o1 = pairs(v2, v3);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out), o0);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), o1);
    }
    _mm_sfence();
}

}  // namespace

void HalfDownsample1SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2() && blocks != 0) Blocks1SSE2(upper, lower, out, blocks);
}
void HalfDownsample2SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2() && blocks != 0) Blocks2SSE2(upper, lower, out, blocks);
}
// Three-byte pixels do not fall on lane boundaries; the block rule is
// computed pixel by pixel.
void HalfDownsample3SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2()) BlockReduce<3>(upper, lower, out, blocks * 32);
}
void HalfDownsample4SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2() && blocks != 0) Blocks4SSE2(upper, lower, out, blocks);
}
#else
void HalfDownsample1SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2()) BlockReduce<1>(upper, lower, out, blocks * 32);
}
void HalfDownsample2SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2()) BlockReduce<2>(upper, lower, out, blocks * 16);
}
void HalfDownsample3SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2()) BlockReduce<3>(upper, lower, out, blocks * 32);
}
void HalfDownsample4SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept {
    if (HasSSE2()) BlockReduce<4>(upper, lower, out, blocks * 16);
}
#endif

void HalfReduceRows(UInt32 pixel_bytes, const UInt8* src, UInt8* dst, UInt32 width, UInt32 rows, Int64 src_pitch,
                    Int64 dst_pitch) noexcept {
    const bool simd = HasSSE2();
    switch (pixel_bytes) {
        case 1: ReduceRows<1>(src, dst, width, rows, src_pitch, dst_pitch, simd); break;
        case 2: ReduceRows<2>(src, dst, width, rows, src_pitch, dst_pitch, simd); break;
        case 3: ReduceRows<3>(src, dst, width, rows, src_pitch, dst_pitch, simd); break;
        case 4: ReduceRows<4>(src, dst, width, rows, src_pitch, dst_pitch, simd); break;
        default: break;
    }
}

void ReduceSliceLevels(const BitmapDescription& slice, UInt8* const* begins, UInt8* const* ends, UInt32 first,
                       UInt32 last) noexcept {
    // Level 32 takes every 32-bit side to 1; a higher one is never asked
    // for, and the loops over first..last must not wrap.
    if (last < first || last - first >= kMaxSliceLevels || last > kMaxLevelIndex) return;
    if (slice.m_bits_per_component != 8 || slice.mp_data == nullptr || begins == nullptr || ends == nullptr) return;
    if (slice.m_height == 0 || slice.m_width == 0) return;
    if (slice.m_stride < 0 || static_cast<UInt64>(slice.m_stride) < UInt64{slice.m_width} * slice.m_components) return;
    const bool simd = HasSSE2();
    switch (slice.m_components) {
        case 1: ReduceLevels<1>(slice, begins, ends, first, last, simd); break;
        case 2: ReduceLevels<2>(slice, begins, ends, first, last, simd); break;
        case 3: ReduceLevels<3>(slice, begins, ends, first, last, simd); break;
        case 4: ReduceLevels<4>(slice, begins, ends, first, last, simd); break;
        default: break;
    }
}

}  // namespace kzr::PDF
