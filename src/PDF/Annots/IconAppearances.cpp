#include "PDF/Annots/Kinds.h"

namespace kzr::PDF::Annots {

void Text::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

void Sound::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

void FileAttachment::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) { Markup::RefreshAppearanceImpl(options); }

}  // namespace kzr::PDF::Annots
