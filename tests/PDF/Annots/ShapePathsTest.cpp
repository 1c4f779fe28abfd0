// Appearance geometry: vertex lists read from /Vertices (closing, hostile
// arrays), the smoothed ink stroke, and border rectangles with and without
// rounded corners as the element builder records them.
#include "PDF/Annots/ShapePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/Options/JSONOptionsBase.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/PDFTestUtil.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// Copies through size() and operator[], the only list access used here, so the result can be
// compared as a vector and offers front() and back().
std::vector<Point> ShapePathsPoints(const PointList& list) {
    std::vector<Point> out;
    for (UInt32 i = 0; i < list.size(); ++i) out.push_back(list[i]);
    return out;
}

// Splices the entries into the annotation dictionary as object 10. Object 7 is a bare number that
// exists so that an array can refer to it as 7 0 R. With no entries the annotation simply has no
// /Vertices key.
PDFDoc ShapePathsDoc(const std::string& entries) {
    return PDF::testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                      {7, "4.5"},
                                      {10, "<< /Type /Annot /Subtype /Polygon /Rect [0 0 10 10] " + entries + " >>"}});
}

TEST(ShapePathsTest, VerticesAndTheirClosedPolygon) {
    struct Case {
        const char* entries;
        std::vector<Point> open;
        // Size of the polygon list: one more than the open list when a closing point is appended,
        // the same when the ends already meet or there are fewer than two points.
        std::size_t closed_count;
    };
    // The two near-miss rows bracket the closing distance: ends 0.0001 apart stay at three points,
    // while ends 0.001 apart gain a third point that repeats the first.
    const Case cases[] = {
        {"/Vertices [0 0 10 0 10 10]", {{0, 0}, {10, 0}, {10, 10}}, 4},
        {"/Vertices [0 0 10 0 10 10 0 0]", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 4},
        // Ends within the closing distance count as closed.
        {"/Vertices [0 0 10 0 0.0001 0]", {{0, 0}, {10, 0}, {0.0001, 0}}, 3},
        {"/Vertices [0 0 0.001 0]", {{0, 0}, {0.001, 0}}, 3},
        {"/Vertices [3 4]", {{3, 4}}, 1},
        {"/Vertices []", {}, 0},
        {"", {}, 0},
        {"/Vertices 5", {}, 0},
        {"/Vertices << /A 1 >>", {}, 0},
        // Indirect numbers are followed.
        {"/Vertices [7 0 R 1 2 3]", {{4.5, 1}, {2, 3}}, 3},
    };
    for (const Case& c : cases) {
        PDFDoc doc = ShapePathsDoc(c.entries);
        const Annot annot(ObjOf(doc, 10));
        const std::vector<Point> open = ShapePathsPoints(GetVertices(annot));
        // Has to stop the test on a mismatch, because the loop below indexes c.open by positions
        // taken from open.
        ASSERT_EQ(open.size(), c.open.size()) << c.entries;
        for (std::size_t i = 0; i < open.size(); ++i) {
            EXPECT_EQ(open[i].x, c.open[i].x) << c.entries << " point " << i;
            EXPECT_EQ(open[i].y, c.open[i].y) << c.entries << " point " << i;
        }
        const std::vector<Point> closed = ShapePathsPoints(GetPolygonVertices(annot));
        ASSERT_EQ(closed.size(), c.closed_count) << c.entries;
        // Runs only when a closing point was added. It also keeps front() and back() away from
        // empty vectors, since rows without points have both sizes at zero. The comparison is
        // exact: the added point equals the first one, not merely something near it.
        if (closed.size() > open.size()) {
            EXPECT_EQ(closed.back().x, open.front().x) << c.entries;
            EXPECT_EQ(closed.back().y, open.front().y) << c.entries;
        }
    }
}

TEST(ShapePathsTest, HostileVertexArrays) {
    // An odd count fails on the missing y, not by reading past the array.
    for (const char* entries : {"/Vertices [0 0 10 0 10]", "/Vertices [1]"}) {
        PDFDoc doc = ShapePathsDoc(entries);
        const Annot annot(ObjOf(doc, 10));
        // In the five-number array the third point takes x from index 4 and needs index 5 for y.
        // In the one-number array y would be index 1. Both readers must report the same message.
        EXPECT_EQ(support::MessageOf([&] { GetVertices(annot); }), "Array::GetAt - Index is out of range") << entries;
        EXPECT_EQ(support::MessageOf([&] { GetPolygonVertices(annot); }), "Array::GetAt - Index is out of range")
            << entries;
    }
    // Non-numbers in either position of a pair: a name as the second point's x, then a string and
    // a null as the first point's y. No exact wording is required here.
    for (const char* entries : {"/Vertices [0 0 /X 1]", "/Vertices [0 (a)]", "/Vertices [0 null]"}) {
        PDFDoc doc = ShapePathsDoc(entries);
        const Annot annot(ObjOf(doc, 10));
        EXPECT_NE(support::MessageOf([&] { GetVertices(annot); }), "") << entries;
    }
    // Huge coordinates (squared past the double range) are carried as they
    // are; the list still closes.
    const std::string big = "1" + std::string(300, '0');
    // The number is 1e300 written out digit by digit, because PDF number syntax has no exponent
    // form. The array holds three points, so closing makes four.
    PDFDoc doc = ShapePathsDoc("/Vertices [" + big + " 0 -" + big + " " + big + " 0 -" + big + "]");
    const std::vector<Point> closed = ShapePathsPoints(GetPolygonVertices(Annot(ObjOf(doc, 10))));
    ASSERT_EQ(closed.size(), 4u) << closed[0].x << " " << closed[2].y;
    EXPECT_EQ(closed[1].x, -closed[0].x);
    EXPECT_GT(closed[0].x, 1e299);
    EXPECT_EQ(closed[3].x, closed[0].x);
}

TEST(ShapePathsTest, InkStrokeBecomesACubicChain) {
    const Point stroke[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // For these four points the size is 3 * 4 + 1 = 13. Indexes 1 and 2 are the control points of
    // the first curve and index 3 is its end, so index 12 is the end of the last curve, on the
    // last stroke point.
    const PointList path = InkPathArray::Build(stroke, 4);
    // Start, then three points a segment: 3n + 1 for n points.
    ASSERT_EQ(path.size(), 13u);
    EXPECT_EQ(path[0].x, 0);
    EXPECT_EQ(path[0].y, 0);
    EXPECT_EQ(path[12].x, 0);
    EXPECT_EQ(path[12].y, 10);
    // The first curve ends at the midpoint of the first two points.
    EXPECT_EQ(path[3].x, 5);
    EXPECT_EQ(path[3].y, 0);
    EXPECT_GE(path.capacity(), 13u);

    const Point single[] = {{3, 4}};
    const PointList one = InkPathArray::Build(single, 1);
    // A lone point yields just the start, so the 3n + 1 count does not apply to it.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 3);
    EXPECT_GE(one.capacity(), 8u);
    EXPECT_EQ(InkPathArray::Build(nullptr, 0).size(), 0u);
}

struct ShapePathsBorderCase {
    const char* name;
    bool rounded_option;
    double rx, ry;
    bool expect_rounded;
};

TEST(ShapePathsTest, BorderRectPathRoundsOnlyWhenAskedAndBothRadiiReachTheMinimum) {
    // The minimum of 0.1 is inclusive and must hold for each radius separately. NaN compares false
    // with every number, so a check written as "radius >= minimum" rejects it, while one written
    // as "radius < minimum" would let it through.
    const ShapePathsBorderCase cases[] = {
        {"option off", false, 5, 5, false},
        {"default border radii", true, 0, 0, false},
        {"one radius too small", true, 5, 0.05, false},
        {"other radius too small", true, 0.05, 5, false},
        {"both at the minimum", true, 0.1, 0.1, true},
        {"rounded", true, 5, 3, true},
        {"NaN radius", true, std::numeric_limits<double>::quiet_NaN(), 5, false},
    };
    for (const ShapePathsBorderCase& c : cases) {
        JSONOptionsBase set;
        // The key is left unset rather than set to false, so the first row also pins the default.
        if (c.rounded_option) set.PutBool("UseRoundedCorners", true);
        const AppearanceRefreshOptions options(&set);
        BorderStyle border;
        border.m_horizontal_radius = c.rx;
        border.m_vertical_radius = c.ry;
        for (int form = 0; form < 2; ++form) {
            ElementBuilder builder;
            // The rectangle form gets a rectangle stored right to left.
            Element& e = form == 0 ? CreateBorderRectPath(Rect(40, 10, 0, 30), border, builder, options)
                                   : CreateBorderRectPath(border, builder, options, 0, 10, 40, 20);
            ASSERT_TRUE(builder.GetBuilder().IsReady()) << c.name;
            ASSERT_EQ(e.GetType(), Element::e_path) << c.name;
            const double* p = e.GetPathPoints();
            // A plain border is a single rectangle segment whose four numbers are x, y, width and
            // height. For the first form the width is |0 - 40| = 40 and the height |30 - 10| = 20.
            if (!c.expect_rounded) {
                ASSERT_EQ(e.GetPathTypesCount(), 1) << c.name;
                EXPECT_EQ(e.GetPathTypes()[0], Element::e_rect) << c.name;
                // Not normalised: x1, y1 with the absolute extents.
                const double want[] = {form == 0 ? 40.0 : 0.0, 10, 40, 20};
                for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], want[i]) << c.name << " form " << form << " " << i;
                continue;
            }
            // m, four sides each with a line to the arc and its curve, h.
            ASSERT_EQ(e.GetPathTypesCount(), 14) << c.name;
            EXPECT_EQ(e.GetPathTypes()[0], Element::e_moveto) << c.name;
            EXPECT_EQ(e.GetPathTypes()[13], Element::e_closepath) << c.name;
            // The stored order of the corners is kept, so the radius is added to x1 and subtracted
            // from x2 whichever is larger. With a radius of 5 the first form expects 45 and -5,
            // the second 5 and 35.
            const double x1 = form == 0 ? 40 : 0;
            const double x2 = form == 0 ? 0 : 40;
            EXPECT_DOUBLE_EQ(p[0], x1 + c.rx) << c.name;
            EXPECT_DOUBLE_EQ(p[1], 10) << c.name;
            EXPECT_DOUBLE_EQ(p[2], x2 - c.rx) << c.name;
            for (Int32 i = 0; i < e.GetPathPointCount(); ++i) EXPECT_TRUE(std::isfinite(p[i])) << c.name;
        }
    }
}

TEST(ShapePathsTest, UnitVector) {
    // The length is 5, so the components are 3/5 and -4/5.
    const Point u = UnitVector(Point(3, -4));
    EXPECT_DOUBLE_EQ(u.x, 0.6);
    EXPECT_DOUBLE_EQ(u.y, -0.8);
    // A zero vector has no direction and gives non-finite components instead of an error, so a
    // caller must rule out coincident points first.
    const Point z = UnitVector(Point(0, 0));
    EXPECT_FALSE(std::isfinite(z.x));
    EXPECT_FALSE(std::isfinite(z.y));
}

TEST(ShapePathsTest, ShortPointListMovesToTheHeapOnTheFifthPoint) {
    PointList4 list;
    for (int i = 0; i < 4; ++i) list.PushBack(Point(i, -i));
    EXPECT_EQ(list.capacity(), 4u);
    list.PushBack(Point(4, -4));
    EXPECT_EQ(list.capacity(), 8u);
    // Reads back all five points to show that growing kept the four stored earlier.
    for (UInt32 i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].x, i);
        // The cast comes before the minus because i is unsigned: negating it directly would wrap 1
        // to 4294967295 instead of giving -1.
        EXPECT_EQ(list[i].y, -static_cast<double>(i));
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
