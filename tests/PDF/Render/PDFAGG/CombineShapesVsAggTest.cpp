// The combination of a shading's shape with the clip, painted through the
// span renderers, against AGG's own scanline boolean algebra: for every
// operation and a table of clip and shape pairs, the rows handed to the
// painter equal the rows AGG's combination stores from the same inputs, the
// anti-aliased painting lays down exactly those covers, and the aliased one
// paints every pixel of those rows fully.
#include <gtest/gtest.h>

#include <agg_scanline_boolean_algebra.h>
#include <agg_scanline_p.h>
#include <agg_scanline_storage_aa.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/AggSpanSources.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "AggShapeTestSupport.h"

namespace combine_vs_agg_test {

using namespace kzr::PDF;
namespace AggT = kzr::PDF::AggTest;
using kzr::PDF::fill_testing::Black;
using kzr::PDF::fill_testing::FillPage;

constexpr int kPage = 72;

const char* const kOpNames[] = {"union", "intersection", "xor linear", "xor product", "xor difference",
                                "clip minus shape", "shape minus clip"};

void AddToOurs(AggRasterizer& ras, const AggT::Shape& shape)
{
    ras.Reset();
    for (const AggT::Contour& c : shape) {
        if (c.points.empty()) continue;
        ras.MoveTo(c.points[0].first, c.points[0].second);
        for (size_t i = 1; i < c.points.size(); ++i) ras.LineTo(c.points[i].first, c.points[i].second);
        ras.ClosePolygon();
    }
}

// Our rasteriser's rows, stored in our storage and in AGG's, so that both
// algebras start from the same coverage.
void StoreBoth(const AggT::Shape& shape, AggScanlineStorage& ours, agg::scanline_storage_aa8& ref)
{
    AggRasterizer ras;
    AddToOurs(ras, shape);
    if (!ras.RewindScanlines()) return;
    AggScanlineP8 sl;
    sl.reset(ras.MinX(), ras.MaxX());
    ref.prepare();
    while (ras.SweepScanline(sl)) {
        ours.Render(sl);
        ref.render(sl);
    }
}

// The painting bundle of one mode, recording the rows it is given.
template <bool kAA>
struct RecordingBundle
{
    AggSpanScanlineRenderer<AggSpanSolid, kAA> painter;
    AggT::Rows rows;
    void Prepare() { painter.Prepare(); }
    void Render(const AggScanlineP8& sl)
    {
        rows.push_back(AggT::DumpRow(sl));
        painter.Render(sl);
    }
};

struct Painted
{
    AggT::Rows rows;
    std::vector<int> coverage;  // row-major, kPage x kPage
};

template <bool kAA>
Painted PaintOurs(uint32_t op, const AggT::Shape& clip_shape, const AggT::Shape& shape,
                  const uint8_t* cancel = nullptr)
{
    AggScanlineStorage clip;
    agg::scanline_storage_aa8 unused;
    StoreBoth(clip_shape, clip, unused);
    AggRasterizer ras;
    AddToOurs(ras, shape);
    FillPage page(kPage, kPage);
    SpanColorAllocator alloc;
    AggSpanSolid gen{Black()};
    RecordingBundle<kAA> bundle{{page.ren, alloc, gen}, {}};
    AggScanlineP8 sl_clip, sl_shape, sl;
    CombineShapes(op, clip, ras, sl_clip, sl_shape, sl, bundle, cancel);
    Painted p;
    p.rows = bundle.rows;
    for (int y = 0; y < kPage; ++y)
        for (int x = 0; x < kPage; ++x) p.coverage.push_back(page.Coverage(x, y));
    return p;
}

// AGG's combination of the same coverage, and the page its rows give when
// every pixel of a row takes its cover (or 255, aliased).
AggT::Rows CombineAgg(uint32_t op, const AggT::Shape& clip_shape, const AggT::Shape& shape)
{
    AggScanlineStorage unused_a, unused_b;
    agg::scanline_storage_aa8 a, b, result;
    StoreBoth(clip_shape, unused_a, a);
    StoreBoth(shape, unused_b, b);
    // AGG sizes the subtracted input's scanline by its extents also when it
    // is empty, which overflows; taking nothing away leaves the other.
    if (op == e_bool_clip_minus_shape && !b.rewind_scanlines()) return AggT::Dump(a);
    if (op == e_bool_shape_minus_clip && !a.rewind_scanlines()) return AggT::Dump(b);
    agg::scanline_p8 s1, s2, s;
    agg::sbool_combine_shapes_aa(agg::sbool_op_e(op), a, b, s1, s2, s, result);
    return AggT::Dump(result);
}

std::vector<int> PageOf(const AggT::Rows& rows, bool aa)
{
    std::vector<int> out(size_t(kPage) * kPage, 0);
    for (const AggT::RowData& r : rows)
        for (const AggT::SpanData& s : r.spans) {
            const int n = s.len < 0 ? -s.len : s.len;
            for (int i = 0; i < n; ++i) {
                const int cover = s.len < 0 ? s.covers[0] : s.covers[size_t(i)];
                out[size_t(r.y) * kPage + size_t(s.x + i)] = aa ? cover : 255;
            }
        }
    return out;
}

struct Pair
{
    const char* what;
    AggT::Shape clip;
    AggT::Shape shape;
};

std::vector<Pair> Pairs()
{
    std::mt19937 rng(20261220);
    std::vector<Pair> pairs = {
        {"overlapping rectangles with fractional edges", {AggT::Rect(4.3, 6.6, 40.2, 30.5)},
         {AggT::Rect(20.7, 12.25, 60.5, 50.8)}},
        {"clip left of the shape", {AggT::Rect(2, 2, 20.5, 60)}, {AggT::Rect(30.5, 10, 66, 40)}},
        {"clip rows above the shape", {AggT::Rect(5, 1.5, 60, 18.5)}, {AggT::Rect(8, 30.5, 50, 60)}},
        {"clip rows 20 .. 50, shape rows 0 .. 35", {AggT::Rect(0, 20, 72, 51)}, {AggT::Rect(10.5, 0, 60.5, 35.5)}},
        {"shape inside the clip", {AggT::Rect(1, 1, 71, 71)}, {AggT::Star(rng, 36, 36, 12, 30, 11)}},
        {"clip with a hole, star shape", {AggT::Rect(3, 3, 69, 69), AggT::Star(rng, 36, 36, 8, 20, 9, true)},
         {AggT::Star(rng, 30, 40, 10, 28, 13)}},
        {"identical shapes", {AggT::Star(rng, 36, 36, 10, 30, 7)}, {}},
        {"empty clip", {}, {AggT::Rect(10.5, 10.5, 50.25, 40.75)}},
        {"shape without cells", {AggT::Rect(10.5, 10.5, 50.25, 40.75)}, {}},
        {"both empty", {}, {}},
        {"thin slivers", {AggT::Rect(5, 5.2, 66, 5.7), AggT::Rect(5, 20, 5.3, 60)},
         {AggT::Rect(4, 3, 67.5, 62.1)}},
    };
    pairs[6].shape = pairs[6].clip;
    return pairs;
}

TEST(CombineShapesVsAgg, EveryFormOnATableOfPairs)
{
    for (const Pair& p : Pairs()) {
        for (uint32_t op = e_bool_union; op <= e_bool_shape_minus_clip; ++op) {
            SCOPED_TRACE(std::string(p.what) + ", " + kOpNames[op]);
            const AggT::Rows want = CombineAgg(op, p.clip, p.shape);
            const Painted aa = PaintOurs<true>(op, p.clip, p.shape);
            EXPECT_EQ(aa.rows, want);
            EXPECT_EQ(aa.coverage, PageOf(want, true));
            const Painted aliased = PaintOurs<false>(op, p.clip, p.shape);
            EXPECT_EQ(aliased.rows, want);
            EXPECT_EQ(aliased.coverage, PageOf(want, false));
        }
    }
}

// A cancel byte set on entry: the union, exclusive ors and intersection
// paint their first row step (the shape's first row, or the first shared
// row) and stop; clip minus shape stops at its first check, before painting,
// as the shape's rows above the clip are skipped first; shape minus clip
// paints its first row.
TEST(CombineShapesVsAgg, CancelSetOnEntry)
{
    const AggT::Shape clip = {AggT::Rect(0, 20, 72, 50)};
    const AggT::Shape shape = {AggT::Rect(10, 10, 60, 40)};
    const int first_row[] = {10, 20, 10, 10, 10, -1, 10};
    const uint8_t set = 1;
    for (uint32_t op = e_bool_union; op <= e_bool_shape_minus_clip; ++op) {
        SCOPED_TRACE(kOpNames[op]);
        const Painted whole = PaintOurs<true>(op, clip, shape);
        const Painted got = PaintOurs<true>(op, clip, shape, &set);
        ASSERT_GE(whole.rows.size(), 10u);
        if (first_row[op] < 0) {
            EXPECT_TRUE(got.rows.empty());
            EXPECT_EQ(got.coverage, std::vector<int>(size_t(kPage) * kPage, 0));
        } else {
            ASSERT_EQ(got.rows.size(), 1u);
            EXPECT_EQ(got.rows[0].y, first_row[op]);
            EXPECT_EQ(got.rows[0], whole.rows[0]);
        }
    }
}

// The named forms are the driver's codes 0 to 4.
TEST(CombineShapesVsAgg, NamedFormsEqualTheDriver)
{
    const Pair p = Pairs()[5];
    using Bundle = RecordingBundle<true>;
    using Form = std::function<void(AggScanlineStorage&, AggRasterizer&, AggScanlineP8&, AggScanlineP8&,
                                    AggScanlineP8&, Bundle&, const uint8_t*)>;
    const Form forms[] = {CombineShapesUnion, &CombineShapesIntersection<Bundle>, CombineShapesXorLinear,
                          CombineShapesXorProduct, CombineShapesXorDifference};
    for (uint32_t op = 0; op < 5; ++op) {
        SCOPED_TRACE(kOpNames[op]);
        AggScanlineStorage clip;
        agg::scanline_storage_aa8 unused;
        StoreBoth(p.clip, clip, unused);
        AggRasterizer ras;
        AddToOurs(ras, p.shape);
        FillPage page(kPage, kPage);
        SpanColorAllocator alloc;
        AggSpanSolid gen{Black()};
        RecordingBundle<true> bundle{{page.ren, alloc, gen}, {}};
        AggScanlineP8 sl_clip, sl_shape, sl;
        forms[op](clip, ras, sl_clip, sl_shape, sl, bundle, nullptr);
        EXPECT_FALSE(bundle.rows.empty());
        EXPECT_EQ(bundle.rows, CombineAgg(op, p.clip, p.shape));
    }
}

// A row copied into the result joins adjacent solid runs of one cover and
// adjacent runs of covers, keeps solid runs of different covers apart,
// skips empty runs, takes the row's y and is painted.
TEST(CombineShapesVsAgg, AddSpansAndRenderJoinsRunsOfOneKind)
{
    struct Case
    {
        const char* what;
        AggT::RowData row;
        AggT::RowData want;
    };
    const Case cases[] = {
        {"solid runs of one cover", {7, {AggT::Solid(2, 3, 90), AggT::Solid(5, 4, 90)}}, {7, {AggT::Solid(2, 7, 90)}}},
        {"solid runs of two covers", {7, {AggT::Solid(2, 3, 90), AggT::Solid(5, 4, 91)}},
         {7, {AggT::Solid(2, 3, 90), AggT::Solid(5, 4, 91)}}},
        {"solid runs with a gap", {7, {AggT::Solid(2, 3, 90), AggT::Solid(6, 4, 90)}},
         {7, {AggT::Solid(2, 3, 90), AggT::Solid(6, 4, 90)}}},
        {"runs of covers", {3, {AggT::Cells(10, {1, 2}), AggT::Cells(12, {3})}}, {3, {AggT::Cells(10, {1, 2, 3})}}},
        {"a solid run after covers", {3, {AggT::Cells(10, {1, 2}), AggT::Solid(12, 2, 2)}},
         {3, {AggT::Cells(10, {1, 2}), AggT::Solid(12, 2, 2)}}},
        {"an empty run between", {5, {AggT::Solid(1, 2, 40), AggT::SpanData{3, 0, {}}, AggT::Solid(3, 2, 40)}},
         {5, {AggT::Solid(1, 4, 40)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The builder joins what it can, so each run is added apart from
        // the one before and then moved to its place.
        AggScanlineP8 row, result;
        row.reset(0, 60);
        row.reset_spans();
        int k = 0;
        for (const AggT::SpanData& s : c.row.spans) {
            const int x = s.x + 2 * k++;
            if (s.len < 0) {
                row.add_span(x, unsigned(-s.len), unsigned(s.covers[0]));
            } else if (s.len > 0) {
                std::vector<uint8_t> cv(s.covers.begin(), s.covers.end());
                row.add_cells(x, unsigned(s.len), cv.data());
            } else {
                row.add_span(x, 1, 0);
            }
        }
        row.finalize(c.row.y);
        ASSERT_EQ(row.num_spans(), c.row.spans.size());
        auto it = row.begin();
        for (const AggT::SpanData& s : c.row.spans) {
            it->x = s.x;
            it->len = s.len;
            ++it;
        }
        ASSERT_EQ(AggT::DumpRow(row), c.row);
        FillPage page(40, 10);
        SpanColorAllocator alloc;
        AggSpanSolid gen{Black()};
        RecordingBundle<true> bundle{{page.ren, alloc, gen}, {}};
        AddSpansAndRender(row, result, bundle);
        EXPECT_EQ(bundle.rows, AggT::Rows{c.want});
        std::vector<int> want_row(40, 0), got_row;
        for (const AggT::SpanData& s : c.want.spans)
            for (int i = 0; i < (s.len < 0 ? -s.len : s.len); ++i)
                want_row[size_t(s.x + i)] = s.len < 0 ? s.covers[0] : s.covers[size_t(i)];
        for (int x = 0; x < 40; ++x) got_row.push_back(page.Coverage(x, c.row.y));
        EXPECT_EQ(got_row, want_row);
    }
}

}  // namespace combine_vs_agg_test
