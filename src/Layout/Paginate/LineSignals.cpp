#include "Layout/Paginate/LineSignals.h"
#include "Layout/Model/BoxGeometry.h"

#include <algorithm>

#include "Layout/Paginate/LineRanges.h"

namespace kzr::Layout {

ParaBreakSignals PlanPotentialParaBreak(const ParaBreakRules& rules, UInt32 lines, bool more_content) {
    ParaBreakSignals out;
    if (rules.m_keep_lines_together) {
        out.m_push = !more_content && !rules.m_keep_with_next;
        return out;
    }
    if (more_content) {
        out.m_push = lines >= rules.m_orphan_lines;
        return out;
    }
    const UInt32 beyond_orphans = lines > rules.m_orphan_lines ? lines - rules.m_orphan_lines : 0;
    // Limit 0 would wrap to 2^32 - 1 and pop every break of the paragraph.
    const UInt32 widows = std::max<UInt32>(rules.m_widow_lines, 1);
    out.m_pops = std::min(widows - 1, beyond_orphans);
    out.m_push = !rules.m_keep_with_next;
    return out;
}

std::string TagTextWithKind(std::string_view kind, Int64 number, std::string_view name, bool with_name) {
    std::string text = "<<";
    text.append(kind);
    text += "NonStruct::";
    text += std::to_string(number);
    text += ">>";
    if (with_name) text.append(name);
    return text;
}

std::vector<LineMarkStep> LineBreakMarkPath(double font_size) {
    static constexpr struct {
        LineMarkStep::Op op;
        Int32 dx, dy;
    } kArrow[] = {{LineMarkStep::Move, 15, -11}, {LineMarkStep::Line, 0, 7},   {LineMarkStep::Line, -11, 0},
                  {LineMarkStep::Line, 0, 3},    {LineMarkStep::Line, -4, -4}, {LineMarkStep::Line, 4, -4},
                  {LineMarkStep::Line, 0, 3},    {LineMarkStep::Line, 9, 0},   {LineMarkStep::Line, 0, -5},
                  {LineMarkStep::Line, 2, 0},    {LineMarkStep::Close, 0, 0},  {LineMarkStep::Move, -15, 11}};
    const double unit = font_size * 0.035 * 40.0;
    std::vector<LineMarkStep> path;
    for (const auto& step : kArrow) {
        path.push_back({step.op, RoundHalfEvenSaturated(step.dx * unit), RoundHalfEvenSaturated(step.dy * unit)});
    }
    return path;
}

Int32 LineBreakMarkWidth(double font_size) { return RoundHalfEvenSaturated(font_size * 0.035 * 40.0); }

namespace {

// The last range of the line decides: a float still cuts the line after it.
Int32 LastRangeRule(const ConditionalSignalState& st) {
    if (st.m_range_index + 1 < st.m_range_count) return SignalNewLineClearAll;
    return st.m_float_at_end ? SignalNewLineClearAll : SignalNewLine;
}

}  // namespace

Int32 ResolveConditionalSignal(Int32 kind, const ConditionalSignalState& st) {
    switch (kind) {
    case SignalNewLineIfNotEmpty:
        return st.m_boxes_placed > 0 ? SignalNewLine : SignalZeroWidthNoBreakSpace;
    case SignalNewLineClearLeft:
        if (st.m_range_count == 0) return SignalNewLine;
        if (st.m_rtl) return st.m_range_count < 2 ? SignalNewLine : LastRangeRule(st);
        if (st.m_range_index != 0) return SignalNewLine;
        if (st.m_float_at_start) return SignalNewLineClearAll;
        return st.m_range_count == 1 ? SignalNewLine : SignalNextRange;
    case SignalNewLineClearRight:
        if (st.m_range_count == 0) return SignalNewLine;
        if (!st.m_rtl) return LastRangeRule(st);
        if (st.m_range_index + 1 != st.m_range_count) return SignalNewLineClearAll;
        if (st.m_range_count < 2) return SignalNewLine;
        return st.m_float_at_end ? SignalNewLineClearAll : SignalNextRange;
    default:
        return kind;
    }
}

}  // namespace kzr::Layout
