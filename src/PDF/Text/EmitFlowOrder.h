#pragma once
// The geometric reading order of TextLayout::ToFlows, with the choice of its
// shortcut exposed so that tests can compare it with the plain walk.
#include <memory>

#include "PDF/Text/Block.h"

namespace kzr::PDF {

// The layout's blocks as flows column by column from the top (the layout is
// left empty; null when it was empty). use_index lets the walk pass over the
// blocks above the current one through an index when the layout allows it;
// the flows are the same either way.
std::unique_ptr<TextFlow> GeometricFlows(TextLayout& layout, bool use_index);

}  // namespace kzr::PDF
