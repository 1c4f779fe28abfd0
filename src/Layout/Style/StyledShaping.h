#pragma once
// Shaping a piece of a run with the current style: the OpenType features the
// style switches, mathematical text, and face fallback per code point; and
// the dashed marks drawn for page and section breaks.
#include <string_view>

#include "Common/Types.h"
#include "FontSupport/TextShaper.h"

namespace kzr::Layout {

class PaginationContext;
class ResultBox;
class iTextStyle;

// The features a style asks for; in layout mode 1 the ligature, kerning and
// alternate features start switched off.
FeatureMask StyleFeatureMask(const iTextStyle& style, Int32 layout_mode);

// The run's text is replaced by the mapped text for mathematical classes.
// Lengths are in 1/40 pt.
GlyphRun& ShapeStyledText(PaginationContext& context, GlyphRun& run, std::string_view& text, TextShaper& shaper,
                          const iTextStyle& style, Int32 pen, bool allow_fallback, bool keep_positions);

// Draws a break mark with its label into the box; its width in 1/40 pt.
Int32 DrawBreakMarker(std::string_view label, PaginationContext& context, ResultBox& box, double min_width_pt);

// Width in 1/40 pt of a mark around a label `label_pt` wide (0 for none).
Int32 BreakMarkerWidth(double label_pt, bool has_label, double min_width_pt);

}  // namespace kzr::Layout
