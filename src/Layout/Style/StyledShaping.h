#pragma once
// Shaping a piece of a run with the current style: the OpenType features the
// style switches, mathematical text, and face fallback per code point; and
// the dashed marks drawn for page and section breaks.
#include <string_view>

#include "Common/Types.h"
#include "FontSupport/TextShaper.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class PaginationContext;
class ResultBox;
class iTextStyle;

// The features a style asks for; in layout mode 1 the ligature, kerning and
// alternate features start switched off.
FeatureMask StyleFeatureMask(const iTextStyle& style, Int32 layout_mode);

// Shapes with the current face from `pen` along the line (1/40 pt) and the
// style's baseline offset; code points the face lacks go to the fallback
// faces one segment at a time (then the glyphs live in the context's
// buffer and `shared` is set). With keep_positions each segment keeps its
// own positions moved by the advance before it; otherwise the next segment
// starts where the last glyph ended.
struct ShapedText;
ShapedText ShapeStyledText(PaginationContext& context, std::string_view text, const iTextStyle& style, Int32 pen,
                           bool allow_fallback, bool keep_positions);
// The super/subscript shift of the working style less its vertical
// position adjustment, y growing downwards (1/40 pt).
IntVec2 BaselineOffset(PaginationContext& context, const iTextStyle& style);

// Draws a break mark with its label into the box; its width in 1/40 pt. The
// label goes out as a text run laid out in at most 250 pt of line.
Int32 DrawBreakMarker(std::string_view label, PaginationContext& context, ResultBox& box, double min_width_pt);

// Width in 1/40 pt of a mark around a label `label_pt` wide (0 for none).
Int32 BreakMarkerWidth(double label_pt, bool has_label, double min_width_pt);

}  // namespace kzr::Layout
