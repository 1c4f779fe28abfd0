#pragma once
// Small stateless operations on COS objects for the XFDF exporter's table
// of annotation keys and for the form layer: the "flags" attribute and the
// "contents" child of an annotation, text equality of names and strings,
// and the test whether a dictionary is a form field.
//
// Nothing here owns or keeps what it is given. Walks over /Kids visit each
// dictionary once and stop below kMaxFieldDepth levels (SDF/SDFLimits.h).
#include "SDF/SDFFwd.h"

namespace kzr {
class XmlWriter;
}

namespace kzr::SDF {

// Queues the attribute "flags" for the element being written: the words of
// the annotation flags set in value (invisible, hidden, print, nozoom,
// norotate, noview, readonly, locked, togglenoview, lockedcontents, in bit
// order, joined by commas). Nothing for 0; an empty text when only other
// bits are set. A value that is no number fails as the number accessor
// does; its integer part is taken, clamped to 32 bits.
void ExportAnnotFlagsAttribute(XmlWriter& writer, Obj& value);

// Writes the child element "contents" holding the string's PDF text in
// UTF-8; nothing for a value that is no string or whose text is empty.
void ExportAnnotContentsChild(XmlWriter& writer, Obj& value);

// Two nulls (absent values) are equal, a null and a value are not; two
// names or strings are equal when their texts (a name's characters, a
// string's PDF text in UTF-8) are; anything else is unequal.
bool SameNameOrStringText(Obj* a, Obj* b);

// The dictionary has "T", or one of its "Kids" is a field by this test.
bool IsFormFieldDict(Obj* dict);

}  // namespace kzr::SDF
