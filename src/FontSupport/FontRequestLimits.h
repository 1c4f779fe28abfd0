#pragma once
// Limits of font requests and code-point sets. Requests are read back from
// documents (the stored substitution request) and from the flow layout's
// recorded streams, so a stored set may claim ranges of any size; these bound
// what is made from such a set.
#include <cstdint>

namespace kzr {

// The most code points that expanding a set into single values may yield:
// the size of the Unicode code space. A set of distinct Unicode code points
// never holds more; only overlapping or out-of-range ranges from stored data
// do, and expanding those would ask for gigabytes.
inline constexpr std::uint64_t kMaxExpandedCodepoints = 0x110000;

}  // namespace kzr
