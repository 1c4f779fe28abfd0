#include <gtest/gtest.h>

#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_mclip.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_p.h>
#include <agg_scanline_storage_aa.h>

#include <random>
#include <string>
#include <vector>

#include "Common/PlatformInfo.h"
#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/RasterMath.h"

namespace clipped_solid_test {

using namespace kzr::PDF;
using kzr::UInt8;
using kzr::PDF::fill_testing::Black;
using kzr::PDF::fill_testing::FillPage;

using RefRas = agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl>;
using Cover = std::vector<std::vector<int>>;

struct Box
{
    int x1, y1, x2, y2;
};

Cover Coverage(const FillPage& page)
{
    Cover c(size_t(page.height), std::vector<int>(size_t(page.width)));
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) c[size_t(y)][size_t(x)] = page.Coverage(x, y);
    return c;
}

// One packed row on y 1 built from runs: len < 0 solid with covers[0].
struct RowRun
{
    int x;
    int len;
    std::vector<int> covers;
};

void BuildRow(AggScanlineP8& sl, const std::vector<RowRun>& runs)
{
    sl.reset(-16, 64);
    for (const RowRun& r : runs) {
        if (r.len < 0) {
            sl.add_span(r.x, unsigned(-r.len), unsigned(r.covers[0]));
        } else {
            std::vector<UInt8> c(r.covers.begin(), r.covers.end());
            sl.add_cells(r.x, unsigned(r.len), c.data());
        }
    }
    sl.finalize(1);
}

std::vector<int> Row(const FillPage& page, int y)
{
    std::vector<int> out;
    for (int x = 0; x < page.width; ++x) out.push_back(page.Coverage(x, y));
    return out;
}

enum class Ren { Base, MClip, MClipEmpty };

// Paints the row black on a 24 x 3 page through the renderer kind with the
// boxes (Base: the first box only), anti-aliased or not.
std::vector<int> PaintRow(const std::vector<RowRun>& runs, Ren kind, const std::vector<Box>& boxes, bool aa)
{
    FillPage page(24, 3);
    AggScanlineP8 sl;
    BuildRow(sl, runs);
    if (kind == Ren::Base) {
        page.ren.SetClipBox(boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2);
        if (aa)
            AggRenderScanlineAASolid(sl, page.ren, Black());
        else
            AggRenderScanlineBinSolid(sl, page.ren, Black());
    } else {
        RendererMClip ren(page.pixf);
        ren.ResetClipping(true);
        if (kind == Ren::MClipEmpty)
            ren.GetRenderer().SetClipBox(boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2);
        else
            for (const Box& b : boxes) ren.AddClipBox(b.x1, b.y1, b.x2, b.y2);
        if (aa)
            AggRenderScanlineAASolid(sl, ren, Black());
        else
            AggRenderScanlineBinSolid(sl, ren, Black());
    }
    EXPECT_EQ(Row(page, 0), std::vector<int>(24, 0));
    EXPECT_EQ(Row(page, 2), std::vector<int>(24, 0));
    return Row(page, 1);
}

std::vector<int> Pixels(std::initializer_list<std::pair<int, int>> at)
{
    std::vector<int> row(24, 0);
    for (const auto& p : at) row[size_t(p.first)] = p.second;
    return row;
}

// The render-one-row functions: cuts at the boxes, covers of cut cell runs
// following the cut, the aliased rule (solid runs whole, cover-0 pixels of
// cell runs untouched), the box list with no box and with overlapping boxes.
TEST(AggRenderClippedSolid, RowRenderingCases)
{
    const int twice128 = 255 - int(Rast::Mul8(127, 127));
    struct Case
    {
        const char* what;
        std::vector<RowRun> runs;
        Ren ren;
        std::vector<Box> boxes;
        bool aa;
        std::vector<int> want;
    };
    const std::vector<Box> all = {{0, 0, 23, 2}};
    const Case cases[] = {
        {"solid run of cover 128", {{2, -4, {128}}}, Ren::Base, all, true,
         Pixels({{2, 128}, {3, 128}, {4, 128}, {5, 128}})},
        {"cell run of covers 128", {{2, 4, {128, 128, 128, 128}}}, Ren::Base, all, true,
         Pixels({{2, 128}, {3, 128}, {4, 128}, {5, 128}})},
        {"aliased solid run of a small cover", {{2, -3, {3}}}, Ren::Base, all, false,
         Pixels({{2, 255}, {3, 255}, {4, 255}})},
        {"aliased solid run of cover 0", {{2, -2, {0}}}, Ren::Base, all, false, Pixels({{2, 255}, {3, 255}})},
        {"aliased cell run skips cover 0", {{5, 5, {0, 3, 0, 200, 255}}}, Ren::Base, all, false,
         Pixels({{6, 255}, {8, 255}, {9, 255}})},
        {"cell run from 3 left of the box", {{4, 6, {10, 20, 30, 40, 50, 60}}}, Ren::Base, {{7, 0, 23, 2}}, true,
         Pixels({{7, 40}, {8, 50}, {9, 60}})},
        {"cell run past the box's right edge", {{4, 6, {10, 20, 30, 40, 50, 60}}}, Ren::Base, {{0, 0, 6, 2}}, true,
         Pixels({{4, 10}, {5, 20}, {6, 30}})},
        {"cell run wholly left of the box", {{0, 3, {10, 20, 30}}}, Ren::Base, {{3, 0, 23, 2}}, true, Pixels({})},
        {"solid run cut on both sides", {{1, -10, {77}}}, Ren::Base, {{3, 0, 5, 2}}, true,
         Pixels({{3, 77}, {4, 77}, {5, 77}})},
        {"box without the row", {{1, -10, {77}}}, Ren::Base, {{0, 2, 23, 2}}, true, Pixels({})},
        {"aliased cell run cut at the box", {{4, 6, {10, 0, 30, 40, 0, 60}}}, Ren::Base, {{5, 0, 8, 2}}, false,
         Pixels({{6, 255}, {7, 255}})},
        {"empty list paints once through the own box", {{2, -6, {128}}}, Ren::MClipEmpty, {{4, 0, 5, 2}}, true,
         Pixels({{4, 128}, {5, 128}})},
        {"a pixel in two boxes is painted twice", {{2, -6, {128}}}, Ren::MClip, {{0, 0, 4, 2}, {4, 0, 23, 2}}, true,
         Pixels({{2, 128}, {3, 128}, {4, twice128}, {5, 128}, {6, 128}, {7, 128}})},
        {"aliased, two boxes, cells", {{2, 4, {9, 0, 9, 9}}}, Ren::MClip, {{0, 0, 2, 2}, {4, 0, 4, 2}}, false,
         Pixels({{2, 255}, {4, 255}})},
        {"box list passes over boxes without the row", {{2, -4, {200}}}, Ren::MClip,
         {{0, 2, 23, 2}, {3, 0, 4, 2}}, true, Pixels({{3, 200}, {4, 200}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PaintRow(c.runs, c.ren, c.boxes, c.aa), c.want);
    }
}

// Shapes for the clipped fills: a star as the fill, a ring and a bar as the
// clip (the bar's rows lie beyond the ring's, so the clip has rows the fill
// lacks and the reverse).
struct Outline
{
    std::vector<std::vector<std::pair<double, double>>> contours;
};

Outline Star(std::mt19937& rng, double cx, double cy, double r1, double r2, int n)
{
    std::uniform_real_distribution<double> radius(r1, r2);
    Outline o;
    o.contours.emplace_back();
    for (int i = 0; i < n; ++i) {
        const double a = -2 * M_PI * i / n;
        const double r = radius(rng);
        o.contours.back().push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return o;
}

template <class Ras>
void AddAgg(Ras& ras, const Outline& o)
{
    for (const auto& c : o.contours) {
        ras.move_to_d(c[0].first, c[0].second);
        for (size_t i = 1; i < c.size(); ++i) ras.line_to_d(c[i].first, c[i].second);
        ras.close_polygon();
    }
}

void AddOurs(AggRasterizer& ras, const Outline& o)
{
    for (const auto& c : o.contours) {
        ras.MoveTo(c[0].first, c[0].second);
        for (size_t i = 1; i < c.size(); ++i) ras.LineTo(c[i].first, c[i].second);
        ras.ClosePolygon();
    }
}

struct Scene
{
    Outline fill, clip;
};

Scene MakeScene(unsigned seed)
{
    std::mt19937 rng(seed);
    Scene s;
    s.fill = Star(rng, 34, 30, 8, 27, 13);
    s.clip = Star(rng, 30, 36, 10, 30, 9);
    // A bar below both, inside the page, for rows the fill does not reach.
    s.clip.contours.push_back({{3.5, 66.2}, {3.5, 70.7}, {60.3, 70.7}, {60.3, 66.2}});
    return s;
}

constexpr int kW = 72, kH = 76;

// The reference: AGG rasterises both, combines them by op into a storage;
// for anti-aliasing its solid renderer paints those rows (through a box, or
// a list of boxes) in white onto a black gray page; for the aliased fill the
// rows are painted here by the rule of full coverage for solid runs and for
// cells whose cover is not 0.
Cover Reference(const Scene& s, int op, bool aa, const std::vector<Box>& boxes)
{
    RefRas rc, rf;
    AddAgg(rc, s.clip);
    AddAgg(rf, s.fill);
    agg::scanline_storage_aa8 clip, result;
    agg::scanline_p8 sl;
    agg::render_scanlines(rc, sl, clip);
    agg::scanline_p8 s1, s2, s3;
    agg::sbool_combine_shapes_aa(agg::sbool_op_e(op), clip, rf, s1, s2, s3, result);

    Cover out(kH, std::vector<int>(kW, 0));
    if (aa) {
        std::vector<UInt8> gray(size_t(kW) * kH, 0);
        agg::rendering_buffer rbuf(gray.data(), kW, kH, kW);
        agg::pixfmt_gray8 pf(rbuf);
        agg::renderer_mclip<agg::pixfmt_gray8> ren(pf);
        ren.reset_clipping(true);
        for (const Box& b : boxes) ren.add_clip_box(b.x1, b.y1, b.x2, b.y2);
        agg::renderer_scanline_aa_solid<agg::renderer_mclip<agg::pixfmt_gray8>> solid(ren);
        solid.color(agg::gray8(255, 255));
        agg::scanline32_p8 rsl;
        agg::render_scanlines(result, rsl, solid);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) out[size_t(y)][size_t(x)] = gray[size_t(y) * kW + x];
        return out;
    }
    agg::scanline32_p8 rsl;
    if (!result.rewind_scanlines()) return out;
    rsl.reset(result.min_x(), result.max_x());
    while (result.sweep_scanline(rsl)) {
        const int y = rsl.y();
        auto span = rsl.begin();
        for (unsigned n = rsl.num_spans(); n; --n, ++span) {
            const int len = span->len < 0 ? -span->len : span->len;
            for (int i = 0; i < len; ++i) {
                const int x = span->x + i;
                if (span->len > 0 && span->covers[i] == 0) continue;
                for (const Box& b : boxes)
                    if (x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2) out[size_t(y)][size_t(x)] = 255;
            }
        }
    }
    return out;
}

// Our clipped fill of the scene: the clip stored from our rasteriser, the
// fill in another, painted black through the renderer kind.
Cover Ours(const Scene& s, int op, bool aa, bool mclip, const std::vector<Box>& boxes,
           const uint8_t* cancel = nullptr)
{
    AggRasterizer rc, rf;
    AddOurs(rc, s.clip);
    AddOurs(rf, s.fill);
    AggScanlineStorage clip;
    AggScanlineP8 work;
    rc.RenderToStorage(work, clip);
    FillPage page(kW, kH);
    AggScanlineP8 s1, s2, s3;
    if (mclip) {
        RendererMClip ren(page.pixf);
        ren.ResetClipping(true);
        for (const Box& b : boxes) ren.AddClipBox(b.x1, b.y1, b.x2, b.y2);
        if (aa)
            AggRenderClippedSolidAA(op, clip, rf, s1, s2, s3, ren, Black(), cancel);
        else
            AggRenderClippedSolidBin(op, clip, rf, s1, s2, s3, ren, Black(), cancel);
    } else {
        page.ren.SetClipBox(boxes[0].x1, boxes[0].y1, boxes[0].x2, boxes[0].y2);
        if (aa)
            AggRenderClippedSolidAA(op, clip, rf, s1, s2, s3, page.ren, Black(), cancel);
        else
            AggRenderClippedSolidBin(op, clip, rf, s1, s2, s3, page.ren, Black(), cancel);
    }
    return Coverage(page);
}

int Covered(const Cover& c)
{
    int n = 0;
    for (const auto& row : c)
        for (int v : row) n += v != 0;
    return n;
}

const char* const kOpNames[] = {"or", "and", "xor", "xor saddle", "xor abs diff", "clip minus fill",
                                "fill minus clip"};

// The four builds paint, for every operation, what AGG's combination painted
// by AGG's solid renderer (anti-aliased) or by the aliased rule gives:
// through a whole-page box, a box that cuts the shapes, and a list of two
// disjoint boxes.
TEST(AggRenderClippedSolid, FourBuildsMatchTheReference)
{
    const std::vector<std::vector<Box>> box_sets = {
        {{0, 0, kW - 1, kH - 1}},
        {{12, 9, 50, 68}},
        {{0, 0, 30, kH - 1}, {31, 20, kW - 1, 40}},
    };
    for (unsigned seed : {3u, 17u}) {
        const Scene scene = MakeScene(seed);
        for (int op = 0; op <= BoolBMinusA; ++op) {
            for (bool aa : {true, false}) {
                for (size_t b = 0; b < box_sets.size(); ++b) {
                    const std::string what = std::string(kOpNames[op]) + (aa ? ", aa" : ", aliased") + ", boxes " +
                                             std::to_string(b) + ", seed " + std::to_string(seed);
                    SCOPED_TRACE(what);
                    const Cover want = Reference(scene, op, aa, box_sets[b]);
                    ASSERT_GT(Covered(want), 0);
                    if (box_sets[b].size() == 1) EXPECT_EQ(Ours(scene, op, aa, false, box_sets[b]), want);
                    EXPECT_EQ(Ours(scene, op, aa, true, box_sets[b]), want);
                }
            }
        }
    }
}

// Operation codes outside 0 .. 6 paint nothing in any build.
TEST(AggRenderClippedSolid, UnknownOperationPaintsNothing)
{
    const Scene scene = MakeScene(5);
    const std::vector<Box> page = {{0, 0, kW - 1, kH - 1}};
    for (int op : {7, 8, 100, -1}) {
        for (bool aa : {true, false}) {
            for (bool mclip : {false, true}) EXPECT_EQ(Covered(Ours(scene, op, aa, mclip, page)), 0) << op;
        }
    }
}

// The cancel flag: set before the run, at most the first row step goes
// through (it may combine to nothing); set
// by the painter of the tenth row, the rows painted so far are those of the
// whole fill and nothing below them is touched.
TEST(AggRenderClippedSolid, CancelStopsBetweenRows)
{
    const Scene scene = MakeScene(11);
    const std::vector<Box> page = {{0, 0, kW - 1, kH - 1}};
    const Cover whole = Ours(scene, BoolAnd, true, false, page);
    int first_row = -1, rows = 0;
    for (int y = 0; y < kH; ++y) {
        if (Covered({whole[size_t(y)]}) == 0) continue;
        if (first_row < 0) first_row = y;
        ++rows;
    }
    ASSERT_GT(rows, 20);

    const uint8_t set = 1;
    const Cover early = Ours(scene, BoolAnd, true, false, page, &set);
    int early_rows = 0;
    for (int y = 0; y < kH; ++y) {
        if (Covered({early[size_t(y)]}) == 0) continue;
        ++early_rows;
        EXPECT_EQ(y, first_row);
        EXPECT_EQ(early[size_t(y)], whole[size_t(y)]);
    }
    EXPECT_LE(early_rows, 1);

    // The functor inside the driver, with a painter that raises the flag.
    struct Raising
    {
        AggSolidScanlineRenderer<RendererBase, true> inner;
        uint8_t* flag;
        int rows = 0;
        void Prepare() { inner.Prepare(); }
        void Render(const AggScanlineP8& sl)
        {
            inner.Render(sl);
            if (++rows == 10) *flag = 1;
        }
    };
    AggRasterizer rc, rf;
    AddOurs(rc, scene.clip);
    AddOurs(rf, scene.fill);
    AggScanlineStorage clip;
    AggScanlineP8 work, s1, s2, s3;
    rc.RenderToStorage(work, clip);
    FillPage fp(kW, kH);
    uint8_t flag = 0;
    Raising target{AggSolidScanlineRenderer<RendererBase, true>(fp.ren, Black()), &flag};
    AggCombineShapes(BoolAnd, clip, rf, s1, s2, s3, target, &flag);
    EXPECT_EQ(target.rows, 10);
    const Cover got = Coverage(fp);
    int seen = 0;
    for (int y = 0; y < kH; ++y) {
        const bool painted = Covered({whole[size_t(y)]}) != 0;
        if (painted && seen < 10) {
            EXPECT_EQ(got[size_t(y)], whole[size_t(y)]) << y;
        } else {
            EXPECT_EQ(Covered({got[size_t(y)]}), 0) << y;
        }
        seen += painted;
    }
}

// The clip rows above the fill are sought, not painted; a clip that ends
// left of the fill paints nothing; the one-box and the one-box-list builds
// agree for every operation.
TEST(AggRenderClippedSolid, OneBoxAndListOfThatBoxAgree)
{
    const Scene scene = MakeScene(23);
    const std::vector<Box> box = {{10, 5, 60, 60}};
    for (int op = 0; op <= BoolBMinusA; ++op) {
        for (bool aa : {true, false}) {
            EXPECT_EQ(Ours(scene, op, aa, false, box), Ours(scene, op, aa, true, box)) << kOpNames[op] << aa;
        }
    }
    Scene apart = scene;
    apart.clip.contours = {{{0.5, 0.5}, {0.5, 70}, {5.2, 70}, {5.2, 0.5}}};
    for (bool aa : {true, false}) EXPECT_EQ(Covered(Ours(apart, BoolAnd, aa, false, {{0, 0, kW - 1, kH - 1}})), 0);
}

// A slanted triangle (cell runs, lone cells, solid runs between its edges)
// and a thin sliver, on a 40 x 20 page.
void AddFillShape(AggRasterizer& ras)
{
    ras.ClipBox(0, 0, 40, 20);
    ras.MoveTo(1.3, 0.7);
    ras.LineTo(38.6, 4.2);
    ras.LineTo(12.1, 19.4);
    ras.ClosePolygon();
    ras.MoveTo(30.2, 8.1);
    ras.LineTo(31.0, 18.8);
    ras.LineTo(30.6, 18.9);
    ras.ClosePolygon();
}

struct FillResult
{
    std::vector<UInt8> pixels;
    int mask_value;
    int scan_row;
    bool operator==(const FillResult& o) const
    {
        return pixels == o.pixels && mask_value == o.mask_value && scan_row == o.scan_row;
    }
};

// The fill through the rasteriser's one-call sweep (whole) or row by row
// through the one-row renderer, on a page in or out of the fast row mode.
FillResult FillOnce(Ren kind, const NColor& colour, bool fast, bool whole)
{
    FillPage page(40, 20);
    page.pixf.UpdateFastRowMode(fast);
    page.pixf.m_mask_value = 7;
    AggRasterizer ras;
    AddFillShape(ras);
    AggScanlineP8 sl;
    RendererMClip mclip(page.pixf);
    mclip.ResetClipping(kind != Ren::MClipEmpty);
    if (kind == Ren::MClip) {
        mclip.AddClipBox(0, 0, 20, 12);
        mclip.AddClipBox(15, 3, 39, 19);
    } else if (kind == Ren::Base) {
        page.ren.SetClipBox(2, 1, 36, 17);
    }
    auto paint = [&](auto& ren) {
        if (whole) {
            AggRenderScanlinesAASolid(ras, sl, ren, colour);
        } else if (ras.RewindScanlines()) {
            sl.Reset(ras.MinX(), ras.MaxX());
            while (ras.SweepScanline(sl)) AggRenderScanlineAASolid(sl, ren, colour);
        }
    };
    if (kind == Ren::Base)
        paint(page.ren);
    else
        paint(mclip);
    return {page.pixels, page.pixf.m_mask_value, ras.ScanRow()};
}

// The fill's rows painted in one sweep give the pixels, the mask value and
// the scan row of the same rows painted one call each, for every route the
// paint chooses per fill: fast row mode or not, the colour opaque,
// translucent or clear, the vector lanes allowed or not, one box, two
// overlapping boxes or none; and a pixel format without a buffer still
// has the rows swept.
TEST(AggRenderClippedSolid, FillSweepPaintsAsItsRows)
{
    NColor opaque = Black();
    NColor half{};
    half[0] = 40;
    half[1] = 90;
    half[2] = 200;
    half[3] = 128;
    NColor clear = half;
    clear[3] = 0;
    struct Limit
    {
        explicit Limit(int limit) { kzr::Common::SetSimdLevelLimit(limit); }
        ~Limit() { kzr::Common::SetSimdLevelLimit(-1); }
    };
    int painted = 0;
    for (int limit : {0, -1}) {
        Limit simd(limit);
        for (bool fast : {true, false}) {
            for (const NColor* c : {&opaque, &half, &clear}) {
                for (Ren kind : {Ren::Base, Ren::MClip, Ren::MClipEmpty}) {
                    const FillResult whole = FillOnce(kind, *c, fast, true);
                    EXPECT_TRUE(whole == FillOnce(kind, *c, fast, false))
                        << "simd limit " << limit << " fast " << fast << " alpha " << int((*c)[3]) << " renderer "
                        << int(kind);
                    EXPECT_EQ(whole.scan_row, 20);
                    painted += whole.pixels != std::vector<UInt8>(40 * 20 * 4, 255);
                }
            }
        }
    }
    // Base and MClip with a colour that is not clear, and MClipEmpty never.
    EXPECT_EQ(painted, 2 * 2 * 2 * 2);

    PixFmt bare;
    RendererBase ren;
    ren.Attach(bare);
    AggRasterizer ras;
    AddFillShape(ras);
    AggScanlineP8 sl;
    AggRenderScanlinesAASolid(ras, sl, ren, opaque);
    EXPECT_EQ(ras.ScanRow(), 20);
}

}  // namespace clipped_solid_test
