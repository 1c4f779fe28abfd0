// Colours: the three syntaxes read and written back, the clamping that keeps
// NaN and out-of-range values out of markup, and conversion to sRGB.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "XPS/Color.h"
#include "XPS/XPSContext.h"
#include "XpsReadSupport.h"

namespace kzr::xps {
namespace {

const URI kBase("/Documents/1/Pages/1.fpage");

std::string WriteColor(const Color& c, double factor) {
    XPSContext context;
    context.SetKeepSourceNames(true);
    return testing::Written([&](Filters::FilterWriter& out) { c.Write(context, out, factor); });
}

struct ColorCase {
    const char* text;
    Color::Kind kind;
    double alpha, r, g, b;
    const char* written;  // at opacity factor 1
};

const ColorCase kColorCases[] = {
    {"#80FF0000", Color::e_srgb, 128 / 255.0, 1, 0, 0, "\"#80FF0000\""},
    {"#FF0000", Color::e_srgb, 1, 1, 0, 0, "\"#FF0000\""},
    {"#F00", Color::e_srgb, 1, 1, 1, 1, "\"#FFFFFF\""},               // neither 6 nor 8 digits
    {"#GG0000", Color::e_srgb, 1, 1, 0, 0, "\"#FF0000\""},            // a bad pair keeps the value before
    {"#80GG0000", Color::e_srgb, 128 / 255.0, 128 / 255.0, 0, 0, "\"#80800000\""},
    {"Red", Color::e_srgb, 1, 1, 1, 1, "\"#FFFFFF\""},                // no syntax: opaque white
    {"sc#0.5,0.25,1", Color::e_scrgb, 1, 0.5, 0.25, 1, "\"sc#0.5,0.25,1\""},
    {"sc#0.5,1,0,0", Color::e_scrgb, 0.5, 1, 0, 0, "\"sc#0.5,1,0,0\""},
    {"sc#2,-1,0.5", Color::e_scrgb, 1, 1, 0, 0.5, "\"sc#1,0,0.5\""},  // clamped
    {"sc#nan,inf,0.5", Color::e_scrgb, 1, 0, 0, 0.5, "\"sc#0,0,0.5\""},  // never NaN in markup
    {"sc#,0.5", Color::e_scrgb, 1, 0, 0.5, 1, "\"sc#0,0.5,1\""},       // an empty first item reads 0
};

TEST(XPSColor, ReadAndWriteTable) {
    for (const ColorCase& c : kColorCases) {
        const Color color(c.text, kBase);
        EXPECT_EQ(c.kind, color.GetKind()) << c.text;
        EXPECT_NEAR(c.alpha, color.GetAlpha(), 1e-9) << c.text;
        EXPECT_NEAR(c.r, color.GetComponent(0), 1e-9) << c.text;
        EXPECT_NEAR(c.g, color.GetComponent(1), 1e-9) << c.text;
        EXPECT_NEAR(c.b, color.GetComponent(2), 1e-9) << c.text;
        EXPECT_EQ(c.written, WriteColor(color, 1.0)) << c.text;
    }
    EXPECT_THROW(Color("sc#1,1,1,1,1", kBase), Common::Exception);
}

TEST(XPSColor, OpacityFactorAndRounding) {
    const Color red("#FF0000", kBase);
    EXPECT_EQ("\"#7FFF0000\"", WriteColor(red, 0.5));  // 0.5 x 255.5 truncates to 127
    EXPECT_EQ("\"#FFFEFF\"", WriteColor(Color(Color::e_srgb, 1, 0.999, 0.998, 1), 1.0));
    EXPECT_EQ("\"sc#0.5,0.1235,0,1\"", WriteColor(Color(Color::e_scrgb, 1, 0.123456, 0, 1), 0.5));
}

TEST(XPSColor, ContextColor) {
    const Color c("ContextColor ../Resources/p.icc 1,0.2,0.3,0.4", kBase);
    EXPECT_EQ(Color::e_context, c.GetKind());
    EXPECT_EQ("/Documents/1/Resources/p.icc", c.GetProfile().GetText());
    EXPECT_EQ(3, c.GetChannelCount());
    EXPECT_DOUBLE_EQ(1.0, c.GetAlpha());
    EXPECT_DOUBLE_EQ(0.3, c.GetComponent(1));
    EXPECT_EQ("\"ContextColor /Documents/1/Resources/p.icc 1,0.2,0.3,0.4\"", WriteColor(c, 1.0));
    // An alpha without channels still writes a well-formed value.
    const Color bare("ContextColor /p.icc 0.5", kBase);
    EXPECT_EQ(0, bare.GetChannelCount());
    EXPECT_EQ("\"sc#0.5,0,0,0\"", WriteColor(bare, 1.0));
    // A profile name that leaves the package is refused.
    EXPECT_THROW(Color("ContextColor ../../../../x.icc 1,0,0,0", kBase), Common::Exception);
}

// Five channels or more: every channel the text gives is read, the others
// are 1 for the first three and 0 beyond, also when the colour held more
// channels before; more channels than the bound are refused.
TEST(XPSColor, ContextColorOfManyChannelsSetsEveryChannel) {
    const struct {
        const char* text;
        std::vector<double> channels;
        const char* written;
    } cases[] = {
        {"ContextColor /p.icc 0.5,0.1,0.2,0.3,0.4,0.6", {0.1, 0.2, 0.3, 0.4, 0.6},
         "\"ContextColor /p.icc 0.5,0.1,0.2,0.3,0.4,0.6\""},
        {"ContextColor /p.icc 1,,,,,", {1, 1, 1, 0, 0}, "\"ContextColor /p.icc 1,1,1,1,0,0\""},
        {"ContextColor /p.icc 1,0.1,,,,", {0.1, 1, 1, 0, 0}, "\"ContextColor /p.icc 1,0.1,1,1,0,0\""},
        {"ContextColor /p.icc 1,0.25,0.5,,,,,,0.75", {0.25, 0.5, 0.75, 0, 0, 0, 0, 0},
         "\"ContextColor /p.icc 1,0.25,0.5,0.75,0,0,0,0,0\""},
        {"ContextColor /p.icc 1,,,,", {1, 1, 1, 0}, "\"ContextColor /p.icc 1,1,1,1,0\""},
    };
    // Each text read afresh and into a colour that held seven channels of 0.7.
    Color previous("ContextColor /q.icc 0.7,0.7,0.7,0.7,0.7,0.7,0.7,0.7", kBase);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Color reused = previous;
        reused.parse(c.text, kBase);
        for (const Color& color : {Color(c.text, kBase), reused}) {
            ASSERT_EQ(color.GetChannelCount(), static_cast<int>(c.channels.size()));
            for (std::size_t i = 0; i < c.channels.size(); ++i)
                EXPECT_EQ(color.GetComponent(static_cast<int>(i)), c.channels[i]) << "channel " << i;
            EXPECT_EQ(WriteColor(color, 1.0), c.written);
        }
    }
    const std::string bound = "ContextColor /p.icc 1" + std::string(32, ',');
    EXPECT_EQ(Color(bound, kBase).GetChannelCount(), 32);
    EXPECT_THROW(Color(bound + ",", kBase), Common::Exception);
}

TEST(XPSColor, ConvertToRGB) {
    auto package = testing::MakePackage({});
    const Color srgb("#80102030", kBase);
    const Color same = ConvertToRGB(srgb, *package);
    EXPECT_DOUBLE_EQ(srgb.GetComponent(2), same.GetComponent(2));
    // scRGB is linear: its middle grey is brighter in sRGB.
    const Color sc = ConvertToRGB(Color("sc#0.2140,0.2140,0.2140", kBase), *package);
    EXPECT_EQ(Color::e_srgb, sc.GetKind());
    EXPECT_NEAR(0.5, sc.GetComponent(0), 0.01);
    try {
        ConvertToRGB(Color("ContextColor /missing.icc 1,0.5,0.5,0.5", kBase), *package);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ("ICC profile: /missing.icc was not found.", e.GetMessage());
    }
}

}  // namespace
}  // namespace kzr::xps
