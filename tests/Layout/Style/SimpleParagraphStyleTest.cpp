/*
 * Checks a paragraph style through its public calls: conversion of lengths, setting by property
 * id, copying, tab stops, borders, hashing, JSON output and the choice between spacing forms. Each
 * test builds its own styles, so no state passes between tests. Lengths go in and out as points
 * but are held as whole 1/40 pt units, so a default interval of 36 puts stops at multiples of
 * 1440. Tabs reach a style through AddTab, which sorts them, or element by element through
 * GetSubProperties, which keeps the order of arrival.
 */
#include "Layout/Style/SimpleParagraphStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/TreeSerializer.h"

namespace kzr::Layout {
namespace {

using namespace ParagraphPropertyId;

std::string ParagraphStyleJson(const SimpleParagraphStyle& style, UInt32 flags) {
    JsonSerializer json(false, true, true);
    InliningTreeSerializer tree(json);
    style.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

// The position is in 1/40 pt units, so 720 stands for 18 pt.
Tab ParagraphStyleTab(Int32 position, Int32 alignment = 1, const char* fill = "") {
    Tab tab;
    tab.SetPosition(position).SetAlignment(alignment).SetFillString(fill);
    return tab;
}

TEST(SimpleParagraphStyleTest, NewStyleHasTheDocumentedDefaults) {
    const SimpleParagraphStyle s;
    EXPECT_TRUE(s.GetAdjustRightIndent());
    EXPECT_EQ(s.GetOrphanLineLimit(), 2u);
    EXPECT_EQ(s.GetWidowLineLimit(), 2u);
    EXPECT_EQ(s.GetLineHeightMode(), 1);
    EXPECT_EQ(s.GetLineHeightMultiple(), 1.0);
    EXPECT_EQ(s.GetDefaultTabStop(), 36.0);
    EXPECT_EQ(s.GetOutlineLevel(), -1);
    EXPECT_EQ(s.GetJustification(), 1);
    EXPECT_EQ(s.GetStackingDirection(), 3);
    EXPECT_EQ(s.GetLineBreakingRule(), 1);
    EXPECT_FALSE(s.HasBorders());
    EXPECT_EQ(s.GetTabStops().m_count, 0u);
    EXPECT_EQ(s.GetTabStops().m_tabs, nullptr);
    EXPECT_EQ(s.GetParagraphFlags(), SimpleParagraphStyle::kAdjustRightIndentFlag);
    EXPECT_FALSE(s.GetSpaceBeforeAuto());
    EXPECT_EQ(s.GetSpaceAfterLines(), 0u);
}

// Lengths kept in 1/40 pt: rounded, and saturated rather than overflowed.
TEST(SimpleParagraphStyleTest, LengthsInLayoutUnitsRoundAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double max_points = std::numeric_limits<Int32>::max() * 0.025;
    const double min_points = std::numeric_limits<Int32>::min() * 0.025;
    struct Case {
        double in, out;
    };
    // 10.01 pt is 400.4 units and settles at 400, or 10.0 pt. Halves go to the even unit: 0.0125
    // pt is 0.5 units and becomes 0, while 0.0375 pt is 1.5 units and becomes 2, read back as
    // 0.05.
    const Case cases[] = {
        {10.01, 10.0}, {0.0125, 0.0}, {0.0375, 0.05}, {-7.5, -7.5}, {1e12, max_points},
        {-1e12, min_points}, {inf, max_points}, {-inf, min_points}, {nan, 0.0},
    };
    for (const Case& c : cases) {
        SimpleParagraphStyle s;
        s.SetDefaultTabStop(c.in);
        EXPECT_EQ(s.GetDefaultTabStop(), c.out) << c.in;
        s.SetLineHeightExactly(c.in);
        EXPECT_EQ(s.GetLineHeight(), c.out) << c.in;
    }
}

// Both getters answer from the one stored height, and the mode tells which meaning holds. The last
// setter decides both: after 14 at least and then 9 exactly, the at-least getter answers 9 and the
// mode has gone from 2 to 3.
TEST(SimpleParagraphStyleTest, LineHeightSettersShareOneValueAndSetTheMode) {
    SimpleParagraphStyle s;
    s.SetLineHeightAtLeast(14);
    EXPECT_EQ(s.GetLineHeightExactly(), 14.0);
    EXPECT_EQ(s.GetLineHeightMode(), 2);
    s.SetLineHeightExactly(9);
    EXPECT_EQ(s.GetLineHeightAtLeast(), 9.0);
    EXPECT_EQ(s.GetLineHeightMode(), 3);
}

TEST(SimpleParagraphStyleTest, EmptyFaceIsRefusedAndTheOldFaceKept) {
    SimpleParagraphStyle s;
    s.SetFontFace("Serif");
    try {
        s.SetFontFace("");
        FAIL() << "an empty face was taken";
    } catch (const LayoutAssertException& e) {
        EXPECT_NE(std::string(e.what()).find("face.size() != 0"), std::string::npos);
    }
    EXPECT_EQ(s.GetFontFace().ToString(), "Serif");
}

TEST(SimpleParagraphStyleTest, GivenFlagsAnswerOnlyOnceSet) {
    SimpleParagraphStyle s;
    // A given zero still counts as given: the value reads 0, but the flag word no longer matches
    // that of a new style.
    s.SetSpaceBeforePercent(0);
    EXPECT_EQ(s.GetSpaceBeforePercent(), 0.0);
    EXPECT_NE(s.GetParagraphFlags(), SimpleParagraphStyle().GetParagraphFlags());
    s.SetSpaceAfterLines(150).SetSpaceAfterAuto(true);
    EXPECT_EQ(s.GetSpaceAfterLines(), 150u);
    EXPECT_TRUE(s.GetSpaceAfterAuto());
}

TEST(SimpleParagraphStyleTest, SetPropertyConvertsByKind) {
    const bool yes = true;
    const double twelve = 12, one = 1, minus_one = -1, big = 300, huge = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SimpleParagraphStyle s;
    EXPECT_TRUE(s.SetProperty(kLineHeightExactly, PropertyValue::Number(twelve), 0));
    EXPECT_EQ(s.GetLineHeight(), 12.0);
    EXPECT_EQ(s.GetLineHeightMode(), 3);
    // A number is not a boolean.
    EXPECT_TRUE(s.SetProperty(kKeepWithNext, PropertyValue::Number(one), 0));
    EXPECT_FALSE(s.GetKeepWithNext());
    EXPECT_TRUE(s.SetProperty(kKeepWithNext, PropertyValue::Bool(yes), 0));
    EXPECT_TRUE(s.GetKeepWithNext());
    // Not taken back by id.
    EXPECT_FALSE(s.SetProperty(kAdjustRightIndent, PropertyValue::Bool(yes), 0));
    EXPECT_FALSE(s.SetProperty(kExcelLineAngle, PropertyValue::Number(twelve), 0));
    EXPECT_EQ(s.GetLineAngle(), 0);
    // Integers are truncated and cut to their width; no input is undefined.
    EXPECT_TRUE(s.SetProperty(kSpaceBeforeLines, PropertyValue::Number(minus_one), 0));
    // The count is unsigned, so -1 wraps to 0xFFFFFFFF and is not clamped to 0.
    EXPECT_EQ(s.GetSpaceBeforeLines(), 0xFFFFFFFFu);
    EXPECT_TRUE(s.SetProperty(kJustification, PropertyValue::Number(big), 0));
    // One byte is kept: 300 is 256 + 44, so 44 is stored.
    EXPECT_EQ(s.GetJustification(), 300 & 0xFF);
    EXPECT_TRUE(s.SetProperty(kOutlineLevel, PropertyValue::Number(nan), 0));
    // A new style has -1 here, so the 0 shows that NaN is converted and stored, not skipped.
    EXPECT_EQ(s.GetOutlineLevel(), 0);
    EXPECT_TRUE(s.SetProperty(kBackground, PropertyValue::Number(huge), 0));
    EXPECT_EQ(s.GetBackground(), 0xFFFFFFFFu);
    EXPECT_TRUE(s.SetProperty(kStartIndent, PropertyValue::String("5"), 0));
    EXPECT_EQ(s.GetStartIndent(), 0.0);
    // An empty value is taken and changes nothing here.
    EXPECT_TRUE(s.SetProperty(kJustification, PropertyValue(), 0));
    EXPECT_EQ(s.GetJustification(), 300 & 0xFF);
    EXPECT_TRUE(s.SetProperty(kTabStops, PropertyValue::Number(one), 0));
    EXPECT_FALSE(s.SetProperty(180, PropertyValue::Number(one), 0));
}

TEST(SimpleParagraphStyleTest, CopyKeepsSpacingFormsTheSourceLacks) {
    SimpleParagraphStyle target, source;
    // The text copy needs a face.
    source.SetFontFace("Serif");
    // The two fields follow different rules: justification is overwritten even by the source's
    // default of 1, while the 6 pt of space survives because the source has no such value set.
    target.SetSpaceAfter(6).SetJustification(3);
    target.CopyFrom(source);
    EXPECT_EQ(target.GetSpaceAfter(), 6.0);
    EXPECT_EQ(target.GetJustification(), 1);
    source.SetSpaceAfterPercent(50).SetLineHeightAtLeast(20).AddTab(ParagraphStyleTab(720));
    target.CopyFrom(source);
    EXPECT_EQ(target.GetSpaceAfterPercent(), 50.0);
    EXPECT_EQ(target.GetLineHeightMode(), 2);
    EXPECT_EQ(target.GetTabStops().m_count, 1u);
    // This copy does not leave the old spacing and tabs in place: the 6 pt and the tab the target
    // held are gone afterwards, although the source still has a tab.
    target.CopyWithoutSpacingAndTabs(source);
    EXPECT_EQ(target.GetSpaceAfter(), 0.0);
    EXPECT_EQ(target.GetTabStops().m_count, 0u);
    EXPECT_TRUE(target.SameValues(static_cast<const iParagraphStyle&>(target)));
}

TEST(SimpleParagraphStyleTest, NextTabStopUsesTheListThenTheDefaultInterval) {
    SimpleParagraphStyle none;
    SimpleParagraphStyle two;
    two.AddTab(ParagraphStyleTab(2000)).AddTab(ParagraphStyleTab(720));
    SimpleParagraphStyle no_interval;
    no_interval.SetDefaultTabStop(0);
    struct Case {
        const SimpleParagraphStyle* style;
        Int32 at, expect;
        bool made;
    };
    // The next stop lies strictly after the position, so 1440 gives 2880. Default stops are
    // multiples of the interval counted from zero, not from the last listed tab: past 2000 comes
    // 2880, not 3440. Negative positions need rounding down, as -1500 must give -1440 and -100
    // must give 0. With no interval the position itself comes back, and at the Int32 maximum the
    // sum must not wrap.
    const Case cases[] = {
        {&none, 0, 1440, true},           {&none, 1440, 2880, true},     {&none, -100, 0, true},
        {&none, -1500, -1440, true},      {&two, 0, 720, false},         {&two, 720, 2000, false},
        {&two, 2000, 2880, true},         {&no_interval, 77, 77, true},
        {&none, std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::max(), true},
    };
    for (const Case& c : cases) {
        const Tab t = c.style->NextTabStop(c.at);
        EXPECT_EQ(t.GetPosition(), c.expect) << c.at;
        EXPECT_EQ(t.IsDefaultStop(), c.made) << c.at;
    }
}

TEST(SimpleParagraphStyleTest, TabListStaysOrderedAndAddReplacesOnlyTheAlignment) {
    SimpleParagraphStyle s;
    s.AddTab(ParagraphStyleTab(2880)).AddTab(ParagraphStyleTab(1440, 1, ".")).AddTab(ParagraphStyleTab(4320));
    s.AddTab(ParagraphStyleTab(1440, 2, "-"));
    const TabStopsView tabs = s.GetTabStops();
    ASSERT_EQ(tabs.m_count, 3u);
    EXPECT_EQ(tabs.m_tabs[0].GetPosition(), 1440);
    EXPECT_EQ(tabs.m_tabs[0].GetAlignment(), 2);
    EXPECT_EQ(tabs.m_tabs[0].GetFillString().ToString(), ".");
    EXPECT_EQ(tabs.m_tabs[1].GetPosition(), 2880);
    EXPECT_EQ(tabs.m_tabs[2].GetPosition(), 4320);
    // Setting the list from its own view keeps it.
    s.SetTabStops(s.GetTabStops());
    // The view refers to the style's own storage, so the setter must not drop the old list before
    // it has read the new one.
    EXPECT_EQ(s.GetTabStops().m_count, 3u);
}

TEST(SimpleParagraphStyleTest, ReadingTabsByElementReplacesTheList) {
    SimpleParagraphStyle s;
    s.AddTab(ParagraphStyleTab(99));
    const double positions[] = {2000, 720, 1440};
    // Index 0 starts a new list and the higher ones append. That drops the tab at 99 in the first
    // round and keeps the count at 3, not 6, in the second.
    for (int round = 0; round < 2; ++round) {
        for (Int32 i = 0; i < 3; ++i) {
            iSettableProperties* tab = s.GetSubProperties(kTabStops, i);
            ASSERT_NE(tab, nullptr);
            tab->SetProperty(Tab::kPositionId, PropertyValue::Number(positions[i]), 0);
        }
        const TabStopsView tabs = s.GetTabStops();
        ASSERT_EQ(tabs.m_count, 3u);
        // In the order in which they arrived.
        EXPECT_EQ(tabs.m_tabs[0].GetPosition(), 2000);
        EXPECT_EQ(tabs.m_tabs[2].GetPosition(), 1440);
    }
}

TEST(SimpleParagraphStyleTest, TabListIsBounded) {
    SimpleParagraphStyle s;
    for (UInt32 i = 0; i < Limits::kMaxTabStops; ++i) ASSERT_NE(s.GetSubProperties(kTabStops, -1), nullptr);
    EXPECT_EQ(s.GetSubProperties(kTabStops, -1), nullptr);
    EXPECT_THROW(s.AppendTab(), LayoutException);
    EXPECT_THROW(s.AddTab(ParagraphStyleTab(1 << 30)), LayoutException);
    EXPECT_EQ(s.GetTabStops().m_count, Limits::kMaxTabStops);
    // Index 0 works even on a full list because it clears the list first, which leaves just the
    // one new tab.
    EXPECT_NE(s.GetSubProperties(kTabStops, 0), nullptr);
    EXPECT_EQ(s.GetTabStops().m_count, 1u);
}

TEST(SimpleParagraphStyleTest, BordersTakePartInEquality) {
    SimpleParagraphStyle a, b;
    EXPECT_TRUE(a.Equals(static_cast<const iParagraphStyle&>(b)));
    // Asking for writable borders creates them, and a style with untouched borders already differs
    // from one that has none.
    a.GetBordersForWrite();
    EXPECT_FALSE(a.Equals(static_cast<const iParagraphStyle&>(b)));
    b.SetBorders(a.GetBorders());
    EXPECT_TRUE(a.Equals(static_cast<const iParagraphStyle&>(b)));
    b.SetKeepLinesTogether(true);
    EXPECT_FALSE(a.SameValues(static_cast<const iParagraphStyle&>(b)));
}

TEST(SimpleParagraphStyleTest, HashIgnoresTheDefaultStopFlagButNotTheFill) {
    SimpleParagraphStyle a, b;
    Tab flagged = ParagraphStyleTab(720, 1, ".");
    flagged.SetIsDefaultStop(true);
    a.AddTab(ParagraphStyleTab(720, 1, "."));
    b.AddTab(flagged);
    EXPECT_EQ(a.GetHash(), b.GetHash());
    SimpleParagraphStyle c;
    c.AddTab(ParagraphStyleTab(720, 1, "-"));
    EXPECT_NE(a.GetHash(), c.GetHash());
    c.SetName("Other");
    SimpleParagraphStyle d;
    d.AddTab(ParagraphStyleTab(720, 1, "-"));
    EXPECT_EQ(c.GetHash(), d.GetHash());
}

TEST(SimpleParagraphStyleTest, WritesEveryParagraphEntryAndTheTabs) {
    SimpleParagraphStyle s;
    s.SetJustification(4).AddTab(ParagraphStyleTab(720, 2, "."));
    const std::string json = ParagraphStyleJson(s, 0);
    // Units differ within the output: the default interval under 85 is in points, while the tab
    // position under 109 stays in 1/40 pt units. Values still at their defaults, such as 36 and
    // -1, are written too.
    for (const char* entry : {R"("73":4)", R"("85":36)", R"("92":[{"108":".","109":720,"110":2}])",
                              R"("99":true)", R"("98":2)", R"("71":-1)"})
        EXPECT_NE(json.find(entry), std::string::npos) << entry << " in " << json;
    EXPECT_EQ(json.find(R"("81")"), std::string::npos) << json;
    s.GetBordersForWrite();
    EXPECT_NE(ParagraphStyleJson(s, 0).find(R"("81":{)"), std::string::npos);
}

// Each form is set on top of the earlier ones, so the test climbs the ranking from the bottom:
// fixed, percent, lines, auto. Results are in 1/40 pt units, so a fixed 6 pt gives 240.
TEST(SimpleParagraphStyleTest, EffectiveSpacingPicksTheFirstGivenForm) {
    SimpleParagraphStyle s;
    s.SetSpaceAfter(6);
    EXPECT_EQ(s.GetEffectiveSpaceAfter(12), 240u);
    s.SetSpaceAfterPercent(100);
    EXPECT_EQ(s.GetEffectiveSpaceAfter(10), 48u);
    s.SetSpaceAfterLines(50);
    // Lines count in hundredths: 50 is half a line, and half of 12 pt is 6 pt, or 240 units.
    EXPECT_EQ(s.GetEffectiveSpaceAfter(12), 240u);
    s.SetSpaceAfterAuto(true);
    EXPECT_EQ(s.GetEffectiveSpaceAfter(12), 480u);
    s.SetSpaceBeforeAuto(true);
    // Auto does not simply follow the argument: 12 gave 480, the full 12 pt, but 30 gives 560,
    // which is 14 pt, not 1200.
    EXPECT_EQ(s.GetEffectiveSpaceBefore(30), 560u);
    s.SetFontSize(10);
    s.SetTextIndent(5);
    EXPECT_EQ(s.GetEffectiveTextIndent(), 5.0);
    s.SetTextIndentChar(2);
    // The character form outranks the fixed indent and scales with the font size: 2 characters at
    // 10 pt make 20 pt, in place of the 5 pt set before.
    EXPECT_EQ(s.GetEffectiveTextIndent(), 20.0);
}

}  // namespace
}  // namespace kzr::Layout
