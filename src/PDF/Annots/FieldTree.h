#pragma once
// A widget that a form-data merge brought into a document joins the form:
// as a new top-level field, or as a widget of the field of its full name;
// then it gets an appearance when it has none.
#include "PDF/Annots/AnnotationContext.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Nothing unless widget is a valid, indirect widget annotation of doc. The on-state
// the import stored (GetImportedOnState) is taken off the widget first.
// When no other field has the widget's full name, the widget is appended
// to the form's /Fields (the form and /Fields are made when missing; no
// catalog fails with "Document root must be valid") unless the tree holds
// it already; with set_and_refresh and a non-empty value for the name in
// values, and a non-empty /FT of the widget's own, the value becomes its
// /V (a name for /Btn, else a text string); a name missing from values is
// added with an empty value. Otherwise the widget is merged into that
// field (Field::MergeField, replacing the field's keys). With
// set_and_refresh the widget's appearance is then made unless it has a
// normal one ("RefreshExisting" false), and an on-state other than "" and
// "Yes" is given to it again (RenameOnState); a failure of that step is
// only a warning.
void UpdateFieldsAndRefreshWidgetAPEntry(SDF::SDFDoc& doc, SDF::Obj* widget, FieldValueMap& values,
                                         bool set_and_refresh);

}  // namespace kzr::PDF
