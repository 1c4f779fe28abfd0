#include "Layout/Style/LineTabStops.h"

#include <gtest/gtest.h>

#include <limits>

#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

TEST(LineTabStopsListLabel, LegacySpacing) {
    // Pen 20 pt, Space 12 pt, StartIndent 36 pt: max(32 pt, 36 pt).
    EXPECT_EQ(ListLabelTabPosition(800, 12, 36, 0, 0), 1440);
    // The label reaches past the indent: the spacing wins.
    EXPECT_EQ(ListLabelTabPosition(1600, 12, 36, 0, 0), 2080);
    // A hanging first line does not pull the stop before StartIndent.
    EXPECT_EQ(ListLabelTabPosition(0, 0, 36, 18, -36), 1440);
    EXPECT_EQ(ListLabelTabPosition(0, 0, 36, 18, 0), 2160);
}

TEST(LineTabStopsFinish, SpaceByAlignment) {
    struct Case {
        const char* name;
        PendingTabSpace tab;
        Int32 space;
    };
    const Case cases[] = {
        // Right tab 100 pt away, 50 pt of text: the text ends at the stop.
        {"right", {e_tab_right, 4000, 2000, 10000, 0}, 2000},
        {"right overfull", {e_tab_right, 4000, 5000, 10000, 0}, 0},
        // Centre: twice the distance was reserved; the text is centred on
        // the stop, within what is left of the line.
        {"centre", {e_tab_center, 8000, 2000, 10000, 0}, 3000},
        {"centre clipped", {e_tab_center, 8000, 2000, 1000, 0}, 1000},
        {"decimal", {e_tab_decimal, 4000, 3000, 10000, 1200}, 2800},
        {"decimal clipped", {e_tab_decimal, 4000, 3000, 4000, 1200}, 1000},
        {"left", {e_tab_left, 4000, 100, 10000, 0}, 0},
        {"extreme", {e_tab_right, std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::min(), 0, 0},
         std::numeric_limits<Int32>::max()},
        // A table cell's right tab: the cell's extra space less what the
        // text overruns the tab's reach by.
        {"cell right", {e_tab_right, 4000, 5000, 10000, 0, true, 3000}, 2000},
        {"cell right within reach", {e_tab_right, 4000, 1000, 10000, 0, true, 3000}, 6000},
        {"cell right overfull", {e_tab_right, 4000, 9000, 10000, 0, true, 3000}, 0},
        {"cell extra on a centre tab", {e_tab_center, 8000, 2000, 10000, 0, true, 3000}, 3000},
    };
    for (const Case& c : cases) EXPECT_EQ(FinishedTabSpace(c.tab), c.space) << c.name;
}


Tab LineTabAt(double points, Int32 alignment, bool list_indent = false) {
    Tab tab;
    tab.SetPosition(static_cast<Int32>(points * 40));
    tab.SetAlignment(alignment);
    tab.SetIsListIndentTab(list_indent);
    return tab;
}

TEST(LineTabStopsChoice, TheStopAfterThePenWithTheListAndIndentRules) {
    SimpleParagraphStyle stops;
    stops.AddTab(LineTabAt(72, e_tab_left));
    stops.AddTab(LineTabAt(144, e_tab_right));
    SimpleParagraphStyle defaults;
    defaults.SetDefaultTabStop(36);
    SimpleParagraphStyle list_indent;
    list_indent.AddTab(LineTabAt(50, e_tab_left, true));
    struct Case {
        const char* name;
        const SimpleParagraphStyle* style;
        TabLine line;
        bool legacy;
        TabChoice::Action action;
        Int32 position;
        Int32 alignment;
        Int32 lengthen;
    };
    TabLine at100;
    at100.pen = 4000;
    at100.end = 20000;
    TabLine list = at100;
    list.pen = 800;
    list.indent = 1440;
    list.list_label = true;
    TabLine mode3 = at100;
    mode3.layout_mode = 3;
    mode3.pen = 1000;
    TabLine mode3_past = mode3;
    mode3_past.pen = 2500;
    TabLine old = at100;
    old.layout_mode = 1;
    old.compat_version = 14;
    old.end = 5000;
    TabLine list_mode1 = list;
    list_mode1.layout_mode = 1;
    list_mode1.pen = 1440;
    const Case cases[] = {
        {"the next real stop", &stops, at100, false, TabChoice::e_place, 5760, e_tab_right, 0},
        {"default stops", &defaults, at100, false, TabChoice::e_place, 4320, e_tab_left, 0},
        {"before the indent: to the indent", &defaults, list, false, TabChoice::e_place, 1440, e_tab_left, 0},
        {"legacy list spacing", &defaults, list, true, TabChoice::e_list_label, 0, e_tab_left, 0},
        {"mode 3 list-indent stop", &list_indent, mode3, false, TabChoice::e_place, 2000, e_tab_left, 0},
        {"mode 3 past the list-indent stop", &list_indent, mode3_past, false, TabChoice::e_none, 0, e_tab_left, 0},
        // Older documents run a right tab past the line's end.
        {"mode 1 before version 15", &stops, old, false, TabChoice::e_place, 5760, e_tab_right, 760},
        {"mode 1 list tab at the indent", &defaults, list_mode1, false, TabChoice::e_none, 0, e_tab_left, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TabChoice choice = ChooseTabStop(*c.style, c.line, c.legacy);
        EXPECT_EQ(choice.action, c.action);
        if (c.action != TabChoice::e_place) continue;
        EXPECT_EQ(choice.stop.GetPosition(), c.position);
        EXPECT_EQ(choice.stop.GetAlignment(), c.alignment);
        EXPECT_EQ(choice.lengthen, c.lengthen);
    }
}

TEST(LineTabStopsPlace, WidthsDeferralsAndTheOlderDocumentsRules) {
    struct Case {
        const char* name;
        Tab stop;
        TabLine line;
        TabPlacement::Kind kind;
        Int32 width;
        bool leader;
        Int32 grow;
    };
    TabLine room;
    room.pen = 4000;
    room.available = 10000;
    room.end = 14000;
    TabLine narrow = room;
    narrow.available = 1000;
    TabLine opening = room;
    opening.pen = 0;
    opening.items = 0;
    TabLine v14 = narrow;
    v14.layout_mode = 1;
    v14.compat_version = 14;
    TabLine v15 = room;
    v15.layout_mode = 1;
    v15.compat_version = 15;
    v15.end = 6000;
    v15.available = 2000;
    TabLine v15_second = v15;
    v15_second.tab_placed = true;
    const Case cases[] = {
        {"left fits", LineTabAt(150, e_tab_left), room, TabPlacement::e_space, 2000, true, 0},
        {"left overflows: no leader", LineTabAt(150, e_tab_left), narrow, TabPlacement::e_space, 2000, false, 0},
        {"right is deferred", LineTabAt(300, e_tab_right), room, TabPlacement::e_deferred, 8000, false, 0},
        {"centre reserves twice", LineTabAt(200, e_tab_center), room, TabPlacement::e_deferred, 8000, false, 0},
        {"right first on the line", LineTabAt(300, e_tab_right), opening, TabPlacement::e_deferred, 12000, false, 0},
        {"version 14 forces a break", LineTabAt(150, e_tab_left), v14, TabPlacement::e_space, 2000, false,
         2880000},
        {"version 15 clips to the line", LineTabAt(200, e_tab_left), v15, TabPlacement::e_space, 2000, true, 0},
        {"version 15 after a tab", LineTabAt(200, e_tab_left), v15_second, TabPlacement::e_space, 4000, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TabPlacement placed = PlaceTabAt(c.stop, c.line);
        EXPECT_EQ(placed.kind, c.kind);
        EXPECT_EQ(placed.width, c.width);
        if (c.kind == TabPlacement::e_space) EXPECT_EQ(placed.leader, c.leader);
        EXPECT_EQ(placed.grow, c.grow);
    }
}


TEST(LineTabStopsState, DeferredTabsFinishAndRecordedTabsReplay) {
    SimpleParagraphStyle paragraph;
    Tab leader_stop = LineTabAt(100, e_tab_left);
    leader_stop.SetFillString(".");
    paragraph.AddTab(leader_stop);
    paragraph.AddTab(LineTabAt(300, e_tab_right));
    LineTabState state;
    TabLine line;
    line.pen = 2000;
    line.available = 20000;
    line.end = 20000;
    // A left stop with a leader: a space at once, recorded.
    TabSpaceOrder first = HandleTabCharacter(state, paragraph, line, false, 0, 1);
    EXPECT_EQ(first.kind, TabSpaceOrder::e_space);
    EXPECT_EQ(first.width, 2000);
    EXPECT_TRUE(first.draw_leader);
    EXPECT_EQ(first.leader, ".");
    // A right stop: deferred with its distance, finished once the text
    // after it (50 pt) is known, so that the text ends at the stop.
    line.pen = 4000;
    TabSpaceOrder second = HandleTabCharacter(state, paragraph, line, false, 0, 2);
    EXPECT_EQ(second.kind, TabSpaceOrder::e_deferred);
    EXPECT_TRUE(state.Pending());
    const TabSpaceOrder finished = FinishPendingTab(state, 2000, 16000, 0, 3);
    EXPECT_EQ(finished.kind, TabSpaceOrder::e_space);
    EXPECT_EQ(finished.width, 8000 - 2000);
    EXPECT_FALSE(state.Pending());
    ASSERT_EQ(state.recorded.size(), 2u);
    EXPECT_EQ(FinishPendingTab(state, 0, 0, 0, 4).kind, TabSpaceOrder::e_none);

    // A later pass of the same line takes the recorded widths; none left
    // ends the line.
    state.ResetLine();
    state.replay = true;
    line.pen = 0;
    EXPECT_EQ(HandleTabCharacter(state, paragraph, line, false, 0, 1).width, 2000);
    EXPECT_EQ(HandleTabCharacter(state, paragraph, line, false, 0, 2).width, 6000);
    EXPECT_EQ(HandleTabCharacter(state, paragraph, line, false, 0, 3).kind, TabSpaceOrder::e_end_line);

    // In mode 3 a first tab past the list-indent stop is no tab: replayed, it
    // is still the first tab and leaves the recorded one to the next tab.
    SimpleParagraphStyle indent_first;
    indent_first.AddTab(LineTabAt(36, e_tab_left, true));
    indent_first.AddTab(LineTabAt(100, e_tab_left));
    LineTabState mode3;
    TabLine past = line;
    past.pen = 2000;
    past.layout_mode = 3;
    EXPECT_EQ(HandleTabCharacter(mode3, indent_first, past, false, 0, 1).kind, TabSpaceOrder::e_none);
    const TabSpaceOrder recorded = HandleTabCharacter(mode3, indent_first, past, false, 0, 2);
    ASSERT_EQ(recorded.kind, TabSpaceOrder::e_space);
    ASSERT_EQ(mode3.recorded.size(), 1u);
    mode3.ResetLine();
    mode3.replay = true;
    EXPECT_EQ(HandleTabCharacter(mode3, indent_first, past, false, 0, 1).kind, TabSpaceOrder::e_none);
    const TabSpaceOrder replayed = HandleTabCharacter(mode3, indent_first, past, false, 0, 2);
    EXPECT_EQ(replayed.kind, TabSpaceOrder::e_space);
    EXPECT_EQ(replayed.width, recorded.width);

    // Finished from the line's measurements, the tab keeps its own
    // alignment and reserved width.
    LineTabState right;
    TabLine at_pen = line;
    at_pen.pen = 4000;
    ASSERT_EQ(HandleTabCharacter(right, paragraph, at_pen, false, 0, 1).kind, TabSpaceOrder::e_deferred);
    PendingTabSpace measured;
    measured.alignment = e_tab_left;
    measured.reserved = 1;
    measured.following = 2000;
    measured.remaining = 16000;
    EXPECT_EQ(FinishPendingTab(right, measured, 2).width, 6000);

    // Legacy list spacing: the first tab of a line goes to the list stop.
    LineTabState list;
    TabLine label;
    label.pen = 800;
    label.available = 20000;
    const TabSpaceOrder to_list =
        HandleTabCharacter(list, paragraph, label, true, ListLabelTabPosition(800, 12, 36, 0, 0), 1);
    EXPECT_EQ(to_list.kind, TabSpaceOrder::e_space);
    EXPECT_EQ(to_list.width, 1440 - 800);
}

// A stop chosen by the line (a positional tab's) takes its place among the tab characters' records, so a
// later pass over the line gives each tab the width the first pass gave it, in order.
TEST(LineTabStopsState, StopsChosenByTheLineAreRecordedInTurn) {
    SimpleParagraphStyle paragraph;
    paragraph.AddTab(LineTabAt(100, e_tab_left));
    LineTabState state;
    TabLine line;
    line.pen = 1000;
    line.available = 20000;
    line.end = 20000;
    ASSERT_EQ(HandleTabCharacter(state, paragraph, line, false, 0, 1).width, 3000);
    line.pen = 5000;
    const TabSpaceOrder positional = OrderTabAtStop(state, LineTabAt(250, e_tab_left), line, 2);
    ASSERT_EQ(positional.kind, TabSpaceOrder::e_space);
    EXPECT_EQ(positional.width, 5000);
    line.pen = 12000;
    ASSERT_EQ(OrderTabAtStop(state, LineTabAt(400, e_tab_right), line, 3).kind, TabSpaceOrder::e_deferred);
    EXPECT_EQ(FinishPendingTab(state, 1000, 8000, 0, 4).width, 4000 - 1000);
    ASSERT_EQ(state.recorded.size(), 3u);

    state.ResetLine();
    state.replay = true;
    line.pen = 0;
    EXPECT_EQ(HandleTabCharacter(state, paragraph, line, false, 0, 1).width, 3000);
    EXPECT_EQ(OrderTabAtStop(state, LineTabAt(250, e_tab_left), line, 2).width, 5000);
    const TabSpaceOrder right = OrderTabAtStop(state, LineTabAt(400, e_tab_right), line, 3);
    EXPECT_EQ(right.kind, TabSpaceOrder::e_space);
    EXPECT_EQ(right.width, 3000);
}

}  // namespace
}  // namespace kzr::Layout
