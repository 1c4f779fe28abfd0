#pragma once
// Shared string tables answered from when the toolkit initialises until it
// terminates: the eight encoding names that font dictionaries use, and the
// glyph names of Symbol (190) and ZapfDingbats (202) sorted for a look-up
// of a glyph's code in the font's built-in encoding (sorted on the first
// look-up).
//
// Init and Free run under the toolkit's init mutex. Before Init (or after
// Free) look-ups find nothing.
#include "Common/Types.h"

namespace kzr::PDF {

constexpr UInt32 kEncodingNameCount = 8;
constexpr UInt32 kSymbolGlyphCount = 190;
constexpr UInt32 kZapfDingbatsGlyphCount = 202;

// Makes the tables answer (a second call changes nothing).
void InitStringTables();
// Never fails.
void FreeStringTables() noexcept;

// Encoding name `index` (0 StandardEncoding, 1 WinAnsiEncoding,
// 2 MacRomanEncoding, 3 MacExpertEncoding, 4 PDFDocEncoding,
// 5 SymbolEncoding, 6 ZapfDingbatsEncoding, 7 FontSpecific); null outside
// 0-7 or when the tables are not built.
const char* GetEncodingName(UInt32 index) noexcept;

// The code of glyph `name` in the built-in encoding of Symbol (`font` 12)
// or ZapfDingbats (13): 0-255; -1 for a glyph of the font without a code;
// -2 when the font has no such glyph, for any other font, or when the
// tables are not built.
Int32 FindSymbolicGlyphCode(Int32 font, const char* name) noexcept;

}  // namespace kzr::PDF
