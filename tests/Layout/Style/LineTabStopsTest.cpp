#include "Layout/Style/LineTabStops.h"

#include <gtest/gtest.h>

#include <limits>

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
    };
    for (const Case& c : cases) EXPECT_EQ(FinishedTabSpace(c.tab), c.space) << c.name;
}

}  // namespace
}  // namespace kzr::Layout
