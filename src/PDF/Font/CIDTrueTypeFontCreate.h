#pragma once
// Composite fonts made from a TrueType font: a Type0 font with the encoding
// Identity-H over one CIDFontType2, so that every glyph can be shown with
// two-byte codes. In glyph-index mode (1) a CID is a glyph index and the
// ToUnicode CMap is made from the face's character map; in every other
// mode a CID is a code point of the basic plane, mapped to its glyph by a
// CIDToGIDMap stream, with the identity ToUnicode CMap. Fonts made twice in
// one document (same data or path, same mode) are found again in the
// document's created-font table (CreatedFonts.h).
//
// The data is untrusted: FreeType validates the tables it reads, and the
// glyph count a face claims is checked against the bytes of its data before
// anything is sized by it. Failures throw kzr::Common::Exception from module
// "PDF/Font/Type0Font"; a failure after the dictionary is registered leaves
// it registered, partly filled.
#include <string>

#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

struct FT_FaceRec_;

namespace kzr {
class UString;
}

namespace kzr::PDF::Fnt {

// The CID mode whose CIDs are glyph indices.
constexpr Int32 kCIDModeGlyphIndex = 1;

// The font of the size bytes at data (the caller's, read during the call);
// a collection gives its first font. With subset the font is marked for the
// font generation step (an empty "_Subst" array) and its program is stored
// unencoded.
Font CreateCIDTrueTypeFont(SDF::SDFDoc& doc, const UInt8* data, UInt64 size, bool embed, bool subset, Int32 mode);

// Whether the face's glyphs are TrueType outlines (a 'glyf' table), the
// only program these fonts can embed: a CFF-flavoured OpenType or a Type 1
// program under FontFile2 of a CIDFontType2 is a broken font to readers.
bool HasTrueTypeOutlines(FT_FaceRec_* face);

// The same on an opened face, which it takes over and releases. Either a
// path (embedded from the file, and part of the key) or a buffer of non-zero
// size must be given.
Font CreateCIDTrueTypeFontHelper(SDF::SDFDoc& doc, FT_FaceRec_* face, const UString* path, const UInt8* data,
                                 UInt64 size, bool embed, bool subset, Int32 mode);

// The ToUnicode CMap program of glyph-index mode: for each glyph (in
// ascending order) the text of the first code that reaches it, ligatures and
// Arabic presentation forms written as their letters. codes[g] is that code
// (0 for none); font_name goes into /CMapName, escaped.
std::string BuildGlyphToUnicodeCMapText(const std::string& font_name, const UInt32* codes, UInt32 count);

// The fixed identity ToUnicode CMap of the other modes (415 bytes).
extern const char kIdentityUCSCMap[];

}  // namespace kzr::PDF::Fnt
