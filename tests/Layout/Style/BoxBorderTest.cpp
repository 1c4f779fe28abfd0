// Box borders: their values and properties, and what their drawing hands to
// the under and over content handlers.
#include "Layout/Style/SimpleBoxBorder.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/BoxBorderDrawing.h"
#include "Layout/Style/BorderTestHandlers.h"

namespace kzr::Layout {
namespace {

using border_test::CallRecorder;
using border_test::SettableFeeder;

// A flags value of 0 leaves out what is still at its default, so a fresh border gives "{}". A
// value of 1 writes the defaults too, as null, 0 or false.
std::string BoxJson(const iBoxBorder& box, UInt32 flags) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    box.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

struct BoxDrawing {
    CallRecorder over, under;
};

// Draws into two fresh recorders and checks that both pens end at the origin. Moves and lines are
// relative, so a drawing step that does not undo its own travel would shift whatever is drawn
// next. Callers get this check along with the recorded calls.
BoxDrawing DrawBox(const iBoxBorder& box, const PaddingX4& area) {
    BoxDrawing d;
    box.Draw(area, d.over, d.under);
    EXPECT_EQ(d.over.pen_x, 0);
    EXPECT_EQ(d.over.pen_y, 0);
    EXPECT_EQ(d.under.pen_x, 0);
    EXPECT_EQ(d.under.pen_y, 0);
    return d;
}

GradientFill TwoStops() {
    GradientFill g;
    g.m_kind = GradientFill::eLinear;
    g.AddStop(0.0, 0xFF000000u);
    g.AddStop(1.0, 0xFFFFFFFFu);
    return g;
}

// The four numbers are distances from the origin to the left, top, right and bottom edges. The box
// therefore starts at (-100,-50) and measures 100 + 200 by 50 + 150.
const PaddingX4 kArea(100, 50, 200, 150);  // 300 wide, 200 high

TEST(BoxBorderTest, DefaultsWriteNothingAndNeedNoExtras) {
    SimpleBoxBorder box;
    EXPECT_EQ(BoxJson(box, 0), "{}");
    EXPECT_EQ(box.GetExtras(), nullptr);
    EXPECT_EQ(box.GetBackgroundGradient(), nullptr);
    EXPECT_EQ(box.GetBackgroundImage(), nullptr);
    EXPECT_EQ(box.GetClipping(), nullptr);
    EXPECT_FALSE(box.IsFloatingObstruction());
    EXPECT_EQ(box.GetRelativeArcSize(), 0.0);
    // Storing false in a border without extras must not allocate them, whereas the arc size setter
    // below creates them even for 0.0.
    box.SetIsFloatingObstruction(false);
    EXPECT_EQ(box.GetExtras(), nullptr);
    box.SetRelativeArcSize(0.0);
    EXPECT_NE(box.GetExtras(), nullptr);
    // With flags 1 the order of the keys is part of the expected text: 105 and 106 come straight
    // after 17, and 19 comes before 18. Empty sides and diagonals appear as null rather than as
    // empty objects.
    EXPECT_EQ(BoxJson(SimpleBoxBorder(), 1),
              "{\"11\":null,\"12\":null,\"13\":null,\"14\":null,\"15\":null,\"16\":null,\"17\":0,\"105\":false,"
              "\"106\":0.0,\"19\":null,\"18\":null,\"107\":null}");
}

TEST(BoxBorderTest, WritesSidesAsNamedObjects) {
    SimpleBoxBorder box;
    box.SetSideThickness(eBorderTop, 20);
    EXPECT_EQ(BoxJson(box, 0), "{\"12\":{\"102\":20}}");
    // Zero members of a clip are left out like other defaults, so only the left value 1 (key 11)
    // and the right value -3 (key 13) reach the text. Negative distances are kept.
    PaddingX4 clip(1, 0, -3, 0);
    box.SetClipping(&clip).SetBackground(0x11223344u).SetIsFloatingObstruction(true);
    // Diagonal 1 is written under key 16; key 15 belongs to diagonal 0. The background 0x11223344
    // appears as the decimal number 287454020.
    box.SetDiagonalThickness(1, 4);
    EXPECT_EQ(BoxJson(box, 0),
              "{\"12\":{\"102\":20},\"16\":{\"102\":4},\"17\":287454020,\"105\":true,\"107\":{\"11\":1,\"13\":-3}}");
}

TEST(BoxBorderTest, SetPropertyAndSubObjects) {
    SimpleBoxBorder box;
    box.SetSideThickness(eBorderTop, 10).SetSideStyle(eBorderTop, 1);
    const double one = 1.0, big = -1.0;
    // A plain number is no side object, yet the call reports success and resets the side: the
    // thickness 10 and style 1 set above are gone afterwards.
    EXPECT_TRUE(box.SetProperty(Prop::Up, PropertyValue::Number(one), 0));
    EXPECT_TRUE(IsEmptyBorder(box.GetSide(eBorderTop)));
    // The target for a nested object is the very side that GetSideForWrite returns, not a copy, so
    // values fed to it land in this border.
    EXPECT_EQ(box.GetPropertyTarget(Prop::Up), static_cast<iSettableProperties*>(&box.GetSideForWrite(eBorderTop)));
    EXPECT_EQ(box.GetPropertyTarget(Prop::DiagonalUp),
              static_cast<iSettableProperties*>(&box.GetDiagonalForWrite(0)));
    // A gradient offers no object to feed, which is why gradients cannot be read back through
    // properties.
    EXPECT_EQ(box.GetPropertyTarget(Prop::BackgroundGradient), nullptr);
    // A negative number wraps into the unsigned colour: -1 becomes 0xFFFFFFFF.
    EXPECT_TRUE(box.SetProperty(Prop::Background, PropertyValue::Number(big), 0));
    EXPECT_EQ(box.GetBackground(), 0xFFFFFFFFu);
    // A value of the wrong type still counts as handled and sets the colour to 0 instead of
    // keeping the old one.
    EXPECT_TRUE(box.SetProperty(Prop::Background, PropertyValue::String("x"), 0));
    EXPECT_EQ(box.GetBackground(), 0u);
    EXPECT_TRUE(box.SetProperty(Prop::IsFloatingObstruction, PropertyValue::Bool(true), 0));
    EXPECT_TRUE(box.IsFloatingObstruction());
    // The number 1 is not taken as true. The flag set by the line above is cleared, and the call
    // still returns true.
    EXPECT_TRUE(box.SetProperty(Prop::IsFloatingObstruction, PropertyValue::Number(one), 0));
    EXPECT_FALSE(box.IsFloatingObstruction());
    // Images and clippings cannot be set from a plain value: the call returns false and, for the
    // clipping, leaves the border without one.
    EXPECT_FALSE(box.SetProperty(Prop::BackgroundImage, PropertyValue::Number(one), 0));
    EXPECT_FALSE(box.SetProperty(Prop::Clipping, PropertyValue(), 0));
    EXPECT_EQ(box.GetClipping(), nullptr);  // a null clipping makes none
    // Asking for the clipping's target is what creates it, with all four distances zero. Code that
    // only wants to know whether a clipping exists has to use GetClipping, which does not create.
    iSettableProperties* clip = box.GetPropertyTarget(Prop::Clipping);
    ASSERT_NE(box.GetClipping(), nullptr);
    EXPECT_EQ(clip, static_cast<iSettableProperties*>(box.GetClippingForWrite()));
    EXPECT_TRUE(box.GetClipping()->IsZero());
}

TEST(BoxBorderTest, PropertiesReadBack) {
    SimpleBoxBorder box;
    box.SetSideThickness(eBorderLeft, 7).SetSideOffset(eBorderLeft, -2).SetSideColor(eBorderRight, 0xFF00FF00u);
    box.SetSideStyle(eBorderBottom, 15).SetDiagonalThickness(0, 3).SetBackground(0x80FFFFFFu);
    box.SetIsFloatingObstruction(true).SetRelativeArcSize(0.125);
    PaddingX4 clip(0, -6, 0, 11);
    box.SetClipping(&clip);
    const GradientFill g = TwoStops();
    box.SetBackgroundGradient(&g);
    ImageDescription image;
    image.m_width = 5;
    box.SetBackgroundImage(&image);
    // Both forms of the text must rebuild the same border. With flags 1 the replay also carries
    // nulls and zeros for unset properties, and these must not disturb the values that were set.
    for (UInt32 flags : {0u, 1u}) {
        SimpleBoxBorder back;
        SettableFeeder feeder(back);
        ReplayJsonProperties(BoxJson(box, flags), feeder);
        // Gradient and image are written, never read back.
        EXPECT_EQ(back.GetBackgroundGradient(), nullptr);
        EXPECT_EQ(back.GetBackgroundImage(), nullptr);
        ASSERT_NE(back.GetClipping(), nullptr);  // the clip comes back
        EXPECT_EQ(*back.GetClipping(), clip);
        // The expected border is the source without its gradient and image, since those two do not
        // survive the trip.
        SimpleBoxBorder expected(box);
        expected.SetBackgroundGradient(nullptr).SetBackgroundImage(nullptr);
        EXPECT_TRUE(back.SameValues(expected));
        // SameValues ignores side offsets, so equal texts are asked for as a second check.
        EXPECT_EQ(BoxJson(back, flags), BoxJson(expected, flags));
    }
}

TEST(BoxBorderTest, ImagesAreWrittenWithoutAddresses) {
    const unsigned char bytes[] = {0xAB, 0x01};
    ImageDescription image;
    image.m_data = bytes;
    image.m_data_size = 2;
    // The package is an address stored as a number. Written as it is, it would make the text
    // differ from run to run.
    image.m_package = reinterpret_cast<UInt64>(&image);
    image.m_path = "tile.png";
    SimpleBoxBorder box;
    box.SetBackgroundImage(&image);
    const std::string text = BoxJson(box, 0);
    // Image bytes are written as lower-case hex, two digits each: 0xAB, 0x01 gives "ab01".
    EXPECT_NE(text.find("\"Buffer\":\"ab01\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Package\":1,"), std::string::npos) << text;
    // Another nonzero package must give the same text, because the value written is just 1 for a
    // package that is set.
    image.m_package = reinterpret_cast<UInt64>(&box);
    SimpleBoxBorder other;
    other.SetBackgroundImage(&image);
    EXPECT_EQ(BoxJson(other, 0), text);
}

TEST(BoxBorderTest, CopyAssignAndCompare) {
    const GradientFill g = TwoStops();
    SimpleBoxBorder with, without;
    with.SetBackgroundGradient(&g);
    with.SetSideGradient(eBorderTop, &g);
    SimpleBoxBorder target;
    target.CopyFrom(with);
    ASSERT_NE(target.GetBackgroundGradient(), nullptr);
    // CopyFrom makes a gradient of its own, so the two borders do not point at the same object.
    EXPECT_NE(target.GetBackgroundGradient(), with.GetBackgroundGradient());
    // Copying from a border without a gradient has to remove the old one, not leave it in place.
    target.CopyFrom(without);
    EXPECT_EQ(target.GetBackgroundGradient(), nullptr);
    EXPECT_NE(target.GetExtras(), nullptr);  // the arc size always lands in extras

    SimpleBoxBorder assigned(with);
    ASSERT_NE(assigned.GetSideGradient(eBorderTop), nullptr);
    // Assignment differs from CopyFrom here: it takes over the lack of extras as well, so the
    // target ends up with none.
    assigned = without;
    EXPECT_EQ(assigned.GetSideGradient(eBorderTop), nullptr);
    EXPECT_EQ(assigned.GetExtras(), nullptr);

    EXPECT_FALSE(with.SameValues(without));  // background gradient on one side
    SimpleBoxBorder a, b;
    a.SetSideThickness(2, 5);
    // Side offsets are left out of the comparison, so 0 against 99 still counts as equal. Code
    // that needs exact equality, such as sharing of borders, cannot rely on SameValues alone.
    b.SetSideThickness(2, 5).SetSideOffset(2, 99);
    EXPECT_TRUE(a.SameValues(b));
    PaddingX4 clip(1, 2, 3, 4);
    // A clipping on one border alone makes the two differ; equal distances on both make them the
    // same again.
    b.SetClipping(&clip);
    EXPECT_FALSE(a.SameValues(b));
    a.SetClipping(&clip);
    EXPECT_TRUE(a.SameValues(b));
    ImageDescription i1, i2;
    const unsigned char bytes1[] = {1, 2, 3}, bytes2[] = {1, 2, 3};
    i1.m_data = bytes1;
    i2.m_data = bytes2;
    i1.m_data_size = i2.m_data_size = 3;
    a.SetBackgroundImage(&i1);
    b.SetBackgroundImage(&i2);
    EXPECT_TRUE(a.SameValues(b));  // equal bytes at other addresses
    // The path takes part in the comparison even when the image bytes are equal.
    i2.m_path = "x";
    b.SetBackgroundImage(&i2);
    EXPECT_FALSE(a.SameValues(b));
}

TEST(BoxBorderTest, DrawsABackgroundUnderTheContent) {
    SimpleBoxBorder box;
    box.SetBackground(0xFF336699u);
    const BoxDrawing d = DrawBox(box, kArea);
    // The fill has a fully transparent stroke, so the rectangle gets no outline of its own. It
    // goes to the under handler, while the over handler receives nothing but resets of fill colour
    // and dash.
    EXPECT_EQ(d.under.Text(), "SetStrokeColor(00000000) SetFillColor(FF336699) Rect(-100,-50,300,200)");
    EXPECT_EQ(d.over.Text(), "SetFillColor(00000000) SetDash[]");

    SimpleBoxBorder transparent;
    // With alpha 0 no rectangle is filled, whatever the other colour bits say. The obstruction is
    // still marked with the full area, and the offset of 10 on a side without thickness does not
    // move it.
    transparent.SetBackground(0x00336699u).SetIsFloatingObstruction(true);
    transparent.SetSideOffset(eBorderLeft, 10);
    EXPECT_EQ(DrawBox(transparent, kArea).under.Text(), "MarkArea(-100,-50,300,200,1)");
}

TEST(BoxBorderTest, UniformSolidSidesAreOneOutline) {
    SimpleBoxBorder box;
    box.SetAllThickness(20);
    box.SetAllColor(0xFF000000u);
    // Four equal solid sides become one rectangle stroked along the edge of the area, which lets
    // the line join form the corners.
    EXPECT_EQ(DrawBox(box, kArea).over.Text(),
              "SetFillColor(00000000) SetLineJoin(2) SetLineWidth(20) SetStrokeColor(FF000000) SetDash[] "
              "SetFillColor(00000000) Rect(-100,-50,300,200) SetDash[]");
    // Style 1 draws two rectangles, one thickness outside and one inside the edge. With thickness
    // 20 the outer one starts at -100 - 20 = -120 and is 300 + 40 = 340 wide; the inner one starts
    // at -80 and is 260 wide.
    box.SetAllStyle(1);
    EXPECT_EQ(DrawBox(box, kArea).over.Text(),
              "SetFillColor(00000000) SetLineJoin(2) SetLineWidth(20) SetStrokeColor(FF000000) SetDash[] "
              "SetFillColor(00000000) Rect(-120,-70,340,240) SetLineJoin(2) SetLineWidth(20) "
              "SetStrokeColor(FF000000) SetDash[] SetFillColor(00000000) Rect(-80,-30,260,160) SetDash[]");
}

TEST(BoxBorderTest, PatternedOrSingleSidesAreSeparateEdges) {
    SimpleBoxBorder dashed;
    dashed.SetAllThickness(10);
    dashed.SetAllColor(0xFF000000u);
    dashed.SetAllStyle(4);
    const std::string line = "SetLineWidth(10) SetStrokeColor(FF000000) SetDash[30] ";
    // The edges run top, right, left, bottom, with a jump of (-300,-200) back to the top left
    // corner in between. Horizontal edges reach half a thickness past each corner, 300 + 2 * 5 =
    // 310, and vertical ones stop short by as much, 200 - 2 * 5 = 190, so the corners are not
    // painted twice. The dash length 30 is three times the thickness.
    EXPECT_EQ(DrawBox(dashed, kArea).over.Text(),
              "SetFillColor(00000000) SetLineStartCap(2) SetLineEndCap(2) MoveTo(-100,-50) "
              "MoveTo(-5,0) " + line + "LineTo(310,0) MoveTo(-5,0) "
              "MoveTo(0,5) " + line + "LineTo(0,190) MoveTo(0,5) "
              "MoveTo(-300,-200) "
              "MoveTo(0,5) " + line + "LineTo(0,190) MoveTo(0,5) "
              "MoveTo(-5,0) " + line + "LineTo(310,0) MoveTo(-5,0) "
              "MoveTo(-200,-150) SetDash[]");

    SimpleBoxBorder top;
    top.SetSideThickness(eBorderTop, 10).SetSideColor(eBorderTop, 0xFF0000FFu);
    // Sides without thickness leave only their moves, so the pen takes the same way round the box.
    // With no neighbours to meet, the top line runs exactly 300 from corner to corner.
    EXPECT_EQ(DrawBox(top, kArea).over.Text(),
              "SetFillColor(00000000) SetLineStartCap(2) SetLineEndCap(2) MoveTo(-100,-50) "
              "SetLineWidth(10) SetStrokeColor(FF0000FF) SetDash[] LineTo(300,0) "
              "MoveTo(0,200) MoveTo(-300,-200) MoveTo(0,200) MoveTo(300,0) MoveTo(-200,-150) SetDash[]");
}

TEST(BoxBorderTest, ShadedSidesTakeTheirSideColours) {
    SimpleBoxBorder box;
    box.SetAllThickness(4);
    box.SetAllColor(0xFFC86432u);
    box.SetAllStyle(16);
    const std::string text = DrawBox(box, kArea).over.Text();
    // Shaded sides differ in colour, so they cannot be joined into a single outline even though
    // all four have the same settings.
    EXPECT_EQ(text.find("SetLineJoin"), std::string::npos);
    // The second colour halves each channel and keeps alpha: C8, 64, 32 (200, 100, 50) become 64,
    // 32, 19 (100, 50, 25).
    const std::string top = "SetStrokeColor(FFC86432)", right = "SetStrokeColor(FF643219)";
    ASSERT_NE(text.find(top), std::string::npos);
    EXPECT_LT(text.find(top), text.find(right));
}

TEST(BoxBorderTest, RoundedOutlines) {
    SimpleBoxBorder box;
    box.SetRelativeArcSize(0.5);
    box.SetBackground(0xFF000000u);
    const PaddingX4 area(50, 20, 50, 20);  // 100 x 40: a = 20
    // The arc size is a share of the shorter side: 0.5 * 40 = 20. The straight parts are what two
    // arcs leave over, 100 - 40 = 60 across and 40 - 40 = 0 down, and the zero-length lines are
    // still sent.
    EXPECT_EQ(DrawBox(box, area).under.Text(),
              "SetStrokeColor(00000000) SetFillColor(FF000000) MoveTo(-50,-20) MoveTo(20,0) LineTo(60,0) "
              "ArcTo(20,20,20,20,4) LineTo(0,0) ArcTo(20,20,-20,20,4) LineTo(-60,0) ArcTo(20,20,-20,-20,4) "
              "LineTo(0,0) ArcTo(20,20,20,-20,4) ClosePath MoveTo(-20,0) MoveTo(50,20)");
    // An odd arc size still closes: every arc spans exactly a, so the pen
    // comes back to the start (DrawBox checks it).
    box.SetRelativeArcSize(0.1);
    // The box is 30 by 30, so the arc is 0.1 * 30 = 3.
    const std::string odd = DrawBox(box, PaddingX4(15, 15, 15, 15)).under.Text();  // a = 3
    EXPECT_NE(odd.find("ArcTo(3,3,-3,3,4)"), std::string::npos) << odd;
    EXPECT_NE(odd.find("ArcTo(3,3,-3,-3,4)"), std::string::npos) << odd;
}

TEST(BoxBorderTest, BackgroundImagesStretchedOrTiled) {
    SimpleBoxBorder box;
    ImageDescription image;
    image.m_width = 30;
    image.m_height = 20;
    image.m_num_tiles_x = 2;
    box.SetBackgroundImage(&image);
    const PaddingX4 area(0, 0, 100, 50);
    // Enough whole tiles are laid to cover the area: 100 / 30 rounds up to 4 and 50 / 20 rounds up
    // to 3. They reach 120 by 60, past the box, so a clip has to surround them. The 2 set above
    // asks for tiling and is not the number of columns.
    EXPECT_EQ(DrawBox(box, area).under.Text(),
              "SetStrokeColor(00000000) SetFillColor(00000000) Rect(0,0,100,50) "
              "PushClip(bg_pattern_clip,0,0,100,50) MoveTo(0,0) OnImage(30,20,00000200,4,3) MoveTo(0,0) "
              "PopClip(bg_pattern_clip)");
    image.m_num_tiles_x = -1;
    box.SetBackgroundImage(&image);
    // With -1 the image takes the size of the area, 100 by 50, and needs no clip because nothing
    // sticks out.
    EXPECT_EQ(DrawBox(box, area).under.Text(),
              "SetStrokeColor(00000000) SetFillColor(00000000) Rect(0,0,100,50) MoveTo(0,0) "
              "OnImage(100,50,00000000,-1,0) MoveTo(0,0)");
    // A tile without a size cannot repeat: it is stretched, no division.
    image.m_num_tiles_x = 3;
    image.m_width = 0;
    box.SetBackgroundImage(&image);
    EXPECT_NE(DrawBox(box, area).under.Text().find("OnImage(100,50,00000000,3,0)"), std::string::npos);
}

TEST(BoxBorderTest, ClipDepthAndTransformationBracketTheContent) {
    SimpleBoxBorder box;
    PaddingX4 clip(5, 5, 5, 5);
    box.SetClipping(&clip);
    // The transformation and the depth have no setter used here; they are written straight into
    // the extras.
    BoxBorderExtras& extras = box.GetOrCreateExtras();
    extras.m_has_transformation = true;
    extras.m_depth_level = 2.5;
    const BoxDrawing first = DrawBox(box, kArea);
    // Exactly three calls are expected because the border has no background to paint.
    ASSERT_EQ(first.under.calls.size(), 3u);
    EXPECT_EQ(first.under.calls[0].rfind("PushClip(", 0), 0u);
    // Positive clip distances widen the clip beyond the area: -100 - 5 = -105, and 300 + 2 * 5 =
    // 310.
    EXPECT_NE(first.under.calls[0].find("_clip,-105,-55,310,210)"), std::string::npos);
    EXPECT_EQ(first.under.calls[1], "PushOffset(1,2.500000)");
    EXPECT_EQ(first.under.calls[2].rfind("PushTransform(", 0), 0u);
    ASSERT_GE(first.over.calls.size(), 3u);
    // The over handler closes what the under handler opened, in reverse order, and does so before
    // its other calls. Another order would leave the handlers' nesting broken.
    EXPECT_EQ(first.over.calls[0].rfind("PopTransform(", 0), 0u);
    EXPECT_EQ(first.over.calls[1], "PopOffset(1,2.500000)");
    EXPECT_EQ(first.over.calls[2].rfind("PopClip(", 0), 0u);
    // Names pair up, and the same border drawn again gives the same names.
    const std::string clip_name = first.under.calls[0].substr(9, first.under.calls[0].find(',') - 9);
    EXPECT_EQ(first.over.calls[2], "PopClip(" + clip_name + ")");
    // The offsets 14 and 13 skip "PushTransform(" and "PopTransform(", leaving the name and the
    // closing bracket to compare.
    EXPECT_EQ(first.under.calls[2].substr(14), first.over.calls[0].substr(13));
    const BoxDrawing again = DrawBox(box, kArea);
    EXPECT_EQ(again.under.Text(), first.under.Text());
    EXPECT_EQ(again.over.Text(), first.over.Text());
}

TEST(BoxBorderTest, DiagonalsAfterTheSides) {
    SimpleBoxBorder box;
    box.SetDiagonalThickness(0, 4).SetDiagonalColor(0, 0xFF00FF00u);
    box.SetDiagonalThickness(1, 6).SetDiagonalColor(1, 0xFFFF0000u);
    // Diagonal 1 comes first, from the top left corner down by (300,200). Diagonal 0 then starts
    // at the bottom left corner (-100,150) and climbs by (300,-200). Each returns to the origin
    // before the next begins.
    EXPECT_EQ(DrawBox(box, kArea).over.Text(),
              "SetFillColor(00000000) MoveTo(-100,-50) SetLineWidth(6) SetStrokeColor(FFFF0000) SetDash[] "
              "LineTo(300,200) MoveTo(-200,-150) MoveTo(-100,150) SetLineWidth(4) SetStrokeColor(FF00FF00) "
              "SetDash[] LineTo(300,-200) MoveTo(-200,50) SetDash[]");
    // A double diagonal moves one corner by three offsets per line.
    SimpleBoxBorder twice;
    twice.SetDiagonalThickness(1, 2).SetDiagonalStyle(1, 1).SetDiagonalColor(1, 0xFF000000u);
    const std::string text = DrawBox(twice, kArea).over.Text();
    // Three times the thickness 2 is 6, so this line starts at -50 + 6 = -44 and falls 200 - 6 =
    // 194. It still ends at the bottom right corner, since -44 + 194 = 150.
    EXPECT_NE(text.find("MoveTo(-100,-44) SetLineWidth(2)"), std::string::npos) << text;
    EXPECT_NE(text.find("LineTo(300,194)"), std::string::npos) << text;
}

TEST(BoxBorderTest, HugeValuesSaturate) {
    SimpleBoxBorder box;
    const Int32 max = std::numeric_limits<Int32>::max();
    box.SetAllThickness(max);
    box.SetAllColor(0xFF000000u);
    box.SetAllOffset(max);
    box.SetAllStyle(2);
    box.SetDiagonalThickness(1, max).SetDiagonalStyle(1, 15);
    box.SetBackground(0xFF000000u).SetRelativeArcSize(1e308);
    CallRecorder over, under;
    // The width alone is max + max, which does not fit an Int32, so sums have to be clamped. Draw
    // is called directly and not through DrawBox, because clamped moves need not add up to zero.
    box.Draw(PaddingX4(max, max, max, max), over, under);  // no overflow under the sanitizers
    EXPECT_FALSE(over.calls.empty());
}

TEST(BoxBorderTest, EdgeNumbersOutsideTheRecordAreRefused) {
    SimpleBoxBorder box;
    // Sides are numbered 0 to 3 and diagonals 0 to 1. A single edge outside its range throws, for
    // reads as well as writes.
    EXPECT_THROW(box.GetSideForWrite(4), LayoutAssertException);
    EXPECT_THROW(box.GetSide(255), LayoutAssertException);
    EXPECT_THROW(box.SetDiagonalThickness(2, 1), LayoutAssertException);
    // A list of edges may name the diagonals as 4 and 5; other numbers are
    // skipped instead of writing past the record.
    const UInt8 edges[] = {1, 4, 5, 6, 200};
    // Entry 4 reaches diagonal 0 and entry 5 reaches diagonal 1; 6 and 200 change nothing and do
    // not throw. Side 0 is not listed, so it keeps thickness 0.
    box.SetSidesThickness(SideList{edges, 5}, 9).SetSidesColor(SideList{edges, 5}, 3);
    EXPECT_EQ(box.GetSideThickness(1), 9);
    EXPECT_EQ(box.GetDiagonalThickness(0), 9);
    EXPECT_EQ(box.GetDiagonalColor(1), 3u);
    EXPECT_EQ(box.GetSideThickness(0), 0);
}

TEST(BoxBorderTest, DrawnBoxUsesItsOwnRectangle) {
    SimpleDrawnBox box;
    box.SetBackground(0xFF000001u);
    box.Rectangle() = PaddingX4(1, 2, 3, 4);
    CallRecorder over, under;
    // The area passed in is ignored. The box's own distances 1, 2, 3, 4 give the rectangle (-1,-2)
    // with size 1 + 3 by 2 + 4.
    box.Draw(kArea, over, under);
    EXPECT_EQ(under.Text(), "SetStrokeColor(00000000) SetFillColor(FF000001) Rect(-1,-2,4,6)");
    SimpleDrawnBox copy(box);
    EXPECT_EQ(copy.Rectangle(), box.Rectangle());
}

}  // namespace
}  // namespace kzr::Layout
