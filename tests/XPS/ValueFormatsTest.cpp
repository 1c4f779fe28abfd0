/*
 * Checks the text forms that numbers, matrices, rectangles, points, enumerations and resource keys
 * take in markup, in the writing direction, the reading direction or both. Writers run against a
 * FilterWriter whose output WriteMarkup hands back as a string, so the expected texts include the
 * quotes and leading spaces. Parsers are called directly, often on variables preset to an odd
 * value such as 9 or 99, which shows whether missing input keeps the old value or replaces it.
 */
#include "XPS/ValueFormats.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "XPS/Matrix2D.h"
#include "XPS/TextHelpers.h"
#include "XPSTestUtil.h"

namespace kzr::xps {
namespace {

using testing::WriteMarkup;

constexpr double kInf = std::numeric_limits<double>::infinity();

// The number text is made without printf; printf's "%.8g" is the reference
// for every kind of value: halfway cases, subnormals, powers of ten and the
// edges of the exponent forms, then a sweep of random bit patterns.
TEST(XPSNumberFormat, PrintG8MatchesPrintf) {
    std::vector<double> values = {0.0, -0.0, 0.5, 1.25, 2.5e-5, 1e-5, 9.9999999e-5, 1e-4, 0.00012345678,
                                  12345678, 123456785, 99999999, 99999999.5, 100000000, 1.00000005e8,
                                  0.123456785, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                  -3.14159265358979, 1e38, -1e38, 1e-38, kInf, -kInf};
    // "%.8g" turns to the exponent form below 1e-4 and from 1e8 on, and this range crosses both
    // edges. The choice is made after rounding: 99999999.5 needs nine digits, rounds up and prints
    // as "1e+08".
    for (int e = -12; e <= 12; ++e) values.push_back(std::pow(10.0, e));
    // A fixed start value gives the same sweep on each run, so a failure can be repeated. It must
    // not be zero, since the shifts and XORs below would then yield zero for ever.
    UInt64 bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
        double v;
        // Copying the raw bits reaches the whole exponent range, which scaling a random integer
        // would not.
        std::memcpy(&v, &bits, sizeof v);
        // The text printf gives for NaN differs between C libraries, so it is no reference here.
        if (std::isnan(v)) continue;
        values.push_back(v);
        // The remainder is shifted and scaled to lie between -1000 and 999.99999 with five
        // decimals.
        values.push_back(double(Int64(bits % 200000000) - 100000000) / 100000.0);  // typical coordinates
    }
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.8g", v);
        // Stops at the first mismatch, as tens of thousands of values may follow.
        ASSERT_EQ(PrintG8(v), expected) << v;
    }
}

// FormatNumber rounds to five decimals first and then prints eight significant digits. So
// -0.123456 becomes -0.12346, while 1234567.891 loses its last decimals to the digit limit. The
// smallest value that survives is about half of 0.00001: 0.000005 rounds up to 1e-05 and 1e-6
// falls to 0.
TEST(XPSNumberFormat, RoundsToFiveDecimalsAndPrintsEightDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {2, "2"},
        {1234567.891, "1234567.9"},
        {-0.123456, "-0.12346"},
        {0.000005, "1e-05"},
        {123456789, "1.2345679e+08"},
        {1e-6, "0"},
        {-1e-7, "0"},        // no "-0"
        {1e20, "1e+20"},     // beyond the rounding range, unchanged
        // Strict readers blank a page holding NaN or an infinity.
        {std::nan(""), "0"},
        {kInf, "1e+38"},
        {-kInf, "-1e+38"},
        {1.7e308, "1e+38"},  // scaling by 100000 would make it infinite
        {-1e300, "-1e+38"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
    EXPECT_EQ(FormatPlainNumber(std::nan("")), "0");
    // FormatPlainNumber skips the rounding to five decimals, which would have left 0.33333. The
    // matrix test below expects this longer form for its numbers.
    EXPECT_EQ(FormatPlainNumber(0.333333333), "0.33333333");
}

// Without a key the reference is the six numbers themselves; once a key is set it names the
// resource, and the numbers appear in the element form. The first checks therefore have to run
// before SetKey.
TEST(XPSMatrix, AttributeAndElementForms) {
    Matrix2D m;
    EXPECT_EQ(testing::Reference(m), "\"1,0,0,1,0,0\"");
    m.h = 0.333333333;
    m.v = std::nan("");
    EXPECT_EQ(testing::Reference(m), "\"1,0,0,1,0.33333333,0\"");
    m.SetKey("k&1");
    EXPECT_EQ(testing::Reference(m), "\"{StaticResource k&1}\"");
    EXPECT_EQ(testing::Written(m), "<MatrixTransform Matrix=\"1,0,0,1,0.33333333,0\" x:Key=\"k&amp;1\"/>\n");
    EXPECT_EQ(m.GetResourceType(), ResourceElement::e_Matrix);
    const auto copy = CloneAs(m);
    EXPECT_EQ(copy->GetKey(), "k&1");
    // Only h is compared, because v is NaN and would differ from itself even in a faithful copy.
    EXPECT_EQ(copy->h, m.h);
}

TEST(XPSMatrix, ReadsUpToSixNumbersDefaultingToTheIdentity) {
    // Missing trailing numbers come from the identity and a seventh is ignored. Text that is no
    // number reads as 0 but still uses up its place, so in "x,3" the 3 lands in the second one.
    const struct {
        const char* text;
        Common::Matrix2D expected;
    } cases[] = {
        {"2,0,0,2", {2, 0, 0, 2, 0, 0}},
        {"1,2,3,4,5,6,7", {1, 2, 3, 4, 5, 6}},
        {"", {1, 0, 0, 1, 0, 0}},
        {"x,3", {0, 3, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        // Starting from nines shows that reading replaces each of the six numbers, even for empty
        // text.
        Matrix2D m(Common::Matrix2D(9, 9, 9, 9, 9, 9));
        m.SetFromText(c.text);
        EXPECT_EQ(static_cast<const Common::Matrix2D&>(m), c.expected) << c.text;
    }
}

TEST(XPSValueFormats, RectanglesAndPoints) {
    // Rect holds two corners, while markup holds a corner and a size. The sizes are written as
    // positive differences: 5 from 10 and 5, 12 from 20 and 8.
    EXPECT_EQ(WriteMarkup([](Filters::FilterWriter& out) { WriteRect(out, {10, 20, 5, 8}); }), "\"10,20,5,12\"");
    EXPECT_EQ(WriteMarkup([](Filters::FilterWriter& out) { WritePoint(out, {1.5, -2}); }), "\"1.5,-2\"");

    Rect r{7, 7, 7, 7};
    // Empty text leaves the rectangle alone. With only a corner given, width and height count as
    // 1, so "1,2" ends at 2,3; with "10,20" added it ends at 1 + 10 and 2 + 20.
    ParseRect("", r);
    EXPECT_EQ(r.x2, 7);
    ParseRect("1,2", r);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.x2, 2);
    EXPECT_EQ(r.y2, 3);
    ParseRect("1,2,10,20", r);
    EXPECT_EQ(r.x2, 11);
    EXPECT_EQ(r.y2, 22);

    // A coordinate that is missing keeps the value the point had before, here 9.
    const struct {
        const char* text;
        double x, y;
    } points[] = {{"3", 3, 9}, {"3,4", 3, 4}, {"3,", 3, 9}, {"", 9, 9}};
    for (const auto& c : points) {
        Point p{9, 9};
        ParsePoint(c.text, p);
        EXPECT_EQ(p.x, c.x) << c.text;
        EXPECT_EQ(p.y, c.y) << c.text;
    }
}

// Names match with exact case, and an unknown or null one falls back to the default: "round" gives
// the flat cap. The sweep direction's fallback is 1, the code for Counterclockwise.
TEST(XPSValueFormats, EnumerationsReadExactlyAndWriteNothingForTheDefault) {
    EXPECT_EQ(ParseLineCap("round"), e_FlatCap);
    EXPECT_EQ(ParseLineCap("Round"), e_RoundCap);
    EXPECT_EQ(ParseLineCap("Triangle"), e_TriangleCap);
    EXPECT_EQ(ParseLineCap(nullptr), e_FlatCap);
    EXPECT_EQ(ParseLineJoin("Bevel"), e_BevelJoin);
    EXPECT_EQ(ParseLineJoin("Miter"), e_MiterJoin);
    EXPECT_EQ(ParseTileMode("FlipXY"), e_FlipXY);
    EXPECT_EQ(ParseTileMode("flipxy"), e_TileNone);
    EXPECT_EQ(ParseSpreadMethod("Repeat"), e_Repeat);
    EXPECT_TRUE(ParseFillRule("NonZero"));
    EXPECT_FALSE(ParseFillRule("nonzero"));
    EXPECT_EQ(ParseSweepDirection("Clockwise"), 0);
    EXPECT_EQ(ParseSweepDirection("Counterclockwise"), 1);
    EXPECT_EQ(ParseSweepDirection(nullptr), 1);
    EXPECT_TRUE(ParseBoolean("true"));
    EXPECT_FALSE(ParseBoolean("True"));

    // Each attribute that is written brings its own leading space, so calls can follow one another
    // after an element name. The defaults leave no trace in the expected text.
    const std::string written = WriteMarkup([](Filters::FilterWriter& out) {
        WriteLineCap(out, "A", e_FlatCap);
        WriteLineCap(out, "B", e_SquareCap);
        WriteLineJoin(out, e_MiterJoin);
        WriteLineJoin(out, e_RoundJoin);
        WriteTileMode(out, e_TileNone);
        WriteTileMode(out, e_FlipY);
        WriteSpreadMethod(out, e_Pad);
        WriteSpreadMethod(out, e_Reflect);
        WriteLineCap(out, "C", 17);  // unknown codes write nothing
    });
    EXPECT_EQ(written, " B=\"Square\" StrokeLineJoin=\"Round\" TileMode=\"FlipY\" SpreadMethod=\"Reflect\"");
}

// The key is what stands between "{StaticResource " and the closing brace. Any other text gives an
// empty key, including strings shorter than that prefix.
TEST(XPSValueFormats, StaticResourceKeys) {
    const struct {
        const char* value;
        const char* key;
    } cases[] = {
        {"{StaticResource Brush1}", "Brush1"},
        {"Brush1", ""},
        {"{StaticResource}", ""},
        {"{StaticResource }", ""},
        {"{", ""},
        {"{x}", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StaticResourceKey(c.value), c.key) << c.value;
}

TEST(XPSTextHelpers, DeclarationAndUnsignedNumbers) {
    EXPECT_EQ(WriteMarkup([](Filters::FilterWriter& out) { WriteXMLDeclaration(out); }),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    UInt32 n = 99;
    const char* text = "12,5";
    // The returned pointer stands just past the digits, on the comma, so a caller can go on from
    // there. When there are no digits it has not moved, and the number is still overwritten with
    // 0.
    EXPECT_EQ(ReadUnsigned(text, n), text + 2);
    EXPECT_EQ(n, 12u);
    text = ",5";
    EXPECT_EQ(ReadUnsigned(text, n), text);
    EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace kzr::xps
