#include "PDF/Annots/WidgetRefresh.h"

#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Widget.h"

namespace kzr::PDF::Annots {

// Widgets keep the appearance they have until the field generators land.
void Widget::RefreshAppearanceImpl(const AppearanceRefreshOptions*) { CheckValid("RefreshAppearanceImpl"); }

}  // namespace kzr::PDF::Annots
