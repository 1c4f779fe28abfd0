#pragma once
// The line builder's arithmetic for tabs: the stop after a list label with
// legacy spacing, and the space a deferred right, centre or decimal tab
// leaves once the text after it is known. All lengths are 1/40 pt.
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Style/TabStops.h"

namespace kzr::Layout {

class iParagraphStyle;

enum TabAlignment : Int32 { e_tab_left = 1, e_tab_right = 2, e_tab_center = 3, e_tab_decimal = 4 };

// The left stop after a list label: max(pen + Space, StartIndent +
// max(0, Indent + first-line indent)); lengths in points except the pen.
Int32 ListLabelTabPosition(Int32 pen, double space_pt, double start_indent_pt, double indent_pt,
                           double first_line_indent_pt);

struct PendingTabSpace {
    Int32 alignment = e_tab_left;
    // Width reserved when the tab was deferred (twice the distance for a
    // centre tab).
    Int32 reserved = 0;
    // Extent of the results that followed the tab.
    Int32 following = 0;
    // Extent still available on the line.
    Int32 remaining = 0;
    // Decimal tab: extent of the kept text before its separator.
    Int32 before_separator = 0;
    // A right tab in a table cell that gives it the cell's extra space.
    bool cell_right = false;
    Int32 cell_extra = 0;
};

// The space a finished tab takes (never negative).
Int32 FinishedTabSpace(const PendingTabSpace& tab);

// The line as a tab sees it (1/40 pt): pen P, what is left L, the line's
// end E and the indent I of text after a list label; the document's layout
// mode and compatibility version; what the line holds so far.
struct TabLine {
    Int32 pen = 0;
    Int32 available = 0;
    Int32 end = 0;
    Int32 indent = 0;
    Int32 layout_mode = 0;
    Int32 compat_version = 0;
    bool first_tab = true;        // no tab handled or recorded on the line yet
    bool tab_placed = false;      // a tab was placed on the line already
    UInt32 items = 0;             // items on the line
    bool list_label = false;      // the tab follows a list label
    bool list_tab_option = false; // the document's list-tab option
    bool second_kind = false;     // the second tab signal kind (6)
    bool no_wrap = false;
    bool overflow_allowed = false;
    bool exception = false;
};

// Which stop a tab character goes to.
struct TabChoice {
    enum Action { e_place, e_none, e_list_label } action = e_place;
    Tab stop;
    // The line runs past its right margin by this much (older documents'
    // right, centre and decimal tabs beyond the line's end).
    Int32 lengthen = 0;
};
TabChoice ChooseTabStop(const iParagraphStyle& paragraph, const TabLine& line, bool legacy_list_spacing);

// What placing a tab at a chosen stop gives.
struct TabPlacement {
    enum Kind { e_space, e_deferred, e_end_line } kind = e_space;
    Int32 width = 0;       // the space, or the width reserved for a deferred tab
    bool leader = false;   // the space draws the stop's leader
    Int32 record_kind = 0; // 1: a left tab placed without its leader
    bool decimal = false;  // a deferred decimal tab
    // The element and the line's used total grow by this much (2880000
    // forces a break); with move_end the line's end moves to the stop.
    Int32 grow = 0;
    bool move_end = false;
    bool remeasure = false;  // P, L and W are taken again
};
TabPlacement PlaceTabAt(const Tab& stop, const TabLine& line);

// The tab state of a line: the deferred tab and the tabs recorded for a
// replay of the same line in a later pass.
struct RecordedTab {
    Int32 width = 0;
    std::string leader;
    Int32 kind = 0;  // 1: placed without its leader
    Int32 item = 0;  // the line item it stands at
};
struct LineTabState {
    Tab pending;             // position 0: none deferred
    Int32 reserved = 0;      // W (2W for a centre tab)
    std::string leader;
    bool decimal = false;
    bool tab_on_line = false;
    // A tab was handled on the line, placed or not.
    bool tab_handled = false;
    std::vector<RecordedTab> recorded;
    bool replay = false;
    UInt32 replay_next = 0;

    bool Pending() const { return reserved != 0; }
    // A new line: nothing deferred, no tab on it.
    void ResetLine();
};

// What the line builder does with a tab: make a tab space of `width` with
// `leader` (drawn when `draw_leader`), defer it, end the line or ignore it.
struct TabSpaceOrder {
    enum Kind { e_space, e_deferred, e_end_line, e_none } kind = e_none;
    Int32 width = 0;
    std::string leader;
    bool draw_leader = false;
    Int32 grow = 0;          // the line's used total grows by this much
    bool move_end = false;   // the line's end moves to the stop
    bool remeasure = false;
    Int32 lengthen = 0;      // the line runs past its margin by this much
};

// A tab character at the line's state: the stop (ChooseTabStop), or the
// legacy list stop, and what placing it there gives (PlaceTabAt); in replay
// the recorded width and leader are used (none left ends the line).
TabSpaceOrder HandleTabCharacter(LineTabState& state, const iParagraphStyle& paragraph, const TabLine& line,
                                 bool legacy_list_spacing, Int32 legacy_stop, Int32 item);
// A tab at a stop already chosen (a tab character's, or a positional tab's): what placing it there gives,
// recorded in `state` as HandleTabCharacter records it; in replay the recorded width and leader.
TabSpaceOrder OrderTabAtStop(LineTabState& state, const Tab& stop, const TabLine& line, Int32 item);
// The deferred tab once the results after it are known: `following` their
// extent, `before_separator` the extent before a decimal separator. The
// order is a space (possibly 0 wide) with the tab's leader.
TabSpaceOrder FinishPendingTab(LineTabState& state, Int32 following, Int32 remaining, Int32 before_separator,
                               Int32 item);
// The same with the line's measurements in `measured`; its alignment and
// reserved width are the deferred tab's.
TabSpaceOrder FinishPendingTab(LineTabState& state, PendingTabSpace measured, Int32 item);

}  // namespace kzr::Layout
