// Borders: the geometry of every style code, the shaded colours, the drawing
// of one edge into a content handler, equality, and the properties format.
#include "Layout/Style/Border.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/BorderTestHandlers.h"

namespace kzr::Layout {
namespace {

using border_test::CallRecorder;
using border_test::SettableFeeder;

SimpleBorder BorderOf(Int32 thickness, Int32 style, UInt32 color = 0xFF000000u) {
    SimpleBorder b;
    b.SetThickness(thickness).SetStyle(style).SetColor(color);
    return b;
}

// The flags reach WriteProperties unchanged: with 0 a default border gives "{}", with 1 its
// default values are written out too.
std::string BorderJson(const iBorder& border, UInt32 flags) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    border.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

// The pattern may point into the local buffer, so its lengths are copied out before the buffer
// goes. A solid line has count 0 and gives an empty vector.
std::vector<Int32> DashOf(const iBorder& border, Int32 line) {
    Int32 buffer[iBorder::kMaxDashLengths];
    const DashPattern p = border.GetDashPattern(buffer, iBorder::kMaxDashLengths, line);
    return std::vector<Int32>(p.m_lengths, p.m_lengths + p.m_count);
}

TEST(BorderTest, StyleGeometryFollowsTheStyleTable) {
    using V = std::vector<Int32>;
    // The three vectors of a case are indexed by line, and an empty dash list means a solid line.
    // Dash lengths scale with the thickness: style 6 at thickness 2 gives 18, 6, 6, 6, which is 9,
    // 3, 3 and 3 times 2. The two lines of style 8 have different dashes, yet at thickness 3 both
    // patterns add up to 54, so they repeat in step.
    const struct {
        Int32 w, style;
        V offsets, thicknesses;
        std::vector<V> dashes;
    } cases[] = {
        {8, 0, {0}, {8}, {{}}},
        {8, 1, {8, -8}, {8, 8}, {{}, {}}},
        {8, 2, {16, 0, -16}, {8, 8, 8}, {{}, {}, {}}},
        {4, 3, {0}, {4}, {{4}}},
        {4, 4, {0}, {4}, {{12}}},
        {4, 5, {0}, {4}, {{8}}},
        {2, 6, {0}, {2}, {{18, 6, 6, 6}}},
        {2, 7, {0}, {2}, {{18, 6, 6, 6, 6, 6}}},
        // Halves of the thickness are truncated, also for the negative side.
        {3, 8, {1, -1}, {3, 3}, {{30, 6, 12, 6}, {33, 3, 15, 3}}},
        {2, 9, {0}, {2}, {{8, 2}}},
        {5, 10, {3, -1}, {1, 5}, {{}, {}}},
        {5, 11, {1, -3}, {5, 1}, {{}, {}}},
        {8, 12, {7, 0, -7}, {2, 8, 2}, {{}, {}, {}}},
        {2, 13, {2, -1}, {1, 2}, {{}, {}}},
        {2, 14, {1, -2}, {2, 1}, {{}, {}}},
        {4, 15, {5, 0, -5}, {2, 4, 2}, {{}, {}, {}}},
        {6, 16, {0}, {6}, {{}}},
        {6, 17, {0}, {6}, {{}}},
        // Codes outside the table draw one plain line.
        {6, 18, {0}, {6}, {{}}},
        {6, -3, {0}, {6}, {{}}},
    };
    for (const auto& c : cases) {
        const SimpleBorder b = BorderOf(c.w, c.style);
        SCOPED_TRACE("style " + std::to_string(c.style));
        // This has to be an ASSERT: the loop below indexes the expected vectors by line, and a
        // larger count would read past their ends.
        ASSERT_EQ(b.GetLineCount(), static_cast<Int32>(c.offsets.size()));
        for (Int32 line = 0; line < b.GetLineCount(); ++line) {
            EXPECT_EQ(b.GetLineOffset(line), c.offsets[line]) << "line " << line;
            EXPECT_EQ(b.GetLineThickness(line), c.thicknesses[line]) << "line " << line;
            EXPECT_EQ(DashOf(b, line), c.dashes[line]) << "line " << line;
        }
        EXPECT_EQ(b.GetLineOffset(b.GetLineCount()), 0);
    }
}

// These results don't fit Int32 and must stop at its limits. Style 2 puts its outer lines at plus
// and minus twice the thickness, and style 7 begins with a dash of nine times the thickness.
// Wrapping would turn twice the maximum into -2.
TEST(BorderTest, HugeThicknessSaturatesInsteadOfWrapping) {
    const Int32 max = std::numeric_limits<Int32>::max();
    const SimpleBorder triple = BorderOf(max, 2);
    EXPECT_EQ(triple.GetLineOffset(0), max);
    EXPECT_EQ(triple.GetLineOffset(2), std::numeric_limits<Int32>::min());
    EXPECT_EQ(DashOf(BorderOf(max, 7), 0)[0], max);
    EXPECT_EQ(BorderOf(max, 15).GetLineOffset(0), max);
}

// Darkening halves red, green and blue and moves alpha halfway to 255: alpha 128 becomes 191.5,
// rounded to 192, and red 200 becomes 100. Style 16 darkens sides 2 and 3, style 17 sides 0 and 1.
TEST(BorderTest, ShadedStylesDarkenTwoSides) {
    const UInt32 color = 0x80C86432u;  // alpha 128, red 200, green 100, blue 50
    const UInt32 dark = 0xC0643219u;   // alpha 192, red 100, green 50, blue 25
    const SimpleBorder inset = BorderOf(4, 16, color);
    const SimpleBorder outset = BorderOf(4, 17, color);
    const UInt32 inset_sides[4] = {color, color, dark, dark};
    const UInt32 outset_sides[4] = {dark, dark, color, color};
    for (UInt8 side = 0; side < 4; ++side) {
        // An 8-bit side would be printed as a character, hence the cast in the message.
        EXPECT_EQ(inset.GetColorForSide(side), inset_sides[side]) << int(side);
        EXPECT_EQ(outset.GetColorForSide(side), outset_sides[side]) << int(side);
        EXPECT_EQ(BorderOf(4, 0, color).GetColorForSide(side), color);
    }
    EXPECT_EQ(DarkenedColor(0x00FFFFFFu), 0x80808080u);  // 127.5 and 127.5 round to even
}

TEST(BorderTest, HelpersOnStyleCodes) {
    const Int32 mirrored[][2] = {{10, 11}, {11, 10}, {13, 14}, {14, 13}, {12, 12}, {15, 15}, {0, 0}, {-1, -1}};
    for (const auto& m : mirrored) EXPECT_EQ(MirrorStyleCode(m[0]), m[1]);
    // Mirrored styles count as the same for collapsing as long as the thickness agrees; 10 and 13
    // are not a mirrored pair.
    EXPECT_TRUE(SameForCollapse(BorderOf(5, 10), BorderOf(5, 11)));
    EXPECT_TRUE(SameForCollapse(BorderOf(5, 13), BorderOf(5, 14)));
    EXPECT_FALSE(SameForCollapse(BorderOf(5, 10), BorderOf(5, 13)));
    EXPECT_FALSE(SameForCollapse(BorderOf(5, 1), BorderOf(6, 1)));

    SimpleBorder b = BorderOf(3, 2, 0xFF00FF00u);
    GradientFill g;
    g.AddStop(0, 1);
    b.SetGradient(&g).SetOffset(4);
    EXPECT_FALSE(IsEmptyBorder(b));
    ResetBorder(b);
    EXPECT_TRUE(IsEmptyBorder(b));
    EXPECT_EQ(b.GetGradient(), nullptr);
}

TEST(BorderTest, DrawEdgeCallsAndPen) {
    const SimpleBorder none;
    const SimpleBorder solid = BorderOf(40, 0, 0xFF102030u);
    const SimpleBorder dotted = BorderOf(10, 3, 0xFF102030u);
    // The values s and e lengthen the edge at its start and end, and negative ones shorten it. In
    // the dotted case the pen moves 5 along the edge, draws 50 - 5 - 5 = 40 and moves the last 5.
    // In the last case it backs up by 20, draws 20 + 30 + 20 = 70 and returns by 20.
    const struct {
        const SimpleBorder* border;
        Int32 dx, dy, length, line;
        double s, e;
        const char* calls;
    } cases[] = {
        // Nothing to draw: one move by the whole edge.
        {&none, 1, 0, 100, 0, 2.5, 3.0, "MoveTo(100,0)"},
        {&solid, 0, 1, 100, 1, 0.0, 0.0, "MoveTo(0,100)"},
        {&solid, 1, 0, 100, 0, 0.0, 0.0,
         "SetLineWidth(40) SetStrokeColor(FF102030) SetDash[] LineTo(100,0)"},
        // s = 2 (2.5 to even), e = 2: a move back, a longer line, no final move.
        {&solid, 1, 0, 100, 0, 2.5, 0.0,
         "MoveTo(-2,0) SetLineWidth(40) SetStrokeColor(FF102030) SetDash[] LineTo(102,0)"},
        // Negative extensions shorten; the pen still ends at the edge's end.
        {&dotted, 0, -1, 50, 0, -5.0, -5.0,
         "MoveTo(0,-5) SetLineWidth(10) SetStrokeColor(FF102030) SetDash[10] LineTo(0,-40) MoveTo(0,-5)"},
        {&solid, -1, 0, 30, 0, 20.0, 20.0,
         "MoveTo(20,0) SetLineWidth(40) SetStrokeColor(FF102030) SetDash[] LineTo(-70,0) MoveTo(20,0)"},
    };
    for (const auto& c : cases) {
        CallRecorder rec;
        DrawEdge(*c.border, c.dx, c.dy, c.length, rec, c.line, 1, c.s, c.e);
        EXPECT_EQ(rec.Text(), c.calls);
        // Drawn or not, the edge must leave the pen exactly one length further along its
        // direction, or whatever follows would start in the wrong place. Widening to Int64 comes
        // before the multiplication.
        EXPECT_EQ(rec.pen_x, Int64{c.length} * c.dx);
        EXPECT_EQ(rec.pen_y, Int64{c.length} * c.dy);
    }
}

TEST(BorderTest, DrawEdgeRefusesAZeroDirection) {
    CallRecorder rec;
    // Recording a call first lets the last check show that DrawEdge adds nothing of its own before
    // it throws.
    rec.MoveTo(1, 1);
    try {
        DrawEdge(BorderOf(5, 0), 0, 0, 10, rec, 0, 0, 0.0, 0.0);
        FAIL() << "no exception";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "dir.LengthSq() > 0.0");
        EXPECT_STREQ(e.GetFunction(), "DrawEdge");
    }
    EXPECT_EQ(rec.Text(), "MoveTo(1,1)");  // what came before stays
}

TEST(BorderTest, DrawLineWithAGradientStrokesIt) {
    SimpleBorder b = BorderOf(8, 8, 0xFF0000FFu);
    GradientFill g;
    g.AddStop(0.0, 0xFF000000u);
    g.AddStop(1.0, 0xFFFFFFFFu);
    b.SetGradient(&g);
    CallRecorder rec;
    DrawLine(b, 5, 7, rec, 1, 3);
    EXPECT_EQ(rec.Text(), "SetLineWidth(8) SetStrokeColor(FF0000FF) SetDash[88,8,40,8] SetStrokeGradient(2) LineTo(5,7)");
    // Past the last line the stroke settings are left out but the move remains, so the pen ends
    // where a drawn line would leave it.
    CallRecorder past;
    DrawLine(b, 5, 7, past, 2, 3);  // a line the style does not have
    EXPECT_EQ(past.Text(), "MoveTo(5,7)");
}

// Gradients are compared when both borders have one and ignored when either lacks it. The relation
// is therefore not transitive: a border without a gradient matches one with g1 and one with g2,
// though those two differ in location, 0.5 against 0.25.
TEST(BorderTest, SameValuesLeavesOutOffsetsAndOneSidedGradients) {
    GradientFill g1, g2, g_nan;
    g1.AddStop(0.5, 0xFF112233u);
    g2.AddStop(0.25, 0xFF112233u);
    g_nan.AddStop(std::nan(""), 0xFF112233u);
    SimpleBorder a = BorderOf(5, 1, 7), b = BorderOf(5, 1, 7);
    b.SetOffset(9);
    EXPECT_TRUE(a.SameValues(b));
    b.SetGradient(&g1);
    EXPECT_TRUE(a.SameValues(b));
    EXPECT_TRUE(b.SameValues(a));
    a.SetGradient(&g2);
    EXPECT_FALSE(a.SameValues(b));
    a.SetGradient(&g_nan);
    b.SetGradient(&g_nan);
    EXPECT_FALSE(a.SameValues(b));  // a NaN location never equals
    EXPECT_FALSE(BorderOf(5, 1, 7).SameValues(BorderOf(5, 2, 7)));
    EXPECT_FALSE(BorderOf(5, 1, 7).SameValues(BorderOf(6, 1, 7)));
    EXPECT_FALSE(BorderOf(5, 1, 7).SameValues(BorderOf(5, 1, 8)));
}

TEST(BorderTest, CopiesAreDeep) {
    GradientFill g;
    for (int i = 0; i < 5; ++i) g.AddStop(i * 0.25, 0xFF000000u + i);
    SimpleBorder a = BorderOf(5, 12, 0xFFABCDEFu);
    a.SetOffset(-3).SetGradient(&g);
    SimpleBorder b(a), c;
    c = a;
    SimpleBorder d;
    d.CopyFrom(a);
    // The copies were made by constructor, assignment and CopyFrom. Dropping the source's gradient
    // shows that each owns its stops; a shared gradient would be lost or dangling here.
    a.SetGradient(nullptr);
    for (const SimpleBorder* x : {&b, &c, &d}) {
        ASSERT_NE(x->GetGradient(), nullptr);
        EXPECT_EQ(x->GetGradient()->StopCount(), 5u);
        EXPECT_EQ(x->GetGradient()->Stops()[4].m_color, 0xFF000004u);
        EXPECT_EQ(x->GetOffset(), -3);
        EXPECT_EQ(x->GetStyle(), 12);
    }
    a = a;  // self-assignment keeps the values
    EXPECT_EQ(a.GetThickness(), 5);
}

TEST(BorderTest, GradientStopsAreCapped) {
    GradientFill g;
    // The stops share one location and still count separately, so equal locations are not merged.
    // The index serves as colour, which lets the copy's last stop be recognised.
    for (UInt32 i = 0; i < Limits::kMaxGradientStops; ++i) g.AddStop(0.0, i);
    EXPECT_THROW(g.AddStop(1.0, 0), StorageCapacityException);
    EXPECT_EQ(g.StopCount(), Limits::kMaxGradientStops);
    const GradientFill copy(g);
    EXPECT_EQ(copy.Stops()[Limits::kMaxGradientStops - 1].m_color, Limits::kMaxGradientStops - 1);
}

// Out-of-range numbers are converted rather than refused: 1e300 saturates, -7.9 is cut toward
// zero, NaN becomes 0, and -1 as a colour becomes 0xFFFFFFFF.
TEST(BorderTest, SetPropertyConvertsEveryValueKind) {
    SimpleBorder b;
    const double big = 1e300, nan = std::nan(""), minus_one = -1.0, frac = -7.9;
    EXPECT_TRUE(b.SetProperty(Prop::Thickness, PropertyValue::Number(big), 0));
    EXPECT_EQ(b.GetThickness(), std::numeric_limits<Int32>::max());
    EXPECT_TRUE(b.SetProperty(Prop::Offset, PropertyValue::Number(frac), 0));
    EXPECT_EQ(b.GetOffset(), -7);
    EXPECT_TRUE(b.SetProperty(Prop::Style, PropertyValue::Number(nan), 0));
    EXPECT_EQ(b.GetStyle(), 0);
    EXPECT_TRUE(b.SetProperty(Prop::Color, PropertyValue::Number(minus_one), 0));
    EXPECT_EQ(b.GetColor(), 0xFFFFFFFFu);
    // Strings are not parsed: the call returns true, and the thickness drops from the Int32
    // maximum to 0, not to 12.
    EXPECT_TRUE(b.SetProperty(Prop::Thickness, PropertyValue::String("12"), 0));
    EXPECT_EQ(b.GetThickness(), 0);
    GradientFill g;
    b.SetGradient(&g);
    // A number cannot describe a gradient, so setting this id removes the present one and still
    // returns true. False is the answer for an id the border does not take, such as Background.
    EXPECT_TRUE(b.SetProperty(Prop::GradientColor, PropertyValue::Number(big), 0));
    EXPECT_EQ(b.GetGradient(), nullptr);
    EXPECT_FALSE(b.SetProperty(Prop::Background, PropertyValue::Number(big), 0));
    EXPECT_EQ(b.GetPropertyTarget(Prop::GradientColor), nullptr);
}

TEST(BorderTest, WritesItsProperties) {
    EXPECT_EQ(BorderJson(SimpleBorder(), 0), "{}");
    EXPECT_EQ(BorderJson(SimpleBorder(), 1), "{\"102\":0,\"103\":0,\"23\":0,\"104\":null,\"3\":0}");
    SimpleBorder b = BorderOf(20, 2, 0xFF336699u);
    GradientFill g;
    g.m_kind = GradientFill::eRadial;
    g.m_start_x = 1;
    g.m_direction_y = -2;
    g.AddStop(0.5, 0x80FF0001u);
    b.SetGradient(&g);
    // The offset, key 103, is 0 and so left out, while zero coordinates inside the gradient are
    // written even with flags 0. The border's colour is one unsigned decimal, 4281558681 for
    // 0xFF336699, but a stop's colour is split into channels: 0x80FF0001 gives 255, 0, 1 and alpha
    // 128.
    EXPECT_EQ(BorderJson(b, 0),
              "{\"102\":20,\"23\":4281558681,\"104\":{\"Type\":\"Radial\",\"Start.x\":1,\"Start.y\":0,"
              "\"Direction.x\":0,\"Direction.y\":-2,\"Stop\":{\"location\":0.5,\"Red\":255,\"Green\":0,"
              "\"Blue\":1,\"Alpha\":128}},\"3\":2}");
}

TEST(BorderTest, PropertiesReadBackWithoutTheGradient) {
    SimpleBorder b = BorderOf(33, 13, 0xFE010203u);
    b.SetOffset(-12);
    GradientFill g;
    g.AddStop(0, 0);
    b.SetGradient(&g);
    for (UInt32 flags : {0u, 1u}) {
        SimpleBorder back;
        // Starting with a gradient gives the null check below its meaning: feeding id 104 has to
        // remove it. The border offers no target for that id, so the nested gradient keys are
        // skipped.
        back.SetGradient(&g);
        SettableFeeder feeder(back);
        ReplayJsonProperties(BorderJson(b, flags), feeder);
        EXPECT_EQ(back.GetThickness(), 33);
        EXPECT_EQ(back.GetOffset(), -12);
        EXPECT_EQ(back.GetColor(), 0xFE010203u);
        EXPECT_EQ(back.GetStyle(), 13);
        EXPECT_EQ(back.GetGradient(), nullptr) << flags;  // 104 only removes
        EXPECT_EQ(BorderJson(back, flags), BorderJson(BorderOf(33, 13, 0xFE010203u).SetOffset(-12), flags));
    }
}

}  // namespace
}  // namespace kzr::Layout
