// The ink-stroke smoother: the output layout for short strokes, earlier
// output never changing, the path through the midpoints without corners
// (checked by sampling the cubics against the input points), repeated
// points, out-of-range reads, and a failed growth leaving the stroke as it
// was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "PDF/Annots/MidpointCubicSmoother.h"

namespace kzr::PDF {
namespace {

using Pt = std::pair<double, double>;

std::vector<Pt> Output(const iCubicCurveBuilder& b) {
    std::vector<Pt> out;
    for (UInt32 i = 0; i < b.GetOutputCount(); ++i) out.emplace_back(b.GetOutputX(i), b.GetOutputY(i));
    return out;
}

Common::CountedRef<iCubicCurveBuilder> Stroke(const std::vector<Pt>& points) {
    Common::CountedRef<iCubicCurveBuilder> b = MidpointCubicSmoother::Create();
    for (const Pt& p : points) b->AddPoint(p.first, p.second);
    return b;
}

TEST(MidpointCubicSmootherTest, LayoutOfShortStrokes) {
    const struct {
        std::vector<Pt> in;
        std::vector<Pt> out;
    } cases[] = {
        {{}, {}},
        {{{1, 2}}, {{1, 2}}},
        {{{0, 0}, {4, 2}}, {{0, 0}, {2, 1}, {2, 1}, {2, 1}, {4, 2}, {4, 2}, {4, 2}}},
        {{{0, 0}, {4, 0}, {4, 4}},
         {{0, 0}, {2, 0}, {2, 0}, {2, 0}, {4, 0}, {4, 0}, {4, 2}, {4, 4}, {4, 4}, {4, 4}}},
    };
    for (const auto& c : cases) {
        Common::CountedRef<iCubicCurveBuilder> b = Stroke(c.in);
        EXPECT_EQ(b->GetInputCount(), c.in.size());
        EXPECT_EQ(Output(*b), c.out) << c.in.size() << " points";
    }
}

TEST(MidpointCubicSmootherTest, NameCountAndReadsPastTheEnd) {
    Common::CountedRef<iCubicCurveBuilder> b = MidpointCubicSmoother::Create();
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_STREQ(b->GetName(), "InkAnnotCubicSmoother");
    EXPECT_EQ(b->GetOutputX(0), 0.0);
    b->AddPoint(-3, 7);
    EXPECT_EQ(b->GetOutputX(0), -3.0);
    EXPECT_EQ(b->GetOutputY(0), 7.0);
    EXPECT_EQ(b->GetOutputX(1), 0.0);
    EXPECT_EQ(b->GetOutputY(1000000), 0.0);
}

// A wandering stroke of many points, as a pen gives them.
std::vector<Pt> Wander(int n) {
    std::vector<Pt> points;
    double x = 100, y = 100, a = 0;
    for (int i = 0; i < n; ++i) {
        a += std::sin(i * 0.7) * 1.3 + 0.4;
        x += std::cos(a) * (3 + i % 5);
        y += std::sin(a) * (3 + i % 5);
        points.emplace_back(x, y);
    }
    return points;
}

TEST(MidpointCubicSmootherTest, EarlierOutputNeverChanges) {
    const std::vector<Pt> in = Wander(60);
    Common::CountedRef<iCubicCurveBuilder> b = MidpointCubicSmoother::Create();
    std::vector<Pt> before;
    for (std::size_t n = 1; n <= in.size(); ++n) {
        b->AddPoint(in[n - 1].first, in[n - 1].second);
        const std::vector<Pt> now = Output(*b);
        ASSERT_EQ(now.size(), n == 1 ? 1u : 3 * n + 1);
        // All but the last point of the previous output stay.
        for (std::size_t i = 0; i + 1 < before.size(); ++i) ASSERT_EQ(now[i], before[i]) << n << " " << i;
        before = now;
    }
}

Pt Bezier(const Pt& p0, const Pt& p1, const Pt& p2, const Pt& p3, double t) {
    const double s = 1 - t;
    const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
    return {a * p0.first + b * p1.first + c * p2.first + d * p3.first,
            a * p0.second + b * p1.second + c * p2.second + d * p3.second};
}

double Cross(const Pt& o, const Pt& a, const Pt& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// Sampled against the input alone: the path starts and ends on the stroke's
// ends, passes through each midpoint of consecutive points, every sample of
// curve k lies in the triangle of its two midpoints and input point k, and
// the tangents agree where two segments meet (no corner).
TEST(MidpointCubicSmootherTest, PathFollowsTheInputWithoutCorners) {
    const std::vector<Pt> in = Wander(40);
    Common::CountedRef<iCubicCurveBuilder> b = Stroke(in);
    const std::vector<Pt> out = Output(*b);
    const std::size_t n = in.size();
    ASSERT_EQ(out.size(), 3 * n + 1);
    EXPECT_EQ(out.front(), in.front());
    EXPECT_EQ(out.back(), in.back());
    auto mid = [&](std::size_t k) { return Pt((in[k].first + in[k + 1].first) / 2, (in[k].second + in[k + 1].second) / 2); };
    for (std::size_t seg = 0; seg < n; ++seg) {
        const Pt& p0 = out[3 * seg];
        const Pt& p3 = out[3 * seg + 3];
        if (seg + 1 < n) {
            EXPECT_NEAR(p3.first, mid(seg).first, 1e-12);
            EXPECT_NEAR(p3.second, mid(seg).second, 1e-12);
        }
        if (seg == 0 || seg == n - 1) continue;
        // Curve seg runs from mid(seg - 1) to mid(seg) around in[seg].
        const Pt a = mid(seg - 1), c = in[seg], e = mid(seg);
        const double area = Cross(a, c, e);
        for (int s = 0; s <= 16; ++s) {
            const Pt q = Bezier(p0, out[3 * seg + 1], out[3 * seg + 2], p3, s / 16.0);
            const double tol = 1e-9 * (1 + std::fabs(area));
            const double w1 = Cross(a, c, q), w2 = Cross(c, e, q), w3 = Cross(e, a, q);
            if (area >= 0) {
                EXPECT_TRUE(w1 >= -tol && w2 >= -tol && w3 >= -tol) << "segment " << seg << " t " << s;
            } else {
                EXPECT_TRUE(w1 <= tol && w2 <= tol && w3 <= tol) << "segment " << seg << " t " << s;
            }
        }
    }
    // Incoming and outgoing tangent at each inner midpoint point the same way.
    for (std::size_t seg = 1; seg + 2 < n; ++seg) {
        const Pt& join = out[3 * seg + 3];
        const Pt& before = out[3 * seg + 2];  // in[seg]
        const Pt& after = out[3 * seg + 4];   // in[seg + 1]
        const double dx1 = join.first - before.first, dy1 = join.second - before.second;
        const double dx2 = after.first - join.first, dy2 = after.second - join.second;
        EXPECT_NEAR(dx1 * dy2 - dy1 * dx2, 0, 1e-9 * (1 + dx1 * dx1 + dy1 * dy1 + dx2 * dx2 + dy2 * dy2));
        EXPECT_GE(dx1 * dx2 + dy1 * dy2, 0) << "corner at segment " << seg;
    }
}

TEST(MidpointCubicSmootherTest, RepeatedPointsMakeSegmentsOfTheirOwn) {
    Common::CountedRef<iCubicCurveBuilder> b = Stroke({{5, 5}, {5, 5}, {5, 5}, {9, 5}});
    EXPECT_EQ(b->GetInputCount(), 4u);
    const std::vector<Pt> out = Output(*b);
    ASSERT_EQ(out.size(), 13u);
    // Three segments that stay on (5, 5), then the curve to (7, 5) and the
    // straight end.
    for (std::size_t i = 0; i <= 8; ++i) EXPECT_EQ(out[i], Pt(5, 5)) << i;
    EXPECT_EQ(out[9], Pt(7, 5));
    for (std::size_t i = 10; i <= 12; ++i) EXPECT_EQ(out[i], Pt(9, 5)) << i;
}

int g_allow = 0;
void* FailingAlloc(std::size_t bytes) { return g_allow-- > 0 ? std::malloc(bytes) : nullptr; }

// Growth fails for the input (point 9: 8 points fill the first block) or for
// the output (point 11: 31 output points, 34 needed, room for 32): the
// stroke keeps its points and its output either way.
TEST(MidpointCubicSmootherTest, FailedGrowthLeavesTheStrokeAsItWas) {
    for (int n : {8, 10}) {
        Common::CountedRef<iCubicCurveBuilder> b = Stroke(Wander(n));
        const std::vector<Pt> before = Output(*b);
        ASSERT_EQ(before.size(), 3u * n + 1);
        g_allow = 0;
        AlignedBufferAllocFn old = SetAlignedBufferAllocator(&FailingAlloc);
        bool failed = false;
        try {
            b->AddPoint(1, 1);
        } catch (const Common::BadAllocException&) {
            failed = true;
        }
        SetAlignedBufferAllocator(old);
        EXPECT_TRUE(failed) << n;
        EXPECT_EQ(b->GetInputCount(), UInt32(n));
        EXPECT_EQ(Output(*b), before) << n;
        b->AddPoint(1, 1);
        EXPECT_EQ(b->GetOutputCount(), 3u * n + 4);
    }
}

}  // namespace
}  // namespace kzr::PDF
