#pragma once
// Limits of the approximate text comparisons (fuzzy matching) and of the
// wildcard expressions. The texts are font names from documents and from
// installed fonts, and patterns from font metadata, so their length is not
// ours to choose; the comparisons cost the product of the two lengths, and
// a regular-expression match with several wildcards far more.
#include <cstdint>

namespace kzr {

// Code points of each text that the fuzzy match looks at; the rest is left
// out. No font family name comes near it (fontconfig and the name tables of
// fonts keep names far shorter), and 256 x 256 steps stay cheap.
inline constexpr std::uint32_t kMaxFuzzyMatchCodepoints = 256;

// Bytes of a wildcard pattern. Rules of font metadata are a few words
// ("Times*New*Roman*"); the matcher's bound on backtracking grows with the
// square of the expression's size times the name's length, and a longer
// pattern made of wildcards could take seconds per name within that bound.
// A longer pattern is refused when it is compiled.
inline constexpr std::uint32_t kMaxWildcardPatternBytes = 128;

// Bytes of a name tested against a wildcard expression: twice the longest
// PostScript name a document may hold (127 bytes). A longer name matches no
// pattern (with a warning) instead of costing the full bound of backtracking.
inline constexpr std::uint32_t kMaxWildcardNameBytes = 256;

}  // namespace kzr
