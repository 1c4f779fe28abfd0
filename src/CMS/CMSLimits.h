#pragma once
// Limits of the colour-management engine: what untrusted profile data may
// demand of it.
#include <cstdint>

namespace kzr::CMS {

// Largest decoded ICC profile the engine reads into memory. The biggest
// real output profiles (fine CMYK LUTs) are a few MiB; a stream claiming
// more is a decompression bomb, not a profile.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{64} << 20;

// Input plus output channels of one TransformColor share a scratch area of
// this many bytes.
inline constexpr int kMaxTransformColorChannels = 32;

}  // namespace kzr::CMS
