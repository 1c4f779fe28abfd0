// Pixel blending of the pixel format on 2-, 4-, 5- and 7-byte pixels: the
// coverage scaling by soft mask and constant alpha, source over into empty
// and painted pixels, the group planes, the extra colorant planes, the runs
// of BlendHLine with and without the fast copy mode, the position cache and
// the save stack. Results are compared with the same arithmetic written in
// doubles in this file.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"
#include "PDF/Render/PDFAGG/RendererBase.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::testing::MakeColour;
using kzr::PDF::testing::PixFmtTestPage;
using kzr::PDF::testing::RefMul;
using kzr::PDF::testing::RefUnion;

namespace {

struct BlendRefConfig
{
    unsigned mv = 255;  // mask value
    unsigned ca = 255;  // constant alpha
    bool alpha_in_colour = true;
    bool pre_apply = false;
    bool clamp = false;
};

// What painting a premultiplied colour (n channels + alpha) at a coverage
// does to a pixel, step by step as the pixel format is specified, in doubles.
std::vector<UInt8> BlendRef(std::vector<UInt8> dst, const std::vector<UInt8>& col, unsigned cover,
                            const BlendRefConfig& cfg)
{
    const size_t n = col.size() - 1;
    if (cover == 0 || col[n] == 0) return dst;
    unsigned c = cover;
    if (cfg.pre_apply) {
        if (cfg.mv != 255) c = RefMul(c, cfg.mv);
        if (cfg.ca != 255) c = RefMul(c, cfg.ca);
    }
    if (cfg.mv != 255) c = RefMul(c, cfg.mv);
    if (!cfg.alpha_in_colour && cfg.ca != 255) c = RefMul(c, cfg.ca);
    if (c == 0) return dst;
    std::vector<UInt8> src(col);
    if (c != 255) {
        const unsigned a = RefMul(col[n], c);
        if (a == 0) return dst;
        for (size_t k = 0; k < n; ++k) src[k] = UInt8(cfg.clamp ? std::min<unsigned>(col[k], a) : RefMul(col[k], c));
        src[n] = UInt8(a);
    }
    if (dst[n] == 0) return src;
    for (size_t k = 0; k < n; ++k) dst[k] = UInt8(std::min(255u, src[k] + RefMul(dst[k], 255 - src[n])));
    dst[n] = UInt8(RefUnion(dst[n], src[n]));
    return dst;
}

std::vector<UInt8> Premultiplied(size_t n, unsigned alpha, unsigned shade)
{
    std::vector<UInt8> v(n + 1);
    for (size_t k = 0; k < n; ++k) v[k] = UInt8((alpha * (shade + k)) / (shade + n + 2));
    v[n] = UInt8(alpha);
    return v;
}

std::string Bytes(const std::vector<UInt8>& v)
{
    std::string s;
    for (UInt8 b : v) s += std::to_string(b) + " ";
    return s;
}

}  // namespace

class PixFmtBlendLayout : public ::testing::TestWithParam<UInt32>
{
};

// Every colour alpha against every coverage, on empty, opaque and
// half-transparent pixels: gray with alpha, BGRA, CMYK complements with
// alpha, and a 6-channel pixel through the generic function.
TEST_P(PixFmtBlendLayout, SourceOverMatchesTheReferenceOnADenseGrid)
{
    const UInt32 n = GetParam();
    const unsigned step = n == 3 ? 1 : 3;
    PixFmtTestPage page(1, 1, n);
    const std::vector<std::vector<UInt8>> backdrops = {
        Premultiplied(n, 0, 0), Premultiplied(n, 255, 0), Premultiplied(n, 255, 9), Premultiplied(n, 90, 3),
        Premultiplied(n, 1, 40)};
    for (unsigned a = 0; a < 256; a += step) {
        for (unsigned shade : {0u, 5u}) {
            const std::vector<UInt8> col = Premultiplied(n, a, shade);
            const NColor colour = MakeColour(col);
            for (unsigned cover = 0; cover < 256; cover += step) {
                for (const auto& back : backdrops) {
                    page.SetPixel(0, 0, back);
                    page.pf.BlendPixel(page.At(0, 0), &colour, UInt8(cover));
                    const std::vector<UInt8> want = BlendRef(back, col, cover, {});
                    ASSERT_EQ(page.Pixel(0, 0), want)
                        << "n " << n << " colour " << Bytes(col) << " cover " << cover << " on " << Bytes(back);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PixFmtBlendLayout, ::testing::Values(1u, 3u, 4u, 6u));

// BGRA: alpha 255 at full coverage replaces an empty pixel with all four
// bytes; into a painted pixel it goes through the blend function.
TEST(PixFmtBlend, OpaqueColourCopiesIntoAnEmptyPixelAndBlendsIntoAPaintedOne)
{
    PixFmtTestPage page(2, 1, 3);
    page.SetPixel(0, 0, {7, 8, 9, 0});  // empty, with stale channels
    page.SetPixel(1, 0, {10, 20, 30, 40});
    const NColor blue = MakeColour({200, 10, 0, 255});
    page.pf.BlendPixel(page.At(0, 0), &blue, 255);
    EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{200, 10, 0, 255}));
    page.pf.m_blend = BlendPixNone;  // shows that the painted pixel is blended
    page.pf.BlendPixel(page.At(1, 0), &blue, 255);
    EXPECT_EQ(page.Pixel(1, 0), (std::vector<UInt8>{10, 20, 30, 255}));
}

// CMYK complements: a colour of no ink (255 premultiplied by its alpha) over
// full black ink lightens the black by the alpha; cyan ink over it keeps the
// black and adds the cyan.
TEST(PixFmtBlend, CmykComplementPixels)
{
    PixFmtTestPage page(1, 1, 4);
    const std::vector<UInt8> black = {255, 255, 255, 0, 255};
    page.SetPixel(0, 0, black);
    const NColor no_ink = MakeColour({128, 128, 128, 128, 128});
    page.pf.BlendPixel(page.At(0, 0), &no_ink, 255);
    EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{255, 255, 255, 128, 255}));

    page.SetPixel(0, 0, black);
    const NColor cyan = MakeColour({0, 255, 255, 255, 255});
    page.pf.BlendPixel(page.At(0, 0), &cyan, 255);
    EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{0, 255, 255, 255, 255}));
}

// The coverage through the soft mask and the constant alpha, with the
// pre-apply, alpha-in-colour and clamp flags.
TEST(PixFmtBlend, CoverageScalingByMaskAndConstantAlpha)
{
    struct Case { const char* what; BlendRefConfig cfg; };
    const Case cases[] = {
        {"mask 128", {128, 255, true, false, false}},
        {"mask 1", {1, 255, true, false, false}},
        {"constant alpha in the colour is not applied", {255, 100, true, false, false}},
        {"constant alpha 100 on the coverage", {255, 100, false, false, false}},
        {"constant alpha 0", {255, 0, false, false, false}},
        {"mask and constant alpha", {77, 200, false, false, false}},
        {"pre-apply: the mask enters twice", {150, 255, true, true, false}},
        {"pre-apply with constant alpha in the colour", {150, 90, true, true, false}},
        {"pre-apply with constant alpha on the coverage: both twice", {150, 90, false, true, false}},
        {"clamp: channels limited to the new alpha", {255, 255, true, false, true}},
        {"clamp under a mask", {60, 255, true, false, true}},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(1, 1, 3);
        std::vector<UInt8> mask(1, UInt8(c.cfg.mv));
        page.pf.m_mask = mask.data();
        page.pf.m_mask_width = 1;
        page.pf.m_mask_height = 1;
        page.pf.m_mask_stride = 1;
        page.pf.m_const_alpha = UInt8(c.cfg.ca);
        page.pf.m_alpha_in_colour = c.cfg.alpha_in_colour;
        page.pf.m_pre_apply = c.cfg.pre_apply;
        page.pf.m_clamp = c.cfg.clamp;
        for (unsigned a = 0; a < 256; a += 15) {
            // Channels above the alpha show the difference of clamp and scale.
            const std::vector<UInt8> col = {UInt8(a), UInt8(a / 2), 255, UInt8(a)};
            const NColor colour = MakeColour(col);
            for (unsigned cover = 0; cover < 256; cover += 5) {
                for (const std::vector<UInt8>& back :
                     {std::vector<UInt8>{0, 0, 0, 0}, std::vector<UInt8>{40, 50, 60, 200}}) {
                    page.SetPixel(0, 0, back);
                    page.pf.BlendPixel(page.At(0, 0), &colour, UInt8(cover));
                    ASSERT_EQ(page.Pixel(0, 0), BlendRef(back, col, cover, c.cfg))
                        << c.what << ": colour " << Bytes(col) << " cover " << cover << " on " << Bytes(back);
                }
            }
        }
    }
}

// Which mask byte a pixel reads: painting alpha 255 at full coverage into
// an empty pixel leaves the mask value as the pixel's alpha.
TEST(PixFmtBlend, MaskValueOfEachPixel)
{
    // A 3 x 2 mask with a stride of 4.
    const std::vector<UInt8> mask = {10, 11, 12, 0, 20, 21, 22, 0};
    struct Case { const char* what; bool has_mask; Int32 w, h, dx, dy; Int32 x, y; UInt8 want; };
    const Case cases[] = {
        {"no mask buffer", false, 3, 2, 0, 0, 1, 1, 255},
        {"inside", true, 3, 2, 0, 0, 2, 1, 22},
        {"offset into the mask", true, 3, 2, 1, 1, 1, 0, 22},
        {"negative offset", true, 3, 2, -1, 0, 1, 0, 10},
        {"left of the mask", true, 3, 2, -2, 0, 1, 0, 99},
        {"right of the mask", true, 3, 2, 0, 0, 3, 0, 99},
        {"below the mask", true, 3, 2, 0, 1, 0, 1, 99},
        {"width 0", true, 0, 2, 0, 0, 0, 0, 99},
        {"height 0", true, 3, 0, 0, 0, 0, 0, 99},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(4, 2, 3);
        if (c.has_mask) page.pf.m_mask = mask.data();
        page.pf.m_mask_width = c.w;
        page.pf.m_mask_height = c.h;
        page.pf.m_mask_stride = 4;
        page.pf.m_mask_x = c.dx;
        page.pf.m_mask_y = c.dy;
        page.pf.m_mask_outside = 99;
        const NColor white = MakeColour(3, 255, 255);
        page.pf.BlendPixel(page.At(c.x, c.y), &white, 255);
        EXPECT_EQ(page.Pixel(c.x, c.y)[3], c.want) << c.what;
    }
}

// Coverage 0 is no call at all: pixel, planes and owner map stay.
TEST(PixFmtBlend, CoverageZeroTouchesNothing)
{
    PixFmtTestPage page(2, 1, 3);
    page.SetPixel(0, 0, {1, 2, 3, 4});
    std::vector<UInt8> shape = page.Plane(5), group = page.Plane(6), flags = page.Plane(0);
    std::vector<Int32> owner(2, -1);
    std::vector<Int8> states(4, 1);
    page.pf.m_shape = shape.data();
    page.pf.m_group_alpha = group.data();
    page.pf.m_owner = owner.data();
    page.pf.m_result_flags = flags.data();
    page.pf.m_states = states.data();
    page.pf.m_element_count = 4;
    page.pf.m_element = 2;
    page.pf.m_last_cover = 77;
    const NColor c = MakeColour(3, 200, 200);
    page.pf.BlendPixel(page.At(0, 0), &c, 0);
    EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{1, 2, 3, 4}));
    EXPECT_EQ(shape[0], 5);
    EXPECT_EQ(group[0], 6);
    EXPECT_EQ(owner[0], -1);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(page.pf.m_last_cover, 77);
}

// With a shape plane a colour of alpha 0 still raises the shape by its
// coverage and leaves the pixel; without one it is no call.
TEST(PixFmtBlend, ShapePlaneAccumulatesTheCoverage)
{
    struct Case { const char* what; UInt8 shape, alpha, cover; bool pre_apply; UInt8 mask; UInt8 want_shape; };
    const Case cases[] = {
        {"alpha 0 raises the shape", 100, 0, 128, false, 255, UInt8(RefUnion(100, 128))},
        {"union with the old shape", 30, 200, 70, false, 255, UInt8(RefUnion(30, 70))},
        {"full coverage", 30, 200, 255, false, 255, 255},
        {"a full shape stays", 255, 200, 10, false, 255, 255},
        {"the mask is not in the shape", 0, 200, 200, false, 100, 200},
        {"pre-apply: the mask enters twice", 0, 200, 200, true, 100,
         UInt8(RefMul(RefMul(RefMul(200, 100), 100), 255))},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(1, 1, 3);
        page.SetPixel(0, 0, {10, 20, 30, 90});
        std::vector<UInt8> shape = page.Plane(c.shape);
        std::vector<UInt8> mask(1, c.mask);
        page.pf.m_shape = shape.data();
        page.pf.m_mask = mask.data();
        page.pf.m_mask_width = page.pf.m_mask_height = 1;
        page.pf.m_mask_stride = 1;
        page.pf.m_pre_apply = c.pre_apply;
        const NColor col = MakeColour(3, 0, c.alpha);
        page.pf.BlendPixel(page.At(0, 0), &col, c.cover);
        EXPECT_EQ(shape[0], c.want_shape) << c.what;
        if (c.alpha == 0) {
            EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{10, 20, 30, 90})) << c.what;
        }
    }
    PixFmtTestPage page(1, 1, 3);
    page.SetPixel(0, 0, {10, 20, 30, 90});
    const NColor clear = MakeColour(3, 0, 0);
    page.pf.BlendPixel(page.At(0, 0), &clear, 128);
    EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{10, 20, 30, 90}));
}

TEST(PixFmtBlend, GroupAlphaPlaneUnitesTheSourceAlpha)
{
    struct Case { UInt8 group, alpha, cover, want; };
    const Case cases[] = {
        {0, 200, 255, 200},
        {0, 200, 128, UInt8(RefMul(200, 128))},
        {100, 200, 255, UInt8(RefUnion(200, 100))},
        {255, 10, 255, 255},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(1, 1, 3);
        std::vector<UInt8> group = page.Plane(c.group);
        page.pf.m_group_alpha = group.data();
        const NColor col = MakeColour(3, 0, c.alpha);
        page.pf.BlendPixel(page.At(0, 0), &col, c.cover);
        EXPECT_EQ(group[0], c.want) << int(c.group) << " " << int(c.alpha) << " " << int(c.cover);
    }
}

// A null blend function composites nothing into a painted pixel (its alpha
// stays too) but still fills an empty one and keeps the planes going.
TEST(PixFmtBlend, NullBlendFunctionPaintsOnlyEmptyPixels)
{
    PixFmtTestPage page(2, 1, 3);
    page.SetPixel(1, 0, {10, 20, 30, 40});
    std::vector<UInt8> group = page.Plane(0);
    page.pf.m_group_alpha = group.data();
    page.pf.m_blend = nullptr;
    const NColor col = MakeColour(3, 100, 200);
    page.pf.BlendPixel(page.At(0, 0), &col, 255);
    page.pf.BlendPixel(page.At(1, 0), &col, 255);
    EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{100, 100, 100, 200}));
    EXPECT_EQ(page.Pixel(1, 0), (std::vector<UInt8>{10, 20, 30, 40}));
    EXPECT_EQ(group[1], 200);
}

// Normal painting takes the source alpha out of every extra colorant plane
// in use; other kinds and planes without pixels keep theirs.
TEST(PixFmtBlend, NormalPaintingKnocksOutTheExtraPlanes)
{
    struct Case { const char* what; UInt8 op; UInt8 alpha; UInt8 backdrop_alpha; UInt8 want; };
    const Case cases[] = {
        {"opaque colour on an empty pixel", e_blend_normal, 255, 0, 0},
        {"half colour on an empty pixel", e_blend_normal, 100, 0, UInt8(180 - RefMul(180, 100))},
        {"half colour on a painted pixel", e_blend_normal, 100, 50, UInt8(180 - RefMul(180, 100))},
        {"another kind keeps the plane", e_blend_multiply, 255, 50, 180},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(2, 1, 3);
        page.SetPixel(1, 0, {0, 0, 0, c.backdrop_alpha});
        PlaneList planes;
        SeparationPlane* spot = planes.Append(std::make_unique<SeparationPlane>());
        spot->Resize(2, 1);
        spot->data = {180, 180};
        planes.Append(std::make_unique<SeparationPlane>());  // no pixels
        page.pf.m_planes = &planes;
        page.pf.m_blend_op = c.op;
        const NColor col = MakeColour(3, 0, c.alpha);
        page.pf.BlendPixel(page.At(1, 0), &col, 255);
        EXPECT_EQ(spot->data[1], c.want) << c.what;
        EXPECT_EQ(spot->data[0], 180) << c.what;
    }
}

// In fast copy mode a run is blended inline, with the same bytes as pixel
// by pixel; an opaque colour at full coverage is copied.
TEST(PixFmtBlendHLine, FastCopyModeGivesTheSameBytesAsBlendPixel)
{
    for (UInt32 n : {1u, 3u, 4u}) {
        PixFmtTestPage slow(16, 2, n), fast(16, 2, n);
        fast.pf.UpdateFastRowMode(true);
        ASSERT_EQ(fast.pf.m_fast_copy, n + 1);
        slow.pf.UpdateFastRowMode(false);
        ASSERT_EQ(slow.pf.m_fast_copy, 0u);
        for (size_t i = 0; i < slow.pixels.size(); ++i) slow.pixels[i] = fast.pixels[i] = UInt8(i * 37 % 200);
        // Make the backdrop premultiplied and leave some pixels empty.
        for (Int32 x = 0; x < 16; ++x) {
            for (PixFmtTestPage* p : {&slow, &fast}) {
                UInt8* px = p->At(x, 1);
                px[n] = x % 4 == 0 ? 0 : UInt8(100 + x * 9);
                for (UInt32 k = 0; k < n; ++k) px[k] = std::min(px[k], px[n]);
            }
        }
        for (unsigned a : {0u, 1u, 100u, 254u, 255u}) {
            for (unsigned cover : {0u, 1u, 3u, 128u, 255u}) {
                const NColor col = MakeColour(n, UInt8(a / 3), UInt8(a));
                slow.pf.BlendHLine(1, 1, 14, &col, UInt8(cover));
                fast.pf.BlendHLine(1, 1, 14, &col, UInt8(cover));
                ASSERT_EQ(slow.pixels, fast.pixels) << "n " << n << " alpha " << a << " cover " << cover;
            }
        }
        const NColor opaque = MakeColour(n, 9, 255);
        fast.pf.BlendHLine(2, 0, 3, &opaque, 255);
        std::vector<UInt8> want(n + 1, 9);
        want[n] = 255;
        for (Int32 x = 2; x < 5; ++x) EXPECT_EQ(fast.Pixel(x, 0), want) << x;
    }
}

// The fast copy mode is on only for plain Normal painting.
TEST(PixFmtBlendHLine, FastCopyModeConditions)
{
    struct Case { const char* what; void (*setup)(PixFmt&, PlaneList&); UInt32 want; };
    static UInt8 byte;
    static Int32 id;
    const Case cases[] = {
        {"plain", [](PixFmt&, PlaneList&) {}, 4},
        {"owner map", [](PixFmt& p, PlaneList&) { p.m_owner = &id; }, 0},
        {"overprint", [](PixFmt& p, PlaneList&) { p.m_overprint = true; }, 0},
        {"spot mode", [](PixFmt& p, PlaneList&) { p.m_paint_mode = PixFmt::e_paint_spot; }, 0},
        {"empty plane list", [](PixFmt& p, PlaneList& l) { p.m_planes = &l; }, 4},
        {"extra planes", [](PixFmt& p, PlaneList& l) { l.Append(std::make_unique<SeparationPlane>()); p.m_planes = &l; }, 0},
        {"mask", [](PixFmt& p, PlaneList&) { p.m_mask = &byte; }, 0},
        {"knockout", [](PixFmt& p, PlaneList&) { p.m_knockout = &byte; }, 0},
        {"shape plane", [](PixFmt& p, PlaneList&) { p.m_shape = &byte; }, 0},
        {"group alpha", [](PixFmt& p, PlaneList&) { p.m_group_alpha = &byte; }, 0},
        {"pre-apply", [](PixFmt& p, PlaneList&) { p.m_pre_apply = true; }, 0},
        {"constant alpha on the coverage", [](PixFmt& p, PlaneList&) { p.m_alpha_in_colour = false; p.m_const_alpha = 100; }, 0},
        {"constant alpha 255 on the coverage", [](PixFmt& p, PlaneList&) { p.m_alpha_in_colour = false; }, 4},
        {"constant alpha in the colour", [](PixFmt& p, PlaneList&) { p.m_const_alpha = 100; }, 4},
        {"generic Normal", [](PixFmt& p, PlaneList&) { p.m_blend = BlendPixSrcOver; }, 0},
        {"no blend function", [](PixFmt& p, PlaneList&) { p.m_blend = BlendPixNone; }, 0},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(2, 2, 3);
        PlaneList planes;
        c.setup(page.pf, planes);
        page.pf.UpdateFastRowMode(true);
        EXPECT_EQ(page.pf.m_fast_copy, c.want) << c.what;
        page.pf.UpdateFastRowMode(false);
        EXPECT_EQ(page.pf.m_fast_copy, 0u) << c.what;
    }
    // 2- and 5-byte pixels; 7-byte pixels blend through the generic Normal.
    for (UInt32 n : {1u, 4u, 6u}) {
        PixFmtTestPage page(2, 2, n);
        page.pf.UpdateFastRowMode(true);
        EXPECT_EQ(page.pf.m_fast_copy, n == 6 ? 0u : n + 1) << n;
    }
}

// Without the fast copy mode every pixel of the run goes through the whole
// blend, here the group alpha plane.
TEST(PixFmtBlendHLine, RunWithoutFastModeUsesEveryPlane)
{
    PixFmtTestPage page(8, 3, 3);
    std::vector<UInt8> group = page.Plane(0);
    page.pf.m_group_alpha = group.data();
    const NColor col = MakeColour(3, 50, 100);
    page.pf.BlendHLine(2, 1, 4, &col, 255);
    for (Int32 x = 0; x < 8; ++x) {
        const bool in = x >= 2 && x < 6;
        EXPECT_EQ(group[size_t(x + 8)], in ? 100 : 0) << x;
        EXPECT_EQ(page.Pixel(x, 1)[3], in ? 100 : 0) << x;
    }
}

// The column and row of a pixel pointer: neighbours along a row reuse the
// cached row, a jump elsewhere recomputes it, padding of the stride counts.
TEST(PixFmtPixelPosition, CacheFollowsARowAndRecomputesElsewhere)
{
    PixFmtTestPage page(5, 4, 3, 12);
    Int32 x = -1, y = -1;
    struct Step { Int32 x, y; };
    const Step steps[] = {{0, 0}, {1, 0}, {4, 0}, {0, 1}, {2, 3}, {2, 3}, {3, 3}, {1, 2}, {4, 2}, {0, 3}};
    for (const Step& s : steps) {
        page.pf.PixelPosition(page.At(s.x, s.y), x, y);
        EXPECT_EQ(x, s.x);
        EXPECT_EQ(y, s.y);
        EXPECT_EQ(page.pf.m_pos_ptr, page.At(s.x, s.y));
    }
    page.pf.PixelPosition(page.At(1, 1), x, y);
    page.pf.PixelPosition(page.At(2, 1), x, y);
    EXPECT_EQ(page.pf.m_pos_x, 2);
    EXPECT_EQ(page.pf.m_pos_y, 1);
    page.pf.ClearPositionCache();
    EXPECT_EQ(page.pf.m_pos_ptr, nullptr);
}

TEST(PixFmtLayout, ChannelCountAndBufferAreChecked)
{
    PixFmt pf;
    EXPECT_EQ(pf.m_pix_width, 4u);
    EXPECT_EQ(pf.m_num_channels, 3u);
    EXPECT_EQ(pf.m_blend_op, 3);
    EXPECT_EQ(pf.m_blend, BlendPixSrcOver3);
    EXPECT_EQ(pf.m_const_alpha, 255);
    EXPECT_TRUE(pf.m_alpha_in_colour);
    EXPECT_EQ(pf.m_paint_mode, 2);
    EXPECT_EQ(pf.m_spot_count, -1);
    EXPECT_EQ(pf.m_element, -1);
    EXPECT_GE(pf.m_byte_stack.capacity(), 50u);
    EXPECT_GE(pf.m_pointer_stack.capacity(), 50u);
    EXPECT_GE(pf.m_plane_stack.capacity(), 10u);
    EXPECT_THROW(pf.SetLayout(0), kzr::Common::Exception);
    EXPECT_THROW(pf.SetLayout(33), kzr::Common::Exception);
    pf.SetLayout(32);
    EXPECT_EQ(pf.m_pix_width, 33u);
    EXPECT_EQ(pf.m_blend, BlendPixSrcOver);

    std::vector<UInt8> bytes(64);
    RenderingBuffer thin(bytes.data(), 4, 2, 8);  // 4 pixels of 4 bytes need 16
    PixFmt four(nullptr, e_blend_normal, 3);
    EXPECT_THROW(four.Attach(&thin), kzr::Common::Exception);
    RenderingBuffer zero(bytes.data(), 0, 2, 0);
    EXPECT_THROW(four.Attach(&zero), kzr::Common::Exception);
    RenderingBuffer ok(bytes.data(), 4, 2, 16);
    PixFmt cmyk(&ok, e_blend_normal, 3);
    EXPECT_EQ(cmyk.m_rbuf, &ok);
}

// The save stack restores what it saved in reverse order; a copy of the
// pixel format shares the buffers and copies the stacks.
TEST(PixFmtState, PushAndPopRestoreTheSavedSettings)
{
    PixFmtTestPage page(2, 2, 3);
    PixFmt& pf = page.pf;
    UInt8 k1, g1, s1, sh1, m1, f1;
    Int32 o1;
    PlaneList list1;
    pf.m_knockout = &k1;
    pf.m_group_alpha = &g1;
    pf.m_second_alpha = &s1;
    pf.m_shape = &sh1;
    pf.m_mask = &m1;
    pf.m_owner = &o1;
    pf.m_result_flags = &f1;
    pf.m_planes = &list1;
    pf.m_const_alpha = 77;
    pf.m_alpha_in_colour = false;
    pf.m_pre_apply = true;
    pf.m_overprint_suppressed = true;
    pf.m_clamp = true;
    pf.m_mask_outside = 12;
    pf.PushState();
    EXPECT_EQ(pf.m_byte_stack.size(), 8u);
    EXPECT_EQ(pf.m_pointer_stack.size(), 7u);
    EXPECT_EQ(pf.m_plane_stack.size(), 1u);
    EXPECT_EQ(pf.m_pos_ptr, nullptr);
    const std::vector<UInt8> bytes = {3, 4, 77, 0, 1, 1, 1, 12};
    EXPECT_EQ(pf.m_byte_stack, bytes);

    PixFmt copy(pf);
    EXPECT_EQ(copy.m_byte_stack, pf.m_byte_stack);
    EXPECT_EQ(copy.m_knockout, &k1);
    EXPECT_EQ(copy.m_rbuf, pf.m_rbuf);

    pf.SetLayout(4);
    pf.m_knockout = pf.m_group_alpha = pf.m_second_alpha = pf.m_shape = nullptr;
    pf.m_mask = nullptr;
    pf.m_owner = nullptr;
    pf.m_result_flags = nullptr;
    pf.m_planes = nullptr;
    pf.m_const_alpha = 255;
    pf.m_alpha_in_colour = true;
    pf.m_pre_apply = pf.m_overprint_suppressed = pf.m_clamp = false;
    pf.m_mask_outside = 0;
    Int32 x, y;
    pf.PixelPosition(page.At(1, 1), x, y);
    pf.PopState();
    EXPECT_EQ(pf.m_num_channels, 3u);
    EXPECT_EQ(pf.m_pix_width, 4u);
    EXPECT_EQ(pf.m_const_alpha, 77);
    EXPECT_FALSE(pf.m_alpha_in_colour);
    EXPECT_TRUE(pf.m_pre_apply);
    EXPECT_TRUE(pf.m_overprint_suppressed);
    EXPECT_TRUE(pf.m_clamp);
    EXPECT_EQ(pf.m_mask_outside, 12);
    EXPECT_EQ(pf.m_knockout, &k1);
    EXPECT_EQ(pf.m_group_alpha, &g1);
    EXPECT_EQ(pf.m_second_alpha, &s1);
    EXPECT_EQ(pf.m_shape, &sh1);
    EXPECT_EQ(pf.m_mask, &m1);
    EXPECT_EQ(pf.m_owner, &o1);
    EXPECT_EQ(pf.m_result_flags, &f1);
    EXPECT_EQ(pf.m_planes, &list1);
    EXPECT_EQ(pf.m_pos_ptr, nullptr);
    EXPECT_TRUE(pf.m_byte_stack.empty());

    pf.m_const_alpha = 5;
    pf.PopState();  // nothing saved
    EXPECT_EQ(pf.m_const_alpha, 5);
}

TEST(PixFmtState, ScopedStateRestoresOnceAndOnlyWhatItPushed)
{
    PixFmt pf;
    pf.m_const_alpha = 10;
    {
        ScopedPixFmtState saved(pf);
        EXPECT_TRUE(saved.IsArmed());
        pf.m_const_alpha = 20;
        pf.PopState(saved);
        EXPECT_EQ(pf.m_const_alpha, 10);
        EXPECT_FALSE(saved.IsArmed());
        pf.m_const_alpha = 30;
    }
    EXPECT_EQ(pf.m_const_alpha, 30) << "a disarmed holder pops nothing";
    {
        ScopedPixFmtState never;
        pf.PopState(never);
        EXPECT_EQ(pf.m_const_alpha, 30);
        ScopedPixFmtState saved(pf);
        pf.m_const_alpha = 40;
    }
    EXPECT_EQ(pf.m_const_alpha, 30);
    EXPECT_TRUE(pf.m_byte_stack.empty());
}

TEST(PixFmtCopy, OwnsItsVectorsAndSharesTheBuffers)
{
    // Per-worker renderers work on copies: a copy's colorant mapping and
    // save stacks are its own, its buffers and planes the page's.
    PixFmtTestPage page(4, 2, 4);
    PixFmt& pf = page.pf;
    PlaneList planes;
    UInt8 knockout = 0;
    pf.m_planes = &planes;
    pf.m_knockout = &knockout;
    pf.m_const_alpha = 90;
    pf.m_cm_planes = {nullptr, &knockout};
    pf.m_cm_offsets = {0, -1};
    pf.m_cm_modes = {1, 2};
    pf.m_cm_covered = {3, 4};
    pf.m_cm_source = {1, 0};
    pf.PushState();

    auto copy = std::make_unique<PixFmt>(pf);
    EXPECT_EQ(copy->m_rbuf, pf.m_rbuf);
    EXPECT_EQ(copy->m_planes, &planes);
    EXPECT_EQ(copy->m_knockout, &knockout);
    EXPECT_EQ(copy->m_blend, pf.m_blend);
    EXPECT_EQ(copy->m_const_alpha, 90);
    EXPECT_EQ(copy->m_cm_offsets, pf.m_cm_offsets);
    EXPECT_NE(copy->m_cm_offsets.data(), pf.m_cm_offsets.data());
    EXPECT_NE(copy->m_byte_stack.data(), pf.m_byte_stack.data());

    copy->m_cm_modes[0] = 0;
    copy->m_cm_covered.push_back(9);
    copy->m_cm_source.clear();
    copy->PopState();
    copy->m_const_alpha = 10;
    EXPECT_EQ(pf.m_cm_modes, (std::vector<Int32>{1, 2}));
    EXPECT_EQ(pf.m_cm_covered, (std::vector<Int32>{3, 4}));
    EXPECT_EQ(pf.m_cm_source, (std::vector<Int32>{1, 0}));
    EXPECT_EQ(pf.m_byte_stack.size(), 8u);
    EXPECT_EQ(pf.m_const_alpha, 90);
    copy.reset();  // the original's vectors outlive the copy
    pf.PopState();
    EXPECT_EQ(pf.m_cm_offsets, (std::vector<Int32>{0, -1}));

    PixFmt assigned;
    assigned = pf;
    EXPECT_EQ(assigned.m_cm_source, pf.m_cm_source);
    EXPECT_NE(assigned.m_cm_source.data(), pf.m_cm_source.data());
}

TEST(PixFmtKnockOutPlanes, ActivePlanesLoseTheSourceAlpha)
{
    struct Case { UInt8 value; UInt8 alpha; UInt8 want; };
    const Case cases[] = {
        {200, 128, 100}, {200, 255, 0}, {0, 128, 0}, {0, 255, 0}, {255, 0, 255}, {255, 1, 254}, {1, 254, 0}, {90, 0, 90},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(3, 1, 3);
        PlaneList planes;
        SeparationPlane* a = planes.Append(std::make_unique<SeparationPlane>());
        a->Resize(3, 1);
        a->data = {7, c.value, 9};
        planes.Append(std::make_unique<SeparationPlane>());  // no pixels: skipped
        page.pf.m_planes = &planes;
        page.pf.KnockOutPlanes(1, c.alpha);
        EXPECT_EQ(a->data[1], c.want) << int(c.value) << " " << int(c.alpha);
        EXPECT_EQ(a->data[0], 7);
        EXPECT_EQ(a->data[2], 9);
        page.pf.KnockOutPlanes(3, 255);  // past the plane: nothing
        EXPECT_EQ(a->data[2], 9);
    }
}

// Every way the pixel format and the solid scanline paint write a run marks
// the run's row and columns in the buffer's record first: whatever pixel
// changed lies within its row's record, in fast copy mode and without.
TEST(RowInkRecord, RecordHoldsEveryPixelTheRunsWrite)
{
    constexpr Int32 kW = 300, kH = 10;
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast);
        PixFmtTestPage page(kW, kH, 3);
        RowInk ink;
        ink.Reset(kW, kH);
        page.rbuf.ink = &ink;
        page.pf.UpdateFastRowMode(fast);
        const NColor opaque = MakeColour(3, 200, 255);
        const NColor half = MakeColour(3, 60, 128);
        std::vector<NColor> colours(40, half);
        std::vector<UInt8> records(40 * 4, 90);
        std::vector<UInt8> covers(40, 170);
        page.pf.BlendHLine(3, 0, 5, &opaque, 255);
        page.pf.BlendHLine(250, 1, 7, &half, 200);
        page.pf.BlendSpan(100, 2, 40, colours.data(), 1, covers.data(), 0);
        page.pf.BlendPlainSpan(70, 3, 30, colours.data(), nullptr, 255);
        page.pf.BlendPlainRun(130, 4, 20, opaque.Data(), covers.data(), 0);
        page.pf.BlendRecordSpan(200, 5, 40, records.data(), 4, 255);
        page.pf.BlendColorHSpan<4>(10, 6, 40, records.data(), 255);
        page.pf.CopyColorHSpan(260, 7, 40, records.data());
        // A solid and a cover run of a fill, through the scanline paint.
        RendererBase ren(page.pf);
        AggScanlineP8 sl;
        sl.reset(0, kW);
        sl.add_span(150, 60, 255);
        sl.add_cells(280, 3, covers.data());
        sl.finalize(8);
        AggRenderScanlineAASolid(sl, ren, opaque);
        for (Int32 y = 0; y < kH; ++y) {
            Int32 x0, x1;
            ink.RowSpan(y, x0, x1);
            bool any = false;
            for (Int32 x = 0; x < kW; ++x) {
                if (page.Pixel(x, y) == std::vector<UInt8>(4, 0)) continue;
                any = true;
                ASSERT_TRUE(x >= x0 && x < x1) << "row " << y << " column " << x;
            }
            EXPECT_EQ(any, y < 9) << "row " << y;
        }
        EXPECT_TRUE(ink.Usable() == false);  // nobody said the page was drawn
        ink.SetValid(true);
        EXPECT_TRUE(ink.Usable());
    }
}

// Marks from several threads at once all land; a run outside the buffer
// spoils the record; a reset starts it clean.
TEST(RowInkRecord, ConcurrentMarksOutsideRunsAndReset)
{
    RowInk ink;
    ink.Reset(1000, 8);
    std::vector<std::thread> threads;
    for (Int32 t = 0; t < 4; ++t) {
        threads.emplace_back([&ink, t] {
            for (Int32 i = 0; i < 2000; ++i) ink.Mark(i % 8, 100 * t + i % 50, 100 * t + i % 50 + 3);
        });
    }
    for (std::thread& t : threads) t.join();
    ink.SetValid(true);
    for (Int32 y = 0; y < 8; ++y) {
        Int32 x0, x1;
        ink.RowSpan(y, x0, x1);
        // The union of the four threads' runs: row y takes columns of its
        // parity from 0 .. 48 on, shifted by 100 per thread.
        EXPECT_LE(x0, y % 2);
        EXPECT_GE(x1, 300 + 48 + y % 2 + 3);
        EXPECT_LE(x1, 1000);
    }
    EXPECT_TRUE(ink.Usable());
    for (const auto& run : {std::make_pair(-1, 4), std::make_pair(998, 1001)}) {
        ink.Reset(1000, 8);
        ink.SetValid(true);
        ink.Mark(3, run.first, run.second);
        EXPECT_FALSE(ink.Usable()) << run.first;
    }
    ink.Reset(1000, 8);
    ink.SetValid(true);
    ink.Mark(8, 0, 1);
    EXPECT_FALSE(ink.Usable());
    ink.Reset(1000, 8);
    for (Int32 y = 0; y < 8; ++y) {
        Int32 x0, x1;
        ink.RowSpan(y, x0, x1);
        EXPECT_GE(x0, x1);
    }
    EXPECT_FALSE(ink.Usable());
}
