#pragma once
// The paragraph mark of the hidden-marks display: every paragraph end sends
// its "{{ParagraphMark}}" signal, and with hidden marks shown a pilcrow is
// drawn in the paragraph's mark style, coloured as its tracked change's
// author when tracked changes are shown marked.
#include <string_view>

#include "Common/Types.h"

namespace kzr::Layout {

class DocumentSection;

class iContentElement;
class MutableParagraph;
class PaginationContext;
class ResultBox;
class SimpleParagraph;

// The colour of the author of the element's visible tracked change when
// the document shows tracked changes marked (mode 2), else 0 (also without
// a document, a change or an author).
UInt32 TrackedChangeAuthorColor(const iContentElement* element, const PaginationContext& context);

// The signal into `box`'s block; then, with hidden marks shown, "¶" in the
// paragraph's style without underline and strike-through laid out at the
// current point, or, with `before`, ending at it (the pen comes back). The
// block's paddings are as they were. Returns whether hidden marks are shown.
bool DrawParagraphMark(const MutableParagraph& paragraph, PaginationContext& context, ResultBox& box, bool before);

// The body section whose content the paragraph ends (inside groups too), or
// null; the line builder asks what follows that section (NextSectionValue).
const DocumentSection* SectionEndedBy(const SimpleParagraph* paragraph);

}  // namespace kzr::Layout
