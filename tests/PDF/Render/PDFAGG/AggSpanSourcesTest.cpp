// The span sources of shadings, bitmap copies and separation passes, the
// list-of-boxes steps and the renderer functor.
#include "PDF/Render/PDFAGG/AggSpanSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace span_sources_test {

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::FillPage;

constexpr UInt8 kKept = 0x5A;

NColor Kept()
{
    NColor c;
    std::fill(c.v, c.v + sizeof c.v, kKept);
    return c;
}

TEST(OffsetCopySpan, CopiesTheChannelsAndTheAlphaByte)
{
    // Source pixels of 5 bytes: byte j of pixel (x, y) is 50 y + 10 x + j.
    const int32_t w = 8, h = 4;
    std::vector<UInt8> bytes(size_t(w * h * 5));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int j = 0; j < 5; ++j) bytes[size_t((y * w + x) * 5 + j)] = UInt8(50 * y + 10 * x + j);
    struct Case
    {
        int32_t n, step;
        std::vector<int> copied;  // record bytes taken from the pixel
    };
    const Case cases[] = {
        {3, 4, {0, 1, 2, 3}},     // RGBA pixels: the colour and its alpha
        {4, 5, {0, 1, 2, 3, 4}},  // four inks and alpha
        {1, 2, {0, 1}},           // gray and alpha
        {2, 3, {2}},              // another count: only the byte at n
    };
    for (const Case& c : cases) {
        // The rows hold w pixels of c.step bytes each.
        RenderingBuffer src(bytes.data(), w, h, int64_t(w) * c.step);
        OffsetCopySpan span;
        span.dx = 2;
        span.dy = 1;
        span.n = c.n;
        span.step = c.step;
        span.source = &src;
        std::vector<NColor> out(3, Kept());
        span.Generate(out.data(), 1, 2, 3);  // source pixels 3 .. 5 of row 3
        for (int i = 0; i < 3; ++i) {
            const UInt8* p = bytes.data() + 3 * w * c.step + (3 + i) * c.step;
            for (int j = 0; j < 33; ++j) {
                const bool copied = std::find(c.copied.begin(), c.copied.end(), j) != c.copied.end();
                EXPECT_EQ(out[size_t(i)][UInt32(j)], copied ? p[j] : kKept) << "n " << c.n << " pixel " << i << " byte " << j;
            }
        }
    }
}

TEST(AggSpanSolid, EveryRecordIsTheColour)
{
    AggSpanSolid solid;
    for (UInt32 j = 0; j < 33; ++j) solid.colour[j] = UInt8(7 * j + 1);
    std::vector<NColor> out(4, Kept());
    solid.Generate(out.data(), -3, 9, 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::equal(out[size_t(i)].v, out[size_t(i)].v + 33, solid.colour.v)) << i;
    EXPECT_EQ(out[3][0], kKept);
}

// The records of the separation pass are the planes' row under the
// bitmap's alpha, the alpha behind the last plane.
TEST(SeparationPlanesSpan, RecordsAreTheSubtractiveRow)
{
    const int32_t w = 6, h = 3;
    std::vector<UInt8> bitmap(size_t(w * h * 4));
    for (size_t i = 0; i < bitmap.size(); ++i) bitmap[i] = UInt8(i * 37);
    RenderingBuffer rbuf(bitmap.data(), w, h, w * 4);
    PlaneList planes;
    for (int k = 0; k < 3; ++k) {
        auto p = std::make_unique<SeparationPlane>();
        if (k != 1) {
            p->Resize(w, h);
            for (size_t i = 0; i < p->data.size(); ++i) p->data[i] = UInt8(11 * i + 90 * k);
        }
        planes.Append(std::move(p));
    }
    SeparationPlanesSpan span;
    span.planes.x_offset = 1;
    span.planes.y_offset = -1;
    span.planes.alpha_buffer = &rbuf;
    span.planes.planes = &planes;
    std::vector<NColor> out(4, Kept());
    span.Generate(out.data(), 0, 2, 4);
    std::vector<SubtractiveItem> want(4);
    ScanlineSubtractiveRow(span.planes, want.data(), 0, 2, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::equal(out[size_t(i)].v, out[size_t(i)].v + 4, want[size_t(i)].v)) << i;
        EXPECT_EQ(out[size_t(i)][1], 0);                                   // the plane without pixels
        EXPECT_EQ(out[size_t(i)][3], bitmap[size_t((1 * w + 1 + i) * 4 + 3)]);  // alpha of (1 + i, 1)
        EXPECT_EQ(out[size_t(i)][4], kKept);
    }
}

// A Gouraud triangle over a small page, half transparent so that a pixel
// painted twice shows.
struct Triangle
{
    AggSpanGouraud gen{4};
    Triangle()
    {
        const double xs[3] = {1.3, 22.7, 5.1}, ys[3] = {0.6, 7.2, 13.8};
        const UInt8 cs[3][4] = {{150, 0, 30, 160}, {0, 160, 10, 160}, {40, 60, 160, 160}};
        for (UInt32 i = 0; i < 3; ++i) {
            gen.Vertex(i).x = xs[i];
            gen.Vertex(i).y = ys[i];
            std::copy(cs[i], cs[i] + 4, gen.Vertex(i).colour);
        }
    }
    void Fill(AggRasterizer& ras) const
    {
        ras.Reset();
        ras.MoveTo(gen.Vertex(0).x, gen.Vertex(0).y);
        ras.LineTo(gen.Vertex(1).x, gen.Vertex(1).y);
        ras.LineTo(gen.Vertex(2).x, gen.Vertex(2).y);
        ras.ClosePolygon();
    }
};

template <class Renderer, bool kAA>
void PaintTriangle(Renderer& ren)
{
    Triangle t;
    AggRasterizer ras;
    t.Fill(ras);
    AggSpanAllocator alloc;
    AggScanlineRenderer<Renderer, AggSpanGouraud, kAA> functor(ren, alloc, t.gen);
    functor.Prepare();
    AggScanlineP8 sl;
    ASSERT_TRUE(ras.RewindScanlines());
    sl.Reset(ras.MinX(), ras.MaxX());
    while (ras.SweepScanline(sl)) functor.Render(sl);
}

// Through a list of boxes every run is painted once per box that holds its
// row: as through one box and then the other; an empty list paints through
// the renderer's own box.
TEST(AggRenderScanlineMClip, PaintsEveryRunThroughEveryBox)
{
    const RendererBox boxes[2] = {{2, 1, 12, 9}, {8, 4, 20, 12}};
    for (bool aa : {true, false}) {
        SCOPED_TRACE(aa ? "anti-aliased" : "aliased");
        FillPage listed(24, 16), one_by_one(24, 16), own(24, 16), whole(24, 16);
        RendererMClip mclip(listed.pixf);
        mclip.ResetClipping(true);
        for (const RendererBox& b : boxes) mclip.AddClipBox(b.x1, b.y1, b.x2, b.y2);
        RendererMClip empty(own.pixf);
        empty.ResetClipping(true);
        if (aa) {
            PaintTriangle<RendererMClip, true>(mclip);
            PaintTriangle<RendererMClip, true>(empty);
            PaintTriangle<RendererBase, true>(whole.ren);
        } else {
            PaintTriangle<RendererMClip, false>(mclip);
            PaintTriangle<RendererMClip, false>(empty);
            PaintTriangle<RendererBase, false>(whole.ren);
        }
        for (const RendererBox& b : boxes) {
            one_by_one.ren.SetClipBox(b.x1, b.y1, b.x2, b.y2);
            if (aa)
                PaintTriangle<RendererBase, true>(one_by_one.ren);
            else
                PaintTriangle<RendererBase, false>(one_by_one.ren);
        }
        EXPECT_EQ(listed.pixels, one_by_one.pixels);
        EXPECT_EQ(own.pixels, whole.pixels);
        EXPECT_NE(listed.pixels, whole.pixels);
        // A pixel inside both boxes and the triangle got the colour twice.
        const size_t at = (size_t(6) * 24 + 10) * 4;
        EXPECT_LT(listed.pixels[at + 3 - 1], whole.pixels[at + 3 - 1]);
    }
}

// The aliased steps paint every pixel of every run at full cover, a cell of
// cover 0 too; the anti-aliased ones take the covers.
TEST(AggRenderScanlineMClip, AliasedIgnoresTheCovers)
{
    AggSpanSolid black;
    black.colour = fill_testing::Black();
    for (bool aa : {true, false}) {
        FillPage page(12, 2);
        RendererMClip ren(page.pixf);
        ren.ResetClipping(true);
        AggSpanAllocator alloc;
        AggScanlineP8 sl;
        sl.Reset(0, 12);
        const UInt8 covers[3] = {0, 40, 255};
        sl.add_cells(1, 3, covers);
        sl.add_span(6, 2, 100);
        sl.finalize(1);
        if (aa)
            AggRenderScanlineAA(sl, ren, alloc, black);
        else
            AggRenderScanlineBin(sl, ren, alloc, black);
        const std::vector<int> want_aa = {0, 0, 40, 255, 0, 0, 100, 100, 0, 0, 0, 0};
        const std::vector<int> want_bin = {0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0};
        std::vector<int> got;
        for (int x = 0; x < 12; ++x) got.push_back(page.Coverage(x, 1));
        EXPECT_EQ(got, aa ? want_aa : want_bin);
    }
}

// The functor prepares a Gouraud triangle, and its
// add-and-render step paints a copy of the row as the row itself paints.
TEST(AggScanlineRenderer, PreparesGouraudAndAddsAndRenders)
{
    Triangle t;
    FillPage page(24, 16), direct(24, 16);
    AggSpanAllocator alloc;
    AggScanlineRenderer<RendererBase, AggSpanGouraud, true> functor(page.ren, alloc, t.gen);
    EXPECT_EQ(t.gen.Edge(0).inv_dy, 0.0);
    functor.Prepare();
    EXPECT_DOUBLE_EQ(t.gen.Edge(0).inv_dy, 1 / (13.8 - 0.6));

    AggScanlineP8 row, result;
    row.Reset(0, 24);
    result.Reset(0, 24);
    const UInt8 covers[4] = {30, 90, 0, 250};
    row.add_cells(3, 4, covers);
    row.add_span(7, 9, 200);
    row.finalize(5);
    AggAddSpansAndRender(row, result, functor);
    EXPECT_EQ(result.y(), 5);
    Triangle u;
    u.gen.Prepare();
    AggRenderScanlineAA(row, direct.ren, alloc, u.gen);
    EXPECT_EQ(page.pixels, direct.pixels);
    EXPECT_NE(page.pixels, FillPage(24, 16).pixels);

}

}  // namespace span_sources_test
