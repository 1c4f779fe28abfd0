// Curve fitting, subdivision and SVG arcs: fitted curves stay within their
// error bound of the points, flattened curves within their tolerance of the
// curve, arcs on their ellipse, and degenerate input gives a finite answer.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/CurveFit.h"
#include "Common/CurveSubdivision.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Common {
namespace {

// Fitted cubics are checked by measuring how far each input point lies from the nearest curve. One
// list of shapes feeds two such tests: the first measures here by sampling and refining, the
// second writes the same points and segments to text files for a Python script that solves for the
// nearest point. Small hand-made inputs then pin exact control points, joints and vertex counts,
// both for the fitter and for the classes that flatten curves and build arcs. Evaluation goes
// through this local Bernstein form, so the measurements don't depend on the library's own
// evaluator.
CurvePoint Cubic(const CurvePoint* p, double t) {
    const double u = 1 - t;
    return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
            u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

// The distance of a point from a flat chain of curves, sampled.
double DistanceToCurves(const std::vector<CurvePoint>& curves, CurvePoint q, int samples = 400) {
    double best = 1e300;
    // Each curve takes four points of its own, with no end shared between neighbours. Testing c +
    // 3 rather than size - 3 avoids unsigned wrap on short input, and an incomplete last group is
    // ignored.
    for (std::size_t c = 0; c + 3 < curves.size(); c += 4) {
        for (int i = 0; i <= samples; ++i) {
            // Samples lie on the curve, so the result can exceed the true distance but not
            // undercut it, rounding aside: coarse sampling may fail a good curve but won't pass a
            // bad one.
            const CurvePoint p = Cubic(&curves[c], i / static_cast<double>(samples));
            best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
        }
    }
    return best;
}

// The distance of a point from fitted segments: sampled, then refined by
// ternary search around the best sample.
double DistanceToSegments(const std::vector<CubicSegment>& segments, CurvePoint q) {
    // With no segments this huge value is returned, which fails the callers' bounds.
    double best = 1e300;
    for (const CubicSegment& s : segments) {
        auto dist = [&](double t) {
            const CurvePoint p = Cubic(s.data(), t);
            return std::hypot(p.x - q.x, p.y - q.y);
        };
        constexpr int kSamples = 200;
        int at = 0;
        for (int i = 1; i <= kSamples; ++i) {
            if (dist(i / double(kSamples)) < dist(at / double(kSamples))) at = i;
        }
        // The bracket reaches one sample to either side of the best and is clamped to the curve:
        // at = 0 gives 0 to 0.005, at = 200 gives 0.995 to 1.
        double lo = std::max(0.0, (at - 1) / double(kSamples)), hi = std::min(1.0, (at + 1) / double(kSamples));
        // Each round keeps two thirds of the bracket, so 100 rounds shrink 0.01 to about 2.5e-20,
        // below what matters in a double. If the bracket held two minima the search could settle
        // on the worse one, which again only overstates the distance.
        for (int k = 0; k < 100; ++k) {
            const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (dist(m1) < dist(m2)) {
                hi = m2;
            } else {
                lo = m1;
            }
        }
        best = std::min(best, dist((lo + hi) / 2));
    }
    return best;
}

// The name also becomes a file name and the first blank-separated field of the text given to
// Python, so it must not contain spaces.
struct FitShape {
    const char* name;
    std::vector<CurvePoint> points;
};

std::vector<FitShape> FitShapes() {
    std::vector<FitShape> shapes;
    std::vector<CurvePoint> p;
    for (int i = 0; i <= 90; ++i) p.push_back({300 * std::cos(i * M_PI / 90), 300 * std::sin(i * M_PI / 90)});
    shapes.push_back({"half-circle", p});
    p.clear();
    for (int i = 0; i <= 200; ++i) p.push_back({i * 2.0, 80 * std::sin(i * 0.1)});
    shapes.push_back({"sine", p});
    p.clear();
    // The height alternates between 0 and 40, which puts a sharp corner at every inner point.
    for (int i = 0; i <= 40; ++i) p.push_back({i * 10.0, (i % 2) * 40.0});
    shapes.push_back({"zigzag", p});
    p.clear();
    for (int i = 0; i <= 300; ++i) p.push_back({i * std::cos(i * 0.05), i * std::sin(i * 0.05)});
    shapes.push_back({"spiral", p});
    p.clear();
    // A closed square outline, as a flattened glyph contour.
    for (int i = 0; i < 40; ++i) p.push_back({i * 10.0, 0});
    // A side stops one step short of its corner and the next side supplies it, so corners aren't
    // doubled. The last side runs through i = 40 and returns to (0, 0), making the first and last
    // points equal.
    for (int i = 0; i < 40; ++i) p.push_back({400, i * 10.0});
    for (int i = 0; i < 40; ++i) p.push_back({400 - i * 10.0, 400});
    for (int i = 0; i <= 40; ++i) p.push_back({0, 400 - i * 10.0});
    shapes.push_back({"square", p});
    p.clear();
    // A fixed seed and well-defined unsigned wraparound give the same walk on every run.
    unsigned seed = 12345;
    double x = 0, y = 0;
    for (int i = 0; i < 150; ++i) {
        seed = seed * 1103515245u + 12345u;
        x += 1 + (seed >> 16) % 9;
        // The cast comes before the subtraction: in unsigned arithmetic 3 - 10 would wrap to a
        // huge number instead of -7. Steps range from -10 to 10, while x advances by 1 to 9.
        y += static_cast<double>((seed >> 8) % 21) - 10;
        p.push_back({x, y});
    }
    shapes.push_back({"random-walk", p});
    shapes.push_back({"repeated-points", {{5, 5}, {5, 5}, {50, 5}, {50, 5}, {100, 5}, {100, 5}, {100, 40}}});
    shapes.push_back({"all-coincide", {{7, 7}, {7, 7}, {7, 7}}});
    return shapes;
}

// Ends and joints are compared exactly, so the fitter has to carry the input points over
// unchanged. The points must not be empty. A failed ASSERT leaves only this helper; the calling
// test goes on.
void ExpectChained(const std::vector<CubicSegment>& segments, const std::vector<CurvePoint>& points, const char* what) {
    ASSERT_FALSE(segments.empty()) << what;
    EXPECT_EQ(segments.front()[0].x, points.front().x) << what;
    EXPECT_EQ(segments.front()[0].y, points.front().y) << what;
    EXPECT_EQ(segments.back()[3].x, points.back().x) << what;
    EXPECT_EQ(segments.back()[3].y, points.back().y) << what;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i - 1][3].x, segments[i][0].x) << what << " joint " << i;
        EXPECT_EQ(segments[i - 1][3].y, segments[i][0].y) << what << " joint " << i;
    }
}

// Every point lies within the error bound (a squared distance) of the fitted
// curve, for bounds with and without the Newton rounds.
TEST(CurveFit, EveryPointWithinTheBound) {
    for (const FitShape& shape : FitShapes()) {
        // These are squared distances: 30 allows about 5.48 units, 4 allows 2 and 0.5 allows about
        // 0.71.
        for (double error : {30.0, 4.0, 0.5}) {
            std::vector<CubicSegment> segments;
            FitCubicBeziers(shape.points, error, segments);
            ExpectChained(segments, shape.points, shape.name);
            // The worst case is one segment for each gap between neighbouring points.
            EXPECT_LE(segments.size(), shape.points.size() - 1) << shape.name;
            for (const CurvePoint& p : shape.points) {
                EXPECT_LT(DistanceToSegments(segments, p), std::sqrt(error) + 1e-9)
                    << shape.name << " error " << error << " point " << p.x << "," << p.y;
            }
        }
    }
}

// The same check by numpy: the exact distance to each segment from the
// real roots of the derivative of the squared distance.
TEST(CurveFit, NumpyAgreesEveryPointIsWithinTheBound) {
    support::ScratchDir dir;
    // For each point the script finds where the derivative of the squared distance is zero, and
    // also tries t = 0 and t = 1, since the nearest point may be an end. Segments are visited by
    // distance to their control box, so the loop can stop once a box is no nearer than the best
    // curve found. The np.any test covers a segment whose control points coincide, where the
    // polynomial is all zeros and has no roots to find.
    std::vector<std::string> argv = {support::Python(), "-c",
                                     "import sys, numpy as np\n"
                                     "for path in sys.argv[1:]:\n"
                                     "    lines = open(path).read().split('\\n')\n"
                                     "    name, error = lines[0].split()\n"
                                     "    pts = np.array([[float(v) for v in l.split()[1:]] for l in lines[1:] if l.startswith('p ')])\n"
                                     "    segs = [np.array([float(v) for v in l.split()[1:]]).reshape(4, 2) for l in lines[1:] if l.startswith('s ')]\n"
                                     "    boxes = np.array([[sg.min(axis=0), sg.max(axis=0)] for sg in segs])\n"
                                     "    worst = 0.0\n"
                                     "    for q in pts:\n"
                                     "        best = np.inf\n"
                                     "        # Nearest boxes first; a curve lies inside its control points' box.\n"
                                     "        gap = np.hypot(*np.maximum(np.maximum(boxes[:, 0] - q, q - boxes[:, 1]), 0).T)\n"
                                     "        for j in np.argsort(gap):\n"
                                     "            if gap[j] >= best: break\n"
                                     "            s = segs[j]\n"
                                     "            a = -s[0] + 3 * s[1] - 3 * s[2] + s[3]\n"
                                     "            b = 3 * s[0] - 6 * s[1] + 3 * s[2]\n"
                                     "            c = -3 * s[0] + 3 * s[1]\n"
                                     "            d = s[0] - q\n"
                                     "            poly = sum(np.polymul([a[k], b[k], c[k], d[k]], np.polyder([a[k], b[k], c[k], d[k]])) for k in range(2))\n"
                                     "            ts = [0.0, 1.0] + [r.real for r in np.roots(np.trim_zeros(poly, 'f')) if abs(r.imag) < 1e-7 and 0 <= r.real <= 1] if np.any(poly) else [0.0, 1.0]\n"
                                     "            for t in ts:\n"
                                     "                p = ((a * t + b) * t + c) * t + s[0]\n"
                                     "                best = min(best, float(np.hypot(*(p - q))))\n"
                                     "        worst = max(worst, best)\n"
                                     "    ok = worst < np.sqrt(float(error)) + 1e-9\n"
                                     "    print(name, 'ok' if ok else 'worst distance %r over the bound %s' % (worst, error))\n"};
    std::vector<std::string> names;
    for (const FitShape& shape : FitShapes()) {
        for (double error : {30.0, 0.5}) {
            std::vector<CubicSegment> segments;
            FitCubicBeziers(shape.points, error, segments);
            char buf[256];
            // The first line holds the case name and the bound. Ten times the error goes into the
            // name to keep files apart: half-circle gives half-circle-300 and half-circle-5.
            std::string text = std::string(shape.name) + "-" + std::to_string(static_cast<int>(error * 10)) + " " +
                               std::to_string(error) + "\n";
            for (const CurvePoint& p : shape.points) {
                // Seventeen significant digits let a double survive the trip through text, so
                // Python checks the same values the fitter produced.
                std::snprintf(buf, sizeof buf, "p %.17g %.17g\n", p.x, p.y);
                text += buf;
            }
            for (const CubicSegment& s : segments) {
                text += "s";
                for (const CurvePoint& p : s) {
                    std::snprintf(buf, sizeof buf, " %.17g %.17g", p.x, p.y);
                    text += buf;
                }
                text += "\n";
            }
            // Names and file arguments are appended together, so failed[i] below belongs to
            // names[i].
            names.push_back(text.substr(0, text.find(' ')));
            argv.push_back(dir.Write(names.back() + ".txt", text));
        }
    }
    // The probe comes after the fitting loop, so the fitter still runs on all shapes where numpy
    // is absent.
    const support::CommandResult probe = support::RunCommand({support::Python(), "-c", "import numpy"});
    if (probe.status != 0) KZR_SKIP_MISSING("python3-numpy (the distances were not checked)");
    const std::vector<std::string> failed = support::RunCaseChecks(argv, names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(failed[i], "") << names[i];
}

TEST(CurveFit, EdgeCases) {
    std::vector<CubicSegment> s;
    // Two points: inner controls a third of the way along the chord.
    FitCubicBeziers({{0, 0}, {90, 30}}, 30, s);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0][1].x, 30, 1e-12);
    EXPECT_NEAR(s[0][1].y, 10, 1e-12);
    EXPECT_NEAR(s[0][2].x, 60, 1e-12);
    EXPECT_NEAR(s[0][2].y, 20, 1e-12);
    // Evenly spaced collinear points: one segment, even for a tiny bound.
    s.clear();
    std::vector<CurvePoint> line;
    // Steps of (3, 4) are exactly 5 long, so the points are evenly spaced without rounding.
    for (int i = 0; i <= 20; ++i) line.push_back({i * 3.0, i * 4.0});
    FitCubicBeziers(line, 1e-6, s);
    EXPECT_EQ(s.size(), 1u);
    // Two equal first points: the zero tangent stays zero.
    s.clear();
    FitCubicBeziers({{0, 0}, {0, 0}, {10, 0}, {20, 5}}, 30, s);
    ASSERT_FALSE(s.empty());
    // A zero tangent, whatever its scale, leaves the first inner control on the start point. Exact
    // zeros also rule out a NaN from normalising a zero-length step.
    EXPECT_EQ(s[0][1].x, 0);
    EXPECT_EQ(s[0][1].y, 0);
    // Fewer than two points give nothing.
    s.clear();
    // Both calls share one vector, so the single check below covers one point and none.
    FitCubicBeziers({{3, 4}}, 30, s);
    FitCubicBeziers({}, 30, s);
    EXPECT_TRUE(s.empty());
}

// Points 1 and 2 are equally far from the first try (all values dyadic, so
// exactly): the later one is where the range splits.
TEST(CurveFit, TiesSplitAtTheLaterPoint) {
    const std::vector<CurvePoint> p = {{0, 0}, {0.75, 0}, {2.25, 0}, {3, 0}};
    // These are the chord-length parameters of p: 0.75 / 3 = 0.25 and 2.25 / 3 = 0.75.
    const std::vector<double> u = {0, 0.25, 0.75, 1};
    // Both tangents point straight up from points lying on the x axis. The inner controls are
    // expected one unit up, a third of the chord of 3.
    const CubicSegment first = SolveInnerControlPoints(p, 0, 3, u, {0, 1}, {0, 1});
    EXPECT_EQ(first[1].y, 1);
    EXPECT_EQ(first[2].y, 1);
    const CurvePoint a = EvaluateBezier(3, first.data(), 0.25), b = EvaluateBezier(3, first.data(), 0.75);
    // The curve passes (0.46875, 0.5625) and (2.53125, 0.5625), so both points miss by 0.28125
    // across and 0.5625 up. That is about 0.396 squared, well over the bound of 0.1 used below,
    // which forces a split.
    ASSERT_EQ(std::hypot(a.x - p[1].x, a.y), std::hypot(b.x - p[2].x, b.y));
    std::vector<CubicSegment> s;
    FitCubicRange(p, 0, 3, {0, 1}, {0, 1}, 0.1, s);
    ASSERT_GE(s.size(), 2u);
    // The range 2 .. 3 of two points is one segment with the centre tangent.
    EXPECT_EQ(s.back()[0].x, 2.25);
    // After a split at point 2, the range 0 .. 2 may split again at point 1, giving three
    // segments. With only two, a joint at 0.75 would mean the earlier point had won the tie.
    bool joint_at_1 = false;
    for (std::size_t i = 1; i < s.size(); ++i) joint_at_1 |= s[i][0].x == 0.75;
    EXPECT_EQ(joint_at_1, s.size() == 3);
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
        // The curve's speed is at most 3 * 500 = 1500, so 5000 samples are at most 0.3 apart and a
        // vertex on the curve is within about 0.15 of one. The limit of 0.2 leaves room for that
        // gap.
        EXPECT_LE(DistanceToCurves({c[0], c[1], c[2], c[3]}, p, 5000), 0.2);
        const CurvePoint mid = {(p.x + previous.x) / 2, (p.y + previous.y) / 2};
        // The midpoint stands in for the chord's largest deviation: 0.5 of tolerance plus the same
        // 0.2 for sampling.
        EXPECT_LE(DistanceToCurves({c[0], c[1], c[2], c[3]}, mid, 5000), 0.7);
        previous = p;
    }
    // A loop whose controls lie behind its ends is still subdivided.
    cubic.Init(0, 0, 300, 0, -200, 0, 100, 0);
    EXPECT_GT(cubic.Points().size(), 1u);
    // The first control's x is NaN. A single vertex comes back, so code using the points can't
    // count on having two.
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
    // One start point plus three for each cubic: 1 + 2 * 3.
    ASSERT_EQ(half.Points().size(), 7u);  // two quarter turns
    // Only indices 3 and 6 are ends of cubics and lie on the circle; the inner controls sit off
    // it. The chord of 200 is a full diameter, so the centre is the origin and hypot gives the
    // radius directly.
    for (const CurvePoint& p : {half.Points()[3], half.Points()[6]}) EXPECT_NEAR(std::hypot(p.x, p.y), 100, 1e-9);
    // Radii too small to reach are scaled up; a zero radius is a line.
    BezierArcSvg small(0, 0, 1, 1, 0, false, true, 10, 0);
    EXPECT_TRUE(small.RadiiOk());
    // The ends are 10 apart, so the radius grows from 1 to 5 and the centre is (5, 0). The first
    // quarter turn ends directly above or below it, at x = 5.
    EXPECT_NEAR(small.Points()[3].x, 5, 1e-9);
    // One zero radius is enough, even though the other is 5; only the two end points remain.
    BezierArcSvg flat(0, 0, 0, 5, 0, false, true, 10, 0);
    EXPECT_FALSE(flat.RadiiOk());
    EXPECT_EQ(flat.Points().size(), 2u);
}

}  // namespace
}  // namespace kzr::Common
