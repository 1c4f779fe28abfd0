// Wrap outlines of floating boxes: bounds, growth, copies and their written form.
#include "Layout/Model/SimplePolygon.h"

#include <gtest/gtest.h>

#include <climits>

#include "Common/JsonSerializer.h"

namespace kzr::Layout {
namespace {

// Builds outlines vertex by vertex and checks what the polygon reports: the enclosing box, the
// vertex view and the JSON text. The box is x, y, width and height, so (10,20), (5,40), (30,25)
// give the corner 5,20 and the extent 25 by 20. The tests below go on to the point array, which
// stays unmade until a vertex is added, and to copies that must not share it.
TEST(SimplePolygonTest, Bounds) {
    struct Case {
        std::vector<PolygonPoint> points;
        PolygonBounds bounds;
    } cases[] = {
        {{}, {0, 0, 0, 0}},
        {{{5, 5}}, {5, 5, 0, 0}},
        {{{0, 0}, {10, 20}}, {0, 0, 10, 20}},
        {{{10, 20}, {5, 40}, {30, 25}}, {5, 20, 25, 20}},
        {{{INT_MIN, 0}, {INT_MAX, 1}}, {INT_MIN, 0, INT_MAX, 1}},  // the extent saturates
    };
    for (const Case& c : cases) {
        SimplePolygon polygon;
        for (const PolygonPoint& p : c.points) polygon.AddVertex(p);
        EXPECT_EQ(polygon.GetBounds(), c.bounds) << c.points.size();
    }
}

TEST(SimplePolygonTest, PointsArrayIsMadeOnFirstUseAndCopiesAreDeep) {
    SimplePolygon polygon;
    EXPECT_FALSE(polygon.HasPointArray());
    EXPECT_EQ(polygon.GetVertices().points, nullptr);
    polygon.SetVertices({});
    EXPECT_FALSE(polygon.HasPointArray());
    // The return value is the new vertex count, so the call with i = 99 gives 100.
    for (Int32 i = 0; i < 100; ++i) EXPECT_EQ(polygon.AddVertex({i, -i}), UInt32(i + 1));

    SimplePolygon copy;
    copy.CopyFrom(polygon);
    // The view starts at vertex 10 of the copy, so the polygon ends with vertices 10, 11 and 12
    // while the copy keeps its hundred.
    polygon.SetVertices({copy.GetVertices().points + 10, 3});  // from another polygon's array
    ASSERT_EQ(copy.GetVertices().count, 100u);
    EXPECT_EQ(copy.GetVertices().points[99], (PolygonPoint{99, -99}));
    ASSERT_EQ(polygon.GetVertices().count, 3u);
    EXPECT_EQ(polygon.GetVertices().points[0], (PolygonPoint{10, -10}));
    // Source and target are the same memory here: freeing or clearing the array before reading it
    // would lose the three vertices.
    polygon.SetVertices(polygon.GetVertices());  // from its own array
    ASSERT_EQ(polygon.GetVertices().count, 3u);
    EXPECT_EQ(polygon.GetVertices().points[2], (PolygonPoint{12, -12}));
    polygon.CopyFrom(polygon);
    EXPECT_EQ(polygon.GetVertices().count, 3u);
}

TEST(SimplePolygonTest, WritesTypeAndVertexPairs) {
    SimplePolygon polygon;
    polygon.AddVertex({3, -4});
    polygon.AddVertex({INT_MAX, INT_MIN});
    JsonSerializer json(false, false, true);
    polygon.WriteDebugTree(json);
    EXPECT_EQ(json.GetJsonText(), R"({"Type":"Polygon2D","Vertices":[[3,-4],[2147483647,-2147483648]]})");
}

}  // namespace
}  // namespace kzr::Layout
