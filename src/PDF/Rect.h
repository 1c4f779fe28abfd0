#pragma once
// The page layer's rectangle is the COS layer's (SDF/Rect.h): shadings and
// patterns below the page layer read their bounding boxes with it.
#include "SDF/Rect.h"

namespace kzr::PDF {

using Rect = SDF::Rect;

}  // namespace kzr::PDF
