#pragma once
// Underline, strike-through and highlight of a line: the decorated runs a line records
// are merged where they touch and share a decoration, and each merged run
// becomes a few strokes (positions relative to the baseline, positive below
// it, in layout units of 1/40 point) that the line's drawing turns into
// paths.
#include <vector>

#include "Common/Types.h"
#include "Layout/Paginate/LineRanges.h"

namespace kzr::Layout {

class iDrawingContentHandler;

// Underline style bits.
enum UnderlineStyleBits : UInt32 {
    UnderlineWordsOnly = 0x1,
    UnderlineSingle = 0x2,
    UnderlineSingleAccounting = 0x4,
    UnderlineDouble = 0x8,
    UnderlineDoubleAccounting = 0x10,
    UnderlineThick = 0x20,
    UnderlineDotted = 0x40,
    UnderlineHeavyDotted = 0x80,
    UnderlineDash = 0x100,
    UnderlineHeavyDash = 0x200,
    UnderlineLongDash = 0x400,
    UnderlineHeavyLongDash = 0x800,
    UnderlineDotDash = 0x1000,
    UnderlineHeavyDotDash = 0x2000,
    UnderlineDotDotDash = 0x4000,
    UnderlineHeavyDotDotDash = 0x8000,
    UnderlineWavy = 0x10000,
    UnderlineHeavyWavy = 0x20000,
    UnderlineDoubleWavy = 0x40000,
};

// The values of a text style the decorations read.
struct DecorationStyle {
    double m_size = 0.0;  // points
    UInt32 m_underline = 0;
    UInt32 m_underline_colour = 0;  // 0: the text colour
    UInt32 m_text_colour = 0;
    bool m_strike = false;
    bool m_double_strike = false;
    double m_rise = 0.0;  // points
    Int32 m_merge_key = 0;
    UInt32 m_flags = 0;
    Int32 m_border_width = 0;  // drawn width of the character border, 0 without one
    UInt32 m_background = 0;   // text background (highlight) ARGB; no alpha: none
};

struct DecorationRun {
    Int32 m_start = 0;
    Int32 m_width = 0;
    const DecorationStyle* m_style = nullptr;
};

struct DecorationLineParams {
    Int32 m_thickness = 0;
    Int32 m_gap = 0;
    Int32 m_pattern = 0;  // border line style code; 0 solid, 1 double
    bool m_wave = false;
};

struct DecorationStroke {
    Int32 m_start = 0;
    Int32 m_width = 0;
    Int32 m_position = 0;  // below the baseline when positive
    Int32 m_thickness = 0;
    Int32 m_second_offset = 0;
    UInt32 m_colour = 0;
    bool m_double = false;
    bool m_wave = false;
    Int32 m_gap = 0;
    std::vector<Int32> m_dashes;  // empty: solid
    bool m_strike = false;
};

DecorationLineParams DecorationLineParameters(UInt32 underline, double size);
// The dash array of a border line style code with gap g.
std::vector<Int32> BorderDashArray(Int32 pattern, Int32 gap);
UInt32 UnderlineColourOf(const DecorationStyle& style);

// Merges the runs of one line and gives the strokes of each merged run, in
// drawing order (underline, then strike-through). Strike-through is always
// solid: it does not take the dash pattern of an underline drawn before it.
std::vector<DecorationStroke> PlanLineDecorations(const std::vector<DecorationRun>& runs);

// Draws one stroke relative to the sink's current point along the inline
// unit vector (ux, uy) and block unit vector (vx, vy), setting its own dash
// array (none: solid), and moves back to where it started (for a wave, on
// a horizontal line).
void DrawDecorationStroke(const DecorationStroke& stroke, iDrawingContentHandler& sink, Int32 ux, Int32 uy,
                          Int32 vx, Int32 vy);

}  // namespace kzr::Layout
