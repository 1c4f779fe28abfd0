#include "PDF/Color/CSSColorText.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Common/StyleDeclarations.h"

namespace css_color_text_test {

using kzr::Common::ColorComponents;
using kzr::PDF::ColorToCSSString;

TEST(ColorToCSSString, WritesTruncatedRGBForEachComponentCount) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        ColorComponents color;
        int count;
        const char* text;
    } cases[] = {
        {{1, 0, 0, 0}, 3, "rgb(255,0,0)"},
        {{0.5, 0, 0, 0}, 1, "rgb(127,127,127)"},  // 127.5 truncated
        {{0.2, 0.4, 0.6, 0}, 3, "rgb(51,102,153)"},
        {{0.999, 0.001, 1, 0}, 3, "rgb(254,0,255)"},
        {{0.1, 0.2, 0.3, 0}, 2, "rgb(25,51,76)"},  // any other count is RGB
        {{0, 0, 0, 0}, 1, "rgb(0,0,0)"},
        {{1, 0, 0, 0}, 1, "rgb(255,255,255)"},
        // Out-of-range components from a document stay within 0 to 255.
        {{-1, 2, 1e300, 0}, 3, "rgb(0,255,255)"},
        {{nan, -inf, inf, 0}, 3, "rgb(0,0,255)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorToCSSString(c.color, c.count), c.text) << c.text;
}

TEST(ColorToCSSString, TakesFourComponentsAsCMYK) {
    // The CMYK to RGB conversion may go through a colour engine: paper white
    // and full black come out near their ends, and the text reads back.
    const kzr::Common::StyleColor white = kzr::Common::ParseCssColor(ColorToCSSString({0, 0, 0, 0}, 4));
    ASSERT_TRUE(white.valid);
    EXPECT_GE(white.red, 240);
    EXPECT_GE(white.green, 240);
    EXPECT_GE(white.blue, 240);
    const kzr::Common::StyleColor black = kzr::Common::ParseCssColor(ColorToCSSString({0, 0, 0, 1}, 4));
    ASSERT_TRUE(black.valid);
    EXPECT_LE(black.red, 80);
    EXPECT_LE(black.green, 80);
    EXPECT_LE(black.blue, 80);
    // Cyan ink takes away red.
    const kzr::Common::StyleColor cyan = kzr::Common::ParseCssColor(ColorToCSSString({1, 0, 0, 0}, 4));
    ASSERT_TRUE(cyan.valid);
    EXPECT_LT(cyan.red, cyan.green);
    EXPECT_LT(cyan.red, cyan.blue);
}

}  // namespace css_color_text_test
