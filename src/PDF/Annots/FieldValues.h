#pragma once
// Setting form field values with their effects beyond /V: the selected
// indices of choice fields (/I), the appearance state of check boxes and
// radio buttons, and the cancelling of a pending signature whose dictionary
// a signature field's new value replaces. Also the document's deferred
// values (recorded by fully qualified name, applied before any value is
// set) and the lookup of a field by its fully qualified name.
//
// Values are COS objects of the field's document (or free-standing); the
// field keeps a copy (Clone: a reference stays a reference). Failures are
// kzr::Common::Exception reports: a field without an inheritable /FT fails
// with "Required field attribute (/FT) not found".
#include <vector>

#include "Common/UString.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Field.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Sets the value, or removes it when value is null or a null object. With
// update_appearance, a check box or radio button also gets the appearance
// state of its widgets set. True when the value or an appearance state
// changed.
// The caller keeps value.
bool SetValue(const Field& field, SDF::Obj* value, bool update_appearance);
// Selects the options of a multi-select choice field: /V becomes the texts
// and /I their indices in /Opt (ascending, each once). False, leaving the
// field without /I and /V, when the field has no /Opt.
bool SetValue(const Field& field, const std::vector<UString>& texts);

// Records a value (a copy; null: the value is to be removed) for the field of
// that fully qualified name, replacing one recorded before.
void SetDeferredFieldValue(SDF::SDFDoc& doc, const UString& full_name, const SDF::Obj* value);
// Sets the recorded values (without appearance updates) on the fields found
// by name, in name order, empties the record first, and erases the form's
// /XFA, so that the values set here are the form's data.
void ApplyDeferredFieldValues(SDF::SDFDoc& doc);

// The indices into the field's /Opt (Field::GetOpt) of the widget's field
// value, in the value's order, -1 for a value that matches no option (by
// FindChoiceOptionIndex: the text shown of a pair, not its export value).
// Empty when the field is invalid, has no value or no /Opt, or its value
// is neither a string nor an array. Fails ("Operation on invalid object")
// for an invalid widget.
OptIndexList ChoiceSelectedIndices(const Annots::Widget& widget);
// The same for a field (an invalid field gives an empty list).
OptIndexList ChoiceSelectedIndices(const Field& field);

// At the first field, in iterator order, whose fully qualified name equals
// the name; at the end when none does.
FieldIterator FindField(SDF::SDFDoc& doc, const UString& full_name);

}  // namespace kzr::PDF
