// The anti-aliased image builds: a packed row sampled by each image span
// generator lands on the page where the row's spans say, with their covers,
// cut to the renderer's box.
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PDF/Color/ColorLookupTable.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"

namespace image_scanline_test {

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::testing::PixFmtTestPage;
using kzr::PDF::testing::RefMul;

constexpr Int32 kW = 14, kH = 3;

// Row 1: covers 255, 128, 255, 0 from column 2, and a solid run of 5 at
// cover 255 from column 8, which the box (columns 0 .. 10) cuts to 3.
void TestRow(AggScanlineP8& sl, int32_t y)
{
    sl.reset(0, kW);
    const UInt8 covers[4] = {255, 128, 255, 0};
    sl.add_cells(2, 4, covers);
    sl.add_span(8, 5, 255);
    sl.finalize(y);
}

const int kCover[kW] = {0, 0, 255, 128, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0};

// The slice: 4-byte opaque pixels (column c: 10 + 15 c, 20, 30) or gray
// bytes (10 + 15 c), 14 x 3.
struct Slices
{
    std::vector<uint8_t> colour, gray;
    Slices()
    {
        for (int r = 0; r < kH; ++r) {
            for (int c = 0; c < kW; ++c) {
                colour.insert(colour.end(), {uint8_t(10 + 15 * c), 20, 30, 255});
                gray.push_back(uint8_t(10 + 15 * c));
            }
        }
    }
};

TEST(ImageScanlineRenderers, ImageBuildsPaintTheRowsSpans)
{
    Slices slices;
    const AggTransAffine unit;
    // At unit scale every build samples pixel (x, y) for device pixel
    // (x, y): nearest and bilinear exactly, the resampler with 1/256 of
    // its weight on the neighbours, which the ramp's steps of 15 do not
    // lift to the next integer.
    struct Build
    {
        const char* what;
        bool gray;
        std::function<void(const AggScanlineP8&, RendererBase&, AggSpanAllocator&, tNColorAccessor&,
                           tLinearInterpolator&, SpanImageResample&, Color::ColorLookupTable&)>
            run;
    };
    const Build builds[] = {
        {"colour nearest", false,
         [](auto& sl, auto& ren, auto& alloc, auto& acc, auto& ip, auto&, auto&) {
             tNColorNearestSpan g;
             g.accessor = &acc;
             g.interpolator = &ip;
             g.has_alpha = true;
             AggRenderScanlineAA(sl, ren, alloc, g);
         }},
        {"colour bilinear", false,
         [](auto& sl, auto& ren, auto& alloc, auto& acc, auto& ip, auto&, auto&) {
             tNColorBilinearSpan g;
             g.accessor = &acc;
             g.interpolator = &ip;
             g.has_alpha = true;
             AggRenderScanlineAA(sl, ren, alloc, g);
         }},
        {"colour resample", false,
         [](auto& sl, auto& ren, auto& alloc, auto& acc, auto&, auto& rs, auto&) {
             tNColorResampleSpan g;
             g.accessor = &acc;
             g.resample = &rs;
             g.has_alpha = true;
             AggRenderScanlineAA(sl, ren, alloc, g);
         }},
        {"gray nearest", true,
         [](auto& sl, auto& ren, auto& alloc, auto& acc, auto& ip, auto&, auto& table) {
             tGrayLookupNearestSpan g;
             g.accessor = &acc;
             g.interpolator = &ip;
             g.table = &table;
             AggRenderScanlineAA(sl, ren, alloc, g);
         }},
        {"gray bilinear", true,
         [](auto& sl, auto& ren, auto& alloc, auto& acc, auto& ip, auto&, auto& table) {
             tGrayLookupBilinearSpan g;
             g.accessor = &acc;
             g.interpolator = &ip;
             g.table = &table;
             AggRenderScanlineAA(sl, ren, alloc, g);
         }},
        {"gray resample", true,
         [](auto& sl, auto& ren, auto& alloc, auto& acc, auto&, auto& rs, auto& table) {
             tGrayLookupResampleSpan g;
             g.accessor = &acc;
             g.resample = &rs;
             g.table = &table;
             AggRenderScanlineAA(sl, ren, alloc, g);
         }},
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(b.what);
        PixFmtTestPage page(kW, kH, 3);
        page.pf.UpdateFastRowMode(true);
        RendererBase ren(page.pf);
        ren.SetClipBox(0, 0, 10, 2);
        tNColorAccessor acc;
        if (b.gray)
            acc.Attach(slices.gray.data(), kW, kH, 1, kW);
        else
            acc.Attach(slices.colour.data(), kW, kH, 4, 4 * kW);
        tLinearInterpolator ip;
        ip.matrix = &unit;
        ip.SetStepsFromMatrix();
        SpanImageResample rs(unit);
        rs.SetMaskDefaults();
        rs.Prepare();
        Color::ColorLookupTable table(nullptr, 3);
        AggSpanAllocator alloc;
        for (int32_t y : {1, 3}) {
            AggScanlineP8 sl;
            TestRow(sl, y);
            b.run(sl, ren, alloc, acc, ip, rs, table);
        }
        for (Int32 x = 0; x < kW; ++x) {
            SCOPED_TRACE(x);
            const unsigned c = unsigned(kCover[x]);
            std::vector<UInt8> want(4, 0);
            if (c) {
                const unsigned v = 10 + 15 * unsigned(x);
                want = {UInt8(RefMul(v, c)), UInt8(RefMul(b.gray ? v : 20, c)), UInt8(RefMul(b.gray ? v : 30, c)),
                        UInt8(c)};
            }
            EXPECT_EQ(page.Pixel(x, 1), want);
            EXPECT_EQ(page.Pixel(x, 0), std::vector<UInt8>(4, 0));
            EXPECT_EQ(page.Pixel(x, 2), std::vector<UInt8>(4, 0)) << "row 3 lies below the box";
        }
    }
}

}  // namespace image_scanline_test
