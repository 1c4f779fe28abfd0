/*
 * Turns the text styles along a line into highlights, underlines, strike-throughs and character
 * borders. AddDecorationRun collects decorated runs as the line is built, and TrimTrailingAdvance
 * shortens the last one when trailing space is given back. Draw plans strokes from those runs with
 * PlanLineDecorations, which ignores direction, and DrawDecorationStroke places them using the
 * unit vectors u (along the line) and v (across it). LineDecorationPass sets these vectors, so it
 * has to run before Draw. Runs, elements and borders are parallel lists and must grow together.
 */
#include "Layout/Paginate/LineDecorations.h"

#include <limits>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

// Lengths are in fortieths of the size's unit: size 12 gives 480, a thickness of 480 / 16 = 30 and
// a gap of 60. The gap comes from this plain thickness before the switches change it, so a heavy
// line (480 / 10 = 48) keeps the dash lengths of a light one.
DecorationLineParams DecorationLineParameters(UInt32 underline, double size) {
    DecorationLineParams p;
    const Int32 units = RoundHalfEvenSaturated(40.0 * size);
    p.m_thickness = units / 16;
    // Below 16 units the thickness rounds down to 0; the fixed 60 keeps the dash lengths from
    // becoming zero with it.
    p.m_gap = p.m_thickness == 0 ? 60 : 2 * p.m_thickness;
    switch (underline) {
    case UnderlineHeavyDotted:
    case UnderlineHeavyDash:
    case UnderlineHeavyLongDash:
    case UnderlineHeavyDotDash:
    case UnderlineHeavyDotDotDash:
    case UnderlineHeavyWavy:
        p.m_thickness = units / 10;
        break;
    case UnderlineDouble:
    case UnderlineDoubleWavy:
        p.m_thickness /= 2;
        break;
    default:
        break;
    }
    switch (underline) {
    case UnderlineDouble:
    case UnderlineDoubleAccounting:
        p.m_pattern = 1;
        break;
    case UnderlineThick:
        p.m_thickness = Int32(Int64(p.m_thickness) * 3 / 2);
        break;
    case UnderlineDotted:
    case UnderlineHeavyDotted:
        p.m_pattern = 3;
        break;
    case UnderlineDash:
    case UnderlineHeavyDash:
        p.m_pattern = 4;
        break;
    case UnderlineLongDash:
    case UnderlineHeavyLongDash:
        p.m_pattern = 9;
        break;
    case UnderlineDotDash:
    case UnderlineHeavyDotDash:
        // At size 12 this cuts the gap from 60 to 30, because pattern 6 multiplies it by up to 9.
        p.m_gap /= 2;
        p.m_pattern = 6;
        break;
    case UnderlineDotDotDash:
    case UnderlineHeavyDotDotDash:
        p.m_gap /= 3;
        p.m_pattern = 7;
        break;
    case UnderlineWavy:
    case UnderlineHeavyWavy:
        p.m_wave = true;
        p.m_gap /= 4;
        p.m_pattern = 4;
        break;
    default:
        break;
    }
    return p;
}

// Scales the pattern's lengths by the gap: dot-dash at size 12 has gap 30 and gives 270, 90, 90,
// 90. A pattern not listed, such as 1 for double underlines, gives an empty array.
std::vector<Int32> BorderDashArray(Int32 pattern, Int32 gap) {
    const Int32 g = gap;
    switch (pattern) {
    case 3: return {g};
    case 4: return {3 * g};
    case 6: return {9 * g, 3 * g, 3 * g, 3 * g};
    case 7: return {9 * g, 3 * g, 3 * g, 3 * g, 3 * g, 3 * g};
    case 9: return {4 * g, g};
    default: return {};
    }
}

UInt32 UnderlineColourOf(const DecorationStyle& style) {
    if (style.m_underline == 0) return 0;
    return style.m_underline_colour != 0 ? style.m_underline_colour : style.m_text_colour;
}

namespace {

// Underline colours are compared as resolved, so an explicit colour equal to the text colour
// matches one left at 0.
bool DecorationsMerge(const DecorationStyle& a, const DecorationStyle& b) {
    // NaN rises never compare equal, so such runs stay apart.
    return a.m_merge_key == b.m_merge_key && a.m_flags == b.m_flags && a.m_underline == b.m_underline &&
           a.m_rise == b.m_rise && UnderlineColourOf(a) == UnderlineColourOf(b);
}

void PlanRun(const DecorationStyle& s, Int32 start, Int32 width, std::vector<DecorationStroke>& out) {
    const double p = s.m_size;
    const Int32 t = RoundHalfEvenSaturated(40.0 * p) / 16;
    if (s.m_underline != 0) {
        const bool accounting = s.m_underline == UnderlineSingleAccounting || s.m_underline == UnderlineDoubleAccounting;
        const DecorationLineParams params = DecorationLineParameters(s.m_underline, p);
        DecorationStroke line;
        line.m_start = start;
        line.m_width = width;
        // Offset in the v direction: at size 12 it is 480 / 5 = 96, or 480 / 3 = 160 for
        // accounting underlines. A rise carries the line along with the text: a rise of 3 takes
        // off 120, so 96 becomes -24.
        const Int64 below = RoundHalfEvenSaturated(40.0 * p / (accounting ? 3 : 5));
        line.m_position = SaturateToInt32(below - RoundHalfEvenSaturated(40.0 * s.m_rise));
        line.m_thickness = params.m_thickness;
        line.m_second_offset = t;
        line.m_colour = UnderlineColourOf(s);
        line.m_double = s.m_underline == UnderlineDouble || s.m_underline == UnderlineDoubleAccounting ||
                        s.m_underline == UnderlineDoubleWavy;
        line.m_wave = params.m_wave;
        line.m_gap = params.m_gap;
        line.m_dashes = BorderDashArray(params.m_pattern, params.m_gap);
        out.push_back(std::move(line));
    }
    if (s.m_strike || s.m_double_strike) {
        DecorationStroke line;
        line.m_start = start;
        line.m_width = width;
        line.m_position = SaturateToInt32(-Int64(RoundHalfEvenSaturated(40.0 * p / 5)));
        line.m_thickness = t;
        line.m_second_offset = t;
        line.m_colour = s.m_text_colour;
        line.m_double = s.m_double_strike;
        line.m_strike = true;
        out.push_back(std::move(line));
    }
}

}  // namespace

// Joins touching runs with matching decorations, so that an underline and its dashes go on across
// the seam instead of starting anew. The group is drawn with the style and start of its first run.
std::vector<DecorationStroke> PlanLineDecorations(const std::vector<DecorationRun>& runs) {
    std::vector<DecorationStroke> out;
    const DecorationRun* pending = nullptr;
    Int64 pending_width = 0;
    auto flush = [&]() {
        if (!pending) return;
        PlanRun(*pending->m_style, pending->m_start, SaturateToInt32(pending_width), out);
        pending = nullptr;
    };
    for (const DecorationRun& run : runs) {
        if (!run.m_style) continue;
        const Int64 border = 2 * Int64(run.m_style->m_border_width);
        // A run no wider than its two side borders gets no stroke. It does not close the open
        // group, but its width is not added either, so a positive width leaves a gap that ends the
        // group at the next run.
        if (Int64(run.m_width) <= border) continue;
        if (pending && Int64(pending->m_start) + pending_width == Int64(run.m_start) &&
            DecorationsMerge(*pending->m_style, *run.m_style)) {
            pending_width += run.m_width;
            continue;
        }
        flush();
        pending = &run;
        pending_width = run.m_width;
    }
    flush();
    return out;
}

// The sink's moves are relative, so the last MoveTo must undo the sum of the earlier steps;
// otherwise the next stroke would start from a shifted origin.
void DrawDecorationStroke(const DecorationStroke& stroke, iDrawingContentHandler& sink, Int32 ux, Int32 uy,
                          Int32 vx, Int32 vy) {
    const Int64 s = stroke.m_start;
    const Int64 w = stroke.m_width;
    const Int64 a = stroke.m_thickness;
    const Int64 y = stroke.m_wave || stroke.m_double ? Int64(stroke.m_position) - a : stroke.m_position;
    const Int32 x0 = SaturateToInt32(s * ux + y * vx);
    const Int32 y0 = SaturateToInt32(s * uy + y * vy);
    const Int32 wx = SaturateToInt32(w * ux);
    const Int32 wy = SaturateToInt32(w * uy);
    sink.SetDash(stroke.m_dashes.data(), UInt32(stroke.m_dashes.size()));
    sink.MoveTo(x0, y0);
    sink.SetStrokeColor(stroke.m_colour);
    sink.SetLineWidth(stroke.m_thickness);
    sink.LineTo(wx, wy);
    if (stroke.m_wave) {
        const Int64 lead = 3 * Int64(stroke.m_gap);
        sink.MoveTo(SaturateToInt32(lead - wx), SaturateToInt32(a));
        sink.LineTo(SaturateToInt32(wx - lead), wy);
        sink.MoveTo(SaturateToInt32(-Int64(wx) - x0), SaturateToInt32(-a - y0));
    } else if (stroke.m_double) {
        // The second line is drawn backwards from the end of the first. For a double underline at
        // size 12 the step between them is 15 + 30 = 45.
        const Int64 step = a + stroke.m_second_offset;
        sink.MoveTo(SaturateToInt32(step * vx), SaturateToInt32(step * vy));
        sink.LineTo(-wx, -wy);
        sink.MoveTo(SaturateToInt32(-Int64(x0) - step * vx), SaturateToInt32(-Int64(y0) - step * vy));
    } else {
        sink.MoveTo(SaturateToInt32(-Int64(x0) - wx), SaturateToInt32(-Int64(y0) - wy));
    }
}

}  // namespace kzr::Layout

// ---- the line builder's decoration runs -----------------------------------------------------------------

#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/BoxBorderDrawing.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

DecorationStyle DecorationStyleOf(const iTextStyle& style) {
    DecorationStyle d;
    d.m_size = style.GetFontSize();
    d.m_underline = UInt32(style.GetUnderlineStyle());
    d.m_underline_colour = style.GetUnderlineColor();
    d.m_text_colour = style.GetColor().argb;
    d.m_strike = style.GetStrikeThrough();
    d.m_double_strike = style.GetDoubleStrikeThrough();
    d.m_rise = style.GetVerticalPositionAdjustment();
    d.m_flags = style.GetFlags();
    if (const iBorder* border = style.GetTextBorder()) {
        if (!IsEmptyBorder(*border)) d.m_border_width = std::max(0, border->GetThickness());
    }
    d.m_background = style.GetTextBackgroundColor();
    return d;
}

// Stricter than DecorationsMerge, since Draw fills one highlight and one border box per stored
// run. Runs kept apart here by their background can still share one underline in
// PlanLineDecorations.
bool DecorationStylesEqual(const DecorationStyle& a, const DecorationStyle& b) {
    return a.m_merge_key == b.m_merge_key && a.m_flags == b.m_flags && a.m_underline == b.m_underline &&
           a.m_rise == b.m_rise && UnderlineColourOf(a) == UnderlineColourOf(b) && a.m_strike == b.m_strike &&
           a.m_double_strike == b.m_double_strike && a.m_size == b.m_size && a.m_border_width == b.m_border_width &&
           a.m_background == b.m_background;
}

bool DecorationHasBackground(const DecorationStyle& d) { return (d.m_background >> 24) != 0; }

bool DecorationStyleDraws(const DecorationStyle& d) {
    return d.m_underline != 0 || d.m_strike || d.m_double_strike || d.m_border_width > 0 ||
           DecorationHasBackground(d);
}

}  // namespace

// The start counts from the current range, and m_range_advance turns it into a position along the
// line. Text whose style draws nothing is not stored, so it leaves a gap between runs.
void LineBuilder::AddDecorationRun(PaginationContext& context, const iMutableElement* element, Int32 start,
                                   Int32 width) {
    (void)context;
    if (width == 0 || element == nullptr) return;
    const iTextStyle* style = element->GetTextStyle();
    if (!style) return;
    DecorationStyle decoration = DecorationStyleOf(*style);
    if (!DecorationStyleDraws(decoration)) return;
    const Int64 position = Int64(start) + m_range_advance;
    if (!m_decoration_runs.empty()) {
        DecorationRun& last = m_decoration_runs.back();
        if (start == 0 && Int64(last.m_start) + last.m_width == position && last.m_style &&
            DecorationStylesEqual(*last.m_style, decoration)) {
            last.m_width = SaturateToInt32(Int64(last.m_width) + width);
            // TrimLastRun finds the run by this pointer, so an extended run must name its newest
            // element.
            m_decoration_elements.back() = element;
            m_line_bb.m_drawable = static_cast<iDrawableBox*>(this);
            return;
        }
    }
    m_decoration_styles.push_back(decoration);
    DecorationRun run;
    run.m_start = SaturateToInt32(position);
    run.m_width = width;
    // The run keeps this address, so growing m_decoration_styles must not move the styles already
    // in it.
    run.m_style = &m_decoration_styles.back();
    m_decoration_runs.push_back(run);
    m_decoration_elements.push_back(element);
    m_decoration_borders.push_back(style->GetTextBorder());
    m_line_bb.m_drawable = static_cast<iDrawableBox*>(this);
}

// Shortens the last run only if it ends with this element; otherwise it returns 0 and changes
// nothing. From 500, taking 120 leaves 380 and taking 600 leaves 0. A run cut to 0 stays stored,
// which keeps the parallel lists in step, and Draw passes over it.
Int32 LineBuilder::TrimLastRun(PaginationContext& context, Int32 amount, const iMutableElement* element) {
    if (m_decoration_runs.empty() || m_decoration_elements.back() != element) return 0;
    const iFlowDocument* document = context.Core().m_document;
    // With this option the decoration still covers the trailing space, although
    // TrimTrailingAdvance has given the room back to the line.
    if (document && document->PaginationOptions().GetLayoutFlag2()) return m_decoration_runs.back().m_width;
    DecorationRun& last = m_decoration_runs.back();
    last.m_width = UInt32(last.m_width) > UInt32(amount) ? last.m_width - amount : 0;
    return last.m_width;
}

void LineBuilder::TrimTrailingAdvance(PaginationContext& context, iMutableElement* element) {
    if (!element) return;
    if (m_right_to_left) return;
    Int32 b = 0;
    if (element->GetTypeId() == TypeId::kMutableTextRun) {
        auto* run = static_cast<MutableTextRun*>(element);
        const iTextStyle* style = run->GetTextStyle();
        const double scale = style ? style->GetXScaling() : 1.0;
        b = TrailingSpaceExtent(run->State(), scale);
    } else if (element->GetTypeId() == FlexibleSpace::kTypeId) {
        // A stretched space ending the line takes no room there, unless an underline shows it.
        const iFlowDocument* document = context.Core().m_document;
        const iTextStyle* style = element->GetTextStyle();
        if (!document || document->LayoutMode() != 3 || (style && style->GetUnderlineStyle() != 0)) return;
        b = static_cast<FlexibleSpace*>(element)->PlacedWidth();
    } else {
        return;
    }
    const UInt8 d = context.m_cross_side & 3;
    BoxExtent& a = context.m_available;
    // With 300 available and 50 of trailing space the room becomes 350. The margin shrinks by the
    // same amount but stops at 0, so 30 becomes 0 and not -20.
    a.m_extent[d] = SaturateToInt32(Int64(a.m_extent[d]) + b);
    a.m_margin[d] = SaturateToInt32(std::max<Int64>(0, Int64(a.m_margin[d]) - std::llabs(Int64(b))));
    TrimLastRun(context, b, element);
}

// In a side number bit 0 selects the vertical axis and bit 1 the positive direction: 2 gives (1,
// 0), 0 gives (-1, 0) and 3 gives (0, 1).
void LineBuilder::LineDecorationPass(PaginationContext& context) {
    const UInt8 id = context.m_cross_side & 3;
    const UInt8 sd = context.m_flow_side & 3;
    m_decoration_u[0] = (id & 1) ? 0 : ((id & 2) ? 1 : -1);
    m_decoration_u[1] = (id & 1) ? ((id & 2) ? 1 : -1) : 0;
    m_decoration_v[0] = (sd & 1) ? 0 : ((sd & 2) ? 1 : -1);
    m_decoration_v[1] = (sd & 1) ? ((sd & 2) ? 1 : -1) : 0;
}

void LineBuilder::Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const {
    const Int32 ux = m_decoration_u[0], uy = m_decoration_u[1];
    const Int32 vx = m_decoration_v[0], vy = m_decoration_v[1];
    // Highlights: under the text of each run, across the whole line (the text boxes leave them to the line).
    for (const DecorationRun& run : m_decoration_runs) {
        if (!run.m_style || !DecorationHasBackground(*run.m_style) || run.m_width <= 0) continue;
        SimpleBoxBorder background;
        background.SetBackground(run.m_style->m_background);
        // The rectangle is measured outwards from the origin, so the near edge is negated: a run
        // at 100 with width 50 gives -100 and 150.
        PaddingX4 rect(SaturateToInt32(-Int64(run.m_start)), area.m_up, SaturateToInt32(Int64(run.m_start) + run.m_width),
                       area.m_down);
        // On a vertical line u has no x part, so the run's extent goes to up and down and the area
        // supplies left and right.
        if (ux == 0) {
            rect = PaddingX4(area.m_left, SaturateToInt32(-Int64(run.m_start)), area.m_right,
                             SaturateToInt32(Int64(run.m_start) + run.m_width));
        }
        DrawBackground(background, rect, under);
    }
    for (const DecorationStroke& stroke : PlanLineDecorations(m_decoration_runs)) {
        DrawDecorationStroke(stroke, over, ux, uy, vx, vy);
    }
    // Character borders: around each run, across the whole line.
    for (size_t i = 0; i < m_decoration_runs.size() && i < m_decoration_borders.size(); ++i) {
        const iBorder* border = m_decoration_borders[i];
        const DecorationRun& run = m_decoration_runs[i];
        if (!border || IsEmptyBorder(*border) || !run.m_style) continue;
        // The same limit as in PlanLineDecorations: with a border of 10, a run 20 wide gets no box
        // and one 21 wide does.
        if (Int64(run.m_width) <= 2 * Int64(run.m_style->m_border_width)) continue;
        SimpleBoxBorder box;
        for (UInt8 side = 0; side < SimpleBoxBorder::kSideCount; ++side) box.SetSide(side, *border);
        PaddingX4 rect(SaturateToInt32(-Int64(run.m_start)), area.m_up,
                       SaturateToInt32(Int64(run.m_start) + run.m_width), area.m_down);
        if (ux == 0) {
            rect = PaddingX4(area.m_left, SaturateToInt32(-Int64(run.m_start)), area.m_right,
                             SaturateToInt32(Int64(run.m_start) + run.m_width));
        }
        DrawBoxBorder(box, rect, over, under);
    }
}

}  // namespace kzr::Layout
