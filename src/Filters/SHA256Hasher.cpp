/*
 * Computes SHA-256 incrementally. Update compresses whole 64-byte blocks straight from the
 * caller's memory and keeps a remainder in m_block; Finish pads the message through Update itself,
 * writes the state out big-endian and resets. CompressBlocks chooses between portable code and
 * code using the x86 SHA instructions. Both take and leave the state in the same word order, so
 * the choice can differ from one call to the next within a message.
 */
#include "Filters/SHA256Hasher.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KZR_SHA256_INSTRUCTIONS 1
#endif

#include "Common/PlatformInfo.h"

namespace kzr::Filters {

namespace {

constexpr UInt32 kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline UInt32 Rotr(UInt32 x, int n) { return (x >> n) | (x << (32 - n)); }

inline UInt32 LoadBig(const UInt8* p) {
    return (static_cast<UInt32>(p[0]) << 24) | (static_cast<UInt32>(p[1]) << 16) | (static_cast<UInt32>(p[2]) << 8) |
           static_cast<UInt32>(p[3]);
}

// Compresses `count` whole 64-byte blocks into the state.
void Compress(UInt32 (&state)[8], const UInt8* data, std::size_t count) {
    UInt32 w[64];
    for (; count; --count, data += 64) {
        for (int i = 0; i < 16; ++i) w[i] = LoadBig(data + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const UInt32 s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const UInt32 s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            // Each word depends on words 2, 7, 15 and 16 places back, hence the start at 16. The
            // unsigned sums wrap modulo 2^32, as the algorithm requires.
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        UInt32 a = state[0], b = state[1], c = state[2], d = state[3];
        UInt32 e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            // The term with e selects bit by bit: f where e has a one, g where it has a zero.
            const UInt32 t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            // The term with a, b and c is their bitwise majority.
            const UInt32 t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from, which chains the blocks; their
        // order therefore matters.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if KZR_SHA256_INSTRUCTIONS
// The processor's SHA-256 instructions, four rounds per pair of steps. The
// state is held as ABEF and CDGH, the order the round instruction takes.
__attribute__((target("sha,ssse3,sse4.1"))) void CompressSha(UInt32 (&state)[8], const UInt8* data,
                                                               std::size_t count) {
    // Reverses the bytes inside each 32-bit lane, since the message words are big-endian and the
    // processor is little-endian: bytes 0 1 2 3 become 3 2 1 0.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // Variable names list the lanes from high to low. The load puts state[0] in the lowest lane,
    // so a, b, c, d arrive as dcba; the shuffles, the align and the blend regroup the two halves
    // into abef and cdgh.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count; --count, data += 64) {
        const __m128i abef_in = abef, cdgh_in = cdgh;
        // w[g % 4]: the message words 4g to 4g + 3.
        __m128i w[4];
        // Unrolled whole, so that the four words stay in registers.
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i m;
            if (g < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
            } else {
                // The words seven places back, which straddle two groups. For g = 4, the new words
                // 16 to 19 need words 9 to 12: the top three of w[2] and the lowest of w[3].
                const __m128i w7 = _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4);
                // msg1 adds the s0 terms to the words 16 back and msg2 adds the s1 terms. The
                // upper two s1 terms use the two words just made in this group, which msg2 handles
                // itself.
                m = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]), w7),
                                         w[(g + 3) & 3]);
            }
            w[g & 3] = m;
            const __m128i k = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
            // One instruction does two rounds with the low two words of k and yields the new ABEF,
            // while the old ABEF serves as the new CDGH. So the two variables swap roles, and the
            // second call takes the upper words of k, moved down by 0x0E.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(k, 0x0E));
        }
        abef = _mm_add_epi32(abef, abef_in);
        cdgh = _mm_add_epi32(cdgh, cdgh_in);
    }
    // Undoes the regrouping done at the start, so that the state is again a to h in memory.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool ProcessorHasSha() noexcept {
    // Leaf 7 may be queried only if leaf 0 reports it as supported; bit 29 there stands for the
    // SHA extensions.
    if (Common::CpuId(0, 0).a < 7) return false;
    return (Common::CpuId(7, 0).b >> 29) & 1;
}
#endif

bool UseShaInstructions() noexcept {
#if KZR_SHA256_INSTRUCTIONS
    // The processor is asked once, but the SIMD level is read on each call, so a changed cap takes
    // effect at once.
    static const bool has = ProcessorHasSha();
    // Level 2 brings the byte shuffles; a cap below it asks for plain code.
    return has && Common::GetSimdLevel() >= 2;
#else
    return false;
#endif
}

void CompressBlocks(UInt32 (&state)[8], const UInt8* data, std::size_t count) {
#if KZR_SHA256_INSTRUCTIONS
    if (UseShaInstructions()) {
        CompressSha(state, data, count);
        return;
    }
#endif
    Compress(state, data, count);
}

}  // namespace

bool SHA256Hasher::IsFast() noexcept { return UseShaInstructions(); }

SHA256Hasher::SHA256Hasher() noexcept { Reset(); }

void SHA256Hasher::Reset() noexcept {
    static constexpr UInt32 kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(m_state, kInitial, sizeof m_state);
    m_length = 0;
    m_filled = 0;
}

void SHA256Hasher::Update(const void* data, std::size_t size) noexcept {
    const UInt8* in = static_cast<const UInt8*>(data);
    m_length += size;
    if (m_filled) {
        // Tops up the partial block first. With 60 bytes held and 10 new ones, 4 complete the
        // block and 6 go on below.
        const std::size_t take = size < 64 - m_filled ? size : 64 - m_filled;
        std::memcpy(m_block + m_filled, in, take);
        m_filled += take;
        in += take;
        size -= take;
        if (m_filled < 64) return;
        CompressBlocks(m_state, m_block, 1);
        m_filled = 0;
    }
    if (size >= 64) {
        // m_filled is 0 here, so blocks can be read in place. For 200 bytes, 3 blocks take 192 and
        // 8 remain for m_block.
        CompressBlocks(m_state, in, size / 64);
        in += size & ~std::size_t{63};
        size &= 63;
    }
    if (size) {
        std::memcpy(m_block, in, size);
        m_filled = size;
    }
}

std::array<UInt8, 32> SHA256Hasher::Finish() noexcept {
    // Taken before the padding goes through Update, which would add the padding to m_length.
    const UInt64 bits = m_length * 8;
    // A one bit, zeros up to 56 bytes into a block, the length in bits.
    UInt8 tail[72] = {0x80};
    // The length field needs the last 8 bytes of a block. With 3 bytes held, 53 bytes of padding
    // and the length fill that block; with 56 held, the padding is 64 and the total 72, the full
    // size of `tail`.
    const std::size_t pad = (m_filled < 56 ? 56 : 120) - m_filled;
    for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<UInt8>(bits >> (56 - 8 * i));
    Update(tail, pad + 8);
    std::array<UInt8, 32> out{};
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<UInt8>(m_state[i] >> 24);
        out[4 * i + 1] = static_cast<UInt8>(m_state[i] >> 16);
        out[4 * i + 2] = static_cast<UInt8>(m_state[i] >> 8);
        out[4 * i + 3] = static_cast<UInt8>(m_state[i]);
    }
    Reset();
    return out;
}

}  // namespace kzr::Filters
