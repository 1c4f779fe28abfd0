#pragma once
// Vertical metrics the line builder takes from the current face and style,
// in 1/40 pt. The pagination context gathers the face's values into
// LineMetricsFace; the formulas here depend on nothing else, so each can be
// checked against a font's tables directly.
#include <functional>
#include <utility>

#include "Common/Types.h"

namespace kzr::Layout {

class PaginationContext;
class iParagraphStyle;
class iTextStyle;

struct LineMetrics {
    Int32 ascent = 0;
    Int32 descent = 0;  // positive downwards
    Int32 line_gap = 0;
    Int32 above = 0;
    Int32 below = 0;
};

// The OS/2 and hhea values the ascent pair is taken from (font units);
// the pair itself is FontLineExtent's (Paginate/LayoutFontMetrics.h).
struct OS2Metrics {
    UInt16 win_ascent = 0;
    UInt16 win_descent = 0;
    Int32 typo_ascender = 0;
    Int32 typo_descender = 0;  // negative below the baseline, as stored
    Int32 typo_line_gap = 0;
    UInt16 fs_selection = 0;
    UInt32 code_page_range1 = 0;
    Int32 hhea_ascender = 0;
    Int32 hhea_descender = 0;  // negative below the baseline
    Int32 hhea_line_gap = 0;
    bool is_cff = false;  // CFF faces keep the Windows values
};

struct LineMetricsFace {
    // Scaled size metrics in 26.6 units.
    double ascender = 0;
    double descender = 0;  // negative below the baseline
    double height = 0;
    double char_height = 0;
    // 26.6 face units to 1/40 pt.
    double scale = 0;
    UInt16 units_per_em = 0;
    bool has_os2 = false;
    OS2Metrics os2;
};


// No face: from the style's size in points.
LineMetrics LineMetricsWithoutFace(double font_size_pt);
// The face's metrics in compatibility mode (0 to 3); font_size_pt is the
// working style's size, used as the line size in mode 1.
LineMetrics FaceLineMetrics(const LineMetricsFace& face, int compat_mode, double font_size_pt);

// Above and below of a single-spaced line for metrics m once the style's
// vertical position adjustment v (1/40 pt, positive raises the text) moves
// space between them.
std::pair<Int32, Int32> SingleSpacedExtent(const LineMetrics& m, Int32 vertical_adjustment);

// The above and below extents of a line box before and after a run's style
// was added. A style that uses the precise ascender or descender gives back
// what it added on that side, so such a run never raises the line there;
// with both and no keep-both flag the box stays as it was.
struct LineExtent {
    Int32 above = 0;
    Int32 below = 0;
};
LineExtent KeepPreciseExtents(LineExtent before, LineExtent after, bool precise_ascender, bool precise_descender,
                              bool keep_both);

// The current face's metrics for the current style of the context (its
// font state); without a face, from the style's size (12 pt without a
// style), and the values the context keeps are left alone.
LineMetrics GetLineMetrics(PaginationContext& context);

// A line box: per side (left, up, right, down) a value and an extra value.
struct LineBox4 {
    Int32 value[4] = {0, 0, 0, 0};
    Int32 extra[4] = {0, 0, 0, 0};
};
// The line builder's routine that adds a style to a line box (makes it
// current, takes its metrics and applies the paragraph's line height and
// the style's vertical adjustment).
using LineBoxFromStyle =
    std::function<void(const iTextStyle& style, const iParagraphStyle& paragraph, PaginationContext&, LineBox4&)>;

// What a run brings to ApplyTextRunToLineBox beside its styles.
struct LineBoxRun {
    const iTextStyle* style = nullptr;
    const iParagraphStyle* paragraph = nullptr;
    bool list_label = false;
    double size_override_pt = 0;  // 0: none
};
// Adds the run's style to the line box along the stacking direction
// `direction` (above side direction + 2, below side direction); precise
// ascender and descender give back what they added.
void ApplyTextRunToLineBox(PaginationContext& context, LineBox4& box, UInt32 direction, bool keep_both,
                           const LineBoxRun& run, const LineBoxFromStyle& from_style);

// The height correction of a paragraph whose line height multiple is below
// one: the line box of the style less its single-spaced box (negative when
// the multiple shrinks the line).
Int32 SingleSpacingDifference(PaginationContext& context, const iTextStyle& mark_style,
                              const iParagraphStyle& paragraph, UInt32 direction, const LineBoxFromStyle& from_style);

}  // namespace kzr::Layout
