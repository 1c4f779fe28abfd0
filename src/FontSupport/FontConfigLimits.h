#pragma once
// Limits of the fontconfig lookups. Requests come from documents (family
// names and code points of fonts that are not embedded), so what a request
// can make the lookup do is bounded here.
#include <cstdint>

namespace kzr::PDF {

// Family names added to the family index before the pending ones are sorted
// in: one sort per nine new names keeps the build near n log n while lookups
// of the short unsorted tail stay a few comparisons.
inline constexpr std::uint32_t kFamilyIndexPendingMax = 8;

// Code points of a request put into the fontconfig character set or tried one
// by one against a symbol font: all of Unicode. Stored requests may claim
// overlapping ranges of any size; beyond this the rest is left out.
inline constexpr std::uint64_t kMaxRequestCodepoints = 0x110000;

// Bytes of the family name handed to fontconfig and compared with installed
// names. No installed family name is longer; a document's name past it is
// cut, which only makes it match less.
inline constexpr std::uint32_t kMaxRequestFamilyBytes = 1024;

// Font folders written into the private configuration: the path registry's
// search list plus the system folder; a longer list is a configuration
// fault, and each folder costs a scan at set-up.
inline constexpr std::uint32_t kMaxConfiguredFontFolders = 256;

}  // namespace kzr::PDF
