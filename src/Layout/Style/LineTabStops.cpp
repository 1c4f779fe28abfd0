/*
 * Picks the stop a tab goes to and works out the space it takes, keeping a line's tab state
 * between calls. HandleTabCharacter asks ChooseTabStop for the stop and passes it to
 * OrderTabAtStop, which places it through PlaceTabAt. A left tab is recorded at once. Right,
 * centre and decimal tabs wait in LineTabState until FinishPendingTab gets the extent of the text
 * behind them. In replay the recorded widths are handed out in order and nothing is placed anew.
 */
#include "Layout/Style/LineTabStops.h"
#include "Layout/Model/BoxGeometry.h"

#include <algorithm>
#include <cstdint>

#include "Layout/Style/LineMetrics.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

// The pen is turned into points to add the space, then back. Pen 400, space 5, start indent 18,
// indent 18 and first line -18 give 600 after the label and 720 at the indent, so the stop is 720.
Int32 ListLabelTabPosition(Int32 pen, double space_pt, double start_indent_pt, double indent_pt,
                           double first_line_indent_pt) {
    const Int32 after_label = RoundHalfEvenSaturated((pen / 40.0 + space_pt) * 40);
    const Int32 at_indent = RoundHalfEvenSaturated((start_indent_pt + std::max(0.0, indent_pt + first_line_indent_pt)) * 40);
    return std::max(after_label, at_indent);
}

Int32 FinishedTabSpace(const PendingTabSpace& tab) {
    // 64 bits: the extents come from the line and may be near the int32 ends.
    Int64 b = 0;
    switch (tab.alignment) {
        case e_tab_right:
            // The text ends at the stop: 800 reserved and 300 of text leave 500. In a table cell
            // the cell's extra space is added, so 100 extra makes it 600.
            b = tab.cell_right ? Int64{tab.cell_extra} - (Int64{tab.following} - tab.reserved)
                               : Int64{tab.reserved} - tab.following;
            break;
        case e_tab_center:
            // The reserved width is twice the distance, so halving after the subtraction puts half
            // the text before the stop. A distance of 400 reserves 800; 300 of text leaves 250,
            // which is 400 - 150.
            b = std::min<Int64>((Int64{tab.reserved} - tab.following) / 2, tab.remaining);
            break;
        case e_tab_decimal:
            // Only the text before the separator is taken off, and the space may not push the
            // whole text past the line. With 800 reserved, 200 before the separator, 700 remaining
            // and 350 following, 600 is cut to 350.
            b = std::min<Int64>(Int64{tab.reserved} - tab.before_separator, Int64{tab.remaining} - tab.following);
            break;
        default: break;
    }
    // Text wider than the reserved width gives 0, so it starts right at the pen.
    return static_cast<Int32>(std::clamp<Int64>(b, 0, INT32_MAX));
}

namespace {

constexpr Int32 kTabForcedBreak = 2880000;  // 72000 pt: no line holds it

Tab LeftTabAt(Int32 position) {
    Tab tab;
    tab.SetAlignment(e_tab_left);
    tab.SetPosition(position);
    return tab;
}

}  // namespace

// The rules run in order and the early ones return at once. The indent and lengthening rules
// therefore see only tabs that neither list rule above them has settled.
TabChoice ChooseTabStop(const iParagraphStyle& paragraph, const TabLine& line, bool legacy_list_spacing) {
    TabChoice choice;
    const TabStopsView stops = paragraph.GetTabStops();
    if (line.first_tab && line.layout_mode == 3 && stops.m_count > 0 && stops.m_tabs[0].GetIsListIndentTab()) {
        if (line.pen < stops.m_tabs[0].GetPosition()) {
            choice.stop = stops.m_tabs[0];
        } else {
            choice.action = TabChoice::e_none;
        }
        return choice;
    }
    if (line.first_tab && legacy_list_spacing) {
        // The stop is left unset here; HandleTabCharacter fills it in from its legacy_stop
        // argument.
        choice.action = TabChoice::e_list_label;
        return choice;
    }
    Tab stop = paragraph.NextTabStop(line.pen);
    const bool list_rule = line.layout_mode == 1 && line.list_label;
    if (list_rule) {
        // The pen already stands where the text after the label begins, so the tab adds nothing
        // unless the list-tab option is on.
        if (line.pen == line.indent && !line.list_tab_option) {
            choice.action = TabChoice::e_none;
            return choice;
        }
        // A stop exactly at the pen counts as reached, and the tab is dropped.
        for (UInt32 i = 0; i < stops.m_count; ++i) {
            if (stops.m_tabs[i].GetPosition() == line.pen) {
                choice.action = TabChoice::e_none;
                return choice;
            }
        }
        // A left stop gets its width at once, so the tab after a label is not deferred by
        // PlaceTabAt.
        stop.SetAlignment(e_tab_left);
    }
    if (line.pen < line.indent && !line.second_kind) {
        const bool beyond = stop.GetPosition() > line.indent;
        // The indent acts as a stop of its own. With pen 200 and indent 720, a set stop at 600 is
        // kept, while a set stop at 900 or a default stop gives way to 720.
        bool to_indent = (!stop.IsDefaultStop() && beyond) || stop.IsDefaultStop();
        // With the list-tab option, set stops are kept even beyond the indent; only a default stop
        // beyond it is replaced.
        if (list_rule && line.list_tab_option) to_indent = stop.IsDefaultStop() && beyond;
        if (to_indent) stop = LeftTabAt(line.indent);
    }
    if (line.layout_mode == 1 && line.compat_version < 15 && stop.GetAlignment() != e_tab_left &&
        line.end < stop.GetPosition())
        choice.lengthen = static_cast<Int32>(std::min<Int64>(Int64{stop.GetPosition()} - line.end, INT32_MAX));
    choice.stop = stop;
    return choice;
}

TabPlacement PlaceTabAt(const Tab& stop, const TabLine& line) {
    TabPlacement placed;
    Int64 w = Int64{stop.GetPosition()} - line.pen;
    const bool left = stop.GetAlignment() == e_tab_left;
    if (line.layout_mode == 1) {
        // A stop past the line's end is cut to the space left. A left tab behind an earlier tab
        // keeps its full distance, so it can fail the fit test below.
        if (line.compat_version >= 15 && line.end < stop.GetPosition()) {
            if (!(left && line.tab_placed)) w = std::min<Int64>(w, line.available);
        } else if (!stop.IsDefaultStop() && w > line.available && !line.exception) {
            // A set stop lies farther than the space left. Up to version 14 the line is forced to
            // break. Later versions act only when the line holds at most one item: a left tab
            // moves the line's end, the others grow by the distance from pen to end.
            if (line.compat_version <= 14) {
                placed.grow = kTabForcedBreak;
            } else if (line.items <= 1) {
                if (left)
                    placed.move_end = true;
                else
                    placed.grow = static_cast<Int32>(std::clamp<Int64>(Int64{line.end} - line.pen, 0, INT32_MAX));
                placed.remeasure = true;
            }
        }
    }
    const Int32 width = static_cast<Int32>(std::clamp<Int64>(w, INT32_MIN, INT32_MAX));
    if (!left) {
        // First on its line too: what follows still goes behind the stop (a right tab opening a
        // line right-aligns the text after it).
        placed.kind = TabPlacement::e_deferred;
        // Doubled for a centre tab because FinishedTabSpace halves what remains after the text is
        // subtracted.
        placed.width = stop.GetAlignment() == e_tab_center
                           ? static_cast<Int32>(std::clamp<Int64>(2 * Int64{width}, INT32_MIN, INT32_MAX))
                           : width;
        placed.decimal = stop.GetAlignment() == e_tab_decimal;
        return placed;
    }
    placed.width = width;
    // The leader goes only with a space that fits or is allowed to run over. Otherwise record_kind
    // 1 keeps a replay from drawing it.
    if (line.no_wrap || w <= line.available || line.overflow_allowed) {
        placed.leader = true;
    } else {
        placed.record_kind = 1;
    }
    return placed;
}

// The recorded tabs and the replay position are left as they are, since the widths must outlast
// the pass that made them.
void LineTabState::ResetLine() {
    pending = Tab();
    pending.SetAlignment(e_tab_left);
    pending.SetPosition(0);
    reserved = 0;
    leader.clear();
    decimal = false;
    tab_on_line = false;
    tab_handled = false;
}

TabSpaceOrder HandleTabCharacter(LineTabState& state, const iParagraphStyle& paragraph, const TabLine& line,
                                 bool legacy_list_spacing, Int32 legacy_stop, Int32 item) {
    TabLine at = line;
    // A replayed line decides its first tab as the pass that recorded it did.
    at.first_tab = !state.tab_handled && (state.replay || state.recorded.empty());
    at.tab_placed = state.tab_on_line;
    // Set before the choice, so an ignored tab also counts and the next one is no longer the
    // first.
    state.tab_handled = true;
    TabChoice choice = ChooseTabStop(paragraph, at, legacy_list_spacing);
    // An ignored tab makes no record and uses none in replay. Both passes must therefore ignore
    // the same tabs, or later ones would get the wrong width.
    if (choice.action == TabChoice::e_none) return TabSpaceOrder{};
    if (choice.action == TabChoice::e_list_label) choice.stop = LeftTabAt(legacy_stop);
    TabSpaceOrder order = OrderTabAtStop(state, choice.stop, at, item);
    if (!state.replay) order.lengthen = choice.lengthen;
    return order;
}

TabSpaceOrder OrderTabAtStop(LineTabState& state, const Tab& stop, const TabLine& line, Int32 item) {
    TabSpaceOrder order;
    TabLine at = line;
    at.tab_placed = state.tab_on_line;
    state.tab_handled = true;
    state.tab_on_line = true;
    if (state.replay) {
        if (state.replay_next >= state.recorded.size()) {
            order.kind = TabSpaceOrder::e_end_line;
            return order;
        }
        const RecordedTab& tab = state.recorded[state.replay_next++];
        // A deferred tab was recorded with its finished width, so in replay it too comes back as a
        // plain space.
        order.kind = TabSpaceOrder::e_space;
        order.width = tab.width;
        order.leader = tab.leader;
        order.draw_leader = tab.kind == 0 && !tab.leader.empty();
        return order;
    }
    const TabPlacement placed = PlaceTabAt(stop, at);
    order.grow = placed.grow;
    order.move_end = placed.move_end;
    order.remeasure = placed.remeasure;
    const StringRef fill = stop.GetFillString();
    switch (placed.kind) {
    case TabPlacement::e_end_line: order.kind = TabSpaceOrder::e_end_line; break;
    case TabPlacement::e_deferred:
        order.kind = TabSpaceOrder::e_deferred;
        // There is room for one deferred tab. It has to be finished before another is deferred,
        // which would overwrite it.
        state.pending = stop;
        state.reserved = placed.width;
        state.leader.assign(fill.data(), fill.size());
        state.decimal = placed.decimal;
        break;
    case TabPlacement::e_space:
        order.kind = TabSpaceOrder::e_space;
        order.width = placed.width;
        order.draw_leader = placed.leader && fill.size() != 0;
        if (placed.leader) order.leader.assign(fill.data(), fill.size());
        state.recorded.push_back(RecordedTab{placed.width, order.leader, placed.record_kind, item});
        break;
    }
    return order;
}

TabSpaceOrder FinishPendingTab(LineTabState& state, Int32 following, Int32 remaining, Int32 before_separator,
                               Int32 item) {
    PendingTabSpace measured;
    measured.following = following;
    measured.remaining = remaining;
    measured.before_separator = before_separator;
    return FinishPendingTab(state, measured, item);
}

// Alignment and reserved width in the argument are overwritten from the state. With nothing
// reserved the order stays e_none and nothing is recorded.
TabSpaceOrder FinishPendingTab(LineTabState& state, PendingTabSpace measured, Int32 item) {
    TabSpaceOrder order;
    if (!state.Pending()) return order;
    PendingTabSpace tab = measured;
    tab.alignment = state.pending.GetAlignment();
    tab.reserved = state.reserved;
    order.kind = TabSpaceOrder::e_space;
    order.width = FinishedTabSpace(tab);
    order.leader = state.leader;
    order.draw_leader = order.width > 0 && !state.leader.empty();
    state.recorded.push_back(RecordedTab{order.width, state.leader, 0, item});
    // ResetLine clears these flags as well, but the finished tab still stands on the line. Without
    // them the next left tab would be placed as if none came before it.
    const bool on_line = state.tab_on_line;
    const bool handled = state.tab_handled;
    state.ResetLine();
    state.tab_on_line = on_line;
    state.tab_handled = handled;
    return order;
}

}  // namespace kzr::Layout
