#pragma once
// Generated glyph-name tables (GlyphListTables.cpp, by src/PDF/gen/GlyphListGen.py).
#include "Common/Types.h"

namespace kzr::PDF::Fnt {

struct GlyphListEntry {
    const char* m_name;
    UInt16 m_value;
};

constexpr UInt32 kGlyphListCount = 4281;
constexpr UInt32 kZapfDingbatsListCount = 201;

// The Adobe Glyph List and the ITC Zapf Dingbats list, sorted by the byte
// order of the names.
extern const GlyphListEntry kGlyphList[kGlyphListCount];
extern const GlyphListEntry kZapfDingbatsList[kZapfDingbatsListCount];
// Glyph names per code; null where the encoding has no character.
extern const char* const kWinAnsiEncodingNames[256];
extern const char* const kMacRomanEncodingNames[256];

}  // namespace kzr::PDF::Fnt
