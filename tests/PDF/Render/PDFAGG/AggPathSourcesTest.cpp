#include <gtest/gtest.h>

#include <agg_conv_curve.h>
#include <agg_curves.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>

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
