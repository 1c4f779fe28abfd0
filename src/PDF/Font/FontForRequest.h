#pragma once
// Fonts made for a font request: a Type0 font with the encoding Identity-H
// over a CIDFontType0 without a program. The request is stored in the font,
// so its glyphs come from the substitute the request finds, and the font is
// marked for the font generation step (an empty "_Subst" array), which later
// writes a program of exactly the glyphs used. Fonts made twice in one
// document (same name, character set of the text, fuzzy option and mode) are
// found again in the document's created-font table (CreatedFonts.h).
//
// Failures are those of the name conversion, the document objects and the
// font's substitution; a failure after the font is registered leaves it
// registered.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class FontRequest;
}

namespace kzr::PDF::Fnt {

// CID modes: 0, the CIDs are Unicode values (ToUnicode Identity-H); 1, they
// are glyph indices (CIDToGIDMap Identity); negative, neither, and the mode
// takes no part in the key.
// out receives the font, which is also answered. A preferred name at least
// as long as the name built from the request replaces it.
Font& CreateFontForRequest(Font& out, SDF::SDFDoc& doc, const FontRequest& request, StringRef preferred_name,
                           Int32 mode);

// The table key of such a font: the name's ASCII form (units above 127 as
// \UXXXX), "_" and the character set; "_fuzzy" for a request that allows a
// substitute of another family; "_" and the mode when it is 0 or more.
std::string RequestFontKey(const UString& name, Int32 charset, bool fuzzy, Int32 mode);

}  // namespace kzr::PDF::Fnt
