#include <gtest/gtest.h>

#include <agg_vcgen_dash.h>
#include <agg_vcgen_stroke.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "PDF/Render/PDFAGG/AggStroke.h"

namespace agg_stroke_test {

using kzr::PDF::AggDashGenerator;
using kzr::PDF::AggStroke;
using kzr::PDF::AggStrokeGenerator;

struct Vtx
{
    unsigned cmd;
    double x, y;
};

template <class Gen>
std::vector<Vtx> Drain(Gen& gen, size_t limit = 1000000)
{
    std::vector<Vtx> out;
    double x = 0, y = 0;
    for (;;) {
        unsigned cmd = gen.Vertex(&x, &y);
        if (cmd == 0 || out.size() >= limit) break;
        out.push_back({cmd, x, y});
    }
    return out;
}

template <class Gen>
std::vector<Vtx> DrainAgg(Gen& gen)
{
    std::vector<Vtx> out;
    double x = 0, y = 0;
    for (;;) {
        unsigned cmd = gen.vertex(&x, &y);
        if (cmd == agg::path_cmd_stop) break;
        out.push_back({cmd, x, y});
    }
    return out;
}

void ExpectSame(const std::vector<Vtx>& ours, const std::vector<Vtx>& ref)
{
    ASSERT_EQ(ours.size(), ref.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].cmd, ref[i].cmd) << "vertex " << i;
        EXPECT_DOUBLE_EQ(ours[i].x, ref[i].x) << "vertex " << i;
        EXPECT_DOUBLE_EQ(ours[i].y, ref[i].y) << "vertex " << i;
    }
}

// The (start, end) x of every dash along a horizontal line (a move-to with
// no line-to after it draws nothing and is left out).
std::vector<std::pair<double, double>> Dashes(const std::vector<Vtx>& v)
{
    std::vector<std::pair<double, double>> out;
    double start = 0;
    bool open = false;
    for (const Vtx& p : v) {
        if (p.cmd == 1) {
            start = p.x;
            open = false;
        } else if (!open) {
            out.push_back({start, p.x});
            open = true;
        } else {
            out.back().second = p.x;
        }
    }
    return out;
}

TEST(AggStroke, DefaultsAndWidth)
{
    AggStroke s;
    EXPECT_EQ(s.m_width, 0.5);
    EXPECT_EQ(s.m_width_abs, 0.5);
    EXPECT_EQ(s.m_width_eps, 0.5 / 1024);
    EXPECT_EQ(s.m_width_sign, 1);
    EXPECT_EQ(s.m_miter_limit, 4.0);
    EXPECT_EQ(s.m_inner_miter_limit, 1.01);
    EXPECT_EQ(s.m_approx_scale, 1.0);
    EXPECT_EQ(s.m_line_cap, AggStroke::e_butt_cap);
    EXPECT_EQ(s.m_line_join, AggStroke::e_miter_join);

    s.SetWidth(3.0);
    EXPECT_EQ(s.m_width, 1.5);
    EXPECT_EQ(s.m_width_abs, 1.5);
    EXPECT_EQ(s.m_width_eps, 1.5 * 0.0009765625);
    EXPECT_EQ(s.m_width_sign, 1);
    s.SetWidth(-2.0);
    EXPECT_EQ(s.m_width, -1.0);
    EXPECT_EQ(s.m_width_abs, 1.0);
    EXPECT_EQ(s.m_width_sign, -1);
}

// Graphics-state caps 0 butt, 1 round, 2 square and joins 0 miter, 1 round,
// 2 bevel; anything else keeps the code in place.
TEST(AggStroke, CapAndJoinCodesFromTheGraphicsState)
{
    struct Case { int gs; int32_t previous, cap, join; };
    const Case cases[] = {
        {0, 7, AggStroke::e_butt_cap, AggStroke::e_miter_join_revert},
        {1, 7, AggStroke::e_round_cap, AggStroke::e_round_join},
        {2, 7, AggStroke::e_square_cap, AggStroke::e_bevel_join},
        {3, 7, 7, 7},
        {-1, 2, 2, 2},
        {1000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kzr::PDF::LineCapFromGState(c.gs, c.previous), c.cap) << c.gs;
        EXPECT_EQ(kzr::PDF::LineJoinFromGState(c.gs, c.previous), c.join) << c.gs;
    }
}

// With every cap and join the outline is the reference generator's, vertex
// for vertex.
TEST(AggStrokeGenerator, OutlinesLikeTheReferenceGenerator)
{
    const double path[][2] = {{10, 10}, {60, 12}, {20, 40}, {70, 70}, {71, 10}};
    for (int cap = 0; cap <= 2; ++cap) {
        for (int join = 0; join <= 4; ++join) {
            for (bool closed : {false, true}) {
                AggStroke params;
                params.SetWidth(7.0);
                params.m_line_cap = cap;
                params.m_line_join = join;
                params.m_miter_limit = 2.5;
                params.m_approx_scale = 1.7;
                AggStrokeGenerator ours;
                ours.SetParams(params);
                agg::vcgen_stroke ref;
                ref.width(7.0);
                ref.line_cap(agg::line_cap_e(cap));
                ref.line_join(agg::line_join_e(join));
                ref.miter_limit(2.5);
                ref.approximation_scale(1.7);
                ours.RemoveAll();
                ref.remove_all();
                for (size_t i = 0; i < 5; ++i) {
                    unsigned cmd = i == 0 ? 1 : 2;
                    ours.AddVertex(path[i][0], path[i][1], cmd);
                    ref.add_vertex(path[i][0], path[i][1], cmd);
                }
                if (closed) {
                    ours.AddVertex(0, 0, 0x4F);
                    ref.add_vertex(0, 0, 0x4F);
                }
                ours.Rewind();
                ref.rewind(0);
                SCOPED_TRACE(testing::Message() << "cap " << cap << " join " << join << " closed " << closed);
                ExpectSame(Drain(ours), DrainAgg(ref));
            }
        }
    }
}

// A sub-path that stays on one point (a zero-length segment or dash) paints a
// dot of the half width with round caps, and nothing with the other caps,
// as PDF viewers draw it.
TEST(AggStrokeGenerator, OnePointSubPathsPaintARoundDot)
{
    struct Case { int32_t cap; bool dot; };
    const Case cases[] = {{AggStroke::e_round_cap, true}, {AggStroke::e_butt_cap, false}, {AggStroke::e_square_cap, false}};
    for (const Case& c : cases) {
        AggStroke params;
        params.SetWidth(6.0);
        params.m_line_cap = c.cap;
        AggStrokeGenerator gen;
        gen.SetParams(params);
        gen.AddVertex(10, 20, 1);
        gen.AddVertex(10, 20, 2);
        gen.Rewind();
        std::vector<Vtx> out = Drain(gen, 100000);
        // Shoelace area of the outline's points.
        double area = 0;
        size_t points = 0;
        double max_r = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i].cmd < 1 || out[i].cmd > 14) continue;
            ++points;
            max_r = std::max(max_r, std::hypot(out[i].x - 10, out[i].y - 20));
        }
        for (size_t i = 0, n = points; i < n; ++i) {
            const Vtx& a = out[i];
            const Vtx& b = out[(i + 1) % n];
            area += a.x * b.y - b.x * a.y;
        }
        area = std::fabs(area) / 2;
        if (c.dot) {
            // Two caps around a segment 2e-8 long.
            EXPECT_NEAR(max_r, 3.0, 1e-7) << c.cap;
            // An inscribed polygon at approximation scale 1.
            EXPECT_GT(area, 0.9 * M_PI * 9.0) << c.cap;
            EXPECT_LE(area, M_PI * 9.0) << c.cap;
        } else {
            EXPECT_EQ(points, 0u) << c.cap;
        }
        // A lone move-to paints nothing, whatever the cap.
        gen.RemoveAll();
        gen.AddVertex(10, 20, 1);
        gen.Rewind();
        EXPECT_TRUE(Drain(gen).empty()) << c.cap;
        // A sub-path of two points is stroked as before.
        gen.RemoveAll();
        gen.AddVertex(0, 0, 1);
        gen.AddVertex(50, 0, 2);
        gen.Rewind();
        agg::vcgen_stroke ref;
        ref.width(6.0);
        ref.line_cap(agg::line_cap_e(c.cap));
        ref.add_vertex(0, 0, 1);
        ref.add_vertex(50, 0, 2);
        ref.rewind(0);
        ExpectSame(Drain(gen), DrainAgg(ref));
    }
}

// A round cap on a line millions of pixels wide does not ask for millions of
// arc steps; a width that is not a number outlines nothing finite.
TEST(AggStrokeGenerator, HugeAndInvalidWidthsStayBounded)
{
    struct Case { double width; size_t max_vertices; };
    // Two round caps and a round join: about 2.5 arcs of at most ~800 steps
    // (unbounded: 7,800 steps for the first width, 7.8 million for the second).
    const Case cases[] = {{2e6, 4000}, {1e12, 4000}, {1e300, 4000}};
    for (const Case& c : cases) {
        AggStroke params;
        params.SetWidth(c.width);
        params.m_line_cap = AggStroke::e_round_cap;
        params.m_line_join = AggStroke::e_round_join;
        AggStrokeGenerator gen;
        gen.SetParams(params);
        gen.AddVertex(0, 0, 1);
        gen.AddVertex(100, 0, 2);
        gen.AddVertex(100, 100, 2);
        gen.Rewind();
        std::vector<Vtx> out = Drain(gen, 100000);
        EXPECT_GT(out.size(), 4u) << c.width;
        EXPECT_LT(out.size(), c.max_vertices) << c.width;
    }
    AggStroke nan_width;
    nan_width.SetWidth(std::numeric_limits<double>::quiet_NaN());
    nan_width.m_line_cap = AggStroke::e_round_cap;
    AggStrokeGenerator gen;
    gen.SetParams(nan_width);
    gen.AddVertex(0, 0, 1);
    gen.AddVertex(100, 0, 2);
    gen.Rewind();
    for (const Vtx& v : Drain(gen, 100000)) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

TEST(AggDashGenerator, KeepsAtMostThirtyTwoValues)
{
    AggDashGenerator gen;
    for (int i = 1; i <= 20; ++i) gen.AddDash(i, 0.5);
    EXPECT_EQ(gen.GetDashCount(), 32u);
    // Pairs 1 .. 16: on 1 + ... + 16, off 16 x 0.5.
    EXPECT_DOUBLE_EQ(gen.GetPeriod(), 136 + 8);
    EXPECT_EQ(gen.GetDashValue(30), 16);
    EXPECT_EQ(gen.GetDashValue(31), 0.5);
    EXPECT_EQ(gen.GetDashValue(32), 0);

    // The pattern in use is the first 16 pairs as well.
    gen.DashStart(0);
    gen.AddVertex(0, 0, 1);
    gen.AddVertex(1000, 0, 2);
    gen.Rewind();
    agg::vcgen_dash ref;
    for (int i = 1; i <= 16; ++i) ref.add_dash(i, 0.5);
    ref.dash_start(0);
    ref.add_vertex(0, 0, agg::path_cmd_move_to);
    ref.add_vertex(1000, 0, agg::path_cmd_line_to);
    ref.rewind(0);
    ExpectSame(Drain(gen), DrainAgg(ref));

    gen.RemoveAllDashes();
    EXPECT_EQ(gen.GetDashCount(), 0u);
    EXPECT_EQ(gen.GetPeriod(), 0);
    gen.AddDash(2, 3);
    EXPECT_EQ(gen.GetDashCount(), 2u);
    EXPECT_EQ(gen.GetPeriod(), 5);
}

TEST(AggDashGenerator, DashesAlongALine)
{
    struct Case { double on, off, phase; std::vector<std::pair<double, double>> dashes; };
    const Case cases[] = {
        {3, 3, 0, {{0, 3}, {6, 9}, {12, 15}, {18, 20}}},
        {3, 3, 4, {{2, 5}, {8, 11}, {14, 17}}},
        // A phase of many periods lands where its remainder does.
        {3, 3, 6e12 + 4, {{2, 5}, {8, 11}, {14, 17}}},
        {3, 3, -4, {{2, 5}, {8, 11}, {14, 17}}},
        // Not a number: the pattern starts at its beginning.
        {3, 3, std::numeric_limits<double>::quiet_NaN(), {{0, 3}, {6, 9}, {12, 15}, {18, 20}}},
        {3, 3, std::numeric_limits<double>::infinity(), {{0, 3}, {6, 9}, {12, 15}, {18, 20}}},
    };
    for (const Case& c : cases) {
        AggDashGenerator gen;
        gen.AddDash(c.on, c.off);
        gen.DashStart(c.phase);
        gen.RemoveAll();
        gen.AddVertex(0, 0, 1);
        gen.AddVertex(20, 0, 2);
        gen.Rewind();
        auto got = Dashes(Drain(gen));
        ASSERT_EQ(got.size(), c.dashes.size()) << c.phase;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.dashes[i].first, 1e-9) << c.phase << " dash " << i;
            EXPECT_NEAR(got[i].second, c.dashes[i].second, 1e-9) << c.phase << " dash " << i;
        }
    }
}

// Points closer than 1e-8 to the previous one are merged before dashing
// (the reference generator merges only below 1e-14); points farther apart
// dash exactly as the reference generator dashes them.
TEST(AggDashGenerator, MergesPointsCloserThanTheMergeDistance)
{
    struct Case { std::vector<std::pair<double, double>> pts; bool closed; std::vector<std::pair<double, double>> same_as; };
    const Case cases[] = {
        {{{0, 0}, {5e-9, 0}, {20, 0}}, false, {{0, 0}, {20, 0}}},
        {{{0, 0}, {20, 0}, {20, 3e-9}}, false, {{0, 0}, {20, 3e-9}}},
        {{{0, 0}, {20, 0}, {20, 20}, {4e-9, 0}}, true, {{0, 0}, {20, 0}, {20, 20}}},
    };
    for (const Case& c : cases) {
        auto run_ours = [](const std::vector<std::pair<double, double>>& pts, bool closed) {
            AggDashGenerator gen;
            gen.AddDash(3, 2);
            gen.DashStart(0);
            for (size_t i = 0; i < pts.size(); ++i) gen.AddVertex(pts[i].first, pts[i].second, i ? 2 : 1);
            if (closed) gen.AddVertex(0, 0, 0x4F);
            gen.Rewind();
            return Drain(gen);
        };
        agg::vcgen_dash ref;
        ref.add_dash(3, 2);
        ref.dash_start(0);
        for (size_t i = 0; i < c.same_as.size(); ++i)
            ref.add_vertex(c.same_as[i].first, c.same_as[i].second, i ? agg::path_cmd_line_to : agg::path_cmd_move_to);
        if (c.closed) ref.add_vertex(0, 0, agg::path_cmd_end_poly | agg::path_flags_close);
        ref.rewind(0);
        ExpectSame(run_ours(c.pts, c.closed), DrainAgg(ref));
    }
}

}  // namespace agg_stroke_test

namespace agg_stroke_test {

// Values the walk cannot end on give nothing; tiny dashes along a long path
// end at the per-path limit. Each run is drained with a cap far above the
// limit, which a walk that never ends reaches.
TEST(AggDashGenerator, UnwalkableValuesAndTinyDashesStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* what; std::vector<double> values; double length; size_t at_most; };
    const size_t limit = AggDashGenerator::kMaxPiecesPerPath;
    const Case cases[] = {
        {"all zero", {0, 0}, 100, 0},
        {"negative on", {-1, 0.5}, 100, 0},
        {"negative outweighs", {1, -2}, 100, 0},
        {"not a number", {nan, 1}, 100, 0},
        {"infinite gap", {1, inf}, 100, 0},
        {"tiny dashes over a long line", {1e-6, 1e-6}, 1e6, limit + 1},
        {"zero dashes, tiny gaps", {0, 1e-7, 0, 1e-7}, 1e6, limit + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AggDashGenerator gen;
        for (size_t i = 0; i + 1 < c.values.size(); i += 2) gen.AddDash(c.values[i], c.values[i + 1]);
        EXPECT_EQ(gen.IsUsable(), c.at_most > 0);
        gen.DashStart(0.5);
        size_t total = 0;
        // Several sub-paths of one path share the limit.
        for (int sub = 0; sub < 3; ++sub) {
            gen.RemoveAll();
            gen.AddVertex(0, sub, 1);
            gen.AddVertex(c.length, sub, 2);
            gen.Rewind();
            total += Drain(gen, 4 * limit).size();
        }
        EXPECT_LE(total, c.at_most ? limit + 3 : 0);
        if (c.at_most) EXPECT_GE(total, limit);
        // A new path starts the count again.
        gen.DashStart(0);
        gen.RemoveAll();
        gen.AddVertex(0, 0, 1);
        gen.AddVertex(1, 0, 2);
        gen.Rewind();
        EXPECT_EQ(Drain(gen, 4 * limit).empty(), c.at_most == 0);
    }
}

// No walk gets past WalkBound along a sub-path: its pieces run out first,
// whatever the values and phase, with many vertices, and where rounding in
// a segment far longer than the dashes makes every step walk more than its
// dash (a step of 1e-4 or 7e-5 from 1e12 walks 1.2e-4).
TEST(AggDashGenerator, WalksStopWithinTheWalkBound)
{
    struct Case { const char* what; std::vector<double> values; double phase; std::vector<double> xs; };
    std::vector<double> many;
    for (int i = 0; i <= 100000; ++i) many.push_back(100.0 * i);
    const Case cases[] = {
        {"6 3 along one line", {6, 3}, 0, {0, 1e9}},
        {"zero dashes, tiny gaps, a phase", {0, 1e-3, 0, 2e-3}, 5e-4, {0, 1e9}},
        {"dashes rounded up in a 1e12 segment", {1e-4, 1e-4}, 0, {0, 1e12}},
        {"dashes just above half the rounding", {7e-5, 7e-5}, 0, {0, 1e12}},
        {"a vertex every 100", {2, 1}, 0, many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AggDashGenerator gen;
        for (size_t i = 0; i + 1 < c.values.size(); i += 2) gen.AddDash(c.values[i], c.values[i + 1]);
        gen.DashStart(c.phase);
        ASSERT_LT(gen.WalkBound(), c.xs.back());
        gen.RemoveAll();
        for (size_t i = 0; i < c.xs.size(); ++i) gen.AddVertex(c.xs[i], 0, i ? 2 : 1);
        gen.Rewind();
        const std::vector<Vtx> out = Drain(gen, 4 * AggDashGenerator::kMaxPiecesPerPath);
        EXPECT_GE(out.size(), AggDashGenerator::kMaxPiecesPerPath);
        double farthest = 0;
        for (const Vtx& v : out) farthest = std::max(farthest, v.x);
        EXPECT_LT(farthest, gen.WalkBound());
    }
    AggDashGenerator unusable;
    unusable.AddDash(0, 0);
    EXPECT_EQ(unusable.WalkBound(), 0.0);
}

}  // namespace agg_stroke_test

namespace agg_stroke_test {

// The dot of a zero-length segment with round caps, line width 2: two caps
// of 5 points around a segment 2e-8 long, then the clockwise end-poly; a
// one-point sub-path that is closed gets the same tiny segment with caps.
TEST(AggStrokeGenerator, DotsAndTinySegments)
{
    AggStroke params;
    params.SetWidth(2);
    params.m_line_cap = AggStroke::e_round_cap;
    AggStrokeGenerator gen;
    gen.SetParams(params);
    gen.AddVertex(5, 5, 1);
    gen.AddVertex(5, 5, 2);
    gen.Rewind();
    std::vector<Vtx> out = Drain(gen);
    double x, y;
    EXPECT_EQ(gen.Vertex(&x, &y), 0u);  // the outline was handed out
    ASSERT_EQ(out.size(), 10u + 1);
    EXPECT_EQ(out[0].cmd, 1u);
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(out[i].cmd, 2u);
    EXPECT_EQ(out[10].cmd, 0x6Fu);

    params.m_line_cap = AggStroke::e_butt_cap;
    gen.SetParams(params);
    gen.RemoveAll();
    gen.AddVertex(5, 5, 1);
    gen.AddVertex(5, 5, 2);
    gen.Rewind();
    EXPECT_TRUE(Drain(gen).empty());

    // Move-to and a closing end-poly: four butt points around a 2e-8 segment.
    gen.RemoveAll();
    gen.AddVertex(5, 5, 1);
    gen.AddVertex(0, 0, 0x4F);
    gen.Rewind();
    out = Drain(gen);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[4].cmd, 0x6Fu);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(std::hypot(out[i].x - 5, out[i].y - 5), 1, 1e-7);

    // Triangle caps: three points, the middle one half a width beyond the end.
    params.m_line_cap = AggStroke::e_triangle_cap;
    gen.SetParams(params);
    gen.RemoveAll();
    gen.AddVertex(0, 0, 1);
    gen.AddVertex(10, 0, 2);
    gen.Rewind();
    out = Drain(gen);
    ASSERT_EQ(out.size(), 7u);
    EXPECT_DOUBLE_EQ(out[1].x, -1);
    EXPECT_DOUBLE_EQ(out[1].y, 0);
    EXPECT_DOUBLE_EQ(out[4].x, 11);
}

// Widths of 0, not a number or 1e30 and miter limits below 1 or not a
// number give finite outlines of bounded size that stay near the path.
TEST(AggStrokeGenerator, DegenerateParametersStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double width, miter; int32_t join, cap; double reach; };
    const Case cases[] = {
        {0, 4, AggStroke::e_round_join, AggStroke::e_round_cap, 1e-9},
        {nan, 4, AggStroke::e_round_join, AggStroke::e_round_cap, 1e-9},
        {1e30, 4, AggStroke::e_round_join, AggStroke::e_round_cap, 1e30 * 4},
        {2, 0.5, AggStroke::e_miter_join, AggStroke::e_butt_cap, 2},
        {2, 0, AggStroke::e_miter_join, AggStroke::e_square_cap, 2},
        {2, -3, AggStroke::e_miter_join, AggStroke::e_butt_cap, 2},
        {2, nan, AggStroke::e_miter_join, AggStroke::e_butt_cap, 2},
        {2, 0.5, AggStroke::e_miter_join_round, AggStroke::e_butt_cap, 2},
    };
    // A zig-zag with nearly straight and sharp turns.
    const double path[][2] = {{0, 0}, {50, 0.001}, {100, 0}, {100.5, 40}, {101, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " miter " << c.miter << " join " << c.join);
        AggStroke params;
        params.SetWidth(c.width);
        params.m_miter_limit = c.miter;
        params.m_line_join = c.join;
        params.m_line_cap = c.cap;
        AggStrokeGenerator gen;
        gen.SetParams(params);
        for (bool closed : {false, true}) {
            gen.RemoveAll();
            for (size_t i = 0; i < 5; ++i) gen.AddVertex(path[i][0], path[i][1], i ? 2 : 1);
            if (closed) gen.AddVertex(0, 0, 0x4F);
            gen.Rewind();
            const std::vector<Vtx> out = Drain(gen, 100000);
            EXPECT_LT(out.size(), 20000u);
            for (const Vtx& v : out) {
                if (v.cmd < 1 || v.cmd > 14) continue;
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
                // Every point lies within reach of the path.
                double near = 1e300;
                for (size_t i = 0; i < 5; ++i) {
                    const double* p = path[i];
                    const double* q = path[(i + 1) % 5];
                    const double ux = q[0] - p[0], uy = q[1] - p[1];
                    double t = ((v.x - p[0]) * ux + (v.y - p[1]) * uy) / (ux * ux + uy * uy);
                    t = std::max(0.0, std::min(1.0, t));
                    near = std::min(near, std::hypot(v.x - p[0] - t * ux, v.y - p[1] - t * uy));
                }
                EXPECT_LE(near, c.reach + 1e-6);
            }
        }
    }
}

}  // namespace agg_stroke_test
