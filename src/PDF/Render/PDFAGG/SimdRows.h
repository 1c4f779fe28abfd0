#pragma once
// Vector row routines of the image renderers: the vertical blend of two
// source rows and a byte copy. The 2x2 box reductions live beside the
// level builder (MipReduction.h).
//
// Each routine asks HasSSE2 itself and writes nothing when it is false; the
// callers ask first and keep a scalar path. Nothing allocates or throws.
#include "Common/Types.h"

namespace kzr::PDF {

// blocks blocks of 16 bytes: out[k] = ((wa * a[k] + wb * b[k]) mod 65536) >> 8,
// the weights taken modulo 65536 and every step a 16-bit lane operation, so
// (wa + wb) * 255 must stay below 65536 (wa + wb = 256 gives the weighted
// average rounded down). a, b and out start on 16-byte boundaries; out may
// be a or b.
void LerpRows32(const UInt8* a, UInt32 wa, const UInt8* b, UInt32 wb, UInt8* out, UInt64 blocks) noexcept;

// The same bytes as a plain copy of count bytes; the ranges must not
// overlap. Any alignment.
void CopyBytesSSE2(void* dst, const void* src, UInt64 count) noexcept;

}  // namespace kzr::PDF
