#pragma once
// Generated glyph-name tables (GlyphListTables.cpp, by src/PDF/gen/GlyphListGen.py).
#include "Common/Types.h"

namespace kzr::PDF::Fnt {

// The names of both glyph lists, each ended by a NUL. The entries give
// offsets into it rather than pointers: the tables need no relocation at
// load time and stay in read-only pages.
extern const char kGlyphListNames[];

struct GlyphListEntry {
    UInt32 m_name;  // offset in kGlyphListNames
    UInt16 m_value;

    const char* Name() const noexcept { return kGlyphListNames + m_name; }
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
