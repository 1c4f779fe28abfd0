// Section descriptions: lengths in 1/40 point, clamped page geometry, the
// property protocol, writing and the description a header or footer gets.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"

namespace kzr::Layout {
namespace {

// Writes a description through a JsonSerializer and returns the text, so a test can compare the
// whole output. Flags 0 leaves out values equal to their defaults and flags 1 writes them as well.
std::string SectionDescJson(const iSectionDescription& description, UInt32 flags) {
    JsonSerializer json(false, false, true);
    description.WriteProperties(json, flags);
    return json.GetJsonText().ToString();
}

TEST(SectionDescription, DefaultsAndContentSize) {
    SimpleSectionDescription d;
    EXPECT_DOUBLE_EQ(d.GetContentWidth(), 612.0);
    EXPECT_DOUBLE_EQ(d.GetContentHeight(), 792.0);
    EXPECT_EQ(d.GetFirstPageNumber(), kUnsetFirstPageNumber);
    EXPECT_EQ(d.GetChapterStyle(), -1);
    EXPECT_EQ(d.GetPageNumberFormat(), 1);
    // The arguments are left, top, right and bottom: 612 - 400 - 300 gives -88 and 792 - 10 - 20
    // gives 762. A negative content size is returned as it is, so code that uses it must expect
    // one.
    d.SetMargins(400, 10, 300, 20);
    EXPECT_DOUBLE_EQ(d.GetContentWidth(), -88.0);  // margins wider than the page
    EXPECT_DOUBLE_EQ(d.GetContentHeight(), 762.0);
}

TEST(SectionDescription, LengthsRoundToEvenFortieths) {
    SimpleSectionDescription d;
    // 0.0625 and 0.1875 are exact in binary, so times 40 they are true ties. Rounding halves up
    // would give 3 for the first.
    d.SetLeftMargin(0.0625);  // 2.5 -> 2
    EXPECT_EQ(d.GetMargins().m_left, 2);
    d.SetLeftMargin(0.1875);  // 7.5 -> 8
    EXPECT_EQ(d.GetMargins().m_left, 8);
    d.SetGridCharSpace(2.5);
    EXPECT_DOUBLE_EQ(d.GetGridCharSpace(), 2.5);
}

// Page sizes and margins from callers and property streams can be anything:
// they are kept within 0..Limits::kMaxPageLength so that the content size
// and everything computed from it stay finite and in range.
TEST(SectionDescription, ClampsNegativeAndHugePageGeometry) {
    // NaN fails every ordered comparison, so a clamp made of plain comparisons could let it
    // through. It has to end as 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double given;
        double kept;
    } cases[] = {{-10, 0}, {-inf, 0}, {nan, 0}, {1e12, Limits::kMaxPageLength}, {inf, Limits::kMaxPageLength},
                 {14400.5, Limits::kMaxPageLength}, {595.25, 595.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        SimpleSectionDescription d;
        d.SetPageSize(c.given, c.given);
        d.SetMargins(c.given, c.given, c.given, c.given);
        d.SetHeaderMargin(c.given);
        d.SetFooterMargin(c.given);
        EXPECT_DOUBLE_EQ(d.GetPageWidth(), c.kept);
        EXPECT_DOUBLE_EQ(d.GetPageHeight(), c.kept);
        EXPECT_DOUBLE_EQ(d.GetLeftMargin(), c.kept);
        EXPECT_DOUBLE_EQ(d.GetBottomMargin(), c.kept);
        EXPECT_DOUBLE_EQ(d.GetHeaderMargin(), c.kept);
        EXPECT_DOUBLE_EQ(d.GetFooterMargin(), c.kept);
        // Page width and both side margins hold the same kept length, so the result is c - c - c =
        // -c, for example -595.25. For a kept 0 the sign of zero makes no difference to the
        // comparison.
        EXPECT_DOUBLE_EQ(d.GetContentWidth(), -c.kept);
    }
    // The same through the property stream, margins included.
    SimpleSectionDescription d;
    // Stream values are already in fortieths: 4e9 stands for 100,000,000 points and does not fit a
    // signed 32-bit integer either, and -5000 stands for -125 points.
    const double huge = 4e9, negative = -5000;
    EXPECT_TRUE(d.SetProperty(SectionPropertyId::kPageWidth, PropertyValue::Number(huge), 0));
    EXPECT_TRUE(d.SetProperty(SectionPropertyId::kPageHeight, PropertyValue::Number(negative), 0));
    // The margins are a nested object with ids of their own: 11 is left, 12 top and 13 right.
    iSettableProperties* margins = d.GetPropertyTarget(SectionPropertyId::kMargin);
    ASSERT_NE(margins, nullptr);
    EXPECT_TRUE(margins->SetProperty(11, PropertyValue::Number(huge), 0));
    EXPECT_TRUE(margins->SetProperty(13, PropertyValue::Number(huge), 0));
    EXPECT_TRUE(margins->SetProperty(12, PropertyValue::Number(negative), 0));
    EXPECT_DOUBLE_EQ(d.GetPageWidth(), Limits::kMaxPageLength);
    EXPECT_DOUBLE_EQ(d.GetPageHeight(), 0);
    EXPECT_DOUBLE_EQ(d.GetLeftMargin(), Limits::kMaxPageLength);
    EXPECT_DOUBLE_EQ(d.GetTopMargin(), 0);
    // The limit minus two margins at the limit gives its negative, which also shows that id 13
    // reached the right margin.
    EXPECT_DOUBLE_EQ(d.GetContentWidth(), -Limits::kMaxPageLength);
}

TEST(SectionDescription, SetsPropertiesById) {
    SimpleSectionDescription d;
    // 24480 / 40 is 612 points. The page number 7.9 is cut to 7, not rounded to 8.
    const double width = 24480, first = 7.9, chapter = 3;
    EXPECT_TRUE(d.SetProperty(SectionPropertyId::kPageWidth, PropertyValue::Number(width), 0));
    EXPECT_DOUBLE_EQ(d.GetPageWidth(), 612.0);
    EXPECT_TRUE(d.SetProperty(SectionPropertyId::kFirstPageNumber, PropertyValue::Number(first), 0));
    EXPECT_EQ(d.GetFirstPageNumber(), 7);
    EXPECT_TRUE(d.SetProperty(SectionPropertyId::kChapterStyle, PropertyValue::Number(chapter), 0));
    EXPECT_EQ(d.GetChapterStyle(), 3);
    // True means that the id is known, not that the value was usable: the string reads as 0 and
    // replaces the 612 set before.
    EXPECT_TRUE(d.SetProperty(SectionPropertyId::kPageWidth, PropertyValue::String("wide"), 0));
    EXPECT_DOUBLE_EQ(d.GetPageWidth(), 0.0);  // not a number
    // The margin cannot be set as one number; its parts are set through GetPropertyTarget.
    EXPECT_FALSE(d.SetProperty(SectionPropertyId::kMargin, PropertyValue::Number(width), 0));
    EXPECT_FALSE(d.SetProperty(1, PropertyValue::Number(width), 0));
    // 189 is the page width, a plain number with no nested object to hand out.
    EXPECT_EQ(d.GetPropertyTarget(189), nullptr);
}

TEST(SectionDescription, ChapterStyleKeepsOnlyZeroToNine) {
    SimpleSectionDescription d;
    // Both values are ignored without an error, so the description keeps its initial -1.
    d.SetChapterStyle(10);
    d.SetChapterStyle(-2);
    EXPECT_EQ(d.GetChapterStyle(), -1);
    d.SetChapterStyle(9);
    EXPECT_EQ(d.GetChapterStyle(), 9);
    d.SetChapterStyle(-1);  // -1 is refused too once set
    EXPECT_EQ(d.GetChapterStyle(), 9);
}

TEST(SectionDescription, WritesWhatDiffersOrEverything) {
    SimpleSectionDescription d;
    EXPECT_EQ(SectionDescJson(d, 0), "{}");
    // 612 and 792 points are written as 24480 and 31680 fortieths. No key carries the page number
    // format, whose default is 1.
    EXPECT_EQ(SectionDescJson(d, 1),
              "{\"186\":{\"11\":0,\"12\":0,\"13\":0,\"14\":0},\"187\":0,\"188\":0,\"189\":24480,\"190\":31680,"
              "\"191\":-2147483648,\"192\":-1,\"193\":0}");
    d.SetPageWidth(595);
    d.SetTopMargin(1);
    d.SetSecondaryFlag(true);  // never written
    // Inside the nested margins, too, just the changed side is written: 1 point as 40. The width
    // is 595 * 40 = 23800.
    EXPECT_EQ(SectionDescJson(d, 0), "{\"186\":{\"12\":40},\"189\":23800}");
}

TEST(SectionDescription, CopiesCarryTheUnwrittenValues) {
    // The format, box, transform and secondary flag do not appear in the written properties, so a
    // copy made by writing and reading back would lose them.
    SimpleSectionDescription a;
    a.SetPageNumberFormat(4);
    a.SetSecondaryBox(PaddingX4(1, 2, 3, 4));
    a.SetTransform(Common::Matrix2D(2, 0, 0, 2, 5, 6));
    a.SetSecondaryFlag(true);
    a.SetChapterStyle(2);
    a.SetFirstPageNumber(5);
    // The cast picks the constructor that takes the interface instead of the class's own copy
    // constructor. CopyFrom is the second way to copy, and the loop holds both to the same values.
    SimpleSectionDescription b(static_cast<const iSectionDescription&>(a));
    SimpleSectionDescription c;
    c.CopyFrom(a);
    for (const SimpleSectionDescription* d : {&b, &c}) {
        EXPECT_EQ(d->GetPageNumberFormat(), 4);
        EXPECT_EQ(d->GetSecondaryBox(), PaddingX4(1, 2, 3, 4));
        EXPECT_DOUBLE_EQ(d->GetTransform().a, 2.0);
        EXPECT_TRUE(d->GetSecondaryFlag());
        EXPECT_EQ(d->GetChapterStyle(), 2);
        EXPECT_EQ(d->GetFirstPageNumber(), 5);
    }
}

TEST(PaginationOptions, Defaults) {
    SimplePaginationOptions o;
    EXPECT_EQ(o.GetTrackedChangesMode(), 2);
    EXPECT_EQ(o.GetOptionFloat(), 0.0f);
    EXPECT_FALSE(o.GetShowHiddenMarks());
    EXPECT_TRUE(o.GetLayoutFlag1());
    EXPECT_FALSE(o.GetLayoutFlag2());
    EXPECT_FALSE(o.GetLayoutFlag10());
    EXPECT_EQ(o.GetIntegerOption(), 720);
    EXPECT_FALSE(o.GetKeepPageParity());
    // Flag 1 starts set, unlike the other flags checked here, and this call turns it off.
    o.ClearLayoutFlag1();
    EXPECT_FALSE(o.GetLayoutFlag1());
}

}  // namespace
}  // namespace kzr::Layout
