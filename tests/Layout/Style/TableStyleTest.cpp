// Table styles: presence bits, resolution through base styles, properties,
// copying and resetting.
#include "Layout/Style/TableStyle.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/JsonSerializer.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/BorderTestHandlers.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {
namespace {

std::string TableStyleJson(const iTableStyle& style, UInt32 flags) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    style.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

// The colour is fixed, so the tests tell one border from another by thickness alone.
SimpleBorder TableStyleBorder(Int32 thickness) {
    SimpleBorder b;
    b.SetThickness(thickness).SetColor(0xFF000000u);
    return b;
}

TEST(TableStyleTest, NewStyleHasNothingAndAnswersDefaults) {
    SimpleTableStyle style;
    EXPECT_FALSE(style.HasAnyValue());
    for (UInt8 side = 0; side < 4; ++side) EXPECT_EQ(style.GetOuterBorder(side), nullptr);
    EXPECT_EQ(style.GetInsideBorder(0), nullptr);
    EXPECT_EQ(style.GetInsideBorder(1), nullptr);
    EXPECT_EQ(style.GetCellSpacing(), 0.0);
    EXPECT_EQ(style.GetIndent(), 0.0);
    EXPECT_EQ(style.GetHorizontalJustification(), 1);
    // The outer border object 81 is written even when empty. Flag 1 adds the unset entries as
    // null, and the base name as an empty string.
    EXPECT_EQ(TableStyleJson(style, 0), "{\"81\":{}}");
    EXPECT_EQ(TableStyleJson(style, 1),
              "{\"81\":{\"11\":null,\"12\":null,\"13\":null,\"14\":null},\"82\":null,\"83\":null,\"9\":\"\","
              "\"84\":null,\"141\":null,\"74\":null}");
    // Asking for write access to the whole box marks all four sides as set, even though no value
    // is written.
    style.GetBordersForWrite();
    EXPECT_EQ(style.PresenceBits(), 0xFu);
    EXPECT_TRUE(style.HasAnyValue());
}

// Bits do not follow the side numbers: side 1 has bit 0x4 and side 2 has 0x2. A number out of
// range, such as 7, is treated as side 0. Each row takes a new style because write access adds
// bits and would mix the rows.
TEST(TableStyleTest, PresenceBitsBySideAndNumber) {
    const struct {
        UInt8 side;
        UInt32 bit;
    } sides[] = {{0, 0x1}, {1, 0x4}, {2, 0x2}, {3, 0x8}, {7, 0x1}};
    for (const auto& s : sides) {
        SimpleTableStyle style;
        style.GetOuterBorderForWrite(s.side);
        EXPECT_EQ(style.PresenceBits(), s.bit) << int(s.side);
    }
    SimpleTableStyle style;
    style.GetInsideBorderForWrite(1);
    style.GetInsideBorderForWrite(5);  // any other number is the horizontal one
    // Both inside bits are set, so number 5 did not end up on the vertical border that number 1
    // selects.
    EXPECT_EQ(style.PresenceBits(), 0x30u);
}

// A getter answers from the style's own value if its presence bit is set, then from the base, and
// last with null or a default. Side 2 therefore goes from 5 to the base's 9 once its bit is
// cleared.
TEST(TableStyleTest, UnsetValuesComeFromTheBase) {
    SimpleTableStyle base, style;
    base.SetOuterBorder(2, TableStyleBorder(9));
    base.SetInsideBorder(0, TableStyleBorder(4));
    base.SetCellSpacing(1.5);
    base.SetHorizontalJustification(3);
    style.SetBaseStyle(&base);
    style.SetOuterBorder(2, TableStyleBorder(5));
    ASSERT_NE(style.GetOuterBorder(2), nullptr);
    EXPECT_EQ(style.GetOuterBorder(2)->GetThickness(), 5);
    style.ClearOuterBorder(2);  // the own values stay stored but unused
    EXPECT_EQ(style.GetOuterBorder(2)->GetThickness(), 9);
    // GetBorders reads the style's own box without looking at presence bits or the base, so it
    // still gives 5.
    EXPECT_EQ(style.GetBorders()->GetSideThickness(2), 5);
    EXPECT_EQ(style.GetInsideBorder(0)->GetThickness(), 4);
    EXPECT_EQ(style.GetCellSpacing(), 1.5);
    EXPECT_EQ(style.GetHorizontalJustification(), 3);
    EXPECT_EQ(style.GetIndent(), 0.0);
    style.SetBaseStyle(nullptr);
    // With the base gone the cleared side is null again; the stored 5 does not come back without
    // its bit.
    EXPECT_EQ(style.GetOuterBorder(2), nullptr);

    // A loop of bases ends as unset instead of recursing for ever.
    SimpleTableStyle a, b;
    a.SetBaseStyle(&b);
    b.SetBaseStyle(&a);
    EXPECT_EQ(a.GetOuterBorder(0), nullptr);
    EXPECT_EQ(a.GetHorizontalJustification(), 1);
}

// Lengths arrive as fortieths of the unit the getters use: 100 / 40 = 2.5. An empty value clears
// the property, while a value of the wrong kind still sets it, to 0 or to an empty name.
TEST(TableStyleTest, SetPropertyById) {
    SimpleTableStyle style;
    const double hundred = 100.0, three = 3.9;
    EXPECT_TRUE(style.SetProperty(Prop::CellSpacing, PropertyValue::Number(hundred), 0));
    EXPECT_EQ(style.GetCellSpacing(), 2.5);
    EXPECT_TRUE(style.SetProperty(Prop::Indent, PropertyValue::Number(hundred), 0));
    EXPECT_TRUE(style.SetProperty(Prop::Indent, PropertyValue(), 0));
    EXPECT_FALSE(style.HasIndent());
    EXPECT_TRUE(style.HasCellSpacing());
    EXPECT_TRUE(style.SetProperty(Prop::HorizontalJustification, PropertyValue::Number(three), 0));
    EXPECT_EQ(style.GetHorizontalJustification(), 3);
    // Strings are not parsed as numbers: "2" is stored as 0, and the property counts as set.
    EXPECT_TRUE(style.SetProperty(Prop::HorizontalJustification, PropertyValue::String("2"), 0));
    EXPECT_EQ(style.GetHorizontalJustification(), 0);
    EXPECT_TRUE(style.SetProperty(Prop::BaseName, PropertyValue::String("Grid"), 0));
    EXPECT_EQ(style.GetBaseName().ToString(), "Grid");
    EXPECT_TRUE(style.SetProperty(Prop::BaseName, PropertyValue::Number(three), 0));
    EXPECT_TRUE(style.GetBaseName().empty());
    style.GetInsideBorderForWrite(0);
    // For a border an empty value returns false, unlike the indent above, yet it still clears the
    // presence bit.
    EXPECT_FALSE(style.SetProperty(Prop::InsideHorizontalBorder, PropertyValue(), 0));
    EXPECT_FALSE(style.HasInsideBorder(0));
    EXPECT_EQ(style.GetPropertyTarget(Prop::InsideVerticalBorder),
              static_cast<iSettableProperties*>(&style.GetInsideBorderForWrite(1)));
    // Cell spacing goes back out in fortieths, 2.5 * 40 = 100. Entry 83 is there because write
    // access marked the vertical border as set; the cleared horizontal border and indent are
    // missing, as is the empty base name.
    EXPECT_EQ(TableStyleJson(style, 0), "{\"81\":{},\"83\":{},\"84\":100,\"74\":0}");
}

TEST(TableStyleTest, PropertiesReadBack) {
    SimpleTableStyle style;
    style.SetOuterBorder(1, TableStyleBorder(12));
    style.SetOuterBorder(3, TableStyleBorder(2));
    style.SetInsideBorder(1, TableStyleBorder(3));
    style.SetCellSpacing(0.75);
    style.SetIndent(-4.0);
    style.SetBaseName("Base");
    // Both forms must read back alike: unset entries are absent with flag 0 and null with flag 1,
    // and neither may mark a property as set.
    for (UInt32 flags : {0u, 1u}) {
        // A new style for each pass, so that values read in the first cannot hide a failure in the
        // second.
        SimpleTableStyle back;
        border_test::SettableFeeder feeder(back);
        ReplayJsonProperties(TableStyleJson(style, flags), feeder);
        // Reading 81 marks every side as set; the written sides carry values.
        EXPECT_EQ(back.GetOuterBorder(1)->GetThickness(), 12);
        EXPECT_EQ(back.GetOuterBorder(3)->GetThickness(), 2);
        EXPECT_TRUE(back.HasInsideBorder(1));
        EXPECT_FALSE(back.HasInsideBorder(0));
        EXPECT_EQ(back.GetInsideBorder(1)->GetThickness(), 3);
        EXPECT_EQ(back.GetCellSpacing(), 0.75);
        EXPECT_EQ(back.GetIndent(), -4.0);
        EXPECT_FALSE(back.HasHorizontalJustification());
        EXPECT_EQ(back.GetBaseName().ToString(), "Base");
    }
}

TEST(TableStyleTest, CopyAndReset) {
    SimpleTableStyle all, one;
    for (UInt8 side = 0; side < 4; ++side) all.SetOuterBorder(side, TableStyleBorder(side + 1));
    all.SetIndent(2.0);
    one.SetOuterBorder(1, TableStyleBorder(7));
    one.SetHorizontalJustification(2);
    one.SetBaseName("kept");
    // CopyFrom replaces the whole set of presence bits and does not merge: the three other sides
    // and the indent of the target become unset.
    all.CopyFrom(one);
    EXPECT_EQ(all.PresenceBits(), iTableBorderStyle::kTopBit | iTableBorderStyle::kHorizontalJustificationBit);
    EXPECT_EQ(all.GetOuterBorder(1)->GetThickness(), 7);
    EXPECT_TRUE(all.GetBaseName().empty());  // names are not copied
    // Reset drops the presence bits only, which is why the thickness 7 can still be read through
    // GetBorders.
    all.Reset();
    EXPECT_FALSE(all.HasAnyValue());
    EXPECT_EQ(all.GetBorders()->GetSideThickness(1), 7);  // stored values stay

    // Unlike CopyFrom, assignment takes the base name along. Both copies own their borders, so
    // thinning the source to 1 leaves them at 7.
    SimpleTableStyle copy(one), assigned;
    assigned = one;
    one.SetOuterBorder(1, TableStyleBorder(1));
    EXPECT_EQ(copy.GetOuterBorder(1)->GetThickness(), 7);
    EXPECT_EQ(assigned.GetOuterBorder(1)->GetThickness(), 7);
    EXPECT_EQ(assigned.GetBaseName().ToString(), "kept");
}

}  // namespace
}  // namespace kzr::Layout
