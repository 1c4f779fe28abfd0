/*
 * Answers small questions that come up while lines are written into boxes: which paragraph breaks
 * to record, what a conditional line break turns into, how large marks and comment areas are, how
 * much space precedes a paragraph. The functions work from the values handed to them and keep
 * nothing between calls. The comment area and the space before are summed in 64 bits and saturated
 * on return. RestoreSavedChain is the one that relinks elements, and it empties the record it is
 * given.
 */
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Model/BoxGeometry.h"

#include <algorithm>

#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/LineRanges.h"

namespace kzr::Layout {

ParaBreakSignals PlanPotentialParaBreak(const ParaBreakRules& rules, UInt32 lines, bool more_content) {
    ParaBreakSignals out;
    if (rules.m_keep_lines_together) {
        // The lines stay together, so the one possible break is after the paragraph. No break was
        // pushed inside it, hence no pops.
        out.m_push = !more_content && !rules.m_keep_with_next;
        return out;
    }
    if (more_content) {
        out.m_push = lines >= rules.m_orphan_lines;
        return out;
    }
    // The subtraction is unsigned, so it is guarded: 1 line with 2 orphans must give 0 and not
    // wrap.
    const UInt32 beyond_orphans = lines > rules.m_orphan_lines ? lines - rules.m_orphan_lines : 0;
    // Limit 0 would wrap to 2^32 - 1 and pop every break of the paragraph.
    const UInt32 widows = std::max<UInt32>(rules.m_widow_lines, 1);
    out.m_pops = std::min(widows - 1, beyond_orphans);
    out.m_push = !rules.m_keep_with_next;
    return out;
}

// Kind "#", number 7 and name "x" give "<<#NonStruct::7>>x" when the name is wanted.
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
    // At size 10 the unit is 14, so the first move is (210, -154). Each step is rounded by itself;
    // the last move is the exact opposite of the first, since half-even rounding is symmetric.
    for (const auto& step : kArrow) {
        path.push_back({step.op, RoundHalfEvenSaturated(step.dx * unit), RoundHalfEvenSaturated(step.dy * unit)});
    }
    return path;
}

Int32 LineBreakMarkWidth(double font_size) { return RoundHalfEvenSaturated(font_size * 0.035 * 40.0); }

namespace {

// The last range of the line decides: a float still cuts the line after it.
Int32 LastRangeRule(const ConditionalSignalState& st) {
    // Written as index + 1 because count - 1 would wrap for an unsigned count of 0.
    if (st.m_range_index + 1 < st.m_range_count) return SignalNewLineClearAll;
    return st.m_float_at_end ? SignalNewLineClearAll : SignalNewLine;
}

}  // namespace

// Left to right, clearing right in range 0 of 3 gives a clear-all line, because two ranges still
// follow. In range 2 with no float at its end, a plain new line is enough.
Int32 ResolveConditionalSignal(Int32 kind, const ConditionalSignalState& st) {
    switch (kind) {
    case SignalNewLineIfNotEmpty:
        return st.m_boxes_placed > 0 ? SignalNewLine : SignalZeroWidthNoBreakSpace;
    case SignalNewLineClearLeft:
        if (st.m_range_count == 0) return SignalNewLine;
        if (st.m_rtl) return st.m_range_count < 2 ? SignalNewLine : LastRangeRule(st);
        if (st.m_range_index != 0) return SignalNewLine;
        if (st.m_float_at_start) return SignalNewLineClearAll;
        // Range 0 of 2 without a float at its start moves on to the next range instead of leaving
        // the line.
        return st.m_range_count == 1 ? SignalNewLine : SignalNextRange;
    case SignalNewLineClearRight:
        if (st.m_range_count == 0) return SignalNewLine;
        if (!st.m_rtl) return LastRangeRule(st);
        // Right to left, the last range takes the part that range 0 has when clearing left in a
        // left-to-right line.
        if (st.m_range_index + 1 != st.m_range_count) return SignalNewLineClearAll;
        if (st.m_range_count < 2) return SignalNewLine;
        return st.m_float_at_end ? SignalNewLineClearAll : SignalNextRange;
    default:
        return kind;
    }
}

std::string ReferenceTargetTagText(Int64 id, std::string_view name) {
    // The empty test comes first because front() on an empty view is undefined.
    return TagTextWithKind("#", id, name, name.empty() || name.front() != '_');
}

std::string_view SectionBreakCaption(Int32 kind) {
    switch (kind) {
        // The literals are split before "Break" and "Column" because B and C are hex digits and
        // would be read as part of the \xA0 escape.
        case 1: return "Section\xC2\xA0" "Break\xC2\xA0(Next\xC2\xA0Page)";
        case 2: return "Section\xC2\xA0" "Break\xC2\xA0(Odd\xC2\xA0Page)";
        case 3: return "Section\xC2\xA0" "Break\xC2\xA0(Even\xC2\xA0Page)";
        case 4: return "Section\xC2\xA0" "Break\xC2\xA0(Continuous)";
        case 5: return "Section\xC2\xA0" "Break\xC2\xA0(Next\xC2\xA0" "Column)";
        default: return "Section Break";
    }
}

Int32 SeparatorWidth(Int64 inline_room, bool continuation) {
    if (inline_room <= 0) return 0;
    // A room of 10000 becomes 5760 for an ordinary separator and stays 10000 for a continuation.
    if (!continuation) inline_room = std::min<Int64>(inline_room, kBreakCaptionLength);
    return SaturateToInt32(inline_room);
}

// Chapter label "2" and page "15" give "2-15"; without a chapter label the result is "15".
std::string ReferencePageLabel(std::string_view chapter_label, std::string_view page_text) {
    std::string label;
    if (!chapter_label.empty()) {
        label.append(chapter_label);
        label += '-';
    }
    label.append(page_text);
    return label;
}

CommentArea ComputeCommentArea(const CommentAreaInput& input) {
    CommentArea area;
    Int64 left = input.m_extent[0], up = input.m_extent[1], right = input.m_extent[2], down = input.m_extent[3];
    const bool empty_range = up + down == 0 || right == -left;
    // An opening or running comment on an empty range yields the default area, with m_emit false.
    if (!input.m_closing && empty_range) return area;
    if (input.m_has_anchor) {
        if (input.m_reordering)
            right -= input.m_anchor;
        else
            left = -left - input.m_anchor;
    }
    if (input.m_closing) {
        // Tested again after the anchor was taken off, since that can use up the width: left 0,
        // right 100 and anchor 100 sum to 0, and the area becomes 50 wide.
        if (left + right == 0) (input.m_reordering ? right : left) += kEmptyCommentWidth;
        if (up + down == 0) {
            up = input.m_default_upper;
            down = input.m_default_lower;
        }
    }
    const Int64 width = left + right;
    area.m_emit = true;
    area.m_width = SaturateToInt32(width);
    area.m_height = SaturateToInt32(up + down);
    area.m_x = SaturateToInt32(-width);
    // From the line's top: area marks run down from y, as drawn content's do.
    area.m_y = SaturateToInt32(-up);
    return area;
}

SpaceBefore ComputeSpaceBeforeValue(const SpaceBeforeInput& in) {
    SpaceBefore out;
    const Int64 R = in.m_border_top, T = in.m_text_height, U = in.m_slot_121, K = in.m_carried;
    if (in.m_suppressed && !in.m_keeps_space_before) {
        // m_has_out stays false on this path, so m_out carries no value.
        out.m_value = in.m_border_top;
        return out;
    }
    Int64 S = in.m_space_before;
    if (in.m_automatic && (!in.m_has_predecessor || in.m_predecessor_cancels)) S = 0;
    // With S 100, T 240, U 0, R 20 and K 0 the space is raised to T and V is 260. With R 0 it is
    // not raised and V is 100.
    const Int64 V = ((S < T && S != U && R != 0) ? T : S) + R + K;
    out.m_has_out = true;
    out.m_out = SaturateToInt32(std::min(T, V));
    if (in.m_layout_mode == 2 || (in.m_layout_mode == 1 && !(in.m_text_height_option && !in.m_automatic))) {
        out.m_value = SaturateToInt32(V);
        return out;
    }
    if (in.m_text_height_option) out.m_out = in.m_text_height;
    // The first line brings its own height: adding the text height here set
    // every paragraph a blank line below the one before.
    out.m_value = SaturateToInt32(S < 0 ? R : R + S);
    return out;
}

bool SuppressesSpaceBefore(const TopOfPageInput& in) {
    if (in.m_layout_mode == 3) return !in.m_has_predecessor;
    // Modes 0 and 2 keep the space at a page top; mode 1 drops it on a
    // section's later pages only.
    if (in.m_layout_mode != 1) return false;
    // A single set bit of the mask is enough to keep the space. From layout version 15 on,
    // m_own_flag no longer matters.
    return (in.m_flags & 0x424u) == 0 && in.m_page_counter >= 2 && in.m_nothing_placed &&
           in.m_section_page_index != 0 && (in.m_layout_version >= 15 || !in.m_own_flag);
}

bool AcceptsLine(const LineAcceptInput& in) {
    if (in.m_fits || (in.m_block_flags & 0x200u)) return true;
    if (in.m_placed_oversize && !in.m_core_forbids_oversize) return true;
    // Both bits 0x100 and 0x1 are needed; one alone refuses the line.
    if ((in.m_block_flags & 0x101u) != 0x101u) return false;
    // Forced placement is still refused when no room is left on the block
    // axis of a block that does not grow.
    const bool fixed_block = (in.m_block_flags & 0x4u) && !(in.m_block_flags & 0x4000000u);
    return !(fixed_block && in.m_layout_mode != 3 && in.m_remaining_block_extent < 1);
}

// A list of A, B, A in front of C becomes A, B, C, and A is returned.
iMutableElement* RestoreSavedChain(SavedChain& saved) {
    iMutableElement* first = nullptr;
    iMutableElement* last = nullptr;
    std::vector<const iMutableElement*> linked;
    for (iMutableElement* element : saved.m_elements) {
        // An element saved twice goes in once: the chain must not loop.
        if (!element || element == saved.m_before ||
            std::find(linked.begin(), linked.end(), element) != linked.end())
            continue;
        linked.push_back(element);
        if (!first) {
            first = element;
            // C is cut from its predecessor only once there is an element to put before it, so a
            // list without usable elements leaves the chain as it was.
            if (saved.m_before) DetachFromPrev(saved.m_before);
        } else {
            DetachFromPrev(element);
            last->SetSibling(element);
        }
        last = element;
    }
    if (last && saved.m_before && saved.m_before != last) {
        // Drops the successor the last element may still have before the new one is linked.
        last->SetSibling(static_cast<iConstElement*>(nullptr));
        last->SetSibling(saved.m_before);
    }
    saved.m_elements.clear();
    saved.m_before = nullptr;
    saved.m_flag = false;
    return first;
}

const iConstElement* FirstNonSkippable(const iConstElement* chain, PaginationContext& context) {
    for (const iConstElement* e = chain; e; e = e->Next())
        if (!CanSkipInContext(*e, context)) return e;
    return nullptr;
}

}  // namespace kzr::Layout
