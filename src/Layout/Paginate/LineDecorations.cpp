#include "Layout/Paginate/LineDecorations.h"

#include <limits>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

DecorationLineParams DecorationLineParameters(UInt32 underline, double size) {
    DecorationLineParams p;
    const Int32 units = RoundHalfEvenSaturated(40.0 * size);
    p.m_thickness = units / 16;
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
        const Int64 step = a + stroke.m_second_offset;
        sink.MoveTo(SaturateToInt32(step * vx), SaturateToInt32(step * vy));
        sink.LineTo(-wx, -wy);
        sink.MoveTo(SaturateToInt32(-Int64(x0) - step * vx), SaturateToInt32(-Int64(y0) - step * vy));
    } else {
        sink.MoveTo(SaturateToInt32(-Int64(x0) - wx), SaturateToInt32(-Int64(y0) - wy));
    }
}

}  // namespace kzr::Layout
