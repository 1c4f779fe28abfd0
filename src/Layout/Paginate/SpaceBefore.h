#pragma once
// The space before a paragraph in layout units (1/40 pt) for a font size:
// automatic, in hundredths of a line, as a percentage or as a length.
#include "Common/Types.h"

namespace kzr::Layout {

class iParagraphStyle;

// Automatic space is 14 pt at any size. Non-finite or out-of-range values
// saturate instead of wrapping.
Int32 SpaceBeforeFor(const iParagraphStyle& style, double font_size_pt);

}  // namespace kzr::Layout
