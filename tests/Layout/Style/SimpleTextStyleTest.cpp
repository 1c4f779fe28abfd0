// The plain text style: defaults, the flag word and its exclusive pairs,
// lengths in 1/40 pt, setting by property id, the named writing form,
// equality and the identity hash, and the refused empty face.
#include "Layout/Style/SimpleTextStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/TextStyleHash.h"
#include "Layout/Style/BorderTestHandlers.h"

namespace kzr::Layout {
namespace {

// Properties written by name come out under keys such as Family, while the size keeps its number,
// 34, so a check has to look for the right form of key.
std::string SimpleStyleJson(const iTextStyle& style, UInt32 options) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer out(json);
    style.WriteProperties(out, options);
    return json.GetJsonText().ToString();
}

bool SimpleStyleSet(iTextStyle& style, UInt16 id, const PropertyValue& value) {
    return style.SetProperty(id, value, 0);
}

TEST(SimpleTextStyleTest, NewStyleHasTheDocumentedDefaults) {
    const SimpleTextStyle style;
    EXPECT_EQ(style.GetFontSize(), 12.0);
    EXPECT_EQ(style.GetColor(), (TextColor{0xFF000000u, true}));
    EXPECT_EQ(style.GetXScaling(), 1.0);
    EXPECT_EQ(style.GetFlowDirection(), 2);
    // Flow direction 2 is stored as no bits at all, so the flag word can be 0 although the
    // direction reads 2.
    EXPECT_EQ(style.GetFlags(), 0u);
    EXPECT_TRUE(style.GetFontFace().empty());
    EXPECT_TRUE(style.GetName().empty());
    EXPECT_TRUE(style.GetLocale().empty());
    ASSERT_NE(style.GetTextBorder(), nullptr);
    EXPECT_EQ(style.GetPropertySetMask(), 0x3FFFFFu);
    EXPECT_EQ(style.AsInheritable(), nullptr);
}

// Turning one kind on turns the other off, but turning one off touches only itself: the single
// line does not come back when the double one goes, and clearing an unset single line leaves the
// double one on.
TEST(SimpleTextStyleTest, StrikeThroughKindsExcludeEachOther) {
    SimpleTextStyle style;
    style.SetStrikeThrough(true).SetDoubleStrikeThrough(true);
    EXPECT_FALSE(style.GetStrikeThrough());
    EXPECT_TRUE(style.GetDoubleStrikeThrough());
    style.SetDoubleStrikeThrough(false);
    EXPECT_FALSE(style.GetStrikeThrough());
    EXPECT_FALSE(style.GetDoubleStrikeThrough());
    style.SetDoubleStrikeThrough(true).SetStrikeThrough(false);
    EXPECT_TRUE(style.GetDoubleStrikeThrough());
}

TEST(SimpleTextStyleTest, FlowDirectionUsesThreeBits) {
    struct Case {
        UInt8 set;
        UInt8 read;
        UInt32 bits;
    };
    // The mask 0x1C000 covers three bits, of which one at most is set: 0x10000 for 0, 0x8000 for 1
    // and 0x4000 for 3. Code 2 is the absence of all three, and the other values tried, 5 and 255,
    // fall back to it. The setter must clear the group first, or going from 3 to 1 would leave
    // 0xC000.
    const Case cases[] = {{0, 0, 0x10000}, {1, 1, 0x8000}, {2, 2, 0}, {3, 3, 0x4000}, {5, 2, 0}, {255, 2, 0}};
    for (const Case& c : cases) {
        SimpleTextStyle style;
        style.SetFlowDirection(3);  // a previous code must not stay behind
        style.SetFlowDirection(c.set);
        EXPECT_EQ(style.GetFlowDirection(), c.read) << int(c.set);
        EXPECT_EQ(style.GetFlags() & 0x1C000u, c.bits) << int(c.set);
    }
}

TEST(SimpleTextStyleTest, LengthsRoundToFortiethsAndSaturate) {
    struct Case {
        double points;
        double read;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Whole units come through unchanged: 12.5 pt is 500 units and 10.5 pt is 420. Converting NaN
    // or an out-of-range double straight to an integer is undefined in C++, so those inputs need
    // their own results.
    const Case cases[] = {
        {12.5, 12.5},
        {10.5, 10.5},
        {0.0125, 0.0},   // 0.5 units: ties to even
        {0.0375, 0.05},  // 1.5 units: ties to even
        {-0.0375, -0.05},
        {1e12, 2147483647 * 0.025},  // far past the int32 range
        {-1e12, -2147483648.0 * 0.025},
        {std::numeric_limits<double>::infinity(), 2147483647 * 0.025},
        {nan, 0.0},
    };
    for (const Case& c : cases) {
        SimpleTextStyle style;
        style.SetFontSize(c.points).SetVerticalPositionAdjustment(c.points);
        EXPECT_EQ(style.GetFontSize(), c.read) << c.points;
        EXPECT_EQ(style.GetVerticalPositionAdjustment(), c.read) << c.points;
    }
}

TEST(SimpleTextStyleTest, EmptyFaceIsRefusedAndChangesNothing) {
    SimpleTextStyle style;
    style.SetFontFace("Courier");
    try {
        style.SetFontFace("");
        FAIL() << "an empty face was taken";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "(face.size()!=0)");
        EXPECT_STREQ(e.GetMessage(), "face.size()!=0");
    }
    EXPECT_EQ(style.GetFontFace(), StringRef("Courier"));
    // A number is no face either.
    const double number = 3;
    EXPECT_THROW(SimpleStyleSet(style, Prop::FontFamily, PropertyValue::Number(number)), LayoutAssertException);
    EXPECT_EQ(style.GetFontFace(), StringRef("Courier"));
}

TEST(SimpleTextStyleTest, CopyFromAnEmptyFaceChangesNothing) {
    SimpleTextStyle source;
    source.SetFontSize(30).SetBold(true);
    SimpleTextStyle target;
    target.SetFontFace("Courier").SetFontSize(9);
    // The face has to be checked before any field is written. If size or flags were copied first,
    // the throw would leave the target in Courier but at 30 pt and bold.
    EXPECT_THROW(target.CopyFrom(source), LayoutAssertException);
    EXPECT_EQ(target.GetFontFace(), StringRef("Courier"));
    EXPECT_EQ(target.GetFontSize(), 9.0);
    EXPECT_FALSE(target.GetBold());
}

TEST(SimpleTextStyleTest, SetPropertyConvertsByKind) {
    const double auto_red = 4278190335.0;  // 0xFF0000FF
    const double minus_one = -1.0;
    const double size = 10.5;
    const double fraction = 7.9;
    const double huge = 1e300;
    const bool on = true;
    struct Case {
        UInt16 id;
        PropertyValue value;
        std::string expect;  // what the check below reads back
    };
    // For a colour the suffix shows the auto mark. std::to_string prints a double with six
    // decimals, hence 10.500000 in the table.
    auto read = [](const SimpleTextStyle& s, UInt16 id) -> std::string {
        switch (id) {
            case Prop::Color:
                return std::to_string(s.GetColor().argb) + (s.GetColor().is_auto ? " auto" : "");
            case Prop::FontSize: return std::to_string(s.GetFontSize());
            case Prop::StrokeColor: return std::to_string(s.GetStrokeColor());
            case Prop::StrokeWidth: return std::to_string(s.GetStrokeWidth());
            case Prop::Bold: return s.GetBold() ? "true" : "false";
            case Prop::FlowDirection: return std::to_string(s.GetFlowDirection());
            case Prop::Locale: return s.GetLocale().ToString();
            default: return "?";
        }
    };
    // Colours keep the low 32 bits, so 4278190335 survives although it exceeds Int32, while the
    // stroke width stops at the Int32 limit. The word auto gives opaque black with the auto mark;
    // red is not looked up and gives 0. For the flow direction 0xFF is no known code, so it reads
    // as 2.
    const Case cases[] = {
        {Prop::Color, PropertyValue::String("auto"), "4278190080 auto"},
        {Prop::Color, PropertyValue::Number(auto_red), "4278190335"},
        {Prop::Color, PropertyValue::String("red"), "0"},
        {Prop::Color, PropertyValue::Bool(on), "0"},
        {Prop::FontSize, PropertyValue::Number(size), "10.500000"},
        {Prop::StrokeColor, PropertyValue::Number(minus_one), "4294967295"},  // low 32 bits
        {Prop::StrokeWidth, PropertyValue::Number(fraction), "7"},            // truncated
        {Prop::StrokeWidth, PropertyValue::Number(huge), "2147483647"},       // saturated
        {Prop::Bold, PropertyValue::Number(size), "false"},                   // wrong kind
        {Prop::Bold, PropertyValue::Bool(on), "true"},
        {Prop::FlowDirection, PropertyValue::Number(auto_red), "2"},          // low 8 bits 0xFF
        {Prop::Locale, PropertyValue::Number(size), ""},
    };
    for (const Case& c : cases) {
        SimpleTextStyle style;
        style.SetLocale("de").SetBold(!on);
        EXPECT_TRUE(style.SetProperty(c.id, c.value, 0)) << c.id;
        EXPECT_EQ(read(style, c.id), c.expect) << c.id;
    }
}

TEST(SimpleTextStyleTest, SetPropertyTakesOnlyTextIds) {
    SimpleTextStyle style;
    const bool on = true;
    for (UInt16 id : {UInt16(0), UInt16(10), UInt16(20), UInt16(35), UInt16(36), UInt16(40), UInt16(59)}) {
        // The return value speaks about the id, not the value: these ids are refused, yet an empty
        // value for a known id below is accepted and leaves the flags alone.
        EXPECT_FALSE(style.SetProperty(id, PropertyValue::Bool(on), 0)) << id;
    }
    EXPECT_TRUE(style.SetProperty(Prop::UsePreciseAscender, PropertyValue(), 0));
    EXPECT_EQ(style.GetFlags(), 0u);
    // Nested properties go straight into the style's own border object, so both routes must yield
    // the same pointer.
    EXPECT_EQ(style.GetPropertyTarget(Prop::TextBorder), style.GetTextBorderForWrite());
    EXPECT_EQ(style.GetPropertyTarget(Prop::Borders), nullptr);
}

TEST(SimpleTextStyleTest, NamedFormOfANewStyle) {
    SimpleTextStyle style;
    style.SetFontFace("Arial");
    // The whole text is compared, so the order of entries counts too. Black and the flags that are
    // off are left out, while the size, an untouched border and an empty locale are still written.
    EXPECT_EQ(SimpleStyleJson(style, 0),
              "{\"34\":12.0,\"TextBorder\":{},\"Family\":\"Arial\",\"SpacingAdjust\":0,\"Locale\":\"\"}");
}

TEST(SimpleTextStyleTest, NamedFormWritesColourOnlyOffBlack) {
    SimpleTextStyle style;
    // The colour value decides whether there is an entry: black is left out even without the auto
    // mark. Once the value is not black, the mark wins over the number.
    style.SetFontFace("Arial").SetColor(TextColor{0xFF000000u, false});
    EXPECT_EQ(SimpleStyleJson(style, 0).find("Color"), std::string::npos);
    style.SetColor(TextColor{0xFF102030u, true});
    EXPECT_NE(SimpleStyleJson(style, 0).find("\"Color\":\"auto\""), std::string::npos);
    style.SetColor(TextColor{0xFF102030u, false}).SetBold(true).SetStrokeColor(0x00FFFFFFu);
    const std::string text = SimpleStyleJson(style, 0);
    EXPECT_NE(text.find("\"Color\":4279246896"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Bold\":true"), std::string::npos) << text;
    EXPECT_EQ(text.find("StrokeColor"), std::string::npos) << text;  // no alpha
}

// Equals compares names, SameValues leaves them out, and the hash leaves out the text class as
// well. Styles with the same values must share a hash, but a shared hash does not prove the same
// values, so SameValues has to confirm a match.
TEST(SimpleTextStyleTest, EqualityAndHash) {
    SimpleTextStyle a;
    a.SetFontFace("Arial").SetItalic(true);
    SimpleTextStyle b(a);
    b.SetName("Other").SetTextClass(0);
    EXPECT_TRUE(a.SameValues(b));
    EXPECT_FALSE(a.Equals(b));  // names differ
    EXPECT_EQ(a.GetHash(), b.GetHash());
    SimpleTextStyle c(a);
    c.SetTextClass(3);
    EXPECT_FALSE(a.SameValues(c));
    EXPECT_EQ(a.GetHash(), c.GetHash());  // the class takes no part in the hash
    SimpleTextStyle d(a);
    d.SetColor(TextColor{0xFF000000u, false});
    EXPECT_NE(a.GetHash(), d.GetHash());
    SimpleTextStyle e(a);
    // The copy has a border of its own. Were it shared with the source, this write would change
    // both and SameValues would stay true.
    e.GetTextBorderForWrite()->SetThickness(40).SetColor(0xFF00FF00u);
    EXPECT_FALSE(a.SameValues(e));
    EXPECT_NE(a.GetHash(), e.GetHash());
}

TEST(SimpleTextStyleTest, CopyingConstructorTakesSourceAndSize) {
    SimpleTextStyle source;
    source.SetFontFace("Times").SetFontSize(20).SetKerning(true).SetName("Named").SetUsePreciseAscender(true);
    // The size argument is in 1/40 pt units, so 200 gives 5 pt, and 0 keeps the source's 20 pt.
    // The flags are carried over but the name is not.
    const SimpleTextStyle copy(source, 200);
    EXPECT_EQ(copy.GetFontFace(), StringRef("Times"));
    EXPECT_EQ(copy.GetFontSize(), 5.0);
    EXPECT_TRUE(copy.GetKerning());
    EXPECT_TRUE(copy.GetUsePreciseAscender());
    EXPECT_TRUE(copy.GetName().empty());
    const SimpleTextStyle same_size(source, 0);
    EXPECT_EQ(same_size.GetFontSize(), 20.0);
}

TEST(SimpleTextStyleTest, ResetKeepsNameAndBorder) {
    SimpleTextStyle style;
    style.SetFontFace("Times").SetName("Kept").SetBold(true).SetLocale("fr").SetXScaling(2);
    style.GetTextBorderForWrite()->SetThickness(8);
    // A style that has been reset is not the same as a new one: a caller who wants it blank must
    // clear the name and the border separately.
    style.Reset();
    EXPECT_TRUE(style.GetFontFace().empty());
    EXPECT_EQ(style.GetFlags(), 0u);
    EXPECT_EQ(style.GetXScaling(), 1.0);
    EXPECT_TRUE(style.GetLocale().empty());
    EXPECT_EQ(style.GetName(), StringRef("Kept"));
    EXPECT_EQ(style.GetTextBorder()->GetThickness(), 8);
}

TEST(SimpleTextStyleTest, LocaleFromItsOwnStorage) {
    SimpleTextStyle style;
    style.SetLocale("en-GB-oxendict");
    // The argument is a view into the string being replaced, so the setter must take the
    // characters before it overwrites or frees them. The second call views only two characters
    // from index 3, which are GB.
    style.SetLocale(style.GetLocale());
    EXPECT_EQ(style.GetLocale(), StringRef("en-GB-oxendict"));
    style.SetLocale(style.GetLocale().SubStr(3, 2));
    EXPECT_EQ(style.GetLocale(), StringRef("GB"));
}

TEST(SimpleTextStyleTest, BackgroundAndCssKeywords) {
    SimpleTextStyle style;
    EXPECT_FALSE(HasTextBackground(style));
    style.SetTextBackgroundColor(0x00FFFFFFu);
    EXPECT_FALSE(HasTextBackground(style));
    // Either colour is enough, and alpha decides: 0x00FFFFFF has alpha 0 and does not count, while
    // a border colour with alpha 1 does, with no thickness set here.
    style.GetTextBorderForWrite()->SetColor(0x01000000u);
    EXPECT_TRUE(HasTextBackground(style));
    struct Case {
        const char* value;
        bool italic;
        bool bold;
    };
    const Case cases[] = {{"italic", true, false}, {"oblique", true, false}, {"Italic", false, false},
                          {"bold", false, true},   {"bolder", false, false}, {"", false, false}};
    for (const Case& c : cases) {
        SimpleTextStyle s;
        // Both flags start on, so a false result proves that the keyword cleared the flag.
        // Matching is exact: Italic with a capital and bolder end up like an unknown word.
        s.SetItalic(true).SetBold(true);
        ApplyCssFontStyle(s, c.value);
        EXPECT_EQ(s.GetItalic(), c.italic) << c.value;
        ApplyCssFontWeight(s, c.value);
        EXPECT_EQ(s.GetBold(), c.bold) << c.value;
    }
}

TEST(SimpleTextStyleTest, DrawPaintsOnlyTheBackground) {
    // Calls on the lower layer come first, then a bar, then those on the upper one. The checks
    // search the whole text, so they hold for either layer.
    auto draw = [](const SimpleTextStyle& style) {
        border_test::CallRecorder over;
        border_test::CallRecorder under;
        style.Draw(PaddingX4(400, 300, 800, 100), over, under);
        std::string text;
        for (const std::string& call : under.calls) text += call + ";";
        text += "|";
        for (const std::string& call : over.calls) text += call + ";";
        return text;
    };
    SimpleTextStyle style;
    style.SetTextBackgroundColor(0xFF336699u);
    style.GetTextBorderForWrite()->SetThickness(40).SetColor(0xFFFF0000u);
    const std::string painted = draw(style);
    EXPECT_NE(painted.find("FF336699"), std::string::npos) << painted;
    EXPECT_EQ(painted.find("FFFF0000"), std::string::npos) << painted;  // the text border is not drawn
    // The colour is the same but with alpha 0. The search uses the six colour digits alone, so it
    // would find the colour whatever alpha was written with it.
    style.SetTextBackgroundColor(0x00336699u);
    EXPECT_EQ(draw(style).find("336699"), std::string::npos);
}

}  // namespace
}  // namespace kzr::Layout
