#pragma once
// The text of a text or choice field's appearance: the value as shown
// (formatted, masked, reordered), the font that can show it, and its
// placement in the widget box (single line, comb, multi-line, list box).
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class ElementWriter;
class Field;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// Writes the text part of the widget's content inside a text object that
// the caller opens and closes. box is the text box (the widget rectangle,
// its sides exchanged for a quarter turn); rotation in degrees.
void WriteTextContent(const Field& field, const Rect& box, ElementWriter& writer, SDF::SDFDoc& target,
                      int rotation);

// The lines of the custom data "kzr-wrapped-text-lines" (a JSON array of
// strings) joined with line feeds. Fails ("Expected JSON string") on an
// element that is no string, and on JSON that is no array.
UString CreateContentsFromKzrWrappedTextLines(const UString& json);

// The /Opt positions the field's value selects: the option matching a
// string value, or those matching each string of an array value, in the
// value's order; positions matching nothing are left out.
std::vector<Int32> GetSelectedOptionIndices(const Field& field);

// The copy in target of a font dictionary of another document, made once:
// the catalog's "__kzrImportedFontMap" maps the source object number
// ("%u") to the copy's, and a mapped object of target that is a /Font is
// reused. A direct dictionary is copied every time.
SDF::Obj* ImportFieldFont(SDF::Obj* font_dict, SDF::SDFDoc& target);

}  // namespace kzr::PDF::Annots
