/*
 * Turns a font face's metrics and a style's size into line extents in 1/40 pt, and adds text runs
 * to line boxes. GetLineMetrics reads the context's font state and passes plain values to
 * FaceLineMetrics, or to LineMetricsWithoutFace when there is no face. Because it reads the
 * current style and face, a style must be made current before its metrics are asked for. The line
 * box functions take the style-adding routine as a callback and then correct its result per side.
 * Sums are widened to 64 bits and saturated on the way back.
 */
#include "Layout/Style/LineMetrics.h"
#include "Layout/Model/BoxGeometry.h"
#include "FontSupport/FreeTypeFace.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Paginate/LayoutFontMetrics.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/iTextStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kzr::Layout {


namespace {

// Sums of font values in 64 bits, then saturated: the table is untrusted.
Int32 Saturate(Int64 v) {
    return static_cast<Int32>(std::clamp<Int64>(v, std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()));
}

}  // namespace

namespace {

// The face's ascent and descent by the one rule of the layout's font
// metrics; the table values are 16-bit in the font.
std::pair<Int32, Int32> LineMetricsAscentPair(const OS2Metrics& os2) {
    // Clamps before the cast, so an out-of-range table value stays at the nearest bound: 40000
    // becomes 32767, where a bare cast would give -25536.
    auto narrow = [](Int32 v) { return static_cast<Int16>(std::clamp<Int32>(v, -32768, 32767)); };
    FaceLineValues v;
    v.has_os2 = true;
    v.is_cff = os2.is_cff;
    v.win_ascent = os2.win_ascent;
    v.win_descent = os2.win_descent;
    v.typo_ascender = narrow(os2.typo_ascender);
    v.typo_descender = narrow(os2.typo_descender);
    v.typo_line_gap = narrow(os2.typo_line_gap);
    v.fs_selection = os2.fs_selection;
    v.code_page_range1 = os2.code_page_range1;
    v.has_hhea = true;  // absent, its values are 0 and add nothing
    v.hhea_ascender = narrow(os2.hhea_ascender);
    v.hhea_descender = narrow(os2.hhea_descender);
    v.hhea_line_gap = narrow(os2.hhea_line_gap);
    Int32 ascent = 0, descent = 0;
    FontLineExtent(v, ascent, descent);
    return {ascent, descent};
}

}  // namespace

// One point is 40 units, split as 40 for the ascent, 10 for the descent and 4 for the gap. At 12
// pt that is 480, 120 and 48, so above is 528 and below 120: the gap goes on top of the line.
LineMetrics LineMetricsWithoutFace(double font_size_pt) {
    LineMetrics m;
    m.ascent = RoundHalfEvenSaturated(40 * font_size_pt);
    m.descent = RoundHalfEvenSaturated(10 * font_size_pt);
    m.line_gap = RoundHalfEvenSaturated(4 * font_size_pt);
    m.above = std::max<Int32>(0, Saturate(Int64{m.line_gap} + m.ascent));
    m.below = std::max<Int32>(0, m.descent);
    return m;
}

// The scaled ascent, descent and gap are worked out first. Mode 3 then replaces all of them, while
// the OS/2 branch sets only above and below and leaves the three as the scaled values.
LineMetrics FaceLineMetrics(const LineMetricsFace& face, int compat_mode, double font_size_pt) {
    // The line size in 1/40 pt. char_height is 26.6, so 768 / 64 * 40 gives 480, the same as a 12
    // pt style in mode 1.
    const double a = compat_mode == 1 ? font_size_pt * 40 : face.char_height / 64 * 40;
    LineMetrics m;
    m.ascent = RoundHalfEvenSaturated(face.ascender * face.scale);
    // The descender is negative below the baseline and is flipped here. It is widened first
    // because the lowest Int32 has no positive counterpart in 32 bits.
    m.descent = Saturate(-Int64{RoundHalfEvenSaturated(face.descender * face.scale)});
    // Takes the ascender and descender back out of the height, leaving the gap: height 14,
    // ascender 10 and descender -3 leave 1 before scaling.
    m.line_gap = RoundHalfEvenSaturated((face.height - face.ascender + face.descender) * face.scale);
    if (compat_mode == 3) {
        const Int32 h = RoundHalfEvenSaturated(1.2 * a);
        m.ascent = RoundHalfEvenSaturated(0.934735 * a);
        // The descent is the rest of the rounded height, so both sides add up to it exactly. For a
        // = 480 the height is 576, the ascent 449 and the descent 127.
        m.descent = Saturate(Int64{h} - m.ascent);
        m.line_gap = 0;
        m.above = std::max<Int32>(0, m.ascent);
        m.below = std::max<Int32>(0, m.descent);
    } else if (face.has_os2 && face.units_per_em != 0) {
        // From font units to 1/40 pt: 480 over 1000 units per em gives 0.48. The branch condition
        // keeps the divisor from being 0.
        const double k = a / face.units_per_em;
        const auto pair = LineMetricsAscentPair(face.os2);
        const Int32 above = RoundHalfEvenSaturated(pair.first * k);
        m.above = std::max<Int32>(0, above);
        // Rounds the total and subtracts the rounded above, so the line height has one rounding
        // only. With k = 0.48 and the pair 903 and 213, the total is 536 and above 433, leaving
        // 103; rounding 213 * k alone would give 102.
        m.below = std::max<Int32>(0, Saturate(Int64{RoundHalfEvenSaturated((static_cast<double>(pair.first) + pair.second) * k)} - above));
    } else {
        m.above = std::max<Int32>(0, Saturate(Int64{m.ascent} + m.line_gap));
        m.below = std::max<Int32>(0, m.descent);
    }
    return m;
}

// The side that gives up space stops at 0 while the other still takes the whole shift, so the line
// can grow. Above 400 and below 100 with v = 150 give 550 and 0; with v = -40 they give 360 and
// 140.
std::pair<Int32, Int32> SingleSpacedExtent(const LineMetrics& m, Int32 v) {
    Int64 above = m.above;
    Int64 below = m.below;
    if (v > 0) {
        below = std::max<Int64>(0, below - v);
        above += v;
    } else if (v < 0) {
        above = std::max<Int64>(0, above + v);
        below -= v;
    }
    return {Saturate(above), Saturate(below)};
}

// Above goes back to its old value for a precise ascender or keep_both, below for a precise
// descender or keep_both. From 400/100 to 500/150 with only the precise descender, the result is
// 500/100.
LineExtent KeepPreciseExtents(LineExtent before, LineExtent after, bool precise_ascender, bool precise_descender,
                              bool keep_both) {
    if (precise_ascender && precise_descender && !keep_both) return before;
    LineExtent result = after;
    if (precise_ascender) {
        result.above = before.above;
        if (!precise_descender && !keep_both) return result;
    } else if (keep_both) {
        result.above = before.above;
    } else if (!precise_descender) {
        return result;
    }
    result.below = before.below;
    return result;
}

LineMetrics GetLineMetrics(PaginationContext& context) {
    TextPlacementScratch& text = context.Core().m_text;
    const iTextStyle* style = text.fonts ? text.fonts->CurrentStyle() : nullptr;
    const double size_pt = style ? style->GetFontSize() : 12.0;
    FT::FreeTypeFace* face = text.fonts ? text.fonts->CurrentFace() : nullptr;
    if (!face) return LineMetricsWithoutFace(size_pt);
    LineMetricsFace values;
    values.ascender = face->GetAscender();
    values.descender = face->GetDescender();
    // Built from the same three values that FaceLineMetrics subtracts again, so its gap is the
    // face's line gap.
    values.height = double(face->GetAscender()) - face->GetDescender() + face->GetLineGap();
    values.char_height = double(face->GetCharSize() >> 32);
    values.scale = context.Core().m_face_scale;
    // Capped before narrowing: 65536 would otherwise become 0 and switch off the OS/2 branch.
    values.units_per_em = static_cast<UInt16>(std::min<UInt32>(face->GetUnitsPerEm(), 0xFFFF));
    values.has_os2 = text.fonts->CurrentFaceOS2(values.os2);
    const LineMetrics metrics = FaceLineMetrics(values, TextLayoutMode(context), size_pt);
    text.last_metrics = metrics;
    return metrics;
}

void ApplyTextRunToLineBox(PaginationContext& context, LineBox4& box, UInt32 direction, bool keep_both,
                           const LineBoxRun& run, const LineBoxFromStyle& from_style) {
    if (!run.style || !from_style) return;
    const iTextStyle& style = *run.style;
    const bool precise_up = style.GetUsePreciseAscender();
    const bool precise_down = style.GetUsePreciseDescender();
    // Both sides would be restored anyway, so from_style is not called at all.
    if (precise_up && precise_down && !keep_both) return;
    const Int32 mode = TextLayoutMode(context);
    if (mode == 3 && run.list_label) return;
    if (!run.paragraph) return;
    // Sides are numbered left 0, up 1, right 2, down 3. Direction 3 makes up (5 & 3 = 1) the above
    // side and down the below side.
    const UInt32 above = (direction + 2) & 3;
    const UInt32 below = direction & 3;
    const Int32 saved_above = box.value[above];
    const Int32 saved_below = box.value[below];
    if (run.size_override_pt != 0) {
        SimpleTextStyle sized;
        sized.CopyFrom(style);
        sized.SetFontSize(run.size_override_pt);
        from_style(sized, *run.paragraph, context, box);
        // from_style made the local copy current. The run's own style is put back before the copy
        // goes out of scope.
        if (iTextFontState* fonts = context.Core().m_text.fonts) fonts->SetCurrentTextStyle(style, false);
    } else {
        from_style(style, *run.paragraph, context, box);
    }
    // A list label in layout mode 1 leaves the line's below side alone.
    if (mode == 1 && run.list_label) box.value[below] = saved_below;
    // Comes after the list label's below side was restored, so a border still widens that side. A
    // border colour with a zero top byte adds nothing, and neither does a negative sum of
    // thickness and offset. Thickness 20 and offset 40 add 60 to each side.
    if (mode == 1 && HasTextBackground(style)) {
        const iBorder* border = style.GetTextBorder();
        if (border && (border->GetColor() >> 24) != 0) {
            const Int64 outer = Int64{border->GetThickness()} + border->GetOffset();
            box.value[above] = SaturateToInt32(box.value[above] + std::max<Int64>(0, outer));
            box.value[below] = SaturateToInt32(box.value[below] + std::max<Int64>(0, outer));
        }
    }
    // The same rule as KeepPreciseExtents, applied last so that it also takes back the border's
    // growth. Only value is restored; extra keeps what from_style put there.
    if (precise_up) {
        box.value[above] = saved_above;
        if (!precise_down && !keep_both) return;
    } else if (keep_both) {
        box.value[above] = saved_above;
    } else if (!precise_down) {
        return;
    }
    box.value[below] = saved_below;
}

Int32 SingleSpacingDifference(PaginationContext& context, const iTextStyle& mark_style,
                              const iParagraphStyle& paragraph, UInt32 direction, const LineBoxFromStyle& from_style) {
    LineBox4 spaced;
    if (from_style) from_style(mark_style, paragraph, context, spaced);
    // GetLineMetrics reads the current style, so the mark's style is set here even when from_style
    // is empty.
    if (iTextFontState* fonts = context.Core().m_text.fonts) fonts->SetCurrentTextStyle(mark_style, false);
    const LineMetrics m = GetLineMetrics(context);
    const Int32 adjust = RoundHalfEvenSaturated(mark_style.GetVerticalPositionAdjustment() * 40.0);
    const auto single = SingleSpacedExtent(m, adjust);
    const UInt32 above = (direction + 2) & 3;
    const UInt32 below = direction & 3;
    const Int64 spaced_total =
        Int64{spaced.value[above]} + spaced.extra[above] + spaced.value[below] + spaced.extra[below];
    // Extras count on the spaced side only. A spaced total of 500 against a single-spaced 528 +
    // 120 gives -148.
    return SaturateToInt32(spaced_total - (Int64{single.first} + single.second));
}

}  // namespace kzr::Layout
