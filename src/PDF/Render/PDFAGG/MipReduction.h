#pragma once
// The 2x2 box reduction of image slices into the image's reduced levels
// (level s is level s - 1 halved in each direction, sizes rounded up), for
// 8-bit pixels of 1 to 4 components.
//
// Rounding is part of the behaviour and depends only on the position in the
// row: the whole blocks at the start of a row (32 source pixels for 1 and 3
// bytes, 16 for 2 and 4) take the block rule, every component
// avg(avg(a, c), avg(b, d)) with avg(x, y) = (x + y + 1) >> 1 (a, b the left
// and right pixel of the upper row, c, d of the lower row); the rest takes
// (a + b + c + d) >> 2, or (a + b + c + d + 3) >> 2 for 4 components. An odd
// last row is paired with itself, an odd last column averages its upper and
// lower pixel ((u + l) >> 1, 4 components (u + l + 1) >> 1). The SIMD level
// and the rows' alignment choose only how the blocks are computed (SSE2
// kernels for 16-byte-aligned rows), never the result. No byte right of a
// row's last pixel is read or written.
//
// The callers' buffers are trusted to be as large as their row counts and
// pitches say; ReduceSliceLevels checks that the sizes and pitches agree
// with each other and writes nothing when they do not. Nothing allocates or
// throws.
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

// The most levels a slice fills in one call.
constexpr UInt32 kMaxSliceLevels = 32;

// True when the process-wide SIMD level (which a cap may lower) has SSE2;
// read at every call.
bool HasSSE2() noexcept;

// Whole blocks of 32, 16, 32 and 16 source pixels of 1, 2, 3 and 4 bytes
// into 16, 8, 16 and 8 output pixels by the block rule. The three rows start
// on 16-byte boundaries; the output may be the upper row itself. Nothing is
// written when HasSSE2() is false.
void HalfDownsample1SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept;
void HalfDownsample2SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept;
void HalfDownsample3SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept;
void HalfDownsample4SSE2(const UInt8* upper, const UInt8* lower, UInt8* out, UInt64 blocks) noexcept;

// One level from the level above it: rows source rows of width pixels of
// pixel_bytes (1 to 4; others do nothing) into (rows + 1) / 2 rows. dst may
// be src itself when dst_pitch <= src_pitch (the in-place passes).
void HalfReduceRows(UInt32 pixel_bytes, const UInt8* src, UInt8* dst, UInt32 width, UInt32 rows, Int64 src_pitch,
                    Int64 dst_pitch) noexcept;

// Fills levels first to last of one slice. begins[i] and ends[i] bound the
// slice's rows in level first + i; a level's pitch is (end - begin) / its
// rows. For first >= 2 the intermediate levels are built over the slice
// buffer itself, whose contents are then gone. Writes nothing for other than
// 1 to 4 components of 8 bits, last < first, more than kMaxSliceLevels
// levels, a level above 32, or sizes and pitches that do not hold the rows.
void ReduceSliceLevels(const BitmapDescription& slice, UInt8* const* begins, UInt8* const* ends, UInt32 first,
                       UInt32 last) noexcept;

}  // namespace kzr::PDF
