/*
 * Feeds BoundingPolyFinder element operations and checks its two linked results: a flat list of
 * vertices with command codes, and shape records that hold a rectangle, line properties and an
 * index into that list. A finished shape leaves a new open record behind, so the expected record
 * count is one more than the number of shapes. The pen stays in untransformed coordinates, while
 * vertices and rectangles are mapped. Arcs are held against ArcBounds, and the replay test reads
 * elements recorded by ContentBufferSink.
 */
#include "Layout/Stream/BoundingPolyFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout {
namespace {

using Finder = BoundingPolyFinder;

std::vector<UInt32> PolyCommands(const Finder& finder) {
    std::vector<UInt32> commands;
    for (UInt32 i = 0; i < finder.VertexCount(); ++i) commands.push_back(finder.VertexAt(i).command);
    return commands;
}

std::vector<Int32> PolyRect(const Finder::Shape& s) { return {s.m_x, s.m_y, s.m_width, s.m_height}; }

TEST(BoundingPolyFinder, NothingReceivedMeansOneOpenRecordAndNoVertices) {
    Finder finder;
    EXPECT_EQ(1u, finder.Shapes().size());
    EXPECT_EQ(0u, finder.VertexCount());
    EXPECT_EQ(3, finder.Shapes().back().m_join);
    EXPECT_FALSE(finder.Shapes().back().m_filled);
}

TEST(BoundingPolyFinder, TheDefaultRectangleIsOneClosedShape) {
    Finder finder;
    finder.SetFillColor(0xFF102030u);
    finder.MoveTo(50, 60);
    finder.Rect(10, 20, 100, 40);
    ASSERT_EQ(2u, finder.Shapes().size());
    EXPECT_FALSE(finder.ShapeInProgress());
    const Finder::Shape& shape = finder.Shapes()[0];
    EXPECT_TRUE(shape.m_filled);
    EXPECT_FALSE(shape.m_stroked);
    // Pen (50, 60) plus the offset (10, 20) gives the corner (60, 80). The fourth line below runs
    // back to that corner before the end command.
    EXPECT_EQ((std::vector<Int32>{60, 80, 100, 40}), PolyRect(shape));
    EXPECT_EQ((std::vector<UInt32>{Finder::kCmdMoveTo, Finder::kCmdLineTo, Finder::kCmdLineTo, Finder::kCmdLineTo,
                                   Finder::kCmdLineTo, Finder::kCmdEndPolyClosed}),
              PolyCommands(finder));
    // The rectangle leaves the pen where it was.
    EXPECT_EQ(50, finder.CurrentX());
    EXPECT_EQ(60, finder.CurrentY());
}

TEST(BoundingPolyFinder, ColourAlphaDecidesFillAndStroke) {
    struct Case {
        UInt32 color;
        bool painted;
    };
    // Only the top byte decides: 0x01000000 paints with an alpha of 1, while 0x00FFFFFF has full
    // colour bytes but alpha 0 and does not.
    for (const Case& c : {Case{0x00FF0000u, false}, Case{0x01000000u, true}, Case{0x00FFFFFFu, false},
                          Case{0xFFFFFFFFu, true}}) {
        Finder finder;
        finder.SetFillColor(c.color);
        finder.SetStrokeColor(c.color);
        finder.LineTo(10, 0);
        finder.FinishShape();
        EXPECT_EQ(c.painted, finder.Shapes()[0].m_filled) << std::hex << c.color;
        EXPECT_EQ(c.painted, finder.Shapes()[0].m_stroked) << std::hex << c.color;
    }
}

TEST(BoundingPolyFinder, APropertyChangeMidPathStartsANewShape) {
    Finder finder;
    finder.LineTo(10, 0);
    // The width arrives after a line, so it ends the first shape, which keeps width 0. The join
    // then finds no vertices in the new record and only updates it; ending a shape there too would
    // give four records.
    finder.SetLineWidth(40);
    finder.SetLineJoin(1);
    finder.LineTo(0, 10);
    finder.ClosePath();
    ASSERT_EQ(3u, finder.Shapes().size());
    EXPECT_EQ(0.0, finder.Shapes()[0].m_line_width);
    EXPECT_EQ(40.0, finder.Shapes()[1].m_line_width);
    EXPECT_EQ(40.0, finder.Shapes()[1].m_line_width_copy);
    EXPECT_EQ(1, finder.Shapes()[1].m_join);
    EXPECT_EQ(3, finder.Shapes()[0].m_join);
    // The second shape begins after a stop, at the pen the first one left.
    EXPECT_EQ(4, finder.Shapes()[1].m_first_vertex);
    EXPECT_EQ((std::vector<UInt32>{1, 2, 0x4F, 0, 1, 2, 0x4F}), PolyCommands(finder));
    EXPECT_EQ((std::vector<Int32>{10, 0, 0, 10}), PolyRect(finder.Shapes()[1]));
    EXPECT_DOUBLE_EQ(10.0, finder.VertexAt(4).x);
}

TEST(BoundingPolyFinder, CurvesDoNotGrowTheRectangle) {
    Finder finder;
    finder.MoveTo(5, 7);
    finder.CurveTo(CurveSegment{0, 100, 100, 100, 100, 0});
    finder.QuadTo(QuadSegment{50, 50, 0, 100});
    finder.FinishShape();
    // The rectangle stays empty at the start (5, 7) although the curve ends at x = 105. A cubic
    // adds three vertices with command 4 and a quadratic two with command 3, so index 3 is the
    // cubic's end: 5 + 100.
    EXPECT_EQ((std::vector<Int32>{5, 7, 0, 0}), PolyRect(finder.Shapes()[0]));
    EXPECT_EQ((std::vector<UInt32>{1, 4, 4, 4, 3, 3, 0x4F}), PolyCommands(finder));
    EXPECT_DOUBLE_EQ(105.0, finder.VertexAt(3).x);
}

TEST(BoundingPolyFinder, ImagesAndFloatMarkersAreStrokedRectangles) {
    struct Case {
        double angle;
        Int32 width;
        Int32 height;
        std::vector<Int32> rect;
    };
    // A quarter turn swaps the sides about the centre: 200 x 100 is centred on (100, 50), so the
    // turned box is 100 x 200 from (100 - 50, 50 - 100) = (50, -50). A half turn leaves the box
    // unchanged.
    for (const Case& c : {Case{0.0, 200, 100, {0, 0, 200, 100}}, Case{90.0, 200, 100, {50, -50, 100, 200}},
                          Case{-270.0, 200, 100, {50, -50, 100, 200}}, Case{180.0, 200, 100, {0, 0, 200, 100}}}) {
        Finder finder;
        ImageDescription image;
        image.m_rotation = c.angle;
        image.m_width = c.width;
        image.m_height = c.height;
        finder.OnImage(image);
        ASSERT_EQ(2u, finder.Shapes().size()) << c.angle;
        EXPECT_EQ(c.rect, PolyRect(finder.Shapes()[0])) << c.angle;
        EXPECT_TRUE(finder.Shapes()[0].m_stroked);
    }
    Finder markers;
    // Kind 2 adds nothing whatever its size here, and kind 1 adds nothing when its size is zero.
    markers.OnBoundingBox(0, 0, 30, 30, 2);
    markers.OnBoundingBox(0, 0, 0, 0, 1);
    EXPECT_EQ(1u, markers.Shapes().size());
    EXPECT_EQ(0u, markers.VertexCount());
    markers.MoveTo(10, 10);
    markers.OnBoundingBox(5, 0, 30, 20, 1);
    ASSERT_EQ(2u, markers.Shapes().size());
    EXPECT_EQ((std::vector<Int32>{15, 10, 30, 20}), PolyRect(markers.Shapes()[0]));
}

TEST(BoundingPolyFinder, TransformsMapVerticesAndAnUnmatchedPopChangesNothing) {
    Finder finder;
    finder.PopTransform("none");  // damaged content: nothing pushed
    EXPECT_EQ(0u, finder.TransformDepth());
    finder.PushTransform("r", Common::Matrix2D(0, 1, -1, 0, 0, 0));
    finder.LineTo(100, 0);
    finder.PopTransform("r");
    finder.PopTransform("r");
    finder.LineTo(0, 50);
    finder.FinishShape();
    EXPECT_EQ(0u, finder.TransformDepth());
    // (100, 0) turned a quarter about the pen at the origin.
    EXPECT_NEAR(0.0, finder.VertexAt(1).x, 1e-9);
    EXPECT_NEAR(100.0, finder.VertexAt(1).y, 1e-9);
    EXPECT_EQ((std::vector<Int32>{0, 0, 100, 100}), PolyRect(finder.Shapes()[0]));
    // The line after the pops starts from the raw pen (100, 0), not from the mapped point (0,
    // 100), so it ends at (100, 50). The rectangle above spans all three points.
    EXPECT_DOUBLE_EQ(100.0, finder.VertexAt(2).x);
    EXPECT_DOUBLE_EQ(50.0, finder.VertexAt(2).y);

    // A shape's rectangle starts at its mapped start point, not at the raw
    // pen: a float shifted by its transform is only where it is drawn.
    Finder shifted;
    shifted.PushTransform("t", Common::Matrix2D(1, 0, 0, 1, 1000, 0));
    shifted.MoveTo(10, 10);
    shifted.LineTo(5, 0);
    shifted.LineTo(0, 5);
    shifted.FinishShape();
    // Starting at the raw x of 10 would have stretched the width to 1005.
    EXPECT_EQ((std::vector<Int32>{1010, 10, 5, 5}), PolyRect(shifted.Shapes()[0]));
}

// The on-curve points of every arc lie in the box the bounding-box finder
// measures for the same arc: the outline is the arc the flags name, not
// its complement.
TEST(BoundingPolyFinder, ArcsFollowTheSameFlagsAsTheBoundingBoxFinder) {
    for (Int32 flags : {1, 2, 3, 4}) {
        for (double rotation : {0.0, 0.5}) {
            ArcSegment arc;
            arc.m_rx = 400;
            arc.m_ry = 200;
            arc.m_dx = 500;
            arc.m_dy = 100;
            arc.m_rotation = rotation;
            arc.m_flags = flags;
            Finder finder;
            finder.ArcTo(arc);
            finder.FinishShape();
            // The box is relative to the arc's start; the finder's pen begins at the origin, so
            // both share coordinates.
            const ArcBox box = ArcBounds(arc);
            const UInt32 count = finder.VertexCount();
            ASSERT_GT(count, 5u);
            EXPECT_EQ(Finder::kCmdLineTo, finder.VertexAt(count - 2).command);
            UInt32 curve_index = 0;
            // Skips the move in front and the closing line and end command behind.
            for (UInt32 i = 1; i + 2 < count; ++i) {
                const Finder::Vertex v = finder.VertexAt(i);
                ASSERT_EQ(Finder::kCmdCurve4, v.command);
                // Every third cubic vertex lies on the arc; the two control points before it may
                // fall outside the box.
                if (++curve_index % 3 != 0) continue;
                EXPECT_GE(v.x, box.x0 - 1.0) << flags << " " << rotation;
                EXPECT_LE(v.x, box.x1 + 1.0) << flags << " " << rotation;
                EXPECT_GE(v.y, box.y0 - 1.0) << flags << " " << rotation;
                EXPECT_LE(v.y, box.y1 + 1.0) << flags << " " << rotation;
            }
            EXPECT_EQ(500, finder.CurrentX());
            EXPECT_EQ(100, finder.CurrentY());
        }
    }
}

TEST(BoundingPolyFinder, ReplayStopsAtTheFirstShape) {
    ContentBufferSink recorded;
    recorded.SetLineWidth(20);
    recorded.MoveTo(3, 4);
    recorded.LineTo(10, 0);
    recorded.LineTo(0, 10);
    recorded.ClosePath();
    const ElementSpan all = std::as_const(recorded).SavedStream(false);
    // Construction keeps the span by the same pointer and replays nothing: the pen gets to x = 13
    // (3 + 10) through the call below. The recorded elements must outlive that use.
    Finder finder(all);
    EXPECT_EQ(all.m_data, finder.OwnElements().m_data);
    // Replay stops right after the element that starts a shape, here the first line. The width and
    // the move before it take effect without starting one.
    const ElementSpan rest = finder.AddElementsUntilShape(all);
    EXPECT_TRUE(finder.ShapeInProgress());
    EXPECT_EQ(20.0, finder.Shapes().back().m_line_width);
    EXPECT_EQ(13, finder.CurrentX());
    // The second line and the close are left.
    ContentBufferSink tail;
    tail.LineTo(0, 10);
    tail.ClosePath();
    // Recording the remaining operations again gives the expected size without assuming how many
    // elements each one takes.
    EXPECT_EQ(tail.GetElementCount(), rest.size());
    EXPECT_EQ(rest.size(), finder.AddElementsUntilShape(rest).size());  // a shape is in progress: nothing
}

}  // namespace
}  // namespace kzr::Layout
