#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "PixFmtTestPage.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr { namespace PDF {
namespace {

using ImageSliceRenderers::SimpleScaledRenderer1;
using ImageSliceRenderers::SimpleScaledRenderer4;
using ImageSliceRenderers::SimpleScaledRenderer5;
using testing::PixFmtTestPage;

constexpr Int32 kOutline[4] = {kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeOutline};

// An image placed on the page as the image renderer places it: its unit
// square through matrix m, within the device box of the image's bounds.
struct Placement {
    double m[6];
    Int32 box[4];
    SampleAxis x, y;
    UInt32 width, height;

    // w x h samples drawn as ow x oh device pixels at (x0, y0); flipped
    // puts the first row at the bottom.
    Placement(UInt32 w, UInt32 h, double x0, double y0, double ow, double oh, bool flipped = false)
        : width(w), height(h)
    {
        m[0] = ow, m[1] = 0, m[2] = 0;
        if (flipped)
            m[3] = oh, m[4] = x0, m[5] = y0;
        else
            m[3] = -oh, m[4] = x0, m[5] = y0 + oh;
        box[0] = Int32(std::floor(x0));
        box[1] = Int32(std::floor(y0));
        box[2] = Int32(std::ceil(x0 + ow));
        box[3] = Int32(std::ceil(y0 + oh));
        x = {m[0] / w, m[4], UInt32(box[0]), UInt32(box[2])};
        y = {-m[3] / h, m[5] + m[3], UInt32(box[1]), UInt32(box[3])};
    }

    template <class tRenderer, class tTarget>
    tRenderer Renderer(UInt8 flags, const tTarget& target) const
    {
        return tRenderer(flags, box, target, x, y, width, height);
    }

    // Device y of the edge before source row r (at level 0).
    double RowEdge(double r) const { return m[5] + m[3] - m[3] * r / height; }
};

// Rows first .. first + rows - 1 of an image of channels samples per pixel.
SourceBitmap Plane(const std::vector<UInt8>& samples, UInt32 width, UInt32 channels, UInt32 image_rows,
                   UInt32 first, UInt32 rows, UInt32 level = 0)
{
    SourceBitmap p;
    p.m_rows = rows;
    p.m_width = width;
    p.m_channels = channels;
    p.m_bits = 8;
    p.m_stride = UInt64(width) * channels;
    p.mp_rows = samples.data() + first * p.m_stride;
    p.m_level = level;
    p.m_first_row = first;
    p.m_image_rows = image_rows;
    p.m_image_width = Int32(width);
    return p;
}

ImageSlice WholeImage(const std::vector<UInt8>& samples, UInt32 width, UInt32 height, UInt32 channels)
{
    ImageSlice s;
    s.m_plane0 = Plane(samples, width, channels, height, 0, height);
    return s;
}

std::vector<UInt8> Pattern(UInt32 count, unsigned seed)
{
    std::vector<UInt8> v(count);
    unsigned x = seed * 2654435761u + 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345;
        b = UInt8(x >> 16);
    }
    return v;
}

// The resize of an independent library, run in Python.
std::vector<UInt8> Resize(const char* mode, const std::vector<UInt8>& src, UInt32 w, UInt32 h, UInt32 ow,
                          UInt32 oh, const char* filter, bool flip)
{
    static const char* kScript =
        "import sys\n"
        "from PIL import Image\n"
        "mode, w, h, ow, oh, filt, flip, src, dst = sys.argv[1:]\n"
        "im = Image.frombytes(mode, (int(w), int(h)), open(src, 'rb').read())\n"
        "if flip == '1': im = im.transpose(Image.FLIP_TOP_BOTTOM)\n"
        "f = {'nearest': Image.NEAREST, 'bilinear': Image.BILINEAR, 'box': Image.BOX}[filt]\n"
        "open(dst, 'wb').write(im.resize((int(ow), int(oh)), f).tobytes())\n";
    support::ScratchDir dir("kzr-scaled");
    const std::string in = dir.Write("in.raw", std::string(src.begin(), src.end()));
    const std::string out = dir.File("out.raw");
    const auto r = support::RunCommand({support::Python(), "-c", kScript, mode, std::to_string(w), std::to_string(h),
                                        std::to_string(ow), std::to_string(oh), filter, flip ? "1" : "0", in, out});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string bytes = support::ReadFile(out);
    return std::vector<UInt8>(bytes.begin(), bytes.end());
}

bool HavePil()
{
    return support::RunCommand({support::Python(), "-c", "import PIL"}, support::ErrorOutput::e_discard).status == 0;
}

struct ResampleCase {
    const char* what;
    UInt32 channels;  // 1 or 3
    UInt32 w, h, ow, oh;
    bool flipped;
    bool nearest;
    const char* filter;  // the independent resize it matches
    int tolerance;
};

// Bilinear magnification matches the tent filter, a reduction by 2 the box
// average (the two taps are the two samples of the box), point sampling
// the nearest pixel centre (sizes chosen so that no pixel centre falls on a
// sample boundary, where the libraries' rounding may differ). The tolerance
// covers the truncation of each of the two passes against the library's
// rounding of the result.
const ResampleCase kResampleCases[] = {
    {"copy at scale 1", 3, 5, 4, 5, 4, false, false, "nearest", 0},
    {"copy at scale 1, flipped", 3, 5, 4, 5, 4, true, false, "nearest", 0},
    {"point sampled, magnified 3 times", 3, 5, 4, 15, 12, false, true, "nearest", 0},
    {"point sampled, magnified 3 times, flipped", 3, 5, 4, 15, 12, true, true, "nearest", 0},
    {"point sampled, reduced by 2", 3, 8, 6, 4, 3, false, true, "nearest", 0},
    {"point sampled, 7 to 10 across, 5 to 8 down", 1, 7, 5, 10, 8, false, true, "nearest", 0},
    {"bilinear, magnified 2 times", 3, 6, 5, 12, 10, false, false, "bilinear", 2},
    {"bilinear, magnified 2 times, flipped", 3, 6, 5, 12, 10, true, false, "bilinear", 2},
    {"bilinear, 7 to 10 across, 5 to 8 down", 3, 7, 5, 10, 8, false, false, "bilinear", 2},
    {"bilinear gray, magnified 4 times", 1, 4, 3, 16, 12, false, false, "bilinear", 2},
    {"bilinear, reduced by 2", 3, 8, 6, 4, 3, false, false, "box", 2},
    {"bilinear gray, reduced by 2, flipped", 1, 8, 6, 4, 3, true, false, "box", 2},
};

TEST(SimpleScaledRendererTest, ResamplesLikeAnIndependentResize)
{
    if (!HavePil()) KZR_SKIP_MISSING("python3-pil");
    for (const ResampleCase& c : kResampleCases) {
        SCOPED_TRACE(c.what);
        const std::vector<UInt8> src = Pattern(c.w * c.h * c.channels, c.w + c.channels);
        const std::vector<UInt8> want =
            Resize(c.channels == 1 ? "L" : "RGB", src, c.w, c.h, c.ow, c.oh, c.filter, c.flipped);
        ASSERT_EQ(want.size(), size_t(c.ow) * c.oh * c.channels);

        const Int32 x0 = 3, y0 = 2;
        PixFmtTestPage page(Int32(c.ow) + 6, Int32(c.oh) + 4, 3);
        const Placement place(c.w, c.h, x0, y0, c.ow, c.oh, c.flipped);
        auto r = place.Renderer<SimpleScaledRenderer4>(c.nearest ? 0x3 : 0x2, page.pf);
        const double quad[8] = {0, place.RowEdge(0), 0, 0, 0, 0, 0, place.RowEdge(c.h)};
        EXPECT_EQ(r.RenderSlice(WholeImage(src, c.w, c.h, c.channels), quad, kOutline), 1);

        int worst = 0, outside = 0;
        for (Int32 y = 0; y < page.rbuf.height; ++y) {
            for (Int32 x = 0; x < page.rbuf.width; ++x) {
                const UInt8* p = page.At(x, y);
                const bool in = x >= x0 && x < x0 + Int32(c.ow) && y >= y0 && y < y0 + Int32(c.oh);
                if (!in) {
                    outside += p[3] != 0;
                    continue;
                }
                EXPECT_EQ(p[3], 255);
                const size_t k = (size_t(y - y0) * c.ow + size_t(x - x0)) * c.channels;
                for (UInt32 i = 0; i < 3; ++i)
                    worst = std::max(worst, std::abs(int(p[i]) - int(want[k + (c.channels == 1 ? 0 : i)])));
            }
        }
        EXPECT_EQ(outside, 0) << "pixels painted outside the image";
        EXPECT_LE(worst, c.tolerance);
    }
}

// Which rows of the page a render painted (alpha of an empty page).
std::vector<int> PaintedRows(PixFmtTestPage& page, Int32 x)
{
    std::vector<int> rows;
    for (Int32 y = 0; y < page.rbuf.height; ++y)
        if (page.At(x, y)[3]) rows.push_back(y);
    return rows;
}

// Two slices of one image meeting at a seam: each row is painted by one
// slice only, and together they give the rows of the whole image drawn at
// once. Each slice holds the neighbour row of the seam that its rows
// sample. A flipped image has its first slice at the bottom (the slice's
// first-row edge lies below its last-row edge).
TEST(SimpleScaledRendererTest, SeamRowsArePaintedOnce)
{
    struct SeamCase {
        const char* what;
        double y0;           // the image's top edge; the seam lies at y0 + 8
        bool flipped;
        Int32 first_seam;    // kind of the first slice's last-row edge
        Int32 second_seam;   // kind of the second slice's first-row edge
        size_t first_rows;   // rows the first slice paints
    };
    const SeamCase cases[] = {
        {"seam at 8.5, first slice paints it", 0.5, false, kSliceEdgePaintsSeam, kSliceEdgeLeftToNeighbour, 9},
        {"seam at 8.5, second slice paints it", 0.5, false, kSliceEdgeLeftToNeighbour, kSliceEdgePaintsSeam, 8},
        {"seam on a row boundary, first slice marked", 0, false, kSliceEdgePaintsSeam, kSliceEdgeLeftToNeighbour, 8},
        {"seam on a row boundary, second slice marked", 0, false, kSliceEdgeLeftToNeighbour, kSliceEdgePaintsSeam, 8},
        {"flipped, seam at 8.5, first slice paints it", 0.5, true, kSliceEdgePaintsSeam, kSliceEdgeLeftToNeighbour, 9},
        {"flipped, seam at 8.5, second slice paints it", 0.5, true, kSliceEdgeLeftToNeighbour, kSliceEdgePaintsSeam, 8},
        {"flipped, seam on a row boundary", 0, true, kSliceEdgePaintsSeam, kSliceEdgeLeftToNeighbour, 8},
    };
    const UInt32 w = 6, h = 8;
    const std::vector<UInt8> src = Pattern(w * h * 3, 7);
    for (const SeamCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Placement place(w, h, 1, c.y0, 12, 16, c.flipped);
        const Int32 page_h = 18;
        PixFmtTestPage whole(14, page_h, 3), first(14, page_h, 3), second(14, page_h, 3), both(14, page_h, 3);
        const double seam = place.RowEdge(4);
        ASSERT_EQ(seam, c.y0 + 8);

        auto r = place.Renderer<SimpleScaledRenderer4>(0x2, whole.pf);
        const double quad[8] = {0, place.RowEdge(0), 0, 0, 0, 0, 0, place.RowEdge(h)};
        r.RenderSlice(WholeImage(src, w, h, 3), quad, kOutline);

        ImageSlice a, b;
        a.m_plane0 = Plane(src, w, 3, h, 0, 5);  // rows 0..3 and row 4 of the seam
        b.m_plane0 = Plane(src, w, 3, h, 3, 5);  // row 3 of the seam and rows 4..7
        const double quad_a[8] = {0, place.RowEdge(0), 0, 0, 0, 0, 0, seam};
        const double quad_b[8] = {0, seam, 0, 0, 0, 0, 0, place.RowEdge(h)};
        const Int32 kinds_a[4] = {kSliceEdgeOutline, kSliceEdgeOutline, c.first_seam, kSliceEdgeOutline};
        const Int32 kinds_b[4] = {c.second_seam, kSliceEdgeOutline, kSliceEdgeOutline, kSliceEdgeOutline};
        for (PixFmtTestPage* target : {&first, &both}) {
            auto ra = place.Renderer<SimpleScaledRenderer4>(0x2, target->pf);
            EXPECT_EQ(ra.RenderSlice(a, quad_a, kinds_a), 1);
        }
        for (PixFmtTestPage* target : {&second, &both}) {
            auto rb = place.Renderer<SimpleScaledRenderer4>(0x2, target->pf);
            EXPECT_EQ(rb.RenderSlice(b, quad_b, kinds_b), 1);
        }

        const std::vector<int> rows_a = PaintedRows(first, 5), rows_b = PaintedRows(second, 5);
        EXPECT_EQ(rows_a.size(), c.first_rows);
        std::vector<int> rows = rows_a;
        rows.insert(rows.end(), rows_b.begin(), rows_b.end());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, PaintedRows(whole, 5)) << "every row of the image painted by exactly one slice";
        EXPECT_EQ(both.pixels, whole.pixels);
    }
}

TEST(SimpleScaledRendererTest, EmptyAndClampedSlices)
{
    const UInt32 w = 4, h = 4;
    const std::vector<UInt8> src = Pattern(w * h, 3);
    PixFmtTestPage page(12, 12, 3);
    const Placement place(w, h, 2, 2, 8, 8);
    auto r = place.Renderer<SimpleScaledRenderer4>(0x2, page.pf);
    const ImageSlice s = WholeImage(src, w, h, 1);

    // Rounded inwards on both sides, 5.2 .. 5.7 keeps no row.
    const double thin[8] = {0, 5.2, 0, 0, 0, 0, 0, 5.7};
    const Int32 inwards[4] = {kSliceEdgeLeftToNeighbour, kSliceEdgeOutline, kSliceEdgeLeftToNeighbour,
                              kSliceEdgeOutline};
    EXPECT_EQ(r.RenderSlice(s, thin, inwards), 0);
    // Rows wholly above the page.
    const double above[8] = {0, -9.5, 0, 0, 0, 0, 0, -3.5};
    const Int32 seams[4] = {kSliceEdgePaintsSeam, kSliceEdgeOutline, kSliceEdgePaintsSeam, kSliceEdgeOutline};
    EXPECT_EQ(r.RenderSlice(s, above, seams), 0);
    // Rows on the page but below the image: the sampler's rows clamp them.
    const double below[8] = {0, 10.5, 0, 0, 0, 0, 0, 11.5};
    EXPECT_EQ(r.RenderSlice(s, below, seams), 1);
    EXPECT_EQ(page.pixels, std::vector<UInt8>(page.pixels.size(), 0));

    // Outline edges take the device box, so the sampler's rows limit the
    // drawing to the image whatever the quadrilateral says.
    const double loose[8] = {0, -50, 0, 0, 0, 0, 0, 50};
    EXPECT_EQ(r.RenderSlice(s, loose, kOutline), 1);
    EXPECT_EQ(PaintedRows(page, 4), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
}

// Two planes: plane 0 at level 0, plane 1 one level coarser.
TEST(SimpleScaledRendererTest, MipPlanesBlendByTheSliceWeight)
{
    const UInt32 w = 8, h = 8;
    const std::vector<UInt8> fine(w * h, 200), coarse(w * h / 4, 100);
    ImageSlice s;
    s.m_plane0 = Plane(fine, w, 1, h, 0, h, 0);
    s.m_plane1 = Plane(coarse, w / 2, 1, h / 2, 0, h / 2, 1);
    const Placement place(w, h, 0, 0, 4, 4);
    const double quad[8] = {0, place.RowEdge(0), 0, 0, 0, 0, 0, place.RowEdge(h)};

    struct MixCase { float weight; UInt8 flags; UInt8 value; };
    const MixCase cases[] = {
        {1.0f, 0x2, UInt8((255 * 200 + 1 * 100) >> 8)},  // a = 255, not 256
        {0.0f, 0x2, 100},
        {0.5f, 0x2, UInt8((128 * 200 + 128 * 100) >> 8)},  // 127.5 rounds away from zero
        {0.5f, 0x3, 200},                                   // point sampling draws plane 0 only
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.weight);
        s.m_blend_weight = c.weight;
        PixFmtTestPage page(4, 4, 3);
        auto r = place.Renderer<SimpleScaledRenderer4>(c.flags, page.pf);
        EXPECT_EQ(r.RenderSlice(s, quad, kOutline), 1);
        EXPECT_EQ(r.m_sampler1.level, 1u);
        for (Int32 y = 0; y < 4; ++y)
            for (Int32 x = 0; x < 4; ++x) EXPECT_EQ(page.Pixel(x, y), (std::vector<UInt8>{c.value, c.value, c.value, 255}));
    }

    // A plane marked unusable is not blended.
    s.m_blend_weight = 0.0f;
    s.m_plane1.m_format = SourceBitmap::kFormatUnusable;
    PixFmtTestPage page(4, 4, 3);
    auto r = place.Renderer<SimpleScaledRenderer4>(0x2, page.pf);
    r.RenderSlice(s, quad, kOutline);
    EXPECT_EQ(page.Pixel(1, 1), (std::vector<UInt8>{200, 200, 200, 255}));
}

// The destination pixel of each family and source layout, at scale 1.
TEST(SimpleScaledRendererTest, PixelLayouts)
{
    const std::vector<UInt8> one = {40}, four = {10, 20, 30, 40}, five = {10, 20, 30, 40, 128};
    const Placement place(1, 1, 0, 0, 1, 1);
    const double quad[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    struct LayoutCase {
        const char* what;
        UInt32 page_channels;
        const std::vector<UInt8>* src;
        UInt32 channels;
        std::vector<UInt8> pixel;
    };
    const LayoutCase cases[] = {
        {"gray into 4-byte pixels", 3, &one, 1, {40, 40, 40, 255}},
        {"premultiplied colour with alpha into 4-byte pixels", 3, &four, 4, {10, 20, 30, 40}},
        {"gray into 5-byte pixels: black ink complement g", 4, &one, 1, {255, 255, 255, 40, 255}},
        {"cmyk ink into its complements", 4, &four, 4, {245, 235, 225, 215, 255}},
        {"cmyk ink with alpha", 4, &five, 5, {245, 235, 225, 215, 128}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        PixFmtTestPage page(1, 1, c.page_channels);
        ImageSlice s = WholeImage(*c.src, 1, 1, c.channels);
        if (c.page_channels == 3) {
            auto r = place.Renderer<SimpleScaledRenderer4>(0x2, page.pf);
            r.RenderSlice(s, quad, kOutline);
        } else {
            auto r = place.Renderer<SimpleScaledRenderer5>(0x2, page.pf);
            r.RenderSlice(s, quad, kOutline);
        }
        EXPECT_EQ(page.Pixel(0, 0), c.pixel);
    }
}

// Opaque layouts replace the target's row in fast copy mode, whatever it
// held; layouts with alpha are blended record by record.
TEST(SimpleScaledRendererTest, RowsCopiedOrBlended)
{
    const std::vector<UInt8> rgb = {10, 20, 30, 40, 50, 60}, rgba = {0, 0, 0, 0, 64, 64, 64, 128};
    const Placement place(2, 1, 0, 0, 2, 1);
    const double quad[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<UInt8> under = {100, 100, 100, 200};
    // What the pixel format's own blend makes of the second rgba record.
    PixFmtTestPage ref(1, 1, 3);
    ref.SetPixel(0, 0, under);
    const NColor second = testing::MakeColour({64, 64, 64, 128});
    ref.pf.BlendPixel(ref.At(0, 0), &second, 255);
    const std::vector<UInt8> blended = ref.Pixel(0, 0);
    ASSERT_NE(blended, under);

    struct RowCase {
        const char* what;
        bool fast;
        const std::vector<UInt8>* src;
        UInt32 channels;
        std::vector<UInt8> first, second;
    };
    const RowCase cases[] = {
        {"fast copy, opaque rgb", true, &rgb, 3, {10, 20, 30, 255}, {40, 50, 60, 255}},
        {"blended, opaque rgb", false, &rgb, 3, {10, 20, 30, 255}, {40, 50, 60, 255}},
        {"fast copy mode, rgba is blended", true, &rgba, 4, under, blended},
        {"blended rgba", false, &rgba, 4, under, blended},
    };
    for (const RowCase& rc : cases) {
        SCOPED_TRACE(rc.what);
        PixFmtTestPage page(2, 1, 3);
        page.SetPixel(0, 0, under);
        page.SetPixel(1, 0, under);
        page.pf.UpdateFastRowMode(rc.fast);
        ASSERT_EQ(page.pf.m_fast_copy != 0, rc.fast);
        auto r = place.Renderer<SimpleScaledRenderer4>(0x2, page.pf);
        r.RenderSlice(WholeImage(*rc.src, 2, 1, rc.channels), quad, kOutline);
        EXPECT_EQ(page.Pixel(0, 0), rc.first);
        EXPECT_EQ(page.Pixel(1, 0), rc.second);
    }
}

// Under the overlap analysis (owner map, sampling flag 0x8; the pixel
// format then has no fast copy mode) an opaque row goes through the
// blending, which records the painting element per pixel.
TEST(SimpleScaledRendererTest, OwnerMapRowsAreBlended)
{
    const std::vector<UInt8> rgb = {10, 20, 30, 40, 50, 60};
    const Placement place(2, 1, 0, 0, 2, 1);
    const double quad[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    PixFmtTestPage page(2, 1, 3);
    std::vector<Int32> owner(2, -1);
    std::vector<Int8> states = {1, 1, 1, 1};
    std::vector<UInt32> painted(4, 0), covered(4, 0);
    page.pf.m_owner = owner.data();
    page.pf.m_states = states.data();
    page.pf.m_painted = painted.data();
    page.pf.m_covered = covered.data();
    page.pf.m_element_count = 4;
    page.pf.m_element = 2;
    page.pf.UpdateFastRowMode(true);
    ASSERT_EQ(page.pf.m_fast_copy, 0u);
    auto r = place.Renderer<SimpleScaledRenderer4>(0x2 | 0x8, page.pf);
    r.RenderSlice(WholeImage(rgb, 2, 1, 3), quad, kOutline);
    EXPECT_EQ(page.Pixel(1, 0), (std::vector<UInt8>{40, 50, 60, 255}));
    EXPECT_EQ(owner, (std::vector<Int32>{2, 2}));
    EXPECT_EQ(painted[2], 2u);
}

TEST(SimpleScaledRendererTest, MaskTargetRowsAreCopied)
{
    // 2 x 2 mask samples, magnified 2 times by point sampling into a
    // 6 x 5 coverage buffer with a row padding of 2 bytes.
    const std::vector<UInt8> mask = {0, 255, 128, 7};
    std::vector<UInt8> buffer(8 * 5, 0xEE);
    const MaskBitmapAccessor target(5, 6, 1, 8, 8, buffer.data());
    const Placement place(2, 2, 1, 1, 4, 4);
    auto r = place.Renderer<SimpleScaledRenderer1>(0x3, target);
    const double quad[8] = {0, 1, 0, 0, 0, 0, 0, 5};
    EXPECT_EQ(r.RenderSlice(WholeImage(mask, 2, 2, 1), quad, kOutline), 1);
    std::vector<UInt8> want(8 * 5, 0xEE);
    for (UInt32 y = 1; y < 5; ++y)
        for (UInt32 x = 1; x < 5; ++x) want[y * 8 + x] = mask[((y - 1) / 2) * 2 + (x - 1) / 2];
    EXPECT_EQ(buffer, want);
}

}  // namespace
}}  // namespace kzr::PDF
