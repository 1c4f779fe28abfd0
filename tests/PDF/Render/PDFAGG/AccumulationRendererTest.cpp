// The accumulation renderer: destination pixels are the area average of the
// source pixels under them, checked against sums worked by hand and against
// an area average that numpy computes from the overlap of every source and
// destination pixel; and the same bytes however the rows are sliced and
// whether the renderer is fresh or reused.
#include "PDF/Render/PDFAGG/AccumulationRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/ImageSliceTestSupport.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::accumulation_test {

using ImageSliceRenderers::AccumulationRenderer;

namespace {

constexpr UInt8 kUntouched = 7;  // below every test image's values

struct GrayImage
{
    UInt32 width, height;
    std::vector<UInt8> bytes;
    GrayImage(UInt32 w, UInt32 h, UInt32 seed) : width(w), height(h), bytes(size_t(w) * h)
    {
        UInt32 s = seed;
        for (UInt8& b : bytes) {
            s = s * 1103515245u + 12345u;
            b = UInt8(16 + (s >> 16) % 240);
        }
    }
    GrayImage(UInt32 w, UInt32 h, std::vector<UInt8> b) : width(w), height(h), bytes(std::move(b)) {}
};

// Rows [first, first + rows) of the image as a level-0 plane of one byte a
// pixel.
SourceBitmap Plane(const GrayImage& img, UInt32 first, UInt32 rows, UInt32 level = 0)
{
    SourceBitmap p = PDF::testing::GrayPlane(img.bytes, img.width, img.height, first, rows);
    p.m_level = level;
    return p;
}

struct Placement
{
    ResampleAxis x, y;
    UInt32 out_w, out_h;  // the mask buffer
};

// The image's width x height pixels drawn onto (dw, dh) device pixels from
// (x0, y0); the destination box is every pixel the image touches.
Placement Place(const GrayImage& img, double x0, double y0, double dw, double dh)
{
    Placement p;
    p.x = {dw / img.width, x0, Int32(std::floor(x0)), Int32(std::ceil(x0 + dw))};
    p.y = {dh / img.height, y0, Int32(std::floor(y0)), Int32(std::ceil(y0 + dh))};
    p.out_w = UInt32(p.x.end) + 1;
    p.out_h = UInt32(p.y.end) + 1;
    return p;
}

// Filled with kUntouched, so that pixels left alone show.
struct MaskBuffer : PDF::testing::MaskTargetBuffer
{
    MaskBuffer(UInt32 w_, UInt32 h_) : MaskTargetBuffer(w_, h_, kUntouched) {}
};

const double kQuad[8] = {};
const Int32 kKinds[4] = {4, 4, 4, 4};

// Draws the image in slices of `slice_rows` rows (0: one slice).
void Draw(AccumulationRenderer& r, const GrayImage& img, UInt32 slice_rows)
{
    if (slice_rows == 0) slice_rows = img.height;
    for (UInt32 first = 0; first < img.height; first += slice_rows) {
        ImageSlice s;
        s.m_plane0 = Plane(img, first, std::min(slice_rows, img.height - first));
        r.RenderSlice(s, kQuad, kKinds);
    }
}

std::vector<UInt8> Render(const GrayImage& img, const Placement& p, UInt32 slice_rows)
{
    MaskBuffer out(p.out_w, p.out_h);
    AccumulationRenderer r;
    r.SetPlacement(p.x, p.y, img.width, img.height);
    r.SetMaskTarget(out.Target());
    r.PrepareImage();
    Draw(r, img, slice_rows);
    return out.bytes;
}

// The area average by numpy: per axis the overlap of every source pixel
// with every destination pixel, out = Wy . image . Wx^T over the summed
// overlaps, rounded half to even; -1 where no source pixel falls.
const char* const kAreaAverage = R"(
import sys, numpy as np
src, W, H, xs, xo, xf, xe, ys, yo, yf, ye, ow, oh, dst = sys.argv[1:]
W, H, ow, oh = int(W), int(H), int(ow), int(oh)
img = np.fromfile(src, dtype=np.uint8).reshape(H, W).astype(np.float64)
def overlaps(n, scale, off, first, last, size):
    e = float(off) + float(scale) * np.arange(n + 1)
    lo, hi = np.minimum(e[:-1], e[1:]), np.maximum(e[:-1], e[1:])
    d = np.arange(int(first), int(last), dtype=np.float64)[:, None]
    w = np.clip(np.minimum(d + 1, hi[None, :]) - np.maximum(d, lo[None, :]), 0, None)
    full = np.zeros((size, n))
    full[int(first):int(last), :] = w
    return full
wx = overlaps(W, xs, xo, xf, xe, ow)
wy = overlaps(H, ys, yo, yf, ye, oh)
num = wy @ img @ wx.T
den = wy.sum(1)[:, None] * wx.sum(1)[None, :]
out = np.where(den > 1e-12, np.rint(num / np.where(den > 1e-12, den, 1)), -1)
out.astype(np.int16).tofile(dst)
)";

std::string Num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

TEST(AccumulationRenderer, ReductionsWorkedByHand)
{
    struct Case {
        const char* what;
        GrayImage img;
        double x0, y0, dw, dh;
        std::vector<UInt8> want;  // the destination box, row by row
    };
    const Case cases[] = {
        // (10 + 20 + 50 + 60) / 4 = 35, (30 + 40 + 70 + 80) / 4 = 55, ...
        {"by 2", GrayImage(4, 4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}), 0, 0, 2,
         2, {35, 55, 115, 135}},
        // A uniform image keeps its level under an even factor.
        {"uniform by 4", GrayImage(8, 4, std::vector<UInt8>(32, 200)), 0, 0, 2, 1, {200, 200}},
        // 127.5 rounds to 128 and 126.5 to 126 (halves to even).
        {"halves to even", GrayImage(4, 1, {127, 128, 126, 127}), 0, 0, 2, 1, {128, 126}},
        // By 3: the sums over nine pixels.
        {"by 3", GrayImage(3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 91}), 0, 0, 1, 1, {50}},
        // By 1.5 in x: pixel 0 takes 1 and 0.5 of source 0 and 1, pixel 1
        // 0.5 and 1 of sources 1 and 2: (16 + 0.5 x 64) / 1.5 = 32,
        // (0.5 x 64 + 160) / 1.5 = 128.
        {"by 1.5", GrayImage(3, 1, {16, 64, 160}), 0, 0, 2, 1, {32, 128}},
        // Offset by half a pixel: the edge pixels average the half they get.
        {"half-pixel offset", GrayImage(2, 1, {40, 80}), 0.5, 0, 1, 1, {40, 80}},
        // Enlarged 2 x: every source pixel fills two destination pixels.
        {"enlarged", GrayImage(2, 1, {40, 80}), 0, 0, 4, 1, {40, 40, 80, 80}},
    };
    for (const Case& c : cases) {
        const Placement p = Place(c.img, c.x0, c.y0, c.dw, c.dh);
        const std::vector<UInt8> out = Render(c.img, p, 1);
        std::vector<UInt8> got;
        for (Int32 y = p.y.first; y < p.y.end; ++y)
            for (Int32 x = p.x.first; x < p.x.end; ++x) got.push_back(out[size_t(y) * p.out_w + size_t(x)]);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(AccumulationRenderer, MatchesAnAreaAverageByNumpy)
{
    const std::string python = support::Python();
    if (support::RunCommand({python, "-c", "import numpy"}, support::ErrorOutput::e_discard).status != 0)
        KZR_SKIP_MISSING("numpy (python3-numpy)");
    struct Case {
        const char* what;
        UInt32 w, h;
        double x0, y0, dw, dh;
        int tolerance;  // 0 where every overlap is a whole number of 1/256
    };
    const Case cases[] = {
        {"by 2", 16, 12, 0, 0, 8, 6, 0},
        {"by 3 at an offset", 21, 15, 3, 2, 7, 5, 0},
        {"by 4 and 2", 32, 8, 1, 1, 8, 4, 0},
        {"by 2.5", 25, 20, 0, 0, 10, 8, 0},
        {"by 1.5 and 1.25", 30, 25, 0, 0, 20, 20, 1},
        {"by 7.3 and 3.1 at fractions", 73, 31, 0.3, 0.7, 10, 10, 1},
        {"enlarged 2.5 and 1.5", 8, 6, 0.25, 0.5, 20, 9, 1},
        {"one row, one column", 40, 1, 0, 0, 5, 1, 0},
    };
    support::ScratchDir dir("kzr-accumulation");
    for (const Case& c : cases) {
        const GrayImage img(c.w, c.h, c.w * 31 + c.h);
        const Placement p = Place(img, c.x0, c.y0, c.dw, c.dh);
        const std::vector<UInt8> got = Render(img, p, 3);

        const std::string src = dir.Write("src.raw", std::string(img.bytes.begin(), img.bytes.end()));
        const std::string dst = dir.File("ref.raw");
        const support::CommandResult run = support::RunCommand(
            {python, "-c", kAreaAverage, src, std::to_string(c.w), std::to_string(c.h), Num(p.x.scale),
             Num(p.x.offset), std::to_string(p.x.first), std::to_string(p.x.end), Num(p.y.scale), Num(p.y.offset),
             std::to_string(p.y.first), std::to_string(p.y.end), std::to_string(p.out_w), std::to_string(p.out_h),
             dst});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string ref = support::ReadFile(dst);
        ASSERT_EQ(ref.size(), got.size() * 2) << c.what;
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const int want = int(Int16(UInt8(ref[2 * i]) | UInt8(ref[2 * i + 1]) << 8));
            if (want < 0) {
                EXPECT_EQ(got[i], kUntouched) << c.what << " pixel " << i << " has no source pixel";
                continue;
            }
            worst = std::max(worst, std::abs(int(got[i]) - want));
        }
        EXPECT_LE(worst, c.tolerance) << c.what;
    }
}

TEST(AccumulationRenderer, SlicingDoesNotChangeTheBytes)
{
    const GrayImage img(23, 19, 5);
    struct Case { const char* what; double x0, y0, dw, dh; };
    const Case cases[] = {
        {"by 3 and 2.7", 1, 1, 23.0 / 3, 7},
        {"enlarged", 0.5, 0.25, 40, 33},
    };
    for (const Case& c : cases) {
        const Placement p = Place(img, c.x0, c.y0, c.dw, c.dh);
        const std::vector<UInt8> whole = Render(img, p, 0);
        for (UInt32 rows : {1u, 2u, 3u, 7u})
            EXPECT_EQ(Render(img, p, rows), whole) << c.what << ", slices of " << rows << " rows";
    }
}

TEST(AccumulationRenderer, ReuseAcrossImages)
{
    // A renderer that drew one image and was released and prepared again
    // draws the next exactly as a fresh one, also a narrower one whose
    // rows were left open when the first image stopped short.
    const GrayImage a(30, 20, 1), b(12, 9, 2);
    const Placement pa = Place(a, 0, 0, 10, 7), pb = Place(b, 2, 3, 5, 4);
    MaskBuffer out(std::max(pa.out_w, pb.out_w), std::max(pa.out_h, pb.out_h));
    AccumulationRenderer r;
    r.SetMaskTarget(out.Target());
    r.SetPlacement(pa.x, pa.y, a.width, a.height);
    r.PrepareImage();
    EXPECT_EQ(r.CurrentRow(), -1);
    // The first source row opens its destination row and writes nothing.
    ImageSlice one;
    one.m_plane0 = Plane(a, 0, 1);
    r.RenderSlice(one, kQuad, kKinds);
    EXPECT_EQ(r.CurrentRow(), 0);
    for (UInt8 v : out.bytes) ASSERT_EQ(v, kUntouched);
    ImageSlice part;
    part.m_plane0 = Plane(a, 1, 12);  // stops inside a destination row
    r.RenderSlice(part, kQuad, kKinds);
    EXPECT_NE(r.CurrentRow(), -1);
    r.ReleaseImage();
    EXPECT_EQ(r.CurrentRow(), -1);

    std::fill(out.bytes.begin(), out.bytes.end(), kUntouched);
    r.SetPlacement(pb.x, pb.y, b.width, b.height);
    r.PrepareImage();
    Draw(r, b, 4);

    MaskBuffer fresh(out.w, out.h);
    AccumulationRenderer f;
    f.SetMaskTarget(fresh.Target());
    f.SetPlacement(pb.x, pb.y, b.width, b.height);
    f.PrepareImage();
    Draw(f, b, 4);
    EXPECT_EQ(out.bytes, fresh.bytes);

    // A copy made mid-image carries on like the original.
    MaskBuffer c1(out.w, out.h), c2(out.w, out.h);
    AccumulationRenderer o;
    o.SetMaskTarget(c1.Target());
    o.SetPlacement(pb.x, pb.y, b.width, b.height);
    o.PrepareImage();
    ImageSlice first;
    first.m_plane0 = Plane(b, 0, 5);
    o.RenderSlice(first, kQuad, kKinds);
    AccumulationRenderer copy(o);
    copy.SetMaskTarget(c2.Target());
    ImageSlice rest;
    rest.m_plane0 = Plane(b, 5, 4);
    o.RenderSlice(rest, kQuad, kKinds);
    copy.RenderSlice(rest, kQuad, kKinds);
    std::vector<UInt8> tail1(c1.bytes.begin() + c1.w * 5, c1.bytes.end());
    std::vector<UInt8> tail2(c2.bytes.begin() + c2.w * 5, c2.bytes.end());
    EXPECT_EQ(tail1, tail2);
}

TEST(AccumulationRenderer, PlanesAndLevels)
{
    // Level 1 of an 8 x 8 image is 4 x 4; drawn by 2 from level 1 it must
    // equal the level-1 image drawn by 1 at level 0.
    const GrayImage level1(4, 4, 9);
    const GrayImage as_level0 = level1;
    const Placement p = Place(GrayImage(8, 8, 0), 0, 0, 4, 4);

    MaskBuffer out(p.out_w, p.out_h);
    AccumulationRenderer r;
    r.SetPlacement(p.x, p.y, 8, 8);
    r.SetMaskTarget(out.Target());
    r.PrepareImage();
    for (UInt32 first = 0; first < 4; first += 2) {
        ImageSlice s;
        // Plane 0 is unusable: the renderer takes plane 1.
        s.m_plane0 = Plane(level1, first, 2, 0);
        s.m_plane0.m_format = SourceBitmap::kFormatUnusable;
        s.m_plane1 = Plane(level1, first, 2, 1);
        s.m_plane1.m_image_rows = 4;
        r.RenderSlice(s, kQuad, kKinds);
    }
    EXPECT_EQ(r.Level(), 1u);
    EXPECT_EQ(r.TableBuilds(), 1u) << "slices at one level share the table";
    EXPECT_EQ(out.bytes, Render(as_level0, Place(as_level0, 0, 0, 4, 4), 1));

    // A level change between slices rebuilds the table.
    const GrayImage full(8, 8, 3);
    AccumulationRenderer q;
    MaskBuffer out2(p.out_w, p.out_h);
    q.SetPlacement(p.x, p.y, 8, 8);
    q.SetMaskTarget(out2.Target());
    q.PrepareImage();
    ImageSlice top;
    top.m_plane0 = Plane(full, 0, 4, 0);
    q.RenderSlice(top, kQuad, kKinds);
    ImageSlice bottom;
    bottom.m_plane0 = Plane(level1, 2, 2, 1);
    q.RenderSlice(bottom, kQuad, kKinds);
    EXPECT_EQ(q.TableBuilds(), 2u);
    EXPECT_EQ(q.CurrentRow(), -1) << "the image's last row writes the open row";
    for (UInt32 y = 0; y < 4; ++y)
        for (UInt32 x = 0; x < 4; ++x) EXPECT_NE(out2.bytes[y * out2.w + x], kUntouched) << x << "," << y;
}

TEST(AccumulationRenderer, RowsRunningUpwards)
{
    // A negative y scale puts source row 0 at the bottom: the result is the
    // upright result turned upside down.
    const GrayImage img(12, 9, 4);
    const Placement up = Place(img, 0, 0, 4, 3);
    Placement down = up;
    down.y.scale = -up.y.scale;
    down.y.offset = 3;
    const std::vector<UInt8> a = Render(img, up, 2), b = Render(img, down, 2);
    for (UInt32 y = 0; y < 3; ++y)
        for (UInt32 x = 0; x < 4; ++x)
            EXPECT_EQ(a[y * up.out_w + x], b[(2 - y) * up.out_w + x]) << x << "," << y;
}

TEST(AccumulationRenderer, PixelFormatTargets)
{
    // Gray reaches a colour page as equal channels, a four-ink page as
    // black (its complement stored in the black byte), opaque.
    const GrayImage img(4, 2, {10, 20, 30, 40, 50, 60, 70, 80});
    const Placement p = Place(img, 1, 0, 2, 1);
    const UInt8 g0 = 35, g1 = 55;
    for (UInt32 n : {3u, 4u}) {
        PDF::testing::PixFmtTestPage page(4, 2, n);
        AccumulationRenderer r;
        r.SetPlacement(p.x, p.y, img.width, img.height);
        r.SetPixFmtTarget(page.pf);
        r.PrepareImage();
        Draw(r, img, 1);
        const std::vector<UInt8> want0 = n == 3 ? std::vector<UInt8>{g0, g0, g0, 255}
                                                : std::vector<UInt8>{255, 255, 255, g0, 255};
        const std::vector<UInt8> want1 = n == 3 ? std::vector<UInt8>{g1, g1, g1, 255}
                                                : std::vector<UInt8>{255, 255, 255, g1, 255};
        EXPECT_EQ(page.Pixel(1, 0), want0) << n;
        EXPECT_EQ(page.Pixel(2, 0), want1) << n;
        EXPECT_EQ(page.Pixel(0, 0), std::vector<UInt8>(n + 1, 0)) << n;
        EXPECT_EQ(page.Pixel(3, 0), std::vector<UInt8>(n + 1, 0)) << n;
        EXPECT_EQ(page.Pixel(1, 1), std::vector<UInt8>(n + 1, 0)) << n;
    }
}

TEST(AccumulationRenderer, ClippedPlacementsAndOddInput)
{
    // A destination box smaller than the image: the pixels inside are the
    // same as with the whole box, and nothing is written outside.
    const GrayImage img(20, 20, 8);
    const Placement whole = Place(img, 0, 0, 10, 10);
    Placement part = whole;
    part.x.first = 3;
    part.x.end = 7;
    part.y.first = 2;
    part.y.end = 5;
    const std::vector<UInt8> a = Render(img, whole, 3), b = Render(img, part, 3);
    for (UInt32 y = 0; y < whole.out_h; ++y)
        for (UInt32 x = 0; x < whole.out_w; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            EXPECT_EQ(b[y * whole.out_w + x], inside ? a[y * whole.out_w + x] : kUntouched) << x << "," << y;
        }

    // A box reaching past the mask buffer writes only inside it; a slice
    // of 16-bit samples or without rows draws nothing.
    Placement wide = Place(img, -3, -2, 40, 30);
    MaskBuffer out(10, 10);
    AccumulationRenderer r;
    r.SetPlacement(wide.x, wide.y, img.width, img.height);
    r.SetMaskTarget(out.Target());
    r.PrepareImage();
    ImageSlice s16;
    s16.m_plane0 = Plane(img, 0, 20);
    s16.m_plane0.m_bits = 16;
    EXPECT_EQ(r.RenderSlice(s16, kQuad, kKinds), 1);
    ImageSlice none;
    EXPECT_EQ(r.RenderSlice(none, kQuad, kKinds), 1);
    for (UInt8 v : out.bytes) EXPECT_EQ(v, kUntouched);
    Draw(r, img, 5);
    for (UInt8 v : out.bytes) EXPECT_NE(v, kUntouched);
}

}  // namespace kzr::PDF::accumulation_test
