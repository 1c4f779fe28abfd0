// The pixel rules of separation-plane composition on rows of a few pixels,
// each expected byte worked by hand from the rule (div255 is the product
// over 255 rounded to the nearest).
#include "PDF/Render/PDFAGG/SeparationPlaneRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PDF/Content/GStateImpl.h"
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/RasterMath.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

namespace separation_plane_rules_test {

using namespace kzr;
using namespace kzr::PDF;

namespace {

// One-byte views over a vector of w x h bytes, rows stride apart (w when
// 0).
BitmapView ByteView(std::vector<UInt8>& v, UInt32 w, UInt32 h, Int32 stride = 0)
{
    BitmapView b;
    b.data = v.data();
    b.width = w;
    b.height = h;
    b.stride = stride != 0 ? stride : Int32(w);
    return b;
}

// w x h colour pixels of bpp bytes holding these alphas (the colour bytes
// are junk the rules must not read), rows padded by 3 bytes.
struct ColourPixels
{
    ColourPixels(const std::vector<UInt8>& alphas, UInt32 w, UInt32 bpp_) : bpp(bpp_)
    {
        const UInt32 h = UInt32(alphas.size()) / w;
        stride = w * bpp + 3;
        bytes.assign(size_t(stride) * h, 0xC3);
        for (UInt32 y = 0; y < h; ++y)
            for (UInt32 x = 0; x < w; ++x) bytes[size_t(y) * stride + x * bpp + bpp - 1] = alphas[y * w + x];
        view.data = bytes.data();
        view.width = w;
        view.height = h;
        view.stride = Int32(stride);
    }
    UInt32 bpp, stride;
    std::vector<UInt8> bytes;
    BitmapView view;
};

// A one-pixel-per-case row: every rule is per pixel, so a row of cases is a
// table of hand-worked results.
struct PixelCase
{
    UInt8 p, pa, f, e, m;
    UInt8 want;
};

}  // namespace

TEST(MaskRowSource, RowsInsideOutsideAndBesideTheMask)
{
    // A 3 x 2 mask at (2, 1) of a 6 x 4 area, fill 77; the mask vector has
    // exactly its bytes, so a read past it shows under the sanitiser.
    std::vector<UInt8> mask = {1, 2, 3, 4, 5, 6};
    BitmapView mv = ByteView(mask, 3, 2);
    MaskRowSource src(&mv, 6, 4, 2, 1, 77);
    ASSERT_TRUE(src.IsPresent());
    auto row = [&](UInt32 j) { const UInt8* r = src.GetRow(j); return std::vector<UInt8>(r, r + 6); };
    EXPECT_EQ(row(0), (std::vector<UInt8>{77, 77, 77, 77, 77, 77}));
    EXPECT_EQ(row(1), (std::vector<UInt8>{77, 77, 1, 2, 3, 77}));
    EXPECT_EQ(row(1), (std::vector<UInt8>{77, 77, 1, 2, 3, 77}));  // the same row again
    EXPECT_EQ(row(2), (std::vector<UInt8>{77, 77, 4, 5, 6, 77}));
    EXPECT_EQ(row(3), (std::vector<UInt8>{77, 77, 77, 77, 77, 77}));
    EXPECT_EQ(row(0), (std::vector<UInt8>{77, 77, 77, 77, 77, 77}));

    // Mask origin left of the area and ending inside it: copied then filled.
    MaskRowSource left(&mv, 4, 2, -1, 0, 9);
    const UInt8* r = left.GetRow(1);
    EXPECT_EQ(std::vector<UInt8>(r, r + 4), (std::vector<UInt8>{5, 6, 9, 9}));
    // Mask origin right past the area: fill only.
    MaskRowSource far(&mv, 2, 2, 5, 0, 8);
    r = far.GetRow(0);
    EXPECT_EQ(std::vector<UInt8>(r, r + 2), (std::vector<UInt8>{8, 8}));

    // The area inside the mask: the mask's own rows, from column -mx.
    MaskRowSource inside(&mv, 2, 1, -1, -1, 0);
    EXPECT_EQ(inside.GetRow(0), mask.data() + 3 + 1);
    // A stride wider than the mask's width.
    std::vector<UInt8> padded = {1, 2, 0xEE, 3, 4, 0xEE};
    BitmapView pv = ByteView(padded, 2, 2, 3);
    MaskRowSource wide(&pv, 3, 2, 0, 0, 50);
    r = wide.GetRow(1);
    EXPECT_EQ(std::vector<UInt8>(r, r + 3), (std::vector<UInt8>{3, 4, 50}));

    // No mask, or one of no bytes, is absent.
    EXPECT_FALSE(MaskRowSource(nullptr, 4, 4, 0, 0, 255).IsPresent());
    BitmapView empty;
    empty.data = mask.data();
    empty.width = 3;
    empty.height = 0;
    EXPECT_FALSE(MaskRowSource(&empty, 4, 4, 0, 0, 255).IsPresent());
    empty.height = 2;
    empty.stride = 0;
    EXPECT_FALSE(MaskRowSource(&empty, 4, 4, 0, 0, 255).IsPresent());
}

TEST(SeparationPlaneRules, ConstantAlphaRoundsHalvesToEven)
{
    EXPECT_EQ(Rast::OpacityByte(1.0), 255);
    EXPECT_EQ(Rast::OpacityByte(0.5), 128);  // 127.5
    EXPECT_EQ(Rast::OpacityByte(0.3), 76);   // 76.5
    EXPECT_EQ(Rast::OpacityByte(0.0), 0);
    EXPECT_EQ(Rast::OpacityByte(1.5), 255);  // taken into 0 .. 1
    EXPECT_EQ(Rast::OpacityByte(-0.2), 0);
}

TEST(SeparationPlaneRules, InitGivesNoColorantAtTheParentAlpha)
{
    const std::vector<PixelCase> cases = {
        {0, 255, 9, 0, 0, 0},     // opaque parent: 255 - 255 stays 0
        {0, 100, 5, 0, 0, 155},   // 255 - pa
        {0, 1, 255, 0, 0, 254},
        {40, 100, 5, 0, 0, 40},   // a colorant already there
        {0, 100, 0, 0, 0, 0},     // the group painted nothing here
        {0, 0, 200, 0, 0, 0},     // nothing under the group
    };
    for (UInt32 bpp : {4u, 5u}) {
        const UInt32 w = UInt32(cases.size());
        std::vector<UInt8> plane, shape, alphas;
        for (const PixelCase& c : cases) plane.push_back(c.p), shape.push_back(c.f), alphas.push_back(c.pa);
        ColourPixels parent(alphas, w, bpp);
        InitPlane(ByteView(plane, w, 1), parent.view, ByteView(shape, w, 1), bpp);
        for (UInt32 i = 0; i < w; ++i) EXPECT_EQ(int(plane[i]), int(cases[i].want)) << "case " << i << " bpp " << bpp;
    }
}

TEST(SeparationPlaneRules, EraseRemovesTheColorantByTheEraseCoverage)
{
    // K = 200. c = div255(e K): e 128 -> 100; e 255 -> 200; with K = 255
    // and e = 255, c = 255 sets p to 0 (below).
    // p 50, c 100: 255 - (100 + div255(155 x 205) = 125) = 30.
    // p 50, c 200: 255 - (200 + div255(55 x 205) = 44) = 11.
    const std::vector<PixelCase> no_mask = {
        {50, 90, 0, 128, 0, 30}, {50, 255, 0, 255, 0, 11}, {0, 90, 0, 255, 0, 0},  // p = 0 kept
        {50, 0, 0, 255, 0, 50},                                                      // pa = 0 kept
        {50, 90, 0, 0, 0, 50},                                                       // c = 0
        {50, 90, 0, 1, 0, 50},  // c = div255(200) = 1: 255 - (1 + div255(254 x 205) = 204) = 50
    };
    // Under a soft mask c = div255(m div255(K e)): m 128, e 128: div255(128
    // x 100) = 50; p 50: 255 - (50 + div255(205 x 205) = 165) = 40. m 0: c 0.
    const std::vector<PixelCase> masked = {{50, 90, 0, 128, 128, 40}, {50, 90, 0, 255, 0, 50}, {50, 90, 0, 255, 255, 11}};
    for (bool with_mask : {false, true}) {
        const auto& cases = with_mask ? masked : no_mask;
        const UInt32 w = UInt32(cases.size());
        std::vector<UInt8> plane, erase, alphas, mask, shape(w, 0);
        for (const PixelCase& c : cases)
            plane.push_back(c.p), erase.push_back(c.e), alphas.push_back(c.pa), mask.push_back(c.m);
        ColourPixels parent(alphas, w, 5);
        BitmapView mv = ByteView(mask, w, 1);
        MaskRowSource src(with_mask ? &mv : nullptr, w, 1, 0, 0, 200);
        ErasePlane(ByteView(plane, w, 1), parent.view, ByteView(erase, w, 1), ByteView(shape, w, 1), src, 200, 5);
        for (UInt32 i = 0; i < w; ++i) EXPECT_EQ(int(plane[i]), int(cases[i].want)) << "case " << i << " mask " << with_mask;
    }
    // K = 255 and full erase coverage: no colorant left.
    std::vector<UInt8> plane = {77, 200}, erase = {255, 255}, shape(2);
    ColourPixels parent({10, 255}, 2, 4);
    MaskRowSource none(nullptr, 2, 1, 0, 0, 255);
    ErasePlane(ByteView(plane, 2, 1), parent.view, ByteView(erase, 2, 1), ByteView(shape, 2, 1), none, 255, 4);
    EXPECT_EQ(plane, (std::vector<UInt8>{0, 0}));
}

TEST(SeparationPlaneRules, ConversionToTheParentAlpha)
{
    // K = 128 (opacity 0.5), p 100, ga 200: S = div255(128 x 200) = 100;
    // ga > 155, so V = div255(128 x 155) = 78. pa 0: 177; pa 60: 255 -
    // (78 + div255(60 x 155) = 36) = 141. ga 100 <= 155: V = S =
    // div255(128 x 100) = 50, pa 60: 255 - (50 + div255(60 x 205) = 48) = 157.
    struct Case { UInt8 p, ga, pa, want; };
    const Case cases[] = {{100, 200, 0, 177}, {100, 200, 60, 141}, {100, 100, 60, 157}, {0, 200, 60, 0}};
    for (UInt32 bpp : {4u, 5u}) {
        SeparationPlane plane;
        plane.Resize(4, 1);
        std::vector<UInt8> ga, pa;
        for (UInt32 i = 0; i < 4; ++i) plane.data[i] = cases[i].p, ga.push_back(cases[i].ga), pa.push_back(cases[i].pa);
        ColourPixels group(ga, 4, bpp), parent(pa, 4, bpp);
        plane.ApplyGroupAlpha(group.view, parent.view, 0.5, bpp);
        for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(int(plane.data[i]), int(cases[i].want)) << i << " bpp " << bpp;
        // With a soft mask the same through F = div255(m K): m 128, K 255.
        for (const Case& c : cases) EXPECT_EQ(int(PlaneMergePixel(255, c.p, 128, c.ga, c.pa)), int(c.want));

        // K = 255 without a mask leaves every byte, also where 0 < pa and
        // ga < 255.
        SeparationPlane same;
        same.Resize(4, 1);
        for (UInt32 i = 0; i < 4; ++i) same.data[i] = cases[i].p;
        const std::vector<UInt8> before = same.data;
        same.ApplyGroupAlpha(group.view, parent.view, 1.0, bpp);
        EXPECT_EQ(same.data, before);
    }
    // Under a mask pa = 0 gives 255 - V, the group's value by mask and K
    // alone: m 255, K 255, p 100, ga 255: V = div255(255 x 155) = 155.
    EXPECT_EQ(PlaneMergePixel(255, 100, 255, 255, 0), 100);
    EXPECT_EQ(PlaneMergePixel(255, 100, 0, 255, 0), 255);  // nothing of the group
}

namespace {

// One row of matched-blend cases: d parent plane, s group plane, f shape,
// pa parent alpha, m mask.
struct BlendCase
{
    UInt8 d, s, f, pa, m;
    UInt8 want;
};

std::vector<UInt8> BlendRow(const std::vector<BlendCase>& cases, UInt8 k, UInt8 kind, bool with_mask, UInt32 bpp)
{
    const UInt32 w = UInt32(cases.size());
    std::vector<UInt8> d, s, f, pa, m;
    for (const BlendCase& c : cases) d.push_back(c.d), s.push_back(c.s), f.push_back(c.f), pa.push_back(c.pa), m.push_back(c.m);
    ColourPixels parent(pa, w, bpp);
    BitmapView mv = ByteView(m, w, 1);
    MaskRowSource src(with_mask ? &mv : nullptr, w, 1, 0, 0, k);
    BlendPlaneRows(ByteView(d, w, 1), ByteView(s, w, 1), parent.view, ByteView(f, w, 1), src, k, kind, bpp);
    return d;
}

void ExpectRow(const std::vector<BlendCase>& cases, const std::vector<UInt8>& got, const char* what)
{
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(int(got[i]), int(cases[i].want)) << what << " case " << i;
}

}  // namespace

TEST(SeparationPlaneRules, MatchedBlendNormalWithPlanesAtFullAlpha)
{
    // Kind 32, K 255, no mask.
    const std::vector<BlendCase> cases = {
        {10, 60, 255, 100, 0, 255},  // f 255, 0 < pa < 255: 255 whatever s and d
        {200, 0, 255, 254, 0, 255},
        {90, 70, 0, 0, 0, 0},        // pa 0, f 0
        {90, 70, 3, 0, 0, 70},       // pa 0, f != 0: s
        {90, 70, 120, 120, 0, 70},   // pa = f: s
        // s 200, f 100, d 50, pa 180: X = 200 - div255(155 x 50) = 170,
        // d = 50 + div255(100 x 170) = 117.
        {50, 200, 100, 180, 0, 117},
        // X = 20 - div255(55 x 240) = -32, raised to f = 200:
        // d = min(240 + div255(200 x 200), 255) = 255.
        {240, 20, 200, 100, 0, 255},
    };
    for (UInt32 bpp : {4u, 5u}) ExpectRow(cases, BlendRow(cases, 255, e_blend_separation_normal, false, bpp), "kind 32");
}

TEST(SeparationPlaneRules, MatchedBlendNormalWithPlanesUnderAlphaOrMask)
{
    // Kind 32, K 128: H 128. f 200, s 100, d 150, pa 90: G = 100,
    // M = div255(128 x 155) = 78, d = 255 - (78 + div255(105 x 155) = 64) = 113.
    const std::vector<BlendCase> cases = {
        {150, 100, 200, 90, 0, 113},
        {150, 100, 200, 0, 0, 177},  // pa 0: 255 - M
        {255, 200, 200, 90, 0, 255}, // f = s and d = 255: left
        {150, 100, 0, 90, 0, 150},   // G = 0: left
        // f 1: G = div255(128) = 1, M = 1, d = 255 - (1 + div255(105 x
        // 254) = 105) = 149.
        {150, 100, 1, 90, 0, 149},
    };
    const std::vector<BlendCase>& k128 = cases;
    ExpectRow(k128, BlendRow(k128, 128, e_blend_separation_normal, false, 5), "kind 32, K 128");
    // The same through a mask of 128 at K 255: H = div255(128 x 255) = 128.
    std::vector<BlendCase> masked(k128);
    for (BlendCase& c : masked) c.m = 128;
    ExpectRow(masked, BlendRow(masked, 255, e_blend_separation_normal, true, 4), "kind 32, mask 128");
}

TEST(SeparationPlaneRules, MatchedBlendThroughTheBlendFunction)
{
    // Kind 3 (source over): with pa 255 the source alpha is H = 255 even
    // where f < 255, so d takes s: f 100, s 55, d 30 -> 55.
    // pa 0: d = 255 - div255((255 - s) H) = s at H 255.
    // f 0: G 0, left.
    // pa 128, f 200, s 100, d 60: G 200, src = 155 - T, T = div255(55 x
    // 195) = 42: source (113, 200) over (195, 128): 113 + div255(195 x 55)
    // = 155; d = 100.
    const std::vector<BlendCase> normal = {
        {30, 55, 100, 255, 0, 55}, {30, 55, 100, 0, 0, 55}, {30, 55, 0, 128, 0, 30}, {60, 100, 200, 128, 0, 100}};
    ExpectRow(normal, BlendRow(normal, 255, e_blend_normal, false, 5), "kind 3");
    // Multiply, the same last pixel: D(195 x 55 + 113 x (195 + 127)) =
    // D(47111) = 185, d = 70. With pa 255: dest (195, 255), source (155,
    // 255): D(155 x 195) = 119, d = 136.
    const std::vector<BlendCase> multiply = {{60, 100, 200, 128, 0, 70}, {60, 100, 200, 255, 0, 136}};
    ExpectRow(multiply, BlendRow(multiply, 255, e_blend_multiply, false, 4), "multiply");
    // Under a mask of 128 (H 128) with pa 0: 255 - div255(155 x 128) = 177.
    const std::vector<BlendCase> masked = {{60, 100, 200, 0, 128, 177}};
    ExpectRow(masked, BlendRow(masked, 255, e_blend_multiply, true, 4), "multiply, mask");
}

TEST(SeparationPlaneRules, BlendMatchedPlaneCoversTheGroupInsideTheParent)
{
    GStateImpl gs;
    gs.SetFillAlpha(1.0);
    // Parent plane 4 x 3 of 10s, parent alpha 0 everywhere (pa 0: d = s
    // where f != 0 under kind 32), group plane 2 x 2 of 1, 2, 3, 4.
    auto run = [&](Int32 ox, Int32 oy) {
        SeparationPlane parent, group;
        parent.Resize(4, 3);
        std::fill(parent.data.begin(), parent.data.end(), UInt8(10));
        group.Resize(2, 2);
        group.data = {1, 2, 3, 4};
        std::vector<UInt8> shape = {255, 255, 255, 255};
        ColourPixels parent_window(std::vector<UInt8>(16, 0), 4, 5);
        ColourPixels group_bitmap(std::vector<UInt8>(4, 255), 2, 5);
        MaskRowSource none(nullptr, 2, 2, 0, 0, 255);
        BlendMatchedPlane(parent, group, ox, oy, parent_window.view, group_bitmap.view, ByteView(shape, 2, 2), none,
                          e_blend_separation_normal, gs, 5);
        return parent.data;
    };
    EXPECT_EQ(run(1, 1), (std::vector<UInt8>{10, 10, 10, 10, 10, 1, 2, 10, 10, 3, 4, 10}));
    // Partly right of and below the parent: only the pixels inside.
    EXPECT_EQ(run(3, 2), (std::vector<UInt8>{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 1}));
    // Partly left of and above it: the group's lower right pixel lands at
    // the parent's corner.
    EXPECT_EQ(run(-1, -1), (std::vector<UInt8>{4, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}));
    EXPECT_EQ(run(4, 0), (std::vector<UInt8>(12, 10)));

    // A plane without pixels on either side: nothing happens.
    SeparationPlane parent, group;
    parent.Resize(2, 1);
    parent.data = {7, 8};
    std::vector<UInt8> shape = {255, 255};
    ColourPixels pw(std::vector<UInt8>(2, 0), 2, 4);
    MaskRowSource none(nullptr, 2, 1, 0, 0, 255);
    BlendMatchedPlane(parent, group, 0, 0, pw.view, pw.view, ByteView(shape, 2, 1), none, e_blend_separation_normal,
                      gs, 4);
    EXPECT_EQ(parent.data, (std::vector<UInt8>{7, 8}));

    // The fill alpha gives K: 0.5 -> 128 -> the rule with a constant alpha.
    gs.SetFillAlpha(0.5);
    SeparationPlane p2, g2;
    p2.Resize(1, 1);
    p2.data = {150};
    g2.Resize(1, 1);
    g2.data = {100};
    std::vector<UInt8> f2 = {200};
    ColourPixels pw2({90}, 1, 5);
    MaskRowSource none2(nullptr, 1, 1, 0, 0, 128);
    BlendMatchedPlane(p2, g2, 0, 0, pw2.view, pw2.view, ByteView(f2, 1, 1), none2, e_blend_separation_normal, gs, 5);
    EXPECT_EQ(p2.data[0], 113);
}

}  // namespace separation_plane_rules_test
