// Our rasteriser against AGG's own rasterizer_scanline_aa (double clipper)
// and scanline_p8 on the same outlines: equal rows and covers wherever the
// algorithm is AGG's, and each difference only where ours differs by design
// (ties rounded to even, wide lines split without also being drawn whole,
// no limit of 1024 cell blocks, 32-bit scanline coordinates).

#include <gtest/gtest.h>

#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_curves.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_p.h>
#include <agg_trans_affine.h>
#include <agg_vcgen_stroke.h>

#include <cctype>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CellsTestSupport.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

using kzr::Common::Matrix2D;
using kzr::PDF::AggCurveSource;
using kzr::PDF::AggPathStorage;
using kzr::PDF::AggRasterizer;
using kzr::PDF::AggScanlineP8;
using kzr::PDF::AggStrokeSource;
using kzr::PDF::iAggVertexGenerator;
namespace AggCmd = kzr::PDF::AggCmd;
using namespace kzr_cells_test;

namespace vsagg_test {

using RefRas = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;

struct Box
{
    bool on;
    double x1, y1, x2, y2;
};
constexpr Box kNoBox{false, 0, 0, 0, 0};

Contour Rect(double x1, double y1, double x2, double y2) { return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}; }

Contour Rotated(double cx, double cy, double w, double h, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    Contour out;
    for (Pt p : Contour{{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
        out.push_back({cx + p.x * c - p.y * s, cy + p.x * s + p.y * c});
    return out;
}

// A star drawn through every second of n points: self-intersecting.
Contour Star(double cx, double cy, double r, int n)
{
    Contour out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * ((i * 2) % n) / n - M_PI / 2;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

Contour Ellipse(double cx, double cy, double rx, double ry, int n, bool reverse = false)
{
    Contour out;
    for (int i = 0; i < n; ++i) {
        const double a = (reverse ? -2 : 2) * M_PI * i / n;
        out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return out;
}

// A cubic flattened by AGG's subdivision, so both rasterisers get the same lines.
Contour Cubic(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    agg::curve4_div c(x1, y1, x2, y2, x3, y3, x4, y4);
    Contour out;
    double x, y;
    c.rewind(0);
    while (!agg::is_stop(c.vertex(&x, &y))) out.push_back({x, y});
    return out;
}

// A line of the given width from a to b, as a thin quadrilateral.
Contour Hairline(Pt a, Pt b, double width)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
    return {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
}

Shape RandomPolygons(unsigned seed, int count, double lo, double hi)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    Shape s;
    for (int i = 0; i < count; ++i) {
        Contour c;
        const int n = 3 + int(rng() % 6);
        for (int k = 0; k < n; ++k) c.push_back({u(rng), u(rng)});
        s.push_back(c);
    }
    return s;
}

std::vector<SpanRec> Ours(const Shape& shape, const Box& box, int rule, double gamma = 1.0)
{
    AggRasterizer ras;
    if (box.on) ras.ClipBox(box.x1, box.y1, box.x2, box.y2);
    ras.SetFillRule(rule);
    if (gamma != 1.0) ras.SetGamma(gamma);
    FeedOurs(ras, shape);
    return SweepOurs(ras);
}

template <class Sl = agg::scanline_p8>
std::vector<SpanRec> Reference(const Shape& shape, const Box& box, int rule, double gamma = 1.0,
                               unsigned block_limit = 1024)
{
    RefRas ras(block_limit);
    if (box.on) ras.clip_box(box.x1, box.y1, box.x2, box.y2);
    ras.filling_rule(rule ? agg::fill_even_odd : agg::fill_non_zero);
    if (gamma != 1.0) ras.gamma(agg::gamma_power(gamma));
    FeedAgg(ras, shape);
    Sl sl;
    return SweepAgg(ras, sl);
}

struct SameCase
{
    const char* what;
    Shape shape;
    Box box;
    int rule;
};

const Box kBox500{true, 0, 0, 500, 500};
const Box kOddBox{true, 13.37, 7.25, 211.6, 190.4};

std::vector<SameCase> SameCases()
{
    return {
        {"rectangle", {Rect(10.3, 20.7, 90.1, 60.9)}, kNoBox, 0},
        {"rectangle on whole pixels", {Rect(10, 20, 90, 60)}, kNoBox, 0},
        {"rotated rectangle", {Rotated(100, 80, 120, 30, 0.3)}, kNoBox, 0},
        {"star, non-zero", {Star(150, 150, 120, 5)}, kNoBox, 0},
        {"star, even-odd", {Star(150, 150, 120, 5)}, kNoBox, 1},
        {"seven-point star, even-odd", {Star(120.3, 110.8, 100.1, 7)}, kNoBox, 1},
        {"ring: ellipse with a hole, non-zero", {Ellipse(100, 100, 80, 60, 90), Ellipse(100, 100, 40, 30, 60, true)},
         kNoBox, 0},
        {"nested ellipses, even-odd", {Ellipse(100, 100, 80, 60, 90), Ellipse(100, 100, 40, 30, 60)}, kNoBox, 1},
        {"self-intersecting cubic, non-zero", {Cubic(20, 20, 300, 300, -100, 300, 200, 20)}, kNoBox, 0},
        {"self-intersecting cubic, even-odd", {Cubic(20, 20, 300, 300, -100, 300, 200, 20)}, kNoBox, 1},
        {"hairline 0.05 wide", {Hairline({10.2, 10.7}, {300.4, 200.1}, 0.05)}, kNoBox, 0},
        {"vertical hairline", {Hairline({50.5, 3.3}, {50.5, 120.9}, 0.1)}, kNoBox, 0},
        {"horizontal hairline", {Hairline({3.3, 50.5}, {120.9, 50.5}, 0.1)}, kNoBox, 0},
        {"star crossing the box on every side", {Star(100, 100, 180, 5)}, kOddBox, 0},
        {"ellipse crossing the box", {Ellipse(200, 100, 150, 140, 120)}, kOddBox, 1},
        {"shape wholly left of the box", {Rect(-50, 10, -10, 100)}, kOddBox, 0},
        {"shape wholly above the box", {Rect(20, -50, 100, -10)}, kOddBox, 0},
        {"corners far outside the box", {{{-1e7, -3e6}, {2e7, 100}, {150, 4e7}}}, kOddBox, 0},
        {"corners at 1e30, 1e100", {{{-1e30, 50}, {1e100, 120}, {100, 1e30}}}, kOddBox, 1},
        {"random polygons", RandomPolygons(1, 30, -50, 550), kBox500, 0},
        {"random polygons, even-odd", RandomPolygons(2, 30, -50, 550), kBox500, 1},
        {"random polygons, negative coordinates", RandomPolygons(3, 20, -300, 10), {true, -250, -250, -20, -3.5}, 0},
    };
}

class SameAsAgg : public ::testing::TestWithParam<SameCase> {};

}  // namespace vsagg_test

using namespace vsagg_test;

TEST_P(SameAsAgg, RowsAndCoversEqual)
{
    const SameCase& c = GetParam();
    const std::vector<SpanRec> ours = Ours(c.shape, c.box, c.rule);
    const std::vector<SpanRec> ref = Reference(c.shape, c.box, c.rule);
    EXPECT_FALSE(ref.empty() && std::string(c.what).find("wholly") == std::string::npos) << c.what;
    ASSERT_EQ(ours.size(), ref.size()) << c.what;
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], ref[i]) << c.what << ", span " << i;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SameAsAgg, ::testing::ValuesIn(SameCases()),
                         [](const ::testing::TestParamInfo<SameCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// Many random shapes in random boxes, both fill rules.
TEST(AggRasterizerVsAgg, RandomShapesInRandomBoxes)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-200, 700);
    for (int n = 0; n < 200; ++n) {
        const Shape shape = RandomPolygons(1000 + n, 1 + n % 5, -200, 700);
        double x1 = u(rng), x2 = u(rng), y1 = u(rng), y2 = u(rng);
        const Box box{n % 7 != 0, x1, y1, x2, y2};
        const int rule = n % 2;
        ASSERT_EQ(Ours(shape, box, rule), Reference(shape, box, rule)) << n;
    }
}

// Glyph-sized shapes: boxes of one to some seventy pixels (the store counts
// the cells of small boxes by pixel, of larger or sparse ones by row), steps
// from far below a pixel (many lines inside one cell) to several pixels,
// layers over the same pixels, shapes cut by the box, both fill rules.
TEST(AggRasterizerVsAgg, GlyphSizedShapes)
{
    std::mt19937 rng(93);
    std::uniform_real_distribution<double> u(0, 1);
    for (int n = 0; n < 300; ++n) {
        const double size = 0.6 + 70 * u(rng) * u(rng);
        const double x0 = -40 + 80 * u(rng), y0 = -40 + 80 * u(rng);
        Shape shape;
        const int contours = 1 + n % 3;
        for (int k = 0; k < contours; ++k) {
            const double rx = size * (0.2 + 0.3 * u(rng)), ry = size * (0.2 + 0.3 * u(rng));
            const int points = 3 + int(u(rng) * (n % 4 == 0 ? 12 : 600));
            shape.push_back(Ellipse(x0 + size / 2 + (u(rng) - 0.5) * size / 4,
                                    y0 + size / 2 + (u(rng) - 0.5) * size / 4, rx, ry, points, k % 2 == 1));
        }
        if (n % 5 == 0) shape.push_back(Hairline({x0, y0}, {x0 + size, y0 + size * 0.7}, 0.3));
        if (n % 6 == 0) shape.push_back(RandomPolygons(500 + n, 1, x0, x0 + size)[0]);
        const Box box = n % 4 == 3 ? Box{true, x0 + size * 0.3, y0 - 1, x0 + size * 2, y0 + size * 0.8} : kNoBox;
        const int rule = n % 2;
        ASSERT_EQ(Ours(shape, box, rule), Reference(shape, box, rule)) << n << " size " << size;
    }
}

// The gamma table: AGG's gamma_power gives the same table and coverage.
TEST(AggRasterizerVsAgg, GammaPower)
{
    for (double g : {0.45, 1.7, 2.2}) {
        AggRasterizer ours;
        ours.SetGamma(g);
        RefRas ref;
        ref.gamma(agg::gamma_power(g));
        for (unsigned i = 0; i < 256; ++i) EXPECT_EQ(unsigned(ours.GammaTable()[i]), ref.apply_gamma(i)) << g << " " << i;
        const Shape s = {Star(100, 100, 90, 5)};
        EXPECT_EQ(Ours(s, kNoBox, 0, g), Reference(s, kNoBox, 0, g)) << g;
    }
}

// A coordinate exactly between two subpixels: ours rounds it to the even
// one, AGG away from zero. Ours equals AGG fed the even subpixel.
TEST(AggRasterizerVsAgg, TiesRoundToEven)
{
    const double tie = 0.5 / 256;
    const Shape tied = {{{10 + tie, 5 + tie}, {60 - tie, 7}, {30, 40 + tie}}, {{-20 - tie, -5}, {-3, -30 + tie}, {-1, -2}}};
    const Shape even = {{{10, 5}, {60, 7}, {30, 40}}, {{-20, -5}, {-3, -30}, {-1, -2}}};
    const std::vector<SpanRec> ours = Ours(tied, kNoBox, 0);
    EXPECT_EQ(ours, Reference(even, kNoBox, 0));
    EXPECT_NE(ours, Reference(tied, kNoBox, 0));
}

// A line 16384 pixels wide or wider: ours draws its two halves; AGG's
// template draws the halves and then the whole line as well, counting its
// cover twice. Ours equals AGG fed the halves.
TEST(AggRasterizerVsAgg, WideLinesAreSplitNotDrawnTwice)
{
    const Shape wide = {{{0.3, 0.2}, {20000.6, 10.4}, {0.7, 20.9}}};
    Shape halves = wide;
    auto mid = [](Pt a, Pt b) {
        const int32_t ax = kzr::PDF::AggRasterizerClip::Upscale(a.x), bx = kzr::PDF::AggRasterizerClip::Upscale(b.x);
        const int32_t ay = kzr::PDF::AggRasterizerClip::Upscale(a.y), by = kzr::PDF::AggRasterizerClip::Upscale(b.y);
        return Pt{((ax + bx) >> 1) / 256.0, ((ay + by) >> 1) / 256.0};
    };
    Contour& c = halves[0];
    c = {c[0], mid(c[0], c[1]), c[1], mid(c[1], c[2]), c[2]};
    const std::vector<SpanRec> ours = Ours(wide, kNoBox, 0);
    EXPECT_EQ(ours, Reference(halves, kNoBox, 0));
    EXPECT_NE(ours, Reference(wide, kNoBox, 0));
    EXPECT_GT(TotalCoverage(ours), 0);
}

namespace vsagg_test {

// A digest of every row (FNV-1a over row, x, length and covers), the span
// count and the total coverage, for shapes too big to keep as records.
struct Digest
{
    uint64_t hash = 1469598103934665603ull;
    uint64_t spans = 0;
    int64_t total = 0;
    void Add(uint64_t v)
    {
        hash ^= v;
        hash *= 1099511628211ull;
    }
    template <class Sl>
    void Row(const Sl& sl)
    {
        auto it = sl.begin();
        for (unsigned n = sl.num_spans(); n; --n, ++it) {
            Add(uint64_t(uint32_t(sl.y())));
            Add(uint64_t(uint32_t(it->x)));
            Add(uint64_t(uint32_t(it->len)));
            const int count = it->len < 0 ? 1 : it->len;
            for (int i = 0; i < count; ++i) Add(it->covers[i]);
            total += it->len < 0 ? int64_t(-it->len) * it->covers[0] : 0;
            for (int i = 0; it->len > 0 && i < it->len; ++i) total += it->covers[i];
            ++spans;
        }
    }
    bool operator==(const Digest& o) const { return hash == o.hash && spans == o.spans && total == o.total; }
};

}  // namespace vsagg_test

// More than 1024 blocks of 4096 cells: AGG drops the cells beyond its
// limit, ours keeps them; with its limit raised AGG agrees.
TEST(AggRasterizerVsAgg, NoLimitOf1024CellBlocks)
{
    const Shape tall = {Rect(0.5, 0, 2.5, 2200000)};  // two cells a row: 4.4 million
    AggRasterizer ours;
    FeedOurs(ours, tall);
    ASSERT_TRUE(ours.RewindScanlines());
    AggScanlineP8 sl;
    Digest d_ours;
    while (ours.SweepScanline(sl)) d_ours.Row(sl);
    EXPECT_EQ(d_ours.spans, uint64_t(3 * 2200000));

    auto reference = [&](unsigned limit) {
        RefRas ref(limit);
        FeedAgg(ref, tall);
        Digest d;
        agg::scanline_p8 asl;
        if (ref.rewind_scanlines()) {
            asl.reset(ref.min_x(), ref.max_x());
            while (ref.sweep_scanline(asl)) d.Row(asl);
        }
        return d;
    };
    EXPECT_EQ(d_ours, reference(4096));
    EXPECT_LT(reference(1024).total, d_ours.total);
}

// Beyond 16-bit x: AGG's scanline_p8 cannot hold the coordinates, its
// 32-bit scanline and ours agree.
TEST(AggRasterizerVsAgg, ScanlineCoordinatesBeyondSixteenBits)
{
    const Shape far = {Rect(40000.3, 10.2, 40100.7, 20.6), Star(70000, 100, 50, 5)};
    const std::vector<SpanRec> ours = Ours(far, kNoBox, 0);
    EXPECT_EQ(ours, Reference<agg::scanline32_p8>(far, kNoBox, 0));
    EXPECT_NE(ours, Reference<agg::scanline_p8>(far, kNoBox, 0));
}

namespace vsagg_test {

// AGG's stroke generator behind our generator interface.
class AggStrokeGenerator : public iAggVertexGenerator
{
public:
    explicit AggStrokeGenerator(double width) { m_gen.width(width); }
    void RemoveAll() override { m_gen.remove_all(); }
    void AddVertex(double x, double y, unsigned cmd) override { m_gen.add_vertex(x, y, cmd); }
    void Rewind(unsigned id) override { m_gen.rewind(id); }
    unsigned Vertex(double* x, double* y) override { return m_gen.vertex(x, y); }
    agg::vcgen_stroke& Gen() { return m_gen; }

private:
    agg::vcgen_stroke m_gen;
};

}  // namespace vsagg_test

// The stroke feed: AGG's stroke generator run by our feed and mapped by our
// matrix gives what AGG's conv_stroke and conv_transform give.
TEST(AggRasterizerVsAgg, StrokeFeedMatchesConvStroke)
{
    AggPathStorage ours_path;
    agg::path_storage ref_path;
    const Contour zig = {{10, 10}, {80, 40}, {20, 70}, {90, 110}};
    for (size_t i = 0; i < zig.size(); ++i) {
        ours_path.AddVertex(zig[i].x, zig[i].y, i ? AggCmd::kLineTo : AggCmd::kMoveTo);
        i ? ref_path.line_to(zig[i].x, zig[i].y) : ref_path.move_to(zig[i].x, zig[i].y);
    }
    const Contour tri = {{120, 20}, {180, 30}, {150, 90}};
    for (size_t i = 0; i < tri.size(); ++i) {
        ours_path.AddVertex(tri[i].x, tri[i].y, i ? AggCmd::kLineTo : AggCmd::kMoveTo);
        i ? ref_path.line_to(tri[i].x, tri[i].y) : ref_path.move_to(tri[i].x, tri[i].y);
    }
    ours_path.ClosePolygon();
    ref_path.close_polygon();

    AggStrokeGenerator gen(6.5);
    gen.Gen().line_join(agg::round_join);
    gen.Gen().line_cap(agg::round_cap);
    AggStrokeSource stroke(ours_path, gen);
    AggRasterizer ours;
    ours.AddStrokePath(stroke, Matrix2D(1.5, 0.2, -0.3, 1.2, 7, 9));

    agg::conv_stroke<agg::path_storage> ref_stroke(ref_path);
    ref_stroke.width(6.5);
    ref_stroke.line_join(agg::round_join);
    ref_stroke.line_cap(agg::round_cap);
    agg::trans_affine mtx(1.5, 0.2, -0.3, 1.2, 7, 9);
    agg::conv_transform<agg::conv_stroke<agg::path_storage>> ref_tr(ref_stroke, mtx);
    RefRas ref;
    ref.add_path(ref_tr);
    agg::scanline_p8 sl;
    const std::vector<SpanRec> want = SweepAgg(ref, sl);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(SweepOurs(ours), want);
}

// The incremental curve steps are AGG's curve3_inc and curve4_inc.
TEST(AggRasterizerVsAgg, IncrementalCurveSteps)
{
    AggPathStorage path;
    path.MoveTo(10, 10);
    path.Curve3(100, 200, 300, 20);
    path.Curve4(350, -100, 420, 250, 500, 40);
    for (double scale : {1.0, 4.0}) {
        AggCurveSource src(path);
        src.SetApproximationScale(scale);
        src.Rewind(0);
        std::vector<Pt> ours;
        double x, y;
        while (src.Vertex(&x, &y) != AggCmd::kStop) ours.push_back({x, y});

        std::vector<Pt> ref = {{10, 10}};
        agg::curve3_inc c3;
        c3.approximation_scale(scale);
        c3.init(10, 10, 100, 200, 300, 20);
        c3.vertex(&x, &y);  // the start point again
        while (!agg::is_stop(c3.vertex(&x, &y))) ref.push_back({x, y});
        agg::curve4_inc c4;
        c4.approximation_scale(scale);
        c4.init(300, 20, 350, -100, 420, 250, 500, 40);
        c4.vertex(&x, &y);
        while (!agg::is_stop(c4.vertex(&x, &y))) ref.push_back({x, y});

        ASSERT_EQ(ours.size(), ref.size()) << scale;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_DOUBLE_EQ(ours[i].x, ref[i].x) << i;
            EXPECT_DOUBLE_EQ(ours[i].y, ref[i].y) << i;
        }
    }
}

// The curve feed's pixels: curved outlines through a matrix, flattened by
// either method at several approximation scales, cover exactly the rows and
// covers of AGG's conv_curve over conv_transform with the same method and
// scale (that is, of curve3_inc / curve4_inc and curve3_div / curve4_div).
// (No flattened point lies on a tie of the 24.8 rounding, where ours rounds
// to even.)
TEST(AggRasterizerVsAgg, CurvedPathsCoverAsAggCurves)
{
    struct Op { char kind; std::vector<double> v; };
    struct Outline { const char* what; std::vector<Op> ops; };
    constexpr double k = 0.5522847498;
    const Outline outlines[] = {
        {"quadratic arch", {{'M', {10.3, 80.7}}, {'Q', {50.23, -20.4, 90.6, 75.1}}, {'Z', {}}}},
        {"cubic S and a line", {{'M', {5.2, 5.7}}, {'C', {90.3, 10.1, 10.4, 90.2, 95.5, 95.3}}, {'L', {5.2, 95.1}},
                                {'Z', {}}}},
        {"looping cubic", {{'M', {20.1, 50.3}}, {'C', {120.7, -30.2, -20.4, -30.6, 80.2, 50.9}}, {'Z', {}}}},
        {"circle of four cubics with a quadratic bite",
         {{'M', {80.1, 50.2}},
          {'C', {80.1, 50.2 + 30 * k, 50.1 + 30 * k, 80.2, 50.1, 80.2}},
          {'C', {50.1 - 30 * k, 80.2, 20.1, 50.2 + 30 * k, 20.1, 50.2}},
          {'C', {20.1, 50.2 - 30 * k, 50.1 - 30 * k, 20.2, 50.1, 20.2}},
          {'Q', {60.3, 55.4, 80.1, 50.2}},
          {'Z', {}}}},
    };
    struct View { Matrix2D ours; agg::trans_affine ref; };
    const View views[] = {
        {Matrix2D(), agg::trans_affine()},
        {Matrix2D(3.1, 0.4, -0.7, 2.6, 40.2, 30.3), agg::trans_affine(3.1, 0.4, -0.7, 2.6, 40.2, 30.3)},
    };
    for (const Outline& o : outlines) {
        AggPathStorage ours_path;
        agg::path_storage ref_path;
        for (const Op& op : o.ops) {
            const std::vector<double>& v = op.v;
            switch (op.kind) {
            case 'M': ours_path.MoveTo(v[0], v[1]); ref_path.move_to(v[0], v[1]); break;
            case 'L': ours_path.LineTo(v[0], v[1]); ref_path.line_to(v[0], v[1]); break;
            case 'Q': ours_path.Curve3(v[0], v[1], v[2], v[3]); ref_path.curve3(v[0], v[1], v[2], v[3]); break;
            case 'C':
                ours_path.Curve4(v[0], v[1], v[2], v[3], v[4], v[5]);
                ref_path.curve4(v[0], v[1], v[2], v[3], v[4], v[5]);
                break;
            default: ours_path.ClosePolygon(); ref_path.close_polygon(); break;
            }
        }
        for (const View& view : views) {
            for (bool subdivide : {false, true}) {
                for (double scale : {0.25, 1.0, 4.0}) {
                    AggCurveSource src(ours_path, view.ours);
                    src.SetSubdivideQuadratic(subdivide);
                    src.SetSubdivideCubic(subdivide);
                    src.SetApproximationScale(scale);
                    AggRasterizer ours;
                    ours.ClipBox(0, 0, 400, 400);
                    ours.AddCurvePath(src);

                    agg::trans_affine ref_mtx = view.ref;
                    agg::conv_transform<agg::path_storage> ref_tr(ref_path, ref_mtx);
                    agg::conv_curve<agg::conv_transform<agg::path_storage>> ref_curve(ref_tr);
                    ref_curve.approximation_method(subdivide ? agg::curve_div : agg::curve_inc);
                    ref_curve.approximation_scale(scale);
                    RefRas ref;
                    ref.clip_box(0, 0, 400, 400);
                    ref.add_path(ref_curve);
                    agg::scanline_p8 sl;
                    const std::vector<SpanRec> want = SweepAgg(ref, sl);
                    ASSERT_FALSE(want.empty()) << o.what;
                    EXPECT_EQ(SweepOurs(ours), want) << o.what << ", subdivide " << subdivide << ", scale " << scale;
                }
            }
        }
    }
}

namespace vsagg_test {

// AGG's integer clipper calls line(); ours is Line.
struct CellsAdapter
{
    kzr::PDF::CellRasterizer& cells;
    void line(int x1, int y1, int x2, int y2) { cells.Line(x1, y1, x2, y2); }
};

// AGG's integer conversion with its rounding made ties-to-even.
struct EvenConvInt : agg::ras_conv_int
{
    static int mul_div(double a, double b, double c) { return int(std::nearbyint(a * b / c)); }
};

}  // namespace vsagg_test

// The integer clipper is AGG's rasterizer_sl_clip_int up to the rounding
// of intersections: with AGG's rounding made ties-to-even they agree on
// every edge; with AGG's own they differ where an intersection is a tie.
TEST(AggRasterizerVsAgg, IntegerClipper)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> u(-3000, 4000);
    int differing = 0;
    for (int n = 0; n < 2000; ++n) {
        const int bx1 = u(rng), by1 = u(rng), bx2 = u(rng), by2 = u(rng);
        kzr::PDF::AggRasterizerClipInt ours;
        agg::rasterizer_sl_clip<EvenConvInt> even;
        agg::rasterizer_sl_clip_int plain;
        ours.ClipBox(bx1, by1, bx2, by2);
        even.clip_box(bx1, by1, bx2, by2);
        plain.clip_box(bx1, by1, bx2, by2);
        kzr::PDF::CellRasterizer c_ours, c_even, c_plain;
        CellsAdapter a_even{c_even}, a_plain{c_plain};
        const int x0 = u(rng), y0 = u(rng);
        ours.MoveTo(x0, y0);
        even.move_to(x0, y0);
        plain.move_to(x0, y0);
        for (int k = 0; k < 6; ++k) {
            const int x = u(rng), y = u(rng);
            ours.LineTo(c_ours, x, y);
            even.line_to(a_even, x, y);
            plain.line_to(a_plain, x, y);
        }
        const CellDump d = Dump(c_ours);
        ASSERT_EQ(d, Dump(c_even)) << n;
        differing += !(d == Dump(c_plain));
    }
    // Ties on random edges are rare but do occur.
    EXPECT_LT(differing, 200);

    kzr::PDF::AggRasterizerClipInt ours;
    agg::rasterizer_sl_clip_int plain;
    ours.ClipBox(0, 0, 1000, 1000);
    plain.clip_box(0, 0, 1000, 1000);
    kzr::PDF::CellRasterizer c_ours, c_plain;
    CellsAdapter a_plain{c_plain};
    ours.MoveTo(0, -1);
    plain.move_to(0, -1);
    ours.LineTo(c_ours, 1, 1);
    plain.line_to(a_plain, 1, 1);
    EXPECT_NE(Dump(c_ours), Dump(c_plain)) << "x at y = 0 is 0.5: ours 0, AGG 1";
}
