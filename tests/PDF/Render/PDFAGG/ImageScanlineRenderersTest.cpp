// The anti-aliased image builds: a packed row sampled by each image span
// generator lands on the page where the row's spans say, with their covers,
// cut to the renderer's box.
#include "PDF/Render/PDFAGG/ImageScanlineRenderers.h"

#include <gtest/gtest.h>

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

// What a generator reads from: the slice's reader, the unit matrix's
// interpolator, the resampler and a lookup table without colour space.
struct Sources
{
    const AggTransAffine unit;
    tNColorAccessor accessor;
    tLinearInterpolator interpolator;
    SpanImageResample resample{unit};
    Color::ColorLookupTable table{nullptr, 3};
    Sources()
    {
        interpolator.matrix = &unit;
        interpolator.SetStepsFromMatrix();
        resample.SetMaskDefaults();
        resample.Prepare();
    }
    void Wire(tImageSpanBase& g)
    {
        g.accessor = &accessor;
        g.interpolator = &interpolator;
    }
    template <class Resampling>
    void WireResample(Resampling& g)
    {
        g.accessor = &accessor;
        g.resample = &resample;
    }
    void Wire(tNColorResampleSpan& g) { WireResample(g); }
    void Wire(tGrayLookupResampleSpan& g) { WireResample(g); }
};

template <class Gen>
void SetUp(Gen& g, Sources&)
{
    g.has_alpha = true;
}
void SetUp(tGrayLookupNearestSpan& g, Sources& src) { g.table = &src.table; }
void SetUp(tGrayLookupBilinearSpan& g, Sources& src) { g.table = &src.table; }
void SetUp(tGrayLookupResampleSpan& g, Sources& src) { g.table = &src.table; }

// At unit scale every build samples pixel (x, y) for device pixel (x, y):
// nearest and bilinear exactly, the resampler with 1/256 of its weight on
// the neighbours, which the ramp's steps of 15 do not lift to the next
// integer. Row 3, below the box, is sampled but not painted.
template <class Gen>
void CheckBuild(const char* what, bool gray)
{
    SCOPED_TRACE(what);
    Slices slices;
    PixFmtTestPage page(kW, kH, 3);
    page.pf.UpdateFastRowMode(true);
    RendererBase ren(page.pf);
    ren.SetClipBox(0, 0, 10, 2);
    Sources src;
    if (gray)
        src.accessor.Attach(slices.gray.data(), kW, kH, 1, kW);
    else
        src.accessor.Attach(slices.colour.data(), kW, kH, 4, 4 * kW);
    Gen gen;
    src.Wire(gen);
    SetUp(gen, src);
    AggSpanAllocator alloc;
    for (int32_t y : {1, 3}) {
        AggScanlineP8 sl;
        TestRow(sl, y);
        AggRenderScanlineAA(sl, ren, alloc, gen);
    }
    for (Int32 x = 0; x < kW; ++x) {
        SCOPED_TRACE(x);
        const unsigned c = unsigned(kCover[x]);
        std::vector<UInt8> want(4, 0);
        if (c) {
            const unsigned v = 10 + 15 * unsigned(x);
            want = {UInt8(RefMul(v, c)), UInt8(RefMul(gray ? v : 20, c)), UInt8(RefMul(gray ? v : 30, c)), UInt8(c)};
        }
        EXPECT_EQ(page.Pixel(x, 1), want);
        EXPECT_EQ(page.Pixel(x, 0), std::vector<UInt8>(4, 0));
        EXPECT_EQ(page.Pixel(x, 2), std::vector<UInt8>(4, 0));
    }
}

TEST(ImageScanlineRenderers, ImageBuildsPaintTheRowsSpans)
{
    CheckBuild<tNColorNearestSpan>("colour nearest", false);
    CheckBuild<tNColorBilinearSpan>("colour bilinear", false);
    CheckBuild<tNColorResampleSpan>("colour resample", false);
    CheckBuild<tGrayLookupNearestSpan>("gray nearest", true);
    CheckBuild<tGrayLookupBilinearSpan>("gray bilinear", true);
    CheckBuild<tGrayLookupResampleSpan>("gray resample", true);
}

}  // namespace image_scanline_test
