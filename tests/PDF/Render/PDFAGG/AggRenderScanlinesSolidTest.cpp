#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Common/Exception.h"
#include "Common/PlatformInfo.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineBin.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/RendererPixelRule.h"

namespace solid_render_test {

using namespace kzr::PDF;
using kzr::Int32;
using kzr::UInt32;
using kzr::UInt8;
using kzr::PDF::fill_testing::Black;
using kzr::PDF::fill_testing::FillPage;

// Row y of the page as coverage values from x0 on.
std::vector<int> Row(const FillPage& page, int y, int x0, int n)
{
    std::vector<int> out;
    for (int x = x0; x < x0 + n; ++x) out.push_back(page.Coverage(x, y));
    return out;
}

// A packed row on y 1: covers 10, 20, ..., 100 on x 10..19 and a solid run
// of cover 200 on x 24..29.
void SampleRow(AggScanlineP8& sl)
{
    sl.reset(0, 40);
    unsigned char covers[10];
    for (int i = 0; i < 10; ++i) covers[i] = static_cast<unsigned char>(10 * (i + 1));
    sl.add_cells(10, 10, covers);
    sl.add_span(24, 6, 200);
    sl.finalize(1);
}

// A span is cut to each box it meets, the covers following the cut; boxes
// are inclusive; a box without the row, or beside the span, paints nothing;
// a pixel in two boxes is painted twice.
TEST(AggRenderScanlinesSolid, RowsAreCutToEveryClipBox)
{
    struct Box { int x1, y1, x2, y2; };
    struct Case { const char* what; std::vector<Box> boxes; std::vector<int> row; };
    // Coverage after painting black once with cover c is c; twice, c twice
    // over: 255 - mul(255 - c, 255 - c).
    auto twice = [](int c) { return 255 - int(kzr::PDF::Rast::Mul8(255 - c, 255 - c)); };
    // x 8 .. 29
    const std::vector<int> whole = {0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200};
    const Case cases[] = {
        {"one box over everything", {{0, 0, 39, 3}}, whole},
        {"left edge inside the covers",
         {{13, 0, 39, 3}},
         {0, 0, 0, 0, 0, 40, 50, 60, 70, 80, 90, 100, 0, 0, 0, 0, 200, 200, 200, 200, 200, 200}},
        {"right edge inclusive, inside both spans",
         {{0, 0, 15, 3}, {26, 0, 27, 3}},
         {0, 0, 10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 200, 0, 0}},
        {"box rows without the row", {{0, 2, 39, 3}}, std::vector<int>(22, 0)},
        {"box left of the spans", {{0, 0, 9, 3}}, std::vector<int>(22, 0)},
        {"overlapping boxes paint twice",
         {{0, 0, 12, 3}, {11, 0, 25, 3}},
         {0, 0, 10, twice(20), twice(30), 40, 50, 60, 70, 80, 90, 100, 0, 0, 0, 0, 200, 200, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillPage page(40, 4);
        RendererMClip ren(page.pixf);
        ren.ResetClipping(true);
        for (const Box& b : c.boxes) ren.AddClipBox(b.x1, b.y1, b.x2, b.y2);
        AggScanlineP8 sl;
        SampleRow(sl);
        AggRenderScanlineAASolid(sl, ren, Black());
        EXPECT_EQ(Row(page, 1, 8, 22), c.row);
        EXPECT_EQ(Row(page, 0, 0, 40), std::vector<int>(40, 0));
    }

    // The single box of the base renderer cuts the same way.
    FillPage page(40, 4);
    page.ren.SetClipBox(13, 0, 27, 3);
    AggScanlineP8 sl;
    SampleRow(sl);
    AggRenderScanlineAASolid(sl, page.ren, Black());
    EXPECT_EQ(Row(page, 1, 8, 22),
              (std::vector<int>{0, 0, 0, 0, 0, 40, 50, 60, 70, 80, 90, 100, 0, 0, 0, 0, 200, 200, 200, 200, 0, 0}));
}

TEST(AggRenderScanlinesSolid, ClipBoxesAreOrderedAndCutToTheBuffer)
{
    FillPage page(20, 10);
    RendererMClip ren(page.pixf);
    ren.ResetClipping(true);
    EXPECT_EQ(ren.GetBoxCount(), 0u);
    ren.AddClipBox(10, 10, 5, 5);
    ren.AddClipBox(-30, 0, -1, 5);  // wholly left of the buffer
    ren.AddClipBox(15, -4, 40, 2);
    ASSERT_EQ(ren.GetBoxCount(), 2u);
    EXPECT_EQ(ren.GetBox(0).x1, 5);
    EXPECT_EQ(ren.GetBox(0).y1, 5);
    EXPECT_EQ(ren.GetBox(0).x2, 10);
    EXPECT_EQ(ren.GetBox(0).y2, 9);
    EXPECT_EQ(ren.GetBox(1).x1, 15);
    EXPECT_EQ(ren.GetBox(1).y1, 0);
    EXPECT_EQ(ren.GetBox(1).x2, 19);
    EXPECT_EQ(ren.GetBounds().x1, 5);
    EXPECT_EQ(ren.GetBounds().y1, 0);
    EXPECT_EQ(ren.GetBounds().x2, 19);
    EXPECT_EQ(ren.GetBounds().y2, 9);

    RendererBase none;
    EXPECT_EQ(none.GetClipBox().x1, 1);
    EXPECT_EQ(none.GetClipBox().x2, 0);
    EXPECT_FALSE(page.ren.SetClipBox(25, 0, 30, 5));
    EXPECT_GT(page.ren.GetClipBox().x1, page.ren.GetClipBox().x2);
}

// Every covered pixel is painted once with the cover the sweep gives it.
TEST(AggRenderScanlinesSolid, PaintsTheSweptCoverage)
{
    AggRasterizer ras;
    ras.ClipBox(0, 0, 64, 64);
    ras.SetFillRule(AggRasterizer::kEvenOdd);
    const double pts[][2] = {{32, 3.3}, {50.2, 58}, {3.7, 22.1}, {60.4, 22.6}, {13.9, 58.8}};
    ras.MoveTo(pts[0][0], pts[0][1]);
    for (int i = 1; i < 5; ++i) ras.LineTo(pts[i][0], pts[i][1]);
    ras.ClosePolygon();

    AggScanlineStorage storage;
    AggScanlineP8 work;
    ras.RenderToStorage(work, storage);
    std::map<std::pair<int, int>, int> expected;
    storage.RewindScanlines();
    while (storage.SweepScanline(work)) {
        unsigned n = work.num_spans();
        for (auto s = work.begin(); n; --n, ++s) {
            const int len = s->len < 0 ? -s->len : s->len;
            for (int i = 0; i < len; ++i) expected[{s->x + i, work.y()}] = s->len < 0 ? s->covers[0] : s->covers[i];
        }
    }
    ASSERT_GT(expected.size(), 500u);

    FillPage page(64, 64);
    AggScanlineP8 sl;
    AggRenderScanlinesAASolid(ras, sl, page.ren, Black());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            auto it = expected.find({x, y});
            EXPECT_EQ(page.Coverage(x, y), it == expected.end() ? 0 : it->second) << x << ", " << y;
        }
    }
}

// A rasteriser without cells paints nothing and leaves the scanline as it
// was.
TEST(AggRenderScanlinesSolid, EmptyRasteriserDrawsNothing)
{
    FillPage page(8, 8);
    AggRasterizer ras;
    AggScanlineP8 sl;
    SampleRow(sl);
    AggRenderScanlinesAASolid(ras, sl, page.ren, Black());
    EXPECT_EQ(sl.num_spans(), 2u);
    EXPECT_EQ(sl.y(), 1);
    RendererMClip mren(page.pixf);
    AggScanlineBin bin;
    bin.AddSpan(3, 2);
    AggRenderScanlinesBinSolid(ras, bin, mren, Black());
    EXPECT_EQ(bin.GetSpanCount(), 1u);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(Row(page, y, 0, 8), std::vector<int>(8, 0));
}

// In the fast copy mode an opaque colour at full cover is copied (the mask
// is not consulted) and anything else takes the plain blend; without it
// every pixel goes through the full blend, mask included.
TEST(AggRenderScanlinesSolid, FastCopyModeCopiesOrBlendsPlainly)
{
    const unsigned char zero_mask[64] = {};
    struct Case { UInt32 fast; int cover; UInt8 alpha; };
    const Case cases[] = {{4, 255, 255}, {4, 128, 255}, {4, 255, 100}, {0, 255, 255}, {0, 128, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fast " << c.fast << " cover " << c.cover << " alpha " << int(c.alpha));
        FillPage page(8, 8);
        page.pixf.m_fast_copy = c.fast;
        page.pixf.m_mask = zero_mask;
        page.pixf.m_mask_width = 8;
        page.pixf.m_mask_height = 8;
        page.pixf.m_mask_stride = 8;
        NColor colour{};
        colour[0] = UInt8(kzr::PDF::Rast::Mul8(40, c.alpha));
        colour[1] = UInt8(kzr::PDF::Rast::Mul8(80, c.alpha));
        colour[2] = UInt8(kzr::PDF::Rast::Mul8(120, c.alpha));
        colour[3] = c.alpha;
        AggScanlineP8 sl;
        sl.reset(0, 8);
        sl.add_span(2, 3, unsigned(c.cover));
        sl.finalize(4);
        AggRenderScanlineAASolid(sl, page.ren, colour);

        UInt8 expected[4] = {255, 255, 255, 255};
        if (c.fast == 0) {
            // The zero mask keeps the full blend from painting.
        } else if (c.cover == 255 && c.alpha == 255) {
            std::memcpy(expected, colour.Data(), 4);
        } else {
            FillPage ref(1, 1);
            ref.pixf.BlendPixelPlain(ref.pixels.data(), colour.Data(), UInt8(c.cover));
            std::memcpy(expected, ref.pixels.data(), 4);
        }
        for (int x = 2; x < 5; ++x) {
            const UInt8* p = page.pixels.data() + (4 * 8 + x) * 4;
            EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(expected, expected + 4)) << x;
        }
        EXPECT_EQ(page.pixels[(4 * 8 + 5) * 4 + 3], 255);
        EXPECT_EQ(page.pixels[(4 * 8 + 5) * 4], 255);
    }
}

// The runs painted with the route chosen once per run against the pixel
// rule applied pixel by pixel: the same bytes for every pixel size, with
// fast copy off and on, colour alpha 0, 1, 128 and 255, solid runs and
// cover runs of lengths 1 to 17 whose covers hold 0, 1, 128, 254 and 255,
// lone cells of each, over a background of varied pixels, with and
// without the vector forms. Every pixel that changed lies in its row's ink
// record, and the mask value the runs leave is the pixel rule's.
TEST(AggRenderScanlinesSolid, RunsPaintAsThePixelRuleDoes)
{
    constexpr int W = 200, H = 2;
    const UInt8 levels[] = {0, 1, 128, 254, 255};
    // Lone cells (solid -2), cover runs (-1) or solid runs of one cover
    // level, on row 1.
    auto fill_row = [&](AggScanlineP8& row, int solid) {
        row.reset(0, W);
        if (solid == -2) {
            // Lone cells, in a block of columns of their own.
            for (int i = 0; i < 5; ++i) row.add_cell(130 + 2 * i, levels[i]);
        } else if (solid < 0) {
            int x = 0;
            for (int len : {1, 2, 3, 4, 5, 6, 7, 8, 17}) {
                UInt8 covers[17];
                for (int i = 0; i < len; ++i) covers[i] = levels[(i * 3 + len) % 5];
                row.add_cells(x, unsigned(len), covers);
                x += len + 1;
            }
        } else {
            row.add_span(0, 1, levels[solid]);
            row.add_span(2, 2, levels[solid]);
            row.add_span(5, 3, levels[solid]);
            row.add_span(9, 17, levels[solid]);
            row.add_span(27, 37, levels[solid]);
        }
        row.finalize(1);
    };
    // Each at the machine's SIMD level and in the scalar forms.
    struct SimdCap
    {
        explicit SimdCap(int limit) { kzr::Common::SetSimdLevelLimit(limit); }
        ~SimdCap() { kzr::Common::SetSimdLevelLimit(-1); }
    };
    for (int limit : {-1, 0}) {
        const SimdCap cap(limit);
        for (UInt32 channels : {1u, 3u, 4u, 5u}) {
            for (bool fast : {false, true}) {
                for (UInt8 alpha : {UInt8(0), UInt8(1), UInt8(128), UInt8(255)}) {
                    for (int solid = -2; solid < 5; ++solid) {
                        SCOPED_TRACE(::testing::Message() << "SIMD limit " << limit << ", " << channels
                                                          << " channels, fast " << fast << ", alpha " << int(alpha)
                                                          << ", run " << solid);
                        const UInt32 pix = channels + 1;
                        std::vector<UInt8> want(size_t(W) * H * pix), got;
                        for (size_t i = 0; i < want.size(); ++i) want[i] = UInt8(i * 37 + i / 7);
                        got = want;
                        NColor colour{};
                        for (UInt32 k = 0; k < channels; ++k)
                            colour[k] = UInt8(kzr::PDF::Rast::Mul8(30 + 50 * k, alpha));
                        colour[channels] = alpha;

                        AggScanlineP8 row;
                        fill_row(row, solid);
                        RenderingBuffer rbuf_got, rbuf_want;
                        rbuf_got.Attach(got.data(), W, H, kzr::Int64(W) * pix);
                        rbuf_want.Attach(want.data(), W, H, kzr::Int64(W) * pix);
                        PixFmt pf_got, pf_want;
                        pf_got.SetLayout(channels);
                        pf_want.SetLayout(channels);
                        pf_got.Attach(&rbuf_got);
                        pf_want.Attach(&rbuf_want);
                        const UInt32 fast_copy = pix == 2 || pix == 4 || pix == 5 ? pix : 6;
                        pf_got.m_fast_copy = pf_want.m_fast_copy = fast ? fast_copy : 0;
                        pf_got.m_mask_value = pf_want.m_mask_value = 7;
                        RowInk ink;
                        ink.Reset(W, H);
                        rbuf_got.ink = &ink;
                        const std::vector<UInt8> before = got;
                        RendererBase ren(pf_got);
                        AggRenderScanlineAASolid(row, ren, colour);

                        unsigned n = row.num_spans();
                        for (auto span = row.begin(); n; --n, ++span) {
                            const int len = span->len > 0 ? span->len : -span->len;
                            UInt8* p = rbuf_want.RowPtr(1) + size_t(span->x) * pix;
                            for (int i = 0; i < len; ++i, p += pix)
                                RendererPaintPixel(pf_want, p, colour, span->len > 0 ? span->covers[i] : *span->covers);
                        }
                        ASSERT_EQ(got, want);
                        EXPECT_EQ(pf_got.m_mask_value, pf_want.m_mask_value);
                        ink.SetValid(true);
                        ASSERT_TRUE(ink.Usable());
                        for (int y = 0; y < H; ++y) {
                            Int32 x0, x1;
                            ink.RowSpan(y, x0, x1);
                            for (int x = 0; x < W; ++x) {
                                const size_t at = (size_t(y) * W + size_t(x)) * pix;
                                if (!std::equal(got.begin() + at, got.begin() + at + pix, before.begin() + at)) {
                                    EXPECT_TRUE(x >= x0 && x < x1) << "unmarked pixel " << x << ", " << y;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// The coverage of an accumulated area after the shift by 9, as the sweeps
// see it.
TEST(AggRenderScanlinesBinSolid, CoverageOfAccumulatedAreas)
{
    struct Case { int rule; int64_t v; unsigned alpha; };
    const Case cases[] = {
        {AggRasterizer::kNonZero, 255, 255}, {AggRasterizer::kNonZero, 300, 255}, {AggRasterizer::kNonZero, -128, 128},
        {AggRasterizer::kEvenOdd, 256, 255}, {AggRasterizer::kEvenOdd, 257, 255}, {AggRasterizer::kEvenOdd, 384, 128},
        {AggRasterizer::kEvenOdd, 600, 88},
    };
    for (const Case& c : cases) {
        AggRasterizer ras;
        ras.SetFillRule(c.rule);
        EXPECT_EQ(ras.Alpha(c.v * 512), c.alpha) << c.rule << " " << c.v;
    }
}

// The aliased fill paints at full cover exactly the pixels whose coverage
// is not 0 after the gamma table: a table that drops everything below 128
// paints the pixels the anti-aliased sweep gives 128 or more, cells and
// runs alike; the scan row ends past the last row.
TEST(AggRenderScanlinesBinSolid, PaintsWhatTheGammaTableKeeps)
{
    int32_t threshold[256];
    for (int i = 0; i < 256; ++i) threshold[i] = i < 128 ? 0 : 255;
    for (int rule : {int(AggRasterizer::kNonZero), int(AggRasterizer::kEvenOdd)}) {
        SCOPED_TRACE(rule);
        auto fill = [rule](AggRasterizer& ras) {
            ras.ClipBox(0, 0, 48, 40);
            ras.SetFillRule(rule);
            ras.MoveTo(24.3, 1.2);
            ras.LineTo(45.6, 37.9);
            ras.LineTo(2.2, 14.4);
            ras.LineTo(44.1, 13.7);
            ras.LineTo(6.8, 38.5);
            ras.ClosePolygon();
        };
        AggRasterizer aa;
        fill(aa);
        FillPage ref(48, 40);
        AggScanlineP8 sl;
        AggRenderScanlinesAASolid(aa, sl, ref.ren, Black());

        AggRasterizer bin;
        fill(bin);
        bin.SetGammaTable(threshold);
        FillPage page(48, 40);
        RendererMClip ren(page.pixf);
        ren.ResetClipping(true);
        AggScanlineBin bsl;
        AggRenderScanlinesBinSolid(bin, bsl, ren, Black());
        EXPECT_EQ(bin.ScanRow(), bin.MaxY() + 1);
        int painted = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 48; ++x) {
                const int c = page.Coverage(x, y);
                EXPECT_TRUE(c == 0 || c == 255);
                EXPECT_EQ(c == 255, ref.Coverage(x, y) >= 128) << x << ", " << y;
                painted += c == 255;
            }
        }
        EXPECT_GT(painted, 300);

        // Through two boxes: rows and columns outside both stay empty.
        AggRasterizer clipped;
        fill(clipped);
        FillPage part(48, 40);
        RendererMClip two(part.pixf);
        two.ResetClipping(true);
        two.AddClipBox(0, 0, 20, 15);
        two.AddClipBox(30, 25, 47, 39);
        AggRenderScanlinesBinSolid(clipped, bsl, two, Black());
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 48; ++x) {
                const bool inside = (x <= 20 && y <= 15) || (x >= 30 && y >= 25);
                EXPECT_EQ(part.Coverage(x, y), inside && ref.Coverage(x, y) > 0 ? 255 : 0) << x << ", " << y;
            }
        }
    }
}

TEST(AggScanlineBin, SpansMergeWhenTheyFollow)
{
    AggScanlineBin sl;
    sl.Reset(0, 100);
    EXPECT_GE(sl.Capacity(), 103u);
    EXPECT_EQ(sl.GetLastX(), kzr::PDF::Rast::kNoLastX);
    sl.AddCell(5);
    sl.AddSpan(6, 4);
    sl.AddCell(12);
    sl.AddSpan(13, 0);
    sl.AddCell(13);
    ASSERT_EQ(sl.GetSpanCount(), 2u);
    EXPECT_EQ(sl.begin()[0].x, 5);
    EXPECT_EQ(sl.begin()[0].len, 5);
    EXPECT_EQ(sl.begin()[1].x, 12);
    EXPECT_EQ(sl.begin()[1].len, 2);
    EXPECT_EQ(sl.GetLastX(), 13);
    sl.ResetSpans();
    EXPECT_EQ(sl.GetSpanCount(), 0u);
    EXPECT_THROW(sl.Reset(0, int32_t(AggScanlineBin::kMaxWidth)), kzr::Common::Exception);
}

}  // namespace solid_render_test
