#include "PDF/Render/PDFAGG/AggRasterizer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggCurves.h"
#include "PDF/Render/PDFAGG/AggPathSources.h"
#include "PDF/Render/PDFAGG/AggRenderState.h"
#include "CellsTestSupport.h"

using kzr::Common::Matrix2D;
using kzr::PDF::AggCurveSource;
using kzr::PDF::AggPathStorage;
using kzr::PDF::AggRasterizer;
using kzr::PDF::AggRenderState;
using kzr::PDF::AggScanlineP8;
using kzr::PDF::AggStrokeSource;
using kzr::PDF::AlphaBitmapScanlines;
using kzr::PDF::iAggVertexGenerator;
namespace AggCmd = kzr::PDF::AggCmd;
using namespace kzr_cells_test;

namespace ras_test {

const Contour kTriangle = {{2.3, 1.7}, {20.6, 5.2}, {8.1, 17.9}};

std::vector<SpanRec> Coverage(const Shape& shape)
{
    AggRasterizer ras;
    FeedOurs(ras, shape);
    return SweepOurs(ras);
}

// Hands the polyline back unchanged: the stroke feed's machine on its own.
class EchoGenerator : public iAggVertexGenerator
{
public:
    void RemoveAll() override
    {
        m_v.clear();
        ++removes;
    }
    void AddVertex(double x, double y, unsigned cmd) override { m_v.push_back({x, y, cmd}); }
    void Rewind(unsigned) override { m_at = 0; }
    unsigned Vertex(double* x, double* y) override
    {
        if (m_at >= m_v.size()) return AggCmd::kStop;
        const V& v = m_v[m_at++];
        *x = v.x;
        *y = v.y;
        return v.cmd;
    }
    int removes = 0;

private:
    struct V { double x, y; unsigned cmd; };
    std::vector<V> m_v;
    size_t m_at = 0;
};

// Records what a sweep into a storage does.
struct RecordingStorage
{
    int removes = 0;
    std::vector<SpanRec> rows;
    void RemoveAll() { ++removes; rows.clear(); }
    void Render(const AggScanlineP8& sl) { CollectRow(sl, rows); }
};

}  // namespace ras_test

using namespace ras_test;

TEST(AggRasterizer, StatusFollowsThePath)
{
    AggRasterizer ras;
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kInitial);
    ras.ClosePolygon();
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kInitial);
    ras.MoveTo(1, 1);
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kMoveTo);
    ras.ClosePolygon();  // nothing to close yet
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kMoveTo);
    ras.LineTo(5, 1);
    ras.LineTo(5, 5);
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kLineTo);
    ras.ClosePolygon();
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kClosed);
    ras.MoveTo(7, 7);
    ras.LineTo(9, 9);
    ras.Reset();
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kInitial);
    EXPECT_EQ(ras.Cells().TotalCells(), 0u);
}

TEST(AggRasterizer, AddVertexCommands)
{
    struct Case { unsigned cmd; int32_t status_from_line_to; } cases[] = {
        {AggCmd::kEndPoly | AggCmd::kFlagClose, AggRasterizer::kClosed},
        {AggCmd::kEndPoly | AggCmd::kFlagClose | AggCmd::kFlagCCW, AggRasterizer::kClosed},
        {AggCmd::kEndPoly | AggCmd::kFlagClose | AggCmd::kFlagCW, AggRasterizer::kClosed},
        {AggCmd::kEndPoly, AggRasterizer::kLineTo},             // end-poly without close
        {0x8F | AggCmd::kFlagClose, AggRasterizer::kLineTo},    // other flag bits: not a close
        {AggCmd::kStop, AggRasterizer::kLineTo},
        {14, AggRasterizer::kLineTo},                           // a vertex: line-to
        {AggCmd::kCurve4, AggRasterizer::kLineTo},
    };
    for (const Case& c : cases) {
        AggRasterizer ras;
        ras.AddVertex(AggCmd::kMoveTo, 1, 1);
        EXPECT_EQ(ras.GetStatus(), AggRasterizer::kMoveTo);
        ras.AddVertex(AggCmd::kLineTo, 9, 1);
        ras.AddVertex(AggCmd::kLineTo, 9, 9);
        ras.AddVertex(c.cmd, 0, 0);
        EXPECT_EQ(ras.GetStatus(), c.status_from_line_to) << c.cmd;
    }
    // A close right after a move-to is ignored.
    AggRasterizer ras;
    ras.AddVertex(AggCmd::kMoveTo, 1, 1);
    ras.AddVertex(AggCmd::kEndPoly | AggCmd::kFlagClose, 0, 0);
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kMoveTo);
}

// The straight-segment path feed, with auto-close off so that only the
// feed's own closing counts.
TEST(AggRasterizer, AddPathDataClosesAndSkipsAsTheOperatorsSay)
{
    const Pt a{2.3, 1.7}, b{20.6, 5.2}, c{8.1, 17.9}, d{30.2, 30.1}, e{44.4, 31.5}, f{35.5, 44.2};
    struct Case
    {
        const char* what;
        std::vector<uint8_t> ops;
        std::vector<Pt> pts;
        Shape want;
        int32_t status;
    } cases[] = {
        {"1 2 2: closed at the end", {1, 2, 2}, {a, b, c}, {{a, b, c}}, AggRasterizer::kClosed},
        {"1 2 2 6: closed once", {1, 2, 2, 6}, {a, b, c}, {{a, b, c}}, AggRasterizer::kClosed},
        {"1 2 2 1 2 2: the first closed before the second move-to",
         {1, 2, 2, 1, 2, 2},
         {a, b, c, d, e, f},
         {{a, b, c}, {d, e, f}},
         AggRasterizer::kClosed},
        {"7 takes one point each", {1, 7, 7, 2, 2}, {a, d, e, b, c}, {{a, b, c}}, AggRasterizer::kClosed},
        {"a move-to after 7 closes", {1, 2, 2, 7, 1, 2, 2}, {a, b, c, f, d, e, f}, {{a, b, c}, {d, e, f}},
         AggRasterizer::kClosed},
        {"3 and 5 take no point", {1, 3, 2, 5, 2}, {a, b, c}, {{a, b, c}}, AggRasterizer::kClosed},
        {"points running short end the walk", {1, 2, 2, 2, 2}, {a, b, c}, {{a, b, c}}, AggRasterizer::kClosed},
        {"a lone move-to", {1}, {a}, {}, AggRasterizer::kMoveTo},
        {"empty", {}, {}, {}, AggRasterizer::kInitial},
    };
    for (const Case& k : cases) {
        std::vector<double> coords;
        for (const Pt& p : k.pts) coords.insert(coords.end(), {p.x, p.y});
        AggRasterizer ras;
        ras.SetAutoClose(false);
        ras.AddPathData(k.ops.data(), uint32_t(k.ops.size()), coords.data(), uint32_t(coords.size()));
        EXPECT_EQ(ras.GetStatus(), k.status) << k.what;
        EXPECT_EQ(SweepOurs(ras), Coverage(k.want)) << k.what;
    }
    // Null arrays are empty data.
    AggRasterizer ras;
    ras.AddPathData(nullptr, 5, nullptr, 8);
    EXPECT_EQ(ras.GetStatus(), AggRasterizer::kInitial);
}

TEST(AggRasterizer, EmptyRasteriserHasNoRows)
{
    AggRasterizer ras;
    EXPECT_FALSE(ras.RewindScanlines());
    AggScanlineP8 sl;
    EXPECT_FALSE(ras.SweepScanline(sl));
    RecordingStorage storage;
    storage.rows.push_back({1, 2, 3, {4, 5, 6}});
    ras.RenderToStorage(sl, storage);
    EXPECT_EQ(storage.removes, 0) << "no cells: the storage is not touched";
    EXPECT_EQ(storage.rows.size(), 1u);
}

TEST(AggRasterizer, RenderToStorageEmptiesThenAddsEveryRow)
{
    AggRasterizer ras;
    FeedOurs(ras, {kTriangle});
    const std::vector<SpanRec> want = Coverage({kTriangle});
    RecordingStorage storage;
    storage.rows.push_back({1, 2, 3, {4, 5, 6}});
    AggScanlineP8 sl;
    ras.RenderToStorage(sl, storage);
    EXPECT_EQ(storage.removes, 1);
    EXPECT_EQ(storage.rows, want);
}

// A move-to on a sorted rasteriser starts a new shape but keeps the clip
// box, the fill rule and the gamma table.
TEST(AggRasterizer, MoveToOnASortedRasteriserStartsAfresh)
{
    const Contour second = {{-5, 3}, {40, 3}, {40, 9}, {-5, 9}};
    auto setup = [](AggRasterizer& r) {
        r.ClipBox(0, 0, 30, 30);
        r.SetFillRule(AggRasterizer::kEvenOdd);
        r.SetGamma(2.0);
    };
    AggRasterizer ras;
    setup(ras);
    FeedOurs(ras, {kTriangle, kTriangle});
    ASSERT_FALSE(SweepOurs(ras).empty());
    ASSERT_TRUE(ras.Cells().Sorted());
    FeedOurs(ras, {second});
    AggRasterizer fresh;
    setup(fresh);
    FeedOurs(fresh, {second});
    EXPECT_EQ(SweepOurs(ras), SweepOurs(fresh));
    EXPECT_EQ(ras.Clipper().X2(), 30);
    EXPECT_EQ(ras.GetFillRule(), AggRasterizer::kEvenOdd);
}

TEST(AggRasterizer, SweepSkipsRowsWithoutCoverage)
{
    const std::vector<SpanRec> rows =
        Coverage({{{1, 2}, {5, 2}, {5, 4}, {1, 4}}, {{1, 10}, {5, 10}, {5, 12}, {1, 12}}});
    std::vector<int> ys;
    for (const SpanRec& s : rows) ys.push_back(s.y);
    EXPECT_EQ(ys, (std::vector<int>{2, 3, 10, 11}));
}

// A row: a boundary cell, a solid run between, a boundary cell.
TEST(AggRasterizer, RunsBetweenCellsBecomeSolidSpans)
{
    const std::vector<SpanRec> rows = Coverage({{{2.5, 0}, {9.5, 0}, {9.5, 1}, {2.5, 1}}});
    const std::vector<SpanRec> want = {{0, 2, 1, {128}}, {0, 3, -6, {255}}, {0, 9, 1, {128}}};
    EXPECT_EQ(rows, want);
}

TEST(AggRasterizer, FillRulesOnDoubleCover)
{
    const Contour sq = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
    for (int rule : {AggRasterizer::kNonZero, AggRasterizer::kEvenOdd}) {
        AggRasterizer ras;
        ras.SetFillRule(rule);
        FeedOurs(ras, {sq, sq});
        const PixelMap px = Pixels(SweepOurs(ras));
        if (rule == AggRasterizer::kNonZero) {
            EXPECT_EQ(px.size(), 9u);
            EXPECT_EQ(px.at({2, 2}), 255);
        } else {
            EXPECT_TRUE(px.empty()) << "cover 512 is outside with even-odd";
        }
    }
}

TEST(AggRasterizer, AlphaOfAccumulatedValues)
{
    struct Case { int rule; int64_t v; unsigned alpha; } cases[] = {
        {AggRasterizer::kNonZero, 0, 0},     {AggRasterizer::kNonZero, 128, 128},
        {AggRasterizer::kNonZero, 255, 255}, {AggRasterizer::kNonZero, 300, 255},
        {AggRasterizer::kNonZero, -100, 100}, {AggRasterizer::kNonZero, int64_t(1) << 40, 255},
        {AggRasterizer::kEvenOdd, 256, 255}, {AggRasterizer::kEvenOdd, 257, 255},
        {AggRasterizer::kEvenOdd, 384, 128}, {AggRasterizer::kEvenOdd, 600, 88},
        {AggRasterizer::kEvenOdd, 512, 0},   {AggRasterizer::kEvenOdd, -384, 128},
    };
    for (const Case& c : cases) {
        AggRasterizer ras;
        ras.SetFillRule(c.rule);
        EXPECT_EQ(ras.Alpha(c.v * 512), c.alpha) << c.rule << " " << c.v;
    }
}

TEST(AggRasterizer, GammaTableShapesTheCoverage)
{
    AggRasterizer ras;
    ras.SetGamma(2.0);
    const int32_t* g = ras.GammaTable();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(g[i], int32_t(std::lround(255 * std::pow(i / 255.0, 2.0)))) << i;
    ras.MoveTo(2.5, 0);
    ras.LineTo(9.5, 0);
    ras.LineTo(9.5, 1);
    ras.LineTo(2.5, 1);
    const std::vector<SpanRec> rows = SweepOurs(ras);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].covers[0], g[128]);

    AggRasterizer tiny;
    tiny.SetGamma(kNaN);  // as the smallest power: all but 0 at full cover
    EXPECT_EQ(tiny.GammaTable()[0], 0);
    EXPECT_EQ(tiny.GammaTable()[1], 255);
    int32_t wild[256];
    for (int i = 0; i < 256; ++i) wild[i] = i * 7 - 300;
    tiny.SetGammaTable(wild);
    EXPECT_EQ(tiny.GammaTable()[0], 0);
    EXPECT_EQ(tiny.GammaTable()[255], 255);
    EXPECT_EQ(tiny.GammaTable()[50], 50);
}

// The sweep makes a scanline that is too small wide enough itself.
TEST(AggRasterizer, SweepWidensAShortScanline)
{
    AggRasterizer ras;
    FeedOurs(ras, {{{0.5, 0.5}, {300.5, 0.5}, {300.5, 2.5}, {0.5, 2.5}}});
    ASSERT_TRUE(ras.RewindScanlines());
    AggScanlineP8 sl;  // never reset: room for one pixel
    int rows = 0;
    while (ras.SweepScanline(sl)) ++rows;
    EXPECT_EQ(rows, 3);
    EXPECT_GE(sl.Capacity(), 303u);
}

// Coordinates a page can hold: whatever they are, every span stays inside
// the clip box and nothing overflows.
TEST(AggRasterizer, HostileCoordinatesStayInsideTheBox)
{
    const double vals[] = {kNaN, kInf, -kInf, 1e300, -1e300, DBL_MAX, -DBL_MAX, 1e-310, 5e15, -3e9, 50.5};
    int n = 0;
    for (double v : vals)
        for (double w : vals) {
            AggRasterizer ras;
            ras.ClipBox(10, 20, 110, 70);
            ras.SetFillRule(n++ % 2);
            FeedOurs(ras, {{{v, 30}, {60, w}, {w, v}, {40.5, 50.5}}, {{v, w}, {w, v}, {90, 60}}});
            for (const SpanRec& s : SweepOurs(ras)) {
                const int len = s.len < 0 ? -s.len : s.len;
                ASSERT_GE(s.x, 10) << v << " " << w;
                ASSERT_LE(s.x + len, 110) << v << " " << w;
                ASSERT_GE(s.y, 20);
                ASSERT_LT(s.y, 70);
                for (int c : s.covers) ASSERT_LE(c, 255);
            }
        }
    // NaN counts as 0.
    EXPECT_EQ(Coverage({{{kNaN, 1.5}, {20.5, kNaN}, {20.5, 9.5}}}), Coverage({{{0, 1.5}, {20.5, 0}, {20.5, 9.5}}}));
}

// Windings beyond what 32 bits hold after the shift: the sweep sums in 64
// bits, so the non-zero rule still gives full cover and even-odd parity.
TEST(AggRasterizer, DeepWindingsDoNotOverflow)
{
    const Contour sq = {{1.5, 1.5}, {4.5, 1.5}, {4.5, 4.5}, {1.5, 4.5}};
    for (int copies : {20000, 20001}) {
        for (int rule : {AggRasterizer::kNonZero, AggRasterizer::kEvenOdd}) {
            AggRasterizer ras;
            ras.SetFillRule(rule);
            for (int i = 0; i < copies; ++i) FeedOurs(ras, {sq});
            const PixelMap px = Pixels(SweepOurs(ras));
            const int inner = px.count({3, 3}) ? px.at({3, 3}) : 0;
            if (rule == AggRasterizer::kNonZero || copies % 2)
                EXPECT_EQ(inner, 255) << copies << " rule " << rule;
            else
                EXPECT_EQ(inner, 0) << copies << " rule " << rule;
        }
    }
    // Many segments piled into one cell wrap its area instead of overflowing.
    AggRasterizer ras;
    ras.MoveTo(5.1, 5.1);
    for (int i = 0; i < 200000; ++i) {
        ras.LineTo(5.1, 5.9);
        ras.LineTo(5.9, 5.1);
    }
    for (const SpanRec& s : SweepOurs(ras))
        for (int c : s.covers) EXPECT_LE(c, 255);
}

TEST(AggPathStorage, VerticesInOrderThenStop)
{
    AggPathStorage path;
    for (int i = 0; i < 600; ++i) path.AddVertex(i, -i, i % 3 == 0 ? AggCmd::kMoveTo : AggCmd::kLineTo);
    path.ClosePolygon();
    EXPECT_EQ(path.TotalVertices(), 601u);
    path.Rewind(0);
    double x, y;
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(path.Vertex(&x, &y), i % 3 == 0 ? AggCmd::kMoveTo : AggCmd::kLineTo);
        ASSERT_EQ(x, i);
        ASSERT_EQ(y, -i);
    }
    EXPECT_EQ(path.Vertex(&x, &y), AggCmd::kEndPoly | AggCmd::kFlagClose);
    EXPECT_EQ(path.Vertex(&x, &y), AggCmd::kStop);
    EXPECT_EQ(path.Vertex(&x, &y), AggCmd::kStop) << "keeps giving stop";
    path.Rewind(599);
    EXPECT_EQ(path.Vertex(&x, &y), AggCmd::kLineTo);
    EXPECT_EQ(x, 599);
    path.Rewind(5000);
    EXPECT_EQ(path.Vertex(&x, &y), AggCmd::kStop);
}

// The curve feed: vertices through the matrix, curves flattened by either
// approximator onto the curve, ending on its end point.
TEST(AggCurveSource, FlattensCurvesThroughTheMatrix)
{
    AggPathStorage path;
    path.MoveTo(0, 0);
    path.Curve3(50, 100, 100, 0);
    path.Curve4(120, 50, 180, -50, 200, 0);
    path.LineTo(200, 30);
    path.ClosePolygon();
    const Matrix2D m(2, 0, 0, 3, 10, 20);
    for (bool subdivide : {false, true}) {
        AggCurveSource src(path, m);
        src.SetSubdivideQuadratic(subdivide);
        src.SetSubdivideCubic(subdivide);
        src.Rewind(0);
        std::vector<std::pair<unsigned, Pt>> v;
        double x, y;
        unsigned cmd;
        while ((cmd = src.Vertex(&x, &y)) != AggCmd::kStop) v.push_back({cmd, {x, y}});
        ASSERT_GE(v.size(), 10u);
        EXPECT_EQ(v.front().first, AggCmd::kMoveTo);
        EXPECT_EQ(v.front().second.x, 10);
        EXPECT_EQ(v.front().second.y, 20);
        EXPECT_EQ(v.back().first, AggCmd::kEndPoly | AggCmd::kFlagClose);
        bool saw_quad_end = false;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            EXPECT_EQ(v[i].first, AggCmd::kLineTo);
            const double px = (v[i].second.x - 10) / 2, py = (v[i].second.y - 20) / 3;
            if (px <= 100 && !saw_quad_end) {
                // On the quadratic: x = 100 t, y = 200 t (1 - t).
                const double t = px / 100;
                EXPECT_NEAR(py, 200 * t * (1 - t), 0.2) << "subdivide " << subdivide;
                saw_quad_end = px == 100;
            }
        }
        EXPECT_TRUE(saw_quad_end);
        EXPECT_EQ(v[v.size() - 2].second.x, 410);
        EXPECT_EQ(v[v.size() - 2].second.y, 110);

        AggRasterizer ras;
        ras.AddCurvePath(src);
        EXPECT_FALSE(SweepOurs(ras).empty());
    }
}

// Curves of hostile size, by either method: a curve gives at most
// kCurveStepLimit + 1 points, one the approximator drops (too many steps,
// a coordinate that is not a finite number, also after the matrix) gives
// none and the path goes on from the point before it; the clipped cells stay
// few and inside the box, and the rest of the path is still drawn.
TEST(AggCurveSource, HostileCurvesAreBounded)
{
    struct Case
    {
        const char* what;
        Matrix2D mtx;
        double c1x, c1y, c2x, c2y;  // the cubic's controls
        double qx, qy;              // the quadratic's control
        size_t max_inc, max_div;    // curve points allowed
    };
    const size_t kLimit = size_t(kzr::PDF::kCurveStepLimit);
    const Case cases[] = {
        {"controls at 1e300", Matrix2D(), 1e300, 1e300, -1e300, 1e300, 1e300, -1e300, 2 * kLimit, 2 * kLimit},
        {"controls that are not numbers", Matrix2D(), kNaN, 5, 7, kInf, -kInf, kNaN, 0, 0},
        {"controls beyond double range after the matrix", Matrix2D(1e300, 0, 0, 1e300, 0, 0), 1e10, 1e10, -1e10, 3,
         1e20, 0, 0, 0},
        {"a curve of a million pixels", Matrix2D(), 4e6, 50, -4e6, 50, 2e6, 80, 2 * kLimit, 2 * kLimit},
    };
    for (const Case& c : cases) {
        AggPathStorage path;
        path.MoveTo(0, 0);
        path.Curve4(c.c1x, c.c1y, c.c2x, c.c2y, 0.05, 0.05);
        path.Curve3(c.qx, c.qy, 0.1, 0.1);
        path.LineTo(0.6, 0.6);
        path.LineTo(0, 0.6);
        path.ClosePolygon();
        for (bool subdivide : {false, true}) {
            AggCurveSource src(path, c.mtx);
            src.SetSubdivideQuadratic(subdivide);
            src.SetSubdivideCubic(subdivide);
            src.Rewind(0);
            double x, y;
            size_t n = 0;
            unsigned cmd;
            while ((cmd = src.Vertex(&x, &y)) != AggCmd::kStop) ++n;
            // The move-to, the two line-tos and the close come on top.
            EXPECT_LE(n, (subdivide ? c.max_div : c.max_inc) + 4) << c.what << ", subdivide " << subdivide;
            EXPECT_GE(n, 4u) << c.what;

            AggRasterizer ras;
            ras.ClipBox(0, 0, 100, 100);
            ras.AddCurvePath(src);
            const std::vector<SpanRec> spans = SweepOurs(ras);
            EXPECT_LE(ras.Cells().TotalCells(), 5000u) << c.what << ", subdivide " << subdivide;
            ASSERT_FALSE(spans.empty()) << c.what;
            for (const SpanRec& s : spans) {
                EXPECT_GE(s.x, 0) << c.what;
                EXPECT_LE(s.x + s.len, 101) << c.what;
                EXPECT_GE(s.y, 0) << c.what;
                EXPECT_LE(s.y, 100) << c.what;
            }
        }
    }
}

// The stroke feed's machine over a generator that changes nothing, with a
// matrix: the shape drawn is the source's, mapped.
TEST(AggStrokeSource, FeedsGeneratedContoursThroughTheMatrix)
{
    AggPathStorage path;
    for (const Contour& c : Shape{kTriangle, {{30, 30}, {40, 31}, {35, 44}}}) {
        path.MoveTo(c[0].x, c[0].y);
        for (size_t i = 1; i < c.size(); ++i) path.LineTo(c[i].x, c[i].y);
        path.ClosePolygon();
    }
    EchoGenerator gen;
    AggStrokeSource stroke(path, gen);
    AggRasterizer ras;
    ras.AddStrokePath(stroke, Matrix2D(1, 0, 0, 1, 5, 7));
    EXPECT_GE(gen.removes, 2) << "an accumulation per contour at least";
    Shape moved;
    for (const Contour& c : Shape{kTriangle, {{30, 30}, {40, 31}, {35, 44}}}) {
        Contour m;
        for (const Pt& p : c) m.push_back({p.x + 5, p.y + 7});
        moved.push_back(m);
    }
    EXPECT_EQ(SweepOurs(ras), Coverage(moved));

    // An empty source gives nothing.
    AggPathStorage empty;
    AggStrokeSource none(empty, gen);
    AggRasterizer r2;
    r2.AddStrokePath(none, Matrix2D());
    EXPECT_FALSE(r2.RewindScanlines());
}

TEST(AlphaBitmapScanlines, RowsOfTheBitmap)
{
    const uint8_t bits[] = {0, 10, 255, 7, 8, 9};
    AlphaBitmapScanlines rows(bits, 3, 2, 100, -5);
    AggScanlineP8 sl;
    std::vector<SpanRec> got;
    while (rows.NextScanline(sl)) CollectRow(sl, got);
    const std::vector<SpanRec> want = {{-5, 100, 3, {0, 10, 255}}, {-4, 100, 3, {7, 8, 9}}};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(rows.NextScanline(sl));

    AlphaBitmapScanlines narrow(bits, 0, 2, 0, 0);
    ASSERT_TRUE(narrow.NextScanline(sl));
    EXPECT_EQ(sl.num_spans(), 0u);

    EXPECT_THROW(AlphaBitmapScanlines(bits, 10, 1, INT32_MAX - 5, 0), kzr::Common::Exception);
    EXPECT_THROW(AlphaBitmapScanlines(bits, 1, 10, 0, INT32_MAX - 2), kzr::Common::Exception);
    EXPECT_THROW(AlphaBitmapScanlines(nullptr, 4, 4, 0, 0), kzr::Common::Exception);
}

TEST(AggRenderState, ClipBoxGivesIntegerAndDoubleBoxes)
{
    AggRenderState st;
    st.SetClipBox(9.2, 3.7, 0.5, 20.1);  // x given the wrong way round
    EXPECT_EQ(st.X1(), 0);
    EXPECT_EQ(st.X2(), 10);
    EXPECT_EQ(st.Y1(), 3);
    EXPECT_EQ(st.Y2(), 21);
    for (AggRasterizer* r : {&st.ClipQuad(), &st.Slice(), &st.Band()}) {
        EXPECT_TRUE(r->Clipper().Clipping());
        EXPECT_EQ(r->Clipper().X1(), 0.5);
        EXPECT_EQ(r->Clipper().X2(), 9.2);
        EXPECT_EQ(r->Clipper().Y1(), 3.7);
    }
    for (AggScanlineP8* s : {&st.ResultRow(), &st.FootprintRow(), &st.BandRow(), &st.ClipRow()})
        EXPECT_GE(s->Capacity(), 13u);

    st.Slice().MoveTo(1, 4);
    st.Slice().LineTo(8, 4);
    st.Slice().LineTo(8, 9);
    st.Reset();
    EXPECT_EQ(st.Slice().GetStatus(), AggRasterizer::kInitial);
    EXPECT_EQ(st.Slice().Cells().TotalCells(), 0u);
    EXPECT_TRUE(st.Slice().Clipper().Clipping()) << "the box stays";

    AggRenderState wild;
    wild.SetClipBox(kNaN, -1e300, 1e6, 5);
    EXPECT_EQ(wild.X1(), 0);
    EXPECT_EQ(wild.Y1(), -((kzr::PDF::CellRasterizer::kMaxCoord >> 8) + 1));
    EXPECT_EQ(wild.X2(), 1000000);
}

// Curves flattened against the rasteriser's clip box: the work follows what
// the box can show, the pixels inside it do not change.
namespace curve_bound_test {


struct V
{
    unsigned cmd;
    double x, y;
};

std::vector<V> Vertices(AggCurveSource& src)
{
    std::vector<V> v;
    src.Rewind(0);
    double x = 0, y = 0;
    unsigned cmd;
    while ((cmd = src.Vertex(&x, &y)) != AggCmd::kStop) v.push_back({cmd, x, y});
    return v;
}

// A path of one move-to, one curve (4 points: cubic, 3: quadratic) and a
// line back to the start.
void OneCurve(AggPathStorage& path, const double* p, int n)
{
    path.MoveTo(p[0], p[1]);
    if (n == 4)
        path.Curve4(p[2], p[3], p[4], p[5], p[6], p[7]);
    else
        path.Curve3(p[2], p[3], p[4], p[5]);
    path.ClosePolygon();
}

// The rasteriser's coverage of the source's vertices, fed one by one
// (the visible box left out) into a rasteriser clipped to the box.
std::vector<SpanRec> UnboundedSweep(AggCurveSource& src, int32_t rule, double x1, double y1, double x2, double y2)
{
    src.ClearVisibleBox();
    AggRasterizer ras;
    ras.ClipBox(x1, y1, x2, y2);
    ras.SetFillRule(rule);
    for (const V& v : Vertices(src)) ras.AddVertex(v.cmd, v.x, v.y);
    return SweepOurs(ras);
}

std::vector<SpanRec> BoundedSweep(AggCurveSource& src, int32_t rule, double x1, double y1, double x2, double y2)
{
    AggRasterizer ras;
    ras.ClipBox(x1, y1, x2, y2);
    ras.SetFillRule(rule);
    ras.AddCurvePath(src);
    return SweepOurs(ras);
}

// Coverage of pixels 0..100 each way, row by row (a solid span gives its
// one cover to every pixel of it).
std::vector<int> Grid(const std::vector<SpanRec>& spans)
{
    std::vector<int> g(101 * 101, 0);
    for (const SpanRec& s : spans) {
        const int len = s.len < 0 ? -s.len : s.len;
        for (int k = 0; k < len; ++k) {
            const int x = s.x + k;
            if (x < 0 || x > 100 || s.y < 0 || s.y > 100) continue;
            g[size_t(s.y) * 101 + size_t(x)] = s.covers[s.len < 0 ? 0 : size_t(k)];
        }
    }
    return g;
}

// Box 0..100: which curves become their chord, which are flattened as
// before, and how many vertices a curve far larger than the box gives.
TEST(AggCurveBound, ChordOnlyOffTheBoxAndSegmentsBoundedByTheBox)
{
    struct Case
    {
        const char* what;
        double p[8];
        int n;
        // -1: the same vertices as without a box; else at most this many.
        int max_vertices;
    };
    const double big = 1e9;
    const Case cases[] = {
        {"cubic wholly left", {-50, 10, -300, 90, -250, -40, -20, 60}, 4, 3},
        {"cubic wholly right, looping", {150, 10, 400, 90, 120, 90, 300, 10}, 4, 3},
        {"cubic wholly above", {0, -30, 300, -80, -300, -90, 100, -20}, 4, 3},
        {"quadratic wholly below", {0, 130, 50, 400, 100, 150}, 3, 3},
        {"control polygon within the margin of the box", {-50, 10, -0.5, 90, -250, -40, -20, 60}, 4, -1},
        {"control point on the box, ends outside", {-50, 10, 0, 50, -250, -40, -20, 60}, 4, -1},
        {"ends outside on both sides, crossing the box", {-50, 50, 50, 40, 50, 60, 150, 50}, 4, -1},
        {"inside the box", {10, 10, 90, 10, 90, 90, 10, 90}, 4, -1},
        {"large but under the split size", {10, 10, 1500, 50, -1500, 50, 90, 90}, 4, -1},
        {"cubic of a billion pixels through the box", {10, 10, big, big, -big, big, 90, 90}, 4, 4000},
        {"quadratic of a billion pixels through the box", {10, 10, big, -big, 90, 90}, 3, 4000},
        {"control point not a number", {10, 10, NAN, 50, 50, 50, 90, 90}, 4, -1},
        {"control point infinite", {10, 10, INFINITY, 50, 50, 50, 90, 90}, 4, -1},
    };
    for (const Case& c : cases) {
        for (bool subdivide : {false, true}) {
            AggPathStorage path;
            OneCurve(path, c.p, c.n);
            AggCurveSource src(path);
            src.SetSubdivideQuadratic(subdivide);
            src.SetSubdivideCubic(subdivide);
            const std::vector<V> unbounded = Vertices(src);
            src.SetVisibleBox(100, 100, 0, 0);  // normalised
            const std::vector<V> bounded = Vertices(src);
            const std::string what = std::string(c.what) + (subdivide ? ", subdividing" : ", incremental");
            if (c.max_vertices < 0) {
                ASSERT_EQ(bounded.size(), unbounded.size()) << what;
                for (size_t i = 0; i < bounded.size(); ++i) {
                    EXPECT_EQ(bounded[i].cmd, unbounded[i].cmd) << what << " at " << i;
                    EXPECT_EQ(bounded[i].x, unbounded[i].x) << what << " at " << i;
                    EXPECT_EQ(bounded[i].y, unbounded[i].y) << what << " at " << i;
                }
                continue;
            }
            ASSERT_GE(bounded.size(), 3u) << what;
            EXPECT_LE(bounded.size(), size_t(c.max_vertices)) << what << " (unbounded " << unbounded.size() << ")";
            EXPECT_EQ(bounded.front().cmd, AggCmd::kMoveTo) << what;
            // The curve still ends on its end point, the close follows.
            const V& last = bounded[bounded.size() - 2];
            EXPECT_EQ(last.cmd, AggCmd::kLineTo) << what;
            EXPECT_EQ(last.x, c.p[2 * c.n - 2]) << what;
            EXPECT_EQ(last.y, c.p[2 * c.n - 1]) << what;
            EXPECT_EQ(bounded.back().cmd, AggCmd::kEndPoly | AggCmd::kFlagClose) << what;
        }
    }
    // Without a box nothing is bounded, and the rasteriser's clip box holds
    // only while it fills: a stroke fed from the same source next sees the
    // curves whole.
    AggPathStorage path;
    OneCurve(path, cases[0].p, 4);
    AggCurveSource src(path);
    const size_t whole = Vertices(src).size();
    EXPECT_GT(whole, 10u);
    src.SetVisibleBox(0, 0, 100, 100);
    EXPECT_EQ(Vertices(src).size(), 3u);
    src.ClearVisibleBox();
    EXPECT_EQ(Vertices(src).size(), whole);
    AggRasterizer ras;
    ras.ClipBox(0, 0, 100, 100);
    ras.AddCurvePath(src);
    EXPECT_EQ(Vertices(src).size(), whole) << "the clip box outlived the fill";
}

// Curves off the box wind around it, across it and in loops beside it:
// drawn as chords they give the same coverage inside the box, under the
// non-zero and the even-odd rule, as the curves flattened whole.
TEST(AggCurveBound, ChordsKeepTheWindingInsideTheBox)
{
    AggPathStorage path;
    // A ring around the box, every side a curve bulging away from it,
    // then the same ring again reversed with the left side looping twice.
    path.MoveTo(-20, -20);
    path.Curve4(30, -60, 70, -60, 120, -20);
    path.Curve4(160, 30, 160, 70, 120, 120);
    path.Curve4(70, 160, 30, 160, -20, 120);
    path.Curve4(-60, 70, -60, 30, -20, -20);
    path.ClosePolygon();
    path.MoveTo(-10, -10);
    path.Curve4(-90, 40, 20, 60, -10, 110);
    path.Curve3(50, 190, 110, 110);
    path.Curve4(190, 50, 150, 0, 110, -10);
    path.Curve3(50, -90, -10, -10);
    path.ClosePolygon();
    // A shape inside, partly off the box, its off-box curve a loop.
    path.MoveTo(20, 20);
    path.LineTo(60, 20);
    path.LineTo(60, 80);
    path.Curve4(-40, 140, -80, 0, -5, 50);
    path.LineTo(20, 80);
    path.ClosePolygon();
    AggCurveSource src(path);
    const double box[4] = {0, 0, 100, 100};
    for (int32_t rule : {AggRasterizer::kNonZero, AggRasterizer::kEvenOdd}) {
        for (bool subdivide : {false, true}) {
            src.SetSubdivideQuadratic(subdivide);
            src.SetSubdivideCubic(subdivide);
            const std::vector<SpanRec> want = UnboundedSweep(src, rule, box[0], box[1], box[2], box[3]);
            const std::vector<SpanRec> got = BoundedSweep(src, rule, box[0], box[1], box[2], box[3]);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(got, want) << "rule " << rule << ", subdivide " << subdivide;
            // The chords were taken: fewer vertices than flattened whole.
            src.SetVisibleBox(box[0], box[1], box[2], box[3]);
            const size_t bounded = Vertices(src).size();
            src.ClearVisibleBox();
            EXPECT_LT(bounded, Vertices(src).size());
        }
    }
}

// A curve a billion pixels across through the box: halved down to the box,
// it is drawn as the curve is, where flattened whole its segments were
// thousands of pixels long. The coverage is that of a fine flattening.
TEST(AggCurveBound, HugeCurveIsDrawnAsTheCurveInsideTheBox)
{
    const double big = 1e9;
    AggPathStorage path;
    path.MoveTo(0, 50);
    path.Curve4(big, 50, -big, 60, 100, 50);
    path.LineTo(100, 100);
    path.LineTo(0, 100);
    path.ClosePolygon();
    // The same curve cut by hand at a million equal parameter intervals:
    // the true shape inside the box.
    AggRasterizer ref;
    ref.ClipBox(0, 0, 100, 100);
    ref.MoveTo(0, 50);
    const int n = 1 << 20;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        const double x = u * u * u * 0 + 3 * u * u * t * big + 3 * u * t * t * -big + t * t * t * 100;
        const double y = u * u * u * 50 + 3 * u * u * t * 50 + 3 * u * t * t * 60 + t * t * t * 50;
        ref.LineTo(x, y);
    }
    ref.LineTo(100, 100);
    ref.LineTo(0, 100);
    ref.ClosePolygon();
    const std::vector<int> want = Grid(SweepOurs(ref));
    for (bool subdivide : {false, true}) {
        AggCurveSource src(path);
        src.SetSubdivideCubic(subdivide);
        const std::vector<int> have = Grid(BoundedSweep(src, AggRasterizer::kNonZero, 0, 0, 100, 100));
        int off = 0;
        for (size_t i = 0; i < have.size(); ++i) off += std::abs(have[i] - want[i]) > 8;
        EXPECT_EQ(off, 0) << "pixels off the true shape, subdivide " << subdivide;
    }
}

}  // namespace curve_bound_test

// The rasteriser's curve feed takes the points of a curve straight from its
// approximator; the cells must be those of feeding the source's vertices one
// by one, under every clip, matrix and approximator choice.
namespace curve_feed_test {

using kzr::PDF::AggCell;
using kzr::PDF::PathDataIterator;

struct PathCase
{
    const char* name;
    std::vector<uint8_t> ops;
    std::vector<double> pts;
    // Coordinates far off any page: only under the small clip boxes (as the
    // renderer always clips), else the cells would span millions of pixels.
    bool hostile = false;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double kBelow4 = std::nextafter(4.0, 0.0);

std::vector<PathCase> Paths()
{
    return {
        {"glyph ring: cubic outer contour, quadratic counter",
         {1, 3, 3, 3, 3, 6, 1, 4, 4, 4, 4, 6},
         {20, 5, 28.3, 5, 35, 11.7, 35, 20, 35, 28.3, 28.3, 35, 20, 35, 11.7, 35, 5, 28.3, 5, 20, 5, 11.7,
          11.7, 5, 20, 5, 20, 12, 12, 12, 12, 20, 12, 28, 20, 28, 28, 28, 28, 20, 28, 12, 20, 12}},
        {"open path of lines and curves, auto-closed",
         {1, 2, 3, 2, 4},
         {1.5, 2.25, 30.75, 3.5, 40, 10, 10, 30, 33.3, 38.9, 7.7, 30.1, 0.3, 40.4, 2, 9}},
        {"degenerate curves: one point, control on the chord, zero legs",
         {1, 3, 4, 3, 2, 6},
         {10, 10, 10, 10, 10, 10, 10, 10, 15, 15, 20, 20, 20, 20, 20, 20, 30, 5, 30, 5, 10, 25}},
        {"curves across every side of a 5..25 box",
         {1, 3, 3, 4, 6},
         {-10, 15, -10, -20, 40, -20, 40, 15, 60, 40, 15, 60, -30, 30, 15, 48, 15, 15}},
        {"a curve far from the box, then one on it",
         {1, 3, 3, 6},
         {10, 10, 500, 500, 600, -400, 12, 30, 12, 60, 40, 45, 40, 10, 10, 10}},
        {"a curve of control points at 1e9",
         {1, 3, 2, 6},
         {10, 10, 1e9, -1e9, -1e9, 1e9, 30, 30, 30, 10}, true},
        {"not-a-number and infinite control points",
         {1, 3, 4, 2, 6},
         {10, 10, kNaN, 20, 30, 30, 40, 10, 20, kInf, 5, 5, 40, 40}},
        {"coordinates near the input limit",
         {1, 3, 4, 6},
         {10, 10, 1e300, 1e300, -1e300, 1e299, 20, 20, 1e250, -1e250, 12, 30}, true},
        {"a curve without a move-to, a rectangle, a retired point",
         {3, 7, 5, 1, 4, 6},
         {1, 20, 20, 1, 30, 30, 99, 99, 2.5, 3.5, 20, 10, 30, 30, 45, 15, 36, 39}},
        {"a long curve of many steps",
         {1, 3, 2, 6},
         {0.25, 0.75, 3000, 0.5, -2900, 80, 90, 90, 0.25, 90}},
        {"an unknown operator ends the path",
         {1, 4, 2, 9, 2, 6},
         {3, 3, 20, 1, 22, 18, 4, 21, 40, 40}},
        {"points short of the last curve",
         {1, 2, 3},
         {3, 3, 20, 1, 22, 18, 4, 21, 40}},
        // The box 5..25 grown by its margin is 4..26: a curve whose bounds
        // touch it is flattened, one a step off it is its chord.
        {"curves on the margin of the 5..25 box and a step off it",
         {1, 3, 2, 3, 2, 4, 2, 4, 2, 3, 6},
         {4, 10, -10, 10, -10, 20, 4, 20, kBelow4, 22, -10, 22, -10, 30, kBelow4, 30, 10, 4, 15, -10, 20, 4,
          22, kBelow4, 25, -10, 30, kBelow4, 26, 10, 40, 10, 40, 20, 26, 20}},
        {"a curve beyond the halving size in y alone",
         {1, 3, 6},
         {15, 15, 14, 6000, 16, -6000, 15, 16}},
        {"a triangle in the corner of the cells' range",
         {1, 2, 2, 6},
         {-4194303.25, -4194303.25, -4194302.5, -4194303.25, -4194303.25, -4194301.75}},
    };
}

// Every cell, after the sort, with the extents ahead.
std::vector<int32_t> CellDump(AggRasterizer& ras)
{
    ras.Cells().SortCells();
    std::vector<int32_t> out = {int32_t(ras.Cells().TotalCells()), ras.MinX(), ras.MinY(), ras.MaxX(), ras.MaxY(),
                                ras.GetStatus()};
    if (ras.Cells().TotalCells() == 0) return out;
    for (int32_t y = ras.MinY(); y <= ras.MaxY(); ++y) {
        const AggCell* row = ras.Cells().RowCells(y);
        for (uint32_t i = 0; i < ras.Cells().RowCellCount(y); ++i)
            out.insert(out.end(), {row[i].x, row[i].y, row[i].cover, row[i].area});
    }
    return out;
}

struct Clip
{
    bool on;
    double x1, y1, x2, y2;
};

TEST(AggCurveFeed, AddCurvePathGivesTheCellsOfTheVertexByVertexFeed)
{
    // The last box is too large for its points to reach the cells unclamped;
    // the one before it is just small enough.
    const Clip clips[] = {{false, 0, 0, 0, 0},         {true, -5, -5, 200, 200},
                          {true, 5, 5, 25, 25},        {true, 1000, 1000, 1100, 1100},
                          {true, 0.5, 0.5, 3000.5, 3000.5},
                          {true, -4194303.5, -4194303.5, 4194303.5, 4194303.5},
                          {true, -5e6, -5e6, 5e6, 5e6}};
    const Matrix2D matrices[] = {Matrix2D(), Matrix2D(2.5, 0, 0, -2.5, 10, 120), Matrix2D(0.8, 0.6, -0.6, 0.8, 30, 2)};
    // Subdivision of quadratics, of cubics.
    const bool methods[][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
    int compared = 0;
    for (const PathCase& c : Paths()) {
        PathDataIterator path;
        path.Attach(c.ops.data(), uint32_t(c.ops.size()), c.pts.data(), uint32_t(c.pts.size()));
        for (const Clip& clip : clips) {
            if (c.hostile && !(clip.on && clip.x2 - clip.x1 < 1000)) continue;
            for (const Matrix2D& m : matrices) {
                for (const auto& method : methods) {
                    AggCurveSource src(path, m);
                    src.SetSubdivideQuadratic(method[0]);
                    src.SetSubdivideCubic(method[1]);
                    src.SetApproximationScale(1.5);
                    AggRasterizer fed, reference;
                    // The cells themselves: the grid keeps none.
                    fed.Cells().SetGrid(false);
                    reference.Cells().SetGrid(false);
                    if (clip.on) {
                        fed.ClipBox(clip.x1, clip.y1, clip.x2, clip.y2);
                        reference.ClipBox(clip.x1, clip.y1, clip.x2, clip.y2);
                        src.SetVisibleBox(clip.x1, clip.y1, clip.x2, clip.y2);
                    }
                    for (const curve_bound_test::V& v : curve_bound_test::Vertices(src))
                        reference.AddVertex(v.cmd, v.x, v.y);
                    const PathDataIterator::Cursor read = path.GetCursor();
                    src.ClearVisibleBox();
                    fed.AddCurvePath(src);
                    ASSERT_EQ(CellDump(fed), CellDump(reference))
                        << c.name << ", clip " << clip.on << " " << clip.x1 << ".." << clip.x2 << ", matrix " << m.a
                        << ", subdivided " << method[0] << method[1];
                    // The path is left read to its end either way.
                    const PathDataIterator::Cursor left = path.GetCursor();
                    EXPECT_EQ(std::vector<double>({double(left.op), double(left.point), double(left.pending),
                                                   double(left.pending_op), double(left.done), left.start_x,
                                                   left.start_y}),
                              std::vector<double>({double(read.op), double(read.point), double(read.pending),
                                                   double(read.pending_op), double(read.done), read.start_x,
                                                   read.start_y}))
                        << c.name;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, (15 * 7 - 2 * 4) * 3 * 4);
}

}  // namespace curve_feed_test
