#pragma once
// Turning the lines one placement of a paragraph put into its result box
// into a paragraph block: result flags, the drawn box of the style's borders
// and background, joins with neighbouring paragraphs, and the space after.
#include "Common/Types.h"

namespace kzr::Layout {

class MutableParagraph;
class PaginationContext;
class ResultBox;
class iBorder;

// The width the lines of a border cover, by its style code.
Int32 BorderDrawnWidth(const iBorder& border);

// Runs once per placement after the paragraph's line loop, with the child
// context of that placement.
void FinishParagraphBlock(MutableParagraph& paragraph, PaginationContext& context, ResultBox& result);

}  // namespace kzr::Layout
