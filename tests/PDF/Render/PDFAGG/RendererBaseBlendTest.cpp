// The colour-run blends of the renderers: which colours and covers reach
// which pixels through one clip box or a box list, and the pixel rule in
// fast copy mode and through the full blend (seen through the owner map),
// on pages of 4 and 5 bytes a pixel.
#include "PDF/Render/PDFAGG/RendererBase.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "PDF/Render/PDFAGG/PixFmtTestPage.h"

namespace renderer_blend_test {

using namespace kzr;
using namespace kzr::PDF;
using namespace kzr::PDF::testing;

constexpr Int32 kW = 20, kH = 3;

// A zeroed page of n channels in fast copy mode with a renderer clipped to
// the box (the whole page without one).
struct BoxPage
{
    PixFmtTestPage page;
    RendererBase ren;
    BoxPage(UInt32 n, RendererBox box = {0, 0, kW - 1, kH - 1}) : page(kW, kH, n)
    {
        page.pf.UpdateFastRowMode(true);
        ren.Attach(page.pf);
        ren.SetClipBox(box.x1, box.y1, box.x2, box.y2);
    }
};

// Opaque colour i has every channel 10 (i + 1); cover i is 100 + 10 i.
std::vector<NColor> Colours(UInt32 n, int count)
{
    std::vector<NColor> out;
    for (int i = 0; i < count; ++i) out.push_back(MakeColour(n, UInt8(10 * (i + 1)), 255));
    return out;
}

std::vector<UInt8> Covers(int count)
{
    std::vector<UInt8> out;
    for (int i = 0; i < count; ++i) out.push_back(UInt8(100 + 10 * i));
    return out;
}

// What the fast copy mode stores into an empty pixel from opaque colour i
// at cover c: the colour scaled by c, alpha c (c = 255: the colour itself).
std::vector<UInt8> Scaled(UInt32 n, int i, unsigned c)
{
    std::vector<UInt8> px(n + 1, UInt8(RefMul(10 * (i + 1), c)));
    px[n] = UInt8(c);
    return px;
}

// Row y of the page as one pixel each.
std::vector<std::vector<UInt8>> Row(PixFmtTestPage& page, Int32 y)
{
    std::vector<std::vector<UInt8>> out;
    for (Int32 x = 0; x < kW; ++x) out.push_back(page.Pixel(x, y));
    return out;
}

TEST(RendererBaseBlend, RunsAreCutToTheBox)
{
    struct Case
    {
        const char* what;
        Int32 x, len;
        bool with_covers;
        // Pixels painted: first column and the index of its colour.
        Int32 first, count, first_colour;
    };
    // Box columns 5 .. 14.
    const Case cases[] = {
        {"three left of x1 lose three colours and covers", 2, 8, true, 5, 5, 3},
        {"x2 - x + 1 pixels painted whole", 8, 7, true, 8, 7, 0},
        {"one longer cut by one", 8, 8, true, 8, 7, 0},
        {"over both edges", 0, 20, true, 5, 10, 5},
        {"entirely left", 0, 5, true, 0, 0, 0},
        {"entirely right", 15, 3, true, 0, 0, 0},
        {"no covers: the one cover for all", 3, 5, false, 5, 3, 2},
        {"empty run", 6, 0, true, 0, 0, 0},
        {"negative run", 6, -4, true, 0, 0, 0},
    };
    for (UInt32 n : {3u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << n + 1 << " bytes a pixel");
            BoxPage bp(n, {5, 0, 14, 2});
            ASSERT_NE(bp.page.pf.m_fast_copy, 0u);
            const std::vector<NColor> colours = Colours(n, 20);
            const std::vector<UInt8> covers = Covers(20);
            bp.ren.BlendColorHSpan(c.x, 1, c.len, colours.data(), c.with_covers ? covers.data() : nullptr, 180);
            std::vector<std::vector<UInt8>> want(kW, std::vector<UInt8>(n + 1, 0));
            for (Int32 k = 0; k < c.count; ++k) {
                const int i = c.first_colour + k;
                want[size_t(c.first + k)] = Scaled(n, i, c.with_covers ? covers[size_t(i)] : 180);
            }
            EXPECT_EQ(Row(bp.page, 1), want);
            EXPECT_EQ(Row(bp.page, 0), std::vector<std::vector<UInt8>>(kW, std::vector<UInt8>(n + 1, 0)));
        }
    }
}

TEST(RendererBaseBlend, OneCoverAndFullCoverCopies)
{
    for (UInt32 n : {3u, 4u}) {
        SCOPED_TRACE(n);
        BoxPage bp(n, {5, 0, 14, 2});
        PixFmtTestPage& page = bp.page;
        const std::vector<NColor> colours = Colours(n, 20);
        bp.ren.BlendColorHSpanOneCover(3, 0, 6, colours.data(), 255);
        bp.ren.BlendColorHSpanOneCover(3, 2, 6, colours.data(), 40);
        for (Int32 x = 5; x < 9; ++x) {
            EXPECT_EQ(page.Pixel(x, 0), Scaled(n, x - 3, 255)) << x;
            EXPECT_EQ(page.Pixel(x, 2), Scaled(n, x - 3, 40)) << x;
        }
        EXPECT_EQ(page.Pixel(4, 0), std::vector<UInt8>(n + 1, 0));
        EXPECT_EQ(page.Pixel(9, 0), std::vector<UInt8>(n + 1, 0));
    }
}

// Fast copy mode: alpha 128 at cover 255 is stored as it is into an empty
// pixel and composited over a painted one, whose alpha becomes the union.
TEST(RendererBaseBlend, FastCopyCompositesTranslucentColours)
{
    for (UInt32 n : {3u, 4u}) {
        SCOPED_TRACE(n);
        BoxPage bp(n);
        PixFmtTestPage& page = bp.page;
        std::vector<UInt8> old(n + 1, 90);
        old[n] = 100;
        page.SetPixel(7, 1, old);
        const NColor c = MakeColour(n, 60, 128);
        std::vector<NColor> run(3, c);
        bp.ren.BlendColorHSpan(6, 1, 3, run.data(), nullptr, 255);
        std::vector<UInt8> stored(n + 1, 60);
        stored[n] = 128;
        EXPECT_EQ(page.Pixel(6, 1), stored);
        EXPECT_EQ(page.Pixel(8, 1), stored);
        std::vector<UInt8> over(n + 1, UInt8(60 + RefMul(90, 255 - 128)));
        over[n] = UInt8(RefUnion(100, 128));
        EXPECT_EQ(page.Pixel(7, 1), over);
    }
}

// Outside fast copy mode every pixel goes through the pixel format's full
// blend: with an owner map, an untracked element takes the pixels it paints
// above cover 50, so the map shows where each cover landed.
TEST(RendererBaseBlend, FullBlendReceivesEachPixelsCover)
{
    for (UInt32 n : {3u, 4u}) {
        SCOPED_TRACE(n);
        PixFmtTestPage page(kW, kH, n);
        std::vector<Int32> owner(size_t(kW * kH), -1);
        std::vector<Int8> states(4, 0);
        page.pf.m_owner = owner.data();
        page.pf.m_states = states.data();
        page.pf.m_element_count = 4;
        page.pf.m_element = 2;
        page.pf.SelectBlendOp(1);
        page.pf.UpdateFastRowMode(true);
        ASSERT_EQ(page.pf.m_fast_copy, 0u);
        RendererBase ren(page.pf);
        ren.SetClipBox(4, 0, 10, 2);
        const std::vector<NColor> colours = Colours(n, 12);
        const std::vector<UInt8> covers = {255, 30, 255, 51, 50, 200, 0, 255, 255, 255, 255, 255};
        ren.BlendColorHSpan(2, 1, 12, colours.data(), covers.data(), 0);
        std::vector<Int32> want(size_t(kW), -1);
        for (Int32 x = 4; x <= 10; ++x) want[size_t(x)] = covers[size_t(x - 2)] > 50 ? 2 : -1;
        EXPECT_EQ(std::vector<Int32>(owner.begin() + kW, owner.begin() + 2 * kW), want);
        EXPECT_EQ(std::vector<Int32>(owner.begin(), owner.begin() + kW), std::vector<Int32>(size_t(kW), -1));
    }
}

TEST(RendererBaseBlend, HLineEitherOrderCutToTheBox)
{
    struct Case
    {
        const char* what;
        Int32 x1, y, x2;
        std::pair<Int32, Int32> painted;  // first and last column; (1, 0) for none
    };
    const Case cases[] = {
        {"4 to 10", 4, 1, 10, {5, 10}},        {"10 to 4", 10, 1, 4, {5, 10}},
        {"over both edges", 0, 1, 19, {5, 14}}, {"row above the box", 6, 0, 8, {1, 0}},
        {"row below the box", 6, 2, 8, {1, 0}}, {"left of the box", 0, 1, 4, {1, 0}},
        {"right of the box", 15, 1, 19, {1, 0}}, {"one pixel at x2", 14, 1, 14, {14, 14}},
    };
    for (UInt32 n : {3u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << n + 1 << " bytes a pixel");
            BoxPage bp(n, {5, 1, 14, 1});
            bp.ren.BlendHLine(c.x1, c.y, c.x2, MakeColour(n, 77, 255), 255);
            const std::vector<UInt8> blank(n + 1, 0);
            std::vector<UInt8> painted(n + 1, 77);
            painted[n] = 255;
            std::vector<std::vector<UInt8>> want(kW, blank);
            for (Int32 x = c.painted.first; x <= c.painted.second; ++x) want[size_t(x)] = painted;
            EXPECT_EQ(Row(bp.page, c.y), want);
            for (Int32 y : {0, 1, 2}) {
                if (y != c.y) EXPECT_EQ(Row(bp.page, y), std::vector<std::vector<UInt8>>(kW, blank)) << y;
            }
        }
    }
}

// Through a box list each box holding the row paints the run once: a pixel
// in two boxes is composited twice; boxes off the row are passed over; an
// empty list paints through the renderer's own box.
TEST(RendererMClipBlend, EveryBoxPaintsTheRun)
{
    const UInt32 n = 3;
    const NColor half = MakeColour(n, 100, 128);
    const std::vector<UInt8> once = {100, 100, 100, 128};
    const std::vector<UInt8> twice = {UInt8(100 + RefMul(100, 127)), UInt8(100 + RefMul(100, 127)),
                                      UInt8(100 + RefMul(100, 127)), UInt8(RefUnion(128, 128))};
    const std::vector<UInt8> none(4, 0);
    struct Case
    {
        const char* what;
        std::vector<RendererBox> boxes;
        std::vector<std::vector<UInt8>> row1;  // columns 0 .. 9
    };
    const Case cases[] = {
        {"overlapping boxes", {{2, 0, 5, 2}, {4, 1, 7, 1}},
         {none, none, once, once, twice, twice, once, once, none, none}},
        {"a box off the row", {{2, 0, 5, 2}, {4, 2, 7, 2}},
         {none, none, once, once, once, once, none, none, none, none}},
        {"empty list: the own box", {}, {once, once, once, once, once, once, once, once, once, once}},
    };
    for (int op = 0; op < 3; ++op) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", operation " << op);
            PixFmtTestPage page(10, 3, n);
            page.pf.UpdateFastRowMode(true);
            RendererMClip ren(page.pf);
            ren.ResetClipping(true);
            for (const RendererBox& b : c.boxes) ren.AddClipBox(b.x1, b.y1, b.x2, b.y2);
            std::vector<NColor> run(10, half);
            if (op == 0) ren.BlendColorHSpan(0, 1, 10, run.data(), nullptr, 255);
            if (op == 1) ren.BlendColorHSpanOneCover(0, 1, 10, run.data(), 255);
            if (op == 2) ren.BlendHLine(9, 1, 0, half, 255);
            for (Int32 x = 0; x < 10; ++x) EXPECT_EQ(page.Pixel(x, 1), c.row1[size_t(x)]) << x;
            for (Int32 x = 0; x < 10; ++x) EXPECT_EQ(page.Pixel(x, 0), none) << x;
        }
    }
}

}  // namespace renderer_blend_test
