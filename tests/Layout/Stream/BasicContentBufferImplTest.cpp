// The basic content buffer: what it records, its measure, and its
// transforms acting in place on the recorded elements (about axes, points
// and centres, with rounding once per absolute point).
#include "Layout/Stream/BasicContentBufferImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

using stream_test::CallLog;
using BufferCalls = std::vector<std::string>;

// Plays the recorded elements into a call log and returns one string per call. Coordinates come
// out as stored, relative to the previous point, so expected lists hold differences rather than
// absolute positions.
BufferCalls BufferReplay(BasicContentBufferImpl& buffer) {
    CallLog log;
    buffer.SendTo(log);
    return log.calls;
}

TEST(BasicContentBufferRecord, StartsWithTheOriginMoveAndMeasuresNothing) {
    BasicContentBufferImpl buffer;
    EXPECT_EQ(BufferReplay(buffer), BufferCalls{"MoveTo 0 0"});
    // One move takes two elements, a header and a coordinate pair. This first move is stored even
    // though nothing has been drawn, which is why the count is 2 while the drawn length below is
    // 0.
    EXPECT_EQ(buffer.Elements().m_count, 2u);
    const LayoutRect box = buffer.GetBoundingBox();
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.width, 0);
    EXPECT_EQ(box.height, 0);
    EXPECT_EQ(buffer.DrawnLength(), 0u);

    buffer.MoveTo(100, 50);
    buffer.LineTo(200, 0);
    EXPECT_EQ(buffer.DrawnLength(), 6u);
    buffer.SetFillColor(0xFF000000u);
    EXPECT_EQ(buffer.DrawnLength(), 6u);
    // The absolute points are (100, 50), (300, 50) and (300, 130), which give the box 100, 50,
    // 200, 80. The origin of the first move must not stretch the box, otherwise x and y would be
    // 0.
    buffer.LineTo(0, 80);
    const LayoutRect drawn = buffer.GetBoundingBox();
    EXPECT_EQ(drawn.x, 100);
    EXPECT_EQ(drawn.y, 50);
    EXPECT_EQ(drawn.width, 200);
    EXPECT_EQ(drawn.height, 80);

    buffer.Clear();
    EXPECT_EQ(BufferReplay(buffer), BufferCalls{"MoveTo 0 0"});
    EXPECT_EQ(buffer.DrawnLength(), 0u);
}

TEST(BasicContentBufferRecord, ReplaysOnlyTheBasicSubset) {
    // Page, clip and transform elements handed in are stepped over.
    stream_test::Records foreign;
    // The page header comes with a coordinate pair and the clip and signal with payload bytes.
    // Each foreign element has to be passed over by its whole size, or its payload would be read
    // as the next header.
    foreign.Header(eBeginPage, 0).Pair(100, 100).Header(eLineRelative, 0).Pair(3, 4);
    foreign.Header(ePopClip, 1).Bytes("c").Header(eSignal, 1).Bytes("s").Header(eEndPage, 0);
    BasicContentBufferImpl buffer;
    buffer.AddBasicElements(foreign.Span());
    EXPECT_EQ(BufferReplay(buffer), (BufferCalls{"MoveTo 0 0", "LineTo 3 4", "Signal 's'"}));
    EXPECT_EQ(buffer.DrawnLength(), 4u);
}

// All later elements are relative, so a shift only has to be added to the first move. Here x is 5
// + 10 + 10 = 25 and y is 5 + 20 + 20 = 45, and the line recorded in between keeps 7 8.
TEST(BasicContentBufferTransform, TranslateChangesOnlyTheFirstMove) {
    BasicContentBufferImpl buffer;
    buffer.Translate(5, 5);
    buffer.LineTo(7, 8);
    buffer.Translate(10, 20);
    buffer.Translate(10, 20);
    EXPECT_EQ(BufferReplay(buffer), (BufferCalls{"MoveTo 25 45", "LineTo 7 8"}));
}

// One table row: record with draw, change with transform, compare the replay. Both are plain
// function pointers, so the lambdas in the table cannot capture anything and each case has to
// carry its own numbers.
struct BufferTransformCase {
    const char* name;
    void (*draw)(BasicContentBufferImpl&);
    void (*transform)(BasicContentBufferImpl&);
    BufferCalls expected;
};

// The cases use the four numbers in two ways: for kind 2 as two coordinate pairs that are mapped
// separately, for kind 1 as a box with a corner and a size. The two stops are fixed so that the
// expected text ends the same way everywhere.
GradientFill BufferGradient(Int32 kind, Int32 a, Int32 b, Int32 c, Int32 d) {
    GradientFill g;
    g.m_kind = kind;
    g.m_start_x = a;
    g.m_start_y = b;
    g.m_direction_x = c;
    g.m_direction_y = d;
    g.AddStop(0, 0xFF000000u);
    g.AddStop(1, 0xFFFFFFFFu);
    return g;
}

TEST(BasicContentBufferTransform, MirrorsAndScalesActAboutTheirAxis) {
    const BufferTransformCase cases[] = {
        {"flip vertical",
         [](BasicContentBufferImpl& b) {
             // Mirroring about y = 100 maps y to 200 - y. The constant 200 ends up in the first
             // move alone, and the relative steps after it only change sign.
             b.MoveTo(10, 30);
             b.LineTo(5, 10);
         },
         [](BasicContentBufferImpl& b) { b.FlipVertical(100); },
         // Absolute 0, 30, 40 become 200, 170, 160.
         {"MoveTo 0 200", "MoveTo 10 -30", "LineTo 5 -10"}},
        {"flip horizontal of curve, quad and box",
         [](BasicContentBufferImpl& b) {
             b.CurveTo(CurveSegment{1, 2, 3, 4, 5, 6});
             b.QuadTo(QuadSegment{7, 8, 9, 10});
             b.OnBoundingBox(11, 12, 13, 14, 1);
         },
         [](BasicContentBufferImpl& b) { b.FlipHorizontal(0); },
         {"MoveTo 0 0", "CurveTo -1 2 -3 4 -5 6", "QuadTo -7 8 -9 10", "OnBoundingBox -11 12 13 14 1"}},
        {"flipped arcs toggle the sweep",
         [](BasicContentBufferImpl& b) {
             // A mirror reverses the direction of turning, so sweep 1 becomes 2 and 3 becomes 4,
             // while 0 has no opposite and stays. The end point's y changes sign as it does for a
             // line.
             b.ArcTo(ArcSegment{40, 20, 80, 10, 0.25, 1});
             b.ArcTo(ArcSegment{40, 20, 80, 10, 0.25, 3});
             b.ArcTo(ArcSegment{40, 20, 80, 10, 0.25, 0});
         },
         [](BasicContentBufferImpl& b) { b.FlipVertical(0); },
         {"MoveTo 0 0", "ArcTo 40 20 80 -10 0.25 2", "ArcTo 40 20 80 -10 0.25 4", "ArcTo 40 20 80 -10 0.25 0"}},
        {"flipped gradients: points and boxes",
         [](BasicContentBufferImpl& b) {
             b.SetFillGradient(BufferGradient(2, 10, 20, 30, 40));
             // The odd height 41 pins down the integer half: 20 is used both to find the centre
             // and to step back from it, so the corner lands on -60 and the height stays 41.
             b.SetStrokeGradient(BufferGradient(1, 10, 20, 30, 41));
         },
         [](BasicContentBufferImpl& b) { b.FlipVertical(0); },
         // Box: centre 20 + 20 = 40, new y = -40 - 20.
         {"MoveTo 0 0", "SetFillGradient 2 10 -20 30 -40 0:FF000000 1:FFFFFFFF",
          "SetStrokeGradient 1 10 -60 30 41 0:FF000000 1:FFFFFFFF"}},
        {"scale rounds halves to even",
         [](BasicContentBufferImpl& b) {
             // Absolute x values 3 and 8 scale to 1.5 and 4, and 1.5 rounds to 2. The second line
             // is the difference 4 - 2 = 2, not its own 2.5 rounded.
             b.LineTo(3, 4);
             b.LineTo(5, 0);
         },
         [](BasicContentBufferImpl& b) { b.ScaleHorizontal(0, 0.5); },
         {"MoveTo 0 0", "LineTo 2 4", "LineTo 2 0"}},
        {"scale vertical about an axis",
         [](BasicContentBufferImpl& b) {
             b.MoveTo(0, 100);
             b.LineTo(0, 50);
         },
         [](BasicContentBufferImpl& b) { b.ScaleVertical(50, 2.0); },
         // Absolute 0, 100, 150 go to -50, 150, 250.
         {"MoveTo 0 -50", "MoveTo 0 200", "LineTo 0 100"}},
        {"scaled gradient box keeps its centre's image and its sign",
         [](BasicContentBufferImpl& b) { b.SetFillGradient(BufferGradient(1, 10, 20, -30, 40)); },
         [](BasicContentBufferImpl& b) { b.Scale(0, 0, -2.0, 0.5); },
         // x: w' = 60 with w's sign = -60, x' = round((10 - 15) * -2) - (-30) = 40;
         // y: h' = 20, y' = round((20 + 20) * 0.5) - 10 = 10.
         {"MoveTo 0 0", "SetFillGradient 1 40 10 -60 20 0:FF000000 1:FFFFFFFF"}},
        {"uniform scale about a point",
         [](BasicContentBufferImpl& b) { b.LineTo(10, 10); },
         [](BasicContentBufferImpl& b) { b.ScaleUniform(10, 10, 3.0); },
         {"MoveTo -20 -20", "LineTo 30 30"}},
        {"rotation by a quarter turn",
         [](BasicContentBufferImpl& b) {
             // A positive angle takes (100, 0) to (0, -100). The second absolute point (100, 100)
             // goes to (100, -100), so its relative step is 100 0.
             b.LineTo(100, 0);
             b.LineTo(0, 100);
         },
         [](BasicContentBufferImpl& b) { b.Rotate(0, 0, M_PI / 2); },
         {"MoveTo 0 0", "LineTo 0 -100", "LineTo 100 0"}},
        {"rotation about a centre moves the origin",
         [](BasicContentBufferImpl& b) { b.LineTo(10, 0); },
         [](BasicContentBufferImpl& b) { b.RotateAround(100, 0, M_PI); },
         {"MoveTo 200 0", "LineTo -10 0"}},
        {"identity matrix with a shift of a point",
         [](BasicContentBufferImpl& b) { b.LineTo(7, 7); },
         [](BasicContentBufferImpl& b) { b.Transform(Common::Matrix2D(1, 0, 0, 1, 40, 0)); },
         {"MoveTo 40 0", "LineTo 7 7"}},
        {"mirroring matrix toggles arc sweeps",
         [](BasicContentBufferImpl& b) { b.ArcTo(ArcSegment{10, 10, 20, 0, 0.0, 3}); },
         [](BasicContentBufferImpl& b) { b.Transform(Common::Matrix2D(-1, 0, 0, 1, 0, 0)); },
         {"MoveTo 0 0", "ArcTo 10 10 -20 0 3.14159 4"}},
        {"rectangles and images stay as they are",
         [](BasicContentBufferImpl& b) {
             b.Rect(1, 2, 3, 4);
             ImageDescription image;
             image.m_width = 30;
             image.m_height = 40;
             b.OnImage(image);
         },
         [](BasicContentBufferImpl& b) {
             // All three transforms leave the origin where it is, so the first move must stay 0 0
             // and any change in the replay would come from the rectangle or the image.
             b.FlipVertical(0);
             b.Scale(0, 0, 2, 2);
             b.Rotate(0, 0, 1.0);
         },
         {"MoveTo 0 0", "Rect 1 2 3 4",
          "OnImage 0 00000000 30 40 crop 0 0 0 0 pkg 0 tilt 0 0 0 op 1 src 0 path '' tiles 1 1 angle 0 data none"}},
    };
    for (const BufferTransformCase& c : cases) {
        BasicContentBufferImpl buffer;
        c.draw(buffer);
        c.transform(buffer);
        EXPECT_EQ(BufferReplay(buffer), c.expected) << c.name;
    }
}

TEST(BasicContentBufferTransform, RotationRoundsEveryPointOnceAlongALongPath) {
    // 2,000 short steps: each absolute point after the rotation is the
    // rotated absolute point rounded once, so no error builds up.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(-37, 37);
    BasicContentBufferImpl buffer;
    buffer.MoveTo(123, -45);
    // Absolute positions before the rotation, one per recorded element. The leading (0, 0) stands
    // for the buffer's own first move and keeps the indices in step with the elements.
    std::vector<std::pair<double, double>> points = {{0, 0}, {123, -45}};
    for (int i = 0; i < 2000; ++i) {
        const int dx = step(random), dy = step(random);
        buffer.LineTo(dx, dy);
        points.emplace_back(points.back().first + dx, points.back().second + dy);
    }
    // These repeat the literals passed to Rotate below and have to change together with them.
    const double angle = 0.3217, cx = 500, cy = -300;
    buffer.Rotate(500, -300, angle);
    const double cs = std::cos(-angle), sn = std::sin(-angle);
    const ElementSpan els = buffer.Elements();
    long long x = 0, y = 0;
    UInt32 index = 0;
    // The buffer holds only moves and lines here, so the element after each header is a coordinate
    // pair. Summing the pairs turns the relative steps back into absolute points.
    for (UInt32 at = 0; at < els.m_count; at += ElementSize(els.m_data[at]), ++index) {
        x += els.m_data[at + 1].m_pair.lo;
        y += els.m_data[at + 1].m_pair.hi;
        const double px = points[index].first - cx, py = points[index].second - cy;
        // Rounding is applied to the offset from the centre before the centre is added. The sum is
        // then already whole, and llround only converts the type.
        ASSERT_EQ(x, std::llround(std::nearbyint(cs * px - sn * py) + cx)) << index;
        ASSERT_EQ(y, std::llround(std::nearbyint(sn * px + cs * py) + cy)) << index;
    }
    // The origin move, the explicit move and 2,000 lines. This also proves that the walk covered
    // the whole list and did not stop early.
    EXPECT_EQ(index, 2002u);
}

TEST(BasicContentBufferTransform, ExtremeValuesAreHeldInRange) {
    BasicContentBufferImpl buffer;
    // The smallest Int32 is written as a subtraction because 2147483648 does not fit an int
    // literal. The calls that follow push results far past the Int32 range, to infinity or to NaN,
    // and converting such a double directly to an integer is undefined.
    buffer.LineTo(-2147483647 - 1, 2147483647);
    buffer.FlipVertical(2147483647);
    buffer.Scale(0, 0, 1e300, -1e300);
    buffer.ScaleUniform(0, 0, std::nan(""));
    buffer.Rotate(-2147483647 - 1, 2147483647, 1e10);
    buffer.Transform(Common::Matrix2D(1e308, 1, 1, 1e308, 1e300, -1e300));
    // No coordinates are checked, only that the move and the line both survive every transform.
    EXPECT_EQ(BufferReplay(buffer).size(), 2u);
}

}  // namespace
}  // namespace kzr::Layout
