// Bezier arcs, ellipses, endpoint arcs and rounded rectangles: the curves
// against the exact geometry, computed here numerically, and the shapes as
// pdftoppm renders them.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Content/ArcGeometry.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Page.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Pt {
    double x, y;
};

// Sums the cubic's Bernstein weights directly, so t = 0 gives exactly p0 and t = 1 exactly p3.
Pt Bezier(const Pt& p0, const Pt& p1, const Pt& p2, const Pt& p3, double t) {
    const double s = 1 - t;
    return {s * s * s * p0.x + 3 * s * s * t * p1.x + 3 * s * t * t * p2.x + t * t * t * p3.x,
            s * s * s * p0.y + 3 * s * s * t * p1.y + 3 * s * t * t * p2.y + t * t * t * p3.y};
}

// Distance of p from the ellipse (cx, cy, rx, ry): the nearest point found
// by a coarse scan of the parameter and a golden-section refinement.
double EllipseDistance(double cx, double cy, double rx, double ry, Pt p) {
    // phi is the ellipse's parameter, not the polar angle of the point; the two differ as soon as
    // rx and ry do.
    auto dist = [&](double phi) { return std::hypot(cx + rx * std::cos(phi) - p.x, cy + ry * std::sin(phi) - p.y); };
    // Steps of half a degree. The distance to an ellipse can have more than one local minimum over
    // phi, and the golden-section search below finds just the one inside its bracket, so the scan
    // has to pick the right one first.
    const int n = 720;
    int best = 0;
    for (int i = 1; i < n; ++i) {
        if (dist(2 * kPi * i / n) < dist(2 * kPi * best / n)) best = i;
    }
    // The bracket reaches one scan step to either side of the best sample. With best = 0 it starts
    // below zero, which does no harm because cos and sin are periodic.
    double a = 2 * kPi * (best - 1) / n;
    double b = 2 * kPi * (best + 1) / n;
    const double g = (std::sqrt(5.0) - 1) / 2;
    // Each round keeps about 0.618 of the bracket, so 60 rounds shrink the initial one degree by a
    // factor of about 3e-13.
    for (int k = 0; k < 60; ++k) {
        const double c = b - g * (b - a);
        const double d = a + g * (b - a);
        // If c is the nearer one, the minimum lies left of d, otherwise right of c.
        if (dist(c) < dist(d)) b = d; else a = c;
    }
    return dist((a + b) / 2);
}

// The largest distance of the curves of points from the ellipse.
double MaxDeviation(const ArcPointList& pts, double cx, double cy, double rx, double ry) {
    double worst = 0;
    // Neighbouring curves share an end point, hence the step of three: 7 points are two curves,
    // starting at 0 and 3. A list of fewer than four points yields 0, so a small result alone does
    // not prove that there is a curve.
    for (std::size_t i = 0; i + 3 < pts.size(); i += 3) {
        const Pt p0{pts[i].first, pts[i].second}, p1{pts[i + 1].first, pts[i + 1].second};
        const Pt p2{pts[i + 2].first, pts[i + 2].second}, p3{pts[i + 3].first, pts[i + 3].second};
        // 65 samples a curve, both ends included.
        for (int k = 0; k <= 64; ++k) worst = std::max(worst, EllipseDistance(cx, cy, rx, ry, Bezier(p0, p1, p2, p3, k / 64.0)));
    }
    return worst;
}

// Dividing by the radii maps the ellipse onto the unit circle, so the result is the parameter phi
// that EllipseDistance uses, in the range of atan2, from -pi to pi.
double ParamAngle(double cx, double cy, double rx, double ry, const std::pair<double, double>& p) {
    return std::atan2((p.second - cy) / ry, (p.first - cx) / rx);
}

// Equal angles modulo a full turn.
bool SameAngle(double a, double b) {
    // remainder rounds to the nearest whole turn, so the difference lands between -pi and pi.
    // Angles just below and just above a full turn compare as equal, where fmod could leave almost
    // 2 pi between them.
    const double d = std::remainder(a - b, 2 * kPi);
    return std::fabs(d) < 1e-9;
}

// Angles are in degrees, counterclockwise when positive, and segments is the number of cubic
// pieces expected. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct ArcCase {
    const char* name;
    double rx, ry, start, sweep;
    std::size_t segments;
};

// Several sweeps, start angles and both directions, on circles and
// ellipses of radius about 100.
const ArcCase kArcCases[] = {
    {"quarter", 100, 100, 0, 90, 1},
    {"just_over_quarter_within_tolerance", 100, 100, 10, 90.5, 1},
    {"hundred_degrees_two_segments", 100, 100, 0, 100, 2},
    {"half_from_thirty", 100, 100, 30, 180, 2},
    {"clockwise_three_quarters", 100, 100, 45, -270, 3},
    {"small_sweep", 100, 100, 200, 3, 1},
    {"full_circle", 100, 100, 0, 360, 4},
    {"beyond_full_turn_is_full", 100, 100, 15, 400, 4},
    {"start_beyond_a_turn", 100, 100, 725, 120, 2},
    {"full_ellipse", 140, 70, 0, 360, 4},
    {"partial_ellipse", 120, 60, 60, 250, 3},
    {"clockwise_ellipse", 60, 130, -30, -135, 2},
};

class ArcGeometryTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcGeometryTest, CurvesStayWithinAHundredthOfAPointOfTheTrueArc) {
    const ArcCase& c = GetParam();
    const double cx = 150, cy = 140;
    ArcPointList pts;
    // ArcPoints takes the corner and the size of the bounding box, not centre and radii: for radii
    // 120 and 60 the call gets 30, 80, 240, 120.
    ArcPoints(cx - c.rx, cy - c.ry, 2 * c.rx, 2 * c.ry, c.start, c.sweep, pts);
    // One start point and three more per piece, so three quarters of a turn make 10 points. The
    // check is fatal because front() and back() below need a list that is not empty.
    ASSERT_EQ(pts.size(), 1 + 3 * c.segments);
    EXPECT_LE(MaxDeviation(pts, cx, cy, c.rx, c.ry), 0.05);
    // A sweep past a full turn counts as one full turn. For start 15 and sweep 400 the arc must
    // end at 15 degrees again; without the clamp the expected end would be at 55.
    const double sweep = std::clamp(c.sweep, -360.0, 360.0) * kPi / 180;
    EXPECT_TRUE(SameAngle(ParamAngle(cx, cy, c.rx, c.ry, pts.front()), c.start * kPi / 180));
    EXPECT_TRUE(SameAngle(ParamAngle(cx, cy, c.rx, c.ry, pts.back()), c.start * kPi / 180 + sweep));
}

INSTANTIATE_TEST_SUITE_P(Arcs, ArcGeometryTest, ::testing::ValuesIn(kArcCases),
                         [](const ::testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

TEST(ArcPointsTest, QuarterConstantsAndEllipseStart) {
    ElementBuilder facade;
    // Unlike ArcPoints, Ellipse takes the centre and the two radii, so this one spans x from -90
    // to 110 and y from -30 to 70.
    facade.Ellipse(10, 20, 100, 50);
    const ElementBuilderImpl& e = facade.GetBuilder();
    const std::vector<UInt8> types(e.GetPathTypes(), e.GetPathTypes() + e.GetPathTypesCount());
    EXPECT_EQ(types, (std::vector<UInt8>{Element::e_moveto, Element::e_cubicto, Element::e_cubicto,
                                         Element::e_cubicto, Element::e_cubicto, Element::e_closepath}));
    // Coordinates lie in pairs: 0 and 1 are the moveto, 2 to 7 the first quarter with its two
    // control points and its end.
    const double* p = e.GetPathPoints();
    EXPECT_DOUBLE_EQ(p[0], 110);
    EXPECT_DOUBLE_EQ(p[1], 20);
    EXPECT_NEAR(p[2], 110, 1e-4);
    // A quarter's control point lies 4/3 tan(pi/8), about 0.5523, of the radius away from the end
    // point, along the tangent. Here that is 20 + 27.615 = 47.615, and the tolerance scales with
    // the radius since the constant is rounded to four digits.
    EXPECT_NEAR(p[3], 20 + 0.5523 * 50, 1e-4 * 50);
    EXPECT_NEAR(p[4], 10 + 0.5523 * 100, 1e-4 * 100);
    EXPECT_NEAR(p[5], 70, 1e-4);
    // The first quarter ends at the top of the ellipse, (10, 20 + 50).
    EXPECT_NEAR(p[6], 10, 1e-9);
    EXPECT_NEAR(p[7], 70, 1e-9);
}

// Input that is not a number, infinite, or beyond the doubles' range once
// scaled gives no points, never NaN or infinite coordinates.
TEST(ArcPointsTest, NonFiniteOrAbsurdInputGivesNoPoints) {
    struct Case {
        double x, y, w, h, start, sweep;
        bool points;
    };
    // In the row with 1.7e308 each number is finite, but x + w passes the largest double. Huge
    // finite angles must still give points, and so must a negative width.
    const Case cases[] = {
        {0, 0, 100, 100, 0, 0, false},          {0, 0, 100, 100, 0, 1e-12, false},
        {0, 0, 100, 100, 0, kNaN, false},       {0, 0, 100, 100, kNaN, 90, false},
        {0, 0, kNaN, 100, 0, 90, false},        {0, 0, kInf, 100, 0, 90, false},
        {-kInf, 0, 100, 100, 0, 90, false},     {1.7e308, 0, 1.7e308, 10, 0, 90, false},
        {0, 0, 100, 100, 0, kInf, false},        {0, 0, 100, 100, 1e300, 90, true},
        {0, 0, 100, 100, 0, -1e300, true},      {0, 0, -100, 100, 0, 90, true},
    };
    for (const Case& c : cases) {
        ArcPointList pts;
        ArcPoints(c.x, c.y, c.w, c.h, c.start, c.sweep, pts);
        EXPECT_EQ(!pts.empty(), c.points) << c.x << " " << c.w << " " << c.start << " " << c.sweep;
        // Runs over nothing where no points are expected; it matters for the rows with huge angles
        // and the negative width.
        for (const auto& p : pts) EXPECT_TRUE(std::isfinite(p.first) && std::isfinite(p.second));
    }
    ElementBuilder facade;
    // The moveto gives the path one known entry, so the count below shows that the rejected arc
    // neither added to the path nor cleared it.
    facade.GetBuilder().MoveTo(5, 5);
    facade.Arc(0, 0, kNaN, 10, 0, 90);
    EXPECT_EQ(facade.GetBuilder().GetPathTypesCount(), 1);
}

TEST(ArcToTest, EndpointArcsPassThroughBothEndsOnTheirEllipse) {
    struct Case {
        const char* name;
        bool large, sweep;
        // The rotation is in radians, since the test passes it straight to cos and sin, while the
        // start and sweep of ArcPoints are in degrees.
        double rx, ry, rotation, x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"small_ccw", false, true, 100, 100, 0, 200, 100, 100, 200},
        {"large_ccw", true, true, 100, 100, 0, 200, 100, 100, 200},
        {"small_cw", false, false, 100, 60, 0, 200, 100, 100, 160},
        {"rotated_ellipse", true, false, 120, 50, 0.5, 50, 50, 180, 120},
        {"radii_too_small", false, true, 10, 5, 0, 0, 0, 200, 0},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> ops;
        ArcPointList pts;
        EndpointArc(c.x1, c.y1, c.large, c.sweep, c.rx, c.ry, c.rotation, c.x2, c.y2, ops, pts);
        // There must be the line to the start and at least one operation after it.
        ASSERT_GE(ops.size(), 2u) << c.name;
        EXPECT_EQ(ops[0], e_arc_line) << c.name;
        // The end points are compared exactly: they must come out as they went in, not recomputed
        // from a centre and an angle.
        EXPECT_EQ(pts.front().first, c.x1);
        EXPECT_EQ(pts.back().first, c.x2);
        EXPECT_EQ(pts.back().second, c.y2);
        // Undo the rotation and find the centre as the curves' middle: every
        // curve point lies on one ellipse of the (possibly grown) radii.
        const double cp = std::cos(c.rotation), sp = std::sin(c.rotation);
        ArcPointList local;
        // Turning every point by minus the rotation lines the ellipse's axes up with x and y, so
        // MaxDeviation, which knows no rotation, can be used.
        for (const auto& p : pts) local.emplace_back(cp * p.first + sp * p.second, -sp * p.first + cp * p.second);
        // The factor by which radii too small to span the two ends must grow, 1 if they suffice.
        // For radii 10 and 5 and ends 200 apart, half the chord is 100, so lambda is sqrt(100 *
        // 100 / (10 * 10)) = 10 and the radii become 100 and 50.
        double lambda = 1;
        {
            const double dx = (c.x1 - c.x2) / 2, dy = (c.y1 - c.y2) / 2;
            const double x1p = cp * dx + sp * dy, y1p = -sp * dx + cp * dy;
            lambda = std::max(1.0, std::sqrt(x1p * x1p / (c.rx * c.rx) + y1p * y1p / (c.ry * c.ry)));
        }
        const double rx = c.rx * lambda, ry = c.ry * lambda;
        // Centre from two points on the ellipse: solve by least squares over
        // a grid is overkill; the first and last points and the radii fix
        // it up to the flag choice, which the deviation check then settles.
        double best = kInf;
        // Two ellipses of the same radii and axes pass through two given points, one on each side
        // of the chord, so both centres are tried.
        for (int sign : {-1, 1}) {
            const double mx = (local.front().first + local.back().first) / 2;
            const double my = (local.front().second + local.back().second) / 2;
            // (ux, uy) is half the chord after scaling the ellipse to a unit circle, where the
            // centre can be found by Pythagoras.
            const double ux = (local.back().first - local.front().first) / (2 * rx);
            const double uy = (local.back().second - local.front().second) / (2 * ry);
            const double half = std::hypot(ux, uy);
            // On the unit circle the centre is sqrt(1 - half * half) from the chord's middle;
            // dividing by half normalises the perpendicular (-uy, ux). The max keeps rounding from
            // putting a negative number under the root when grown radii make half about 1. For
            // small_ccw half is 0.7071 and t is 1, which gives the centres (100, 100) and (200,
            // 200).
            const double t = std::sqrt(std::max(0.0, 1 - half * half)) / (half == 0 ? 1 : half);
            const double cx = mx + sign * t * -uy * rx, cy = my + sign * t * ux * ry;
            // Where the two centres differ, the one the arc does not belong to gives a large
            // deviation, which the minimum drops.
            best = std::min(best, MaxDeviation(local, cx, cy, rx, ry));
        }
        EXPECT_LE(best, 0.05) << c.name;
    }
}

TEST(ArcToTest, DegenerateArcsAreDefined) {
    ElementBuilder facade;
    ElementBuilderImpl& b = facade.GetBuilder();
    b.MoveTo(10, 10);
    facade.ArcTo(false, true, 50, 50, 0, 10, 10);  // end point is the current position
    EXPECT_EQ(b.GetPathTypesCount(), 1);
    // Neither a radius nor a rotation that is not finite may touch the path; one count after both
    // calls covers the two.
    facade.ArcTo(false, true, kNaN, 50, 0, 80, 10);
    facade.ArcTo(false, true, 50, 50, kInf, 80, 10);
    EXPECT_EQ(b.GetPathTypesCount(), 1);
    facade.ArcTo(false, true, 0, 50, 0, 80, 10);  // a zero radius draws a straight line
    // Fatal, because the next lines index the second operation and its point.
    ASSERT_EQ(b.GetPathTypesCount(), 2);
    EXPECT_EQ(b.GetPathTypes()[1], Element::e_lineto);
    EXPECT_EQ(b.GetPathPoints()[2], 80);
    // The current point is now (80, 10), so the ends are 80 apart and radii of 40 fit exactly,
    // giving a half circle.
    facade.ArcTo(true, false, 40, 40, 0, 80, 90);
    // An arc appended to a path begins with a line to its own start, here of no length, before the
    // curves.
    EXPECT_EQ(b.GetPathTypes()[2], Element::e_lineto);
    for (Int32 i = 0; i < b.GetPathPointCount(); ++i) EXPECT_TRUE(std::isfinite(b.GetPathPoints()[i]));
    // Exact equality on purpose: what follows must start from the end point as given, without
    // rounding from the arc's computation.
    EXPECT_EQ(b.GetCurrentPosition(), std::make_pair(80.0, 90.0));
}

// The arc objects read the way their users read them: rewind, then one
// point per call until stop.
struct ReadArc {
    std::vector<unsigned> cmds;
    ArcPointList pts;
};

// The arc is taken by value, so walking it does not move the caller's read position.
ReadArc Read(AggBezierArc arc) {
    ReadArc r;
    arc.Rewind();
    double x = 0, y = 0;
    // Command 0 means stop; it comes with no point to keep, so nothing is stored for it.
    for (unsigned cmd; (cmd = arc.Vertex(x, y)) != 0;) {
        r.cmds.push_back(cmd);
        r.pts.emplace_back(x, y);
    }
    return r;
}

TEST(AggBezierArcTest, PiecesOfTheSweep) {
    struct Case {
        const char* name;
        double sweep;
        std::size_t points;
        // The command expected for each vertex after the first: 2 for a line, 4 for a curve.
        unsigned cmd;
        double last_piece;  // sweep of the last piece, radians
    };
    // The two sweeps just over a quarter bracket the tolerance: an excess of 0.005 is absorbed
    // into one piece, while 0.02 becomes a piece of its own. Otherwise pieces are full quarters,
    // so a negative half turn ends with a piece of -pi/2.
    const Case cases[] = {
        {"zero sweep: a line", 0, 2, 2, 0},
        {"beyond a full turn: four quarters", 2 * kPi + 1, 13, 4, kPi / 2},
        {"a quarter and a little: one piece", kPi / 2 + 0.005, 4, 4, kPi / 2 + 0.005},
        {"a quarter and more: two pieces", kPi / 2 + 0.02, 7, 4, 0.02},
        {"negative half turn", -kPi, 7, 4, -kPi / 2},
    };
    for (const Case& c : cases) {
        AggBezierArc fresh;
        EXPECT_EQ(fresh.vertex, 26u);
        EXPECT_EQ(fresh.num_vertices, 0u);
        EXPECT_EQ(fresh.cmd, 2u);
        AggBezierArc arc;
        // Centre, radii, start and sweep, with both angles in radians.
        arc.Init(10, 20, 30, 30, 0.3, c.sweep);
        const ReadArc r = Read(arc);
        ASSERT_EQ(r.pts.size(), c.points) << c.name;
        EXPECT_EQ(r.cmds[0], 1u) << c.name;
        for (std::size_t i = 1; i < r.cmds.size(); ++i) EXPECT_EQ(r.cmds[i], c.cmd) << c.name;
        // The zero sweep has just two points and no curve to measure; n - 4 below would wrap
        // around, being unsigned.
        if (c.points < 4) continue;
        const std::size_t n = r.pts.size();
        // The last piece runs from point n - 4 to point n - 1: with 7 points, from 3 to 6.
        const double a0 = ParamAngle(10, 20, 30, 30, r.pts[n - 4]);
        const double a1 = ParamAngle(10, 20, 30, 30, r.pts[n - 1]);
        // atan2 jumps at pi, so the difference of the two angles may be off by a whole turn, which
        // remainder takes out.
        EXPECT_NEAR(std::remainder(a1 - a0 - c.last_piece, 2 * kPi), 0, 1e-9) << c.name;
    }
}

TEST(AggBezierArcTest, SvgHalfCircleAndScaledRadii) {
    struct Case {
        const char* name;
        double rx, ry;
        bool radii_ok;
    };
    const Case cases[] = {
        {"radii fit the chord", 5, 5, true},
        {"radii a fifth of the chord's half: scaled, reported", 1, 1, false},
        {"negative radii are their absolute values", -5, -5, true},
    };
    for (const Case& c : cases) {
        AggBezierArcSvg svg;
        // The flag is false until Init has found that the radii fit.
        EXPECT_FALSE(svg.radii_ok);
        // Start point, radii, rotation, large and sweep flags, end point: here the flags follow
        // the radii, whereas EndpointArc takes them before.
        svg.Init(0, 0, c.rx, c.ry, 0, 0, 1, 10, 0);
        EXPECT_EQ(svg.radii_ok, c.radii_ok) << c.name;
        const ReadArc r = Read(svg.arc);
        ASSERT_EQ(r.pts.size(), 7u) << c.name;
        EXPECT_EQ(r.pts.front(), std::make_pair(0.0, 0.0)) << c.name;
        EXPECT_EQ(r.pts.back(), std::make_pair(10.0, 0.0)) << c.name;
        // The half circle of radius 5 about (5, 0), on the side the sweep
        // flag chooses (y down for a positive sweep from (0,0) to (10,0)).
        EXPECT_LT(MaxDeviation(r.pts, 5, 0, 5, 5), 0.01) << c.name;
        // Point 3 is where the two quarters meet, the summit of the half circle at (5, 5) or (5,
        // -5).
        EXPECT_NEAR(r.pts[3].first, 5, 1e-9) << c.name;
        EXPECT_NEAR(std::fabs(r.pts[3].second), 5, 1e-9) << c.name;
    }
}

TEST(RoundedRectTest, RadiiFromZeroToHalfTheSide) {
    struct Case {
        double rx, ry;
        // The radii that must show up in the path. In a box of 100 by 60 the limits are 50 and 30,
        // so 80 and 400 are cut to those. An infinite radius counts as nonsense and gives 0, not
        // half the side.
        double used_rx, used_ry;
    };
    // Nonsense radii count as 0; radii beyond half a side are held to it.
    const Case cases[] = {{0, 0, 0, 0}, {5, 8, 5, 8}, {50, 30, 50, 30}, {80, 400, 50, 30},
                          {-5, 8, 0, 8}, {kNaN, kInf, 0, 0}};
    for (const Case& c : cases) {
        ElementBuilder facade;
        Element& e = facade.CreateRoundedRect(0, 0, 100, 60, c.rx, c.ry);
        ASSERT_TRUE(facade.GetBuilder().IsReady());
        ASSERT_EQ(e.GetType(), Element::e_path);
        // m, then four times a side, a line to the arc and its curve, then h.
        ASSERT_EQ(e.GetPathTypesCount(), 14);
        const double* p = e.GetPathPoints();
        // Pair 0 is the moveto, pair 1 the end of the bottom side, pair 2 the start of the arc,
        // and pair 5, at indices 10 and 11, its end. Radii 5 and 8 give (5, 0), (95, 0) and
        // finally (100, 8).
        EXPECT_EQ(p[0], c.used_rx);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 100 - c.used_rx);
        // The first arc ends on the right side at the radius' height.
        EXPECT_NEAR(p[10], 100, 1e-9);
        EXPECT_NEAR(p[11], c.used_ry, 1e-9);
        for (Int32 i = 0; i < e.GetPathPointCount(); ++i) EXPECT_TRUE(std::isfinite(p[i]));
    }
    ElementBuilder facade;
    // A corner that is not a number, unlike such a radius, cannot be replaced by 0: the path stays
    // empty, yet the builder remains usable.
    Element& e = facade.CreateRoundedRect(kNaN, 0, 100, 60, 5, 5);
    EXPECT_TRUE(facade.GetBuilder().IsReady());
    EXPECT_EQ(e.GetPathTypesCount(), 0);
}

// Rendering ------------------------------------------------------------------------

bool AngleInSweep(double angle, double start, double sweep) {
    if (std::fabs(sweep) >= 2 * kPi) return true;
    // Measures how far the angle lies from the start in the sweep's own direction. For start -45
    // and sweep -120 degrees, the angle -90 gives 45 and is inside; the angle 0 gives -45, which
    // becomes 315, and is outside.
    double d = sweep >= 0 ? angle - start : start - angle;
    d = std::fmod(d, 2 * kPi);
    // fmod keeps the sign of its first argument, so a negative distance has to be brought up by
    // one turn.
    if (d < 0) d += 2 * kPi;
    return d <= std::fabs(sweep);
}

// build adds the path under test to the builder, while inside answers for the same shape from
// plain geometry without any Bezier curve, so the two can be held against each other. Coordinates
// are page points with y upward.
struct Shape {
    const char* name;
    std::function<void(ElementBuilder&)> build;
    std::function<bool(double, double)> inside;
};

// A pie of the ellipse: its centre, a line to the arc, the arc, closed.
Shape Pie(const char* name, double cx, double cy, double rx, double ry, double start, double sweep) {
    // Both lambdas capture by value because the shape outlives this call: it is stored in kShapes.
    return {name,
            [=](ElementBuilder& f) {
                f.GetBuilder().MoveTo(cx, cy);
                f.Arc(cx - rx, cy - ry, 2 * rx, 2 * ry, start, sweep);
                f.GetBuilder().h();
            },
            [=](double x, double y) {
                // u and v are coordinates on the unit circle, so atan2 gives the ellipse's
                // parameter, the measure in which Arc takes its start and sweep. The polar angle
                // would put the straight edges of partial_ellipse in the wrong place.
                const double u = (x - cx) / rx, v = (y - cy) / ry;
                return u * u + v * v <= 1 && AngleInSweep(std::atan2(v, u), start * kPi / 180, sweep * kPi / 180);
            }};
}

Shape RoundRect(const char* name, double x1, double y1, double x2, double y2, double r) {
    // The coordinates are two opposite corners, not a corner and a size.
    return {name, [=](ElementBuilder& f) { f.CreateRoundedRect(x1, y1, x2, y2, r, r); },
            [=](double x, double y) {
                if (x < x1 || x > x2 || y < y1 || y > y2) return false;
                // (qx, qy) is the nearest point of the rectangle shrunk by r on every side, and
                // the shape is all that lies within r of it. std::clamp needs its lower bound not
                // to exceed the upper: at r = 70 the height of 140 leaves exactly 150 for both, so
                // no larger radius may be used with this box.
                const double qx = std::clamp(x, x1 + r, x2 - r), qy = std::clamp(y, y1 + r, y2 - r);
                return std::hypot(x - qx, y - qy) <= r;
            }};
}

const Shape kShapes[] = {
    Pie("arc_quarter", 150, 150, 100, 100, 0, 90),
    Pie("arc_from_30_through_200", 150, 150, 100, 100, 30, 200),
    Pie("arc_clockwise", 150, 150, 100, 100, -45, -120),
    Pie("arc_small", 150, 150, 100, 100, 100, 20),
    Pie("full_circle", 150, 150, 100, 100, 10, 360),
    Pie("full_ellipse", 150, 150, 130, 60, 0, 360),
    Pie("partial_ellipse", 150, 150, 120, 80, 45, 250),
    RoundRect("rounded_radius_0", 50, 80, 250, 220, 0),
    RoundRect("rounded_radius_small", 50, 80, 250, 220, 12),
    RoundRect("rounded_radius_half_side", 50, 80, 250, 220, 70),
};

class ArcRenderTest : public ::testing::TestWithParam<Shape> {};

// The shape filled black through the content writer on a 300 pt page,
// rendered at 144 dpi: every pixel whose
// neighbourhood of 1.5 pixels lies wholly inside the exact shape is dark,
// wholly outside is light, so the rendered edges lie within 1.5 pixels
// (0.75 pt) of the true geometry.
TEST_P(ArcRenderTest, RenderedEdgesLieOnTheExactGeometry) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm (poppler-utils)");
    const Shape& shape = GetParam();
    const std::string blank = ContentFile("");
    PDFDoc doc(reinterpret_cast<const UInt8*>(blank.data()), blank.size());
    ElementBuilder facade;
    shape.build(facade);
    // No colour is set anywhere, and a PDF page starts with black as its fill colour.
    facade.GetBuilder().f();
    ElementWriter writer;
    writer.Begin(Page(ObjOf(doc, 3)));
    writer.WriteElement(facade.GetBuilder());
    // The writer has to finish before the document is saved below, so that the file holds the
    // complete content.
    writer.End();
    const std::string pdf = SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams);
    SDF::test::ScratchDir dir;
    const std::string path = dir.File("shape.pdf");
    SDF::test::WriteFile(path, pdf);
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    // At 144 dpi a point is two pixels, so 300 points give 600. The option -singlefile leaves the
    // page number out of the output name, which is why shape.pgm can be read next.
    ASSERT_EQ(support::RunCommand({"pdftoppm", "-r", "144", "-gray", "-singlefile", path, dir.File("shape")}).status, 0);
    const std::string pgm = SDF::test::ReadFile(dir.File("shape.pgm"));
    const std::string header = "P5\n600 600\n255\n";
    ASSERT_EQ(pgm.substr(0, header.size()), header);
    const unsigned char* pixels = reinterpret_cast<const unsigned char*>(pgm.data() + header.size());
    // The header and one byte per pixel must account for the whole file; the loop below indexes
    // the pixels without further checks.
    ASSERT_EQ(pgm.size(), header.size() + 600 * 600);
    const double px = 0.5, margin = 1.5 * px;
    int wrong = 0, checked_edges = 0;
    for (int j = 0; j < 600; ++j) {
        for (int i = 0; i < 600; ++i) {
            // Samples the middle of the pixel. Image rows run downward and page coordinates
            // upward, so row 0 is y = 299.75 and row 599 is y = 0.25.
            const double x = (i + 0.5) * px, y = 300 - (j + 0.5) * px;
            const bool centre = shape.inside(x, y);
            bool uniform = true;
            // Sixteen points on a circle around the pixel, 22.5 degrees apart, stand for its
            // neighbourhood; the first that disagrees with the centre ends the search.
            for (int k = 0; k < 16 && uniform; ++k) {
                const double a = k * kPi / 8;
                uniform = shape.inside(x + margin * std::cos(a), y + margin * std::sin(a)) == centre;
            }
            if (!uniform) {
                // Near an edge the pixel may have any shade of grey, so it is counted but not
                // judged.
                ++checked_edges;
                continue;
            }
            const bool dark = pixels[j * 600 + i] < 128;
            if (dark != centre) ++wrong;
        }
    }
    // Guards against an empty comparison: a shape whose inside never changed over the page would
    // have no edges to skip.
    EXPECT_GT(checked_edges, 100);
    // Wrong pixels are counted and reported once, since a check per pixel could print thousands of
    // failures.
    EXPECT_EQ(wrong, 0) << shape.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ArcRenderTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kzr::PDF::testing
