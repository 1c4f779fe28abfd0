#pragma once
// The process-wide standard-14 font objects (from the built-in resource
// document, made on first use) and the table of which standard fonts have a
// glyph of a name; the fall-back outline of a named standard glyph.
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Types.h"

struct FT_FaceRec_;

namespace kzr::PDF {

// Glyph name -> bit k set when standard font k has a glyph of that name.
using StandardGlyphNameTable = std::unordered_map<std::string, UInt16>;

// Ors bit into the table's mask of every glyph name of the face (each read
// through a 64-byte buffer, so longer names are cut); glyphs whose name
// cannot be read or is empty are passed over. Called once per standard font
// as it is made, with bit 1 << k; under the global lock and the FreeType
// lock.
void RegisterFaceGlyphNames(FT_FaceRec_* face, StandardGlyphNameTable& table, UInt16 bit);

namespace Fnt {
class Type1Font;
}

// The shared font of standard font index (0-13), made on first use with its
// program open; null for another index and while the toolkit is not
// initialised. The global lock is held for the call.
Fnt::Type1Font* GetStandardFontImpl(Int32 index);
// Whether standard font index has a glyph of this name (the font is made
// first); false while the toolkit is not initialised.
bool StandardFontHasGlyph(Int32 index, const char* name);
// The outline of a named glyph of standard font index in font units (y
// negated), narrowed towards its leftmost point when its advance exceeds
// width (thousandths of the em; never widened). False when the font or the
// glyph is missing; "space" and a null name give true with nothing.
bool GetStandardGlyphOutline(Int32 index, const char* name, std::vector<UInt8>& oprs, std::vector<double>& points,
                             bool conics2cubics, double width);
// Terminate: drops the standard font objects (the name table stays).
void FreeStandardFontImpls() noexcept;

}  // namespace kzr::PDF
