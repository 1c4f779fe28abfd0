#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSpan.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"

namespace span_render_test {

using namespace kzr::PDF;
using kzr::UInt8;
using kzr::PDF::fill_testing::FillPage;

// Opaque colours whose blue is 3x + y (so the page's coverage reads
// 255 - that at full cover), or opaque black; records every call.
struct TestGen
{
    bool black = true;
    struct Call
    {
        int32_t x, y;
        uint32_t len;
        bool operator==(const Call& o) const { return x == o.x && y == o.y && len == o.len; }
    };
    std::vector<Call> calls;
    void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len)
    {
        calls.push_back({x, y, len});
        for (uint32_t i = 0; i < len; ++i) {
            NColor c{};
            if (!black) c[0] = c[1] = c[2] = UInt8(3 * (x + int32_t(i)) + y);
            c[3] = 255;
            colours[i] = c;
        }
    }
};

// The same colours, each of its own pixel alone: only the box's part of a
// run is asked for.
struct PerPixelGen : TestGen
{
    static constexpr bool kPerPixel = true;
};

std::vector<int> Row(const FillPage& page, int y)
{
    std::vector<int> out;
    for (int x = 0; x < page.width; ++x) out.push_back(page.Coverage(x, y));
    return out;
}

TEST(SpanColorAllocator, GrowsInStepsOf256AndNeverShrinks)
{
    SpanColorAllocator alloc;
    EXPECT_EQ(alloc.Capacity(), 0u);
    NColor* first = alloc.Allocate(1);
    EXPECT_EQ(alloc.Capacity(), 256u);
    EXPECT_EQ(alloc.Allocate(256), first);
    EXPECT_EQ(alloc.Capacity(), 256u);
    alloc.Allocate(257);
    EXPECT_EQ(alloc.Capacity(), 512u);
    alloc.Allocate(3);
    EXPECT_EQ(alloc.Capacity(), 512u);
    alloc.Allocate(1025);
    EXPECT_EQ(alloc.Capacity(), 1280u);
}

// A solid run of 10 at cover 128 blends every colour at 128 (as a run of
// covers 128 does); aliased, every pixel of every run goes at 255, cover-0
// cells too; a row outside the box makes its colours but paints nothing;
// a run cut at the box keeps each pixel's own colour. A generator of
// per-pixel colours paints the same, asked only for what the box keeps.
TEST(AggRenderScanlinesSpan, RowCases)
{
    using Calls = std::vector<TestGen::Call>;
    struct Case
    {
        const char* what;
        bool aa;
        bool black;
        int row_y;
        RendererBox box;
        std::vector<int> want;  // row 1
        Calls per_pixel_calls;
    };
    const Calls whole{{2, 1, 10}, {14, 1, 4}};
    std::vector<int> solid10(24, 0), cells(24, 0), aliased(24, 0), cut(24, 0);
    for (int x = 2; x < 12; ++x) solid10[size_t(x)] = 128;
    for (int x = 14; x < 18; ++x) solid10[size_t(x)] = (x - 14) * 40;
    for (int x = 2; x < 12; ++x) aliased[size_t(x)] = 255;
    for (int x = 14; x < 18; ++x) aliased[size_t(x)] = 255;
    for (int x = 4; x < 12; ++x) cut[size_t(x)] = 255 - (3 * x + 1);
    for (int x = 14; x < 16; ++x) cut[size_t(x)] = 255 - UInt8(3 * x + 1);
    const Case cases[] = {
        {"anti-aliased", true, true, 1, {0, 0, 23, 2}, solid10, whole},
        {"aliased", false, true, 1, {0, 0, 23, 2}, aliased, whole},
        {"row below the box", true, true, 1, {0, 0, 23, 0}, std::vector<int>(24, 0), {}},
        {"colours cut at the box", false, false, 1, {4, 0, 15, 2}, cut, {{4, 1, 8}, {14, 1, 2}}},
        {"anti-aliased, cut at the box", true, false, 1, {5, 0, 15, 2}, {}, {{5, 1, 7}, {14, 1, 2}}},
        {"anti-aliased, box from inside the covers", true, false, 1, {15, 0, 23, 2}, {}, {{15, 1, 3}}},
        {"aliased, box between the runs", false, true, 1, {12, 0, 13, 2}, std::vector<int>(24, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both generators paint the same.
        std::vector<int> want = c.want;
        for (int per_pixel = 0; per_pixel < 2; ++per_pixel) {
            FillPage page(24, 3);
            page.ren.SetClipBox(c.box.x1, c.box.y1, c.box.x2, c.box.y2);
            AggScanlineP8 sl;
            sl.reset(0, 24);
            sl.add_span(2, 10, 128);
            const UInt8 covers[4] = {0, 40, 80, 120};
            sl.add_cells(14, 4, covers);
            sl.finalize(c.row_y);
            SpanColorAllocator alloc;
            const auto paint = [&](auto& gen) {
                gen.black = c.black;
                if (c.aa)
                    AggRenderScanlineAA(sl, page.ren, alloc, gen);
                else
                    AggRenderScanlineAliased(sl, page.ren, alloc, gen);
                return gen.calls;
            };
            if (per_pixel) {
                PerPixelGen gen;
                EXPECT_EQ(paint(gen), c.per_pixel_calls);
            } else {
                TestGen gen;
                EXPECT_EQ(paint(gen), whole);
            }
            // A case without a row of its own takes what the full runs paint.
            if (want.empty()) want = Row(page, 1);
            EXPECT_EQ(Row(page, 1), want) << "per pixel " << per_pixel;
            EXPECT_EQ(Row(page, 0), std::vector<int>(24, 0));
            EXPECT_EQ(Row(page, 2), std::vector<int>(24, 0));
        }
    }
}

// The clip as stored rows, the shape as a rasterised rectangle.
void ClipRows(AggScanlineStorage& st, int y1, int y2)
{
    AggScanlineP8 sl;
    sl.reset(0, 40);
    const UInt8 covers[10] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
    for (int y = y1; y <= y2; ++y) {
        sl.reset_spans();
        sl.add_cells(10, 10, covers);
        sl.add_span(20, 10, 255);
        sl.finalize(y);
        st.Render(sl);
    }
}

void ShapeRect(AggRasterizer& ras, double x1, double y1, double x2, double y2)
{
    ras.Reset();
    ras.MoveTo(x1, y1);
    ras.LineTo(x2, y1);
    ras.LineTo(x2, y2);
    ras.LineTo(x1, y2);
    ras.ClosePolygon();
}

struct Result
{
    std::vector<std::vector<int>> rows;  // every row of the page
    size_t generated = 0;
};

Result Combine(uint32_t op, AggScanlineStorage& clip, AggRasterizer& shape, bool aa = true,
               const uint8_t* cancel = nullptr)
{
    FillPage page(40, 220);
    SpanColorAllocator alloc;
    TestGen gen;
    AggScanlineP8 sla, slb, sl;
    if (aa) {
        AggSpanScanlineRenderer<TestGen, true> bundle(page.ren, alloc, gen);
        CombineShapes(op, clip, shape, sla, slb, sl, bundle, cancel);
    } else {
        AggSpanScanlineRenderer<TestGen, false> bundle(page.ren, alloc, gen);
        CombineShapes(op, clip, shape, sla, slb, sl, bundle, cancel);
    }
    Result r;
    for (int y = 0; y < 220; ++y) r.rows.push_back(Row(page, y));
    r.generated = gen.calls.size();
    return r;
}

std::vector<int> ClipRow(int cells_cover, int solid_cover)
{
    std::vector<int> row(40, 0);
    for (int x = 10; x < 20; ++x) row[size_t(x)] = cells_cover;
    for (int x = 20; x < 30; ++x) row[size_t(x)] = solid_cover;
    return row;
}

std::vector<int> ShapeRow(int x1, int x2)
{
    std::vector<int> row(40, 0);
    for (int x = x1; x < x2; ++x) row[size_t(x)] = 255;
    return row;
}

int PaintedRows(const Result& r)
{
    int n = 0;
    for (const auto& row : r.rows) n += row != std::vector<int>(40, 0);
    return n;
}

// The edge cases of the combination with the clip.
TEST(CombineShapes, ClipAndShapeCases)
{
    const std::vector<int> none(40, 0);
    {
        SCOPED_TRACE("intersection over rows 100 .. 150");
        AggScanlineStorage clip;
        ClipRows(clip, 100, 200);
        AggRasterizer shape;
        ShapeRect(shape, 5, 0, 35, 151);
        const Result r = Combine(e_bool_intersection, clip, shape);
        for (int y = 0; y < 220; ++y) {
            // The shape's rows are solid runs of 255, so the clip's covers
            // come through unchanged; 255 where both are full.
            EXPECT_EQ(r.rows[size_t(y)], y >= 100 && y <= 150 ? ClipRow(200, 255) : none) << y;
        }
    }
    {
        SCOPED_TRACE("intersection with a clip left of the shape");
        AggScanlineStorage clip;
        ClipRows(clip, 0, 50);
        AggRasterizer shape;
        ShapeRect(shape, 31, 0, 38, 40);
        const Result r = Combine(e_bool_intersection, clip, shape);
        EXPECT_EQ(PaintedRows(r), 0);
        EXPECT_EQ(r.generated, 0u);
    }
    {
        SCOPED_TRACE("union with an empty clip");
        AggScanlineStorage clip;
        AggRasterizer shape;
        ShapeRect(shape, 5, 3, 35, 9);
        const Result r = Combine(e_bool_union, clip, shape);
        for (int y = 0; y < 220; ++y) EXPECT_EQ(r.rows[size_t(y)], y >= 3 && y < 9 ? ShapeRow(5, 35) : none) << y;
    }
    {
        SCOPED_TRACE("union with a shape without cells");
        AggScanlineStorage clip;
        ClipRows(clip, 7, 12);
        AggRasterizer shape;
        const Result r = Combine(e_bool_union, clip, shape);
        for (int y = 0; y < 220; ++y)
            EXPECT_EQ(r.rows[size_t(y)], y >= 7 && y <= 12 ? ClipRow(200, 255) : none) << y;
    }
    {
        SCOPED_TRACE("clip minus a shape without cells");
        AggScanlineStorage clip;
        ClipRows(clip, 7, 12);
        AggRasterizer shape;
        const Result r = Combine(e_bool_clip_minus_shape, clip, shape);
        for (int y = 0; y < 220; ++y)
            EXPECT_EQ(r.rows[size_t(y)], y >= 7 && y <= 12 ? ClipRow(200, 255) : none) << y;
    }
    {
        SCOPED_TRACE("shape minus an empty clip");
        AggScanlineStorage clip;
        AggRasterizer shape;
        ShapeRect(shape, 5, 3, 35, 9);
        const Result r = Combine(e_bool_shape_minus_clip, clip, shape);
        for (int y = 0; y < 220; ++y) EXPECT_EQ(r.rows[size_t(y)], y >= 3 && y < 9 ? ShapeRow(5, 35) : none) << y;
    }
    {
        SCOPED_TRACE("shape minus the clip");
        AggScanlineStorage clip;
        ClipRows(clip, 0, 200);
        AggRasterizer shape;
        ShapeRect(shape, 5, 3, 35, 5);
        const Result r = Combine(e_bool_shape_minus_clip, clip, shape);
        std::vector<int> want = ShapeRow(5, 35);
        for (int x = 10; x < 20; ++x) want[size_t(x)] = 54;  // 255 x (255 - 200) >> 8
        for (int x = 20; x < 30; ++x) want[size_t(x)] = 0;
        for (int y = 0; y < 220; ++y) EXPECT_EQ(r.rows[size_t(y)], y >= 3 && y < 5 ? want : none) << y;
    }
    for (uint32_t op : {7u, 8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(op);
        AggScanlineStorage clip;
        ClipRows(clip, 0, 50);
        AggRasterizer shape;
        ShapeRect(shape, 5, 0, 35, 40);
        const Result r = Combine(op, clip, shape);
        EXPECT_EQ(PaintedRows(r), 0);
        EXPECT_EQ(r.generated, 0u);
    }
}

// The covers of the intersection with the clip are those of the row
// intersection of the storage algebra, full-cover shortcut included: a full
// solid span on one side passes the other side's covers unchanged (200
// stays 200, the shape's half-covered edge pixel stays 128), two solid spans
// take the product (200 and 255 give 199), and so do a solid span below 255
// and a pixel's own cover (200 and 128 give 100).
TEST(CombineShapes, IntersectionCovers)
{
    AggScanlineStorage clip;
    {
        AggScanlineP8 sl;
        sl.reset(0, 40);
        const UInt8 covers[10] = {200, 200, 200, 200, 200, 200, 200, 200, 200, 200};
        for (int y = 100; y <= 101; ++y) {
            sl.reset_spans();
            sl.add_cells(10, 10, covers);
            sl.add_span(20, 10, 255);
            sl.add_span(30, 10, 200);
            sl.finalize(y);
            clip.Render(sl);
        }
    }
    struct Case { const char* what; double x1, x2; std::vector<std::pair<int, int>> runs; };  // (first x, cover)
    const Case cases[] = {
        {"shape edge inside the clip's full run", 5.5, 25.5, {{10, 200}, {20, 255}, {25, 128}, {26, 0}}},
        {"shape over the clip's partial run", 5, 35.5, {{10, 200}, {20, 255}, {30, 199}, {35, 100}, {36, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AggRasterizer shape;
        ShapeRect(shape, c.x1, 100, c.x2, 102);
        const Result r = Combine(e_bool_intersection, clip, shape);
        std::vector<int> want(40, 0);
        for (size_t i = 0; i < c.runs.size(); ++i) {
            const int end = i + 1 < c.runs.size() ? c.runs[i + 1].first : 40;
            for (int x = c.runs[i].first; x < end; ++x) want[size_t(x)] = c.runs[i].second;
        }
        for (int y = 0; y < 220; ++y)
            EXPECT_EQ(r.rows[size_t(y)], y == 100 || y == 101 ? want : std::vector<int>(40, 0)) << y;
    }
}

// Aliased, the combined rows are painted at full coverage.
TEST(CombineShapes, AliasedPaintsCombinedRowsWhole)
{
    AggScanlineStorage clip;
    ClipRows(clip, 100, 200);
    AggRasterizer shape;
    ShapeRect(shape, 5, 0, 35, 151);
    const Result r = Combine(e_bool_intersection, clip, shape, false);
    for (int y = 0; y < 220; ++y)
        EXPECT_EQ(r.rows[size_t(y)], y >= 100 && y <= 150 ? ClipRow(255, 255) : std::vector<int>(40, 0)) << y;
}

// A set cancel byte ends the run at the next check: set before the run, at
// most one row is painted, and it is the first row of the whole result.
TEST(CombineShapes, CancelByteStopsTheRun)
{
    for (uint32_t op = 0; op <= e_bool_shape_minus_clip; ++op) {
        SCOPED_TRACE(op);
        AggScanlineStorage clip, clip2;
        ClipRows(clip, 100, 200);
        ClipRows(clip2, 100, 200);
        AggRasterizer shape, shape2;
        ShapeRect(shape, 5, 90, 35, 151);
        ShapeRect(shape2, 5, 90, 35, 151);
        const Result whole = Combine(op, clip, shape);
        const uint8_t set = 1;
        const Result got = Combine(op, clip2, shape2, true, &set);
        ASSERT_GT(PaintedRows(whole), 10);
        EXPECT_LE(PaintedRows(got), 1);
        for (int y = 0; y < 220; ++y) {
            if (got.rows[size_t(y)] != std::vector<int>(40, 0)) EXPECT_EQ(got.rows[size_t(y)], whole.rows[size_t(y)]);
        }
    }
}

}  // namespace span_render_test
