#pragma once
// Access to an annotation's appearance characteristics (/MK): the
// dictionary itself and its colour arrays.
#include "Common/ColorComponents.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Annots {

// The /MK dictionary; without create the entry as found (null when
// absent), with create a new empty dictionary in place of a missing or
// non-dictionary entry. Fails ("operation on invalid object") unless
// annot_dict is a dictionary.
SDF::Obj* GetMKDict(SDF::Obj* annot_dict, bool create);

// The colour array of /MK under key ("BC" or "BG"): its first four entries
// as numbers, the rest of the four components 0; (0, 0, 0, 0) without /MK
// or without an array there.
Common::ColorComponents GetMKColor(SDF::Obj* annot_dict, const char* key);

// The widget's /MK /R when it is 90, 180 or 270, else 0; 0 without /MK or
// /R. An /R of another kind fails as its number conversion does.
double GetMKRotation(SDF::Obj* widget);

// Makes the stream dictionary form_dict the form of a widget appearance of
// w by h, turned by the widget's GetMKRotation: /Matrix, /FormType 1,
// /Type /XObject, /Subtype /Form and /BBox ([0 0 h w] for a quarter turn
// either way). Returns the /Matrix array.
SDF::Obj* InitWidgetFormDict(SDF::Obj& form_dict, SDF::Obj* widget, double w, double h);

// The caption offsets of a line from the XFDF attributes
// "caption-offset-h" and "caption-offset-v": element 0 or 1 of /CO (made
// [0 0] when missing) becomes the number the text starts with, 0 when it
// starts with none. A text that reads as infinite or NaN stores 0, with a
// warning.
void SetCaptionOffsetH(SDF::Obj& line, const char* text);
void SetCaptionOffsetV(SDF::Obj& line, const char* text);

}  // namespace kzr::PDF::Annots
