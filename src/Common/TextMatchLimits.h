#pragma once
// Limits of the approximate text comparisons (fuzzy matching). The texts are
// font names from documents and from installed fonts, so their length is not
// ours to choose, and the comparisons cost the product of the two lengths.
#include <cstdint>

namespace kzr {

// Code points of each text that the fuzzy match looks at; the rest is left
// out. No font family name comes near it (fontconfig and the name tables of
// fonts keep names far shorter), and 256 x 256 steps stay cheap.
inline constexpr std::uint32_t kMaxFuzzyMatchCodepoints = 256;

}  // namespace kzr
