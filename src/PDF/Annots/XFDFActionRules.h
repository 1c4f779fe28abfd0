#pragma once
// Comparison rules for the actions the XFDF merge meets (URI, Named,
// JavaScript, Hide, SubmitForm, ResetForm), for the targets of embedded
// go-to actions and for field lists, in the way those survive an export to
// XFDF and an import back; also the length of a "Next" chain and the name
// of a field given as a dictionary or a text. a is the document's action,
// b the other one; true means "the same".
//
// The imported on state of a widget and its renaming are in
// PDF/Annots/WidgetOnState.h, the test whether a trigger fits the
// dictionary it sits in is TriggerNotApplicable (PDF/Action.h).
//
// Nothing here changes an object. Chains and nested targets are walked by
// identity, so loops end. Failures of the object and field layers pass to
// the caller.
#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

bool CompareURIActions(SDF::Obj* a, SDF::Obj* b);
bool CompareNamedActions(SDF::Obj* a, SDF::Obj* b);
// A script stream compares with a script string by its text as XML.
bool CompareJavaScriptActions(SDF::Obj* a, SDF::Obj* b);
bool CompareHideActions(SDF::Obj* a, SDF::Obj* b);
bool CompareSubmitFormActions(SDF::Obj* a, SDF::Obj* b);
// Only the include/exclude bit of /Flags compares.
bool CompareResetFormActions(SDF::Obj* a, SDF::Obj* b);

// x is the document's field list (/Fields of SubmitForm and ResetForm, /T
// of Hide), y the other one: item by item by full field name as XML text;
// a single field (a text or dictionary) against y's first item. A field
// dictionary without a /T of its own or inherited matches nothing.
bool CompareFieldLists(SDF::Obj* x, SDF::Obj* y);

// The /R, /N, /P, /A and nested /T of two embedded go-to targets.
bool CompareEmbeddedTargets(SDF::Obj* a, SDF::Obj* b);

// The actions that follow x through "Next": one for a "Next" that is no
// dictionary (an array of actions), and a chain that comes back to an
// action it passed ends there. 0 for anything that is no dictionary.
int CountNextActions(SDF::Obj* x);

// A valid field's fully qualified name, a string's text, else empty.
UString FieldNameOf(SDF::Obj* x);

}  // namespace kzr::PDF
