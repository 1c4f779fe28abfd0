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

}  // namespace kzr::PDF
