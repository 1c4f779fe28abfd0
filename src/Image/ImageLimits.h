#pragma once
// Limits on what an image file's header may make an importer allocate.
// Every size below comes from the file, so each is checked (in 64 bits)
// before the allocation it would cause.
#include "Common/Types.h"

namespace kzr::Img {

// Bytes of decoded samples one imported image may hold (height x row
// bytes). The samples are held whole, and the image creation reads them a
// second time; 1 GiB is a 16k x 16k CMYK page, beyond any real scan.
inline constexpr UInt64 kMaxImportSampleBytes = UInt64(1) << 30;

// Width or height of an imported image in pixels: PDF readers stop far
// below this, and a row index stays inside 32 bits.
inline constexpr UInt64 kMaxImportSide = UInt64(1) << 20;

// Whole-file buffer of ReadFilterToBuffer: 2^32 - 4096 bytes, the most the
// toolkit's aligned buffers hold.
inline constexpr UInt64 kMaxFileBufferBytes = (UInt64(1) << 32) - 4096;

// How far deflate (PNG, TIFF Deflate) can expand its input: 1032 to 1 is
// the format's ceiling, so more decoded bytes than this times the file's
// size cannot be real data.
inline constexpr UInt64 kMaxDeflateRatio = 1032;

}  // namespace kzr::Img
