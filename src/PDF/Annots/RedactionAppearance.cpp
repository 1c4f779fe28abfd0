#include "PDF/Annots/Redaction.h"

namespace kzr::PDF::Annots {

void Redaction::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

}  // namespace kzr::PDF::Annots
