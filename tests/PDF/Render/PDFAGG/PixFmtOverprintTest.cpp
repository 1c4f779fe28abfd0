// Spot-colour and overprint painting of the pixel format: the inverted
// tints of spot mode, the stores into empty and painted pixels by painting
// mode, the colorant mapping built from colour spaces, and the set-up
// operations that choose the blend kind, the overprint mode and the spot
// colorant count.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Content/GState.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"
#include "PDF/Render/PDFAGG/SeparationPlane.h"

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::testing::ColorSpaceDoc;
using kzr::PDF::testing::MakeColour;
using kzr::PDF::testing::PixFmtTestPage;
using kzr::PDF::testing::RefMul;
using kzr::PDF::testing::RefUnion;

namespace {

unsigned OverprintSat(unsigned v) { return v > 255 ? 255 : v; }

// A plane list of spot planes named as given, each covering a w x h page
// and filled with its byte.
struct OverprintPlanes
{
    OverprintPlanes(UInt32 w, UInt32 h, std::initializer_list<std::pair<const char*, UInt8>> planes)
    {
        for (const auto& [name, fill] : planes) {
            auto p = std::make_unique<SeparationPlane>();
            p->name = name;
            p->is_all = p->name == "All";
            p->Resize(w, h);
            std::fill(p->data.begin(), p->data.end(), fill);
            list.Append(std::move(p));
        }
    }
    UInt8& Byte(UInt32 plane, size_t idx) { return list.At(plane)->data[idx]; }
    PlaneList list;
};

const char* const kOverprintTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";

}  // namespace

// Spot mode: the k tints are inverted (a tint of 0 becomes 255), the alpha
// is byte k of the colour, and an empty pixel takes the alpha as its
// colour while the planes take the tints.
TEST(PixFmtSpot, EmptyPixelStoresTheAlphaAndTheTintsGoToThePlanes)
{
    struct Case { UInt8 tint0, tint1, alpha; };
    const Case cases[] = {
        {0, 200, 255},   // alpha 255: the planes take the tints
        {200, 0, 128},   // a tint of 0 is inverted to 255: the plane gets 255 - 128
        {55, 127, 128},  // inverted 200 at alpha 128: 255 - 128; inverted 128: unchanged
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(2, 1, 3);
        OverprintPlanes planes(2, 1, {{"SpotA", 0}, {"SpotB", 0}});
        PixFmt& pf = page.pf;
        pf.m_planes = &planes.list;
        pf.m_paint_mode = PixFmt::e_paint_spot;
        pf.m_spot_count = 2;
        pf.m_cm_planes = {planes.list.At(0)->data.data(), planes.list.At(1)->data.data()};
        pf.m_cm_offsets = {-1, -1};
        pf.m_cm_modes = {0, 0};
        pf.m_cm_covered = {1, 1};
        pf.m_cm_source = {0, 1};
        NColor col = MakeColour({c.tint0, c.tint1, c.alpha, 17});  // byte 3 is not the alpha here
        pf.BlendPixel(page.At(1, 0), &col, 255);
        EXPECT_EQ(pf.m_inverted[0], 255 - c.tint0);
        EXPECT_EQ(pf.m_inverted[1], 255 - c.tint1);
        EXPECT_EQ(pf.m_inverted[2], c.alpha);
        EXPECT_EQ(page.Pixel(1, 0), (std::vector<UInt8>{c.alpha, c.alpha, c.alpha, c.alpha}));
        auto stored = [&](UInt8 tint) -> unsigned {
            const unsigned inv = 255 - tint;
            if (c.alpha == 255) return 255 - inv;
            return c.alpha == inv ? 0 : 255 - std::min<unsigned>(c.alpha, inv);
        };
        EXPECT_EQ(planes.Byte(0, 1), stored(c.tint0)) << int(c.tint0) << " at alpha " << int(c.alpha);
        EXPECT_EQ(planes.Byte(1, 1), stored(c.tint1)) << int(c.tint1) << " at alpha " << int(c.alpha);
        EXPECT_EQ(planes.Byte(0, 0), 0);
        if (c.tint0 == 55) {
            EXPECT_EQ(planes.Byte(0, 1), 127);
        }
    }
}

// Nothing is painted in spot mode for a colour of alpha 0 (byte k) or while
// no colorant is mapped.
TEST(PixFmtSpot, TransparentOrUnmappedColourPaintsNothing)
{
    for (bool unmapped : {false, true}) {
        PixFmtTestPage page(1, 1, 3);
        std::vector<UInt8> group = page.Plane();
        page.pf.m_group_alpha = group.data();
        page.pf.m_paint_mode = PixFmt::e_paint_spot;
        page.pf.m_spot_count = 1;
        page.pf.m_no_colorant_mapping = unmapped;
        const NColor col = MakeColour({100, UInt8(unmapped ? 255 : 0), 255, 255});
        page.pf.BlendPixel(page.At(0, 0), &col, 255);
        EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{0, 0, 0, 0}));
        EXPECT_EQ(group[0], 0);
    }
}

// The empty-pixel store by painting mode.
TEST(PixFmtOverprint, CopyOverprintByPaintingMode)
{
    struct Case { Int32 mode; bool separate_alpha; std::vector<UInt8> want; };
    const std::vector<UInt8> colour = {255, 0, 90, 255, 200};
    const Case cases[] = {
        {2, false, colour},
        {4, false, colour},
        {16, false, colour},
        {8, false, colour},
        {8, true, {200, 0, 90, 200, 200}},  // channels of 255 take the alpha
        {3, false, {1, 1, 1, 1, 0}},        // no such mode: nothing
        {0, false, {1, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(1, 1, 4);
        page.SetPixel(0, 0, {1, 1, 1, 1, 0});
        page.pf.m_paint_mode = c.mode;
        page.pf.m_separate_alpha = c.separate_alpha;
        page.pf.CopyOverprint(page.At(0, 0), colour.data());
        EXPECT_EQ(page.Pixel(0, 0), c.want) << "mode " << c.mode;
    }
}

// Mode 1 on a 5-byte pixel: a colorant mapped to a process channel stores
// its inverted tint there; the other channels take the alpha.
TEST(PixFmtOverprint, SpotStoreIntoProcessChannels)
{
    PixFmtTestPage page(1, 1, 4);
    OverprintPlanes planes(1, 1, {{"Spot", 0}});
    PixFmt& pf = page.pf;
    pf.m_paint_mode = PixFmt::e_paint_spot;
    pf.m_spot_count = 2;
    pf.m_cm_planes = {nullptr, nullptr, planes.list.At(0)->data.data()};
    pf.m_cm_offsets = {0, 2, -1};
    pf.m_cm_modes = {0, 0, 0};
    pf.m_cm_covered = {0, 1, 1};
    pf.m_cm_source = {1, 2};
    const std::vector<UInt8> inverted = {55, 200, 255};  // inverted tints, alpha 255
    pf.CopyOverprint(page.At(0, 0), inverted.data());
    EXPECT_EQ(page.Pixel(0, 0), (std::vector<UInt8>{255, 255, 55, 255, 255}));
    EXPECT_EQ(planes.Byte(0, 0), 55);
}

// The source-over step by painting mode and kind.
TEST(PixFmtOverprint, CompositeOverByModeAndKind)
{
    const std::vector<UInt8> back = {100, 255, 30, 0, 180};
    const std::vector<UInt8> src = {150, 40, 150, 0, 150};
    auto over = [&](size_t k) { return OverprintSat(RefMul(back[k], 105) + src[k]); };
    struct Case { const char* what; Int32 mode; bool separate_alpha; std::vector<UInt8> want; };
    const unsigned e = RefMul(255 - 180, 150);
    const Case cases[] = {
        {"normal", 16, false, {UInt8(over(0)), UInt8(over(1)), UInt8(over(2)), UInt8(over(3)), 180}},
        {"overprint mode 1: no-ink channels add the uncovered part", 8, true,
         {UInt8(OverprintSat(e + back[0])), UInt8(over(1)), UInt8(OverprintSat(e + back[2])), UInt8(over(3)), 180}},
        {"overprint mode 0", 8, false, {UInt8(over(0)), UInt8(over(1)), UInt8(over(2)), UInt8(over(3)), 180}},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(1, 1, 4);
        page.SetPixel(0, 0, back);
        page.pf.m_paint_mode = c.mode;
        page.pf.m_separate_alpha = c.separate_alpha;
        page.pf.CompositeOver(page.At(0, 0), src.data());
        EXPECT_EQ(page.Pixel(0, 0), c.want) << c.what;
    }
    // An opaque backdrop keeps its ink where the source has none.
    PixFmtTestPage opaque(1, 1, 4);
    opaque.SetPixel(0, 0, {100, 255, 30, 0, 255});
    opaque.pf.m_paint_mode = 8;
    opaque.pf.m_separate_alpha = true;
    opaque.pf.CompositeOver(opaque.At(0, 0), src.data());
    EXPECT_EQ(opaque.Pixel(0, 0), (std::vector<UInt8>{100, UInt8(OverprintSat(RefMul(255, 105) + 40)), 30,
                                                      UInt8(OverprintSat(RefMul(0, 105) + 0)), 255}));
    // Spot mode with Normal: the uncovered part of the alpha is added.
    PixFmtTestPage spot(1, 1, 3);
    spot.SetPixel(0, 0, {10, 20, 30, 40});
    spot.pf.m_paint_mode = PixFmt::e_paint_spot;
    spot.pf.m_spot_count = 1;
    const std::vector<UInt8> tint = {9, 200};
    spot.pf.CompositeOver(spot.At(0, 0), tint.data());
    const unsigned b = RefMul(255 - 40, 200);
    EXPECT_EQ(spot.Pixel(0, 0), (std::vector<UInt8>{UInt8(10 + b), UInt8(20 + b), UInt8(30 + b), 40}));
}

// Spot colour into a painted BGRA pixel: the colour channels gain the
// alpha, the painted plane takes the tint over its old value, and an
// unpainted plane takes the source alpha's absence of colorant.
TEST(PixFmtOverprint, SpotBlendIntoAPaintedPixel)
{
    PixFmtTestPage page(1, 1, 3);
    OverprintPlanes planes(1, 1, {{"SpotA", 90}, {"SpotB", 0}});
    PixFmt& pf = page.pf;
    pf.m_planes = &planes.list;
    pf.m_paint_mode = PixFmt::e_paint_spot;
    pf.m_spot_count = 1;
    pf.m_cm_planes = {planes.list.At(0)->data.data(), planes.list.At(1)->data.data()};
    pf.m_cm_offsets = {-1, -1};
    pf.m_cm_modes = {0, 0};
    pf.m_cm_covered = {1, 0};
    pf.m_cm_source = {0};
    page.SetPixel(0, 0, {40, 50, 60, 100});
    const NColor col = MakeColour({200, 150});  // tint 200, alpha 150
    pf.BlendPixel(page.At(0, 0), &col, 255);

    const unsigned R = 150, Q = 100, x0 = 55, A = RefUnion(R, Q);
    std::vector<UInt8> want = {40, 50, 60, UInt8(A)};
    for (int k = 0; k < 3; ++k) want[k] = UInt8(OverprintSat(want[k] + RefMul(255 - want[k], R)));
    EXPECT_EQ(page.Pixel(0, 0), want);
    const unsigned v0 = OverprintSat(RefMul(255 - R, 255 - 90) + x0);
    EXPECT_EQ(planes.Byte(0, 0), 255 - std::min(v0, A));
    const unsigned v1 = OverprintSat(RefMul(255 - R, Q) + R);
    EXPECT_EQ(planes.Byte(1, 0), 255 - std::min(v1, A));
}

// An "All" colorant is remembered and painted into the planes the colour
// does not paint; with the union flag and an opaque pixel the unpainted
// planes stay as they were.
TEST(PixFmtOverprint, RememberedColorantAndUnionFlag)
{
    for (bool union_flag : {false, true}) {
        for (bool with_all : {false, true}) {
            PixFmtTestPage page(1, 1, 3);
            OverprintPlanes planes(1, 1, {{"Spot", 0}, {"All", 0}, {"Other", 77}});
            PixFmt& pf = page.pf;
            pf.m_paint_mode = PixFmt::e_paint_spot;
            pf.m_spot_count = with_all ? 2 : 1;
            pf.m_union = union_flag;
            pf.m_cm_planes = {planes.list.At(0)->data.data(), planes.list.At(1)->data.data(),
                              planes.list.At(2)->data.data()};
            pf.m_cm_offsets = {-1, -1, -1};
            pf.m_cm_modes = {0, with_all ? 2 : 0, 0};
            pf.m_cm_covered = {1, with_all ? 1 : 0, 0};
            pf.m_cm_source = with_all ? std::vector<Int32>{0, 1} : std::vector<Int32>{0};
            page.SetPixel(0, 0, {255, 255, 255, 255});
            const NColor col = with_all ? MakeColour({100, 60, 255}) : MakeColour({100, 255});
            pf.BlendPixel(page.At(0, 0), &col, 255);
            const std::string what = std::string(union_flag ? "union" : "no union") + (with_all ? ", All" : "");
            const unsigned R = 255, A = 255, base = 255 - 77;
            unsigned other;
            if (with_all)
                other = 255 - std::min(OverprintSat(RefMul(255 - R, base) + (255 - 60)), A);
            else if (union_flag)
                other = 77;  // opaque pixel: unchanged
            else
                other = 255 - std::min(OverprintSat(RefMul(255 - R, base) + R), A);
            EXPECT_EQ(planes.Byte(2, 0), other) << what;
            EXPECT_EQ(planes.Byte(0, 0), 100) << what;
        }
    }
}

// Mode 1 on CMYK pixels: a spot colour mapped to cyan paints that channel,
// the other process channels are knocked out toward no ink.
TEST(PixFmtOverprint, SpotBlendIntoCmykChannels)
{
    PixFmtTestPage page(1, 1, 4);
    PixFmt& pf = page.pf;
    pf.m_paint_mode = PixFmt::e_paint_spot;
    pf.m_spot_count = 1;
    pf.m_cm_planes = {nullptr, nullptr, nullptr, nullptr};
    pf.m_cm_offsets = {0, 1, 2, 3};
    pf.m_cm_modes = {0, 0, 0, 0};
    pf.m_cm_covered = {1, 0, 0, 0};
    pf.m_cm_source = {0};
    const std::vector<UInt8> back = {200, 100, 50, 0, 200};
    page.SetPixel(0, 0, back);
    const NColor col = MakeColour({255, 128});  // full cyan at alpha 128
    pf.BlendPixel(page.At(0, 0), &col, 255);
    const unsigned R = 128, A = RefUnion(128, 200);
    std::vector<UInt8> want(5);
    want[0] = UInt8(std::min(A, OverprintSat(RefMul(255 - R, back[0]) + 0)));
    for (int k = 1; k < 4; ++k) want[k] = UInt8(std::min(A, OverprintSat(RefMul(255 - R, back[k]) + R)));
    want[4] = UInt8(A);
    EXPECT_EQ(page.Pixel(0, 0), want);
}

// Overprint painting other than spot mode: the spot planes of the extra
// plane list take the uncovered alpha, process planes are left; an opaque
// pixel painted Normal leaves them all.
TEST(PixFmtOverprint, OverprintBlendUpdatesTheSpotPlanes)
{
    for (UInt8 back_alpha : {UInt8(100), UInt8(255)}) {
        PixFmtTestPage page(1, 1, 4);
        OverprintPlanes planes(1, 1, {{"Spot", 0}, {"Spot2", 100}, {"Cyan", 50}});
        planes.list.At(2)->kind = 0;
        page.pf.m_planes = &planes.list;
        page.pf.m_overprint = true;
        page.pf.m_paint_mode = PixFmt::e_paint_overprint;
        page.SetPixel(0, 0, {10, 10, 10, 10, back_alpha});
        const NColor col = MakeColour({20, 20, 20, 20, 200});
        page.pf.BlendPixel(page.At(0, 0), &col, 255);
        const unsigned A = RefUnion(back_alpha, 200), add = RefMul(255 - back_alpha, 200);
        if (back_alpha == 255) {
            EXPECT_EQ(planes.Byte(0, 0), 0);
            EXPECT_EQ(planes.Byte(1, 0), 100);
        } else {
            EXPECT_EQ(planes.Byte(0, 0), 255 - std::min(OverprintSat(add + back_alpha), A));
            EXPECT_EQ(planes.Byte(1, 0), 255 - std::min(OverprintSat(add + 155), A));
        }
        EXPECT_EQ(planes.Byte(2, 0), 50);
        EXPECT_EQ(page.Pixel(0, 0)[4], A);
    }
}

// The overprinted fact of the analysis: set by modes 8 and 1 when both
// alphas exceed 49.
TEST(PixFmtOverprint, OverprintedFact)
{
    struct Case { Int32 mode; UInt8 back_alpha, alpha; bool before, want; };
    const Case cases[] = {
        {8, 50, 50, false, true},
        {16, 200, 200, true, false},
        {8, 49, 200, false, false},
        {8, 200, 49, true, true},  // not both above 49: left as it was
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(1, 1, 4);
        page.pf.m_overprint = true;
        page.pf.m_paint_mode = c.mode;
        page.pf.m_overprinted = c.before;
        page.SetPixel(0, 0, {0, 0, 0, 0, c.back_alpha});
        const NColor col = MakeColour(4, 0, c.alpha);
        page.pf.BlendPixel(page.At(0, 0), &col, 255);
        EXPECT_EQ(page.pf.m_overprinted, c.want) << c.mode << " " << int(c.back_alpha) << " " << int(c.alpha);
    }
}

// In spot mode the group alpha is copied into the second alpha plane,
// except for the kinds that keep it and while overprinting.
TEST(PixFmtOverprint, SecondAlphaPlaneInSpotMode)
{
    struct Case { UInt8 op; bool overprint; bool copied; };
    const Case cases[] = {{3, false, true}, {15, false, true}, {14, false, false}, {16, false, false},
                          {17, false, false}, {19, false, false}, {20, false, false}, {22, false, false},
                          {21, false, true}, {3, true, false}};
    for (const Case& c : cases) {
        PixFmtTestPage page(1, 1, 3);
        std::vector<UInt8> group = page.Plane(40), second = page.Plane(9);
        page.pf.m_group_alpha = group.data();
        page.pf.m_second_alpha = second.data();
        page.pf.m_paint_mode = PixFmt::e_paint_spot;
        page.pf.m_spot_count = 1;
        page.pf.m_overprint = c.overprint;
        page.pf.m_blend_op = c.op;
        const NColor col = MakeColour({10, 100});
        page.pf.BlendPixel(page.At(0, 0), &col, 255);
        EXPECT_EQ(group[0], RefUnion(100, 40));
        EXPECT_EQ(second[0], c.copied ? group[0] : 9) << int(c.op) << (c.overprint ? " overprint" : "");
    }
}

TEST(PixFmtSetup, SelectBlendOpMapsTheGraphicsStateModes)
{
    struct Case { int mode; UInt8 want; };
    const Case cases[] = {
        {GState::e_bl_compatible, 3}, {GState::e_bl_normal, 3},       {GState::e_bl_multiply, 14},
        {GState::e_bl_screen, 15},    {GState::e_bl_overlay, 16},     {GState::e_bl_darken, 17},
        {GState::e_bl_lighten, 18},   {GState::e_bl_color_dodge, 19}, {GState::e_bl_color_burn, 20},
        {GState::e_bl_hard_light, 21}, {GState::e_bl_soft_light, 22}, {GState::e_bl_difference, 23},
        {GState::e_bl_exclusion, 24}, {GState::e_bl_luminosity, 28},  {GState::e_bl_hue, 29},
        {GState::e_bl_saturation, 30}, {GState::e_bl_color, 31},
    };
    for (const Case& c : cases) {
        PixFmt pf;
        pf.SelectBlendOp(c.mode);
        EXPECT_EQ(pf.m_blend_op, c.want) << c.mode;
        EXPECT_EQ(pf.m_blend, GetBlendRowFunction(c.want, 3)) << c.mode;
        pf.SelectBlendOp(c.mode, true);
        EXPECT_EQ(pf.m_blend_op, 3) << "blend modes off, mode " << c.mode;
        EXPECT_EQ(pf.m_blend, BlendPixSrcOver3);
    }
    PixFmt pf;
    pf.SelectBlendOp(GState::e_bl_multiply);
    pf.SelectBlendOp(17);
    pf.SelectBlendOp(-1);
    EXPECT_EQ(pf.m_blend_op, 14) << "modes outside 0..16 change nothing";
    Int32 owner = -1;
    pf.m_owner = &owner;
    pf.SelectBlendOp(GState::e_bl_normal);
    EXPECT_EQ(pf.m_blend_op, 3);
    EXPECT_EQ(pf.m_blend, BlendPixNone) << "the overlap analysis keeps the colour";
}

TEST(PixFmtSetup, OverprintModeAndSpotColorantCountBySpace)
{
    ColorSpaceDoc doc({
        {5, std::string("[/Separation /Spot /DeviceCMYK ") + kOverprintTint + "]"},
        {6, std::string("[/Separation /Cyan /DeviceCMYK ") + kOverprintTint + "]"},
        {7, std::string("[/DeviceN [/Spot /Other /Third] /DeviceCMYK ") + kOverprintTint + "]"},
        {8, std::string("[/DeviceN [/Magenta /Spot] /DeviceCMYK ") + kOverprintTint + "]"},
        {9, "[/Indexed /DeviceCMYK 0 <00000000>]"},
        {10, "[/Indexed 5 0 R 0 <00>]"},
    });
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB(), cmyk = ColorSpace::CreateDeviceCMYK();
    const ColorSpace spot(doc.Obj(5)), cyan(doc.Obj(6)), three(doc.Obj(7)), magenta_spot(doc.Obj(8)),
        indexed_cmyk(doc.Obj(9)), indexed_spot(doc.Obj(10));
    struct Case { const char* what; const ColorSpace* cs; UInt32 n; int a; Int32 mode; Int32 count; };
    const ColorSpace none;
    const Case cases[] = {
        {"BGRA, CMYK", &cmyk, 3, 3, 2, 0},
        {"gray", &cmyk, 1, 3, 4, 0},
        {"CMYK pixels, DeviceCMYK, a 3", &cmyk, 4, 3, 8, 0},
        {"CMYK pixels, DeviceCMYK, a 2", &cmyk, 4, 2, 16, 0},
        {"CMYK pixels, Indexed over CMYK", &indexed_cmyk, 4, 3, 8, 0},
        {"CMYK pixels, RGB", &rgb, 4, 3, 16, 0},
        {"CMYK pixels, no space", &none, 4, 3, 16, 0},
        {"BGRA, Separation", &spot, 3, 0, 2, 1},
        {"BGRA, Separation of a process ink", &cyan, 3, 0, 2, 0},
        {"CMYK pixels, Separation of a process ink", &cyan, 4, 0, 16, 1},
        {"BGRA, DeviceN of spots", &three, 3, 0, 2, 3},
        {"BGRA, DeviceN with a process ink", &magenta_spot, 3, 0, 2, 0},
        {"CMYK pixels, DeviceN with a process ink", &magenta_spot, 4, 0, 16, 2},
        {"BGRA, Indexed over a Separation", &indexed_spot, 3, 0, 2, 1},
    };
    for (const Case& c : cases) {
        PixFmt pf;
        pf.SetLayout(c.n);
        EXPECT_EQ(pf.SelectOverprintMode(*c.cs, c.a), c.mode) << c.what;
        EXPECT_EQ(pf.SpotColorantCount(*c.cs), 0) << c.what << ": overprint not enabled";
        pf.m_overprint_enabled = true;
        EXPECT_EQ(pf.SpotColorantCount(*c.cs), c.count) << c.what;
        pf.m_overprint_suppressed = true;
        EXPECT_EQ(pf.SpotColorantCount(*c.cs), 0) << c.what << ": suppressed";
        pf.m_overprint_suppressed = false;
        UInt8 ko = 0;
        pf.m_knockout = &ko;
        EXPECT_EQ(pf.SpotColorantCount(*c.cs), 0) << c.what << ": knockout";
    }
}

// The colorant mapping: process inks go to the channels of CMYK pixels,
// spot colorants to the plane of their name, None and unknown names
// nowhere; a mapping with no target sets the no-colorant flag.
TEST(PixFmtSetup, ColorantMappingFromTheSpace)
{
    ColorSpaceDoc doc({
        {5, std::string("[/DeviceN [/Magenta /Spot /None /Unknown] /DeviceCMYK ") + kOverprintTint + "]"},
        {6, std::string("[/Separation /None /DeviceCMYK ") + kOverprintTint + "]"},
        {7, std::string("[/Separation /All /DeviceCMYK ") + kOverprintTint + "]"},
        {8, "[/Indexed 5 0 R 0 <00000000>]"},
    });
    const ColorSpace devn(doc.Obj(5)), none(doc.Obj(6)), all(doc.Obj(7)), indexed(doc.Obj(8));
    {
        PixFmtTestPage page(2, 2, 4);
        OverprintPlanes planes(2, 2, {{"Other", 0}, {"Spot", 0}});
        auto small = std::make_unique<SeparationPlane>();
        small->name = "Spot";
        small->Resize(1, 1);  // does not cover the page: never mapped
        planes.list.Append(std::move(small));
        page.pf.m_planes = &planes.list;
        page.pf.SetupColorantMapping(devn);
        EXPECT_EQ(page.pf.m_cm_offsets, (std::vector<Int32>{0, 1, 2, 3, -1, -1}));
        EXPECT_EQ(page.pf.m_cm_source, (std::vector<Int32>{1, 5, -1, -1}));
        EXPECT_EQ(page.pf.m_cm_covered, (std::vector<Int32>{0, 1, 0, 0, 0, 1}));
        EXPECT_EQ(page.pf.m_cm_planes[5], planes.list.At(1)->data.data());
        EXPECT_FALSE(page.pf.m_no_colorant_mapping);

        page.pf.SetupColorantMapping(indexed);
        EXPECT_EQ(page.pf.m_cm_source, (std::vector<Int32>{1, 5, -1, -1})) << "the base of an Indexed space";

        page.pf.SetupColorantMapping(none);
        EXPECT_EQ(page.pf.m_cm_source, (std::vector<Int32>{-1}));
        EXPECT_TRUE(page.pf.m_no_colorant_mapping);

        // The plates of a nested render, named as the DeviceN's colorants,
        // map as they do (their size is not the page's concern).
        OverprintPlanes plates(1, 1, {{"Magenta", 0}, {"Spot", 0}, {"None", 0}, {"Unknown", 0}});
        page.pf.SetupColorantMapping(plates.list);
        EXPECT_EQ(page.pf.m_cm_source, (std::vector<Int32>{1, 5, -1, -1})) << "plates by name";
        EXPECT_EQ(page.pf.m_cm_covered, (std::vector<Int32>{0, 1, 0, 0, 0, 1})) << "plates by name";
        EXPECT_FALSE(page.pf.m_no_colorant_mapping);
    }
    {
        PixFmtTestPage page(2, 2, 3);
        OverprintPlanes planes(2, 2, {{"All", 0}, {"Magenta", 0}});
        page.pf.m_planes = &planes.list;
        page.pf.SetupColorantMapping(all);
        EXPECT_EQ(page.pf.m_cm_offsets, (std::vector<Int32>{-1, -1}));
        EXPECT_EQ(page.pf.m_cm_source, (std::vector<Int32>{0}));
        EXPECT_EQ(page.pf.m_cm_modes, (std::vector<Int32>{2, 0})) << "All is remembered";
        page.pf.SetupColorantMapping(devn);
        EXPECT_EQ(page.pf.m_cm_source, (std::vector<Int32>{1, -1, -1, -1})) << "BGRA: Magenta by its plane";
        page.pf.SetupColorantMapping(ColorSpace::CreateDeviceRGB());
        EXPECT_TRUE(page.pf.m_cm_source.empty());
        EXPECT_TRUE(page.pf.m_no_colorant_mapping);
    }
}
