/*
 * Checks the reading of inline CSS style text: splitting it into named declarations, expanding the
 * font shorthand, and turning colour and point size values into numbers. ParseStyleDeclarations()
 * builds a map that GetStyleColor() then reads, while ParseCssColor() and ParsePointSize() are
 * also tried directly on single values. Tables of texts fix the exact leniency, including which
 * malformed inputs are still accepted. Very long inputs and a declaration limit show how much of a
 * text is read.
 */
#include "Common/StyleDeclarations.h"

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace kzr::Common {
namespace {

using Map = std::map<std::string, std::string>;

struct DeclarationCase {
    const char* text;
    // The complete map is compared, so an unexpected extra entry fails a row just as a missing one
    // does.
    Map expected;
};

// A later declaration replaces an earlier one of the same name, but inside the font shorthand the
// first size wins: "8pt 9pt" gives 8pt. Capitalised words run together into one family, while
// "times new roman" leaves just its last word. The name ends at the first colon, so "a:b:c" keeps
// "b:c" as its value.
const DeclarationCase kDeclarationCases[] = {
    {"font: Helvetica,sans-serif 12.0pt; text-align:left; color:#FF0000",
     {{"font-family", "Helvetica"}, {"font-size", "12.0pt"}, {"text-align", "left"}, {"color", "#FF0000"}}},
    // The quote split leaves "bold italic 12pt " and the last word of the name.
    {"font: bold italic 12pt 'Times New Roman'", {{"font-style", "italic"}, {"font-family", "Roman"}}},
    {"font: 12pt Times New Roman", {{"font-size", "12pt"}, {"font-family", "Times New Roman"}}},
    {"font: 12pt times new roman", {{"font-size", "12pt"}, {"font-family", "roman"}}},
    {"font: 'Arial',serif 10pt", {{"font-size", "10pt"}, {"font-family", "Arial"}}},
    {"font: bolder 9pt Arial", {{"font-weight", "bold"}, {"font-size", "9pt"}, {"font-family", "Arial"}}},
    {"font: normal 0pt Arial", {{"font-family", "Arial"}}},  // 0pt is no size, nor a family word
    {"font: 8pt 9pt Arial", {{"font-size", "8pt"}, {"font-family", "Arial"}}},
    {"font: Arial sans", {{"font-family", "Arial"}}},
    {"font:", {}},
    {"font: '", {{"font-family", "'"}}},
    {"font-family: 'Courier New'", {{"font-family", "Courier New"}}},
    {"font-family: Courier", {{"font-family", "Courier"}}},
    {"font-family: '", {{"font-family", "'"}}},
    {"color:#ff0000;color:#00ff00", {{"color", "#00ff00"}}},
    {"color : red", {{"color ", "red"}}},  // trailing blanks of the name stay
    {" \t\r\ncolor:\n red \t", {{"color", "red \t"}}},
    {"a:b:c", {{"a", "b:c"}}},
    {"bare", {{"bare", "bare"}}},
    {":value", {}},
    {";;;", {}},
    {"color:#000000;", {{"color", "#000000"}}},
    {"", {}},
};

TEST(StyleDeclarationsTest, ParsesTableOfTexts) {
    for (const DeclarationCase& c : kDeclarationCases) {
        const StyleDeclarations parsed = ParseStyleDeclarations(c.text);
        EXPECT_EQ(parsed.map, c.expected) << c.text;
        EXPECT_EQ(parsed.text, c.text);
    }
}

TEST(StyleDeclarationsTest, ReadsAtMostTheDeclarationLimit) {
    std::string text;
    // The names must differ, as repeated ones would share an entry and hide the limit. They count
    // from 0, so the name numbered with the limit is the first one left out.
    for (UInt32 i = 0; i < kMaxStyleDeclarations + 10; ++i) text += "n" + std::to_string(i) + ":v;";
    const StyleDeclarations parsed = ParseStyleDeclarations(text);
    EXPECT_EQ(parsed.map.size(), kMaxStyleDeclarations);
    EXPECT_EQ(parsed.map.count("n" + std::to_string(kMaxStyleDeclarations)), 0u);
}

TEST(StyleDeclarationsTest, LongFontShorthandKeepsItsCapitalisedRun) {
    std::string family;
    // The family grows to 99999 bytes, and the colour after it shows that parsing goes on behind
    // such a value.
    for (int i = 0; i < 20000; ++i) family += i ? " Word" : "Word";
    const StyleDeclarations parsed = ParseStyleDeclarations("font: 12pt " + family + "; color: rgb(1,2,3)");
    EXPECT_EQ(parsed.map.at("font-family"), family);
    EXPECT_TRUE(GetStyleColor(parsed).valid);
}

struct ColorCase {
    const char* text;
    bool valid;
    // Full 32-bit numbers, because rgb() accepts items above 255, up to 4294967295. One more is
    // rejected.
    UInt32 r, g, b;
};

const ColorCase kColorCases[] = {
    {"#FF0000", true, 255, 0, 0},
    {"#00ff00", true, 0, 255, 0},
    {"#0a0B0c", true, 10, 11, 12},
    {"# 0ff00", true, 0, 255, 0},   // a blank after "#" stands for zeros
    {"# f f f", true, 15, 15, 15},
    {"#0 ff00", false, 0, 0, 0},    // blanks elsewhere do not
    {"#FFF", false, 0, 0, 0},
    {"#ff00zz", false, 0, 0, 0},
    {"#ff00000", false, 0, 0, 0},
    {"#-10000", false, 0, 0, 0},
    {"#+10000", false, 0, 0, 0},
    {"#0x0000", false, 0, 0, 0},
    {"#", false, 0, 0, 0},
    {"", false, 0, 0, 0},
    {"red", false, 0, 0, 0},
    {" #ff0000", false, 0, 0, 0},
    {"rgb(1,2,3)", true, 1, 2, 3},
    {"rgb( 10 ,20, 30 )", true, 10, 20, 30},
    {"rgb(\n10,\t20,30\n)", true, 10, 20, 30},
    {"rgb(10,,20,30)", true, 10, 20, 30},
    {"rgb(,10,20,30)", true, 10, 20, 30},
    {"rgb(10,20,30,)", true, 10, 20, 30},
    {"rgb(10, ,20,30)", false, 0, 0, 0},  // an item of blanks only
    {"rgb(256,0,4294967295)", true, 256, 0, 4294967295u},
    {"rgb(4294967296,0,0)", false, 0, 0, 0},
    {"rgb(99999999999999999999999,0,0)", false, 0, 0, 0},
    {"rgba(1,2,3,4)", false, 0, 0, 0},
    {"rgba(1,2,3)", false, 0, 0, 0},
    {"rgb(1,2)", false, 0, 0, 0},
    {"rgb(1,2,3,4)", false, 0, 0, 0},
    {"rgb(1,2,x)", false, 0, 0, 0},
    {"rgb(-1,2,3)", false, 0, 0, 0},
    {"rgb(1.5,2,3)", false, 0, 0, 0},
    {"rgb(1,2,3", false, 0, 0, 0},
    {"rgb 1,2,3)", false, 0, 0, 0},
    {"rgb()", false, 0, 0, 0},
    {"rgb(1,2,3) tail", true, 1, 2, 3},
};

TEST(StyleDeclarationsTest, ParsesTableOfColors) {
    for (const ColorCase& c : kColorCases) {
        const StyleColor color = ParseCssColor(c.text);
        EXPECT_EQ(color.valid, c.valid) << c.text;
        // Components are not clamped, so 256 gives slightly more than 1. Rows for invalid texts
        // list zeros, which makes these checks cover the result of a failure too.
        EXPECT_DOUBLE_EQ(color.components[0], c.r / 255.0) << c.text;
        EXPECT_DOUBLE_EQ(color.components[1], c.g / 255.0) << c.text;
        EXPECT_DOUBLE_EQ(color.components[2], c.b / 255.0) << c.text;
        EXPECT_EQ(color.components[3], 0.0) << c.text;
        if (c.valid) {
            // The byte fields keep the low eight bits: 256 becomes 0 and 4294967295 becomes 255.
            EXPECT_EQ(color.red, c.r & 0xFF) << c.text;
            EXPECT_EQ(color.green, c.g & 0xFF) << c.text;
            EXPECT_EQ(color.blue, c.b & 0xFF) << c.text;
            EXPECT_EQ(color.alpha, 255) << c.text;
        }
    }
}

TEST(StyleDeclarationsTest, StyleColorComesFromTheColorDeclaration) {
    const StyleColor red = GetStyleColor(ParseStyleDeclarations("font: Helvetica 12pt; color:#FF0000"));
    EXPECT_TRUE(red.valid);
    // The fourth component stays 0 although the alpha byte of a valid colour is 255, so the two
    // are not interchangeable.
    EXPECT_EQ(red.components, ColorComponents(1, 0, 0, 0));
    EXPECT_EQ(red.blue, 0);
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.red, 255);
    EXPECT_EQ(red.alpha, 255);

    // The value is not trimmed at its end.
    EXPECT_FALSE(GetStyleColor(ParseStyleDeclarations("color:#ff0000 ")).valid);

    // Without a colour declaration the result is invalid and all zero, so callers have to look at
    // the valid flag to tell it from black.
    const StyleColor none = GetStyleColor(ParseStyleDeclarations("font-size: 12pt"));
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.components, ColorComponents(0, 0, 0, 0));
    EXPECT_EQ(none.red + none.green + none.blue + none.alpha, 0);
}

TEST(StyleDeclarationsTest, ParsesPointSizes) {
    // A missing "pt" or a number that is not finite gives -1. With the suffix present, a text
    // without a number gives 0, and a negative number is passed through.
    const struct {
        const char* text;
        double size;
    } cases[] = {
        {"10.5pt", 10.5}, {"12pt", 12.0}, {" 7pt", 7.0}, {"pt", 0.0}, {"xpt", 0.0}, {"-3pt", -3.0},
        {"1e3pt", 1000.0}, {"p", -1.0},   {"12px", -1.0}, {"12", -1.0}, {"", -1.0},
        {"1e999pt", -1.0},  // not finite
        {"infpt", -1.0},    {"nanpt", -1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePointSize(c.text), c.size) << c.text;
    // Only the front of a long text is read.
    EXPECT_DOUBLE_EQ(ParsePointSize(std::string(100000, '9') + "pt"), std::strtod(std::string(63, '9').c_str(), nullptr));
    // The suffix is looked for at the real end of the text, while the number comes from its front,
    // so the blanks between them do no harm.
    EXPECT_EQ(ParsePointSize("8" + std::string(100000, ' ') + "pt"), 8.0);
}

}  // namespace
}  // namespace kzr::Common
