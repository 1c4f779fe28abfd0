#pragma once
// Smaller TrueType programs for the embedded fonts of the flow output,
// whose text shows glyph indices: every glyph the text does not use is
// emptied, and the glyph indices stay, so the content keeps showing the same
// glyphs and the font stays a TrueType font (the document's own font
// rebuilding would make a CFF font of it). The glyphs that a used composite
// glyph is built from are kept with it.
//
// The program is untrusted: every table, offset and glyph is checked against
// the data before it is read.
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF {

// The program with only the glyphs marked in keep (glyph 0 always) left, and
// only the tables a reader of an embedded TrueType font needs (head, hhea,
// hmtx, maxp, loca, glyf, cvt, fpgm, prep, cmap, name, post without glyph
// names, OS/2, gasp).
// False, out untouched, for data that is no single TrueType font with
// glyph outlines, or whose tables do not fit it.
bool SubsetTrueTypeGlyphs(const UInt8* data, UInt64 size, const std::vector<bool>& keep, std::vector<UInt8>& out);

}  // namespace kzr::PDF
