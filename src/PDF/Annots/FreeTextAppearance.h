#pragma once
// The text of free-text appearances, shared with the overlay text of
// redactions: the default text settings, the text box placed by the
// annotation's rotation and border, the text set in it, and the vertical
// shift that puts the first line where it belongs.
//
// The text is set in one font, size and colour (those of the defaults) with
// word wrapping in the box and the alignment of /Q or the style; the spans
// of rich text keep their text but not their own fonts, sizes or colours.
#include <string>

#include "Common/ColorComponents.h"
#include "Common/RichTextDefaults.h"
#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class Element;
class ElementBuilder;
class ElementWriter;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

using Common::RichTextDefaults;

// The glyph box (x from the glyphs' boxes, y from their depth below the
// baseline up to 0) and the ascent box ((0, 0) to (0, 0.8 x size)) of a
// text element, both through its text matrix and CTM. False, boxes left
// alone, for an element that is not text.
bool GetTextElementBoxes(const Element& element, Rect& glyph_box, Rect& ascent_box);

// Sets text into the writer (opened by the caller, not ended) for the
// annotation dictionary annot inside rect: the defaults take the DS, the
// colour (components 0 to 2 as RGB), /Q and /CA; the box shrinks by the
// border and turns by the annotation's rotation; the writer is ended and
// the finished stream, shifted vertically as
// FreeText::AdjustVerticalTextPosition does, is returned.
SDF::Obj* GenerateTextAppearanceWithDefaults(SDF::Obj* annot, const Rect& rect, const UString& text,
                                             ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                             const RichTextDefaults& defaults,
                                             const Common::ColorComponents& color);

// The plain text of rich text (XHTML): the character data with entities
// decoded, a line feed for each <p>, <br> and <div> after the first text.
// Markup that is not closed ends the text.
UString RichTextToPlainText(const UString& rich_text);

}  // namespace kzr::PDF::Annots
