// Line endings and the shared drawing helpers, read back from the content
// they write: path points of every ending style along an axis and along an
// oblique line (expected points from rotations of the direction, not from
// the coordinate formulas of the code), painting operators, boxes, the
// callout shortening, widget background and border, and the cloudy-border
// overhang.
#include "PDF/Annots/LineEndings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"
#include "CorpusContent.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {
namespace {

using markup_test::AnnotOfSubtype;
using PDF::corpus::Decoded;
using PDF::testing::ObjOf;

// Rotate uses it to turn degrees into radians.
constexpr double kLineEndingsTestPi = 3.14159265358979323846;

// One path element as read back from the written content.
struct WrittenPath {
    // One entry for each path operator. The numbers they use lie end to end in points: two for a
    // move-to or line-to, six for a cubic, four for a rectangle (x, y, width, height), none for a
    // close.
    std::vector<UInt8> types;
    std::vector<double> points;
    bool filled = false;
    bool stroked = false;
    double line_width = 0;
    // ReadBack overwrites the -1 for every path, painted or not, so a space or colour means
    // something only together with filled or stroked.
    int fill_space = -1;
    int stroke_space = -1;
    Common::ColorComponents fill_color;
    Common::ColorComponents stroke_color;
    double fill_alpha = 1;
    double stroke_alpha = 1;
    std::vector<double> dash;
};

// The decoded text sits beside the parsed paths because some checks need it raw: that nothing at
// all was written, or how long the output became. It is also printed when a check fails.
struct Written {
    std::string content;
    std::vector<WrittenPath> paths;
};

// Elements that are not paths are skipped, so the index in paths is the order of painting among
// paths alone. With a segment requested, paths[0] is the segment and paths[1] the ending.
Written ReadBack(SDF::Obj* stream) {
    Written out;
    out.content = Decoded(stream);
    ElementReader reader;
    reader.Begin(stream);
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        if (e->GetType() != Element::e_path) continue;
        WrittenPath p;
        // The arrays are copied by pointer and count, so a WrittenPath does not depend on the
        // element once the loop moves on or the reader ends.
        p.types.assign(e->GetPathTypes(), e->GetPathTypes() + e->GetPathTypesCount());
        p.points.assign(e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount());
        p.filled = e->IsFilled();
        p.stroked = e->IsStroked();
        GState& gs = e->GetGState();
        p.line_width = gs.GetLineWidth();
        p.fill_space = gs.GetFillColorSpace().GetType();
        p.stroke_space = gs.GetStrokeColorSpace().GetType();
        p.fill_color = gs.GetFillColor();
        p.stroke_color = gs.GetStrokeColor();
        p.fill_alpha = gs.GetFillAlpha();
        p.stroke_alpha = gs.GetStrokeAlpha();
        gs.GetDashArray(p.dash);
        out.paths.push_back(p);
    }
    reader.End();
    return out;
}

// A scratch document whose new streams the cases write into.
class LineEndingsTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so streams written by one case cannot reach another
    // test. The Square itself is not examined; the document is there to own the streams.
    PDFDoc m_doc = AnnotOfSubtype("Square", "/Rect [0 0 100 50]");

    // Runs draw between Begin and End, then parses the finished stream. An exception from draw
    // leaves before End is reached, so a caller who wants the partial content has to end the
    // writer itself inside draw.
    template <typename Draw>
    Written Write(Draw&& draw) {
        ElementWriter writer;
        writer.Begin(*m_doc.GetSDFDoc(), false);
        ElementBuilder builder;
        draw(builder, writer);
        return ReadBack(writer.End());
    }

    // With segment false the ending alone is written, though the returned box still covers the
    // segment. The box is stored after DrawLineEnding returns, so a throw leaves the caller's
    // rectangle untouched.
    Written Ending(bool segment, int style, bool fill, double x0, double y0, double x1, double y1, double w,
                   Rect* box = nullptr) {
        return Write([&](ElementBuilder& builder, ElementWriter& writer) {
            const Rect r = DrawLineEnding(segment, style, builder, writer, fill, x0, y0, x1, y1, w);
            if (box) *box = r;
        });
    }
};

Point Add(const Point& p, double f, const Point& v) { return Point(p.x + f * v.x, p.y + f * v.y); }
// Positive degrees turn counterclockwise: (1, 0) by 90 gives (0, 1). The length is kept, so a
// rotated unit vector can be scaled directly by an offset.
Point Rotate(const Point& u, double degrees) {
    const double a = degrees * kLineEndingsTestPi / 180;
    return Point(std::cos(a) * u.x - std::sin(a) * u.y, std::sin(a) * u.x + std::cos(a) * u.y);
}

// An empty path means there is no point list to compare: Square and Circle have their own branches
// in the test, None and Unknown draw no ending. closed is therefore read just for the styles that
// list points.
struct EndingExpectation {
    int style;
    const char* name;
    std::vector<Point> path;  // move-to, then line-tos
    bool closed;
    bool fillable;
    std::vector<Point> box_points;  // with the segment's ends
};

// Every style for the segment (p0, e), w = 2 (s = 6), from the table of
// the endings: rotations of u and offsets written out one by one.
std::vector<EndingExpectation> ExpectedEndings(const Point& p0, const Point& e) {
    // s is the size unit, three line widths here. a is the reach of a shape's outer edge when half
    // the stroke lies outside it: 1 + 6 = 7.
    const double w = 2, s = 6, a = w / 2 + s;
    const double len = std::hypot(e.x - p0.x, e.y - p0.y);
    // Unit direction from p0 to e. The start (40, 20) gives (60, 80) / 100 = (0.6, 0.8). The two
    // points must differ, since the length is a divisor; zero-length segments are tested
    // separately with literal numbers.
    const Point u((e.x - p0.x) / len, (e.y - p0.y) / len);
    // Tip of the mitre at an arrow's point. The wings open by 60 degrees, so the mitre reaches (w
    // / 2) / sin 30° = w past the corner, (102, 100) on the axis.
    const Point t = Add(e, w, u);
    // The wings are 3s = 18 long and lie behind e, 30 degrees to either side of the line. On the
    // axis w1 is about (84.41, 109) and w2 about (84.41, 91).
    const Point w1 = Add(e, -3 * s, Rotate(u, -30));
    const Point w2 = Add(e, -3 * s, Rotate(u, 30));
    // The reversed arrows have their corner at t, not at e, and open forwards. On the axis v1 is
    // about (117.59, 109) and v2 about (117.59, 91).
    const Point v1 = Add(t, 3 * s, Rotate(u, 30));
    const Point v2 = Add(t, 3 * s, Rotate(u, -30));
    // u turned by -90 degrees. The butt runs from e + 6 · across to e - 6 · across, on the axis
    // from (100, 94) to (100, 106).
    const Point across(u.y, -u.x);
    const Point slash = Rotate(u, 60);
    std::vector<EndingExpectation> out;
    // The diamond's corners are right angles, so the mitre adds (w / 2) / sin 45° = w / √2, about
    // 1.414, and d is about 7.414. Its points use no u: the diamond stays upright on an oblique
    // line.
    const double d = s + w / std::sqrt(2.0);
    out.push_back({Line::e_Diamond, "Diamond",
                   {{e.x - s, e.y}, {e.x, e.y + s}, {e.x + s, e.y}, {e.x, e.y - s}}, true, true,
                   {{e.x - d, e.y}, {e.x, e.y + d}, {e.x + d, e.y}, {e.x, e.y - d}}});
    // The open ends of the wings are cut square, so the box takes two corners at each, half a line
    // width (1) to either side of the wing. The side direction is the wing's own, -30 or 30
    // degrees, turned by 90.
    out.push_back({Line::e_OpenArrow, "OpenArrow", {w1, e, w2}, false, false,
                   {Add(w1, 1, Rotate(u, 60)), Add(w1, -1, Rotate(u, 60)), Add(w2, 1, Rotate(u, -60)),
                    Add(w2, -1, Rotate(u, -60)), t}});
    // Closing the arrow gives an equilateral triangle of side 18, so each corner has the same
    // mitre of length w. They point along u and along u turned by 120 and -120 degrees.
    out.push_back({Line::e_ClosedArrow, "ClosedArrow", {w1, e, w2}, true, true,
                   {Add(w1, w, Rotate(u, 120)), Add(w2, w, Rotate(u, -120)), t}});
    // Four corners of a stroke 12 long and 2 wide; its thickness lies along u. On the axis they
    // span x 99 to 101 and y 94 to 106.
    out.push_back({Line::e_Butt, "Butt", {Add(e, s, across), Add(e, -s, across)}, false, false,
                   {Add(Add(e, s, across), 1, u), Add(Add(e, s, across), -1, u), Add(Add(e, -s, across), 1, u),
                    Add(Add(e, -s, across), -1, u)}});
    // No entry for the corner at t: its mitre points back along the line by w and ends exactly at
    // e, which the loop below adds for every style.
    out.push_back({Line::e_ROpenArrow, "ROpenArrow", {v1, t, v2}, false, false,
                   {Add(v1, 1, Rotate(u, 120)), Add(v1, -1, Rotate(u, 120)), Add(v2, 1, Rotate(u, 60)),
                    Add(v2, -1, Rotate(u, 60))}});
    // The path starts at the corner t, unlike ClosedArrow, which starts at a wing. The order
    // matters because the points are compared by index. The mitres at v1 and v2 point along u
    // turned by 60 and -60 degrees.
    out.push_back({Line::e_RClosedArrow, "RClosedArrow", {t, v1, v2}, true, true,
                   {Add(v1, w, Rotate(u, 60)), Add(v2, w, Rotate(u, -60))}});
    const Point sa = Add(e, 3 * s, slash), sb = Add(e, -3 * s, slash);
    // The slash extends 18 to both sides of e, 36 in all, at 60 degrees to the line. Its cut ends
    // widen along 60 + 90 = 150 degrees.
    out.push_back({Line::e_Slash, "Slash", {sa, sb}, false, false,
                   {Add(sa, 1, Rotate(u, 150)), Add(sa, -1, Rotate(u, 150)), Add(sb, 1, Rotate(u, 150)),
                    Add(sb, -1, Rotate(u, 150))}});
    out.push_back({Line::e_Square, "Square", {}, true, true, {{e.x + a, e.y + a}, {e.x - a, e.y - a}}});
    out.push_back({Line::e_Circle, "Circle", {}, false, true,
                   {{e.x + a, e.y}, {e.x - a, e.y}, {e.x, e.y + a}, {e.x, e.y - a}}});
    // None still widens the box by half a line width across the line at e, while Unknown leaves
    // just the segment's two ends.
    out.push_back({Line::e_None, "None", {}, false, false, {Add(e, 1, Point(-u.y, u.x)), Add(e, -1, Point(-u.y, u.x))}});
    out.push_back({Line::e_Unknown, "Unknown", {}, false, false, {}});
    // The box always covers the segment, whatever the style. This also gives Unknown its first
    // points, which BoxOf needs.
    for (EndingExpectation& x : out) {
        x.box_points.push_back(p0);
        x.box_points.push_back(e);
    }
    return out;
}

// Needs at least one point. Starting from the first point, not from an empty rectangle at the
// origin, keeps (0, 0) out of the box.
Rect BoxOf(const std::vector<Point>& points) {
    Rect r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const Point& p : points) r.IncludePoint(p.x, p.y);
    return r;
}

TEST_F(LineEndingsTest, EveryStyleAlongAnAxisAndAnObliqueLine) {
    const Point e(100, 100);
    // The first start gives u = (1, 0), where a swapped or negated component may go unnoticed; the
    // second gives u = (0.6, 0.8), where x and y differ.
    for (const Point& p0 : {Point(40, 100), Point(40, 20)}) {
        for (const EndingExpectation& x : ExpectedEndings(p0, e)) {
            for (bool fill : {true, false}) {
                SCOPED_TRACE(std::string(x.name) + (p0.y == 100 ? " axis" : " oblique") + (fill ? " fill" : ""));
                Rect box;
                const Written got = Ending(true, x.style, fill, p0.x, p0.y, e.x, e.y, 2, &box);
                // The segment first: stroked, not filled.
                ASSERT_GE(got.paths.size(), 1u) << got.content;
                const WrittenPath& seg = got.paths[0];
                EXPECT_TRUE(seg.stroked);
                EXPECT_FALSE(seg.filled);
                // The segment runs to e itself whatever ending follows; only the callout variant
                // shortens it. Whole numbers are expected back unchanged, so there is no
                // tolerance.
                EXPECT_EQ(seg.points, (std::vector<double>{p0.x, p0.y, e.x, e.y}));

                const Rect want = BoxOf(x.box_points);
                EXPECT_NEAR(box.x1, want.x1, 1e-9);
                EXPECT_NEAR(box.y1, want.y1, 1e-9);
                EXPECT_NEAR(box.x2, want.x2, 1e-9);
                EXPECT_NEAR(box.y2, want.y2, 1e-9);

                if (x.style == Line::e_None || x.style == Line::e_Unknown) {
                    EXPECT_EQ(got.paths.size(), 1u) << got.content;
                    continue;
                }
                // Stops this test if the ending is absent, because paths[1] is read next.
                ASSERT_EQ(got.paths.size(), 2u) << got.content;
                const WrittenPath& end = got.paths[1];
                EXPECT_TRUE(end.stroked);
                EXPECT_EQ(end.filled, fill && x.fillable);
                if (x.style == Line::e_Square) {
                    // A rectangle operator carries x, y, width and height: 100 - 6 = 94 and 2 · 6
                    // = 12. Like the diamond, it does not turn with the line.
                    ASSERT_EQ(end.types, (std::vector<UInt8>{Element::e_rect, Element::e_closepath}));
                    EXPECT_EQ(end.points, (std::vector<double>{94, 94, 12, 12}));
                    continue;
                }
                if (x.style == Line::e_Circle) {
                    // From E - s·u round to the same point, every curve end on
                    // the circle of radius s about E.
                    ASSERT_GE(end.types.size(), 3u);
                    EXPECT_EQ(end.types[0], Element::e_moveto);
                    const double len = std::hypot(e.x - p0.x, e.y - p0.y);
                    // The start depends on the direction: (94, 100) on the axis, (96.4, 95.2) on
                    // the oblique line.
                    EXPECT_NEAR(end.points[0], e.x - 6 * (e.x - p0.x) / len, 1e-9);
                    EXPECT_NEAR(end.points[1], e.y - 6 * (e.y - p0.y) / len, 1e-9);
                    const std::size_t n = end.points.size();
                    EXPECT_NEAR(end.points[n - 2], end.points[0], 1e-9);
                    EXPECT_NEAR(end.points[n - 1], end.points[1], 1e-9);
                    // at begins behind the two numbers of the move-to. In each step the last pair
                    // of the operator is its end point, so a cubic's control points are skipped;
                    // they lie off the circle.
                    std::size_t curves = 0, at = 2;
                    for (std::size_t i = 1; i < end.types.size(); ++i) {
                        const std::size_t count = end.types[i] == Element::e_cubicto ? 6 : 2;
                        if (end.types[i] == Element::e_cubicto) ++curves;
                        // Both arcs span half a turn: their centre comes from the
                        // square root of a term near zero, some 1e-7 off.
                        EXPECT_NEAR(std::hypot(end.points[at + count - 2] - e.x, end.points[at + count - 1] - e.y), 6,
                                    1e-5);
                        at += count;
                    }
                    // With four curves or more, a curve covers a quarter turn on average at most.
                    EXPECT_GE(curves, 4u);
                    continue;
                }
                std::vector<UInt8> types{Element::e_moveto};
                // resize keeps the move-to and fills up with line-tos, so three points give one
                // move-to and two line-tos. The path is not empty here, as the styles without
                // points have already left the loop.
                types.resize(x.path.size(), Element::e_lineto);
                if (x.closed) types.push_back(Element::e_closepath);
                EXPECT_EQ(end.types, types);
                ASSERT_EQ(end.points.size(), 2 * x.path.size());
                for (std::size_t i = 0; i < x.path.size(); ++i) {
                    EXPECT_NEAR(end.points[2 * i], x.path[i].x, 1e-9) << "point " << i;
                    EXPECT_NEAR(end.points[2 * i + 1], x.path[i].y, 1e-9) << "point " << i;
                }
            }
        }
    }
}

// Expected values are literal numbers, and no segment is written, so paths[0] is the ending. The
// boxes still begin at x = 40 where the segment does.
TEST_F(LineEndingsTest, SizeUnitAndDegenerateSegments) {
    struct Case {
        const char* name;
        int style;
        double x0, y0, w;
        std::vector<double> points;  // of the ending, empty for none
        Rect box;
    };
    // At w = 2 the unit s is 6; at w = 0.5 and w = 0 it is 3, so it stops shrinking with the line.
    // The box still follows the real width: 100 + 3 + 0.25 = 103.25 for w = 0.5, and 103 for w =
    // 0.
    const Case cases[] = {
        {"square, w 2: s 6", Line::e_Square, 40, 100, 2, {94, 94, 12, 12}, {40, 93, 107, 107}},
        {"w 0.5 keeps the minimum size", Line::e_Square, 40, 100, 0.5, {97, 97, 6, 6}, {40, 96.75, 103.25, 103.25}},
        {"w 0", Line::e_Square, 40, 100, 0, {97, 97, 6, 6}, {40, 97, 103, 103}},
        {"zero length: the square as usual", Line::e_Square, 100, 100, 2, {94, 94, 12, 12}, {93, 93, 107, 107}},
        {"zero length: the diamond as usual", Line::e_Diamond, 100, 100, 2, {94, 100, 100, 106, 106, 100, 100, 94},
         {100 - 6 - std::sqrt(2.0), 100 - 6 - std::sqrt(2.0), 100 + 6 + std::sqrt(2.0), 100 + 6 + std::sqrt(2.0)}},
        {"zero length: the arrow collapses", Line::e_ClosedArrow, 100, 100, 2, {100, 100, 100, 100, 100, 100},
         {100, 100, 100, 100}},
        {"zero length: the slash collapses, its box stays finite", Line::e_Slash, 100, 100, 2, {100, 100, 100, 100},
         {100, 100, 100, 100}},
        {"none widens across the line", Line::e_None, 40, 100, 2, {}, {40, 99, 100, 101}},
        {"unknown adds nothing", Line::e_Unknown, 40, 100, 2, {}, {40, 100, 100, 100}},
        {"a number outside the table", 42, 40, 100, 2, {}, {40, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect box;
        const Written got = Ending(false, c.style, true, c.x0, c.y0, 100, 100, c.w, &box);
        EXPECT_NEAR(box.x1, c.box.x1, 1e-9);
        EXPECT_NEAR(box.y1, c.box.y1, 1e-9);
        EXPECT_NEAR(box.x2, c.box.x2, 1e-9);
        EXPECT_NEAR(box.y2, c.box.y2, 1e-9);
        if (c.points.empty()) {
            EXPECT_TRUE(got.paths.empty()) << got.content;
            // Stricter than having no path: no operator of any kind may be left in the stream,
            // just spaces and newlines.
            EXPECT_EQ(got.content.find_first_not_of(" \n"), std::string::npos) << got.content;
            continue;
        }
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        EXPECT_EQ(got.paths[0].points, c.points);
    }

    // A zero-length segment still gets a whole circle of radius s.
    const Written circle = Ending(false, Line::e_Circle, true, 100, 100, 100, 100, 2);
    ASSERT_EQ(circle.paths.size(), 1u);
    double x1 = 1e9, x2 = -1e9;
    // Steps through the x values of control points as well as end points. A Bézier curve stays
    // inside the hull of its points, so their extremes bound the circle.
    for (std::size_t i = 0; i < circle.paths[0].points.size(); i += 2) {
        x1 = std::fmin(x1, circle.paths[0].points[i]);
        x2 = std::fmax(x2, circle.paths[0].points[i]);
    }
    EXPECT_NEAR(x1, 94, 1e-9);
    EXPECT_NEAR(x2, 106, 0.01);
}

TEST_F(LineEndingsTest, CoordinatesThatAreNotFiniteFailBeforeWriting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf}) {
        // The initial text tells a handler that never ran from a stream that was truly empty.
        std::string content = "unset";
        EXPECT_THROW(Write([&](ElementBuilder& builder, ElementWriter& writer) {
                         try {
                             DrawLineEnding(true, Line::e_Square, builder, writer, true, 0, 0, bad, 1, 2);
                         } catch (...) {
                             // The writer has to be ended here, while the exception is still
                             // inside draw, because Write will not reach its own End. The rethrow
                             // then lets EXPECT_THROW see the exception.
                             content = Decoded(writer.End());
                             throw;
                         }
                     }),
                     Common::Exception);
        EXPECT_EQ(content, "");
        // The bad value is the line width here; the call above puts it in the end's x coordinate.
        EXPECT_THROW(Write([&](ElementBuilder& builder, ElementWriter& writer) {
                         DrawCalloutLineEnding(Line::e_Butt, builder, writer, true, 0, 0, 1, 1, bad);
                     }),
                     Common::Exception);
    }
    // Huge but finite numbers stay finite and draw.
    Rect box;
    // The difference in x is 2e300, and its square exceeds the largest double (about 1.8e308). A
    // length taken as the plain root of summed squares would become infinite and spoil the points
    // and the box.
    const Written huge = Ending(true, Line::e_ClosedArrow, true, -1e300, -1e300, 1e300, 1e300, 1e300, &box);
    EXPECT_EQ(huge.paths.size(), 2u);
    EXPECT_TRUE(box.IsFinite());
    // PDF numbers have no exponent form, so 1e300 written out takes 301 digits. The limit keeps
    // the whole stream bounded even for such values.
    EXPECT_LT(huge.content.size(), 4096u);
}

TEST_F(LineEndingsTest, CalloutPullsClosedEndingsBackByTheLineWidth) {
    struct Case {
        const char* name;
        int style;
        double x1, y1;  // from (0, 0)
        double end_x, end_y;
    };
    // For (60, 80) the length is 100, so pulling back by w = 2 removes (1.2, 1.6) and leaves
    // (58.8, 78.4). Shortening starts at a length of 2w = 4, with that length included: (4, 0)
    // becomes (2, 0) while (3, 0) stays.
    const Case cases[] = {
        {"square on a long line", Line::e_Square, 60, 80, 58.8, 78.4},
        {"closed arrow", Line::e_ClosedArrow, 100, 0, 98, 0},
        {"length 3 < 2w is not shortened", Line::e_Square, 3, 0, 3, 0},
        {"length exactly 2w is shortened", Line::e_Circle, 4, 0, 2, 0},
        {"butt never", Line::e_Butt, 100, 0, 100, 0},
        {"open reversed arrow never", Line::e_ROpenArrow, 100, 0, 100, 0},
        {"none never", Line::e_None, 100, 0, 100, 0},
        {"zero length", Line::e_Square, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written got = Write([&](ElementBuilder& builder, ElementWriter& writer) {
            DrawCalloutLineEnding(c.style, builder, writer, false, 0, 0, c.x1, c.y1, 2);
        });
        ASSERT_GE(got.paths.size(), 1u) << got.content;
        const WrittenPath& seg = got.paths[0];
        // The segment is one move-to and one line-to, four numbers, of which indexes 2 and 3 are
        // the end that may be pulled back.
        ASSERT_EQ(seg.points.size(), 4u);
        EXPECT_NEAR(seg.points[2], c.end_x, 1e-9);
        EXPECT_NEAR(seg.points[3], c.end_y, 1e-9);
        // Called with the fill flag false, nothing is filled.
        for (const WrittenPath& p : got.paths) EXPECT_FALSE(p.filled);
    }
}

TEST_F(LineEndingsTest, RectangleIsFilledOrStrokedNeverBoth) {
    for (bool fill : {true, false}) {
        SCOPED_TRACE(fill ? "filled" : "stroked");
        Rect box;
        const Written got = Write([&](ElementBuilder& builder, ElementWriter& writer) {
            // DrawRectangle takes no width argument; the width comes from the builder's graphics
            // state, so it must be set before the call.
            builder.GetBuilder().GetGState().SetLineWidth(4);
            box = DrawRectangle(Rect(10, 20, 110, 70), fill, writer, builder);
        });
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        EXPECT_EQ(got.paths[0].types, (std::vector<UInt8>{Element::e_rect, Element::e_closepath}));
        // Corners become origin and size: 110 - 10 = 100 wide and 70 - 20 = 50 high.
        EXPECT_EQ(got.paths[0].points, (std::vector<double>{10, 20, 100, 50}));
        EXPECT_EQ(got.paths[0].filled, fill);
        EXPECT_EQ(got.paths[0].stroked, !fill);
        // A stroke of width 4 puts 2 outside each edge, giving the box (8, 18, 112, 72). A fill
        // adds nothing, even though the line width is still set.
        const double grow = fill ? 0 : 2;
        EXPECT_EQ(markup_test::RectText(box), markup_test::RectText(Rect(10 - grow, 20 - grow, 110 + grow, 70 + grow)));
    }
}

TEST_F(LineEndingsTest, WidgetBackgroundAndBorderFromTheAppearanceCharacteristics) {
    struct Case {
        const char* name;
        const char* entries;
        int shape;
        bool drawn, filled, stroked;
        // Here -1 marks a space that is not compared, because that kind of painting is not
        // expected.
        int fill_space, stroke_space;
        std::vector<double> fill_color, stroke_color;
    };
    // The number of components selects the colour space: one for gray, three for RGB, four for
    // CMYK. An empty array, or a value that is not an array, counts as no colour, and with neither
    // colour nothing is drawn.
    const Case cases[] = {
        {"background only: white, no border", "/MK << /BG [1] >>", 0, true, true, false, ColorSpace::e_device_gray, -1,
         {1}, {}},
        {"border only", "/MK << /BC [0 0 1] >>", 0, true, false, true, -1, ColorSpace::e_device_rgb, {}, {0, 0, 1}},
        {"both, CMYK background", "/MK << /BC [1 0 0] /BG [0 0 0 0.5] >>", 0, true, true, true,
         ColorSpace::e_device_cmyk, ColorSpace::e_device_rgb, {0, 0, 0, 0.5}, {1, 0, 0}},
        {"empty arrays", "/MK << /BC [] /BG [] >>", 0, false, false, false, -1, -1, {}, {}},
        {"arrays that are no arrays", "/MK << /BC 1 /BG (x) >>", 0, false, false, false, -1, -1, {}, {}},
        {"no /MK", "", 0, false, false, false, -1, -1, {}, {}},
        {"round", "/MK << /BG [0.5] >>", 1, true, true, false, ColorSpace::e_device_gray, -1, {0.5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // /CA applies to strokes and /ca to fills. The two values differ, so an exchange of them
        // would show in the alpha checks below.
        PDFDoc doc = AnnotOfSubtype("Widget", std::string("/Rect [10 10 50 30] /CA 0.5 /ca 0.25 ") + c.entries);
        const Annot widget(ObjOf(doc, 10));
        BorderStyle border;
        border.m_width = 3;
        const AppearanceRefreshOptions options;
        ElementWriter writer;
        writer.Begin(*doc.GetSDFDoc(), false);
        ElementBuilder builder;
        // The two rectangles differ on purpose of the check: the plain shape must follow the
        // first, while the round one takes its centre from the first and its radius from the width
        // of the second, 20 / 2 = 10.
        DrawBackgroundAndBorder(builder, writer, border, Rect(10, 10, 50, 30), Rect(0, 0, 20, 20), c.shape, options,
                                widget);
        const Written got = ReadBack(writer.End());
        if (!c.drawn) {
            EXPECT_TRUE(got.paths.empty()) << got.content;
            continue;
        }
        ASSERT_EQ(got.paths.size(), 1u) << got.content;
        const WrittenPath& p = got.paths[0];
        EXPECT_EQ(p.filled, c.filled);
        EXPECT_EQ(p.stroked, c.stroked);
        if (c.filled) {
            EXPECT_EQ(p.fill_space, c.fill_space);
            EXPECT_EQ(p.fill_alpha, 0.25);
            for (std::size_t i = 0; i < c.fill_color.size(); ++i) EXPECT_EQ(p.fill_color.Get(int(i)), c.fill_color[i]);
        }
        if (c.stroked) {
            EXPECT_EQ(p.stroke_space, c.stroke_space);
            EXPECT_EQ(p.line_width, 3);
            EXPECT_EQ(p.stroke_alpha, 0.5);
            for (std::size_t i = 0; i < c.stroke_color.size(); ++i) {
                EXPECT_EQ(p.stroke_color.Get(int(i)), c.stroke_color[i]);
            }
        }
        if (c.shape == 1) {
            // A circle of radius 10 (width(S) / 2) about the centre (30, 20) of R.
            ASSERT_EQ(p.types.front(), Element::e_moveto);
            ASSERT_EQ(p.types.back(), Element::e_closepath);
            // The loop stops one short of the end because the final close has no points to read.
            // at starts at 0, so the move-to is checked against the circle too.
            for (std::size_t i = 0, at = 0; i + 1 < p.types.size(); ++i) {
                const std::size_t n = p.types[i] == Element::e_cubicto ? 6 : 2;
                EXPECT_NEAR(std::hypot(p.points[at + n - 2] - 30, p.points[at + n - 1] - 20), 10, 1e-9);
                at += n;
            }
        } else {
            // A lone rectangle operator, without the close that DrawRectangle and the square
            // ending have after theirs.
            EXPECT_EQ(p.types, (std::vector<UInt8>{Element::e_rect}));
            EXPECT_EQ(p.points, (std::vector<double>{10, 10, 40, 20}));
        }
    }

    // A dashed border carries its dash array with phase 0.
    PDFDoc doc = AnnotOfSubtype("Widget", "/Rect [10 10 50 30] /MK << /BC [0] >>");
    BorderStyle dashed;
    dashed.m_style = BorderStyle::e_dashed;
    dashed.m_dash = {3, 2};
    ElementWriter writer;
    writer.Begin(*doc.GetSDFDoc(), false);
    ElementBuilder builder;
    const AppearanceRefreshOptions options;
    DrawBackgroundAndBorder(builder, writer, dashed, Rect(10, 10, 50, 30), Rect(10, 10, 50, 30), 0, options,
                            Annot(ObjOf(doc, 10)));
    const Written got = ReadBack(writer.End());
    ASSERT_EQ(got.paths.size(), 1u);
    EXPECT_EQ(got.paths[0].dash, (std::vector<double>{3, 2}));
}

TEST_F(LineEndingsTest, CloudyBorderOverhang) {
    struct Case {
        const char* name;
        const char* entries;
        // Serves as the upper bound for the overhang; it grows by 6.5 for each step of intensity.
        double spacing;  // of the bumps; 0 for no bumps
    };
    const Case cases[] = {
        {"no /BE", "", 0},
        {"/BE not cloudy", "/BE << /S /S /I 2 >>", 0},
        {"cloudy, intensity 0 draws the plain outline", "/BE << /S /C /I 0 >>", 0},
        {"cloudy, intensity 1", "/BE << /S /C /I 1 >>", 6.5},
        {"cloudy, intensity 2", "/BE << /S /C /I 2 >>", 13},
    };
    // Carries the previous cloudy result from case to case, so the table must list the intensities
    // in rising order.
    double last = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype("Square", std::string("/Rect [0 0 100 50] ") + c.entries);
        const Markup square(ObjOf(doc, 10));
        // The corners are passed upper right first and lower left second, the reverse of the other
        // rectangles here, and the overhang must still come out positive for a cloudy border.
        const double overhang = GetCloudyBorderOverhang(square, Rect(100, 50, 0, 0));
        if (c.spacing == 0) {
            EXPECT_NEAR(overhang, 0, 1e-9);
            continue;
        }
        // The bumps reach out by about their radius: more with a higher
        // intensity, never more than the spacing.
        EXPECT_GT(overhang, 1);
        // For intensity 1 last is still 0, as the cases without bumps leave the loop before
        // updating it. The comparison takes effect at intensity 2.
        EXPECT_GT(overhang, last);
        EXPECT_LT(overhang, c.spacing);
        last = overhang;
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
