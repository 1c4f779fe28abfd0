/*
 * Checks that ICCBased colour spaces convert through their embedded profile when they can and
 * through an alternate space when they cannot. Helpers produce profile bytes, a small document
 * wraps them in a stream, and the space built from it is compared with lcms2, with the engine's
 * own transform or with the alternate. Colour management is a global switch: the fixture turns it
 * on before a test and off after it, and two tests turn it off midway or at the start. The last
 * test checks which blend model is chosen for several kinds of space.
 */
#include "PDF/Color/ICC.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include "CMS/BuiltinProfiles.h"
#include "CMS/LittleCMS.h"
#include "ColorDocFixture.h"
#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Color/BlendColorModel.h"
#include "PDF/Color/ColorSpace.h"

namespace kzr::PDF {
namespace {

using Common::ColorComponents;
using testing::ColorDoc;
using testing::HexStream;
using Bytes = std::vector<unsigned char>;

// Unpacks a built-in profile into a buffer of 1 MiB, which is also the largest profile it can
// take. zlib reads the capacity from size and stores the real length there, so the vector is cut
// to fit afterwards.
Bytes Inflate(const CMS::CompressedProfile& p) {
    Bytes out(1 << 20);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, p.data, p.size), Z_OK);
    out.resize(size);
    return out;
}

// Serialises a profile and closes it, so the caller must not use the handle again. The first call,
// with a null buffer, only asks for the size; the second fills the buffer.
Bytes Save(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

// Makes a gray profile with a D50 white point and gamma 1.8. Save closes the profile but not the
// tone curve, which is freed here.
Bytes GrayProfile() {
    cmsToneCurve* g = cmsBuildGamma(nullptr, 1.8);
    Bytes out = Save(cmsCreateGrayProfile(cmsD50_xyY(), g));
    cmsFreeToneCurve(g);
    return out;
}

// A Lab profile as an ICCBased space may carry one: a colour-space class.
Bytes LabProfile() {
    // lcms2 creates this profile in the abstract class, so the class has to be changed before the
    // bytes are saved.
    cmsHPROFILE p = cmsCreateLab4Profile(nullptr);
    cmsSetDeviceClass(p, cmsSigColorSpaceClass);
    return Save(p);
}

// The bytes are unpacked on the first call and kept until the program ends. Returning a reference
// matters: the tests take begin() from separate calls and use the two iterators as one range,
// which needs both to come from the same vector. SWOP works the same way.
const Bytes& SRGB() {
    static const Bytes bytes = Inflate(CMS::GetBuiltinRGBProfileData());
    return bytes;
}
const Bytes& SWOP() {
    static const Bytes bytes = Inflate(CMS::GetBuiltinCMYKProfileData());
    return bytes;
}

// Keeps the global switch from leaking between tests. TearDown also runs after a failed assertion,
// so a test may change the setting without restoring it.
class ICCTest : public ::testing::Test {
protected:
    void SetUp() override { CMS::SetColorManagement(CMS::kColorManagementOn); }
    void TearDown() override { CMS::SetColorManagement(CMS::kColorManagementNone); }
};

// Builds the lcms2 pixel format for a profile's own colour space: interleaved channels, one byte
// each, with no extra channels. For a CMYK profile that is four bytes per pixel.
cmsUInt32Number Format8(cmsHPROFILE p) {
    const cmsColorSpaceSignature cs = cmsGetColorSpace(p);
    return COLORSPACE_SH(_cmsLCMScolorSpace(cs)) | CHANNELS_SH(cmsChannelsOf(cs)) | BYTES_SH(1);
}

// Embedded profiles converted by the space and by a plain lcms2 transform
// to the engine's own output profiles: buffers identical, single colours
// within one level.
TEST_F(ICCTest, EmbeddedProfilesAgreeWithLcms2) {
    struct Case {
        const char* name;
        Bytes profile;
        int n;
    };
    const Case cases[] = {{"gray", GrayProfile(), 1}, {"rgb", SRGB(), 3}, {"cmyk", SWOP(), 4}};
    cmsHPROFILE rgb_out = cmsOpenProfileFromMem(SRGB().data(), SRGB().size());
    cmsHPROFILE cmyk_out = cmsOpenProfileFromMem(SWOP().data(), SWOP().size());
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, "[/ICCBased 4 0 R]").Obj(4, HexStream("/N " + std::to_string(c.n), c.profile));
        ColorSpace cs(doc.Get(3));
        ASSERT_EQ(cs.GetType(), ColorSpace::e_icc);
        ASSERT_EQ(cs.GetComponentNum(), c.n);
        cmsHPROFILE in = cmsOpenProfileFromMem(c.profile.data(), c.profile.size());
        std::vector<UInt8> pixels;
        // Fills 500 pixels with repeatable, well-spread bytes. The odd factor 97 steps through all
        // byte values and i / 7 shifts the pattern slowly; i = 10 gives 970 + 1 = 971, whose low
        // byte is 203.
        for (int i = 0; i < 500 * c.n; ++i) pixels.push_back(static_cast<UInt8>((i * 97 + i / 7) & 0xFF));
        const int num_bytes = static_cast<int>(pixels.size());
        for (const bool to_cmyk : {false, true}) {
            const int out_n = to_cmyk ? 4 : 3;
            cmsHPROFILE out = to_cmyk ? cmyk_out : rgb_out;
            // Intent and flags are part of the expected result, as other choices can map or round
            // colours differently and the buffers are compared byte for byte.
            cmsHTRANSFORM t = cmsCreateTransform(in, Format8(in), out, Format8(out), INTENT_PERCEPTUAL, 0);
            ASSERT_NE(t, nullptr) << c.name;
            std::vector<UInt8> ours(500 * out_n), theirs(500 * out_n);
            if (to_cmyk) {
                cs.Convert2CMYK(pixels.data(), num_bytes, ours.data());
            } else {
                cs.Convert2RGB(pixels.data(), num_bytes, ours.data());
            }
            // lcms2 counts pixels here, while the space's own calls above take the number of
            // bytes.
            cmsDoTransform(t, pixels.data(), theirs.data(), 500);
            EXPECT_EQ(ours, theirs) << c.name << (to_cmyk ? " to CMYK" : " to RGB");
            int worst = 0;
            // Every seventh pixel is also converted as a single colour, with bytes scaled to 0..1
            // and the result scaled back. The two paths may round differently, hence the allowance
            // of one level.
            for (int p = 0; p < 500; p += 7) {
                ColorComponents value, result;
                for (int i = 0; i < c.n; ++i) value[i] = pixels[p * c.n + i] / 255.0;
                if (to_cmyk) {
                    cs.Convert2CMYK(value, result);
                } else {
                    cs.Convert2RGB(value, result);
                }
                for (int i = 0; i < out_n; ++i)
                    worst = std::max(worst, std::abs(int(std::lround(result[i] * 255)) - theirs[p * out_n + i]));
            }
            EXPECT_LE(worst, 1) << c.name;
            // A transform belongs to one direction and is freed here; the input profile serves
            // both directions, and the two output profiles serve all the cases.
            cmsDeleteTransform(t);
        }
        cmsCloseProfile(in);
    }
    cmsCloseProfile(rgb_out);
    cmsCloseProfile(cmyk_out);
}

// A Lab profile takes the first three components as L*, a*, b*.
TEST_F(ICCTest, LabProfileEncodesItsInput) {
    ColorDoc doc;
    doc.Obj(3, "[/ICCBased 4 0 R]").Obj(4, HexStream("/N 3 /Range [0 100 -128 127 -128 127]", LabProfile()));
    ColorSpace cs(doc.Get(3));
    auto* icc = dynamic_cast<Color::ICC*>(cs.GetImpl());
    ASSERT_NE(icc, nullptr);
    ColorComponents lab(50, 0, 0, 0), out, expect;
    cs.Convert2RGB(lab, out);
    CMS::CMSBase* engine = CMS::LittleCMS::GetInstance();
    ASSERT_NE(icc->GetProfile(), nullptr);
    std::unique_ptr<CMS::ColorTransform> t = engine->CreateTransform(*icc->GetProfile(), *engine->GetRGBProfile());
    // The expected input is written out by hand: L* 50 of 100 is 0.5, and a* and b* are shifted by
    // 128 and divided by 255, so 0 becomes 128 / 255.
    t->TransformColor(ColorComponents(0.5, 128 / 255.0, 128 / 255.0, 0), expect);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], expect[i]) << i;
    std::vector<double> low, range;
    cs.InitComponentRanges(low, range);
    EXPECT_EQ(low, (std::vector<double>{0, -128, -128}));
    // The second vector holds widths, not upper limits: -128 to 127 is 255.
    EXPECT_EQ(range, (std::vector<double>{100, 255, 255}));
}

// What the space is built from and what it then converts through.
TEST_F(ICCTest, DamagedSpaces) {
    Bytes not_a_profile(300, 0x41);
    Bytes bad_signature = SRGB();
    // The signature acsp fills bytes 36 to 39 of an ICC header, so this spoils its third letter
    // and leaves the rest intact.
    bad_signature[38] = 'x';
    Bytes unknown_space = SRGB();
    // Bytes 16 to 19 of the header name the colour space of the data.
    std::memcpy(unknown_space.data() + 16, "abcd", 4);
    // The 128-byte header alone is enough to derive four components when N is absent, but it has
    // no tags to build a transform from.
    Bytes cmyk_header(SWOP().begin(), SWOP().begin() + 128);
    struct Case {
        const char* what;
        std::string dict;  // entries of the profile stream's dictionary
        Bytes profile;
        const char* error;    // construction fails with this message
        int n;                // else: the component count
        int alt_type;         // and the kind conversions go through
        const char* warning;  // a warning met on the first conversion (or construction)
    };
    // Where the space is built despite the damage, the alternate follows N: with N 4, a
    // one-component DeviceGray alternate is refused and DeviceCMYK is used. The N 5 row has a
    // short Range as well, yet the message must be the one about N.
    const Case cases[] = {
        {"N disagrees with the profile", "/N 3", SWOP(), nullptr, 3, ColorSpace::e_device_rgb,
         "ICC component number and ColorSpace component number do not match"},
        {"profile lcms2 refuses", "/N 3", not_a_profile, nullptr, 3, ColorSpace::e_device_rgb, ""},
        {"alternate of another size", "/N 4 /Alternate /DeviceGray", not_a_profile, nullptr, 4,
         ColorSpace::e_device_cmyk, "ICCBased alternate has 1 components"},
        {"N 2 without alternate", "/N 2", GrayProfile(), "N in ICC must be 1, 3, or 4", 0, 0, nullptr},
        {"N 5, range of four numbers", "/N 5 /Range [0 1 0 1] /Alternate /DeviceRGB", SRGB(),
         "N in ICC must be 1, 3, or 4", 0, 0, nullptr},
        {"N 3, range of four numbers", "/N 3 /Range [0 1 0 1]", SRGB(), "Index is out of range", 0, 0, nullptr},
        {"N huge", "/N 1e10", SRGB(), "N in ICC is out of range", 0, 0, nullptr},
        {"N zero", "/N 0 /Alternate /DeviceRGB", SRGB(), "N in ICC is out of range", 0, 0, nullptr},
        {"N negative", "/N -3", SRGB(), "N in ICC is out of range", 0, 0, nullptr},
        {"no N, CMYK header", "", cmyk_header, nullptr, 4, ColorSpace::e_device_cmyk, nullptr},
        {"no N, no acsp", "", bad_signature, "ICCBased color profile is malformed", 0, 0, nullptr},
        {"no N, unknown space", "", unknown_space, "ICCBased color profile is malformed", 0, 0, nullptr},
        {"no N, short stream", "", Bytes(SRGB().begin(), SRGB().begin() + 30), "ICCBased color profile is malformed",
         0, 0, nullptr},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, "[/ICCBased 4 0 R]").Obj(4, HexStream(c.dict, c.profile));
        // Capturing starts before construction because some warnings may already be raised there.
        Common::WarningCapture capture;
        ColorSpace cs;
        try {
            cs = ColorSpace(doc.Get(3));
        } catch (const Common::Exception& e) {
            EXPECT_NE(c.error, nullptr) << c.what << ": " << e.what();
            if (c.error) {
                EXPECT_NE(std::string(e.GetMessage()).find(c.error), std::string::npos) << e.what();
            }
            // An expected failure leaves no space to convert with, so the remaining checks are
            // skipped.
            continue;
        }
        ASSERT_EQ(c.error, nullptr) << c.what << " built";
        EXPECT_EQ(cs.GetComponentNum(), c.n) << c.what;
        ColorSpace alt = cs.GetAlternateColorSpace();
        ASSERT_EQ(alt.GetType(), c.alt_type) << c.what;
        // Two whole pixels: the output holds exactly two RGB pixels, so a
        // conversion of another pixel size would write past it.
        std::vector<UInt8> in(2 * c.n, 200), ours(6), theirs(6);
        cs.Convert2RGB(in.data(), 2 * c.n, ours.data());
        alt.Convert2RGB(in.data(), 2 * c.n, theirs.data());
        EXPECT_EQ(ours, theirs) << c.what;
        ColorComponents value(0.2, 0.4, 0.6, 0.1), a, b;
        cs.Convert2CMYK(value, a);
        alt.Convert2CMYK(value, b);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a[i], b[i]) << c.what;
        // Checked after the conversions, since a profile problem may not be reported until the
        // first of them. A null warning makes no demand either way.
        if (c.warning) {
            EXPECT_GT(capture.Count(), 0u) << c.what;
            EXPECT_TRUE(capture.Contains(c.warning)) << c.what;
        }
    }
}

// A space first used with colour management off converts through its
// alternate for good.
TEST_F(ICCTest, FirstUseWithoutEngineStaysOnTheAlternate) {
    // Has to come before the first conversion, because that is when the space settles how it
    // converts.
    CMS::SetColorManagement(CMS::kColorManagementNone);
    ColorDoc doc;
    doc.Obj(3, "[/ICCBased 4 0 R]").Obj(4, HexStream("/N 4", SWOP()));
    ColorSpace cs(doc.Get(3));
    auto* icc = dynamic_cast<Color::ICC*>(cs.GetImpl());
    ASSERT_NE(icc, nullptr);
    EXPECT_EQ(icc->GetProfile(), nullptr);
    const UInt8 cmyk[4] = {10, 200, 30, 0};
    UInt8 ours[3], device[3];
    cs.Convert2RGB(cmyk, 4, ours);
    CMS::SetColorManagement(CMS::kColorManagementOn);
    // The RGB path was settled by the conversion made without the engine and stays without a
    // transform after the engine is turned on. The CMYK path is settled separately, at its own
    // first use, and so still gets one.
    EXPECT_EQ(icc->GetRGBTransform(), nullptr);
    EXPECT_NE(icc->GetCMYKTransform(), nullptr);  // never asked for before
    cs.Convert2RGB(cmyk, 4, ours);
    ColorSpace::CreateDeviceCMYK().Convert2RGB(cmyk, 4, device);
    EXPECT_EQ(std::memcmp(ours, device, 3), 0);
}

// The profile stream itself stands for the space too.
TEST_F(ICCTest, StreamWithoutArray) {
    ColorDoc doc;
    // Object 3 is the stream itself, with no array around it; N 1 must still lead to a DeviceGray
    // alternate.
    doc.Obj(3, HexStream("/N 1", GrayProfile()));
    ColorSpace cs(doc.Get(3));
    EXPECT_EQ(cs.GetType(), ColorSpace::e_icc);
    EXPECT_EQ(cs.GetAlternateColorSpace().GetType(), ColorSpace::e_device_gray);
    ColorComponents white(1, 0, 0, 0), rgb;
    cs.Convert2RGB(white, rgb);
    for (int i = 0; i < 3; ++i) EXPECT_GT(rgb[i], 0.98) << i;
}

TEST_F(ICCTest, BlendColorModel) {
    ColorDoc doc;
    doc.Obj(3, "[/ICCBased 4 0 R]").Obj(4, HexStream("/N 1", GrayProfile()));
    doc.Obj(5, "[/ICCBased 6 0 R]").Obj(6, HexStream("/N 3", SRGB()));
    doc.Obj(7, "/DeviceRGB").Obj(8, "/DeviceCMYK").Obj(9, "[/Lab << /WhitePoint [0.95 1 1.09] >>]");
    struct Case {
        unsigned obj;
        int rgb_default, cmyk_default;  // answers for the two defaults
    };
    // The RGB spaces answer 4 and the gray and CMYK spaces 5, whichever default is passed. Lab,
    // object 9, has no answer of its own and follows the default: 4 for false, 5 for true.
    const Case cases[] = {{3, 5, 5}, {5, 4, 4}, {7, 4, 4}, {8, 5, 5}, {9, 4, 5}};
    for (const Case& c : cases) {
        ColorSpace cs(doc.Get(c.obj));
        EXPECT_EQ(GetBlendColorModel(cs, false), c.rgb_default) << c.obj;
        EXPECT_EQ(GetBlendColorModel(cs, true), c.cmyk_default) << c.obj;
    }
    EXPECT_EQ(GetBlendColorModel(ColorSpace(), true), 5);
    CMS::SetColorManagement(CMS::kColorManagementNone);
    // With colour management off even DeviceRGB follows the default: the same call gave 4 in the
    // loop above.
    EXPECT_EQ(GetBlendColorModel(ColorSpace(doc.Get(7)), true), 5);
}

}  // namespace
}  // namespace kzr::PDF
