#pragma once
// The comparators of a field's or annotation's actions that the count of
// annotation differences uses: "first" is the object of the document,
// "second" the one of the imported form data. Both answer true when the
// entries count as equal. Entries of first are found through its "Parent"
// chain as inherited field attributes are.
//
// Failures of the object layer escape, as in ActionsMatch; the caller
// counts them as differences.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The field's "A" against second's "A". When the field also has an "AA"
// with a "U" (mouse-up) action and second has an "A", second's chain is
// taken as the field's "A" chain followed by that "U" action.
bool FieldActionEntriesMatch(SDF::Obj* first, SDF::Obj* second);

// The "AA" dictionaries of a field or annotation: each trigger of first
// matches second's or, when second lacks it, can be ignored (it cannot fire
// on first, or its chain holds only unsupported actions; a "U" is also
// ignorable when either object has an "A", which second may carry it in).
bool AdditionalActionEntriesMatch(SDF::Obj* first, SDF::Obj* second);

}  // namespace kzr::PDF
