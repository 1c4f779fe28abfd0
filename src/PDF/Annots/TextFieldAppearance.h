#pragma once
// The text of a text or choice field's appearance: the value as shown
// (formatted, masked, reordered), the font that can show it, and its
// placement in the widget box (single line, comb, multi-line, list box).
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

}  // namespace kzr::PDF::Annots
