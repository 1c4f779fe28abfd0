// The store's equality of stored text styles (EqualsStored) against the
// general Equals: parentless styles of one store compare only what they set,
// and must still answer exactly as Equals does, including the paired groups,
// the automatic colour, borders, locale and name, and every case that falls
// back (parents, other presence masks, no store).
#include "Layout/Style/InheritableTextStyle.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Layout/Style/Border.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {
namespace {

// One property set from a small range of values, so that random pairs often
// agree; value 0-3.
void StoredEqSet(InheritableTextStyle& style, UInt32 what, UInt32 value) {
    static const char* const kFaces[4] = {"Arial", "Verdana", "Arial", "Courier New"};
    switch (what) {
    case 0: style.SetFontSize(9.0 + value); break;
    case 1: style.SetBold(value & 1); break;
    case 2: {
        TextColor color;
        color.argb = 0xFF000000u | (value & 1);
        color.is_auto = value >= 2;  // two automatic colours with other bytes
        style.SetColor(color);
        break;
    }
    case 3: style.SetFontFace(kFaces[value]); break;
    case 4: style.SetAllCaps(value & 1).SetSmallCaps(value & 2); break;
    case 5: style.SetStrikeThrough(value & 1); break;
    case 6: style.SetDoubleStrikeThrough(value & 1); break;
    case 7: style.SetSpacingAdjust(static_cast<Int32>(value & 1)); break;
    case 8: style.SetStrokeColor(value & 1).SetStrokeWidth(static_cast<Int32>(value >> 1)); break;
    case 9: style.SetTextBackgroundColor(value & 1); break;
    case 10: style.SetXScaling(1.0 + (value & 1)); break;
    case 11: style.SetUnderlineStyle(static_cast<Int32>(value & 1) * 2).SetUnderlineColor(value >> 1); break;
    case 12: style.SetTextClass(static_cast<Int32>(value & 1)); break;
    case 13: style.SetVerticalPositionAdjustment(value & 1); break;
    case 14: style.SetLocale(value & 1 ? "de" : "en"); break;
    case 15: style.SetName(value & 1 ? "A" : ""); break;
    case 16: style.SetKerning(value & 1).SetStandardLigatures(value & 2); break;
    case 17: style.SetSuperScript(value & 1).SetSubScript(value & 2); break;
    case 18: style.SetFlowDirection(static_cast<UInt8>(value & 1)).SetRightToLeft(value & 2); break;
    case 19: style.SetUsePreciseAscender(value & 1); break;  // a flag bit of no group
    case 20: style.SetItalic(value & 1).SetContextualAlternates(value & 2); break;
    default: style.GetTextBorderForWrite()->SetThickness(static_cast<Int32>(value & 1)).SetColor(value >> 1); break;
    }
}

constexpr UInt32 kStoredEqKinds = 22;

// Every flag group set here: GetFlags is then the whole own word.
void StoredEqSetAllFlagGroups(InheritableTextStyle& style) {
    for (UInt32 what : {1u, 4u, 5u, 16u, 17u, 18u, 20u}) StoredEqSet(style, what, 0);
}

TEST(StoredStyleEqualityTest, AgreesWithEqualsOnRandomPairs) {
    FrugalStyleManager manager;
    StyleHandle parent = manager.NewTextStyle();
    parent.TextStyle()->SetItalic(true);
    std::mt19937 random(0xE0A1);
    UInt32 fast_equal = 0, fast_different = 0;
    for (int n = 0; n < 20000; ++n) {
        InheritableTextStyle a(&manager), b(&manager);
        if (random() % 4 == 0) {
            StoredEqSetAllFlagGroups(a);
            StoredEqSetAllFlagGroups(b);
        }
        // The same kinds set on both (the store's fast case), each with its
        // value, mostly the same; sometimes one more kind on one side only.
        for (UInt32 what = 0; what < kStoredEqKinds; ++what) {
            if (random() % 3 != 0) continue;
            const UInt32 value = random() % 4;
            StoredEqSet(a, what, value);
            StoredEqSet(b, what, random() % 8 == 0 ? random() % 4 : value);
        }
        if (random() % 8 == 0) StoredEqSet(b, random() % kStoredEqKinds, random() % 4);
        if (random() % 8 == 0) b.AddParentStyle(*parent.TextStyle(), kSecondaryParent, 0);
        const bool equal = a.Equals(b);
        ASSERT_EQ(a.EqualsStored(b), equal) << "pair " << n;
        ASSERT_EQ(b.EqualsStored(a), b.Equals(a)) << "pair " << n;
        if (a.GetOwnPresence() == b.GetOwnPresence() && !b.HasParents()) ++(equal ? fast_equal : fast_different);
    }
    // Both answers of the fast case were met often.
    EXPECT_GT(fast_equal, 500u);
    EXPECT_GT(fast_different, 500u);
}

TEST(StoredStyleEqualityTest, UnsetValuesAndFallbacks) {
    FrugalStyleManager manager;
    // Values left behind under a cleared code do not count...
    InheritableTextStyle a(&manager), b(&manager);
    a.SetFontSize(30).SetBold(true);
    b.SetFontSize(30).SetStrokeWidth(4);
    b.ClearProperty(TextCode::kStrokeWidth);
    a.ClearProperty(TextCode::kBold);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(a.EqualsStored(b));
    // ...but without a store every value is the style's own.
    InheritableTextStyle c(nullptr), d(nullptr);
    c.SetFontSize(30);
    d.SetFontSize(30).SetStrokeWidth(4);
    d.ClearProperty(TextCode::kStrokeWidth);
    EXPECT_FALSE(c.Equals(d));
    EXPECT_FALSE(c.EqualsStored(d));
    // Styles of two stores resolve through two default styles.
    FrugalStyleManager other;
    other.GetDefaultTextStyle().SetFontFace("Verdana");
    InheritableTextStyle e(&other);
    e.SetFontSize(30);
    EXPECT_FALSE(a.Equals(e));
    EXPECT_FALSE(a.EqualsStored(e));
}

}  // namespace
}  // namespace kzr::Layout
