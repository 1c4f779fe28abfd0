/*
 * Checks list styles from the template text of a level up to the growth of a style when an item
 * moves deeper. A template such as "{0}." is parsed into parts of a level reference and the text
 * after it; rendering turns the parts back into the template, and label building puts numbers in
 * place of the references. Levels are created on demand from 0 up to a fixed limit, and can also
 * be filled property by property from a stream. The later tests extend a style past its last
 * level, where new levels take their look from those already there, and then let a list item
 * trigger that growth in its list's style or in its override.
 */
#include "Layout/Style/SimpleListStyle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {
namespace {

// Shows parsed parts as one string, "(reference,'text')" per part, where -1 marks text with no
// number before it. "{0}." gives (0,'.').
std::string ListStyleParts(StringRef format) {
    std::vector<ListFormatPart> parts;
    ParseListFormat(format, parts);
    std::string out;
    for (const ListFormatPart& p : parts) out += "(" + std::to_string(p.m_level_reference) + ",'" + p.m_text + "')";
    return out;
}

// Writes a single level as JSON: options 0 leaves most defaults out, options 1 writes them as
// well.
std::string ListStyleJson(const iListStyle::iLevel& level, UInt32 options) {
    JsonSerializer json(false, true, true);
    InliningTreeSerializer tree(json);
    level.Serialize(tree, options);
    return json.GetJsonText().ToString();
}

TEST(SimpleListStyleTest, TemplatesParseIntoParts) {
    struct Case {
        const char* format;
        const char* parts;
    };
    // Braces around something that is no number end the parse: "A{1}B{y}C" keeps A and B and drops
    // the rest. A missing closing brace is tolerated. The large numbers must not wrap into range,
    // as 4294967296 would become 0 in 32 bits, and {-1} must stay text although -1 is also the
    // mark for a part without a number.
    const Case cases[] = {
        {"{0}.", "(0,'.')"},
        {"Chapter {0}-{1}", "(-1,'Chapter ')(0,'-')(1,'')"},
        {"{x}.", ""},
        {"A{1}B{y}C", "(-1,'A')(1,'B')"},
        {"{2", "(2,'')"},
        {"", ""},
        {"plain", "(-1,'plain')"},
        // References outside the levels stay text, whatever their spelling.
        {"{9}.", "(-1,'{9}.')"},
        {"{-1}x", "(-1,'{-1}x')"},
        {"{0}.{12}a{1}", "(0,'.{12}a')(1,'')"},
        {"{4294967296}", "(-1,'{4294967296}')"},
        {"{99999999999999999999}", "(-1,'{99999999999999999999}')"},
        {"{8}", "(8,'')"},
        // An empty number reads as 0, as the integer reader has it.
        {"{}.", "(0,'.')"},
    };
    for (const Case& c : cases) EXPECT_EQ(ListStyleParts(c.format), c.parts) << c.format;
}

TEST(SimpleListStyleTest, RenderingGivesTheTemplateBack) {
    // The members are text first, then reference, and the reference is rendered before its text:
    // -1 writes the text alone, 0 writes "{0}" followed by nothing.
    const ListFormatPart parts[] = {{"Chapter ", -1}, {"", 0}};
    EXPECT_EQ(RenderListFormat(parts, 2), "Chapter {0}");
    // A reference outside the levels, such as {9} or {-2}, is held as text and so comes back in
    // the same spelling.
    for (const char* format : {"{0}.{1}.", "({3})", "{9}.{0}", "x{-2}y"}) {
        SimpleListStyleLevel level(0);
        level.SetFormat(format);
        EXPECT_EQ(level.GetFormat(), format);
    }
}

TEST(SimpleListStyleTest, NewLevelDefaultsAndItsWrittenForm) {
    SimpleListStyle style;
    // Asking for level 2 of an empty style creates levels 0 and 1 along with it.
    const iListStyle::iLevel& level = style.GetOrCreateLevel(2);
    EXPECT_EQ(style.GetLevelCount(), 3u);
    EXPECT_EQ(level.GetLevelIndex(), 2);
    EXPECT_EQ(level.GetNumberingStart(), 1);
    EXPECT_EQ(level.GetRestartLevel(), 1);
    EXPECT_EQ(level.GetNumberFormat(), kListFormatDecimal);
    EXPECT_EQ(level.GetJustification(), 1);
    EXPECT_EQ(level.GetSeparator().ToString(), "\t");
    EXPECT_FALSE(level.IsOrdered());
    EXPECT_FALSE(level.GetLegalNumFormat());
    // Starts at a value other than 0 to show that the call sets the count even when there are no
    // parts to return.
    UInt32 count = 7;
    EXPECT_EQ(level.GetFormatParts(count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(level.GetLegacySpacing().m_present);
    EXPECT_TRUE(level.GetLabelParagraphStyle().IsEmpty());
    EXPECT_EQ(ListStyleJson(style.GetLevel(0), 0), R"({"134":""})");
    // Level 2 writes its restart level of 1 although nobody set it, while level 0 writes only its
    // template, empty as it is.
    EXPECT_EQ(ListStyleJson(level, 0), R"({"134":"","132":1})");
    const std::string all = ListStyleJson(level, 1);
    for (const char* entry : {R"("129":false)", R"("138":"\t")", R"("139":null)", R"("136":null)", R"("135":null)"})
        EXPECT_NE(all.find(entry), std::string::npos) << entry << " in " << all;
}

TEST(SimpleListStyleTest, LegacySpacingTravelsInLayoutUnits) {
    SimpleListStyleLevel level(0);
    level.SetLegacySpacing(true, 12.5, 0);
    // The stream holds forty units for one unit of the level: 12.5 is written as 500, and 501 read
    // back below gives 12.525.
    EXPECT_NE(ListStyleJson(level, 0).find(R"("139":{"140":500,"141":0})"), std::string::npos);
    const double units = 501;
    iSettableProperties* spacing = level.GetPropertyTarget(ListPropertyId::kLegacySpacing);
    ASSERT_NE(spacing, nullptr);
    EXPECT_TRUE(spacing->SetProperty(ListPropertyId::kSpace, PropertyValue::Number(units), 0));
    EXPECT_DOUBLE_EQ(level.GetLegacySpacing().m_space, 12.525);
    // Read into a level without it, the object makes the spacing present.
    SimpleListStyleLevel fresh(0);
    // Asking for the target is enough to make the spacing present, before any of its properties
    // arrive.
    ASSERT_NE(fresh.GetPropertyTarget(ListPropertyId::kLegacySpacing), nullptr);
    EXPECT_TRUE(fresh.GetLegacySpacing().m_present);
    // An empty value for the whole object takes the spacing away again.
    EXPECT_TRUE(fresh.SetProperty(ListPropertyId::kLegacySpacing, PropertyValue(), 0));
    EXPECT_FALSE(fresh.GetLegacySpacing().m_present);
    // The nested object knows only its own properties and refuses one that belongs to the level.
    EXPECT_FALSE(spacing->SetProperty(ListPropertyId::kSeparator, PropertyValue::Number(units), 0));
}

TEST(SimpleListStyleTest, LevelPropertiesByIdAndKind) {
    SimpleListStyleLevel level(1);
    const double three = 3, minus = -1;
    const bool yes = true;
    EXPECT_TRUE(level.SetProperty(ListPropertyId::kOrdered, PropertyValue::Bool(yes), 0));
    EXPECT_TRUE(level.SetProperty(ListPropertyId::kNumberFormat, PropertyValue::Number(three), 0));
    EXPECT_TRUE(level.SetProperty(ListPropertyId::kRestartLevel, PropertyValue::Number(minus), 0));
    EXPECT_TRUE(level.SetProperty(ListPropertyId::kFormat, PropertyValue::String("{0}.{1}"), 0));
    // A number is no text for the separator: the property is handled, but the default tab gives
    // way to an empty separator.
    EXPECT_TRUE(level.SetProperty(ListPropertyId::kSeparator, PropertyValue::Number(three), 0));
    EXPECT_TRUE(level.IsOrdered());
    EXPECT_EQ(level.GetNumberFormat(), kListFormatUpperRoman);
    EXPECT_EQ(level.GetRestartLevel(), -1);
    EXPECT_EQ(level.GetFormat(), "{0}.{1}");
    EXPECT_EQ(level.GetSeparator().ToString(), "");
    // An identifier the level doesn't know is refused, unlike a known one with a value of the
    // wrong kind.
    EXPECT_FALSE(level.SetProperty(3, PropertyValue::Number(three), 0));
    // The separator set from its own view stays.
    level.SetSeparator("--");
    level.SetSeparator(level.GetSeparator());
    EXPECT_EQ(level.GetSeparator().ToString(), "--");
}

TEST(SimpleListStyleTest, LevelsStopAtTheLastLevelTheCountersKnow) {
    SimpleListStyle style;
    // Level indexes end one below the limit. The failed request must leave no levels behind.
    EXPECT_THROW(style.GetOrCreateLevel(Limits::kMaxListLevels), LayoutException);
    EXPECT_EQ(style.GetLevelCount(), 0u);
    // Access by property answers null for an index out of range where GetOrCreateLevel throws; a
    // valid index creates the missing levels, so 4 leaves five of them.
    EXPECT_EQ(style.GetSubProperties(ListPropertyId::kLevels, 1000000), nullptr);
    EXPECT_EQ(style.GetSubProperties(ListPropertyId::kLevels, -1), nullptr);
    EXPECT_NE(style.GetSubProperties(ListPropertyId::kLevels, 4), nullptr);
    EXPECT_EQ(style.GetLevelCount(), 5u);
    // GetLevel does not create: with five levels, index 5 is an error.
    EXPECT_THROW(style.GetLevel(5), LayoutAssertException);
    // A stream's "Levels" elements arrive in order.
    for (UInt32 i = 5; i < Limits::kMaxListLevels; ++i)
        EXPECT_NE(style.GetPropertyTarget(ListPropertyId::kLevels), nullptr);
    // The calls above appended one level apiece up to the limit, so the next request has no level
    // left to give.
    EXPECT_EQ(style.GetPropertyTarget(ListPropertyId::kLevels), nullptr);
}

TEST(SimpleListStyleTest, LabelsUseEachLevelsFormat) {
    SimpleListStyle style;
    for (UInt32 i = 0; i < 3; ++i) style.GetOrCreateLevel(i);
    style.GetLevel(0).SetNumberFormat(kListFormatDecimalZero);
    style.GetLevel(1).SetNumberFormat(kListFormatDecimalDoubleZero);
    style.GetLevel(2).SetFormat("{0}.{1}.{2}){9}");
    // The numbers belong to levels 0, 1 and 2. Padding follows the level a number comes from, so 3
    // becomes 03 and 4 becomes 004, while {9} was parsed as text and shows as it stands.
    const Int32 numbers[Limits::kMaxListLevels] = {3, 4, -5};
    EXPECT_EQ(BuildListLabel(style, 2, numbers, Limits::kMaxListLevels, RenderListNumberDecimal), "03.004.-5){9}");
    // Legal numbering on the level being labelled turns 004 into 4 but leaves the single-zero form
    // 03 as it is.
    style.GetLevel(2).SetLegalNumFormat(true);
    EXPECT_EQ(BuildListLabel(style, 2, numbers, Limits::kMaxListLevels, RenderListNumberDecimal), "03.4.-5){9}");
    // Fewer numbers than references: the missing ones show nothing.
    EXPECT_EQ(BuildListLabel(style, 2, numbers, 1, RenderListNumberDecimal), "03..){9}");
    // A level the style doesn't have gives an empty label, not an exception.
    EXPECT_EQ(BuildListLabel(style, 7, numbers, 3, RenderListNumberDecimal), "");
    const std::string long_text(5000, 'x');
    style.GetLevel(1).SetFormat(StringRef(long_text));
    // Text longer than the limit is cut to exactly the limit, which is possible here because each
    // character is one byte.
    EXPECT_EQ(BuildListLabel(style, 1, numbers, 3, RenderListNumberDecimal).size(), Limits::kMaxLabelLength);
}

TEST(SimpleListStyleTest, CopyTakesEveryLevel) {
    SimpleListStyle a, b;
    a.GetOrCreateLevel(1).SetFormat("{0}-{1}");
    a.GetLevel(0).SetOrdered(true);
    // The target starts with five levels and must end with two: copying replaces the levels and
    // doesn't merge them.
    b.GetOrCreateLevel(4);
    b.CopyFrom(a);
    ASSERT_EQ(b.GetLevelCount(), 2u);
    EXPECT_EQ(b.GetLevel(1).GetFormat(), "{0}-{1}");
    EXPECT_TRUE(b.GetLevel(0).IsOrdered());
}

class ListStyleGrowthTest : public ::testing::Test {
protected:
    // Hands a local style to the manager and returns the handle, through which the tests read the
    // indent after the local one is gone.
    StyleHandle LabelStyle(double start_indent) {
        SimpleParagraphStyle source;
        source.SetStartIndent(start_indent);
        return m_manager.AddParagraphStyle(source);
    }
    // Returns -1 if the level has no label style, a value the indents expected here don't take.
    double IndentOf(const iListStyle& style, UInt32 level) {
        const iParagraphStyle* p = style.GetLevel(level).GetLabelParagraphStyle().ParagraphStyle();
        return p ? p->GetStartIndent() : -1;
    }
    FrugalStyleManager m_manager;
};

TEST_F(ListStyleGrowthTest, DeeperLevelsRepeatTheirTemplates) {
    SimpleListStyle style;
    // Three templates with indents 18, 36 and 54; the middle one is a bullet and the outer two are
    // numbered.
    for (UInt32 i = 0; i < 3; ++i) {
        iListStyle::iLevel& level = style.GetOrCreateLevel(i);
        level.SetOrdered(i != 1);
        level.SetNumberFormat(static_cast<UInt8>(i + 1));
        level.SetFormat(i == 1 ? "\xE2\x80\xA2" : (i == 0 ? "{0}." : "{2}."));
        level.SetLabelParagraphStyle(LabelStyle(18.0 * (i + 1)));
    }
    ExtendListStyle(style, 5);
    ASSERT_EQ(style.GetLevelCount(), 6u);
    // New level l follows template l % 3, so levels 3, 4 and 5 repeat 0, 1 and 2 in number format.
    // Indents don't repeat: they grow by 36 from the last template, giving 90, 126 and 162.
    for (UInt32 l = 3; l <= 5; ++l) {
        EXPECT_EQ(style.GetLevel(l).GetNumberFormat(), style.GetLevel(l % 3).GetNumberFormat()) << l;
        EXPECT_EQ(style.GetLevel(l).GetRestartLevel(), static_cast<Int32>(l) - 1) << l;
        EXPECT_EQ(IndentOf(style, l), IndentOf(style, 2) + 36.0 * (l - 2)) << l;
    }
    EXPECT_EQ(style.GetLevel(4).GetFormat(), "\xE2\x80\xA2");  // the bullet of template 1
    // Ordered templates take the parts of the level before.
    EXPECT_EQ(style.GetLevel(3).GetFormat(), "{3}.");
    // A style that already reaches the requested level is left as it is, not shortened.
    ExtendListStyle(style, 2);
    EXPECT_EQ(style.GetLevelCount(), 6u);
    EXPECT_THROW(ExtendListStyle(style, Limits::kMaxListLevels), LayoutException);
}

TEST_F(ListStyleGrowthTest, MultiLevelNumbersGainALevel) {
    SimpleListStyle style;
    style.GetOrCreateLevel(0).SetFormat("{0}.");
    iListStyle::iLevel& second = style.GetOrCreateLevel(1);
    second.SetOrdered(true);
    second.SetFormat("{0}.{1})");
    ExtendListStyle(style, 2);
    // A template with several references keeps them and gains one for the new level, with the text
    // of the last part repeated: the parts "{0}." and "{1})" are followed by "{2})".
    EXPECT_EQ(style.GetLevel(2).GetFormat(), "{0}.{1}){2})");
    // Default levels carry no label style: the new one has none either.
    EXPECT_TRUE(style.GetLevel(2).GetLabelParagraphStyle().IsEmpty());
}

TEST_F(ListStyleGrowthTest, SingleBulletGrowsFromAnEmptyStyle) {
    SimpleListStyle style;
    // With no level to copy from, extending to 0 creates a plain first level.
    ExtendListStyle(style, 0);
    EXPECT_EQ(style.GetLevelCount(), 1u);
    style.GetLevel(0).SetFormat("-");
    style.GetLevel(0).SetLabelParagraphStyle(LabelStyle(0));
    // A lone level is the template for all that follow: its text repeats, and the indent grows
    // from 0 to 36 and 72.
    ExtendListStyle(style, 2);
    EXPECT_EQ(style.GetLevel(1).GetFormat(), "-");
    EXPECT_EQ(style.GetLevel(2).GetFormat(), "-");
    EXPECT_EQ(IndentOf(style, 1), 36.0);
    EXPECT_EQ(IndentOf(style, 2), 72.0);
}

// A minimal list that holds a style and counts how often it is marked dirty, so an item can be
// tested without a list manager.
class ListStyleItemList : public iList {
public:
    explicit ListStyleItemList(StyleHandle style) : m_style(std::move(style)) {}
    Int32 GetId() const override { return 1; }
    const StyleHandle& GetListStyleHandle() const override { return m_style; }
    void MarkDirty() override { ++m_dirty_marks; }
    StyleHandle m_style;
    int m_dirty_marks = 0;
};

TEST_F(ListStyleGrowthTest, MovingAnItemGrowsItsListsStyle) {
    ListStyleItemList list(m_manager.NewListStyle());
    iListStyle& style = *list.GetListStyleHandle().ListStyle();
    style.GetOrCreateLevel(0).SetFormat("*");
    SimpleListItemInfo item(&list);
    // A cached label style is planted on the item so that the test can see when a move drops it.
    item.CachedLabelStyle(2) = m_manager.NewTextStyle();
    // Moving to the level the item already has does nothing: the list isn't marked and the cache
    // stays.
    item.SetIndentationLevel(0);
    EXPECT_EQ(list.m_dirty_marks, 0);
    EXPECT_FALSE(item.CachedLabelStyle(2).IsEmpty());
    // The style has one level, so moving to level 3 adds three more, which repeat the bullet. The
    // move also marks the list once and empties the item's cache.
    item.SetIndentationLevel(3);
    EXPECT_EQ(style.GetLevelCount(), 4u);
    EXPECT_EQ(style.GetLevel(3).GetFormat(), "*");
    EXPECT_EQ(list.m_dirty_marks, 1);
    EXPECT_TRUE(item.CachedLabelStyle(2).IsEmpty());
    EXPECT_THROW(item.SetIndentationLevel(-1), LayoutException);
    EXPECT_THROW(item.SetIndentationLevel(1 << 30), LayoutException);
    // A refused level, negative or far too large, leaves the item where it was.
    EXPECT_EQ(item.GetIndentationLevel(), 3);
    // An override takes the place of the list's style.
    StyleHandle other = m_manager.NewListStyle();
    item.SetListStyleOverride(other);
    // Only the override grows, from no levels to the two that level 1 needs; the list's own style
    // keeps its four.
    item.SetIndentationLevel(1);
    EXPECT_EQ(other.ListStyle()->GetLevelCount(), 2u);
    EXPECT_EQ(style.GetLevelCount(), 4u);
}

}  // namespace
}  // namespace kzr::Layout
