#pragma once
// The number format a text field's format script asks for, applied without
// running the script: one call of the number-format function is read from
// the script text and applied to the value.
#include "Common/UString.h"

namespace kzr::PDF {
class Field;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// The value text as the field's format action would show it; the text
// unchanged when there is no such action or it cannot be applied.
UString JsFormatText(const Field& field, const UString& text);

}  // namespace kzr::PDF::Annots
