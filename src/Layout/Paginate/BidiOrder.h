#pragma once
// Visual order of one line's text: the logical positions of its UTF-16
// units from left to right, as the line's runs are split into visual
// pieces. Paragraph level as the bidi wrapper takes it (0, 1, or 0xFE /
// 0xFF for the first strong character).
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "Common/icu/BIDIwrap.h"

namespace kzr::Layout {

std::vector<Int32> VisualOrder(BidiWrap& bidi, const UString& text, UBiDiLevel level);

// True when the order is not the logical one: the line needs reordering.
bool NeedsReordering(const std::vector<Int32>& order);

}  // namespace kzr::Layout
