#pragma once
// Packing of the rasterizer's BGRA pixels into the drawing's output format,
// in place: RGBA, RGB, BGR, gray and gray with alpha (the numbers of
// Color::BGRABitmapFormat). Gray is Color::BGRAGray of the colour; alpha is
// copied as it is, premultiplied or not.
//
// out may be in itself or lie before it (as a row packed over its own
// pixels does); the two must not overlap otherwise.
#include "Common/Types.h"

namespace kzr { namespace PDF { namespace OutputPixelPack {

// count pixels from in to out in the format, in the vector form the
// process-wide SIMD level allows; every form gives the same bytes. Other
// formats leave out as it is.
void PackBGRARun(const UInt8* in, UInt8* out, UInt64 count, Int32 format) noexcept;

// The same, one plain form for every level: the reference of the others.
void PackBGRARunScalar(const UInt8* in, UInt8* out, UInt64 count, Int32 format) noexcept;

// The bytes a pixel of the format takes; 0 for formats not packed here
// (BGRA itself, CMYK).
int PackedPixelBytes(Int32 format) noexcept;

}}}  // namespace kzr::PDF::OutputPixelPack
