#include <gtest/gtest.h>

#include <agg_curves.h>

#include <cmath>
#include <limits>
#include <vector>

#include "PDF/Render/PDFAGG/AggCurves.h"

namespace agg_curves_test {

using kzr::PDF::AggCurve3Div;
using kzr::PDF::AggCurve4Div;

struct Pt
{
    unsigned cmd;
    double x, y;
};

template <class C>
std::vector<Pt> Read(C& c)
{
    std::vector<Pt> out;
    double x, y;
    for (unsigned cmd; (cmd = c.Vertex(&x, &y)) != 0;) out.push_back({cmd, x, y});
    return out;
}

template <class C>
std::vector<Pt> ReadAgg(C& c)
{
    std::vector<Pt> out;
    double x, y;
    c.rewind(0);
    for (unsigned cmd; (cmd = c.vertex(&x, &y)) != agg::path_cmd_stop;) out.push_back({cmd, x, y});
    return out;
}

void ExpectSame(const std::vector<Pt>& a, const std::vector<Pt>& b)
{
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
    AggCurve4Div empty;
    EXPECT_TRUE(Read(empty).empty());
}

// A curve with a coordinate that is not finite gives its chord; a curve far
// larger than any device is sampled at a bounded number of points instead of
// being subdivided without end.
TEST(AggCurves, UnsafeCoordinatesGiveBoundedPoints)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double cx, cy; size_t points; };
    const Case cases[] = {
        {nan, 5, 2},
        {inf, 5, 2},
        {5, -inf, 2},
        {1e300, 5, kzr::PDF::kHugeCurveSteps + 1},
        {3e12, -4e12, kzr::PDF::kHugeCurveSteps + 1},
    };
    for (const Case& c : cases) {
        AggCurve4Div c4;
        c4.Init(0, 0, c.cx, c.cy, 10, 10, 20, 0);
        std::vector<Pt> p4 = Read(c4);
        ASSERT_EQ(p4.size(), c.points) << c.cx;
        EXPECT_EQ(p4.front().cmd, 1u);
        EXPECT_EQ(p4.back().cmd, 2u);
        EXPECT_DOUBLE_EQ(p4.front().x, 0);
        EXPECT_DOUBLE_EQ(p4.back().x, 20);
        EXPECT_DOUBLE_EQ(p4.back().y, 0);

        AggCurve3Div c3;
        c3.Init(0, 0, c.cx, c.cy, 20, 0);
        std::vector<Pt> p3 = Read(c3);
        ASSERT_EQ(p3.size(), c.points) << c.cx;
        EXPECT_DOUBLE_EQ(p3.back().x, 20);
        // A later curve of page size is subdivided again.
        c3.Init(0, 0, 50, 50, 100, 0);
        agg::curve3_div ref;
        ref.init(0, 0, 50, 50, 100, 0);
        ExpectSame(Read(c3), ReadAgg(ref));
    }
}

}  // namespace agg_curves_test
