// Curve fitting, subdivision and SVG arcs: fitted curves stay within their
// error bound of the points, flattened curves within their tolerance of the
// curve, arcs on their ellipse, and degenerate input gives a finite answer.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Common/CurveFit.h"
#include "Common/CurveSubdivision.h"

namespace kzr::Common {
namespace {

CurvePoint Cubic(const CurvePoint* p, double t) {
    const double u = 1 - t;
    return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
            u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

// The distance of a point from a chain of curves, sampled.
double DistanceToCurves(const std::vector<CurvePoint>& curves, CurvePoint q, int samples = 400) {
    double best = 1e300;
    for (std::size_t c = 0; c + 3 < curves.size(); c += 4) {
        for (int i = 0; i <= samples; ++i) {
            const CurvePoint p = Cubic(&curves[c], i / static_cast<double>(samples));
            best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        }
    }
    return best;
}

TEST(CurveFit, FittedCurvesFollowThePolyline) {
    struct Case {
        const char* what;
        std::vector<CurvePoint> points;
        std::size_t max_curves;
    };
    std::vector<CurvePoint> arc, zigzag;
    for (int i = 0; i <= 90; ++i) arc.push_back({300 * std::cos(i * M_PI / 90), 300 * std::sin(i * M_PI / 90)});
    for (int i = 0; i <= 40; ++i) zigzag.push_back({i * 10.0, (i % 2) * 40.0});
    const Case cases[] = {
        {"half circle", arc, 4},
        {"zigzag", zigzag, 40},
        {"two points", {{0, 0}, {90, 0}}, 1},
        {"repeated points", {{5, 5}, {5, 5}, {50, 5}, {50, 5}, {100, 5}}, 1},
    };
    for (const Case& c : cases) {
        std::vector<CurvePoint> curves;
        FitCurve(c.points, 30, curves);
        ASSERT_EQ(curves.size() % 4, 0u) << c.what;
        EXPECT_LE(curves.size() / 4, c.max_curves) << c.what;
        EXPECT_EQ(curves.front().x, c.points.front().x) << c.what;
        EXPECT_EQ(curves.back().x, c.points.back().x) << c.what;
        // The bound is on squared distance.
        for (const CurvePoint& p : c.points) EXPECT_LE(DistanceToCurves(curves, p), std::sqrt(30) + 0.01) << c.what;
    }
    std::vector<CurvePoint> one;
    FitCurve({{3, 4}}, 30, one);
    ASSERT_EQ(one.size(), 4u);
    for (const CurvePoint& p : one) EXPECT_EQ(p.x, 3);
}

TEST(CurveSubdivision, PolylinesStayWithinTheTolerance) {
    AggCurve4Div cubic;
    const CurvePoint c[4] = {{0, 0}, {0, 500}, {500, 500}, {500, 0}};
    cubic.Init(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
    const auto& pts = cubic.Points();
    ASSERT_GT(pts.size(), 8u);
    EXPECT_EQ(pts.back().x, 500);
    // Vertices on the curve, segments within the tolerance of 0.5 (sampled
    // every quarter unit or so).
    CurvePoint previous = c[0];
    for (const CurvePoint& p : pts) {
        EXPECT_LE(DistanceToCurves({c[0], c[1], c[2], c[3]}, p, 5000), 0.2);
        const CurvePoint mid = {(p.x + previous.x) / 2, (p.y + previous.y) / 2};
        EXPECT_LE(DistanceToCurves({c[0], c[1], c[2], c[3]}, mid, 5000), 0.7);
        previous = p;
    }
    // A loop whose controls lie behind its ends is still subdivided.
    cubic.Init(0, 0, 300, 0, -200, 0, 100, 0);
    EXPECT_GT(cubic.Points().size(), 1u);
    cubic.Init(0, 0, std::nan(""), 0, 1, 1, 2, 2);
    EXPECT_EQ(cubic.Points().size(), 1u);
    AggCurve3Div quad;
    quad.Init(0, 0, 50, 100, 100, 0);
    EXPECT_GT(quad.Points().size(), 4u);
    EXPECT_EQ(quad.Points().back().x, 100);
}

TEST(CurveSubdivision, SvgArcsLieOnTheirEllipse) {
    BezierArcSvg half(-100, 0, 100, 100, 0, false, true, 100, 0);
    ASSERT_TRUE(half.RadiiOk());
    ASSERT_EQ(half.Points().size(), 7u);  // two quarter turns
    for (const CurvePoint& p : {half.Points()[3], half.Points()[6]}) EXPECT_NEAR(std::hypot(p.x, p.y), 100, 1e-9);
    // Radii too small to reach are scaled up; a zero radius is a line.
    BezierArcSvg small(0, 0, 1, 1, 0, false, true, 10, 0);
    EXPECT_TRUE(small.RadiiOk());
    EXPECT_NEAR(small.Points()[3].x, 5, 1e-9);
    BezierArcSvg flat(0, 0, 0, 5, 0, false, true, 10, 0);
    EXPECT_FALSE(flat.RadiiOk());
    EXPECT_EQ(flat.Points().size(), 2u);
}

}  // namespace
}  // namespace kzr::Common
