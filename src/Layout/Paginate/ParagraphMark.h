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

// The dots of a break caption's rules and the room between rules and text.
constexpr Int32 kBreakCaptionDot = 40;
constexpr Int32 kBreakCaptionGap = 120;

// The colour of the author of the element's visible tracked change when
// the document shows tracked changes marked (mode 2), else 0 (also without
// a document, a change or an author).
UInt32 TrackedChangeAuthorColor(const iContentElement* element, const PaginationContext& context);

// The signal into `box`'s block; then, with hidden marks shown, "¶" in the
// paragraph's style without underline and strike-through laid out at the
// current point, or, with `before`, ending at it (the pen comes back). The
// block's paddings are as they were. Returns whether hidden marks are shown.
bool DrawParagraphMark(const MutableParagraph& paragraph, PaginationContext& context, ResultBox& box, bool before);

// With hidden marks shown, a break's caption (a section break's, say) over
// `width` layout units from the pen: the text centred in the mark style,
// dotted rules on either side where there is room. The pen ends `width` on
// and the block's paddings are as they were. Returns the width drawn over
// (0 when nothing was drawn).
Int32 DrawBreakCaption(const MutableParagraph& paragraph, PaginationContext& context, ResultBox& box,
                       std::string_view caption, Int32 width);

// The body section whose content the paragraph ends (inside groups too), or
// null; the line builder asks what follows that section (NextSectionValue).
const DocumentSection* SectionEndedBy(const SimpleParagraph* paragraph);

}  // namespace kzr::Layout
