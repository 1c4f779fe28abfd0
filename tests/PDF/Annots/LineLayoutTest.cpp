// Geometry of line appearances: where the line, its endings, its leader
// lines and its caption go, with the numbers worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "PDF/Annots/Line.h"
#include "PDF/Annots/LineLayout.h"

namespace kzr::PDF::Annots {
namespace {

// Rounding to four significant digits lets an expected point be typed by hand: a y of 15.894 reads
// as 15.89, and tiny floating-point noise next to a value of ordinary size disappears.
std::string LayoutPointText(const Point& p) {
    char text[64];
    // Adding 0.0 turns a negative zero into plain zero. Without it, a coordinate that comes out as
    // -0.0 would print as "-0" and fail against the expected "0".
    std::snprintf(text, sizeof text, "(%.4g %.4g)", p.x + 0.0, p.y + 0.0);
    return text;
}

// The drawing calls as text: "S|E from to" per step ("-" for an ending
// without its segment), then the leader lines.
std::string LayoutStepsText(const LineLayout& layout) {
    std::string text;
    for (int i = 0; i < layout.step_count; ++i) {
        const LineEndingStep& s = layout.steps[i];
        // The std::string in the middle makes the first plus a string concatenation; two bare
        // character pointers could not be added. The style prints as its enum number, and the
        // ending belongs to the second point of the step: "-0 (100 0) (2 0)" is a square at x 2
        // with no segment drawn.
        text += (i ? "; " : "") + std::string(s.draw_segment ? "" : "-") + std::to_string(s.style) + " " +
                LayoutPointText(s.from) + " " + LayoutPointText(s.to);
    }
    if (layout.leaders) {
        // The four points are two pairs, near end then far end, first for the line's start and
        // then for its end.
        text += " | " + LayoutPointText(layout.leader[0]) + " " + LayoutPointText(layout.leader[1]) + " " +
                LayoutPointText(layout.leader[2]) + " " + LayoutPointText(layout.leader[3]);
    }
    return text;
}

// The line runs along +x from the origin, so its normal is +y. A shift along the normal can then
// be read straight off as y, and a shift along the line as x.
LineLayoutInput LayoutHorizontal(double length) {
    LineLayoutInput in;
    in.end = {length, 0};
    in.start = {0, 0};
    return in;
}

TEST(LineLayout, LeaderLinesMoveTheLineAndRunFromTheOffset) {
    const struct {
        const char* name;
        LineLayoutInput in;
        const char* steps;
    } cases[] = {
        {"LL 10, LLO 2, LLE 3: line at y 12, leaders from y 2 to 15",
         [] {
             // The line moves by length plus offset, 10 + 2 = 12. The leaders begin at the offset,
             // 2, and pass the line by the extension, 12 + 3 = 15.
             auto in = LayoutHorizontal(100);
             in.leader_length = 10;
             in.leader_offset = 2;
             in.leader_extension = 3;
             return in;
         }(),
         "9 (0 12) (100 12); -9 (100 12) (0 12) | (0 2) (0 15) (100 2) (100 15)"},
        {"LL -10: line at y -10 - LLO, leaders downwards",
         [] {
             // The sign of the leader length sets the side for the other two values as well: the
             // line goes to -(10 + 2) = -12 and the leaders run from -2 to -(12 + 3) = -15,
             // although offset and extension are given as positive numbers.
             auto in = LayoutHorizontal(100);
             in.leader_length = -10;
             in.leader_offset = 2;
             in.leader_extension = 3;
             return in;
         }(),
         "9 (0 -12) (100 -12); -9 (100 -12) (0 -12) | (0 -2) (0 -15) (100 -2) (100 -15)"},
        {"LLO alone moves the line and draws no leaders",
         [] {
             auto in = LayoutHorizontal(100);
             in.leader_offset = 5;
             return in;
         }(),
         "9 (0 5) (100 5); -9 (100 5) (0 5)"},
        {"LLE alone draws leaders from the line itself",
         [] {
             // A leader length of zero does not switch the leaders off when there is an extension:
             // they run from y 0 to 4 while the line stays at y 0.
             auto in = LayoutHorizontal(100);
             in.leader_extension = 4;
             return in;
         }(),
         "9 (0 0) (100 0); -9 (100 0) (0 0) | (0 0) (0 4) (100 0) (100 4)"},
        {"tiny LL and LLO are no leader lines",
         [] {
             // The two values would add up to a shift of 0.01, which the text would show as 0.01.
             // The expected zeros therefore prove that the shift is dropped and not merely rounded
             // away in printing.
             auto in = LayoutHorizontal(100);
             in.leader_length = 0.005;
             in.leader_offset = 0.005;
             return in;
         }(),
         "9 (0 0) (100 0); -9 (100 0) (0 0)"},
        {"upwards line: the normal points to -x",
         [] {
             // The direction is (0, 1), and turning it a quarter counterclockwise gives the normal
             // (-1, 0), so a length of 10 puts the line at x -10. This case pins down the side,
             // which a horizontal line alone would not do for other directions.
             LineLayoutInput in;
             in.end = {0, 50};
             in.leader_length = 10;
             return in;
         }(),
         "9 (-10 0) (-10 50); -9 (-10 50) (-10 0) | (0 0) (-10 0) (0 50) (-10 50)"},
    };
    for (const auto& c : cases) {
        LineLayout layout;
        // An assertion, because the checks after it read a layout that is only meaningful when the
        // call succeeded.
        ASSERT_TRUE(ComputeLineLayout(c.in, layout)) << c.name;
        EXPECT_EQ(LayoutStepsText(layout), c.steps) << c.name;
        EXPECT_EQ(layout.mode, LineCaptionMode::e_none) << c.name;
    }
}

TEST(LineLayout, ClosedEndingsArePulledInWithoutACaption) {
    const struct {
        const char* name;
        LineLayoutInput in;
        const char* steps;
    } cases[] = {
        {"square start, none end",
         [] {
             // The square's end moves inwards by one border width, from x 0 to 2, and both steps
             // use the moved point. The end without an ending stays at 100.
             auto in = LayoutHorizontal(100);
             in.border_width = 2;
             in.start_style = Line::e_Square;
             return in;
         }(),
         "9 (2 0) (100 0); -0 (100 0) (2 0)"},
        {"closed arrows at both ends of a diagonal",
         [] {
             // The line is 50 long with direction (0.6, 0.8), so a width of 5 moves each end by
             // (3, 4): the start to (3, 4) and the end to (30 - 3, 40 - 4) = (27, 36).
             LineLayoutInput in;
             in.end = {30, 40};
             in.border_width = 5;
             in.start_style = in.end_style = Line::e_ClosedArrow;
             return in;
         }(),
         "4 (3 4) (27 36); -4 (27 36) (3 4)"},
        {"open endings stay where they are",
         [] {
             auto in = LayoutHorizontal(100);
             in.border_width = 2;
             in.start_style = in.end_style = Line::e_ROpenArrow;
             return in;
         }(),
         "6 (0 0) (100 0); -6 (100 0) (0 0)"},
        {"a line shorter than two widths is left alone",
         [] {
             // Two widths are 4, more than the length of 3, so the circle's end stays at x 3. The
             // limit is two widths even though just one ending is closed here.
             auto in = LayoutHorizontal(3);
             in.border_width = 2;
             in.end_style = Line::e_Circle;
             return in;
         }(),
         "1 (0 0) (3 0); -9 (3 0) (0 0)"},
        {"with a caption nothing is pulled in",
         [] {
             // Without the caption this square would be pulled in to x 2, as in the first case.
             auto in = LayoutHorizontal(100);
             in.border_width = 2;
             in.start_style = Line::e_Square;
             in.show_caption = true;
             in.caption_top = true;
             return in;
         }(),
         "9 (0 0) (100 0); -0 (100 0) (0 0)"},
    };
    for (const auto& c : cases) {
        LineLayout layout;
        ASSERT_TRUE(ComputeLineLayout(c.in, layout)) << c.name;
        EXPECT_EQ(LayoutStepsText(layout), c.steps) << c.name;
    }
}

// A caption 40 wide on a horizontal line of 200: 9 pt, ink height 6.5, so
// b0 = -0.4 * 6.5 = -2.6.
LineLayoutInput LayoutCaptioned(double length, double width) {
    auto in = LayoutHorizontal(length);
    in.show_caption = true;
    in.caption.width = width;
    in.caption.height = 10.8;
    in.caption.ink_height = 6.5;
    in.caption.empty = false;
    return in;
}

TEST(LineLayout, CaptionPlacement) {
    const struct {
        const char* name;
        LineLayoutInput in;
        LineCaptionMode mode;
        double baseline;
        Point origin;
        const char* steps;
    } cases[] = {
        {"inline with a gap of W + 2 bw, each half with its ending",
         [] {
             // The text starts at (200 - 40) / 2 = 80. With the default width of 1 the gap runs
             // from 80 - 1 = 79 to 120 + 1 = 121. Both halves are drawn from the gap outwards, so
             // that each finishes at its own ending.
             auto in = LayoutCaptioned(200, 40);
             in.start_style = Line::e_Square;
             in.end_style = Line::e_Circle;
             return in;
         }(),
         LineCaptionMode::e_inline,
         -2.6,
         {80, -2.6},
         "0 (79 0) (0 0); 1 (121 0) (200 0)"},
        {"inline, line height 2 above the size",
         [] {
             // The line height exceeds the size of 9 by 2, and the baseline rises by 1, from -2.6
             // to -1.6.
             auto in = LayoutCaptioned(200, 40);
             in.caption.line_height = 11;
             return in;
         }(),
         LineCaptionMode::e_inline,
         -1.6,
         {80, -1.6},
         "9 (79 0) (0 0); 9 (121 0) (200 0)"},
        {"inline, line height 1.5 above: rounded up",
         [] {
             auto in = LayoutCaptioned(200, 40);
             in.caption.line_height = 10.5;
             return in;
         }(),
         LineCaptionMode::e_inline,
         -1.6,
         {80, -1.6},
         "9 (79 0) (0 0); 9 (121 0) (200 0)"},
        {"inline, line height 6 above",
         [] {
             // The rise does not grow with the line height: at 6 above the size the baseline is
             // back at b0.
             auto in = LayoutCaptioned(200, 40);
             in.caption.line_height = 15;
             return in;
         }(),
         LineCaptionMode::e_inline,
         -2.6,
         {80, -2.6},
         "9 (79 0) (0 0); 9 (121 0) (200 0)"},
        {"inline gap follows H",
         [] {
             // The gap moves with the text: the origin is 80 + 10 = 90, and a width of 2 opens the
             // line from 90 - 2 = 88 to 130 + 2 = 132.
             auto in = LayoutCaptioned(200, 40);
             in.h_offset = 10;
             in.border_width = 2;
             return in;
         }(),
         LineCaptionMode::e_inline,
         -2.6,
         {90, -2.6},
         "9 (88 0) (0 0); 9 (132 0) (200 0)"},
        {"too little room at width 7 (160 / 7 < 26): on top, lifted by 2 bw",
         [] {
             // The line leaves 200 - 40 = 160 beside the text, and 160 / 7 is about 22.9. The
             // baseline is 1.894 + 2 * 7 = 15.894, and the line is drawn whole again.
             auto in = LayoutCaptioned(200, 40);
             in.border_width = 7;
             in.end_style = Line::e_OpenArrow;
             return in;
         }(),
         LineCaptionMode::e_top,
         15.894,
         {80, 15.894},
         "3 (0 0) (200 0); -9 (200 0) (0 0)"},
        {"longer than the line, open arrows: outer stubs",
         [] {
             // Centring gives a negative start, (30 - 40) / 2 = -5. Both steps draw a segment of
             // 20 from outside towards the line's end, so the arrows point inwards and nothing is
             // drawn between x 0 and 30.
             auto in = LayoutCaptioned(30, 40);
             in.start_style = in.end_style = Line::e_OpenArrow;
             return in;
         }(),
         LineCaptionMode::e_top_arrows_outside,
         3.894,
         {-5, 3.894},
         "3 (-20 0) (0 0); 3 (50 0) (30 0)"},
        {"longer than the line, negative LL: below",
         [] {
             // The baseline is measured from the moved line, not from the original points: the
             // line lies at y -10, so the origin is at -10 - 12.106 = -22.106.
             auto in = LayoutCaptioned(30, 40);
             in.start_style = in.end_style = Line::e_ClosedArrow;
             in.leader_length = -10;
             in.leader_extension = 3;
             return in;
         }(),
         LineCaptionMode::e_top_arrows_outside,
         -12.106,
         {-5, -22.106},
         "4 (-20 -10) (0 -10); 4 (50 -10) (30 -10) | (0 0) (0 -13) (30 0) (30 -13)"},
        {"longer than the line, mixed arrows: top",
         [] {
             // Outer stubs need the same kind of arrow at both ends in these cases; with an open
             // and a closed one the line is drawn through, and the baseline matches that of the
             // open pair, 1.894 + 2 * 1 = 3.894.
             auto in = LayoutCaptioned(30, 40);
             in.start_style = Line::e_OpenArrow;
             in.end_style = Line::e_ClosedArrow;
             return in;
         }(),
         LineCaptionMode::e_top,
         3.894,
         {-5, 3.894},
         "4 (0 0) (30 0); -3 (30 0) (0 0)"},
        {"does not fit, offset given: top at b0",
         [] {
             // A given offset counts from b0, -2.6 + 1 = -1.6, and the lift of two widths is not
             // added.
             auto in = LayoutCaptioned(30, 40);
             in.v_offset = 1;
             return in;
         }(),
         LineCaptionMode::e_top,
         -1.6,
         {-5, -1.6},
         "9 (0 0) (30 0); -9 (30 0) (0 0)"},
        {"inline raised above the text height: top at b0",
         [] {
             auto in = LayoutCaptioned(200, 40);
             in.v_offset = 3;
             return in;
         }(),
         LineCaptionMode::e_top,
         0.4,
         {80, 0.4},
         "9 (0 0) (200 0); -9 (200 0) (0 0)"},
        {"top with CO [0 3]",
         [] {
             // The offset alone would give 3 - 2.606 = 0.394, which is below the 1.894 used for
             // text on top, so the higher value is taken. At width 1 no lift is added here.
             auto in = LayoutCaptioned(200, 40);
             in.caption_top = true;
             in.v_offset = 3;
             return in;
         }(),
         LineCaptionMode::e_top,
         1.894,
         {80, 1.894},
         "9 (0 0) (200 0); -9 (200 0) (0 0)"},
        {"top with CO [0 3], text longer than the line",
         [] {
             auto in = LayoutCaptioned(30, 40);
             in.caption_top = true;
             in.v_offset = 3;
             in.border_width = 2;
             return in;
         }(),
         LineCaptionMode::e_top,
         5.894,
         {-5, 5.894},
         "9 (0 0) (30 0); -9 (30 0) (0 0)"},
        {"top with CO [0 3], width 4",
         [] {
             // At width 4 the lift comes back: 1.894 + 2 * 4 = 9.894.
             auto in = LayoutCaptioned(200, 40);
             in.caption_top = true;
             in.v_offset = 3;
             in.border_width = 4;
             return in;
         }(),
         LineCaptionMode::e_top,
         9.894,
         {80, 9.894},
         "9 (0 0) (200 0); -9 (200 0) (0 0)"},
        {"top with CO [0 10]",
         [] {
             // Now the offset exceeds the minimum: 10 - 2.606 = 7.394.
             auto in = LayoutCaptioned(200, 40);
             in.caption_top = true;
             in.v_offset = 10;
             return in;
         }(),
         LineCaptionMode::e_top,
         7.394,
         {80, 7.394},
         "9 (0 0) (200 0); -9 (200 0) (0 0)"},
        {"top with CO [5 -6]",
         [] {
             // A negative offset is not raised to the 1.894 minimum: the text goes to -6 - 2.606 =
             // -8.606, below the line, and H moves its start from 80 to 85.
             auto in = LayoutCaptioned(200, 40);
             in.caption_top = true;
             in.h_offset = 5;
             in.v_offset = -6;
             return in;
         }(),
         LineCaptionMode::e_top,
         -8.606,
         {85, -8.606},
         "9 (0 0) (200 0); -9 (200 0) (0 0)"},
        {"empty caption inline: no gap",
         [] {
             // With no width the origin is the middle of the line, 100, and with no ink the
             // baseline is 0. The mode stays inline, but the steps are those of an uncut line.
             auto in = LayoutCaptioned(200, 0);
             in.caption.empty = true;
             in.caption.height = 10.8;
             in.caption.ink_height = 0;
             return in;
         }(),
         LineCaptionMode::e_inline,
         0,
         {100, 0},
         "9 (0 0) (200 0); -9 (200 0) (0 0)"},
    };
    for (const auto& c : cases) {
        LineLayout layout;
        ASSERT_TRUE(ComputeLineLayout(c.in, layout)) << c.name;
        EXPECT_EQ(layout.mode, c.mode) << c.name;
        // The baseline is compared closely because the text form of the origin hides small
        // differences: it could not tell 15.894 from 15.89.
        EXPECT_NEAR(layout.baseline, c.baseline, 1e-9) << c.name;
        EXPECT_EQ(LayoutPointText(layout.origin), LayoutPointText(c.origin)) << c.name;
        EXPECT_EQ(LayoutStepsText(layout), c.steps) << c.name;
    }
}

TEST(LineLayout, CaptionOfASlantedLineFollowsItsDirection) {
    // A 3-4-5 line of 50 with a caption 10 wide on top: f = 0.4, b = 1.894
    // along the normal (-0.8, 0.6), H = 2 along (0.6, 0.8).
    LineLayoutInput in = LayoutCaptioned(0, 10);
    // Replaces the zero-length end set by the helper, which on its own would have no direction.
    in.end = {30, 40};
    in.caption_top = true;
    in.h_offset = 2;
    LineLayout layout;
    ASSERT_TRUE(ComputeLineLayout(in, layout));
    // The text starts at 0.4 of the way, (50 - 10) / 2 / 50, which is (12, 16). The other two
    // terms are the baseline along the normal and H along the line, 2 * 0.6 = 1.2 here and 2 * 0.8
    // = 1.6 for y.
    EXPECT_NEAR(layout.origin.x, 12 - 0.8 * 1.894 + 1.2, 1e-9);
    EXPECT_NEAR(layout.origin.y, 16 + 0.6 * 1.894 + 1.6, 1e-9);
}

TEST(LineLayout, UnusableLinesHaveNoLayout) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        LineLayoutInput in;
    } cases[] = {
        {"coinciding",
         [] {
             LineLayoutInput in;
             in.start = in.end = {5, 5};
             return in;
         }()},
        {"coinciding within rounding",
         [] {
             LineLayoutInput in;
             // In doubles 0.1 + 0.2 is slightly more than 0.3, so the points differ in their last
             // bits. An exact equality test would let this pair through with a direction made of
             // rounding noise.
             in.start = {0.1 + 0.2, 1};
             in.end = {0.3, 1};
             return in;
         }()},
        {"NaN end",
         [] {
             auto in = LayoutHorizontal(100);
             in.end.y = kNaN;
             return in;
         }()},
        {"infinite start",
         [] {
             auto in = LayoutHorizontal(100);
             in.start.x = -kInf;
             return in;
         }()},
        {"length overflows",
         [] {
             LineLayoutInput in;
             // Both ends are finite, but their distance of 2e308 is beyond the largest double,
             // about 1.8e308. Checking the inputs alone would not catch it.
             in.start = {-1e308, 0};
             in.end = {1e308, 0};
             return in;
         }()},
        {"leader shift overflows",
         [] {
             auto in = LayoutHorizontal(100);
             // Again each value is finite and only the sum, 2e308, overflows.
             in.leader_length = 1e308;
             in.leader_offset = 1e308;
             return in;
         }()},
        {"NaN leader length",
         [] {
             auto in = LayoutHorizontal(100);
             in.leader_length = kNaN;
             return in;
         }()},
        {"NaN caption offset",
         [] {
             auto in = LayoutCaptioned(200, 40);
             in.v_offset = kNaN;
             return in;
         }()},
        {"infinite border width",
         [] {
             auto in = LayoutHorizontal(100);
             in.border_width = kInf;
             return in;
         }()},
    };
    for (const auto& c : cases) {
        LineLayout layout;
        EXPECT_FALSE(ComputeLineLayout(c.in, layout)) << c.name;
    }
    // Huge but finite lines still have one.
    LineLayout layout;
    LineLayoutInput huge;
    // Squaring 1e300 overflows, though the length itself, about 1.4e300, fits. A length taken as
    // the root of the plain sum of squares would wrongly reject this line.
    huge.end = {1e300, 1e300};
    EXPECT_TRUE(ComputeLineLayout(huge, layout));
}

TEST(LineLayout, CaptionStyleStarts) {
    const struct {
        const char* rich;
        int count;
        // Offsets of the first character inside the quotes, body first and then paragraph. In the
        // first case the body's opener is 13 characters long, giving 13; its value ends at 27, the
        // paragraph opens at 29, and its 10-character opener gives 39. Entries past the count are
        // filler.
        std::array<std::size_t, 2> starts;
    } cases[] = {
        {"<body style=\"font-size:12pt\"><p style=\"color:#FF0000\">x</p></body>", 2, {13, 39}},
        {"<body style=\"a\"><p>x</p></body>", 1, {13, 0}},
        // The first style attribute after the paragraph: no style at all.
        {"<body><p style=\"a\">x</p></body>", 0, {0, 0}},
        {"<body style=\"a\">x</body>", 0, {0, 0}},
        {"", 0, {0, 0}},
        // The opener needs its quote.
        {"<body style='a'><p style=\"b\">", 0, {0, 0}},
    };
    for (const auto& c : cases) {
        std::array<std::size_t, 2> starts{};
        const int count = FindLineCaptionStyleStarts(c.rich, starts);
        EXPECT_EQ(count, c.count) << c.rich;
        // Offsets are compared only when the count is right, which also keeps the index within the
        // two entries if the function returned a larger number.
        if (count == c.count) {
            for (int i = 0; i < count; ++i) EXPECT_EQ(starts[i], c.starts[i]) << c.rich;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
