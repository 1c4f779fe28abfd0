#include "PDF/Annots/Kinds.h"

namespace kzr::PDF::Annots {

void RubberStamp::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

}  // namespace kzr::PDF::Annots
