// The transformed-image slice renderer without its image samplers: the
// coverage walk with and without a clip mask (a flat-colour source stands in
// for the samplers), seams between slices drawn by two workers, the copies
// a pool makes, and the set-up pieces chosen per slice.
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/NColorMipSpan.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::ImageSliceRenderers::GenericAGGRenderer;
using kzr::PDF::testing::PixFmtTestPage;

namespace generic_agg_test {

// One colour for every pixel; counts the pixels generated.
struct FlatSource
{
    NColor colour{};
    long generated = 0;
    void Generate(NColor* out, int32_t, int32_t, uint32_t len)
    {
        generated += len;
        for (uint32_t i = 0; i < len; ++i) out[i] = colour;
    }
};

struct CountingPreparer
{
    int prepared = 0;
    void Prepare() { ++prepared; }
};

FlatSource Flat(UInt8 gray, UInt8 alpha)
{
    FlatSource s;
    s.colour = kzr::PDF::testing::MakeColour(3, UInt8(unsigned(gray) * alpha / 255), alpha);
    return s;
}

// A polygon's coverage stored as the clip stack keeps a clip path.
struct Polygon
{
    std::vector<std::vector<double>> contours;  // x0, y0, x1, y1, ...
};

AggScanlineStorage StoreClip(const Polygon& poly)
{
    AggRasterizer ras;
    for (const auto& c : poly.contours) {
        ras.MoveTo(c[0], c[1]);
        for (size_t i = 2; i + 1 < c.size(); i += 2) ras.LineTo(c[i], c[i + 1]);
        ras.ClosePolygon();
    }
    AggScanlineStorage storage;
    AggScanlineP8 sl;
    ras.RenderToStorage(sl, storage);
    return storage;
}

std::vector<double> ClipRect(double x1, double y1, double x2, double y2) { return {x1, y1, x2, y1, x2, y2, x1, y2}; }

const Int32 kOutline[4] = {4, 4, 4, 4};
// Not snapped onto the coverage box: the slice's extents are its own.
const Int32 kPlainEdges[4] = {8, 8, 8, 8};

// A renderer over the whole page, the image outline being the rectangle.
void SetUpRenderer(GenericAGGRenderer& r, PixFmtTestPage& page, const double outline[8], const AggScanlineStorage* clip)
{
    const double box[4] = {0, 0, double(page.rbuf.width), double(page.rbuf.height)};
    r.SetImage(GenericAGGRenderer::kAntiAliased, nullptr, page.pf, box, outline, clip);
}

void LoadSlice(GenericAGGRenderer& r, const double q[8], const Int32 kinds[4])
{
    AggRenderState::Quad quad;
    for (int i = 0; i < 4; ++i) {
        quad.x[i] = q[2 * i];
        quad.y[i] = q[2 * i + 1];
    }
    r.RenderState().SetSliceQuad(quad, kinds);
}

long PaintedPixels(PixFmtTestPage& page)
{
    long n = 0;
    for (Int32 y = 0; y < page.rbuf.height; ++y)
        for (Int32 x = 0; x < page.rbuf.width; ++x) n += page.At(x, y)[3] != 0;
    return n;
}

}  // namespace generic_agg_test
using namespace generic_agg_test;

TEST(GenericAGGRendererSpans, ClipMaskCutsTheSliceRowByRow)
{
    // The slice is the square (10, 10) - (30, 30) of a 40 x 40 page.
    const double square[8] = {10, 10, 30, 10, 30, 30, 10, 30};
    struct Case {
        const char* what;
        bool clipped;
        Polygon clip;
        long painted;
        int prepared;
    };
    const Case cases[] = {
        {"no clip mask", false, {}, 400, 1},
        {"full cover over the page", true, {{ClipRect(0, 0, 40, 40)}}, 400, 1},
        {"storage without rows", true, {}, 0, 0},
        {"clip rows above the slice", true, {{ClipRect(0, 0, 40, 5)}}, 0, 0},
        {"clip rows below the slice", true, {{ClipRect(0, 32, 40, 40)}}, 0, 0},
        {"clip beside the slice", true, {{ClipRect(32, 0, 40, 40)}}, 0, 0},
        {"left half of the slice", true, {{ClipRect(0, 0, 20, 40)}}, 200, 1},
        // Extents overlap, rows never share a column: nothing rendered, yet
        // the source was prepared once.
        {"no common column", true, {{ClipRect(0, 10, 8, 20), ClipRect(32, 20, 40, 40)}}, 0, 1},
        // Clip rows above the first slice row are passed over by the seek,
        // slice rows above the first clip row are dropped.
        {"clip starting inside", true, {{ClipRect(0, 0, 40, 2), ClipRect(0, 25, 40, 40)}}, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixFmtTestPage page(40, 40, 3);
        AggScanlineStorage storage = StoreClip(c.clip);
        GenericAGGRenderer r;
        SetUpRenderer(r, page, square, c.clipped ? &storage : nullptr);
        LoadSlice(r, square, kPlainEdges);
        FlatSource src = Flat(0, 255);
        CountingPreparer prep;
        r.RenderSpans(src, &prep);
        EXPECT_EQ(PaintedPixels(page), c.painted);
        EXPECT_EQ(prep.prepared, c.prepared);
    }
}

TEST(GenericAGGRendererSpans, FullCoverClipPaintsWhatNoClipPaints)
{
    // A rotated slice with anti-aliased outline edges.
    const double quad[8] = {12.3, 4.1, 35.2, 17.4, 22.7, 38.9, -0.2, 25.6};
    PixFmtTestPage plain(40, 40, 3), clipped(40, 40, 3);
    AggScanlineStorage storage = StoreClip({{ClipRect(0, 0, 40, 40)}});
    GenericAGGRenderer a, b;
    SetUpRenderer(a, plain, quad, nullptr);
    SetUpRenderer(b, clipped, quad, &storage);
    FlatSource s1 = Flat(200, 255), s2 = Flat(200, 255);
    LoadSlice(a, quad, kOutline);
    a.RenderSpans(s1);
    LoadSlice(b, quad, kOutline);
    b.RenderSpans(s2);
    EXPECT_GT(PaintedPixels(plain), 400);
    EXPECT_EQ(plain.pixels, clipped.pixels);
}

TEST(GenericAGGRendererSpans, ClipMaskIsReadAgainForEverySlice)
{
    // The storage's read position is left where a call stopped; the next
    // slice rewinds it. The lower slice comes first and leaves the seam.
    const double outline[8] = {0, 0, 40, 0, 40, 20, 0, 20};
    PixFmtTestPage page(40, 40, 3);
    AggScanlineStorage storage = StoreClip({{ClipRect(0, 0, 40, 40)}});
    GenericAGGRenderer r;
    SetUpRenderer(r, page, outline, &storage);
    const double top[8] = {0, 0, 40, 0, 40, 10, 0, 10};
    const double bottom[8] = {0, 10, 40, 10, 40, 20, 0, 20};
    const Int32 top_kinds[4] = {4, 4, 8, 4};
    const Int32 bottom_kinds[4] = {2, 4, 4, 4};
    FlatSource src = Flat(0, 255);
    LoadSlice(r, bottom, bottom_kinds);
    r.RenderSpans(src);
    EXPECT_EQ(PaintedPixels(page), 400);
    LoadSlice(r, top, top_kinds);
    r.RenderSpans(src);
    EXPECT_EQ(PaintedPixels(page), 800);
}

TEST(GenericAGGRendererSpans, SeamOfTwoSlicesPaintedOnceByTwoWorkers)
{
    // The image, rotated by 30 degrees, as one slice and as two slices
    // meeting at a seam in mid-pixel; a translucent colour shows a pixel
    // painted twice (or not at all) as a different value.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const auto at = [&](double u, double v, double& x, double& y) {
        x = 20 + u * c - v * s;
        y = 5 + u * s + v * c;
    };
    const auto quad = [&](double v0, double v1, double q[8]) {
        at(0, v0, q[0], q[1]);
        at(30, v0, q[2], q[3]);
        at(30, v1, q[4], q[5]);
        at(0, v1, q[6], q[7]);
    };
    double whole[8], first[8], second[8];
    quad(0, 30, whole);
    quad(0, 13.37, first);
    quad(13.37, 30, second);

    PixFmtTestPage one(60, 60, 3), two(60, 60, 3);
    GenericAGGRenderer single;
    SetUpRenderer(single, one, whole, nullptr);
    FlatSource src = Flat(255, 128);
    LoadSlice(single, whole, kOutline);
    single.RenderSpans(src);

    GenericAGGRenderer proto;
    SetUpRenderer(proto, two, whole, nullptr);
    GenericAGGRenderer w1(proto), w2(proto);
    // The first slice was rendered first: it leaves the seam to the second.
    const Int32 k1[4] = {4, 4, 2, 4};
    const Int32 k2[4] = {8, 4, 4, 4};
    std::thread t1([&] {
        FlatSource f = Flat(255, 128);
        LoadSlice(w1, first, k1);
        w1.RenderSpans(f);
    });
    std::thread t2([&] {
        FlatSource f = Flat(255, 128);
        LoadSlice(w2, second, k2);
        w2.RenderSpans(f);
    });
    t1.join();
    t2.join();
    EXPECT_GT(PaintedPixels(one), 800);
    EXPECT_EQ(one.pixels, two.pixels);
}

TEST(GenericAGGRendererSpans, DegenerateSlicePaintsNothing)
{
    // A singular plane matrix maps the slice onto a line.
    const double outline[8] = {0, 0, 40, 0, 40, 40, 0, 40};
    const double line[8] = {5, 5, 35, 35, 35, 35, 5, 5};
    PixFmtTestPage page(40, 40, 3);
    GenericAGGRenderer r;
    SetUpRenderer(r, page, outline, nullptr);
    LoadSlice(r, line, kOutline);
    FlatSource src = Flat(0, 255);
    CountingPreparer prep;
    r.RenderSpans(src, &prep);
    EXPECT_EQ(PaintedPixels(page), 0);
    EXPECT_EQ(src.generated, 0);
    EXPECT_EQ(prep.prepared, 0);
}

TEST(GenericAGGRendererSetUp, CoverageBoxCopiesAndRelease)
{
    PixFmtTestPage page(40, 40, 3);
    const double box[4] = {-0.5, 2.5, 10.2, 20.0};
    const double outline[8] = {0, 0, 40, 0, 40, 40, 0, 40};
    AggScanlineStorage storage = StoreClip({{ClipRect(0, 0, 20, 20)}});
    GenericAGGRenderer r;
    r.SetImage(0x3, nullptr, page.pf, box, outline, &storage);
    // x1, y1 toward zero, x2, y2 away from it.
    EXPECT_EQ(r.RenderState().X1(), 0);
    EXPECT_EQ(r.RenderState().Y1(), 2);
    EXPECT_EQ(r.RenderState().X2(), 11);
    EXPECT_EQ(r.RenderState().Y2(), 20);
    ASSERT_NE(r.ClipMask(), nullptr);
    EXPECT_NE(r.ClipMask(), &storage);
    EXPECT_EQ(r.ClipMask()->NumRows(), storage.NumRows());
    EXPECT_EQ(r.Renderer().GetPixFmt(), &r.GetPixFmt());

    GenericAGGRenderer copy(r);
    EXPECT_EQ(copy.SamplingFlags(), 0x3u);
    ASSERT_NE(copy.ClipMask(), nullptr);
    EXPECT_NE(copy.ClipMask(), r.ClipMask());
    EXPECT_EQ(copy.ClipMask()->NumRows(), storage.NumRows());
    EXPECT_EQ(copy.Renderer().GetPixFmt(), &copy.GetPixFmt());
    EXPECT_EQ(copy.RenderState().X2(), 11);

    // Assigned from a renderer without clip mask, the copy drops its own.
    GenericAGGRenderer plain;
    SetUpRenderer(plain, page, outline, nullptr);
    copy = plain;
    EXPECT_EQ(copy.ClipMask(), nullptr);
    EXPECT_EQ(copy.Renderer().GetPixFmt(), &copy.GetPixFmt());
    EXPECT_EQ(copy.RenderState().X2(), 40);
    copy = r;
    ASSERT_NE(copy.ClipMask(), nullptr);
    EXPECT_EQ(copy.ClipMask()->NumRows(), storage.NumRows());

    r.ReleaseImage();
    EXPECT_EQ(r.ClipMask(), nullptr);
    EXPECT_EQ(r.GetColorSpace(), nullptr);
    // Without its clip mask the renderer paints the whole slice within
    // the coverage box (rows from 2 on).
    const double square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    const Int32 plain_kinds[4] = {8, 8, 8, 8};
    LoadSlice(r, square, plain_kinds);
    FlatSource src = Flat(0, 255);
    r.RenderSpans(src);
    EXPECT_EQ(PaintedPixels(page), 80);
}

TEST(GenericAGGRendererSetUp, SamplingKindByFlagsAndPlanes)
{
    using Kind = GenericAGGRenderer::SamplingKind;
    static const UInt8 rows[16] = {};
    SourceBitmap usable;
    usable.m_rows = usable.m_width = 2;
    usable.m_channels = 1;
    usable.m_bits = 8;
    usable.m_stride = 2;
    usable.mp_rows = rows;
    SourceBitmap no_bits = usable;
    no_bits.m_bits = 0;
    SourceBitmap no_rows = usable;
    no_rows.mp_rows = nullptr;
    SourceBitmap bad_format = usable;
    bad_format.m_format = 200;
    struct Case {
        const char* what;
        UInt32 flags;
        SourceBitmap plane1;
        Kind kind;
    };
    const Case cases[] = {
        {"nearest wins over a second plane", 0x3, usable, Kind::e_nearest},
        {"area resampling", 0x6, usable, Kind::e_area_resample},
        {"nearest tested before area", 0x7, usable, Kind::e_nearest},
        {"two usable planes", 0x2, usable, Kind::e_mip_pair},
        {"owner map flag only", 0xA, usable, Kind::e_mip_pair},
        {"plane 1 without bits", 0x2, no_bits, Kind::e_bilinear},
        {"plane 1 without rows", 0x2, no_rows, Kind::e_bilinear},
        {"plane 1 of an unusable format", 0x2, bad_format, Kind::e_bilinear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageSlice slice;
        slice.m_plane0 = usable;
        slice.m_plane1 = c.plane1;
        EXPECT_EQ(GenericAGGRenderer::ChooseSamplingKind(c.flags, slice), c.kind);
    }
}

TEST(GenericAGGRendererSetUp, MipWeightAndByteCount)
{
    const std::pair<float, Int32> weights[] = {{1.7f, 255}, {-0.2f, 0}, {0.5f, 127}, {1.0f, 255},
                                               {0.0f, 0},   {0.25f, 63}, {std::nanf(""), 0}};
    for (const auto& w : weights) EXPECT_EQ(GenericAGGRenderer::MipWeight(w.first), w.second) << w.first;

    PixFmt pf;
    pf.SetLayout(4);
    EXPECT_EQ(GenericAGGRenderer::MipByteCount(pf), 5u);
    pf.m_spot_count = 0;
    EXPECT_EQ(GenericAGGRenderer::MipByteCount(pf), 5u);
    pf.m_spot_count = 2;
    EXPECT_EQ(GenericAGGRenderer::MipByteCount(pf), 3u);
}

TEST(GenericAGGRendererSetUp, InverseMatrixAndInterpolatorSteps)
{
    SourceBitmap p;
    // 30 degrees, 3 device pixels per image pixel, moved to (40, 7).
    const double c = std::cos(M_PI / 6) * 3, s = std::sin(M_PI / 6) * 3;
    const double m[6] = {c, s, -s, c, 40, 7};
    std::memcpy(p.m_matrix, m, sizeof m);
    const AggTransAffine inv = GenericAGGRenderer::InverseMatrix(p);
    double x = 40 + 2 * c - 5 * s, y = 7 + 2 * s + 5 * c;  // image point (2, 5)
    inv.Transform(x, y);
    EXPECT_NEAR(x, 2, 1e-12);
    EXPECT_NEAR(y, 5, 1e-12);

    double dx = 0, dy = 0;
    GenericAGGRenderer::InterpolatorSteps(inv, 0, dx, dy);
    EXPECT_EQ(dx, 1.0);
    EXPECT_EQ(dy, 1.0);
    GenericAGGRenderer::InterpolatorSteps(inv, 16, dx, dy);
    EXPECT_NEAR(dx, inv.sx * 256, 1e-9);
    EXPECT_NEAR(dy, inv.shy * 256, 1e-9);
}

TEST(GenericAGGRendererSetUp, BilinearFilterOfRadiusOne)
{
    AggImageFilterLut lut;
    GenericAGGRenderer::FillBilinearFilter(lut);
    ASSERT_EQ(lut.Diameter(), 2u);
    const int16_t* w = lut.Weights();
    // 16384 at distance 0, 64 less per 1/256 pixel.
    for (int i = 1; i < 256; ++i) {
        EXPECT_EQ(w[256 + i], 16384 - 64 * i) << i;
        EXPECT_EQ(w[256 - i], 16384 - 64 * i) << i;
    }
    EXPECT_EQ(w[0], w[511]);
    for (int phase = 0; phase < 256; ++phase) EXPECT_EQ(w[phase] + w[256 + phase], 16384) << phase;
}

TEST(NColorMipSpan, MixesTheLeadingBytesByTheLevelWeight)
{
    struct Fixed
    {
        std::vector<UInt8> bytes;
        void Generate(NColor* out, int32_t, int32_t, uint32_t len)
        {
            for (uint32_t i = 0; i < len; ++i)
                for (size_t j = 0; j < bytes.size(); ++j) out[i][UInt32(j)] = bytes[j];
        }
    };
    Fixed a{{200, 255, 10, 99}}, b{{100, 0, 11, 98}};
    struct Case {
        Int32 weight;
        std::vector<UInt8> expected;  // bytes 0 .. 3; byte 3 untouched (7)
    };
    const Case cases[] = {
        {0, {100, 0, 11, 7}},     // B exactly
        {255, {199, 254, 10, 7}},  // A within one: +255 gives B + 254, -1 gives A
        {127, {149, 126, 10, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        tNColorMipSpan<Fixed> mip(a, b, 3, c.weight);
        NColor out[3];
        std::memset(out, 7, sizeof out);
        mip.Generate(out, 0, 0, 3);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(out[i][UInt32(j)], c.expected[size_t(j)]) << i << "," << j;
    }
}
