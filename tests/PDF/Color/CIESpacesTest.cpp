/*
 * Builds CalGray, CalRGB and Lab spaces from small dictionary texts and checks their conversion to
 * RGB and CMYK with and without the colour engine. Expected values come from closed formulas, from
 * equivalent in-range or single-pixel input, or from profiles made directly with lcms2. Whether
 * the engine is on is global state, so the fixture turns it off around each test, and a test that
 * needs it turns it on first. The moment matters: CalGray follows the setting at each CMYK
 * conversion, while Lab keeps the choice of its first conversion.
 */
#include "PDF/Color/CIESpaces.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "CMS/LittleCMS.h"
#include "ColorDocFixture.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using Common::ColorComponents;
using testing::ColorDoc;

// Colour management off for each test unless it turns it on.
class CIESpacesTest : public ::testing::Test {
protected:
    // The setting outlives a test, so it is reset before and after; otherwise the outcome would
    // depend on the order in which tests run.
    void SetUp() override { CMS::SetColorManagement(CMS::kColorManagementNone); }
    void TearDown() override { CMS::SetColorManagement(CMS::kColorManagementNone); }
};

// A piece of dictionary text that is spliced into the spaces below, so their white points agree
// exactly.
constexpr const char* kD65 = "/WhitePoint [0.9505 1 1.089]";

ColorSpace Space(ColorDoc& doc, unsigned number) { return ColorSpace(doc.Get(number)); }

// Formula paths, without an engine: closed forms of what the white-point
// scaling and the square-root curve give.
TEST_F(CIESpacesTest, FormulasWithoutAnEngine) {
    struct Case {
        const char* space;
        double in[3];
        double rgb[3];
    };
    // Gamma 2.2 turns 0.5 into about 0.2176, and the square root of that gives the expected
    // 0.4665.
    const double g22_half = std::sqrt(std::pow(0.5, 2.2));
    // The largest input uses the table entry for 255/256 and not for 1, so CalRGB white is about
    // 0.9957. The gap to 1 is larger than the tolerance of 2e-3, so the test tells the two apart.
    const double top = std::sqrt(std::pow(255.0 / 256.0, 2.2));
    // The sRGB primaries as /Matrix: CalRGB's XYZ then goes back through
    // their inverse, leaving the gamma-table value under the square root.
    const std::string srgb_matrix = "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]";
    // The cases keep only pointers into this string and the Lab one, so both must be named
    // variables that outlive the table.
    const std::string cal_rgb = std::string("[/CalRGB << ") + kD65 + " /Gamma [2.2 2.2 2.2] " + srgb_matrix + " >>]";
    const std::string lab = std::string("[/Lab << ") + kD65 + " /Range [-50 50 -60 60] >>]";
    // With no Gamma the value is linear, so 0.25 gives its square root 0.5. Values not listed in a
    // row are zero, which lets the one-component CalGray rows share the table.
    const std::vector<Case> cases = {
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {1}, {1, 1, 1}},  // white point to white
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {0}, {0, 0, 0}},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {0.25}, {0.5, 0.5, 0.5}},  // /Gamma absent: 1
        {"[/CalGray << /WhitePoint [0.9642 1 0.8249] /Gamma 2.2 >>]", {0.5}, {g22_half, g22_half, g22_half}},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", {1.5}, {1, 1, 1}},  // clamped
        {cal_rgb.c_str(), {1, 1, 1}, {top, top, top}},                        // table entry 255
        {cal_rgb.c_str(), {0, -3, 0}, {0, 0, 0}},                             // entry 0
        {cal_rgb.c_str(), {0.5, 0.5, 0.5}, {g22_half, g22_half, g22_half}},
        {lab.c_str(), {100, 0, 0}, {1, 1, 1}},
        {lab.c_str(), {-5, 0, 0}, {0, 0, 0}},  // fy = 16/116: Y = 0
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, c.space);
        ColorSpace cs = Space(doc, 3);
        ColorComponents in(c.in[0], c.in[1], c.in[2], 0), out;
        cs.Convert2RGB(in, out);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.rgb[i], 2e-3) << c.space << " " << c.in[0] << " ch " << i;
    }
}

// Out-of-range Lab inputs convert as the nearest in-range input.
TEST_F(CIESpacesTest, LabLimitsLightnessAndRange) {
    ColorDoc doc;
    doc.Obj(3, std::string("[/Lab << ") + kD65 + " /Range [-50 50 -60 60] >>]");
    ColorSpace cs = Space(doc, 3);
    struct Pair {
        double in[3], same_as[3];
    };
    // The space allows a from -50 to 50 and b from -60 to 60, so (40, 90, -100) has to act as (40,
    // 50, -60), and a lightness of 150 as 100.
    const Pair pairs[] = {
        {{150, 10, 10}, {100, 10, 10}},
        {{40, 90, -100}, {40, 50, -60}},
        {{40, -200, 300}, {40, -50, 60}},
    };
    for (const Pair& p : pairs) {
        ColorComponents a(p.in[0], p.in[1], p.in[2], 0), b(p.same_as[0], p.same_as[1], p.same_as[2], 0), ra, rb;
        cs.Convert2RGB(a, ra);
        cs.Convert2RGB(b, rb);
        // Once limited, both inputs are the same numbers, so the results are compared without a
        // tolerance of their own.
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(ra[i], rb[i]) << p.in[0] << " " << p.in[1] << " ch " << i;
    }
    std::vector<double> low, range;
    // The second vector holds the width of each range and not its upper end: -60 to 60 gives 120.
    cs.InitComponentRanges(low, range);
    EXPECT_EQ(low, (std::vector<double>{0, -50, -60}));
    EXPECT_EQ(range, (std::vector<double>{100, 100, 120}));
}

TEST_F(CIESpacesTest, DictionaryErrors) {
    struct Case {
        const char* space;
        const char* message;
    };
    // A Matrix of eight numbers or a WhitePoint of two fails when the absent element is read. A
    // null message means that the text of the exception is not compared, only that one is thrown.
    const Case cases[] = {
        {"[/CalGray << /Gamma 2 >>]", "The dictionary does not contain required key: WhitePoint"},
        {"[/Lab << >>]", "The dictionary does not contain required key: WhitePoint"},
        {"[/CalRGB << /WhitePoint [0.95 1 1.09] /Matrix [1 0 0 0 1 0 0 0] >>]", "Index is out of range"},
        {"[/CalRGB << /WhitePoint [0.95 1] >>]", "Index is out of range"},
        {"[/CalGray << /WhitePoint [0.95 1 1.09] /Gamma /Two >>]", nullptr},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, c.space);
        try {
            // The constructor itself has to throw, so bad dictionaries are found before any colour
            // is converted.
            ColorSpace cs = Space(doc, 3);
            ADD_FAILURE() << c.space << " built";
        } catch (const Common::Exception& e) {
            if (c.message) {
                EXPECT_NE(std::string(e.GetMessage()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
}

// The naive CMYK rule without an engine; with one, the engine's default
// RGB-to-CMYK transform of the RGB result.
TEST_F(CIESpacesTest, CalGrayToCMYK) {
    ColorDoc doc;
    doc.Obj(3, "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]");
    ColorSpace cs = Space(doc, 3);
    // Gray 0.25 becomes RGB 0.5 by the square root, so the rule without an engine gives no cyan
    // and a black of 1 - 0.5 = 0.5.
    ColorComponents in(0.25, 0, 0, 0), out, rgb;
    cs.Convert2CMYK(in, out);
    EXPECT_NEAR(out[0], 0, 1e-9);
    EXPECT_NEAR(out[3], 0.5, 1e-3);

    CMS::SetColorManagement(CMS::kColorManagementOn);
    // The same space object converts again after the switch, which shows that the choice is made
    // at conversion and not when the space is built.
    cs.Convert2CMYK(in, out);
    cs.Convert2RGB(in, rgb);
    ColorComponents expect;
    // The expected value starts from the RGB result of the space itself, so this checks only the
    // step from RGB to CMYK.
    CMS::GetDefaultRGBToCMYKTransform()->TransformColor(rgb, expect);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out[i], expect[i]) << i;
}

// A Lab space first used without an engine keeps its formulas.
TEST_F(CIESpacesTest, LabFirstUsedWithoutEngineNeverUsesIt) {
    for (const bool on_first : {false, true}) {
        // The two runs differ only in whether the engine is on when the space is first used.
        CMS::SetColorManagement(on_first ? CMS::kColorManagementOn : CMS::kColorManagementNone);
        ColorDoc doc;
        doc.Obj(3, std::string("[/Lab << ") + kD65 + " >>]");
        ColorSpace cs = Space(doc, 3);
        // GetRGBTransform belongs to the Lab implementation, so the test has to reach behind the
        // general ColorSpace.
        auto* lab = dynamic_cast<Color::Lab*>(cs.GetImpl());
        ASSERT_NE(lab, nullptr);
        ColorComponents in(60, 20, -30, 0), out;
        // This first conversion settles whether the space uses the engine, so it must come before
        // the switch below.
        cs.Convert2RGB(in, out);
        CMS::SetColorManagement(CMS::kColorManagementOn);
        // The engine is on in both runs by now, so a missing transform can only come from the
        // first use.
        EXPECT_EQ(lab->GetRGBTransform() != nullptr, on_first);
        cs.Convert2RGB(in, out);
    }
}

TEST_F(CIESpacesTest, CalRGBBufferReusesRuns) {
    ColorDoc doc;
    doc.Obj(3, "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 2 2.2] >>]");
    ColorSpace cs = Space(doc, 3);
    UInt8 out[16];
    // Fills the output with a marker, so that a write by the call with zero bytes would show.
    std::memset(out, 0xAB, sizeof out);
    const UInt8 none[1] = {9};
    cs.Convert2RGB(none, 0, out);
    EXPECT_EQ(out[0], 0xAB);
    // Runs and single pixels give what each pixel converted alone gives.
    const UInt8 src[15] = {10, 200, 30, 10, 200, 30, 10, 200, 31, 10, 200, 31, 255, 0, 128};
    UInt8 whole[15], single[3];
    // The length counts bytes and not pixels: 15 bytes are five pixels.
    cs.Convert2RGB(src, 15, whole);
    for (int p = 0; p < 5; ++p) {
        cs.Convert2RGB(src + 3 * p, 3, single);
        EXPECT_EQ(std::memcmp(whole + 3 * p, single, 3), 0) << p;
    }
    // CMYK output has 4 bytes per pixel against 3 in the input, hence the different offsets in the
    // loop.
    UInt8 cmyk[20], cmyk_single[4];
    cs.Convert2CMYK(src, 15, cmyk);
    for (int p = 0; p < 5; ++p) {
        cs.Convert2CMYK(src + 3 * p, 3, cmyk_single);
        EXPECT_EQ(std::memcmp(cmyk + 4 * p, cmyk_single, 4), 0) << p;
    }
}

// --- Against lcms2 used directly ---------------------------------------------

cmsCIExyY XyY(double x, double y, double z) {
    const cmsCIEXYZ xyz{x, y, z};
    cmsCIExyY out;
    cmsXYZ2xyY(&out, &xyz);
    return out;
}

// An RGB profile with the primaries of the fixed XYZ-to-RGB matrix (those
// of sRGB), the white point given and a gamma 2 curve: what the formulas'
// square-root output encodes.
cmsHPROFILE FormulaOutputProfile(const double white[3]) {
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    // Decoding with gamma 2 means encoding with a square root when the profile is the output,
    // which matches the formulas.
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.0);
    cmsToneCurve* curves[3] = {g, g, g};
    const cmsCIExyY w = XyY(white[0], white[1], white[2]);
    cmsHPROFILE p = cmsCreateRGBProfile(&w, &primaries, curves);
    // The curve can be freed here because the profile holds its own copy. The profile itself
    // passes to the caller, who must close it.
    cmsFreeToneCurve(g);
    return p;
}

int MaxByteDifference(const std::vector<UInt8>& a, const std::vector<UInt8>& b) {
    int worst = 0;
    // The bytes are widened to int before subtraction so that a negative difference stays right. b
    // must be at least as long as a.
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// CalGray and CalRGB (formulas) against lcms2 profiles built from the same
// dictionary values; within one level of 255.
TEST_F(CIESpacesTest, CalSpacesAgreeWithLcms2) {
    const double white[3] = {0.9505, 1.0, 1.089};
    // Uses the same white as the source profiles, so the adaptation of the white point cancels out
    // and white maps to white.
    cmsHPROFILE out_profile = FormulaOutputProfile(white);
    const cmsCIExyY w = XyY(white[0], white[1], white[2]);
    int worst_gray = 0, worst_rgb = 0;
    for (const double gamma : {1.0, 1.8, 2.2}) {
        ColorDoc doc;
        char text[400];
        std::snprintf(text, sizeof text, "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma %g >>]", gamma);
        doc.Obj(3, text);
        std::snprintf(text, sizeof text,
                      "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [%g %g %g] /Matrix [0.4124 0.2126 0.0193 "
                      "0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",
                      gamma, gamma, gamma);
        doc.Obj(4, text);

        cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
        cmsHPROFILE gray = cmsCreateGrayProfile(&w, curve);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        // Each group of three numbers in the Matrix is the XYZ of one primary. Their sums equal
        // the white point, for X 0.4124 + 0.3576 + 0.1805 = 0.9505, so the scaling to white in
        // lcms2 leaves them as they are.
        const cmsCIExyYTRIPLE primaries = {XyY(0.4124, 0.2126, 0.0193), XyY(0.3576, 0.7152, 0.1192),
                                           XyY(0.1805, 0.0722, 0.9505)};
        cmsHPROFILE rgb = cmsCreateRGBProfile(&w, &primaries, curves);
        // Without optimisation lcms2 evaluates the curves and matrices themselves and not a
        // precomputed approximation, which could use up the one level of tolerance.
        cmsHTRANSFORM gray_t = cmsCreateTransform(gray, TYPE_GRAY_8, out_profile, TYPE_RGB_8,
                                                  INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        cmsHTRANSFORM rgb_t = cmsCreateTransform(rgb, TYPE_RGB_8, out_profile, TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(gray_t && rgb_t);

        std::vector<UInt8> levels(256);
        for (int i = 0; i < 256; ++i) levels[i] = static_cast<UInt8>(i);
        std::vector<UInt8> ours(768), theirs(768);
        Space(doc, 3).Convert2RGB(levels.data(), 256, ours.data());
        cmsDoTransform(gray_t, levels.data(), theirs.data(), 256);
        worst_gray = std::max(worst_gray, MaxByteDifference(ours, theirs));

        // Neutral and coloured pixels: every channel takes 16 levels.
        std::vector<UInt8> pixels;
        // Steps of 17 run from 0 to exactly 255 in 16 levels, which makes 4096 pixels.
        for (int r = 0; r < 256; r += 17)
            for (int g = 0; g < 256; g += 17)
                for (int b = 0; b < 256; b += 17) pixels.insert(pixels.end(), {UInt8(r), UInt8(g), UInt8(b)});
        const int n = static_cast<int>(pixels.size() / 3);
        ours.assign(pixels.size(), 0);
        theirs.assign(pixels.size(), 0);
        // Our call takes the number of bytes, while lcms2 takes the number of pixels, n.
        Space(doc, 4).Convert2RGB(pixels.data(), static_cast<int>(pixels.size()), ours.data());
        cmsDoTransform(rgb_t, pixels.data(), theirs.data(), n);
        worst_rgb = std::max(worst_rgb, MaxByteDifference(ours, theirs));

        cmsDeleteTransform(gray_t);
        cmsDeleteTransform(rgb_t);
        cmsCloseProfile(gray);
        cmsCloseProfile(rgb);
        cmsFreeToneCurve(curve);
    }
    cmsCloseProfile(out_profile);
    // The limits are checked after the handles are released, on the worst value over the three
    // gammas.
    EXPECT_LE(worst_gray, 1);
    EXPECT_LE(worst_rgb, 1);
    std::printf("CalGray max difference %d, CalRGB max difference %d (levels of 255)\n", worst_gray, worst_rgb);
}

// Lab through the engine against lcms2's own 8-bit Lab transform to the
// engine's built-in RGB profile, for Lab spaces of several ranges: a and b
// mean the same whatever /Range is (it only limits them).
TEST_F(CIESpacesTest, LabThroughTheEngineAgreesWithLcms2) {
    CMS::SetColorManagement(CMS::kColorManagementOn);
    cmsHPROFILE srgb = cmsOpenProfileFromFile("/usr/share/color/icc/sRGB.icc", "r");
    if (!srgb) KZR_SKIP_MISSING("/usr/share/color/icc/sRGB.icc (icc-profiles-free)");
    cmsCIExyY w = XyY(0.9642, 1, 0.8249);
    cmsHPROFILE lab = cmsCreateLab2Profile(&w);
    // The Lab profile uses the same white as the spaces below, so the comparison contains no
    // change of white point.
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(t, nullptr);
    int worst = 0, count = 0;
    for (const char* range : {"-128 127 -128 127", "-100 100 -100 100", "-60 60 -120 80"}) {
        ColorDoc doc;
        doc.Obj(3, std::string("[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [") + range + "] >>]");
        ColorSpace cs = Space(doc, 3);
        std::vector<double> low, size;
        cs.InitComponentRanges(low, size);
        // 18 lightness steps with 13 values each for a and b make 3042 colours for one range and
        // 9126 for the three.
        for (int l = 0; l <= 255; l += 15) {
            for (int a = -120; a <= 120; a += 20) {
                for (int b = -120; b <= 120; b += 20) {
                    // L on the 8-bit grid, so that the comparison sees the
                    // transform and not the quantisation.
                    const double L = l / 2.55 + 1e-9;
                    // The lcms2 profile knows no Range, so the limits are applied by hand for it,
                    // while our space gets the raw a and b. With the range -60 to 60, an a of 120
                    // becomes 60.
                    const double A = std::min(low[1] + size[1], std::max(low[1], double(a)));
                    const double B = std::min(low[2] + size[2], std::max(low[2], double(b)));
                    ColorComponents in(L, a, b, 0), out;
                    cs.Convert2RGB(in, out);
                    // In 8-bit Lab, a and b are stored with 128 added, so -120 becomes byte 8 and
                    // 120 becomes 248.
                    const UInt8 bytes[3] = {UInt8(l), UInt8(A + 128), UInt8(B + 128)};
                    UInt8 theirs[3];
                    cmsDoTransform(t, bytes, theirs, 1);
                    // Our result is a fraction of 1, so it is scaled and rounded to a byte level
                    // before the comparison.
                    for (int i = 0; i < 3; ++i)
                        worst = std::max(worst, std::abs(int(std::lround(out[i] * 255)) - int(theirs[i])));
                    ++count;
                }
            }
        }
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    std::printf("Lab: %d colours, max difference %d (levels of 255)\n", count, worst);
    EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace kzr::PDF
