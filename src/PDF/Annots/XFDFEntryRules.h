#pragma once
// The rules by which the XFDF merge decides that an annotation entry of the
// document (a) and of the imported data (b) hold the same thing, as it
// survives an export and an import back: a missing entry equals its
// default, numbers agree within kMergeNumberTolerance, texts after XML's
// normalisation, rich text after the normalisation of our own writer,
// geometry when it only moved with the rectangle, colours after conversion
// to RGB.
//
// Value rules get the two entries of one key (either may be null); the
// dictionary rules get the two annotation dictionaries. Each answers true
// for "the same". Nothing here changes an object; every array item read is
// guarded by a size test, entries of the wrong kind compare as unequal
// rather than fail. Failures of the object layer (an object that does not
// load) and of Field::GetOpt pass to the caller.
#include <string>

#include "Common/ColorComponents.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class ColorSpace;

// Views of values -----------------------------------------------------------

// A string's text as XML element text (ConvertUStringToUTF8, then
// XMLEscape); empty for null and every other kind.
std::string XmlTextOf(SDF::Obj* obj);
// XmlTextOf of a string, the bytes of a name, else empty.
std::string TextOrNameOf(SDF::Obj* obj);
// An array with no items; false for null and every other kind.
bool IsEmptyArray(SDF::Obj* obj);

// Value rules ---------------------------------------------------------------

bool CompareQuadding(SDF::Obj* a, SDF::Obj* b);
bool CompareOpen(SDF::Obj* a, SDF::Obj* b);
bool CompareRotate(SDF::Obj* a, SDF::Obj* b);
bool CompareOpacity(SDF::Obj* a, SDF::Obj* b);
// Two strings with equal texts, or equal as XML text once line ends are
// normalised; other kinds by deep value. Both missing agree, one does not.
bool CompareText(SDF::Obj* a, SDF::Obj* b);
bool CompareContents(SDF::Obj* a, SDF::Obj* b);
bool CompareOptionalText(SDF::Obj* a, SDF::Obj* b);
bool CompareTitle(SDF::Obj* a, SDF::Obj* b);
// Rich text: another producer's declaration and body attributes are taken
// off a when b starts with our writer's body head, empty elements are
// collapsed, entities resolved, line ends normalised, then EqualMarkup.
bool CompareRichText(SDF::Obj* a, SDF::Obj* b);
// Only the start of the line compares; a missing side agrees with /None
// (or [/None /None]).
bool CompareLineEndings(SDF::Obj* a, SDF::Obj* b);
bool CompareOptionalArray(SDF::Obj* a, SDF::Obj* b);
bool CompareRectDifferences(SDF::Obj* a, SDF::Obj* b);
bool CompareColor(SDF::Obj* a, SDF::Obj* b);
// The /MK dictionaries of two widgets: BC and BG as colours, CA, RC and AC
// by value (a missing one equals an empty text). /R does not take part.
bool CompareAppearanceCharacteristics(SDF::Obj* a, SDF::Obj* b);
// Both missing, or both present and equal by deep value.
bool ComparePresence(SDF::Obj* a, SDF::Obj* b);

// Two present colour arrays: deep-equal, or a (one gray, four CMYK, three or
// more RGB items clamped to [0, 1]) converted to RGB within 0.005 of b's
// three items.
bool CompareColorValues(SDF::Obj* a, SDF::Obj* b);
// value converted to RGB through cs (all zeros for a space without
// components) within 0.006 of target in each of the three components.
bool CompareRGBColor(const Common::ColorComponents& value, const ColorSpace& cs,
                     const Common::ColorComponents& target);

// Dictionary rules ----------------------------------------------------------

bool CompareBorderStyle(SDF::Obj* a, SDF::Obj* b);
bool CompareBorderEffect(SDF::Obj* a, SDF::Obj* b);
bool CompareBorder(SDF::Obj* a, SDF::Obj* b);
// Equal sizes: a rectangle that only moved is the same.
bool CompareRect(SDF::Obj* a, SDF::Obj* b);
// Coordinates equal once a's are moved by the offset between the two
// rectangles' first corners.
bool CompareLineCoords(SDF::Obj* a, SDF::Obj* b);
bool CompareVertices(SDF::Obj* a, SDF::Obj* b);
bool CompareInkList(SDF::Obj* a, SDF::Obj* b);
// The options a's field has or inherits against b's own /Opt; an option
// pair compares with a string by both of its texts (an empty text agrees).
bool CompareOptions(SDF::Obj* a, SDF::Obj* b);
// a's on-state name against the one the import stored on b.
bool CompareWidgetOnState(SDF::Obj* a, SDF::Obj* b);

}  // namespace kzr::PDF
