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

// count copies of the 4-byte pixel from p on.
void FillPixels(UInt8* p, UInt64 count, const UInt8 (&pixel)[4]) noexcept;

// The pixels each flag of PackBGRARunRestoring stands for.
constexpr UInt64 kRestoreChunkPixels = 256;

// count pixels from in to out as PackBGRARun packs them, into an out apart
// from in that keeps what earlier calls wrote there, and every pixel of in
// left as background (B, G, R, A) again. clean has a flag for each chunk of
// kRestoreChunkPixels pixels (count rounded up): non-zero where out already
// holds the packed background over the whole chunk. A chunk of in that is
// all background is packed only where its flag is 0, and flagged when it is
// whole (a chunk of background is written as the background packed once,
// without reading in again); every other chunk is packed, flagged 0 and
// filled again. A page of little ink is thus read once and hardly written. touched, when given, has
// a flag for each chunk: 0 where in is known to hold the background still,
// which is then taken as such without reading it.
void PackBGRARunRestoring(UInt8* in, UInt8* out, UInt64 count, Int32 format, const UInt8 (&background)[4],
                          UInt8* clean, const UInt8* touched = nullptr) noexcept;

}}}  // namespace kzr::PDF::OutputPixelPack
