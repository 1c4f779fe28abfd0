#pragma once
// The notice drawn in place of the one page of a document that wraps an
// XML form: the word "Attention", a rule under it and a message, laid out
// from the top-left corner of a rectangle (the page's crop box when the
// rasterizer draws it).
#include "PDF/Annot.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class ElementWriter;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

extern const char kXFANoticeHeading[];
extern const char kXFANoticeMessage[];

// Writes the notice into writer, which has begun on a stream of doc (the
// fonts are made in doc).
void DrawXFANotice(ElementWriter& writer, SDF::SDFDoc& doc, const Rect& rect);
// A new form stream of doc holding the notice, /BBox the rectangle.
SDF::Obj* BuildXFANoticeAppearance(SDF::SDFDoc& doc, const Rect& rect);
// A new Draft stamp of doc over rect whose normal appearance is the notice.
// It is not put on any page.
Annot CreateXFANoticeStamp(SDF::SDFDoc& doc, const Rect& rect);

}  // namespace kzr::PDF::Annots
