#pragma once
// Where a line annotation's parts go: the drawn end points (moved sideways
// by the leader-line length and offset), the caption's mode and origin, the
// segments with their endings, and the leader lines. Pure geometry, so that
// the numbers can be checked without drawing.
#include <array>
#include <cstddef>
#include <string>

#include "PDF/Rect.h"

namespace kzr::PDF::Annots {

enum class LineCaptionMode { e_none, e_inline, e_top, e_top_arrows_outside };

// The caption as measured in its font: block width and height, the ink
// height of the first line above its baseline, the font size and the line
// height of the style.
struct LineCaptionMetrics {
    double width = 0;
    double height = 0;
    double ink_height = 0;
    double size = 9;
    double line_height = 9;
    bool empty = true;
};

struct LineLayoutInput {
    Point start;
    Point end;
    double leader_length = 0;
    double leader_extension = 0;
    double leader_offset = 0;
    int start_style = 9;
    int end_style = 9;
    double border_width = 1;
    bool show_caption = false;
    bool caption_top = false;
    double h_offset = 0;
    double v_offset = 0;
    LineCaptionMetrics caption;
};

// One DrawLineEnding call: the ending of style at `to`, for the segment
// from `from`, with the segment itself when draw_segment is set.
struct LineEndingStep {
    bool draw_segment = true;
    int style = 9;
    Point from;
    Point to;
};

struct LineLayout {
    double length = 0;
    Point u;  // direction from start to end
    Point n;  // its left normal
    // Leader length, extension and offset, the latter two negated for a
    // negative length.
    double leader_length = 0;
    double leader_extension = 0;
    double leader_offset = 0;
    Point p1;
    Point p2;
    LineCaptionMode mode = LineCaptionMode::e_none;
    double caption_start = 0;  // f: where a centred caption starts, as a fraction of the line
    double baseline = 0;       // b: the caption baseline's offset along n
    Point origin;              // the caption's text origin
    std::array<LineEndingStep, 2> steps;
    int step_count = 0;
    bool leaders = false;
    // Leader lines: [0] to [1] at the start, [2] to [3] at the end.
    std::array<Point, 4> leader;
};

// False when the line has no appearance: end points that coincide
// (approximately) or any input or result that is not finite.
bool ComputeLineLayout(const LineLayoutInput& in, LineLayout& out);

// Where the caption's style is read in the rich text of /RC: just after the
// opening quote of the first style attribute when that comes at or before
// the first "<p", then after the first one from that "<p" on. Answers how
// many of the two starts were found (0 without a "<p", or when the first
// style attribute follows it).
int FindLineCaptionStyleStarts(const std::string& rich_text, std::array<std::size_t, 2>& starts);

}  // namespace kzr::PDF::Annots
