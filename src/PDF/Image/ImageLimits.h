#pragma once
// Limits on what an image dictionary may claim.
#include "Common/Types.h"

namespace kzr::PDF::ImageLimits {

// The most bytes of decoded samples one image may claim (height x row
// bytes, or pixels x output bytes per pixel for a converter). The sizes
// come from /Width, /Height, /BitsPerComponent and the colour space, which
// a file can set to anything; the largest real page images (a 600 dpi A0
// scan in CMYK at 16 bits) stay well below 4 GiB.
constexpr UInt64 kMaxImageBytes = UInt64(1) << 32;

// The most pixels along one side: every row is a run of 32-bit sample
// counts, and nothing a PDF producer writes comes near it.
constexpr Int64 kMaxImageSide = Int64(1) << 24;

// The most colour components a sample may have (DeviceN's own limit).
constexpr int kMaxImageComponents = 32;

// The most pixels of a one-bit image the rasteriser reads at full size. It
// holds a slice of such an image at one byte a pixel, and a slice must
// reach over two device rows: a larger one-bit image (a 100000 x 100000
// scan is 10^10 pixels, within kMaxImageBytes packed) is read shrunk to
// what the page needs (CachedImage.h, OneBitReductionFor).
constexpr UInt64 kMaxUnreducedOneBitPixels = UInt64(1) << 28;

// The most bytes an image may grow to when it is resampled to the size of
// a larger soft mask: the mask's size is the document's word, and the image
// is held whole at that size (8-bit RGBA).
constexpr UInt64 kMaxResampledImageBytes = UInt64(1) << 28;

}  // namespace kzr::PDF::ImageLimits
