// The image span generators: the clamping reader and the nearest, bilinear
// and resampling generators checked against AGG's own span generators over
// the same slices and matrices, and the cases AGG has no counterpart for
// (separate colorants, inks, alpha-0 taps, lookups) worked out by hand.
#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"

#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgb.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rendering_buffer.h>
#include <agg_span_image_filter_gray.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Color/ColorLookupTable.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"

namespace image_span_test {

using namespace kzr;
using namespace kzr::PDF;
using Color::ColorLookupTable;

// A slice of cols x rows pixels of bpp bytes whose every byte differs; rows
// are padded so that a read past a row's end would show.
struct Slice
{
    int32_t cols, rows, bpp;
    int64_t stride;
    std::vector<uint8_t> bytes;
    Slice(int32_t c, int32_t r, int32_t b) : cols(c), rows(r), bpp(b), stride(int64_t(c) * b + 3)
    {
        bytes.resize(size_t(stride * r));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 73 + 29) & 255);
    }
    uint8_t* At(int32_t c, int32_t r) { return bytes.data() + r * stride + int64_t(c) * bpp; }
    void Fill(int32_t c, int32_t r, std::initializer_list<int> v)
    {
        uint8_t* p = At(c, r);
        for (int b : v) *p++ = uint8_t(b);
    }
    tNColorAccessor Accessor() const
    {
        tNColorAccessor a;
        a.Attach(bytes.data(), cols, rows, bpp, stride);
        return a;
    }
    agg::rendering_buffer Agg()
    {
        return agg::rendering_buffer(bytes.data(), unsigned(cols), unsigned(rows), int(stride));
    }
};

// The slice as four bytes a pixel for AGG's four-channel filters: a gray
// byte repeated, or three channels, then alpha 255. (AGG 2.6 starts the
// sums of its gray and three-channel bilinear filters at 0, its
// four-channel one at the half weight, as ours are.)
Slice Expanded(const Slice& s)
{
    Slice out(s.cols, s.rows, 4);
    for (int32_t r = 0; r < s.rows; ++r) {
        for (int32_t c = 0; c < s.cols; ++c) {
            const uint8_t* p = s.bytes.data() + r * s.stride + int64_t(c) * s.bpp;
            uint8_t* q = out.At(c, r);
            for (int i = 0; i < 3; ++i) q[i] = p[s.bpp == 1 ? 0 : i];
            q[3] = 255;
        }
    }
    return out;
}

// The generator's accessor and interpolator, owned here as the slice
// renderer owns them.
struct Rig
{
    AggTransAffine inverse;
    tNColorAccessor accessor;
    tLinearInterpolator interpolator;
    Rig(const Slice& s, const double m[6]) : inverse(m[0], m[1], m[2], m[3], m[4], m[5]), accessor(s.Accessor())
    {
        interpolator.matrix = &inverse;
        interpolator.SetStepsFromMatrix();
    }
    template <class Gen>
    Gen Make()
    {
        Gen g;
        g.accessor = &accessor;
        g.interpolator = &interpolator;
        return g;
    }
};

// Inverse matrices whose entries are multiples of 2/256 and offsets of
// 1/256, so that both interpolators land on the same whole 1/256 positions;
// together they reach every edge of the slices below.
const struct MatrixCase
{
    const char* what;
    double m[6];
} kExactMatrices[] = {
    {"identity", {1, 0, 0, 1, 0, 0}},
    {"magnify with phase", {0.3125, 0, 0, 0.4375, 0.2109375, 0.1015625}},
    {"shear and rotate", {0.75, 0.5, -0.5, 0.875, 1.5, -2.25}},
    {"left of and above the slice", {1, 0, 0, 1, -6.5, -3.25}},
    {"beyond the slice", {1.25, 0, 0, 1, 3.75, 2.5}},
    {"shrink by two", {2, 0, 0, 2, -1.5, -0.75}},
};

constexpr int kRowFirst = -3, kRowLast = 8, kRunX = -4;
constexpr uint32_t kRunLen = 16;

TEST(tNColorAccessor, ReadsAsAggCloneAccessorDoes)
{
    Slice s(5, 4, 3);
    agg::rendering_buffer rb = s.Agg();
    agg::pixfmt_rgb24 pf(rb);
    agg::image_accessor_clone<agg::pixfmt_rgb24> ref(pf);
    tNColorAccessor mine = s.Accessor();
    for (int y = -2; y <= s.rows + 1; ++y) {
        for (int x = -3; x <= s.cols + 1; ++x) {
            for (int len = 1; len <= 3; ++len) {
                SCOPED_TRACE(::testing::Message() << "x " << x << " y " << y << " len " << len);
                const uint8_t* a = mine.Span(x, y, len);
                const uint8_t* b = ref.span(x, y, unsigned(len));
                ASSERT_EQ(a, b);
                ASSERT_EQ(mine.NextX(), ref.next_x());
                ASSERT_EQ(mine.NextY(), ref.next_y());
                ASSERT_EQ(mine.NextX(), ref.next_x());
                ASSERT_EQ(mine.NextX(), ref.next_x());
            }
        }
    }
}

TEST(tLinearInterpolator, RoundsHalfSubpixelsToEven)
{
    const AggTransAffine unit;
    tLinearInterpolator ip;
    ip.matrix = &unit;
    ip.SetStepsFromMatrix();
    const struct
    {
        double at;
        int32_t want;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.5001, 3}, {255.5, 256}};
    for (const auto& c : cases) {
        ip.Begin(c.at / 256.0, c.at / 256.0);
        int32_t ix, iy;
        ip.Coordinates(ix, iy);
        EXPECT_EQ(ix, c.want) << c.at;
        EXPECT_EQ(iy, c.want) << c.at;
        ip.Next();
        ip.Coordinates(ix, iy);
        EXPECT_EQ(ix, c.want + 256) << c.at << " one pixel on";
        EXPECT_EQ(iy, c.want) << c.at << " one pixel on";
    }
}

// Runs of one generator and of AGG's counterpart over every row of the
// window; compare(i, ours, theirs) checks one pixel.
template <class Mine, class Theirs, class Out, class Compare>
void CompareRuns(Mine& mine, Theirs& theirs, Compare compare)
{
    for (int y = kRowFirst; y <= kRowLast; ++y) {
        std::vector<Out> ours(kRunLen);
        std::vector<typename Theirs::color_type> ref(kRunLen);
        mine.Generate(ours.data(), kRunX, y, kRunLen);
        theirs.generate(ref.data(), kRunX, y, kRunLen);
        for (uint32_t i = 0; i < kRunLen; ++i) {
            SCOPED_TRACE(::testing::Message() << "y " << y << " pixel " << i);
            compare(ours[i], ref[i]);
        }
    }
}

using AggInterpolator = agg::span_interpolator_linear<>;

// AGG's clamping reader over a slice in one of its pixel formats.
template <class AggPixFmt>
struct AggSource
{
    agg::rendering_buffer rb;
    AggPixFmt pf;
    agg::image_accessor_clone<AggPixFmt> src;
    explicit AggSource(Slice& s) : rb(s.Agg()), pf(rb), src(pf) {}
};
using AggRgba = AggSource<agg::pixfmt_rgba32>;

void SameRgba(const NColor& c, const agg::rgba8& r)
{
    ASSERT_EQ((std::vector<int>{c[0], c[1], c[2], c[3]}), (std::vector<int>{r.r, r.g, r.b, r.a}));
}

// The bytes of an opaque four-byte expansion (see Expanded): colour
// channels, or the gray byte, then 255.
void SameRgb(const NColor& c, const agg::rgba8& r) { SameRgba(c, agg::rgba8(r.r, r.g, r.b, 255)); }
void SameGray(const NColor& c, const agg::rgba8& r)
{
    ASSERT_EQ(c[0], r.r);
    ASSERT_EQ(c[1], 255);
}

// The nearest and bilinear generators Nn and Bl over slice s, against
// AGG's four-channel filters over agg_view (s itself or its expansion).
template <class Nn, class Bl, class SetUp, class Same>
void AgainstAgg(Slice& s, Slice& agg_view, const MatrixCase& mc, SetUp set_up, Same same)
{
    agg::trans_affine at(mc.m[0], mc.m[1], mc.m[2], mc.m[3], mc.m[4], mc.m[5]);
    AggInterpolator aip(at);
    AggRgba theirs(agg_view);
    agg::span_image_filter_rgba_nn<decltype(theirs.src), AggInterpolator> ref_nn(theirs.src, aip);
    agg::span_image_filter_rgba_bilinear<decltype(theirs.src), AggInterpolator> ref_bl(theirs.src, aip);
    Rig rig(s, mc.m);
    auto nn = rig.Make<Nn>();
    auto bl = rig.Make<Bl>();
    set_up(nn, bl);
    CompareRuns<Nn, decltype(ref_nn), NColor>(nn, ref_nn, same);
    CompareRuns<Bl, decltype(ref_bl), NColor>(bl, ref_bl, same);
}

TEST(ImageSpanGenerators, NearestAndBilinearMatchAgg)
{
    for (const MatrixCase& mc : kExactMatrices) {
        SCOPED_TRACE(mc.what);
        {
            SCOPED_TRACE("three channels and alpha");
            Slice s(6, 5, 4);
            AgainstAgg<tNColorNearestSpan, tNColorBilinearSpan>(
                s, s, mc, [](auto& nn, auto& bl) { nn.has_alpha = bl.has_alpha = true; }, SameRgba);
        }
        {
            SCOPED_TRACE("three channels");
            Slice s(6, 5, 3);
            Slice wide = Expanded(s);
            AgainstAgg<tNColorNearestSpan, tNColorBilinearSpan>(s, wide, mc, [](auto&, auto&) {}, SameRgb);
        }
        SCOPED_TRACE("one byte: gray lookup of a table without colour space, and the mask");
        Slice s(7, 5, 1);
        Slice wide = Expanded(s);
        ColorLookupTable table(nullptr, 1);
        AgainstAgg<tGrayLookupNearestSpan, tGrayLookupBilinearSpan>(
            s, wide, mc, [&](auto& nn, auto& bl) { nn.table = bl.table = &table; }, SameGray);
        agg::trans_affine at(mc.m[0], mc.m[1], mc.m[2], mc.m[3], mc.m[4], mc.m[5]);
        AggInterpolator aip(at);
        AggRgba theirs(wide);
        agg::span_image_filter_rgba_bilinear<decltype(theirs.src), AggInterpolator> ref_bl(theirs.src, aip);
        Rig rig(s, mc.m);
        tGrayAccessor mask_reader;
        mask_reader.Attach(RenderingBuffer(s.bytes.data(), s.cols, s.rows, s.stride));
        auto mask = rig.Make<tGrayMaskBilinearSpan>();
        mask.accessor = &mask_reader;
        CompareRuns<tGrayMaskBilinearSpan, decltype(ref_bl), GrayAlpha>(
            mask, ref_bl, [](const GrayAlpha& p, const agg::rgba8& r) {
                ASSERT_EQ(p.gray, r.r);
                ASSERT_EQ(p.alpha, 255);
            });
    }
}

std::vector<int> Bytes(const NColor& c, int count)
{
    return std::vector<int>(c.v, c.v + count);
}

// The resampler, with AGG's normalised bilinear table copied in when the
// footprint walks are compared with AGG's on the same weights.
struct ResampleRig
{
    AggTransAffine inverse;
    SpanImageResample resample;
    tNColorAccessor accessor;
    // Without a table: the renderers' linear filter.
    ResampleRig(const Slice& s, const double m[6], const agg::image_filter_lut* lut = nullptr)
        : inverse(m[0], m[1], m[2], m[3], m[4], m[5]), resample(inverse), accessor(s.Accessor())
    {
        resample.SetMaskDefaults();
        if (lut) std::memcpy(resample.Filter().Weights(), lut->weight_array(), 512 * sizeof(int16_t));
        resample.Prepare();
    }
};

// The filtered footprint at (xs, ys) written out plainly, every read held
// to the slice: per byte of the pixel the sum of weight x byte from 8192,
// and the total weight.
std::vector<long> PlainFootprint(Slice& s, const SpanImageResample& rs, int xs, int ys, long& total)
{
    const int16_t* w = rs.Filter().Weights();
    const long x = xs + 128 - rs.Rx(), y = ys + 128 - rs.Ry();
    const long c0 = long(std::floor(x / 256.0)), r0 = long(std::floor(y / 256.0));
    const long fx = x - c0 * 256, fy = y - r0 * 256;
    std::vector<long> sums(size_t(s.bpp), 8192);
    total = 0;
    for (long yh = ((255 - fy) * rs.RyInv()) / 256, r = r0; yh < 512; yh += rs.RyInv(), ++r) {
        for (long xh = ((255 - fx) * rs.RxInv()) / 256, c = c0; xh < 512; xh += rs.RxInv(), ++c) {
            const long wt = (long(w[yh]) * w[xh] + 8192) / 16384;
            const uint8_t* p = s.At(int32_t(std::min<long>(std::max<long>(c, 0), s.cols - 1)),
                                    int32_t(std::min<long>(std::max<long>(r, 0), s.rows - 1)));
            for (int32_t i = 0; i < s.bpp; ++i) sums[size_t(i)] += wt * p[i];
            total += wt;
        }
    }
    return sums;
}

long HeldTo(long v, long top) { return std::min(std::max(v, 0L), top); }

// Exact against the plain footprint; within 1 of AGG, whose sums start at 0.
TEST(ImageSpanGenerators, ResampleMatchesPlainFootprintAndAgg)
{
    // The scales keep the taps of a row within (2 rx + 255) >> 8, the colour
    // generator's bound.
    const MatrixCase cases[] = {
        {"identity", {1, 0, 0, 1, 0, 0}},
        {"shrink by two", {2, 0, 0, 2, -1.5, -0.75}},
        {"shrink 1.5 by 4", {1.5, 0, 0, 4, 0.25, -3}},
        {"rotate", {0.6, 0.8, -0.8, 0.6, 3, -2}},
        {"beyond the slice", {1.1, 0, 0, 1, -6, 3}},
        // rx_inv 102: a row can take 6 taps where (2 rx + 255) >> 8 is 5;
        // the gray generator takes them all and must not read past a row
        // (AGG does, so it is left out here). Device pixel 1 starts its
        // footprint at column 4 of 9 with six taps; a flat filter makes the
        // sixth count.
        {"shrink 2.5, gray, flat filter", {2.5, 0, 0, 2.5, 3.24609375, 0.24609375}},
    };
    agg::image_filter_lut lut(agg::image_filter_bilinear(), true);
    for (const MatrixCase& mc : cases) {
        SCOPED_TRACE(mc.what);
        const bool gray_only = std::string(mc.what).find("gray") != std::string::npos;
        agg::trans_affine at(mc.m[0], mc.m[1], mc.m[2], mc.m[3], mc.m[4], mc.m[5]);
        AggInterpolator aip(at);
        for (int32_t bpp : {4, 1}) {
            if (gray_only && bpp != 1) continue;
            SCOPED_TRACE(bpp == 4 ? "three channels and alpha" : "gray lookup");
            Slice s(9, 7, bpp);
            ResampleRig rig(s, mc.m, &lut);
            if (gray_only) std::fill(rig.resample.Filter().Weights(), rig.resample.Filter().Weights() + 512, 16384);
            tNColorResampleSpan colour;
            colour.accessor = &rig.accessor;
            colour.resample = &rig.resample;
            colour.has_alpha = true;
            ColorLookupTable table(nullptr, 3);
            tGrayLookupResampleSpan gray;
            gray.accessor = &rig.accessor;
            gray.resample = &rig.resample;
            gray.table = &table;

            AggRgba rgba(s);
            AggSource<agg::pixfmt_gray8> gray8(s);
            agg::span_image_resample_rgba_affine<decltype(rgba.src)> ref_rgba(rgba.src, aip, lut);
            agg::span_image_resample_gray_affine<decltype(gray8.src)> ref_gray(gray8.src, aip, lut);
            ref_rgba.prepare();
            ref_gray.prepare();
            for (int y = kRowFirst; y <= kRowLast; ++y) {
                std::vector<NColor> ours(kRunLen);
                std::vector<int> theirs(kRunLen * 4);
                if (bpp == 4) {
                    colour.Generate(ours.data(), kRunX, y, kRunLen);
                    std::vector<agg::rgba8> ref(kRunLen);
                    ref_rgba.generate(ref.data(), kRunX, y, kRunLen);
                    for (uint32_t i = 0; i < kRunLen; ++i)
                        for (int k = 0; k < 4; ++k) theirs[i * 4 + k] = (&ref[i].r)[k];
                } else {
                    gray.Generate(ours.data(), kRunX, y, kRunLen);
                    std::vector<agg::gray8> ref(kRunLen);
                    ref_gray.generate(ref.data(), kRunX, y, kRunLen);
                    for (uint32_t i = 0; i < kRunLen; ++i)
                        for (int k = 0; k < 4; ++k) theirs[i * 4 + k] = k < 3 ? ref[i].v : 255;
                }
                agg::span_interpolator_linear<> pos(at);
                pos.begin(kRunX + 0.5, y + 0.5, kRunLen);
                for (uint32_t i = 0; i < kRunLen; ++i, ++pos) {
                    SCOPED_TRACE(::testing::Message() << "y " << y << " pixel " << i);
                    int xs, ys;
                    pos.coordinates(&xs, &ys);
                    long total;
                    const std::vector<long> sums = PlainFootprint(s, rig.resample, xs, ys, total);
                    std::vector<int> want(4);
                    if (bpp == 4) {
                        want[3] = int(HeldTo(sums[3] / total, 255));
                        for (int k = 0; k < 3; ++k) want[size_t(k)] = int(HeldTo(sums[size_t(k)] / total, want[3]));
                    } else {
                        want = std::vector<int>(4, int(HeldTo(sums[0] / total, 255)));
                        want[3] = 255;
                    }
                    const std::vector<int> got = Bytes(ours[i], 4);
                    ASSERT_EQ(got, want);
                    if (gray_only) continue;
                    for (int k = 0; k < 4; ++k) ASSERT_LE(std::abs(got[size_t(k)] - theirs[i * 4 + k]), 1) << k;
                }
            }
        }
    }
}

// The slice pixel and destination layout of a colour generator.
struct Layout
{
    int32_t bpp, n, N;
    bool alpha;
};

template <class Gen>
Gen& WithLayout(Gen& g, const Layout& l)
{
    g.n = l.n;
    g.N = l.N;
    g.has_alpha = l.alpha;
    return g;
}

// One record of a generator at device pixel (0, 0); bytes the generator
// leaves alone stay 0xAB.
template <class Gen>
NColor One(Gen& gen)
{
    NColor c;
    std::memset(c.v, 0xAB, sizeof c.v);
    gen.Generate(&c, 0, 0, 1);
    return c;
}

// Pixel (0, 0) maps to (0.5, 0.5) + the translation; with 0.5 the bilinear
// footprint is pixels (0, 0) to (1, 1) at fractions 128, each weight 16384.
const double kUnit[6] = {1, 0, 0, 1, 0, 0};
const double kHalfway[6] = {1, 0, 0, 1, 0.5, 0.5};

TEST(ImageSpanGenerators, NearestLayouts)
{
    struct Case
    {
        const char* what;
        Layout layout;
        std::vector<int> pixel;
        std::vector<int> want;  // the first 6 bytes of the record
    };
    const Case cases[] = {
        {"two colorants and alpha", {3, 3, 2, true}, {10, 20, 30}, {10, 20, 30, 0xAB, 0xAB, 0xAB}},
        {"two colorants, no alpha", {2, 3, 2, false}, {10, 20}, {10, 20, 255, 0xAB, 0xAB, 0xAB}},
        {"four inks become complements", {4, 4, 0, false}, {0, 10, 200, 255}, {255, 245, 55, 0, 255, 0xAB}},
        {"four inks and alpha", {5, 4, 0, true}, {0, 10, 200, 255, 77}, {255, 245, 55, 0, 77, 0xAB}},
        {"three channels and alpha", {4, 3, 0, true}, {1, 2, 3, 4}, {1, 2, 3, 4, 0xAB, 0xAB}},
        {"two channels: left unwritten", {3, 2, 0, true}, {1, 2, 3}, {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slice s(1, 1, c.layout.bpp);
        for (size_t i = 0; i < c.pixel.size(); ++i) s.bytes[i] = uint8_t(c.pixel[i]);
        Rig rig(s, kUnit);
        auto gen = rig.Make<tNColorNearestSpan>();
        EXPECT_EQ(Bytes(One(WithLayout(gen, c.layout)), 6), c.want);
    }
}

TEST(ImageSpanGenerators, BilinearInksAndAlpha)
{
    struct Case
    {
        const char* what;
        Layout layout;
        bool direct;
        std::vector<std::vector<int>> pixels;  // (0,0), (1,0), (0,1), (1,1)
        std::vector<int> want;
    };
    const Case cases[] = {
        // (255 x 3 + 254) x 16384 >> 16 = 254.75: truncated.
        {"colorant alpha truncates", {2, 3, 1, true}, false, {{9, 255}, {9, 255}, {9, 255}, {9, 254}}, {9, 254, 0xAB}},
        // Ink 155 from three pixels: (32768 + 3 x 16384 x 155) >> 16 = 116,
        // so the tint is 139; alpha 3 x 16384 x 255 >> 16 = 191.
        {"transparent colorant neighbour", {2, 3, 1, true}, false, {{100, 255}, {100, 255}, {100, 255}, {100, 0}},
         {139, 191, 0xAB}},
        {"colorants without alpha flag", {1, 3, 1, false}, false, {{100}, {100}, {100}, {0}}, {75, 255, 0xAB}},
        // Complements 255, 155, 55, 0: (32768 + 16384 x 465) >> 16 = 116; a
        // pixel of alpha 0 still adds its ink. Alpha (32768 + 16384 x 765)
        // >> 16 = 191.
        {"four inks interpolate complements", {5, 4, 0, true}, false,
         {{0, 0, 0, 0, 255}, {100, 0, 0, 0, 255}, {200, 0, 0, 0, 255}, {255, 0, 0, 0, 0}}, {116, 255, 255, 255, 191}},
        // (32768 + 16384 x 555) >> 16 = 139.
        {"four inks direct", {5, 4, 0, true}, true,
         {{0, 0, 0, 0, 255}, {100, 0, 0, 0, 255}, {200, 0, 0, 0, 255}, {255, 0, 0, 0, 0}}, {139, 0, 0, 0, 191}},
        {"three channels keep transparent colours", {4, 3, 0, true}, false,
         {{0, 0, 0, 255}, {100, 0, 0, 255}, {200, 0, 0, 255}, {255, 0, 0, 0}}, {139, 0, 0, 191}},
        {"one channel and alpha", {2, 1, 0, true}, false, {{0, 255}, {100, 255}, {200, 255}, {255, 1}},
         {139, 192, 0xAB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slice s(2, 2, c.layout.bpp);
        for (int k = 0; k < 4; ++k) {
            uint8_t* p = s.At(k & 1, k >> 1);
            for (size_t i = 0; i < c.pixels[size_t(k)].size(); ++i) p[i] = uint8_t(c.pixels[size_t(k)][i]);
        }
        Rig rig(s, kHalfway);
        auto gen = rig.Make<tNColorBilinearSpan>();
        gen.direct = c.direct;
        EXPECT_EQ(Bytes(One(WithLayout(gen, c.layout)), int(c.want.size())), c.want);
    }
}

// Left of and above the slice the first column and row are read; beyond
// the last column the last one, also as the right-hand neighbour.
TEST(ImageSpanGenerators, BilinearHoldsToTheEdges)
{
    Slice s(3, 2, 1);
    const uint8_t v[2][3] = {{10, 50, 90}, {130, 170, 210}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) *s.At(c, r) = v[r][c];
    ColorLookupTable table(nullptr, 1);
    const struct
    {
        const char* what;
        double tx, ty;
        int want;
    } cases[] = {
        {"left and above", -5, -5, 10},
        {"left, between the rows", -5, 0.5, 70},
        {"right of the last column, row 0", 7, -1, 90},
        // Column 2 with fraction 128 pairs column 2 with itself.
        {"last column as its own neighbour", 2.5, 0.5, 150},
        {"below the last row", 0.5, 4, 150},
    };
    for (const auto& c : cases) {
        const double m[6] = {1, 0, 0, 1, c.tx, c.ty};
        Rig rig(s, m);
        auto gen = rig.Make<tGrayLookupBilinearSpan>();
        gen.table = &table;
        EXPECT_EQ(One(gen)[0], c.want) << c.what;
    }
}

// Resampling at unit scale with the linear filter: (0, 0) maps to the
// position whose footprint is columns 0, 1 and rows 0, 1 at weight 4096 each
// (total 16384).
const double kFootprint[6] = {1, 0, 0, 1, 255.0 / 256 - 0.5, 255.0 / 256 - 0.5};

TEST(ImageSpanGenerators, ResampleColourLimits)
{
    struct Case
    {
        const char* what;
        Layout layout;
        std::vector<int> left, right;  // columns 0 and 1, both rows
        std::vector<int> want;
    };
    const Case cases[] = {
        // Alpha (2 x 4096 x 255) / 16384 = 127; inks only from the opaque
        // column: (8192 + 2 x 4096 x 100) / 16384 = 50, tint 205.
        {"colorant taps of alpha 0 add no ink", {2, 3, 1, true}, {155, 255}, {0, 0}, {205, 127, 0xAB}},
        // Without separate colorants alpha starts at 8192 too: 128.
        {"four inks likewise", {5, 4, 0, true}, {155, 155, 155, 155, 255}, {0, 0, 0, 0, 0}, {50, 50, 50, 50, 128}},
        // (8192 + 8192 x 155 + 8192 x 0) / 16384 = 78.
        {"three channels keep transparent colours", {4, 3, 0, true}, {155, 155, 155, 255}, {0, 0, 0, 0},
         {78, 78, 78, 128}},
        {"colour held to alpha", {4, 3, 0, true}, {200, 200, 200, 100}, {200, 200, 200, 100}, {100, 100, 100, 100}},
        {"without alpha", {3, 3, 0, false}, {200, 0, 10}, {100, 0, 10}, {150, 0, 10, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slice s(2, 2, c.layout.bpp);
        for (int r = 0; r < 2; ++r) {
            for (size_t i = 0; i < c.left.size(); ++i) {
                s.At(0, r)[i] = uint8_t(c.left[i]);
                s.At(1, r)[i] = uint8_t(c.right[i]);
            }
        }
        ResampleRig rig(s, kFootprint);
        tNColorResampleSpan gen;
        gen.accessor = &rig.accessor;
        gen.resample = &rig.resample;
        EXPECT_EQ(Bytes(One(WithLayout(gen, c.layout)), int(c.want.size())), c.want);
    }
}

// The footprint-table sums of Generate against the tap-by-tap walk over
// every layout, slices down to one pixel, scales both ways, flips, turns and
// runs that cross or miss the slice: every byte of every record the same.
TEST(ImageSpanGenerators, ResampleTablesMatchTheTapByTapWalk)
{
    const MatrixCase matrices[] = {
        {"identity", {1, 0, 0, 1, 0, 0}},
        {"magnify with phase", {0.3125, 0, 0, 0.4375, 0.2109375, 0.1015625}},
        {"magnify, odd steps", {0.37, 0, 0, 0.61, -0.13, 0.77}},
        {"shrink by two", {2, 0, 0, 2, -1.5, -0.75}},
        {"shrink by four, one phase throughout", {4, 0, 0, 4, 0.5, 0.5}},
        {"shrink 1.5 by 4", {1.5, 0, 0, 4, 0.25, -3}},
        {"shrink 7.3 by 2.9", {7.3, 0, 0, 2.9, 0.4, 0.2}},
        {"shrink 2.5: a tap over the colour bound", {2.5, 0, 0, 2.5, 3.24609375, 0.24609375}},
        {"shrink 40", {40, 0, 0, 40, -3, -7}},
        {"flip x", {-1.7, 0, 0, 1.3, 11.2, 0.6}},
        {"flip y", {0.8, 0, 0, -2.2, 0.1, 9.3}},
        {"flip both", {-0.45, 0, 0, -0.55, 6.1, 5.2}},
        {"rotate", {0.6, 0.8, -0.8, 0.6, 3, -2}},
        {"turn a quarter", {0, 1.5, -1.5, 0, 8, 1}},
        {"shear", {1.2, 0.3, 0, 0.9, -1, 0.5}},
        {"left of and above the slice", {1, 0, 0, 1, -30.5, -20.25}},
        {"beyond the slice", {1.25, 0, 0, 1, 40.75, 32.5}},
        {"shrink 128: full rows of the tables", {128, 0, 0, 1, 0.3, 0}},
        {"footprint larger than the tables", {300, 0, 0, 1, 0, 0}},
    };
    struct Size
    {
        int32_t cols, rows;
    } const sizes[] = {{1, 1}, {1, 6}, {7, 1}, {2, 2}, {9, 7}, {33, 5}, {61, 12}};
    const Layout layouts[] = {
        {1, 1, 0, false}, {2, 1, 0, true},  {3, 3, 0, false}, {4, 3, 0, true}, {4, 3, 0, false},
        {4, 4, 0, false}, {5, 4, 0, true},  {2, 2, 0, false}, {3, 2, 1, true}, {4, 5, 3, false},
    };
    // Signed: a sharpening table, some taps negative. Heaviest: every
    // weight 32767 over bytes of 255, the largest sums a row can make.
    enum Filter { e_renderers, e_flat, e_none, e_signed, e_heaviest };
    const char* const filter_names[] = {"renderers' filter", "flat filter", "no weight", "signed weights", "heaviest"};
    for (const Filter filter : {e_renderers, e_flat, e_none, e_signed, e_heaviest}) {
        SCOPED_TRACE(filter_names[filter]);
        for (const MatrixCase& mc : matrices) {
            SCOPED_TRACE(mc.what);
            for (const Size& size : sizes) {
                SCOPED_TRACE(::testing::Message() << size.cols << " x " << size.rows);
                for (const Layout& l : layouts) {
                    SCOPED_TRACE(::testing::Message() << "bpp " << l.bpp << " n " << l.n << " N " << l.N
                                                      << (l.alpha ? " alpha" : ""));
                    Slice s(size.cols, size.rows, l.bpp);
                    if (filter == e_heaviest) {
                        std::fill(s.bytes.begin(), s.bytes.end(), uint8_t(255));
                    } else {
                        // Alpha 0 and 255 among the others.
                        for (int32_t r = 0; r < size.rows; ++r)
                            for (int32_t c = 0; c < size.cols; ++c)
                                if ((c + 2 * r) % 3 != 2) s.At(c, r)[l.bpp - 1] = (c + r) % 2 ? 0 : 255;
                    }
                    ResampleRig rig(s, mc.m);
                    GenericAGGRenderer::FillBilinearFilter(rig.resample.Filter());
                    int16_t* w = rig.resample.Filter().Weights();
                    if (filter == e_flat || filter == e_none)
                        std::fill(w, w + 512, int16_t(filter == e_flat ? 16384 : 0));
                    if (filter == e_heaviest) std::fill(w, w + 512, int16_t(32767));
                    if (filter == e_signed)
                        for (int i = 0; i < 512; ++i) w[i] = int16_t(i % 5 == 0 ? -2500 : 9000 + 13 * (i % 97));
                    rig.resample.Prepare();
                    tNColorResampleSpan colour;
                    colour.accessor = &rig.accessor;
                    colour.resample = &rig.resample;
                    WithLayout(colour, l);
                    ColorLookupTable table(nullptr, 3);
                    tGrayLookupResampleSpan gray;
                    gray.accessor = &rig.accessor;
                    gray.resample = &rig.resample;
                    gray.table = &table;
                    struct Run
                    {
                        int32_t x, y;
                        uint32_t len;
                    } const runs[] = {{-5, -3, 1}, {-4, -1, 19}, {0, 0, 1}, {2, 3, 2}, {-2, 6, 45}, {30, 40, 7}, {-70, 2, 150}};
                    for (const Run& run : runs) {
                        SCOPED_TRACE(::testing::Message() << "run " << run.x << ", " << run.y << " len " << run.len);
                        for (int pass = 0; pass < 2; ++pass) {
                            if (pass == 1 && l.bpp != 1 && l.bpp != 2) continue;
                            std::vector<NColor> fast(run.len), walk(run.len);
                            std::memset(fast.data(), 0xAB, run.len * sizeof(NColor));
                            std::memset(walk.data(), 0xAB, run.len * sizeof(NColor));
                            if (pass == 0) {
                                colour.Generate(fast.data(), run.x, run.y, run.len);
                                colour.GenerateTapByTap(walk.data(), run.x, run.y, run.len);
                            } else {
                                gray.Generate(fast.data(), run.x, run.y, run.len);
                                gray.GenerateTapByTap(walk.data(), run.x, run.y, run.len);
                            }
                            for (uint32_t i = 0; i < run.len; ++i)
                                ASSERT_EQ(Bytes(fast[i], 33), Bytes(walk[i], 33))
                                    << (pass ? "gray" : "colour") << " pixel " << i;
                        }
                    }
                }
            }
        }
    }
}

// Weights that sum to 0 leave the gray accumulator at its start of 8192,
// which clamps to 255.
TEST(ImageSpanGenerators, ResampleWithoutWeightLeavesTheSumUndivided)
{
    Slice s(3, 3, 1);
    for (uint8_t& b : s.bytes) b = 0;
    ResampleRig rig(s, kUnit);
    std::fill(rig.resample.Filter().Weights(), rig.resample.Filter().Weights() + 512, 0);
    ColorLookupTable table(nullptr, 1);
    tGrayLookupResampleSpan gen;
    gen.accessor = &rig.accessor;
    gen.resample = &rig.resample;
    gen.table = &table;
    EXPECT_EQ(Bytes(One(gen), 3), (std::vector<int>{255, 255, 0xAB}));
}

TEST(ImageSpanGenerators, GrayLookupThroughThePalette)
{
    // Palette 0: (10, 20, 30), 1: (200, 100, 0), over DeviceRGB.
    kzr::PDF::testing::ColorSpaceDoc doc({{5, "[/Indexed /DeviceRGB 1 <0A141EC86400>]"}});
    const ColorSpace indexed(doc.Obj(5));
    Slice s(2, 1, 1);
    s.bytes[0] = 1;
    s.bytes[1] = 0;
    const double m[6] = {1, 0, 0, 1, 0, 0};
    {
        SCOPED_TRACE("three channels: blue, green, red");
        ColorLookupTable table(&indexed, 3);
        Rig rig(s, m);
        auto gen = rig.Make<tGrayLookupNearestSpan>();
        gen.table = &table;
        NColor c[3];
        std::memset(c, 0xAB, sizeof c);
        gen.Generate(c, 0, 0, 3);
        EXPECT_EQ(Bytes(c[0], 5), (std::vector<int>{0, 100, 200, 255, 0xAB}));
        EXPECT_EQ(Bytes(c[1], 5), (std::vector<int>{30, 20, 10, 255, 0xAB}));
        EXPECT_EQ(Bytes(c[2], 5), (std::vector<int>{30, 20, 10, 255, 0xAB})) << "held to the last column";
        EXPECT_TRUE(table.IsFilled(0));
        EXPECT_TRUE(table.IsFilled(1));
        EXPECT_FALSE(table.IsFilled(2));
    }
    {
        SCOPED_TRACE("four inks as complements");
        ColorLookupTable table(&indexed, 4);
        Rig rig(s, m);
        auto gen = rig.Make<tGrayLookupNearestSpan>();
        gen.table = &table;
        const uint8_t* e = table.GetEntry(1);
        EXPECT_EQ(Bytes(One(gen), 6), (std::vector<int>{255 - e[0], 255 - e[1], 255 - e[2], 255 - e[3], 255, 0xAB}));
    }
    {
        SCOPED_TRACE("separate colorants: the byte is the tint");
        ColorLookupTable table(&indexed, 1);
        table.SetNColorMode(true);
        Rig rig(s, m);
        auto gen = rig.Make<tGrayLookupNearestSpan>();
        gen.table = &table;
        EXPECT_EQ(Bytes(One(gen), 3), (std::vector<int>{1, 255, 0xAB}));
        EXPECT_FALSE(table.IsFilled(1));
    }
}

TEST(ImageSpanGenerators, SeparateColorantsNeedAColourSpace)
{
    Slice s(1, 1, 1);
    const ColorSpace empty;
    for (const ColorSpace* cs : {static_cast<const ColorSpace*>(nullptr), &empty}) {
        ColorLookupTable table(cs, 1);
        table.SetNColorMode(true);
        Rig rig(s, kUnit);
        auto gen = rig.Make<tGrayLookupBilinearSpan>();
        gen.table = &table;
        try {
            One(gen);
            ADD_FAILURE() << "no report";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("NULL ColorSpace"), std::string::npos) << e.what();
        }
    }
}

}  // namespace image_span_test
