/*
 * Computes a digest of a whole buffer in one call. ComputeMD5 feeds full 64-byte blocks to
 * Transform directly from the input, then builds the padded tail in the context, which costs one
 * or two further Transform calls. The four state words carry the result from block to block, so
 * blocks must be processed in order.
 */
#include "Common/Crypto/MD5.h"

#include <cstring>

#include <string.h>  // explicit_bzero

namespace kzr {
namespace {

struct MD5Context {
    UInt32 state[4];
    UInt32 bits[2];  // message length in bits, low word first
    UInt8 block[64];
};

// n must stay within 1 to 31, because a shift by 32 is undefined; the steps below use 4 to 23.
inline UInt32 RotateLeft(UInt32 v, unsigned n) {
    return (v << n) | (v >> (32 - n));
}

// Built from single bytes, so neither the alignment of p nor the byte order of the host matters.
inline UInt32 LoadLittle32(const UInt8* p) {
    return UInt32(p[0]) | (UInt32(p[1]) << 8) | (UInt32(p[2]) << 16) | (UInt32(p[3]) << 24);
}

inline void StoreLittle32(UInt8* p, UInt32 v) {
    p[0] = UInt8(v);
    p[1] = UInt8(v >> 8);
    p[2] = UInt8(v >> 16);
    p[3] = UInt8(v >> 24);
}

// T[i] = floor(abs(sin(i + 1)) * 2^32).
constexpr UInt32 kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// Takes the bits of c where b is set and those of d elsewhere; G does the same with d as the
// selector.
inline UInt32 F(UInt32 b, UInt32 c, UInt32 d) { return d ^ (b & (c ^ d)); }
inline UInt32 G(UInt32 b, UInt32 c, UInt32 d) { return c ^ (d & (b ^ c)); }
inline UInt32 H(UInt32 b, UInt32 c, UInt32 d) { return b ^ c ^ d; }
inline UInt32 I(UInt32 b, UInt32 c, UInt32 d) { return c ^ (b | ~d); }

// One step of round R: a = b + ((a + R(b, c, d) + m[k] + T[i]) <<< s).
#define KZR_MD5_STEP(R, a, b, c, d, k, s, i) \
    a = b + RotateLeft(a + R(b, c, d) + m[k] + kSineTable[i], s)

void Transform(UInt32 state[4], const UInt8* block) {
    UInt32 m[16];
    for (int i = 0; i < 16; ++i) m[i] = LoadLittle32(block + 4 * i);

    UInt32 a = state[0], b = state[1], c = state[2], d = state[3];
    // The arguments rotate instead of the values: after four steps a, b, c and d are back in their
    // places, hence the stride of 4.
    for (int i = 0; i < 16; i += 4) {
        KZR_MD5_STEP(F, a, b, c, d, i, 7, i);
        KZR_MD5_STEP(F, d, a, b, c, i + 1, 12, i + 1);
        KZR_MD5_STEP(F, c, d, a, b, i + 2, 17, i + 2);
        KZR_MD5_STEP(F, b, c, d, a, i + 3, 22, i + 3);
    }
    // Step n of this round reads word (5 * n + 1) mod 16, written out for four steps at a time: i
    // = 16 gives words 1, 6, 11 and 0.
    for (int i = 16; i < 32; i += 4) {
        KZR_MD5_STEP(G, a, b, c, d, (5 * i + 1) & 15, 5, i);
        KZR_MD5_STEP(G, d, a, b, c, (5 * i + 6) & 15, 9, i + 1);
        KZR_MD5_STEP(G, c, d, a, b, (5 * i + 11) & 15, 14, i + 2);
        KZR_MD5_STEP(G, b, c, d, a, (5 * i + 16) & 15, 20, i + 3);
    }
    for (int i = 32; i < 48; i += 4) {
        KZR_MD5_STEP(H, a, b, c, d, (3 * i + 5) & 15, 4, i);
        KZR_MD5_STEP(H, d, a, b, c, (3 * i + 8) & 15, 11, i + 1);
        KZR_MD5_STEP(H, c, d, a, b, (3 * i + 11) & 15, 16, i + 2);
        KZR_MD5_STEP(H, b, c, d, a, (3 * i + 14) & 15, 23, i + 3);
    }
    for (int i = 48; i < 64; i += 4) {
        KZR_MD5_STEP(I, a, b, c, d, (7 * i) & 15, 6, i);
        KZR_MD5_STEP(I, d, a, b, c, (7 * i + 7) & 15, 10, i + 1);
        KZR_MD5_STEP(I, c, d, a, b, (7 * i + 14) & 15, 15, i + 2);
        KZR_MD5_STEP(I, b, c, d, a, (7 * i + 21) & 15, 21, i + 3);
    }
#undef KZR_MD5_STEP
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // A plain memset of a local that is not read again could be optimised away, leaving message
    // words on the stack.
    explicit_bzero(m, sizeof m);
}

}  // namespace

void ComputeMD5(const void* data, UInt32 length, UInt8* output) {
    MD5Context ctx;
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    // Bit count in 64 bits: length * 8 overflows 32 bits from 512 MiB on.
    const UInt64 bit_count = UInt64(length) * 8;
    ctx.bits[0] = UInt32(bit_count);
    ctx.bits[1] = UInt32(bit_count >> 32);

    // Whole blocks straight from the input; only the tail is copied.
    const UInt8* p = static_cast<const UInt8*>(data);
    UInt32 left = length;
    while (left >= 64) {
        Transform(ctx.state, p);
        p += 64;
        left -= 64;
    }

    std::memset(ctx.block, 0, sizeof ctx.block);
    // Skipped for an empty tail, so a null data pointer with length 0 never reaches memcpy.
    if (left) std::memcpy(ctx.block, p, left);
    // left is at most 63 here, so the end marker fits in the block.
    ctx.block[left] = 0x80;
    // Bytes 56 to 63 belong to the length. A tail of 55 bytes puts the marker at 55 and needs one
    // block; a tail of 56 puts it at 56 and needs two.
    if (left >= 56) {
        // No room for the length field: it goes into one more block.
        Transform(ctx.state, ctx.block);
        std::memset(ctx.block, 0, sizeof ctx.block);
    }
    StoreLittle32(ctx.block + 56, ctx.bits[0]);
    StoreLittle32(ctx.block + 60, ctx.bits[1]);
    Transform(ctx.state, ctx.block);

    // Written last, so output may be the input buffer.
    for (int i = 0; i < 4; ++i) StoreLittle32(output + 4 * i, ctx.state[i]);
    explicit_bzero(&ctx, sizeof ctx);
}

}  // namespace kzr
