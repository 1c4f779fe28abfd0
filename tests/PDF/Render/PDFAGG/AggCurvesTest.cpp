/*
 * Flattens known, extreme and random Bezier curves with the AggCurve classes and compares the
 * vertices, without tolerance, with those of AGG's own curve classes or with fixed counts. A test
 * sets scale and tolerances, calls Init, then drains the curve into a vector of Pt for ExpectSame.
 * Draining leaves a curve at its end, so a second reading needs Rewind or a new Init. The Div
 * classes split a curve recursively; the Inc classes walk it in a number of steps taken from the
 * length of the control polygon, and the last test checks that number by itself.
 */
#include <gtest/gtest.h>

#include <agg_curves.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggCurves.h"

namespace agg_curves_test {

using kzr::PDF::AggCurve3Div;
using kzr::PDF::AggCurve4Div;

// One vertex as a curve returned it. The command is kept as a plain number so that vertices of
// both libraries can be compared: 1 starts a path, 2 draws a line to the point.
struct Pt
{
    unsigned cmd;
    double x, y;
};

// Drains the curve up to the stop command 0, which is not stored. A curve that was dropped or not
// initialised therefore reads as an empty vector.
template <class C>
std::vector<Pt> Read(C& c)
{
    std::vector<Pt> out;
    double x, y;
    for (unsigned cmd; (cmd = c.Vertex(&x, &y)) != 0;) out.push_back({cmd, x, y});
    return out;
}

// The AGG counterpart of Read. It rewinds first, so unlike Read it gives the whole curve whatever
// was read before.
template <class C>
std::vector<Pt> ReadAgg(C& c)
{
    std::vector<Pt> out;
    double x, y;
    c.rewind(0);
    for (unsigned cmd; (cmd = c.vertex(&x, &y)) != agg::path_cmd_stop;) out.push_back({cmd, x, y});
    return out;
}

// Compares with ==, so a difference in the last bit of a coordinate fails, and so would a NaN even
// against another NaN.
void ExpectSame(const std::vector<Pt>& a, const std::vector<Pt>& b)
{
    // Stops the loop below from indexing past the end of b. The assertion leaves this helper, not
    // the calling test, which carries on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].cmd, b[i].cmd) << i;
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
    }
}

// Page-sized curves are subdivided exactly as the reference subdividers do,
// with the scale, angle tolerance and cusp limit given; reading again after
// Rewind gives the same points.
TEST(AggCurves, SubdivideLikeTheReferenceApproximators)
{
    struct Case { double scale, angle, cusp; };
    const Case cases[] = {{1, 0, 0}, {4.17, 0, 0}, {1, 0.2, 0}, {0.3, 0.2, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " angle " << c.angle);
        AggCurve4Div ours4;
        agg::curve4_div ref4;
        // Scale and tolerances go in before Init, because Init does the subdividing with the
        // values set at that time.
        ours4.SetApproximationScale(c.scale);
        ours4.SetAngleTolerance(c.angle);
        ours4.SetCuspLimit(c.cusp);
        ref4.approximation_scale(c.scale);
        ref4.angle_tolerance(c.angle);
        ref4.cusp_limit(c.cusp);
        ours4.Init(10, 10, 300, -50, -100, 400, 250, 250);
        ref4.init(10, 10, 300, -50, -100, 400, 250, 250);
        std::vector<Pt> first = Read(ours4);
        ExpectSame(first, ReadAgg(ref4));
        // Two empty lists would also compare equal; this makes sure there was a curve to compare.
        EXPECT_GT(first.size(), 10u);
        ours4.Rewind();
        ExpectSame(Read(ours4), first);

        AggCurve3Div ours3;
        agg::curve3_div ref3;
        ours3.SetApproximationScale(c.scale);
        ours3.SetAngleTolerance(c.angle);
        ref3.approximation_scale(c.scale);
        ref3.angle_tolerance(c.angle);
        ours3.Init(0, 0, 500, 20, 40, 300);
        ref3.init(0, 0, 500, 20, 40, 300);
        ExpectSame(Read(ours3), ReadAgg(ref3));
    }
    // Without Init the first call of Vertex already gives the stop command.
    AggCurve4Div empty;
    EXPECT_TRUE(Read(empty).empty());
}

// Coordinates that are not finite yield nothing; curves far larger than any
// device are subdivided within the step limit, or yield nothing beyond it.
// Either way a later curve of page size is subdivided again.
TEST(AggCurves, HugeAndNonFiniteCurvesStayWithinTheStepLimit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The flag speaks of the control point only. For finite rows the checks accept an empty result
    // as well as a full one, since 1e300 is finite but its square overflows.
    struct Case { double cx, cy; bool finite; };
    const Case cases[] = {{nan, 5, false}, {inf, 5, false}, {5, -inf, false}, {1e300, 5, true},
                          {3e12, -4e12, true}, {1e150, 1e150, true}, {1e300, -1e300, true}};
    const size_t limit = size_t(kzr::PDF::kCurveStepLimit);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << ", " << c.cy);
        AggCurve4Div c4;
        c4.Init(0, 0, c.cx, c.cy, 10, 10, 20, 0);
        std::vector<Pt> p4 = Read(c4);
        AggCurve3Div c3;
        c3.Init(0, 0, c.cx, c.cy, 20, 0);
        std::vector<Pt> p3 = Read(c3);
        if (!c.finite) {
            EXPECT_TRUE(p4.empty());
            EXPECT_TRUE(p3.empty());
        }
        for (const std::vector<Pt>* p : {&p4, &p3}) {
            // Room for two points from each step, plus the start and the end.
            EXPECT_LE(p->size(), 2 * limit + 2);
            if (p->empty()) continue;
            // The end points are passed through unrounded, however large the control points
            // between them are.
            EXPECT_EQ(p->front().x, 0);
            EXPECT_EQ(p->back().x, 20);
            EXPECT_EQ(p->back().y, 0);
        }
        // The step that goes over the limit is counted too, so the count can end one above it.
        EXPECT_LE(size_t(c4.StepCount()), limit + 1);
        EXPECT_LE(size_t(c3.StepCount()), limit + 1);
        c4.Rewind();
        EXPECT_EQ(Read(c4).size(), p4.size());

        // The same object is used again on purpose: Init has to clear the step count and any
        // dropped state left by the curve before.
        c3.Init(0, 0, 50, 50, 100, 0);
        agg::curve3_div ref;
        ref.init(0, 0, 50, 50, 100, 0);
        ExpectSame(Read(c3), ReadAgg(ref));

        kzr::PDF::AggCurve4Inc i4;
        i4.Init(0, 0, c.cx, c.cy, 10, 10, 20, 0);
        // Stepping gives one point for the start and one for each step.
        EXPECT_LE(Read(i4).size(), limit + 1);
    }
}

// Subdivision that runs into the step limit drops the curve: a tolerance
// far below the rounding of the coordinates never lets pieces count as flat.
TEST(AggCurves, StepLimitDropsTheCurve)
{
    AggCurve4Div c4;
    c4.SetApproximationScale(1e30);
    c4.Init(0, 0, 0, 100, 100, 100, 100, 0);
    // Holds before anything is read, as the steps are taken and counted in Init, not in Vertex.
    EXPECT_GT(c4.StepCount(), kzr::PDF::kCurveStepLimit);
    EXPECT_TRUE(Read(c4).empty());
    AggCurve3Div c3;
    c3.SetApproximationScale(1e30);
    c3.Init(0, 0, 50, 100, 100, 0);
    EXPECT_GT(c3.StepCount(), kzr::PDF::kCurveStepLimit);
    EXPECT_TRUE(Read(c3).empty());
}

// The counts of vertices and subdivision steps of known curves.
TEST(AggCurves, KnownCurves)
{
    // The steps are looked at only when div_points is not 0, so the 0 steps in the last row are
    // not an expectation. Where both are given for a curve halved evenly they fit together: 31
    // calls make a binary tree with 16 leaves, one point each, and the start and end make 18. The
    // stepped counts come from the polygon length: 300 * 0.25 * scale is 75 steps at scale 1, so
    // 76 points. The lengths 10 and 0 both give 5 points, from a minimum of 4 steps.
    struct Case { const char* what; std::vector<double> p; double scale; size_t div_points; int32_t steps; size_t inc_points; };  // 0 or -1: not checked
    const Case cases[] = {
        {"straight quadratic", {0, 0, 5, 0, 10, 0}, 1, 2, -1, 5},
        {"overshooting quadratic", {0, 0, 12, 0, 10, 0}, 1, 3, -1, 0},
        {"arch", {0, 0, 50, 100, 100, 0}, 1, 18, 31, 0},
        {"arch at scale 4", {0, 0, 50, 100, 100, 0}, 4, 34, 63, 0},
        {"one point", {3, 3, 3, 3, 3, 3, 3, 3}, 1, 3, -1, 5},
        {"half circle", {0, 0, 0, 100, 100, 100, 100, 0}, 1, 34, 63, 76},
        {"half circle at scale 4", {0, 0, 0, 100, 100, 100, 100, 0}, 4, 66, 127, 301},
        {"polygon 400 long", {0, 0, 0, 100, 100, 100, 100, -100}, 1, 0, 0, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double* p = c.p.data();
        std::vector<Pt> div, inc;
        int32_t steps;
        // Six numbers are the three points of a quadratic, eight the four points of a cubic.
        if (c.p.size() == 6) {
            AggCurve3Div d;
            d.SetApproximationScale(c.scale);
            d.Init(p[0], p[1], p[2], p[3], p[4], p[5]);
            div = Read(d);
            steps = d.StepCount();
            kzr::PDF::AggCurve3Inc i;
            i.SetApproximationScale(c.scale);
            i.Init(p[0], p[1], p[2], p[3], p[4], p[5]);
            inc = Read(i);
            agg::curve3_inc ref;
            ref.approximation_scale(c.scale);
            ref.init(p[0], p[1], p[2], p[3], p[4], p[5]);
            ExpectSame(inc, ReadAgg(ref));
        } else {
            AggCurve4Div d;
            d.SetApproximationScale(c.scale);
            d.Init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            div = Read(d);
            steps = d.StepCount();
            kzr::PDF::AggCurve4Inc i;
            i.SetApproximationScale(c.scale);
            i.Init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            inc = Read(i);
            i.Rewind();
            ExpectSame(Read(i), inc);
            agg::curve4_inc ref;
            ref.approximation_scale(c.scale);
            ref.init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            ExpectSame(inc, ReadAgg(ref));
        }
        if (c.div_points) {
            EXPECT_EQ(div.size(), c.div_points);
            if (c.steps >= 0) EXPECT_EQ(steps, c.steps);
        }
        if (c.inc_points) EXPECT_EQ(inc.size(), c.inc_points);
        // Ends the test here, as front and back of an empty vector are undefined.
        ASSERT_FALSE(div.empty());
        EXPECT_EQ(div.front().cmd, 1u);
        // The last two numbers of p are the end point for either kind of curve.
        EXPECT_EQ(div.back().x, p[c.p.size() - 2]);
        EXPECT_EQ(div.back().y, p[c.p.size() - 1]);
    }
    AggCurve3Div over;
    // The control point lies beyond the end, so the curve runs past 10 and turns back. Halving 0,
    // 12, 10 gives 0, 6, 8.5 and 8.5, 11, 10; halving the second again gives 10.125, 10.5, 10 as
    // its last part. The control point 10.5 of that part is the vertex kept at the turn.
    over.Init(0, 0, 12, 0, 10, 0);
    std::vector<Pt> v = Read(over);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].x, 10.5);
    EXPECT_EQ(v[1].y, 0);
}

// InitLinePoints gives the points Vertex gives after the start, bit for
// bit, and leaves the curve done, over curves of every kind: glyph-sized,
// long, tiny, degenerate, huge, not finite, beyond the step limit.
TEST(AggCurves, LinePointsAfterInitAreTheVertices)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows that are not finite have the bad coordinate among their first three points, so the
    // quadratics made from those points below meet it too.
    const std::vector<std::vector<double>> curves = {
        {10.25, 3.5, 12.75, 3.5, 14.5, 5.25, 14.5, 7.75},
        {0, 0, 0, 100, 100, 100, 100, 0},
        {1e-300, 2e-300, -3e-300, 5e-300, 4e-300, -1e-300, 0, 0},
        {7, 7, 7, 7, 7, 7, 7, 7},
        {0, 0, 10, 0, 20, 0, 30, 0},
        {-0.0, 0, 0.1, -0.0, -0.1, 0.2, 0.0, -0.0},
        {0, 0, 1e6, -1e6, -1e6, 1e6, 3, 3},
        {0, 0, 1e300, 1e300, -1e300, -1e300, 1, 1},
        {0, 0, nan, 5, 10, 10, 20, 0},
        {0, 0, 5, 5, inf, 10, 20, 0},
        {-inf, 0, 5, 5, 10, 10, 20, 0},
    };
    // The scales reach both ends of the step count: the half circle of length 300 asks for 0.075
    // steps at 1e-3, which the minimum replaces, and for 750 million at 1e7.
    for (double scale : {1.0, 2.083333333333333, 1e-3, 1e7}) {
        for (const std::vector<double>& c : curves) {
            const double* p = c.data();
            SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " " << p[4]
                                            << " " << p[5] << " " << p[6] << " " << p[7] << " scale " << scale);
            std::vector<Pt> got;
            // The callback receives coordinates alone, so the line command 2 is added to match
            // what Vertex returns for these points.
            const auto take = [&got](double x, double y) { got.push_back({2, x, y}); };
            kzr::PDF::AggCurve4Inc c4, d4;
            c4.SetApproximationScale(scale);
            d4.SetApproximationScale(scale);
            c4.Init(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
            std::vector<Pt> want = Read(c4);
            // Drops the start vertex, which the callback is not given. Curves that are not finite
            // have no vertices, and erasing from an empty vector is undefined.
            if (!want.empty()) want.erase(want.begin());
            d4.InitLinePoints(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], take);
            ExpectSame(got, want);
            double x, y;
            EXPECT_EQ(d4.Vertex(&x, &y), 0u);
            // Done, yet rewinding starts the same curve again.
            d4.Rewind();
            c4.Rewind();
            ExpectSame(Read(d4), Read(c4));

            // The quadratic of the first three points.
            got.clear();
            kzr::PDF::AggCurve3Inc c3, d3;
            c3.SetApproximationScale(scale);
            d3.SetApproximationScale(scale);
            c3.Init(p[0], p[1], p[2], p[3], p[4], p[5]);
            want = Read(c3);
            if (!want.empty()) want.erase(want.begin());
            d3.InitLinePoints(p[0], p[1], p[2], p[3], p[4], p[5], take);
            ExpectSame(got, want);
            EXPECT_EQ(d3.Vertex(&x, &y), 0u);
            d3.Rewind();
            c3.Rewind();
            ExpectSame(Read(d3), Read(c3));
        }
    }
}

// The combined curve forwards to the method chosen, subdividing by default.
TEST(AggCurves, CombinedCurveChoosesTheMethod)
{
    kzr::PDF::AggCurve4 c;
    // Set once, before the method changes: the 301 points expected below are 300 * 0.25 * 4 steps
    // and the start, so the scale must reach both methods.
    c.SetApproximationScale(4);
    c.Init(0, 0, 0, 100, 100, 100, 100, 0);
    EXPECT_EQ(Read(c).size(), 66u);
    c.SetApproximationMethod(kzr::PDF::e_curve_inc);
    c.Init(0, 0, 0, 100, 100, 100, 100, 0);
    EXPECT_EQ(Read(c).size(), 301u);
    kzr::PDF::AggCurve3 q;
    q.Init(0, 0, 5, 0, 10, 0);
    // Two points show that subdivision is the default; stepping along the same curve gives 5.
    EXPECT_EQ(Read(q).size(), 2u);
}

// The step count by square roots against the count by hypot: equal over
// random polygons of every magnitude and scale, over lengths put exactly on
// and next to the whole numbers where the count changes, and over legs
// that are zero, subnormal, huge, infinite or not numbers.
TEST(AggCurves, SquareRootStepsEqualHypotSteps)
{
    using kzr::PDF::agg_curves_detail::PolygonSteps;
    using kzr::PDF::agg_curves_detail::PolygonStepsExact;
    // A fixed seed, so a failing polygon comes up again on the next run.
    std::mt19937_64 rng(93);
    std::uniform_real_distribution<double> unit(-1, 1), expo(-12, 12);
    const double scales[] = {1.0, 0.25, 1.5, 2.083333333333333, 4.1666666666666667, 1e-3, 1e6};
    for (int i = 0; i < 300000; ++i) {
        // Three legs as pairs of dx and dy. With n = 2 the first two are used, as for a quadratic,
        // with n = 3 all of them, as for a cubic.
        double legs[6];
        // The exponent is drawn evenly, so small and large magnitudes between 1e-12 and 1e12 come
        // up equally often.
        const double mag = std::pow(10.0, expo(rng));
        for (double& v : legs) v = unit(rng) * mag;
        if (i % 7 == 0) legs[2 * (i % 3)] = 0;
        // Makes a whole leg zero. As 11 and 7 share no factor, such legs meet every scale in turn.
        if (i % 11 == 0) legs[2 * (i % 3)] = legs[2 * (i % 3) + 1] = 0;
        const double scale = scales[i % 7];
        for (int n : {2, 3}) {
            ASSERT_EQ(PolygonSteps(legs, n, scale), PolygonStepsExact(legs, n, scale))
                << legs[0] << " " << legs[1] << " " << legs[2] << " " << legs[3] << " " << legs[4] << " "
                << legs[5] << " scale " << scale;
        }
    }
    // Lengths on the edges: len * 0.25 * scale + 0.5 a whole number, and
    // the neighbouring doubles; legs of Pythagorean triples are exact.
    for (int k = 0; k < 2000; ++k) {
        const double scale = scales[k % 5];
        // Solves the edge condition for the length. For k = 10 and scale 1 it gives 42, and 42 *
        // 0.25 + 0.5 is exactly 11; the double just below 42 stays under 11 and truncates to 10.
        // An error of one last bit in the length would show here.
        const double target = 4.0 * (double(k) + 0.5) / scale;
        for (double len : {target, std::nextafter(target, 0.0), std::nextafter(target, 1e300)}) {
            const double one[2] = {len, 0};
            const double split[4] = {len * 0.6, len * 0.8, len * 0.2, 0};  // 3-4-5, then a straight rest
            // The second leg is zero, so the sum is len up to rounding, and the negative dy must
            // not change it.
            const double slant[4] = {len * 0.6, -len * 0.8, 0, 0};
            ASSERT_EQ(PolygonSteps(one, 1, scale), PolygonStepsExact(one, 1, scale)) << len;
            ASSERT_EQ(PolygonSteps(split, 2, scale), PolygonStepsExact(split, 2, scale)) << len;
            ASSERT_EQ(PolygonSteps(slant, 2, scale), PolygonStepsExact(slant, 2, scale)) << len;
        }
    }
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Chosen for where squaring breaks down while hypot does not: the squares of 1e-200 and 4e-320
    // underflow to zero, that of 1e200 overflows, and for 1e154 each square is finite but their
    // sum is not. The last row has lengths 5, 10 and 15, and 30 * 0.25 + 0.5 is exactly 8.
    const double odd[][6] = {
        {0, 0, 0, 0, 0, 0},
        {1e-200, 0, 0, 3e-200, 1, 1},
        {4e-320, 0, 0, 0, 0, 0},
        {1e200, 1e200, 1, 1, -1e200, 0},
        {1e154, 1e154, 0, 0, 0, 0},
        {inf, 0, 1, 1, 1, 1},
        {nan, 1, 1, 1, 1, 1},
        {1, 1, 1, -inf, 0, 0},
        {3, 4, 6, 8, 9, 12},
    };
    // The curves are given positive finite scales; the count is defined for any.
    std::vector<double> odd_scales(std::begin(scales), std::end(scales));
    // An infinite scale times the zero polygon is NaN, so the two functions must also agree where
    // the product is not a number.
    odd_scales.insert(odd_scales.end(), {0.0, -1.5, inf, nan});
    for (const auto& legs : odd) {
        for (double scale : odd_scales) {
            EXPECT_EQ(PolygonSteps(legs, 3, scale), PolygonStepsExact(legs, 3, scale))
                << legs[0] << " " << legs[1] << " " << legs[3] << " scale " << scale;
        }
    }
}

}  // namespace agg_curves_test
