// The mask renderer: image masks upright and rotated into an 8-bit buffer,
// the seam rule between slices (every seam pixel painted by one slice), the
// four samplings (the filtered one against AGG's resampler on the same
// outline), and an image mask against pdftoppm's render of the same mask.
#include "PDF/Render/PDFAGG/AGGMaskRenderer.h"

#include <agg_image_accessors.h>
#include <agg_image_filters.h>
#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_gray.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/ImageSliceTestSupport.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::mask_renderer_test {

using ImageSliceRenderers::AGGMaskRenderer;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct MaskImage
{
    UInt32 width, height;
    std::vector<UInt8> bytes;  // 255 paints
    UInt8 At(UInt32 x, UInt32 y) const { return bytes[size_t(y) * width + x]; }
};

// Cells of cell x cell samples, alternately painted and not.
MaskImage Checker(UInt32 w, UInt32 h, UInt32 cell)
{
    MaskImage m{w, h, std::vector<UInt8>(size_t(w) * h)};
    for (UInt32 y = 0; y < h; ++y)
        for (UInt32 x = 0; x < w; ++x) m.bytes[size_t(y) * w + x] = ((x / cell + y / cell) & 1) ? 0 : 255;
    return m;
}

MaskImage Uniform(UInt32 w, UInt32 h, UInt8 v) { return {w, h, std::vector<UInt8>(size_t(w) * h, v)}; }

// Device placement of a mask: pixel (column, row) -> a x + c y + h,
// b x + d y + v.
struct Placement
{
    double m[6];
    double X(double col, double row) const { return m[0] * col + m[2] * row + m[4]; }
    double Y(double col, double row) const { return m[1] * col + m[3] * row + m[5]; }
};

// size x size device pixels turned by deg degrees about (cx, cy).
Placement Turned(const MaskImage& img, double size, double deg, double cx, double cy)
{
    const double t = deg * kPi / 180, cs = std::cos(t), sn = std::sin(t);
    const double sx = size / img.width, sy = size / img.height;
    Placement p{{cs * sx, sn * sx, -sn * sy, cs * sy, 0, 0}};
    p.m[4] = cx - p.X(img.width / 2.0, img.height / 2.0);
    p.m[5] = cy - p.Y(img.width / 2.0, img.height / 2.0);
    return p;
}

using Target = PDF::testing::MaskTargetBuffer;

// The unit square's corners (0,1), (1,1), (1,0), (0,0): the image's first
// row from its start to its end, then its last row from end to start.
void Corners(const MaskImage& img, const Placement& p, double c[8])
{
    const double W = img.width, H = img.height;
    const double pts[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    for (int i = 0; i < 4; ++i) {
        c[2 * i] = p.X(pts[i][0], pts[i][1]);
        c[2 * i + 1] = p.Y(pts[i][0], pts[i][1]);
    }
}

// Rows [first, first + rows) as a slice plane at level 0.
SourceBitmap Plane(const MaskImage& img, const Placement& p, UInt32 first, UInt32 rows)
{
    SourceBitmap s = PDF::testing::GrayPlane(img.bytes, img.width, img.height, first, rows);
    for (int i = 0; i < 6; ++i) s.m_matrix[i] = p.m[i];
    s.m_matrix[4] = p.X(0, first);
    s.m_matrix[5] = p.Y(0, first);
    return s;
}

void SliceQuad(const MaskImage& img, const Placement& p, UInt32 first, UInt32 rows, double q[8])
{
    const double W = img.width, r0 = first, r1 = first + rows;
    const double pts[4][2] = {{0, r0}, {W, r0}, {W, r1}, {0, r1}};
    for (int i = 0; i < 4; ++i) {
        q[2 * i] = p.X(pts[i][0], pts[i][1]);
        q[2 * i + 1] = p.Y(pts[i][0], pts[i][1]);
    }
}

// Draws the mask in the given slices (row counts), in order, each into its
// own target when `apart`, else all into one. The first of two neighbours
// leaves their seam to the second.
std::vector<std::vector<UInt8>> Draw(const MaskImage& img, const Placement& p, UInt32 flags,
                                     const std::vector<UInt32>& slices, UInt32 tw, UInt32 th, bool apart)
{
    std::vector<std::vector<UInt8>> out;
    Target t(tw, th);
    double corners[8];
    Corners(img, p, corners);
    AGGMaskRenderer r;
    r.Setup(flags, t.Target(), corners);
    UInt32 first = 0;
    for (size_t i = 0; i < slices.size(); ++i) {
        const UInt32 rows = slices[i];
        ImageSlice s;
        s.m_plane0 = Plane(img, p, first, rows);
        double q[8];
        SliceQuad(img, p, first, rows, q);
        const Int32 kinds[4] = {i == 0 ? kSliceEdgeOutline : kSliceEdgePaintsSeam, kSliceEdgeOutline,
                                i + 1 == slices.size() ? kSliceEdgeOutline : kSliceEdgeLeftToNeighbour,
                                kSliceEdgeOutline};
        EXPECT_EQ(r.RenderSlice(s, q, kinds), 1);
        first += rows;
        if (apart) {
            out.push_back(t.bytes);
            std::fill(t.bytes.begin(), t.bytes.end(), 0);
        }
    }
    if (!apart) out.push_back(t.bytes);
    return out;
}

std::vector<UInt8> DrawWhole(const MaskImage& img, const Placement& p, UInt32 flags, UInt32 tw, UInt32 th)
{
    return Draw(img, p, flags, {img.height}, tw, th, false)[0];
}

}  // namespace

TEST(AGGMaskRenderer, SlicesPaintEverySeamPixelOnce)
{
    // A uniform mask paints its coverage, so the slices drawn apart must add
    // up to the whole, pixel by pixel: a seam pixel painted by both would
    // count twice, one painted by neither would be missing. (With a pattern
    // a seam pixel takes its sample from the slice that paints it, held to
    // that slice's rows, so only coverage can be compared.)
    struct Case {
        const char* what;
        MaskImage img;
        double size, deg;
        std::vector<UInt32> slices;
    };
    const Case cases[] = {
        {"upright, seams on pixel edges", Uniform(8, 12, 255), 24, 0, {4, 4, 4}},
        {"upright, seams inside pixels", Uniform(8, 12, 255), 25.3, 0, {5, 3, 4}},
        {"turned 30 degrees", Uniform(8, 12, 255), 26, 30, {3, 5, 4}},
        {"turned 30 degrees, thin slices", Uniform(16, 16, 255), 30, 30, {1, 1, 7, 6, 1}},
        {"turned 200 degrees, rows upwards", Uniform(12, 10, 255), 27, 200, {2, 2, 6}},
    };
    for (const Case& c : cases) {
        const Placement p = Turned(c.img, c.size, c.deg, 24, 24);
        const std::vector<UInt8> whole = DrawWhole(c.img, p, AGGMaskRenderer::kSampleNearest | 2, 48, 48);
        const auto parts = Draw(c.img, p, AGGMaskRenderer::kSampleNearest | 2, c.slices, 48, 48, true);
        std::vector<int> sum(whole.size(), 0);
        for (const auto& part : parts)
            for (size_t i = 0; i < part.size(); ++i) sum[i] += part[i];
        size_t painted = 0, differ = 0;
        for (size_t i = 0; i < whole.size(); ++i) {
            painted += whole[i] != 0;
            differ += sum[i] != whole[i];
        }
        EXPECT_GT(painted, 200u) << c.what;
        EXPECT_EQ(differ, 0u) << c.what;
        // Drawn into one target the slices give the whole again.
        const std::vector<UInt8> joined =
            Draw(c.img, p, AGGMaskRenderer::kSampleNearest | 2, c.slices, 48, 48, false)[0];
        size_t joined_differ = 0;
        for (size_t i = 0; i < whole.size(); ++i) joined_differ += joined[i] != whole[i];
        EXPECT_EQ(joined_differ, 0u) << c.what;
    }
}

TEST(AGGMaskRenderer, UprightOutlineIsExact)
{
    // An upright mask on whole pixels: every pixel inside takes its sample
    // whole (nearest and bilinear alike at 4 x, away from cell edges for the
    // bilinear one), nothing outside is touched.
    const MaskImage img = Checker(4, 4, 1);
    const Placement p{{4, 0, 0, 4, 8, 6}};
    for (UInt32 flags : {AGGMaskRenderer::kSampleNearest | 2u, 2u}) {
        const std::vector<UInt8> out = DrawWhole(img, p, flags, 32, 32);
        for (UInt32 y = 0; y < 32; ++y)
            for (UInt32 x = 0; x < 32; ++x) {
                const bool inside = x >= 8 && x < 24 && y >= 6 && y < 22;
                const UInt8 v = out[y * 32 + x];
                if (!inside) {
                    EXPECT_EQ(v, 0) << x << "," << y;
                } else if (flags & 1) {
                    EXPECT_EQ(v, img.At((x - 8) / 4, (y - 6) / 4)) << x << "," << y;
                } else if ((x - 8) % 4 == 1 && (y - 6) % 4 == 1) {
                    // (1.5, 1.5) of a cell: a quarter from the cell above
                    // left is taken only at the image's first row and column.
                    EXPECT_NEAR(v, img.At((x - 8) / 4, (y - 6) / 4), 130) << x << "," << y;
                }
            }
    }
}

TEST(AGGMaskRenderer, FilteredMatchesAggResampler)
{
    // One slice with every edge on the outline is the outline's own
    // coverage; AGG's rasteriser, its normalised bilinear filter and its
    // gray resampler give the reference.
    struct Case { const char* what; UInt32 size_px; double size, deg; };
    const Case cases[] = {
        {"shrunk 3 x, turned 30 degrees", 48, 16, 30},
        {"shrunk 2.2 x, turned 110 degrees", 44, 20, 110},
        {"enlarged, turned 15 degrees", 8, 30, 15},
    };
    for (const Case& c : cases) {
        const MaskImage img = Checker(c.size_px, c.size_px, 3);
        const Placement p = Turned(img, c.size, c.deg, 20, 20);
        const std::vector<UInt8> ours = DrawWhole(img, p, AGGMaskRenderer::kSampleFiltered | 2, 40, 40);

        std::vector<UInt8> ref(40 * 40, 0);
        agg::rendering_buffer out_rb(ref.data(), 40, 40, 40);
        agg::pixfmt_gray8 out_pf(out_rb);
        agg::renderer_base<agg::pixfmt_gray8> ren(out_pf);
        agg::rendering_buffer src_rb(const_cast<UInt8*>(img.bytes.data()), img.width, img.height, int(img.width));
        agg::pixfmt_gray8 src_pf(src_rb);
        agg::image_accessor_clone<agg::pixfmt_gray8> src(src_pf);
        agg::trans_affine mtx(p.m[0], p.m[1], p.m[2], p.m[3], p.m[4], p.m[5]);
        mtx.invert();
        agg::span_interpolator_linear<> ip(mtx);
        agg::image_filter_lut lut(agg::image_filter_bilinear(), true);
        agg::span_image_resample_gray_affine<agg::image_accessor_clone<agg::pixfmt_gray8>> sg(src, ip, lut);
        agg::span_allocator<agg::gray8> alloc;
        agg::rasterizer_scanline_aa<> ras;
        agg::scanline_u8 sl;
        double corners[8];
        Corners(img, p, corners);
        ras.move_to_d(corners[0], corners[1]);
        for (int i = 1; i < 4; ++i) ras.line_to_d(corners[2 * i], corners[2 * i + 1]);
        ras.close_polygon();
        agg::render_scanlines_aa(ras, sl, ren, alloc, sg);

        size_t painted = 0, worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            painted += ours[i] != 0;
            worst = std::max<size_t>(worst, size_t(std::abs(int(ours[i]) - int(ref[i]))));
        }
        EXPECT_GT(painted, 100u) << c.what;
        // AGG starts its sums at 0 instead of half a weight and rounds its
        // blends: within 2 levels.
        EXPECT_LE(worst, 2u) << c.what;
    }
}

TEST(AGGMaskRenderer, NearestAgainstFiltered)
{
    // A one-sample checker shrunk 4 x: nearest keeps whole samples (0 or
    // 255 inside the outline), the filter averages them towards the middle.
    const MaskImage img = Checker(32, 32, 1);
    const Placement p = Turned(img, 8, 30, 12, 12);
    const std::vector<UInt8> nearest = DrawWhole(img, p, AGGMaskRenderer::kSampleNearest | 2, 24, 24);
    const std::vector<UInt8> filtered = DrawWhole(img, p, AGGMaskRenderer::kSampleFiltered | 2, 24, 24);
    int interior = 0;
    for (UInt32 y = 10; y < 14; ++y)
        for (UInt32 x = 10; x < 14; ++x) {
            ++interior;
            const UInt8 n = nearest[y * 24 + x], f = filtered[y * 24 + x];
            EXPECT_TRUE(n == 0 || n == 255) << x << "," << y << ": " << int(n);
            EXPECT_NEAR(f, 128, 24) << x << "," << y;
        }
    EXPECT_EQ(interior, 16);
}

TEST(AGGMaskRenderer, TwoLevelBlend)
{
    // Plane 0 all 255 and plane 1 all 0 drawn smaller than plane 0 is wide:
    // the weight picks between them in the renderer's rounding (1: w 255,
    // 254; 0.5: w 127, 126; 0: 0); drawn as wide as plane 0 only plane 0 is
    // used; nearest and filtered sampling never use plane 1.
    const MaskImage a = Uniform(16, 16, 255), b = Uniform(8, 8, 0);
    struct Case { const char* what; double size; UInt32 flags; float weight; int want; };
    const Case cases[] = {
        {"weight 1", 8, 2, 1.0f, 254},
        {"weight 0.5", 8, 2, 0.5f, 126},
        {"weight 0", 8, 2, 0.0f, 0},
        {"weight beyond 1 held to 1", 8, 2, 3.0f, 254},
        {"as wide as plane 0", 16, 2, 0.0f, 255},
        {"nearest", 8, 3, 0.0f, 255},
        {"filtered", 8, 6, 0.0f, 255},
    };
    for (const Case& c : cases) {
        const Placement p{{c.size / 16, 0, 0, c.size / 16, 2, 2}};
        Target t(24, 24);
        double corners[8];
        Corners(a, p, corners);
        AGGMaskRenderer r;
        r.Setup(c.flags, t.Target(), corners);
        ImageSlice s;
        s.m_plane0 = Plane(a, p, 0, 16);
        const Placement p1{{c.size / 8, 0, 0, c.size / 8, 2, 2}};
        s.m_plane1 = Plane(b, p1, 0, 8);
        s.m_plane1.m_level = 1;
        s.m_blend_weight = c.weight;
        double q[8];
        SliceQuad(a, p, 0, 16, q);
        const Int32 kinds[4] = {4, 4, 4, 4};
        r.RenderSlice(s, q, kinds);
        EXPECT_EQ(int(t.bytes[4 * 24 + 4]), c.want) << c.what;
    }
}

TEST(AGGMaskRenderer, CopiesAndOddInput)
{
    const MaskImage img = Checker(10, 10, 2);
    const Placement p = Turned(img, 20, 30, 16, 16);
    const std::vector<UInt8> whole = DrawWhole(img, p, 2, 32, 32);

    // A copy, and a renderer assigned from one, draw like the original.
    Target t1(32, 32), t2(32, 32);
    double corners[8];
    Corners(img, p, corners);
    AGGMaskRenderer proto;
    proto.Setup(2, t1.Target(), corners);
    AGGMaskRenderer copy(proto);
    AGGMaskRenderer assigned;
    assigned = proto;
    ImageSlice s;
    s.m_plane0 = Plane(img, p, 0, 10);
    double q[8];
    SliceQuad(img, p, 0, 10, q);
    const Int32 kinds[4] = {4, 4, 4, 4};
    copy.RenderSlice(s, q, kinds);
    EXPECT_EQ(t1.bytes, whole);
    std::fill(t1.bytes.begin(), t1.bytes.end(), 0);
    assigned.RenderSlice(s, q, kinds);
    EXPECT_EQ(t1.bytes, whole);
    EXPECT_EQ(assigned.SamplingFlags(), 2u);

    // Nothing is painted for an empty or 16-bit plane, a degenerate slice or
    // a target that is not one 8-bit channel; each call still answers 1.
    std::fill(t1.bytes.begin(), t1.bytes.end(), 0);
    ImageSlice empty;
    EXPECT_EQ(proto.RenderSlice(empty, q, kinds), 1);
    ImageSlice deep = s;
    deep.m_plane0.m_bits = 16;
    EXPECT_EQ(proto.RenderSlice(deep, q, kinds), 1);
    const double flat[8] = {4, 4, 20, 4, 20, 4, 4, 4};
    EXPECT_EQ(proto.RenderSlice(s, flat, kinds), 1);
    ImageRenderState::MaskTarget two = t2.Target();
    two.m_channels = 2;
    AGGMaskRenderer wrong;
    wrong.Setup(2, two, corners);
    EXPECT_EQ(wrong.RenderSlice(s, q, kinds), 1);
    for (UInt8 v : t1.bytes) ASSERT_EQ(v, 0);
    for (UInt8 v : t2.bytes) ASSERT_EQ(v, 0);

    // A plane whose span count is 0 steps 1/256 pixel per device pixel:
    // with nearest sampling a whole row of a wide upright mask takes the
    // sample under its first pixel.
    MaskImage ramp{16, 1, {}};
    for (UInt32 x = 0; x < 16; ++x) ramp.bytes.push_back(UInt8(16 + x * 15));
    const Placement wide{{2, 0, 0, 4, 0, 0}};
    Target t3(32, 4);
    double rc[8];
    Corners(ramp, wide, rc);
    AGGMaskRenderer nn;
    nn.Setup(3, t3.Target(), rc);
    ImageSlice rs;
    rs.m_plane0 = Plane(ramp, wide, 0, 1);
    rs.m_plane0.m_image_width = 0;
    double rq[8];
    SliceQuad(ramp, wide, 0, 1, rq);
    nn.RenderSlice(rs, rq, kinds);
    for (UInt32 x = 0; x < 32; ++x) EXPECT_EQ(t3.bytes[size_t(x)], ramp.bytes[0]) << x;
}

namespace {

std::string Num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// A page of size x size points with the mask drawn in black by the CTM
// that puts it where p puts it on a page of size x size pixels.
std::string MaskPdf(const MaskImage& img, const Placement& p, double size)
{
    const double W = img.width, H = img.height;
    const double a = p.m[0] * W, b = -p.m[1] * W, c = -p.m[2] * H, d = p.m[3] * H;
    const double e = p.m[4] - c, f = size - p.m[5] - d;
    std::string hex;
    const UInt32 row_bytes = (img.width + 7) / 8;
    for (UInt32 y = 0; y < img.height; ++y)
        for (UInt32 k = 0; k < row_bytes; ++k) {
            unsigned byte = 0;
            for (UInt32 bit = 0; bit < 8; ++bit) {
                const UInt32 x = k * 8 + bit;
                // A sample of 0 paints.
                if (x >= img.width || img.At(x, y) == 0) byte |= 0x80u >> bit;
            }
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", byte);
            hex += buf;
        }
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(size) + " " + Num(size) +
                   "] /Resources << /XObject << /M 5 0 R >> >> /Contents 4 0 R >>");
    const std::string content = "0 g q " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) +
                                " " + Num(f) + " cm /M Do Q";
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
    pdf.Obj(5, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(img.width) + " /Height " +
                   std::to_string(img.height) +
                   " /ImageMask true /BitsPerComponent 1 /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" + hex +
                   ">\nendstream");
    return pdf.Build("/Root 1 0 R");
}

// A binary PGM's coverage (255 - gray); empty when it is not one.
std::vector<UInt8> PgmCoverage(const std::string& bytes, UInt32 w, UInt32 h)
{
    const std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (bytes.compare(0, head.size(), head) != 0 || bytes.size() < head.size() + size_t(w) * h) return {};
    std::vector<UInt8> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i) out[i] = UInt8(255 - UInt8(bytes[head.size() + i]));
    return out;
}

}  // namespace

TEST(AGGMaskRenderer, AgainstPdftoppm)
{
    // The same 8 x 8 mask enlarged 6 x, upright on whole pixels and turned
    // 30 degrees, drawn by pdftoppm at 72 dpi. The pixels that differ by
    // more than a few levels all lie within a pixel of a cell edge: upright
    // only the column and row just past the mask, which pdftoppm paints too;
    // turned, pixels along the cell edges, which pdftoppm samples at other
    // positions (measured: up to 0.85 pixels from an edge).
    KZR_REQUIRE_TOOL("pdftoppm");
    const MaskImage img = Checker(8, 8, 1);
    constexpr UInt32 kSize = 72;
    struct Case { const char* what; double deg; double exact_floor; };
    const Case cases[] = {{"upright", 0, 99.0}, {"turned 30 degrees", 30, 91.0}};
    support::ScratchDir dir("kzr-mask-render");
    for (const Case& c : cases) {
        const Placement p = c.deg == 0 ? Placement{{6, 0, 0, 6, 12, 12}} : Turned(img, 48, c.deg, 36, 36);
        const std::vector<UInt8> ours = DrawWhole(img, p, AGGMaskRenderer::kSampleNearest | 2, kSize, kSize);
        const std::string pdf = dir.Write("mask.pdf", MaskPdf(img, p, kSize));
        const support::CommandResult r = support::RunCommand(
            {"pdftoppm", "-gray", "-r", "72", "-singlefile", pdf, dir.File("mask")});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<UInt8> theirs = PgmCoverage(support::ReadFile(dir.File("mask.pgm")), kSize, kSize);
        ASSERT_EQ(theirs.size(), ours.size()) << c.what;
        size_t close = 0, painted = 0, far_from_edges = 0;
        for (UInt32 y = 0; y < kSize; ++y)
            for (UInt32 x = 0; x < kSize; ++x) {
                const int o = ours[y * kSize + x], t = theirs[y * kSize + x];
                painted += o > 0 || t > 0;
                if (std::abs(o - t) <= 8) {
                    ++close;
                    continue;
                }
                // A pixel whose centre is more than a pixel from every cell
                // edge (the outline among them) must agree.
                const double cx = x + 0.5, cy = y + 0.5;
                double col = 0, row = 0;
                {
                    // Invert p for the pixel centre.
                    const double det = p.m[0] * p.m[3] - p.m[1] * p.m[2];
                    const double dx = cx - p.m[4], dy = cy - p.m[5];
                    col = (p.m[3] * dx - p.m[2] * dy) / det;
                    row = (-p.m[1] * dx + p.m[0] * dy) / det;
                }
                const double fc = col - std::floor(col), fr = row - std::floor(row);
                const double margin = 1.0 / 6;  // a pixel, in samples
                if (fc > margin && fc < 1 - margin && fr > margin && fr < 1 - margin) ++far_from_edges;
            }
        const double share = 100.0 * double(close) / double(kSize * kSize);
        std::printf("%s: %.2f%% of pixels within 8 levels of pdftoppm (%zu painted)\n", c.what, share, painted);
        EXPECT_GE(share, c.exact_floor) << c.what;
        EXPECT_EQ(far_from_edges, 0u) << c.what;
        EXPECT_GT(painted, 1000u) << c.what;
    }
}

}  // namespace kzr::PDF::mask_renderer_test
