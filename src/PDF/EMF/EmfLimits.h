#pragma once
// The caps of the EMF and WMF converter: every size, count and depth that
// untrusted picture bytes could make large is bounded by a constant here.
#include "Common/Types.h"

namespace kzr::PDF::EMF::Limits {

// -- record loop and device contexts --

// -- GDI objects --

// -- clip regions --

// -- WMF rewriting --

// -- text and fonts --

// Characters plus advances one text record may decode (all strings of an
// EMR_POLYTEXTOUT together: its entries may all point at one string).
inline constexpr UInt64 kMaxTextUnitsPerRecord = UInt64(1) << 22;
// Strings of one EMR_POLYTEXTOUT.
inline constexpr UInt64 kMaxPolyTextStrings = 65536;
// Fonts of one font manager (distinct logical fonts and glyph modes).
inline constexpr UInt64 kMaxFonts = 4096;

// -- bitmaps --

}  // namespace kzr::PDF::EMF::Limits
