#pragma once
// Appearances merged data names by reference instead of carrying them: the
// /Aprefs entries of an arriving annotation point at objects of the target
// document (an annotation that lends its appearance stream, or a page that
// becomes a form). The export side writes an appearance as the encoded
// custom-appearance XML of an "appearance" element.
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Annot;

// Resolves incoming's /Aprefs for stored (the annotation as placed in doc):
// a referenced annotation that differs from incoming by at most the allowed
// count (the merge contexts: 2 when stored has no /AP, 0 over an appearance
// made from an image) lends its appearance stream, the same object; a
// referenced page is turned into a form, whatever its entries. A stored
// appearance not made from an image is kept. The references are input:
// those naming no object of doc (numbers, generation) are passed over, each
// object is counted and each page made a form once per call, and a failure
// of one reference is a warning that leaves the others.
void ApplyAppearanceReferences(SDF::SDFDoc& doc, SDF::Obj* stored, SDF::Obj* incoming);

// The page's contents (one stream copied, an array's streams joined
// decoded, at most kMaxPageFormContentBytes) as a Flate form bounded by its
// crop box, sharing the page's (inherited) resources, set as annot's
// appearance of that kind and state unless an equal one is there. Answers
// whether the appearance was set; other /Contents set nothing.
bool PageToAppearance(SDF::Obj* page, const Annot& annot, int kind, const char* state, SDF::SDFDoc& doc);

// Base64 of the object written as custom-appearance XML under "AP"; empty
// for no object.
std::string EncodeAppearanceForXFDF(SDF::Obj* appearance);

}  // namespace kzr::PDF
