#include "PDF/Annots/Line.h"

namespace kzr::PDF::Annots {

void Line::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

}  // namespace kzr::PDF::Annots
