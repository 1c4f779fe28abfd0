#pragma once
// Keeps a check-box or radio-button widget's /AS in step with its field's
// value, for the form layer's check-box and radio-button handling.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Sets the widget's /AS from the field's value (PDF::Field::GetValue):
// an /AS that is an off state, that names an entry of /AP /N, or that
// stands without a field value is kept; a widget without an /AS name gets
// /Off unless the value is a name or a string. Otherwise /AS becomes the
// string's bytes as a name, the value's name when it is the widget's
// on-state (GetOnStateName), or /Off. Nothing happens when caller is an
// indirect object of another document than the widget's.
void SyncWidgetAppearanceState(SDF::Obj* widget, SDF::Obj* field, SDF::Obj* caller);

}  // namespace kzr::PDF
