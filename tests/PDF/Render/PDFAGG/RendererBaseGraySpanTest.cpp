// The gray span blend of the mask renderers: clipping to the box's columns
// and the three coverage forms.
#include "PDF/Render/PDFAGG/RendererBase.h"

#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::FillPage;

namespace {

// The gray buffer is the span's target, while page only lends its renderer and clip box. gray is
// declared before rbuf because members are initialised in declaration order and rbuf takes
// gray.data(). The background of 100 lets a test tell an untouched pixel from one written with 0.
struct GraySpanPage {
    static constexpr Int32 kW = 12, kH = 3;
    FillPage page{kW, kH};
    std::vector<UInt8> gray = std::vector<UInt8>(size_t(kW * kH), 100);
    RenderingBuffer rbuf{gray.data(), kW, kH, kW};

    UInt8 At(Int32 x, Int32 y) const { return gray[size_t(y * kW + x)]; }
};

// (p x 256 + (v - p) x a) >> 8 written out for the expectations.
unsigned Towards(unsigned p, unsigned v, unsigned a) { return (p * 256 + (int(v) - int(p)) * int(a)) >> 8; }

}  // namespace

TEST(RendererBaseGraySpan, ClipsToTheBoxColumns)
{
    struct Case {
        const char* what;
        Int32 x, len;
        Int32 first, last;  // the columns written, first > last: none
    };
    // Box columns 3 .. 8.
    const Case cases[] = {
        {"inside", 4, 3, 4, 6},
        {"starts left of the box", 1, 4, 3, 4},
        {"ends left of the box", 0, 2, 1, 0},
        {"len equal to the gap", 0, 3, 1, 0},
        {"one past the gap", 0, 4, 3, 3},
        {"ends right of the box", 7, 5, 7, 8},
        {"starts right of the box", 9, 2, 1, 0},
        {"covers the box", -5, 30, 3, 8},
        {"empty", 4, 0, 1, 0},
    };
    for (const Case& c : cases) {
        GraySpanPage g;
        ASSERT_TRUE(g.page.ren.SetClipBox(3, 0, 8, 2));
        std::vector<UInt8> colours;
        for (Int32 k = 0; k < std::max(c.len, 0); ++k) {
            // Two bytes a pixel, value then alpha. The value depends on the destination column, so
            // a run cut at the left without moving the colour pointer fails: with x = -5, column 3
            // is pixel 8 and must read 200 + 3 = 203. Values repeat after 8 columns, more than the
            // 6 of the box.
            colours.push_back(UInt8(200 + ((c.x + k) & 7)));  // gray tells the column
            colours.push_back(255);
        }
        g.page.ren.BlendColorHSpanGray(g.rbuf, c.x, 1, c.len, colours.data(), nullptr, 255);
        for (Int32 x = 0; x < GraySpanPage::kW; ++x) {
            const bool written = x >= c.first && x <= c.last;
            EXPECT_EQ(g.At(x, 1), written ? 200 + (x & 7) : 100) << c.what << " column " << x;
            EXPECT_EQ(g.At(x, 0), 100);
            EXPECT_EQ(g.At(x, 2), 100);
        }
    }
}

// Coverage bytes travel with their pixels when the start is cut.
TEST(RendererBaseGraySpan, CoverageBytesAreCutWithTheirPixels)
{
    GraySpanPage g;
    ASSERT_TRUE(g.page.ren.SetClipBox(2, 0, 11, 2));
    const UInt8 colours[8] = {0, 255, 0, 255, 0, 255, 0, 255};
    const UInt8 covers[4] = {10, 20, 255, 127};
    // The run starts two columns left of the box, so covers 10 and 20 go with the lost pixels and
    // 255 lands on column 2. The last argument, the uniform cover, is 0 here and must not matter
    // when cover bytes are given.
    g.page.ren.BlendColorHSpanGray(g.rbuf, 0, 0, 4, colours, covers, 0);
    EXPECT_EQ(g.At(0, 0), 100);
    EXPECT_EQ(g.At(1, 0), 100);
    EXPECT_EQ(g.At(2, 0), 0) << "cover 255 and alpha 255 copy the value";
    // Cover 127 counts as 128: (128 x 255) >> 8 = 127, and 100 moved towards 0 by that gives 12900
    // >> 8 = 50.
    EXPECT_EQ(g.At(3, 0), Towards(100, 0, (128 * 255) >> 8));
}

TEST(RendererBaseGraySpan, CoverageForms)
{
    struct Case {
        const char* what;
        UInt8 v, a;
        bool per_pixel;
        UInt8 cover;
        unsigned want;
    };
    // The blend factor is ((cover + 1) x alpha) >> 8. Half alpha at cover 255 gives 128, so 100
    // moves to 150 on the way to 200; uniform cover 0 gives 255 >> 8 = 0 and leaves 100.
    const Case cases[] = {
        {"alpha 0 is skipped", 0, 0, false, 255, 100},
        {"alpha 0 is skipped, covers", 0, 0, true, 255, 100},
        {"opaque and full cover copies", 37, 255, false, 255, 37},
        {"opaque and full cover byte copies", 37, 255, true, 255, 37},
        {"half alpha", 200, 128, false, 255, Towards(100, 200, 128)},
        {"half alpha, cover byte 255", 200, 128, true, 255, Towards(100, 200, (256 * 128) >> 8)},
        {"cover byte 127", 0, 255, true, 127, Towards(100, 0, (128 * 255) >> 8)},
        {"uniform cover 127", 0, 255, false, 127, Towards(100, 0, (128 * 255) >> 8)},
        {"uniform cover 0", 0, 255, false, 0, Towards(100, 0, 255 >> 8)},
        {"uniform cover 254, opaque: still a blend", 0, 255, false, 254, Towards(100, 0, (255 * 255) >> 8)},
    };
    for (const Case& c : cases) {
        // A new page for each case, since the blend reads the old pixel and the expectations start
        // from 100.
        GraySpanPage g;
        const UInt8 colours[2] = {c.v, c.a};
        const UInt8 covers[1] = {c.cover};
        g.page.ren.BlendColorHSpanGray(g.rbuf, 5, 2, 1, colours, c.per_pixel ? covers : nullptr, c.cover);
        EXPECT_EQ(g.At(5, 2), c.want) << c.what;
        EXPECT_EQ(g.At(4, 2), 100) << c.what;
        EXPECT_EQ(g.At(6, 2), 100) << c.what;
    }
}
