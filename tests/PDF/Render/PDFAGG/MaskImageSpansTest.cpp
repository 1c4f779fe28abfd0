// The mask renderer's gray image spans: the resampling radii, the two
// samplings (checked against AGG's resampler and a plain reference) and the
// coverage each routine passes to the blend.
#include "PDF/Render/PDFAGG/MaskImageSpans.h"

#include "PDF/Render/PDFAGG/FillTestSupport.h"

#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_pixfmt_gray.h>
#include <agg_rendering_buffer.h>
#include <agg_span_image_filter_gray.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::FillPage;

namespace {

using AggSource = agg::image_accessor_clone<agg::pixfmt_gray8>;
using AggResampler = agg::span_image_resample_gray_affine<AggSource>;

// Exposes the radii AGG's preparation computes.
struct AggRadii : AggResampler
{
    using AggResampler::AggResampler;
    int Rx() const { return m_rx; }
    int Ry() const { return m_ry; }
    int RxInv() const { return m_rx_inv; }
    int RyInv() const { return m_ry_inv; }
};

// A 7 x 5 image whose every byte differs.
struct TestImage
{
    static constexpr int kCols = 7, kRows = 5;
    std::vector<uint8_t> bytes;
    TestImage() : bytes(kCols * kRows)
    {
        for (int i = 0; i < kCols * kRows; ++i) bytes[size_t(i)] = uint8_t((i * 37 + 11) & 255);
    }
    MaskSourceImage Source() const { return {bytes.data(), kRows, kCols, kCols}; }
    uint8_t At(int r, int c) const { return bytes[size_t(r * kCols + c)]; }
};

struct GrayPage
{
    static constexpr Int32 kW = 16, kH = 4;
    FillPage page{kW, kH};
    std::vector<uint8_t> gray = std::vector<uint8_t>(size_t(kW * kH), 0);
    RenderingBuffer rbuf{gray.data(), kW, kH, kW};
    uint8_t At(Int32 x, Int32 y) const { return gray[size_t(y * kW + x)]; }
};

}  // namespace

TEST(SpanImageResample, PrepareRadii)
{
    struct Case {
        const char* what;
        double sx, shy, shx, sy;
        int rx, ry, rx_inv, ry_inv;
    };
    // Shrink 1000: 1000 x 1000 exceeds 200, so scale x = 1000 x 200 / 10^6
    // = 0.2 (then 1), scale y = 1000 x 200 / (1000 x 0.2) = 1000 (then 200).
    // Shrink 40 x 10: 400 > 200; x = 40 x 200 / 400 = 20, y = 10 x 200 /
    // (10 x 20) = 10.
    const Case cases[] = {
        {"identity", 1, 0, 0, 1, 256, 256, 256, 256},
        {"magnify", 0.25, 0, 0, 0.5, 256, 256, 256, 256},
        {"shrink 1000", 1000, 0, 0, 1000, 256, 51200, 256, 1},
        {"shrink 40 x 10", 40, 0, 0, 10, 5120, 2560, 13, 26},
        {"shrink 3 x 2", 3, 0, 0, 2, 768, 512, 85, 128},
    };
    for (const Case& c : cases) {
        AggTransAffine t(c.sx, c.shy, c.shx, c.sy, 0, 0);
        SpanImageResample rs(t);
        rs.SetMaskDefaults();
        rs.Prepare();
        EXPECT_EQ(rs.Rx(), c.rx) << c.what;
        EXPECT_EQ(rs.Ry(), c.ry) << c.what;
        EXPECT_EQ(rs.RxInv(), c.rx_inv) << c.what;
        EXPECT_EQ(rs.RyInv(), c.ry_inv) << c.what;
        // The product of the scales is held to the limit before blur.
        EXPECT_LE(double(rs.Rx()) * rs.Ry() / 65536.0, 200.0 + 1e-9) << c.what;
    }
}

TEST(SpanImageResample, PrepareMatchesAggBelowTheLimit)
{
    // AGG's preparation agrees wherever the limit does not cut in.
    const double mats[][4] = {{1, 0, 0, 1}, {3, 0, 0, 2}, {0.3, 0, 0, 7}, {2.5, 1.5, -1.5, 2.5}, {0, -4, 4, 0}};
    for (const auto& m : mats) {
        AggTransAffine t(m[0], m[1], m[2], m[3], 0, 0);
        SpanImageResample rs(t);
        rs.SetMaskDefaults();
        rs.Prepare();

        agg::trans_affine at(m[0], m[1], m[2], m[3], 0, 0);
        agg::span_interpolator_linear<> ip(at);
        agg::image_filter_lut lut(agg::image_filter_bilinear(), true);
        agg::rendering_buffer rb;
        agg::pixfmt_gray8 pf(rb);
        AggSource src(pf);
        AggRadii ref(src, ip, lut);
        ref.prepare();
        EXPECT_EQ(rs.Rx(), ref.Rx());
        EXPECT_EQ(rs.Ry(), ref.Ry());
        EXPECT_EQ(rs.RxInv(), ref.RxInv());
        EXPECT_EQ(rs.RyInv(), ref.RyInv());
    }
}

TEST(SpanImageResample, MaskFilterFallsLinearly)
{
    AggTransAffine t;
    SpanImageResample rs(t);
    rs.SetMaskDefaults();
    ASSERT_EQ(rs.Filter().Diameter(), 2u);
    const int16_t* w = rs.Filter().Weights();
    const struct {
        unsigned index;
        int weight;
    } samples[] = {{0, 0}, {1, 64}, {128, 8192}, {255, 16320}, {256, 16384}, {257, 16320}, {384, 8192}, {511, 64}};
    for (const auto& s : samples) EXPECT_EQ(w[s.index], s.weight) << s.index;
    // Each phase (taps p and p + 256) sums to 1.0.
    for (unsigned p = 0; p < 256; ++p) ASSERT_EQ(w[p] + w[p + 256], 16384) << p;
    // AGG's normalised bilinear table differs only where it moves weight off
    // the centre: never by more than 64.
    agg::image_filter_lut lut(agg::image_filter_bilinear(), true);
    for (unsigned i = 0; i < 512; ++i) ASSERT_LE(std::abs(w[i] - lut.weight_array()[i]), 64) << i;
}

namespace {

// The stated sampling written out plainly: every read held to the image.
uint8_t ReferenceSample(const TestImage& img, const int16_t* w, int rx, int ry, int rx_inv, int ry_inv, int xs,
                        int ys)
{
    const long x = xs + 128 - ((2 * rx) >> 1), y = ys + 128 - ((2 * ry) >> 1);
    const long c0 = long(std::floor(x / 256.0)), r0 = long(std::floor(y / 256.0));
    const long fx = x - c0 * 256, fy = y - r0 * 256;
    long acc = 8192, total = 0;
    for (long yh = ((255 - fy) * ry_inv) / 256, r = r0; yh < 512; yh += ry_inv, ++r) {
        for (long xh = ((255 - fx) * rx_inv) / 256, c = c0; xh < 512; xh += rx_inv, ++c) {
            const long wt = (long(w[yh]) * w[xh] + 8192) / 16384;
            const int rr = int(std::min<long>(std::max<long>(r, 0), TestImage::kRows - 1));
            const int cc = int(std::min<long>(std::max<long>(c, 0), TestImage::kCols - 1));
            acc += wt * img.At(rr, cc);
            total += wt;
        }
    }
    return uint8_t(std::min<long>(std::max<long>(acc / total, 0), 255));
}

// The linear filter of radius 1: 16384 - 64 x |i - 256|.
std::vector<int16_t> LinearWeights()
{
    std::vector<int16_t> w(512);
    for (int i = 0; i < 512; ++i) w[size_t(i)] = int16_t(16384 - 64 * std::abs(i - 256));
    return w;
}

}  // namespace

TEST(MaskImageSpans, ResampledMatchesReferenceAndAgg)
{
    struct Case {
        const char* what;
        double m[6];
    };
    const Case cases[] = {
        {"identity", {1, 0, 0, 1, 0, 0}},
        {"magnify", {0.3, 0, 0, 0.4, 0.2, 0.1}},
        {"shrink", {2.5, 0, 0, 1.5, -3, -1}},
        {"rotate", {0.6, 0.8, -0.8, 0.6, 3, -2}},
        {"beyond the image", {1.1, 0, 0, 1, -6, 3}},
    };
    TestImage img;
    agg::image_filter_lut lut(agg::image_filter_bilinear(), true);
    const std::vector<int16_t> linear = LinearWeights();
    for (const Case& c : cases) {
        AggTransAffine t(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
        SpanImageResample rs(t);
        rs.SetMaskDefaults();
        rs.Prepare();
        MaskResampledSpanGen gen{img.Source(), &rs};

        agg::trans_affine at(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
        agg::span_interpolator_linear<> ip(at);
        agg::rendering_buffer rb(img.bytes.data(), TestImage::kCols, TestImage::kRows, TestImage::kCols);
        agg::pixfmt_gray8 pf(rb);
        AggSource src(pf);
        AggRadii ref(src, ip, lut);
        ref.prepare();

        for (int y = -2; y < 8; ++y) {
            const unsigned len = 14;
            const int x0 = -3;
            std::vector<uint8_t> pairs(2 * len);
            gen.Generate(pairs.data(), x0, y, len);
            std::vector<agg::gray8> theirs(len);
            ref.generate(theirs.data(), x0, y, len);
            agg::span_interpolator_linear<> pos(at);
            pos.begin(x0 + 0.5, y + 0.5, len);
            for (unsigned i = 0; i < len; ++i, ++pos) {
                int xs, ys;
                pos.coordinates(&xs, &ys);
                const uint8_t want = ReferenceSample(img, linear.data(), ref.Rx(), ref.Ry(), ref.RxInv(),
                                                     ref.RyInv(), xs, ys);
                ASSERT_EQ(pairs[2 * i], want) << c.what << " y " << y << " i " << i;
                ASSERT_EQ(pairs[2 * i + 1], 255);
                // AGG divides without the half-weight rounding term and
                // normalises its table slightly off the centre.
                ASSERT_LE(std::abs(int(pairs[2 * i]) - int(theirs[i].v)), 2) << c.what << " y " << y << " i " << i;
            }
        }
    }
}

TEST(MaskImageSpans, NearestSamplesAndEdges)
{
    TestImage img;
    struct Case {
        const char* what;
        double tx, ty;  // inverse translation, unit scale
        int x, y;       // device pixel
        int row, col;   // image pixel expected
    };
    // Position (x + 0.5 + tx, y + 0.5 + ty) pixels; the column is the
    // 1/256-pixel position rounded, then >> 8.
    const Case cases[] = {
        {"inside", 0, 0, 3, 2, 2, 3},
        {"left of the image", -9, 0, 1, 1, 1, 0},
        {"above the image", 0, -9, 4, 1, 0, 4},
        {"right of the image", 20, 0, 0, 3, 3, 6},
        {"below the image", 0, 30, 5, 0, 4, 5},
        {"above and left", -4, -4, 0, 0, 0, 0},
        // X = 255.5 rounds to 256 (even): column 1.
        {"half rounds to even", -0.5 + 255.5 / 256.0, 0, 0, 0, 0, 1},
        // X = 254.5 rounds to 254: column 0.
        {"half rounds down to even", -0.5 + 254.5 / 256.0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MaskNearestSpanGen gen{img.Source(), AggTransAffine(1, 0, 0, 1, c.tx, c.ty), 0.5, 0.5, 256, 0};
        uint8_t pair[2];
        gen.Generate(pair, c.x, c.y, 1);
        EXPECT_EQ(pair[0], img.At(c.row, c.col)) << c.what;
        EXPECT_EQ(pair[1], 255) << c.what;
    }
    // Steps: two image columns per device pixel, half a row.
    MaskNearestSpanGen gen{img.Source(), AggTransAffine(2, 0.5, 0, 1, 0, 0), 0, 0, 512, 128};
    uint8_t pairs[8];
    gen.Generate(pairs, 0, 0, 4);
    const int rows[] = {0, 0, 1, 1}, cols[] = {0, 2, 4, 6};  // Y 0, 128, 256, 384 rounds then >> 8
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pairs[2 * i], img.At(rows[i], cols[i])) << i;
}

TEST(MaskImageSpans, CoverageOfEachRoutine)
{
    // A constant image of 200 over gray 0: a blend at alpha a gives
    // (200 x a) >> 8; cover 128 is alpha (129 x 255) >> 8 = 128, so 100.
    std::vector<uint8_t> flat(4, 200);
    const MaskSourceImage image{flat.data(), 2, 2, 2};
    AggTransAffine t;
    SpanImageResample rs(t);
    rs.SetMaskDefaults();
    rs.Prepare();
    const MaskNearestSpanGen near{image, t, 0.5, 0.5, 256, 0};
    const MaskResampledSpanGen resampled{image, &rs};

    AggScanlineP8 sl;
    sl.reset(0, GrayPage::kW - 1);
    const uint8_t covers[] = {255, 0, 128};
    sl.add_cells(1, 3, covers);
    sl.add_span(6, 4, 128);  // a run: one cover for four pixels
    sl.finalize(2);

    struct Case {
        const char* what;
        bool full;
        std::function<void(GrayPage&, MaskSpanBuffer&)> run;
    };
    const Case cases[] = {
        {"nearest", false,
         [&](GrayPage& g, MaskSpanBuffer& b) { RenderMaskScanlineNearest(sl, g.page.ren, g.rbuf, b, near); }},
        {"nearest full", true,
         [&](GrayPage& g, MaskSpanBuffer& b) { RenderMaskScanlineNearestFull(sl, g.page.ren, g.rbuf, b, near); }},
        {"resampled", false,
         [&](GrayPage& g, MaskSpanBuffer& b) {
             RenderMaskScanlineResampled(sl, g.page.ren, g.rbuf, b, resampled);
         }},
        {"resampled full", true,
         [&](GrayPage& g, MaskSpanBuffer& b) {
             RenderMaskScanlineResampledFull(sl, g.page.ren, g.rbuf, b, resampled);
         }},
    };
    for (const Case& c : cases) {
        GrayPage g;
        MaskSpanBuffer buf;
        c.run(g, buf);
        //                      0  1    2    3    4  5  6    7    8    9    10
        const int part[] = {0, 200, 0, 100, 0, 0, 100, 100, 100, 100, 0};
        const int full[] = {0, 200, 200, 200, 0, 0, 200, 200, 200, 200, 0};
        for (Int32 x = 0; x < GrayPage::kW; ++x) {
            const int want = x <= 10 ? (c.full ? full : part)[x] : 0;
            EXPECT_EQ(g.At(x, 2), want) << c.what << " x " << x;
            for (Int32 y : {0, 1, 3}) EXPECT_EQ(g.At(x, y), 0) << c.what;
        }
        EXPECT_EQ(buf.Capacity(), 256u);

        // A row outside the renderer's clip rows changes nothing.
        GrayPage clipped;
        ASSERT_TRUE(clipped.page.ren.SetClipBox(0, 0, GrayPage::kW - 1, 1));
        c.run(clipped, buf);
        for (uint8_t v : clipped.gray) EXPECT_EQ(v, 0) << c.what;
    }
}

TEST(MaskImageSpans, SpanBufferGrowsInSteps)
{
    MaskSpanBuffer buf;
    const struct {
        uint32_t ask, capacity;
    } steps[] = {{1, 256}, {256, 256}, {257, 512}, {100, 512}, {1000, 1024}};
    for (const auto& s : steps) {
        ASSERT_NE(buf.Allocate(s.ask), nullptr);
        EXPECT_EQ(buf.Capacity(), s.capacity) << s.ask;
    }
}

TEST(MaskImageSpans, MagnifiedFilterReachesTwoPixels)
{
    // Magnified: rx = rx_inv = 256, so each sample weighs 2 x 2 pixels.
    // Between columns 1 and 2 of a two-valued image, halfway, the result
    // is their rounded mean.
    std::vector<uint8_t> bytes = {0, 0, 200, 200, 0, 0, 200, 200};
    const MaskSourceImage image{bytes.data(), 2, 4, 4};
    AggTransAffine t(0.5, 0, 0, 1, 1.75, 0);  // device x 0 -> image x 2.0
    SpanImageResample rs(t);
    rs.SetMaskDefaults();
    rs.Prepare();
    EXPECT_EQ(rs.Rx(), 256);
    EXPECT_EQ(rs.RxInv(), 256);
    MaskResampledSpanGen gen{image, &rs};
    uint8_t pair[2];
    gen.Generate(pair, 0, 0, 1);
    // Taps at phase 127: 8128 on column 1 (0), 8256 on column 2 (200);
    // rows 0 and 1 alike: (8256 x 200 + 8192) / 16384 = 101.
    EXPECT_EQ(pair[0], 101);
}
