#include "PDF/Annots/FieldNumberFormat.h"

namespace kzr::PDF::Annots {

// Placeholder until the format reader lands.
UString JsFormatText(const Field&, const UString& text) { return text; }

}  // namespace kzr::PDF::Annots
