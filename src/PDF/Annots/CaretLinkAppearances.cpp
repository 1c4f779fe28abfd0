#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Link.h"

namespace kzr::PDF::Annots {

void Caret::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

void Link::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Annot::RefreshAppearanceImpl(options); }

}  // namespace kzr::PDF::Annots
