#pragma once
// A font fixture with layout tables of our own: a small TrueType font (the
// tests' font builder) with a GSUB of a ligature and a small-capital
// substitution and a GPOS of one kerning pair, so that shaping features can
// be switched on a font whose lookups the test knows.
//
// Glyphs and their characters (advances 500 + 10 × glyph units of 1000):
//   1 'f', 2 'i', 3 the fi ligature (feature liga), 4 'A', 5 'V' (the pair
//   A V kerned by kLayoutFontKern under kern), 6 small capital a (feature
//   smcp), 7 'a', 8 U+0627, 9 U+0644, 10 the lam-alef ligature (rlig).
#include <cstdint>

#include "FontSupport/SfntBuilder.h"

namespace kzr::test {

inline constexpr int kLayoutFontKern = -120;

Bytes BuildLayoutFont();

}  // namespace kzr::test
