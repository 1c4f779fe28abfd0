#include <gtest/gtest.h>

#include <agg_conv_curve.h>
#include <agg_curves.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "PDF/Render/PDFAGG/AggPathSources.h"

namespace path_sources_test {

using namespace kzr::PDF;

struct V
{
    unsigned cmd;
    double x, y;
    bool operator==(const V& o) const { return cmd == o.cmd && x == o.x && y == o.y; }
};

std::ostream& operator<<(std::ostream& os, const V& v) { return os << "(" << v.cmd << " " << v.x << " " << v.y << ")"; }

template <class Source>
std::vector<V> Read(Source& src, size_t limit = 100000)
{
    std::vector<V> out;
    src.Rewind(0);
    double x = 0, y = 0;
    for (unsigned cmd; out.size() < limit && (cmd = src.Vertex(&x, &y)) != 0;) out.push_back({cmd, x, y});
    return out;
}

template <class Source>
std::vector<V> ReadAgg(Source& src)
{
    std::vector<V> out;
    src.rewind(0);
    double x = 0, y = 0;
    for (unsigned cmd; (cmd = src.vertex(&x, &y)) != agg::path_cmd_stop;) out.push_back({cmd, x, y});
    return out;
}

TEST(PathDataIterator, OperatorsBecomeVertices)
{
    struct Case { const char* what; std::vector<uint8_t> ops; std::vector<double> pts; std::vector<V> out; };
    const Case cases[] = {
        {"lines and a close carrying the start",
         {1, 2, 2, 6},
         {1, 2, 3, 4, 5, 6},
         {{1, 1, 2}, {2, 3, 4}, {2, 5, 6}, {0x4F, 1, 2}}},
        {"rectangle", {5}, {10, 20, 30, 40}, {{1, 10, 20}, {2, 40, 20}, {2, 40, 60}, {2, 10, 60}, {0x4F, 10, 20}}},
        {"cubic: three vertices of command 4", {1, 3}, {0, 0, 1, 2, 3, 4, 5, 6}, {{1, 0, 0}, {4, 1, 2}, {4, 3, 4}, {4, 5, 6}}},
        {"quadratic: two vertices of command 3", {1, 4}, {0, 0, 1, 2, 3, 4}, {{1, 0, 0}, {3, 1, 2}, {3, 3, 4}}},
        {"each 7 skips one point", {1, 7, 7, 2}, {1, 1, 2, 2, 3, 3, 4, 4}, {{1, 1, 1}, {2, 4, 4}}},
        {"points run short: stop", {1, 2, 2}, {1, 1, 2, 2, 3}, {{1, 1, 1}, {2, 2, 2}}},
        {"a curve short of points: stop", {1, 3}, {0, 0, 1, 2, 3, 4, 5}, {{1, 0, 0}}},
        {"an unknown operator: stop", {1, 9, 2}, {1, 1, 2, 2}, {{1, 1, 1}}},
        {"no operators", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathDataIterator it;
        it.Attach(c.ops.data(), uint32_t(c.ops.size()), c.pts.data(), uint32_t(c.pts.size()));
        EXPECT_EQ(Read(it), c.out);
        // Stop stays stop.
        double x, y;
        EXPECT_EQ(it.Vertex(&x, &y), 0u);
    }
}

TEST(PathDataIterator, CursorsCanBePutBack)
{
    const std::vector<uint8_t> ops = {5, 1, 2};
    const std::vector<double> pts = {0, 0, 10, 10, 20, 20, 30, 30};
    PathDataIterator it;
    it.Attach(ops.data(), 3, pts.data(), 8);
    double x, y;
    it.Vertex(&x, &y);
    it.Vertex(&x, &y);
    const PathDataIterator::Cursor mid = it.GetCursor();
    std::vector<V> rest;
    for (unsigned cmd; (cmd = it.Vertex(&x, &y)) != 0;) rest.push_back({cmd, x, y});
    it.SetCursor(mid);
    std::vector<V> again;
    for (unsigned cmd; (cmd = it.Vertex(&x, &y)) != 0;) again.push_back({cmd, x, y});
    EXPECT_EQ(again, rest);
    EXPECT_EQ(rest.size(), 5u);
}

// Curves come out as line-tos along the subdivided curve, exactly as AGG's
// curve converter gives them with the same scale and angle tolerance;
// other commands pass through.
TEST(AggConvCurve, FlattensLikeTheReferenceConverter)
{
    const std::vector<uint8_t> ops = {1, 3, 2, 4, 6};
    const std::vector<double> pts = {10, 10, 80, -20, -30, 90, 60, 60, 90, 70, 120, 20, 40, 30};
    for (double scale : {1.0, 3.5}) {
        for (double angle : {0.0, 0.2}) {
            PathDataIterator it;
            it.Attach(ops.data(), uint32_t(ops.size()), pts.data(), uint32_t(pts.size()));
            AggConvCurve ours(it);
            ours.SetApproximationScale(scale);
            ours.SetAngleTolerance(angle);
            agg::path_storage path;
            path.move_to(10, 10);
            path.curve4(80, -20, -30, 90, 60, 60);
            path.line_to(90, 70);
            path.curve3(120, 20, 40, 30);
            path.close_polygon();
            agg::conv_curve<agg::path_storage> ref(path);
            ref.approximation_scale(scale);
            ref.angle_tolerance(angle);
            std::vector<V> got = Read(ours);
            std::vector<V> want = ReadAgg(ref);
            ASSERT_FALSE(got.empty());
            // The close of AGG's path storage carries (0, 0), ours the start.
            ASSERT_EQ(got.back().cmd, 0x4Fu);
            EXPECT_EQ(got.back().x, 10);
            got.back().x = got.back().y = 0;
            EXPECT_EQ(got, want) << "scale " << scale << " angle " << angle;
            for (const V& v : got) EXPECT_TRUE(v.cmd == 1 || v.cmd == 2 || v.cmd == 0x4F);
        }
    }
}

// A cubic command gives AGG's subdivided points after the start, all as
// line-tos; move-to and line-to pass through as they are.
TEST(AggConvCurve, CubicGivesTheSubdividerPointsAsLineTos)
{
    const std::vector<uint8_t> ops = {1, 3, 2};
    const std::vector<double> pts = {10, 10, 80, -20, -30, 90, 60, 60, 90, 70};
    PathDataIterator it;
    it.Attach(ops.data(), uint32_t(ops.size()), pts.data(), uint32_t(pts.size()));
    AggConvCurve curves(it);

    agg::curve4_div ref(10, 10, 80, -20, -30, 90, 60, 60);
    std::vector<V> want = {{1, 10, 10}};
    double x, y;
    ref.rewind(0);
    ref.vertex(&x, &y);  // the start, handed out by the move-to
    for (unsigned cmd = ref.vertex(&x, &y); cmd != agg::path_cmd_stop; cmd = ref.vertex(&x, &y))
        want.push_back({2, x, y});
    ASSERT_GT(want.size(), 3u);
    want.push_back({2, 90, 70});
    EXPECT_EQ(Read(curves), want);
}

// Curves against a visible box (0..100 square): a curve whose device
// control points all lie beyond one side of the box by more than the
// margin (reach times the matrix's stretch, plus one pixel) comes out as
// its chord; any other curve comes out as without the box.
TEST(AggConvCurve, CurvesOffTheBoxBecomeChords)
{
    using kzr::Common::Matrix2D;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> ops;
        std::vector<double> pts;
        Matrix2D mtx;
        double reach;
        bool cut;
    };
    const Case cases[] = {
        {"cubic left", {1, 3}, {-10, 50, -300, -200, -400, 300, -10, 60}, Matrix2D(), 4, true},
        {"cubic right", {1, 3}, {110, 50, 400, -200, 300, 300, 110, 60}, Matrix2D(), 4, true},
        {"cubic above", {1, 3}, {10, -10, -200, -300, 300, -400, 60, -10}, Matrix2D(), 4, true},
        {"cubic below", {1, 3}, {10, 110, -200, 300, 300, 400, 60, 110}, Matrix2D(), 4, true},
        {"quadratic below", {1, 4}, {10, 110, 50, 900, 60, 110}, Matrix2D(), 4, true},
        {"just beyond the margin", {1, 3}, {-5.01, 50, -300, -200, -400, 300, -5.01, 60}, Matrix2D(), 4, true},
        {"within the margin", {1, 3}, {-4.99, 50, -300, -200, -400, 300, -4.99, 60}, Matrix2D(), 4, false},
        {"a control point over the box", {1, 3}, {-10, 50, 30, -200, -400, 300, -10, 60}, Matrix2D(), 4, false},
        {"around the box, off no one side", {1, 3}, {-50, -50, 300, -50, 300, 300, -50, 150}, Matrix2D(), 4, false},
        {"crossing the box", {1, 3}, {10, 10, 80, -20, -30, 90, 60, 60}, Matrix2D(), 4, false},
        // A path unit is up to 8 pixels here: 1 * 8 + 1 > 8.
        {"stretched: the reach in device pixels", {1, 3}, {-1, 50, -30, -200, -40, 300, -1, 60},
         Matrix2D(8, 0, 0, 1, 0, 0), 1, false},
        {"stretched, beyond the stretched reach", {1, 3}, {-1.15, 50, -30, -200, -40, 300, -1.15, 60},
         Matrix2D(8, 0, 0, 1, 0, 0), 1, true},
        {"moved off the box by the matrix", {1, 3}, {10, 10, 80, -20, -30, 90, 60, 60},
         Matrix2D(1, 0, 0, 1, 1000, 0), 4, true},
        {"rotated off the box", {1, 3}, {10, 10, 80, 20, 30, 90, 60, 60}, Matrix2D(0, 1, -1, 0, 0, 0), 4, true},
        {"a point not a number", {1, 3}, {-10, 50, NAN, -200, -400, 300, -10, 60}, Matrix2D(), 4, false},
        {"a reach not finite: no box", {1, 3}, {-10, 50, -300, -200, -400, 300, -10, 60}, Matrix2D(), inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The curve, then a line on into the box.
        std::vector<uint8_t> ops = c.ops;
        std::vector<double> pts = c.pts;
        ops.push_back(2);
        pts.insert(pts.end(), {50, 50});
        PathDataIterator it;
        it.Attach(ops.data(), uint32_t(ops.size()), pts.data(), uint32_t(pts.size()));
        AggConvCurve whole(it);
        const std::vector<V> want = Read(whole);
        AggConvCurve bounded(it);
        bounded.SetVisibleBox(c.mtx, 100, 100, 0, 0, c.reach);
        const std::vector<V> got = Read(bounded);
        if (c.cut) {
            const size_t n = pts.size();
            const std::vector<V> chord = {
                {1, pts[0], pts[1]}, {2, pts[n - 4], pts[n - 3]}, {2, pts[n - 2], pts[n - 1]}};
            EXPECT_EQ(got, chord);
            EXPECT_GT(want.size(), chord.size());
        } else {
            EXPECT_EQ(got, want);
        }
        // The box stays until cleared; cleared, the curve is whole again.
        EXPECT_EQ(bounded.HasVisibleBox(), c.reach != inf);
        bounded.ClearVisibleBox();
        EXPECT_EQ(Read(bounded), want);
    }
}

// With a walk bound, a curve that starts farther along its sub-path than
// the bound comes out as its chord, the path before it as without the
// bound; a move-to or a close starts the walk again.
TEST(AggConvCurve, CurvesPastTheWalkBoundBecomeChords)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> ops;
        std::vector<double> pts;
        double bound;
        bool cut;
    };
    const std::vector<double> line_curve = {0, 0, 30, 0, 60, 40, -30, 40, 30, 10};
    const Case cases[] = {
        {"past the bound", {1, 2, 3}, line_curve, 29, true},
        {"short of the bound", {1, 2, 3}, line_curve, 31, false},
        {"the curve before counts", {1, 3, 3}, {0, 0, 0, 50, 50, 50, 50, 0, 80, -20, 90, 30, 100, 0}, 60, true},
        {"a move-to starts again", {1, 2, 1, 3}, {0, 0, 30, 0, 0, 10, 60, 40, -30, 40, 30, 10}, 29, false},
        {"a close starts again", {1, 2, 6, 3}, line_curve, 29, false},
        {"no bound", {1, 2, 3}, line_curve, 0, false},
        {"a bound not a number", {1, 2, 3}, line_curve, NAN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathDataIterator it;
        it.Attach(c.ops.data(), uint32_t(c.ops.size()), c.pts.data(), uint32_t(c.pts.size()));
        AggConvCurve whole(it);
        const std::vector<V> want = Read(whole);
        AggConvCurve bounded(it);
        bounded.SetWalkBound(c.bound);
        const std::vector<V> got = Read(bounded);
        if (!c.cut) {
            EXPECT_EQ(got, want);
            continue;
        }
        ASSERT_LT(got.size(), want.size());
        const size_t n = c.pts.size();
        EXPECT_EQ(got.back(), (V{2, c.pts[n - 2], c.pts[n - 1]}));
        EXPECT_EQ(std::vector<V>(got.begin(), got.end() - 1), std::vector<V>(want.begin(), want.begin() + got.size() - 1));
    }
}

// A curve far larger than the box is halved down to box-sized pieces: the
// pieces off the box become chords, so the curve costs a few hundred
// vertices instead of the subdivider's whole run, and the pieces over the
// box stay on the curve.
TEST(AggConvCurve, HugeCurvesAreHalvedToTheBox)
{
    using kzr::Common::Matrix2D;
    struct Case
    {
        const char* what;
        std::vector<double> pts;
        Matrix2D mtx;
    };
    const Case cases[] = {
        {"controls at 1e9", {40, 40, 40, 1e9, -1e9, 1e9, 60, 40}, Matrix2D()},
        {"controls at 1e6", {40, 40, 40, 1e6, -1e6, 1e6, 60, 40}, Matrix2D()},
        {"controls at 1e6, through a matrix", {20, 20, 20, 5e5, -5e5, 5e5, 30, 20}, Matrix2D(2, 0, 0, 2, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> ops = {1, 3};
        PathDataIterator it;
        it.Attach(ops.data(), uint32_t(ops.size()), c.pts.data(), uint32_t(c.pts.size()));
        AggConvCurve whole(it);
        whole.SetApproximationScale(2);
        AggConvCurve bounded(it);
        bounded.SetApproximationScale(2);
        bounded.SetVisibleBox(c.mtx, 0, 0, 100, 100, 2);
        const std::vector<V> got = Read(bounded, 1 << 22);
        const std::vector<V> all = Read(whole, 1 << 22);
        EXPECT_LT(got.size(), 1000u);
        EXPECT_GT(all.size(), 4 * got.size());
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got.back().x, c.pts[6]);
        EXPECT_EQ(got.back().y, c.pts[7]);
        // Each vertex in the box lies on the curve: near a point of a fine
        // walk of the parameter.
        const double* p = c.pts.data();
        auto at = [&](double t, double* x, double* y) {
            const double s = 1 - t;
            *x = s * s * s * p[0] + 3 * s * s * t * p[2] + 3 * s * t * t * p[4] + t * t * t * p[6];
            *y = s * s * s * p[1] + 3 * s * s * t * p[3] + 3 * s * t * t * p[5] + t * t * t * p[7];
        };
        int inside = 0;
        for (const V& v : got) {
            double dx = v.x, dy = v.y;
            c.mtx.Mult(dx, dy);
            if (dx < 0 || dx > 100 || dy < 0 || dy > 100) continue;
            ++inside;
            // The curve meets the box near its ends only: t = u and 1 - u
            // for u from 1e-14 to 1e-2 in steps of 0.06 %.
            double best = 1e300;
            for (int i = 0; i <= 50000; ++i) {
                const double u = 1e-14 * std::pow(1e12, i / 50000.0);
                for (double t : {u, 1 - u}) {
                    double x, y;
                    at(t, &x, &y);
                    best = std::min(best, std::hypot(x - v.x, y - v.y));
                }
            }
            EXPECT_LT(best, 0.5) << v.x << " " << v.y;
        }
        EXPECT_GT(inside, 1);
    }
}

// The dashed stroke of a curved path is the vertex stream of AGG's stroke
// over its dash over its curve converter, with the same parameters.
TEST(AddDashedStrokePath, DashedStrokeLikeTheReferencePipeline)
{
    const std::vector<uint8_t> ops = {1, 3, 2, 1, 2, 2, 2};
    const std::vector<double> pts = {10, 10, 80, -20, -30, 90, 60, 60, 90, 70, 20, 80, 50, 80, 50, 110, 20, 95};
    struct Case { int cap, join; double width, phase; std::vector<double> dashes; };
    const Case cases[] = {
        {0, 0, 3, 0, {9, 4}},
        {2, 3, 5, 2.5, {5, 2, 1, 2}},
        {1, 2, 4, 7, {0.5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        PathDataIterator it;
        it.Attach(ops.data(), uint32_t(ops.size()), pts.data(), uint32_t(pts.size()));
        AggConvCurve curves(it);
        AggDashGenerator dashes;
        for (size_t i = 0; i + 1 < c.dashes.size(); i += 2) dashes.AddDash(c.dashes[i], c.dashes[i + 1]);
        dashes.DashStart(c.phase);
        AggConvDash dashed(curves, dashes);
        AggStrokeGenerator gen;
        AggStroke params;
        params.SetWidth(c.width);
        params.m_line_cap = c.cap;
        params.m_line_join = c.join;
        gen.SetParams(params);
        AggStrokeSource stroke(dashed, gen);

        agg::path_storage path;
        path.move_to(10, 10);
        path.curve4(80, -20, -30, 90, 60, 60);
        path.line_to(90, 70);
        path.move_to(20, 80);
        path.line_to(50, 80);
        path.line_to(50, 110);
        path.line_to(20, 95);
        agg::conv_curve<agg::path_storage> ref_curves(path);
        agg::conv_dash<agg::conv_curve<agg::path_storage>> ref_dash(ref_curves);
        for (size_t i = 0; i + 1 < c.dashes.size(); i += 2) ref_dash.add_dash(c.dashes[i], c.dashes[i + 1]);
        ref_dash.dash_start(c.phase);
        agg::conv_stroke<agg::conv_dash<agg::conv_curve<agg::path_storage>>> ref(ref_dash);
        ref.width(c.width);
        ref.line_cap(agg::line_cap_e(c.cap));
        ref.line_join(agg::line_join_e(c.join));
        const std::vector<V> got = Read(stroke);
        EXPECT_GT(got.size(), 50u);
        EXPECT_EQ(got, ReadAgg(ref));

        // Into the rasteriser through the matrix: the outline's extents
        // move with it.
        AggRasterizer ras;
        AddDashedStrokePath(ras, stroke, kzr::Common::Matrix2D(2, 0, 0, 2, 100, 50));
        ASSERT_TRUE(ras.RewindScanlines());
        double min_x = 1e9, max_x = -1e9;
        for (const V& v : got)
            if (v.cmd >= 1 && v.cmd < 15) min_x = std::min(min_x, v.x), max_x = std::max(max_x, v.x);
        EXPECT_EQ(ras.MinX(), int(std::floor(2 * min_x + 100)));
        EXPECT_EQ(ras.MaxX(), int(std::floor(2 * max_x + 100)));
    }
}

// An empty path, or one that stops after its move-to, adds no cells; a
// sorted rasteriser is emptied first.
TEST(AddDashedStrokePath, NothingToStroke)
{
    struct Case { std::vector<uint8_t> ops; std::vector<double> pts; };
    const Case cases[] = {{{}, {}}, {{1}, {5, 5}}, {{1, 1, 6}, {5, 5, 6, 6}}};
    for (const Case& c : cases) {
        PathDataIterator it;
        it.Attach(c.ops.data(), uint32_t(c.ops.size()), c.pts.data(), uint32_t(c.pts.size()));
        AggConvCurve curves(it);
        AggDashGenerator dashes;
        dashes.AddDash(2, 2);
        AggConvDash dashed(curves, dashes);
        AggStrokeGenerator gen;
        AggStrokeSource stroke(dashed, gen);
        AggRasterizer ras;
        ras.MoveTo(0, 0);
        ras.LineTo(10, 0);
        ras.LineTo(10, 10);
        ASSERT_TRUE(ras.RewindScanlines());
        AddDashedStrokePath(ras, stroke, kzr::Common::Matrix2D());
        EXPECT_FALSE(ras.RewindScanlines()) << c.ops.size();
    }
}

}  // namespace path_sources_test
