#pragma once
// Limits of the colour-management engine: what untrusted profile data may
// demand of it.
#include <cstdint>

namespace kzr::CMS {

// Largest decoded ICC profile the engine reads into memory. The biggest
// real output profiles (fine CMYK LUTs) are a few MiB; a stream claiming
// more is a decompression bomb, not a profile.
inline constexpr std::uint64_t kMaxProfileBytes = std::uint64_t{64} << 20;

// Largest profile whose transforms the engine shares (it keeps a copy of
// the bytes to compare with, for each of its 16 kept transforms). Real input
// profiles are a few KiB to a few hundred; a larger one gets transforms of
// its own, as before sharing.
inline constexpr std::uint64_t kMaxSharedProfileBytes = std::uint64_t{2} << 20;

// Input plus output channels of one TransformColor share a scratch area of
// this many bytes.
inline constexpr int kMaxTransformColorChannels = 32;

}  // namespace kzr::CMS
