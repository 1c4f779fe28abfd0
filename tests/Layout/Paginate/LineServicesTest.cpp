// Line services without placed boxes: potential paragraph breaks (widows and
// orphans), line-number texts, the strokes of underline and strike-through,
// the extents a line takes from a text style and the decimal-tab scan.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Paginate/LineDecorations.h"
#include "Layout/Paginate/LinePlacement.h"
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

// Runs a paragraph of `lines` lines through the plan and returns the lines
// after which page placement may still break (popped breaks removed).
std::vector<UInt32> ParaBreakLinesAfter(const ParaBreakRules& rules, UInt32 lines) {
    std::vector<UInt32> breaks;
    for (UInt32 n = 1; n <= lines; ++n) {
        const ParaBreakSignals s = PlanPotentialParaBreak(rules, n, n < lines);
        // Pops must come before the push, or the last line would remove its own break after the
        // paragraph. The empty check lets a widow limit larger than the paragraph pop all there
        // is.
        for (UInt32 i = 0; i < s.m_pops && !breaks.empty(); ++i) breaks.pop_back();
        if (s.m_push) breaks.push_back(n);
    }
    return breaks;
}

TEST(LineParaBreakTest, WidowsOrphansAndKeeps) {
    struct Case {
        const char* name;
        ParaBreakRules rules;
        UInt32 lines;
        std::vector<UInt32> breaks;
    };
    const std::vector<Case> cases = {
        {"two and two", {false, false, 2, 2}, 6, {2, 3, 4, 6}},
        {"keep with next", {true, false, 2, 2}, 6, {2, 3, 4}},
        {"keep together", {false, true, 2, 2}, 6, {6}},
        {"keep together and with next", {true, true, 2, 2}, 6, {}},
        {"three widows", {false, false, 1, 3}, 5, {1, 2, 5}},
        {"widows beyond the paragraph", {false, false, 2, 9}, 4, {4}},
        {"no limits", {false, false, 0, 1}, 3, {1, 2, 3}},
        // 0 means no widow control, like 1; it must not pop every break.
        {"widow limit 0", {false, false, 2, 0}, 6, {2, 3, 4, 5, 6}},
        {"widow limit 0, orphan 0", {false, false, 0, 0}, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParaBreakLinesAfter(c.rules, c.lines), c.breaks) << c.name;
    }
}

TEST(LineParaBreakTest, WidowLimitZeroPopsNothing) {
    // Asks the plan directly, because ParaBreakLinesAfter stops at an empty list and cannot show
    // the exact pop count. The last line is the one where a widow limit takes breaks back.
    const ParaBreakSignals s = PlanPotentialParaBreak({false, false, 2, 0}, 6, false);
    EXPECT_EQ(s.m_pops, 0u);
    EXPECT_TRUE(s.m_push);
}

TEST(LineConditionalSignalTest, Resolution) {
    struct Case {
        const char* name;
        Int32 kind;
        ConditionalSignalState st;
        Int32 plain;
    };
    // count, index, rtl, float at start, float at end, boxes placed
    const std::vector<Case> cases = {
        {"not empty: empty line", SignalNewLineIfNotEmpty, {0, 0, false, false, false, 0}, SignalZeroWidthNoBreakSpace},
        {"not empty: with a box", SignalNewLineIfNotEmpty, {0, 0, false, false, false, 1}, SignalNewLine},
        {"left: no ranges", SignalNewLineClearLeft, {0, 0, false, true, true, 0}, SignalNewLine},
        {"left: later range", SignalNewLineClearLeft, {3, 1, false, true, false, 0}, SignalNewLine},
        {"left: float at start", SignalNewLineClearLeft, {2, 0, false, true, false, 0}, SignalNewLineClearAll},
        {"left: one range", SignalNewLineClearLeft, {1, 0, false, false, true, 0}, SignalNewLine},
        {"left: several ranges", SignalNewLineClearLeft, {2, 0, false, false, false, 0}, SignalNextRange},
        {"left rtl: one range", SignalNewLineClearLeft, {1, 0, true, true, true, 0}, SignalNewLine},
        {"left rtl: not last", SignalNewLineClearLeft, {3, 1, true, false, false, 0}, SignalNewLineClearAll},
        {"left rtl: last, float", SignalNewLineClearLeft, {2, 1, true, false, true, 0}, SignalNewLineClearAll},
        {"left rtl: last, free", SignalNewLineClearLeft, {2, 1, true, true, false, 0}, SignalNewLine},
        {"right: no ranges", SignalNewLineClearRight, {0, 0, false, true, true, 0}, SignalNewLine},
        {"right: not last", SignalNewLineClearRight, {2, 0, false, false, false, 0}, SignalNewLineClearAll},
        {"right: last, float", SignalNewLineClearRight, {2, 1, false, false, true, 0}, SignalNewLineClearAll},
        {"right: last, free", SignalNewLineClearRight, {1, 0, false, true, false, 0}, SignalNewLine},
        {"right rtl: not last", SignalNewLineClearRight, {2, 0, true, false, false, 0}, SignalNewLineClearAll},
        {"right rtl: one range", SignalNewLineClearRight, {1, 0, true, false, true, 0}, SignalNewLine},
        {"right rtl: last, float", SignalNewLineClearRight, {2, 1, true, false, true, 0}, SignalNewLineClearAll},
        {"right rtl: last, free", SignalNewLineClearRight, {2, 1, true, true, false, 0}, SignalNextRange},
        {"plain kinds pass", SignalPageBreak, {2, 1, true, true, true, 0}, SignalPageBreak},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveConditionalSignal(c.kind, c.st), c.plain) << c.name;
}

TEST(LineMarksTest, TagTexts) {
    // The last argument decides whether the text follows the mark, so "Span" is dropped when it is
    // false. The first string goes in front of the kind, and the number is printed with its sign.
    EXPECT_EQ(TagTextWithKind("", 12, "P", true), "<<NonStruct::12>>P");
    EXPECT_EQ(TagTextWithKind("End", 7, "Span", false), "<<EndNonStruct::7>>");
    EXPECT_EQ(TagTextWithKind("", -1, "", true), "<<NonStruct::-1>>");
}

TEST(LineMarksTest, LineBreakArrow) {
    // 20 points: e = 0.7, 28 layout units per path unit.
    const auto path = LineBreakMarkPath(20.0);
    ASSERT_EQ(path.size(), 12u);
    // At 40 layout units to the point, 0.7 points make the 28 units of one path unit.
    EXPECT_EQ(LineBreakMarkWidth(20.0), 28);
    EXPECT_EQ(path[0].m_op, LineMarkStep::Move);
    EXPECT_EQ(path[0].m_dx, 15 * 28);
    EXPECT_EQ(path[0].m_dy, -11 * 28);
    // Closing is not the last step: one more follows at index 11, and the sums below include it.
    // The pen must be back at its start so that whatever is drawn next is not displaced.
    EXPECT_EQ(path[10].m_op, LineMarkStep::Close);
    // The drawing ends where it began.
    Int64 x = 0, y = 0, min_y = 0;
    for (const LineMarkStep& step : path) {
        x += step.m_dx;
        y += step.m_dy;
        min_y = std::min(min_y, y);
    }
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The first move already reaches the smallest y; no later step goes beyond it.
    EXPECT_EQ(min_y, -11 * 28);
}

TEST(LineNumberTextTest, Formats) {
    struct Case {
        const char* format;
        const char* text;
    };
    // The first placeholder is replaced and a second one stays as text. A format without one loses
    // its first five characters, the placeholder's length, to the number: "abcdef:" keeps "f:".
    // Anything of five characters or fewer becomes the number alone.
    const std::vector<Case> cases = {
        {"{{#}}", "12"},
        {"Line {{#}}.", "Line 12."},
        {"{{#}}{{#}}", "12{{#}}"},
        {"", "12"},
        {"ab", "12"},
        {"abcd", "12"},
        {"abcde", "12"},
        {"abcdef:", "12f:"},
        {"{{#", "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(LineNumberText(c.format, "12"), c.text) << '"' << c.format << '"';
}

TEST(LineNumberTextTest, ShortFormatReadsNothingPastItsEnd) {
    // A view into a longer buffer: the bytes after the format must not show.
    const std::string buffer = "ab-SECRET";
    // A string_view carries no terminator, so its length of 2 is the sole bound. Skipping five
    // characters here without checking that length would run into the rest of the buffer.
    EXPECT_EQ(LineNumberText(std::string_view(buffer.data(), 2), "7"), "7");
}

TEST(LineNumberTextTest, CountBy) {
    Int64 shown = 0;
    // The number shown is the sum of the first two arguments, 4 + 1 = 5, and it is due when the
    // third divides it. The next call gives 6, which 5 does not divide.
    EXPECT_TRUE(LineNumberDue(4, 1, 5, &shown));
    EXPECT_EQ(shown, 5);
    EXPECT_FALSE(LineNumberDue(5, 1, 5, &shown));
    // A step of zero or below counts as every line, which also avoids a division by zero.
    EXPECT_TRUE(LineNumberDue(3, 0, 0, &shown));
    EXPECT_TRUE(LineNumberDue(3, 0, -2, &shown));
    // The sum saturates at the largest Int64, an odd number, so a step of 2 does not divide it.
    // The shown value is written even when the result is false.
    EXPECT_FALSE(LineNumberDue(std::numeric_limits<Int64>::max(), 1, 2, &shown));
    EXPECT_EQ(shown, std::numeric_limits<Int64>::max());
}

// At 12 points, or 480 layout units, the expected positions and widths below come out as whole
// numbers. The underline colour is left at its default, and strokes then take the text colour.
DecorationStyle DecoStyle(UInt32 underline, bool strike = false, bool double_strike = false) {
    DecorationStyle s;
    s.m_size = 12.0;
    s.m_underline = underline;
    s.m_text_colour = 0xFF112233u;
    s.m_strike = strike;
    s.m_double_strike = double_strike;
    return s;
}

TEST(LineDecorationsTest, UnderlineGeometryAt12Points) {
    struct Case {
        const char* name;
        UInt32 style;
        Int32 position;
        Int32 thickness;
        bool is_double;
        bool wave;
        std::vector<Int32> dashes;
    };
    // Against 480 units the usual position 96 is a fifth and the usual thickness 30 a sixteenth; a
    // double line has half that thickness and a thick one 1.5 times. Dash lengths are multiples of
    // 30, such as 9, 3, 3, 3 for dot dash. The heavy dash keeps 180 although its own thickness is
    // 48.
    const std::vector<Case> cases = {
        {"single", UnderlineSingle, 96, 30, false, false, {}},
        {"single accounting", UnderlineSingleAccounting, 160, 30, false, false, {}},
        {"double", UnderlineDouble, 96, 15, true, false, {}},
        {"thick", UnderlineThick, 96, 45, false, false, {}},
        {"heavy dash", UnderlineHeavyDash, 96, 48, false, false, {180}},
        {"dotted", UnderlineDotted, 96, 30, false, false, {60}},
        {"long dash", UnderlineLongDash, 96, 30, false, false, {240, 60}},
        {"dot dash", UnderlineDotDash, 96, 30, false, false, {270, 90, 90, 90}},
        {"wavy", UnderlineWavy, 96, 30, false, true, {45}},
        {"words only", UnderlineWordsOnly, 96, 30, false, false, {}},
    };
    for (const Case& c : cases) {
        const DecorationStyle s = DecoStyle(c.style);
        const auto strokes = PlanLineDecorations({{100, 500, &s}});
        // Stops the test on a wrong count, since the checks below index the first stroke.
        ASSERT_EQ(strokes.size(), 1u) << c.name;
        EXPECT_EQ(strokes[0].m_position, c.position) << c.name;
        EXPECT_EQ(strokes[0].m_thickness, c.thickness) << c.name;
        EXPECT_EQ(strokes[0].m_double, c.is_double) << c.name;
        EXPECT_EQ(strokes[0].m_wave, c.wave) << c.name;
        EXPECT_EQ(strokes[0].m_dashes, c.dashes) << c.name;
        EXPECT_EQ(strokes[0].m_colour, 0xFF112233u) << c.name;
    }
}

TEST(LineDecorationsTest, DoubleLinesLieAtTheDocumentedOffsets) {
    // Double strike is set while plain strike is not, so it has to produce its stroke on its own.
    const DecorationStyle s = DecoStyle(UnderlineDouble, false, true);
    const auto strokes = PlanLineDecorations({{0, 500, &s}});
    ASSERT_EQ(strokes.size(), 2u);
    // Lines at position - thickness and position + second offset.
    EXPECT_EQ(strokes[0].m_position - strokes[0].m_thickness, 81);
    // With the position at 96 the second offset is 30, and the two underlines lie 126 - 81 = 45
    // apart. The strike lines are 60 apart, centred on -96, where a single strike-through lies.
    EXPECT_EQ(strokes[0].m_position + strokes[0].m_second_offset, 126);
    EXPECT_TRUE(strokes[1].m_strike);
    EXPECT_EQ(strokes[1].m_position - strokes[1].m_thickness, -126);
    EXPECT_EQ(strokes[1].m_position + strokes[1].m_second_offset, -66);
}

TEST(LineDecorationsTest, StrikeThroughStaysSolidAfterADashedUnderline) {
    for (UInt32 underline : {UnderlineDash, UnderlineDotted, UnderlineWavy, UnderlineDotDotDash}) {
        const DecorationStyle s = DecoStyle(underline, true);
        const auto strokes = PlanLineDecorations({{0, 400, &s}});
        // The underline comes first and the strike-through second, so dashes or a wave carried
        // over from the first stroke would show up in the second. The wavy style belongs here
        // because it is dashed too.
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_FALSE(strokes[0].m_dashes.empty()) << underline;
        EXPECT_TRUE(strokes[1].m_strike);
        EXPECT_TRUE(strokes[1].m_dashes.empty()) << underline;
        EXPECT_FALSE(strokes[1].m_wave);
        EXPECT_EQ(strokes[1].m_position, -96);
    }
}

// The pen's displacement over the logged moves and lines.
std::pair<Int64, Int64> DecoPenAfter(const std::vector<std::string>& calls) {
    Int64 x = 0, y = 0;
    for (const std::string& c : calls) {
        long long dx = 0, dy = 0;
        // sscanf returns 2 only when the literal name and both numbers match, so calls that set
        // dash, colour or width add nothing. Coordinates are relative, which is why a plain sum
        // gives the pen's place.
        if (std::sscanf(c.c_str(), "MoveTo %lld %lld", &dx, &dy) == 2 || std::sscanf(c.c_str(), "LineTo %lld %lld", &dx, &dy) == 2) {
            x += dx;
            y += dy;
        }
    }
    return {x, y};
}

TEST(LineDecorationsTest, DrawsStrokesAndReturnsThePen) {
    struct Case {
        const char* name;
        UInt32 underline;
        bool strike;
        std::vector<std::string> first_calls;
    };
    const std::vector<Case> cases = {
        {"single", UnderlineSingle, false, {"SetDash", "MoveTo 100 96", "SetStrokeColor FF112233", "SetLineWidth 30",
                                            "LineTo 400 0", "MoveTo -500 -96"}},
        {"double", UnderlineDouble, false, {"SetDash", "MoveTo 100 81", "SetStrokeColor FF112233", "SetLineWidth 15",
                                            "LineTo 400 0", "MoveTo 0 45", "LineTo -400 0", "MoveTo -100 -126"}},
        {"wavy", UnderlineWavy, false, {"SetDash 45", "MoveTo 100 66", "SetStrokeColor FF112233", "SetLineWidth 30",
                                        "LineTo 400 0", "MoveTo -355 30", "LineTo 355 0", "MoveTo -500 -96"}},
        {"dash and strike", UnderlineDash, true, {}},
    };
    for (const Case& c : cases) {
        const DecorationStyle s = DecoStyle(c.underline, c.strike);
        stream_test::CallLog log;
        // All strokes of a case share one log, so a stroke that leaves the pen displaced spoils
        // the final sum. The arguments 1, 0, 0, 1 leave the distances unscaled.
        for (const DecorationStroke& stroke : PlanLineDecorations({{100, 400, &s}})) {
            DrawDecorationStroke(stroke, log, 1, 0, 0, 1);
        }
        // An empty list means the exact calls are not compared, just the pen's return.
        if (!c.first_calls.empty()) {
            EXPECT_EQ(log.calls, c.first_calls) << c.name;
        }
        EXPECT_EQ(DecoPenAfter(log.calls), (std::pair<Int64, Int64>(0, 0))) << c.name;
    }
    // The strike-through after a dashed underline sets a solid line again.
    const DecorationStyle dashed = DecoStyle(UnderlineDash, true);
    stream_test::CallLog log;
    for (const DecorationStroke& stroke : PlanLineDecorations({{0, 400, &dashed}})) {
        DrawDecorationStroke(stroke, log, 1, 0, 0, 1);
    }
    ASSERT_FALSE(log.calls.empty());
    // std::count compares whole strings, so the bare "SetDash", which means a solid line, is not
    // matched by "SetDash 180". One of each shows that the strike-through resets the pattern.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "SetDash 180"), 1);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "SetDash"), 1);
}

TEST(LineDecorationsTest, MergesTouchingRunsOnly) {
    const DecorationStyle a = DecoStyle(UnderlineSingle);
    DecorationStyle red = a;
    red.m_underline_colour = 0xFFFF0000u;
    DecorationStyle bordered = a;
    bordered.m_border_width = 10;
    DecorationStyle nan_rise = a;
    // NaN is unequal to itself, so two runs sharing this very style still do not merge. The
    // comparison goes by the values, not by the style's address.
    nan_rise.m_rise = std::nan("");
    struct Case {
        const char* name;
        std::vector<DecorationRun> runs;
        std::vector<std::pair<Int32, Int32>> spans;
    };
    // Runs merge when one ends exactly where the next starts, 0 + 100 = 100, and their styles
    // agree. With a border of 10, a run of 20 draws nothing and one of 21 does, so the width must
    // exceed twice the border. A run without a style is skipped.
    const std::vector<Case> cases = {
        {"touching", {{0, 100, &a}, {100, 50, &a}}, {{0, 150}}},
        {"one unit apart", {{0, 100, &a}, {101, 50, &a}}, {{0, 100}, {101, 50}}},
        {"other underline colour", {{0, 100, &a}, {100, 50, &red}}, {{0, 100}, {100, 50}}},
        {"narrower than its border", {{0, 20, &bordered}, {20, 21, &bordered}}, {{20, 21}}},
        {"NaN rise", {{0, 10, &nan_rise}, {10, 10, &nan_rise}}, {{0, 10}, {10, 10}}},
        {"no style", {{0, 10, nullptr}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<Int32, Int32>> spans;
        for (const DecorationStroke& s : PlanLineDecorations(c.runs)) spans.emplace_back(s.m_start, s.m_width);
        EXPECT_EQ(spans, c.spans) << c.name;
    }
}

TEST(LineDecorationsTest, HugeSizesSaturate) {
    DecorationStyle s = DecoStyle(UnderlineThick, true);
    s.m_size = 1e300;
    // The runs touch at 10 and merge, leaving one underline and one strike-through. Their joint
    // width, 10 plus the largest Int32, does not fit and is held at that limit.
    const auto strokes = PlanLineDecorations({{0, 10, &s}, {10, std::numeric_limits<Int32>::max(), &s}});
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].m_width, std::numeric_limits<Int32>::max());
    EXPECT_GT(strokes[0].m_thickness, 0);
}

TEST(LineStyleExtentsTest, LineHeightModes) {
    struct Case {
        const char* name;
        Int32 ascent, descent;
        bool no_descent;
        double value_pt, multiple;
        Int32 mode;
        double shift_pt;
        Int32 layout_mode;
        LineStyleExtents want;
    };
    // The expected values are upper, upper extra, lower, lower extra, at 40 units to the point. At
    // least 10 points means 400: a face of 420 + 80 = 500 wins and is split 400 to 100, while 200
    // + 50 loses and 400 is split 320 to 80. A multiple of 0.5 turns 81 into 40. The subscript
    // takes 120 from an ascent of 100, which stops at 0, and the descent grows to 200. A NaN
    // multiple acts like 1.
    const std::vector<Case> cases = {
        // Exact 20 pt: 20 % below, 80 % above, whatever the face says.
        {"exact", 900, 300, false, 20.0, 1.0, LineHeightExact, 0.0, 0, {640, 0, 160, 0}},
        {"exact ignores the shift", 900, 300, false, 20.0, 1.0, LineHeightExact, 3.0, 0, {640, 0, 160, 0}},
        // At least 10 pt with a taller face keeps the face's height, split again.
        {"at least, taller face", 420, 80, false, 10.0, 1.0, LineHeightAtLeast, 0.0, 0, {400, 0, 100, 0}},
        {"at least, shorter face", 200, 50, false, 10.0, 1.0, LineHeightAtLeast, 0.0, 0, {320, 0, 80, 0}},
        {"grid multiples: later", 420, 80, false, 10.0, 2.0, LineHeightGridMultiples, 0.0, 0, {420, 0, 80, 0}},
        {"multiple 1", 420, 80, false, 0.0, 1.0, 1, 0.0, 0, {420, 0, 80, 0}},
        {"multiple 0.5 shrinks both", 420, 81, false, 0.0, 0.5, 1, 0.0, 0, {210, 0, 40, 0}},
        // 1.5 in layout mode 3: half the ascent above, half the descent below.
        {"multiple 1.5, mode 3", 420, 80, false, 0.0, 1.5, 1, 0.0, 3, {420, 210, 80, 40}},
        // Elsewhere half the natural height goes below.
        {"multiple 1.5, mode 0", 420, 80, false, 0.0, 1.5, 1, 0.0, 0, {420, 0, 80, 250}},
        {"no descent", 420, 80, true, 0.0, 1.0, 1, 0.0, 0, {420, 0, 0, 0}},
        // A 3 pt superscript moves 120 from the descent to the ascent; 100 below becomes 0, not -20.
        {"superscript", 420, 100, false, 0.0, 1.0, 1, 3.0, 0, {540, 0, 0, 0}},
        {"subscript", 100, 80, false, 0.0, 1.0, 1, -3.0, 0, {0, 0, 200, 0}},
        {"NaN multiple", 420, 80, false, 0.0, std::nan(""), 1, 0.0, 0, {420, 0, 80, 0}},
    };
    for (const Case& c : cases) {
        const LineStyleExtents e = LineExtentsFor(c.ascent, c.descent, c.no_descent, c.value_pt, c.multiple, c.mode,
                                                  c.shift_pt, c.layout_mode);
        EXPECT_EQ(e.m_upper, c.want.m_upper) << c.name;
        EXPECT_EQ(e.m_upper_extra, c.want.m_upper_extra) << c.name;
        EXPECT_EQ(e.m_lower, c.want.m_lower) << c.name;
        EXPECT_EQ(e.m_lower_extra, c.want.m_lower_extra) << c.name;
    }
}

TEST(LineStyleExtentsTest, RaisingASide) {
    struct Case {
        Int32 extent, extra, other_extent, other_extra;
        Int32 want_extent, want_extra;
    };
    // The outer edge is extent plus extra. In the first row the edges are 120 and 140, so the
    // extent stays 100 and the extra grows to 40. Once an extra is negative, the larger edge
    // becomes the extent and the smaller extra is kept: edges 70 and 90 give 90 with -30.
    const std::vector<Case> cases = {
        {100, 20, 80, 60, 100, 40},   // larger extent, larger outer edge
        {100, 20, 120, 0, 120, 0},    // the other is taller without extra
        {100, 0, 0, 0, 100, 0},
        {100, -30, 80, 10, 90, -30},  // a negative extra: the outer edge becomes the extent
        {100, 10, 80, -50, 110, -50},
    };
    for (const Case& c : cases) {
        Int32 extent = c.extent, extra = c.extra;
        // Extent and extra are changed in place, so each case works on copies.
        ExtendAxisExtent(extent, extra, c.other_extent, c.other_extra);
        EXPECT_EQ(extent, c.want_extent) << c.extent << " " << c.extra << " " << c.other_extent << " " << c.other_extra;
        EXPECT_EQ(extra, c.want_extra) << c.extent << " " << c.extra << " " << c.other_extent << " " << c.other_extra;
    }
    // The outer edge would pass the Int32 limit; the extent must stay at the limit instead of
    // wrapping to a negative value.
    Int32 extent = std::numeric_limits<Int32>::max(), extra = 100;
    ExtendAxisExtent(extent, extra, 0, 0);
    EXPECT_EQ(extent, std::numeric_limits<Int32>::max());
}

TEST(LineDecimalTabTest, WhereTheNumberEnds) {
    // State 0 has no decimal tab pending, 1 waits for digits, 2 is inside them and 3 has found the
    // end. The state returned for one run is passed in with the next, so a number may be split
    // between runs.
    struct Case {
        const char* text;
        Int32 state;
        Int32 want_state;
        size_t want_bytes;
    };
    // The byte count is how much of the text lies before the alignment point. A comma counts as
    // part of the number, so "1,234.56" gives 5. A run that does not reach the end counts in full,
    // as "items" does with 5, and states 0 and 3 return the whole length without scanning.
    const std::vector<Case> cases = {
        {"1,234.56", 1, 3, 5},  // aligns at the point
        {"12 items", 1, 3, 2},  // after the digits
        {"items", 1, 1, 5},     // no digits: after the text
        {"12", 1, 2, 2},        // the number goes on in the next run
        {".5", 1, 3, 0},
        {"x.5", 2, 3, 0},       // inside the digits, anything else ends them
        {"1,2", 2, 2, 3},
        {"", 1, 1, 0},
        {"9.9", 0, 0, 3},       // no decimal tab pending: no scan
        {"9.9", 3, 3, 3},
    };
    for (const Case& c : cases) {
        const DecimalTabScan scan = ScanDecimalTab(c.state, c.text);
        EXPECT_EQ(scan.m_state, c.want_state) << c.text;
        EXPECT_EQ(scan.m_number_bytes, c.want_bytes) << c.text;
    }
}

}  // namespace
}  // namespace kzr::Layout
