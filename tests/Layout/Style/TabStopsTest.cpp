/*
 * Checks a single tab stop as a value: its setters, its conversion from loosely typed properties,
 * its JSON form, copying and equality, and then the sorting of an array of tabs. The fill string
 * gets the most care, since it must belong to the tab and not to whoever supplied it. Position,
 * alignment, list indent and fill are written to JSON and take part in conversion, whereas the
 * default stop flag is carried by copies but left out of equality.
 */
#include "Layout/Style/TabStops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Common/JsonSerializer.h"

namespace kzr::Layout {
namespace {

std::string TabStopsJson(const Tab& tab, UInt32 flags) {
    JsonSerializer json(false, true, true);
    tab.Serialize(json, flags);
    return json.GetJsonText().ToString();
}

TEST(TabStopsTest, FillStringOutlivesTheReadersBytes) {
    Tab tab;
    // On the heap, so that the source can be destroyed while the tab lives. The six x's written
    // later fit where the six dots were, so a borrowed view would see them.
    auto bytes = std::make_unique<std::string>("......");
    ASSERT_TRUE(tab.SetProperty(Tab::kFillStringId, PropertyValue::String(*bytes), 0));
    // The reader reuses and then frees its buffer; the tab keeps its own copy.
    bytes->assign("xxxxxx");
    bytes.reset();
    EXPECT_EQ(tab.GetFillString().ToString(), "......");

    // Copy construction and assignment must each give the new tab its own fill, or the change to
    // "-" below would show through.
    Tab copy(tab);
    Tab assigned;
    assigned = tab;
    tab.SetFillString("-");
    EXPECT_EQ(copy.GetFillString().ToString(), "......");
    EXPECT_EQ(assigned.GetFillString().ToString(), "......");
    // Setting a tab's fill from its own view keeps it.
    copy.SetFillString(copy.GetFillString());
    // The argument pointed into the tab's own storage, so a setter that released the old text
    // before copying the new would lose it.
    EXPECT_EQ(copy.GetFillString().ToString(), "......");
}

// The result of SetProperty tells whether the id is known, not whether the value fits: a value of
// the wrong kind still returns true and leaves 0, false or an empty fill.
TEST(TabStopsTest, SetPropertyConvertsEveryKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const bool yes = true;
    struct Case {
        const char* what;
        UInt16 id;
        PropertyValue value;
        bool taken;
        Int32 position, alignment;
        bool list_indent;
        const char* fill;
    };
    const double pos = 1440.9, neg = -20.7, huge = 1e300;
    const Case cases[] = {
        {"position truncates", Tab::kPositionId, PropertyValue::Number(pos), true, 1440, 1, false, ""},
        {"negative truncates toward zero", Tab::kPositionId, PropertyValue::Number(neg), true, -20, 1, false, ""},
        {"huge position is cut, not undefined", Tab::kPositionId, PropertyValue::Number(huge), true,
         -1, 1, false, ""},
        {"NaN position is 0", Tab::kPositionId, PropertyValue::Number(nan), true, 0, 1, false, ""},
        {"alignment from a string is 0", Tab::kAlignmentId, PropertyValue::String("3"), true, 0, 0, false, ""},
        {"list indent from a boolean", Tab::kIsListIndentTabId, PropertyValue::Bool(yes), true, 0, 1, true, ""},
        {"list indent from a number is false", Tab::kIsListIndentTabId, PropertyValue::Number(pos), true, 0, 1,
         false, ""},
        {"fill from a number is empty", Tab::kFillStringId, PropertyValue::Number(pos), true, 0, 1, false, ""},
        {"other ids are not taken", 3, PropertyValue::Number(pos), false, 0, 1, false, ""},
    };
    for (const Case& c : cases) {
        Tab tab;
        // Start away from the defaults so that a reset shows.
        if (c.id == Tab::kFillStringId) tab.SetFillString("..");
        // A new tab has alignment 1, so ending at 0 shows that the string was stored as 0 and not
        // skipped. Only the rows for this id start at 4, as the others expect the default.
        if (c.id == Tab::kAlignmentId) tab.SetAlignment(4);
        EXPECT_EQ(tab.SetProperty(c.id, c.value, 0), c.taken) << c.what;
        EXPECT_EQ(tab.GetPosition(), c.position) << c.what;
        EXPECT_EQ(tab.GetAlignment(), c.alignment) << c.what;
        EXPECT_EQ(tab.GetIsListIndentTab(), c.list_indent) << c.what;
        EXPECT_EQ(tab.GetFillString().ToString(), c.fill) << c.what;
    }
}

TEST(TabStopsTest, SerializeWritesDefaultsOnlyWhenAsked) {
    Tab tab;
    // Position is written even when it is 0; the other three appear only when they differ from
    // their defaults or when flag 0x1 is set.
    EXPECT_EQ(TabStopsJson(tab, 0), R"({"109":0})");
    EXPECT_EQ(TabStopsJson(tab, 0x1), R"({"108":"","109":0,"110":1,"111":false})");
    tab.SetFillString(".").SetPosition(720).SetAlignment(2).SetIsListIndentTab(true);
    EXPECT_EQ(TabStopsJson(tab, 0), R"({"108":".","109":720,"110":2,"111":true})");
}

TEST(TabStopsTest, EqualityIgnoresTheDefaultStopFlagAndCopyKeepsIt) {
    Tab a, b;
    a.SetPosition(100).SetFillString("-");
    b.SetPosition(100).SetFillString("-");
    b.SetIsDefaultStop(true);
    EXPECT_TRUE(a.Equals(b));
    Tab c;
    c.CopyFrom(b);
    EXPECT_TRUE(c.IsDefaultStop());
    b.SetFillString("--");
    EXPECT_FALSE(a.Equals(b));
    // The fill is restored first, so the list indent flag is the only difference left to make the
    // tabs unequal.
    b.SetFillString("-").SetIsListIndentTab(true);
    EXPECT_FALSE(a.Equals(b));
}

TEST(TabStopsTest, SortOrdersByPosition) {
    Tab tabs[3];
    tabs[0].SetPosition(2000);
    tabs[1].SetPosition(720);
    tabs[2].SetPosition(1440);
    SortTabsByPosition(tabs, 3);
    EXPECT_EQ(tabs[0].GetPosition(), 720);
    EXPECT_EQ(tabs[1].GetPosition(), 1440);
    EXPECT_EQ(tabs[2].GetPosition(), 2000);
}

}  // namespace
}  // namespace kzr::Layout
