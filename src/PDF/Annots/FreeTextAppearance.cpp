#include "PDF/Annots/FreeText.h"

namespace kzr::PDF::Annots {

void FreeText::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

}  // namespace kzr::PDF::Annots
