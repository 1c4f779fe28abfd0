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

}  // namespace kzr::PDF::ImageLimits
