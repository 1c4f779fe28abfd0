#pragma once
// The appearance of a widget by the type of its field: push buttons, check
// boxes and radio buttons through their own generators, text and choice
// fields through the text-field appearance.
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class AppearanceRefreshOptions;
class Field;
}  // namespace kzr::PDF
