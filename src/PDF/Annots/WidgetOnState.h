#pragma once
// The on-state of a check box or radio widget as a form-data import leaves
// it: the import stores the state it read under /OnState, or lists
// appearance references under /Aprefs; and the renaming of a widget's
// on-state in its normal appearance.
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The state the import stored: the text or name of /OnState (also when
// empty), else the /AppearanceState of the first /Aprefs entry that has
// one, no /AnnotState, and is not "Off" in any letter case; "Yes" when
// neither gives one. With remove, /OnState and /Aprefs leave the widget.
std::string GetImportedOnState(SDF::Obj* widget, bool remove);

// Renames the widget's on-state (the first stream of /AP /N other than
// "Off", GetOnStateName) to name in /AP /N, and sets /AS to name when the
// field's value as text is name. A name the /N dictionary has already is
// left as it is. Fails as Field::GetType for a widget without /FT.
void RenameOnState(SDF::Obj* widget, const char* name);

// The on-state a check box or radio widget's appearances are written for:
// the on-state of its /AP /N (GetOnStateName) when /N has one; without
// one, what the file says otherwise: its /AS when that is a name other
// than "Off", its position among its field's widgets ("0", "1", ...) when
// the field has /Opt, the field's value when that is a name other than
// "Off" and the field has no other widget; else "Yes".
std::string GetCheckOnStateName(SDF::Obj* widget);

}  // namespace kzr::PDF
