#pragma once
// The signals a line builder writes into line boxes for page placement: the
// potential paragraph breaks that carry keep-together and widow/orphan
// control. The signal kinds are SignalKind (Model/SimpleSignal.h).
#include <string>
#include <string_view>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/SimpleSignal.h"

namespace kzr::Layout {

// The text of a structure tag: "<<" kind "NonStruct::" number ">>", then the
// tag's name when asked (the begin tag of a line has an empty kind and the name).
std::string TagTextWithKind(std::string_view kind, Int64 number, std::string_view name, bool with_name);

// One step of the line-break mark's path, relative to the current point.
struct LineMarkStep {
    enum Op : UInt8 { Move, Line, Close } m_op;
    Int32 m_dx;
    Int32 m_dy;
};
// The return arrow drawn for a line break when hidden marks are shown, for a
// font size in points: 15 e wide, 11 e high above the baseline (e = size x
// 0.035), ending where it began.
std::vector<LineMarkStep> LineBreakMarkPath(double font_size);
// Its line width in layout units.
Int32 LineBreakMarkWidth(double font_size);

// Texts written into the line box's block.
inline constexpr const char kPotentialParaBreakText[] = "{{PotentialParaBreak}}";
inline constexpr const char kPopPotentialParaBreakText[] = "{{PopPotentialParaBreak}}";
inline constexpr const char kNewLineMarkText[] = "{{NL}}";

// The paragraph-style values that decide where a page may break.
struct ParaBreakRules {
    bool m_keep_with_next = false;
    bool m_keep_lines_together = false;
    UInt32 m_orphan_lines = 0;
    UInt32 m_widow_lines = 0;
};

// What to write after a line: `m_pops` pops of earlier potential breaks,
// then one potential break when `m_push`.
struct ParaBreakSignals {
    UInt32 m_pops = 0;
    bool m_push = false;
};

// `lines` is the number of lines produced so far; `more_content` whether
// the paragraph goes on after them. A widow limit of 0 means the same as 1:
// no lines are held back.
ParaBreakSignals PlanPotentialParaBreak(const ParaBreakRules& rules, UInt32 lines, bool more_content);

// Where the line stands when a conditional line-break signal arrives. The
// float tests are made by the caller on the float raster, with the sides
// already swapped for a right-to-left paragraph.
struct ConditionalSignalState {
    UInt32 m_range_count = 0;
    UInt32 m_range_index = 0;
    bool m_rtl = false;
    bool m_float_at_start = false;  // the current range starts later than the line
    bool m_float_at_end = false;    // the current range ends earlier than the line
    Int32 m_boxes_placed = 0;
};

// The plain signal a conditional one (new line if not empty, new line
// clearing left or right) stands for here; other kinds unchanged.
Int32 ResolveConditionalSignal(Int32 kind, const ConditionalSignalState& state);

}  // namespace kzr::Layout
