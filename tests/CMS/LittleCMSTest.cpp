#include "CMS/LittleCMS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include "CMS/BuiltinProfiles.h"
#include "CMS/CMSLimits.h"
#include "Common/ColorComponents.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/Flate.h"

namespace kzr::CMS {
namespace {

std::vector<unsigned char> Inflate(const CompressedProfile& p) {
    std::vector<unsigned char> out(1 << 20);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, p.data, p.size), Z_OK);
    out.resize(size);
    return out;
}

std::unique_ptr<ColorProfile> ProfileFromBytes(LittleCMS& engine, const std::vector<unsigned char>& bytes) {
    Filters::ExtBufInputFilter filter(bytes.data(), bytes.size());
    return engine.CreateProfileFromFilter(filter, 100);
}

// Each test starts and ends with no engine and colour management off.
class LittleCMSTest : public ::testing::Test {
protected:
    void SetUp() override { SetColorManagement(kColorManagementNone); }
    void TearDown() override { SetColorManagement(kColorManagementNone); }
};

TEST_F(LittleCMSTest, ModeDecidesWhetherThereIsAnEngine) {
    EXPECT_EQ(LittleCMS::GetInstance(), nullptr);
    EXPECT_EQ(GetDefaultRGBToCMYKTransform(), nullptr);
    EXPECT_EQ(GetDefaultGrayToRGBTransform(), nullptr);
    EXPECT_EQ(GetDefaultCMSTransform(), nullptr);

    SetColorManagement(kColorManagementOn);
    CMSBase* engine = GetColorManagementEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetType(), 0);
    EXPECT_EQ(LittleCMS::GetInstance(), engine);
    // Pre-built by the switch: the same objects on every request.
    ColorTransform* rgb_to_cmyk = GetDefaultRGBToCMYKTransform();
    ASSERT_NE(rgb_to_cmyk, nullptr);
    EXPECT_EQ(engine->GetRGBToCMYKTransform(), rgb_to_cmyk);
    EXPECT_NE(GetDefaultCMSTransform(), nullptr);
    EXPECT_NE(GetDefaultGrayToRGBTransform(), nullptr);
    EXPECT_NE(engine->GetGrayToCMYKTransform(), nullptr);
    EXPECT_NE(engine->GetXYZToRGBTransform(), nullptr);
    EXPECT_NE(engine->GetXYZToCMYKTransform(), nullptr);

    // Off deletes the engine at once.
    SetColorManagement(kColorManagementNone);
    EXPECT_EQ(GetColorManagementEngine(), nullptr);
    EXPECT_EQ(LittleCMS::GetInstance(), nullptr);

    // Terminate deletes it but keeps the mode: the next request in mode 0
    // makes a fresh engine.
    SetColorManagement(kColorManagementOn);
    FreeColorManagementEngine();
    EXPECT_EQ(GetColorManagementEngine(), nullptr);
    EXPECT_NE(LittleCMS::GetInstance(), nullptr);
    EXPECT_NE(GetDefaultRGBToCMYKTransform(), nullptr);
}

TEST_F(LittleCMSTest, StandardAndBuiltinProfiles) {
    LittleCMS engine;
    struct Expect {
        const char* name;
        ColorProfile* profile;
        int comps, device_class, space;
    };
    const Expect cases[] = {
        {"gray", engine.GetGrayProfile(), 1, e_class_display, e_space_gray},
        {"rgb", engine.GetRGBProfile(), 3, e_class_display, e_space_rgb},
        {"cmyk", engine.GetCMYKProfile(), 4, e_class_output, e_space_cmyk},
        {"xyz", engine.GetXYZProfile(), 3, e_class_abstract, e_space_other},
    };
    for (const Expect& c : cases) {
        ASSERT_NE(c.profile, nullptr) << c.name;
        EXPECT_TRUE(c.profile->IsValid()) << c.name;
        EXPECT_EQ(c.profile->GetNumComps(), c.comps) << c.name;
        EXPECT_EQ(c.profile->GetDeviceClass(), c.device_class) << c.name;
        EXPECT_EQ(c.profile->GetColorSpace(), c.space) << c.name;
    }
    // Cached: the same profile each time.
    EXPECT_EQ(engine.GetCMYKProfile(), cases[2].profile);
    unsigned char major = 0, minor = 0;
    engine.GetCMYKProfile()->GetVersion(major, minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0x20);
}

// The default transforms give what lcms2 itself gives for the same profiles
// with 8-bit interleaved samples and the perceptual intent.
TEST_F(LittleCMSTest, DefaultTransformsAgreeWithPlainLcms2) {
    LittleCMS engine;
    const std::vector<unsigned char> srgb = Inflate(GetBuiltinRGBProfileData());
    const std::vector<unsigned char> swop = Inflate(GetBuiltinCMYKProfileData());
    cmsHPROFILE rgb = cmsOpenProfileFromMem(srgb.data(), srgb.size());
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(swop.data(), swop.size());
    ASSERT_TRUE(rgb && cmyk);
    cmsHTRANSFORM to_cmyk = cmsCreateTransform(rgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM to_rgb = cmsCreateTransform(cmyk, TYPE_CMYK_8, rgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_TRUE(to_cmyk && to_rgb);

    std::vector<UInt8> pixels;
    for (int i = 0; i < 4096; ++i)
        for (int c = 0; c < 4; ++c) pixels.push_back(static_cast<UInt8>((i * (37 + 50 * c) + c * 11) & 0xFF));
    const int n_rgb = 3 * 1000, n_cmyk = 4 * 1000;
    std::vector<UInt8> ours(4000), theirs(4000);
    engine.GetRGBToCMYKTransform()->TransformBytes(pixels.data(), n_rgb, ours.data());
    cmsDoTransform(to_cmyk, pixels.data(), theirs.data(), 1000);
    EXPECT_EQ(ours, theirs);
    std::vector<UInt8> ours3(3000), theirs3(3000);
    engine.GetCMYKToRGBTransform()->TransformBytes(pixels.data(), n_cmyk, ours3.data());
    cmsDoTransform(to_rgb, pixels.data(), theirs3.data(), 1000);
    EXPECT_EQ(ours3, theirs3);
    // Paper white and solid black keep their meaning through the SWOP profile.
    const UInt8 paper[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 255};
    UInt8 out[3];
    engine.GetCMYKToRGBTransform()->TransformBytes(paper, 4, out);
    EXPECT_GT(out[0] + out[1] + out[2], 3 * 220);
    engine.GetCMYKToRGBTransform()->TransformBytes(black, 4, out);
    EXPECT_LT(out[0] + out[1] + out[2], 3 * 80);

    cmsDeleteTransform(to_cmyk);
    cmsDeleteTransform(to_rgb);
    cmsCloseProfile(rgb);
    cmsCloseProfile(cmyk);
}

TEST_F(LittleCMSTest, TransformColorTruncatesToBytes) {
    LittleCMS engine;
    ColorTransform* t = engine.GetRGBToCMYKTransform();
    ASSERT_NE(t, nullptr);
    struct Case {
        double in[3];
        UInt8 bytes[3];  // what the transform must be fed
    };
    const Case cases[] = {
        {{1, 1, 1}, {255, 255, 255}},
        {{0.999, 0.999, 0.999}, {254, 254, 254}},
        {{0, 0.5, 0.2}, {0, 127, 51}},
        {{-0.001, 2.0, 1.002}, {0, 254, 255}},  // low eight bits: -0.255 -> 0, 510 -> 254, 255.51 -> 255
    };
    for (const Case& c : cases) {
        Common::ColorComponents in(c.in[0], c.in[1], c.in[2], 0), out;
        t->TransformColor(in, out);
        UInt8 expect[4];
        t->TransformBytes(c.bytes, 3, expect);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out.Get(i), expect[i] / 255.0) << c.in[0] << " component " << i;
    }
    // Far outside 0..1 the byte is still the low eight bits of the
    // truncated value taken modulo 2^32, on both sides of 2^32 and for
    // either sign; a value without an integer part feeds 0.
    const double far[] = {4294967295.0 / 255, 4294967297.0 / 255, 4294967551.0 / 255, -4294967297.0 / 255,
                          -300.7 / 255,       1e12,               -1e12,              1e300,
                          HUGE_VAL,           -HUGE_VAL};
    for (double v : far) {
        const double scaled = 255.0 * v;
        const double whole = std::isfinite(scaled) ? std::trunc(std::fmod(scaled, 4294967296.0)) : 0.0;
        const UInt8 fed = static_cast<UInt8>(static_cast<Int64>(whole) & 0xFF);
        const UInt8 bytes[3] = {fed, 0, 0};
        UInt8 expect[4];
        t->TransformBytes(bytes, 3, expect);
        Common::ColorComponents in(v, 0, 0, 0), out;
        t->TransformColor(in, out);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(out.Get(i), expect[i] / 255.0) << v << " component " << i;
    }
}

// A colour-space profile of n colorants (5 to 8) over Lab: ink darkens
// towards black one way, lightness gives equal ink the other way.
std::vector<unsigned char> ColorantProfile(int n) {
    static const cmsColorSpaceSignature kSpaces[] = {cmsSig5colorData, cmsSig6colorData, cmsSig7colorData,
                                                     cmsSig8colorData};
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.1);  // lut16 tags take a lone CLUT
    cmsSetDeviceClass(h, cmsSigColorSpaceClass);
    cmsSetColorSpace(h, kSpaces[n - 5]);
    cmsSetPCS(h, cmsSigLabData);
    struct Cargo {
        int n;
    } cargo{n};
    const auto to_lab = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* c) -> cmsInt32Number {
        const int count = static_cast<Cargo*>(c)->n;
        double ink = 0;
        for (int i = 0; i < count; ++i) ink += in[i] / 65535.0 / count;
        out[0] = static_cast<cmsUInt16Number>(65535 * (1 - ink));
        out[1] = out[2] = 0x8080;
        return 1;
    };
    const auto from_lab = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* c) -> cmsInt32Number {
        for (int i = 0; i < static_cast<Cargo*>(c)->n; ++i) out[i] = static_cast<cmsUInt16Number>(65535 - in[0]);
        return 1;
    };
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(n), 3);
    cmsStage* a2b_clut = cmsStageAllocCLut16bit(nullptr, 2, static_cast<cmsUInt32Number>(n), 3, nullptr);
    cmsStageSampleCLut16bit(a2b_clut, to_lab, &cargo, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, a2b_clut);
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, static_cast<cmsUInt32Number>(n));
    cmsStage* b2a_clut = cmsStageAllocCLut16bit(nullptr, 2, 3, static_cast<cmsUInt32Number>(n), nullptr);
    cmsStageSampleCLut16bit(b2a_clut, from_lab, &cargo, 0);
    cmsPipelineInsertStage(b2a, cmsAT_END, b2a_clut);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// Transforms of more than four channels against values of four inline
// slots: the input reads only what the value holds (the rest as 0), the
// output grows to the transform's channels; both agree with the bytes
// lcms2 converts for the same pixel.
TEST_F(LittleCMSTest, TransformColorOfMoreThanFourChannels) {
    LittleCMS engine;
    ColorProfile* srgb = engine.GetRGBProfile();
    ASSERT_NE(srgb, nullptr);
    for (int n : {5, 6}) {
        SCOPED_TRACE(n);
        const std::vector<unsigned char> profile = ColorantProfile(n);
        std::unique_ptr<ColorProfile> inks = engine.CreateProfileFromMemory(profile.data(), profile.size());
        ASSERT_NE(inks, nullptr);
        ASSERT_EQ(inks->GetNumComps(), n);
        std::unique_ptr<ColorTransform> to_rgb = engine.CreateTransform(*inks, *srgb);
        std::unique_ptr<ColorTransform> from_rgb = engine.CreateTransform(*srgb, *inks);
        ASSERT_NE(to_rgb, nullptr);
        ASSERT_NE(from_rgb, nullptr);

        // Four inline slots in: the channels past them are 0.
        Common::ColorComponents four(0.2, 0.4, 0.6, 0.8), rgb;
        to_rgb->TransformColor(four, rgb);
        UInt8 bytes[8] = {51, 102, 153, 204, 0, 0, 0, 0}, expect[8];
        to_rgb->TransformBytes(bytes, n, expect);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(rgb[i], expect[i] / 255.0) << "inline input, channel " << i;

        // A value holding every channel, converted in place.
        Common::ColorComponents all;
        all.SetCount(n);
        for (int i = 0; i < n; ++i) {
            all[i] = 0.5;
            bytes[i] = 127;
        }
        to_rgb->TransformBytes(bytes, n, expect);
        to_rgb->TransformColor(all, all);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(all[i], expect[i] / 255.0) << "in place, channel " << i;

        // Four inline slots out: the value grows to n channels.
        Common::ColorComponents grey(0.5, 0.5, 0.5, 0), inked(9, 9, 9, 9);
        from_rgb->TransformColor(grey, inked);
        const UInt8 grey_bytes[3] = {127, 127, 127};
        from_rgb->TransformBytes(grey_bytes, 3, expect);
        ASSERT_GE(inked.GetCount(), n);
        for (int i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(inked[i], expect[i] / 255.0) << "output channel " << i;
    }
}

TEST_F(LittleCMSTest, TransformBytesConvertsWholePixelsOnly) {
    LittleCMS engine;
    ColorTransform* t = engine.GetRGBToCMYKTransform();
    ASSERT_NE(t, nullptr);
    const UInt8 src[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    for (int bytes : {0, 2, 3, 5, 7, 8}) {
        UInt8 dst[12];
        std::memset(dst, 0xAB, sizeof dst);
        t->TransformBytes(src, bytes, dst);
        const int converted = bytes / 3;
        for (int i = 4 * converted; i < 12; ++i) EXPECT_EQ(dst[i], 0xAB) << bytes << " bytes, byte " << i;
    }
}

// Profile headers as lcms2 reads them; the bytes are the sRGB profile with
// its device class changed. A class lcms2 does not know is refused when the
// profile is opened.
TEST_F(LittleCMSTest, ProfileHeaderFields) {
    LittleCMS engine;
    const std::vector<unsigned char> srgb = Inflate(GetBuiltinRGBProfileData());
    struct Case {
        const char* sig;  // device class written at offset 12
        int expect_class;  // -1: no profile
    };
    const Case cases[] = {
        {"scnr", 0}, {"mntr", 1}, {"prtr", 2}, {"spac", 3}, {"link", 4}, {"abst", 5}, {"nmcl", 6}, {"junk", -1},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = srgb;
        std::memcpy(bytes.data() + 12, c.sig, 4);
        Common::WarningCapture capture;
        std::unique_ptr<ColorProfile> p = ProfileFromBytes(engine, bytes);
        if (c.expect_class < 0) {
            EXPECT_EQ(p, nullptr) << c.sig;
            EXPECT_GT(capture.Count(), 0u) << c.sig;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.sig;
        EXPECT_EQ(p->GetDeviceClass(), c.expect_class) << c.sig;
        EXPECT_EQ(capture.Count(), 0u) << c.sig;
        EXPECT_EQ(p->GetColorSpace(), e_space_rgb);
    }
    unsigned char major = 0, minor = 0;
    ProfileFromBytes(engine, srgb)->GetVersion(major, minor);
    EXPECT_EQ(major, srgb[8]);
    EXPECT_EQ(minor, srgb[9]);
}

// Nothing in the engine throws on bad profile data: lcms2's complaint is a
// warning and the answer is null.
TEST_F(LittleCMSTest, UnusableProfileDataGivesNull) {
    LittleCMS engine;
    const std::vector<unsigned char> srgb = Inflate(GetBuiltinRGBProfileData());
    std::vector<unsigned char> bad_magic = srgb;
    bad_magic[36] = 'x';
    std::vector<unsigned char> truncated(srgb.begin(), srgb.begin() + 200);
    const std::vector<unsigned char> cases[] = {{}, {1, 2, 3}, bad_magic, truncated};
    for (const auto& bytes : cases) {
        Common::WarningCapture capture;
        std::unique_ptr<ColorProfile> p = ProfileFromBytes(engine, bytes);
        if (p) {
            // A profile lcms2 opens from a truncated file must still not give
            // a transform that reads past it.
            EXPECT_EQ(engine.CreateTransform(*p, *engine.GetCMYKProfile()), nullptr) << bytes.size();
        } else if (!bytes.empty()) {
            EXPECT_GT(capture.Count(), 0u) << bytes.size();
        }
    }
}

// A stream that inflates past any real profile is refused before the engine
// holds it all.
TEST_F(LittleCMSTest, OversizedProfileStreamIsRefused) {
    LittleCMS engine;
    std::vector<unsigned char> zeros(kMaxProfileBytes + 4096);
    uLongf packed_size = compressBound(zeros.size());
    std::vector<unsigned char> packed(packed_size);
    ASSERT_EQ(compress2(packed.data(), &packed_size, zeros.data(), zeros.size(), 1), Z_OK);
    packed.resize(packed_size);
    zeros = {};
    Filters::FlateDecode inflate(std::make_unique<Filters::ExtBufInputFilter>(packed.data(), packed.size()), 4096);
    Common::WarningCapture capture;
    EXPECT_EQ(engine.CreateProfileFromFilter(inflate, 1 << 20), nullptr);
    EXPECT_TRUE(capture.Contains("larger than"));
}

TEST_F(LittleCMSTest, LabProfileConvertsLabBytes) {
    LittleCMS engine;
    std::unique_ptr<ColorProfile> lab = engine.CreateLabProfile(0.9642, 1.0, 0.8249);
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->GetColorSpace(), e_space_lab);
    EXPECT_EQ(lab->GetNumComps(), 3);
    std::unique_ptr<ColorTransform> t = engine.CreateTransform(*lab, *engine.GetRGBProfile());
    ASSERT_NE(t, nullptr);
    // L 100, a 0, b 0 (a and b are encoded around 128) is white; L 0 black.
    const UInt8 src[6] = {255, 128, 128, 0, 128, 128};
    UInt8 dst[6];
    t->TransformBytes(src, 6, dst);
    for (int i = 0; i < 3; ++i) EXPECT_GE(dst[i], 250) << i;
    for (int i = 3; i < 6; ++i) EXPECT_LE(dst[i], 5) << i;
}

// The default gray-to-RGB transform is a table the build made: it gives
// every gray byte the RGB bytes of the transform lcms2 makes from the
// engine's gray and RGB profiles now, and of plain lcms2 over the same
// profile data, and converts colours the same way.
TEST_F(LittleCMSTest, DefaultGrayToRGBIsTheTransformLcms2Makes) {
    LittleCMS engine;
    ColorTransform* table = engine.GetGrayToRGBTransform();
    ASSERT_NE(table, nullptr);
    std::unique_ptr<ColorTransform> live = engine.CreateTransform(*engine.GetGrayProfile(), *engine.GetRGBProfile());
    ASSERT_NE(live, nullptr);

    const std::vector<unsigned char> srgb = Inflate(GetBuiltinRGBProfileData());
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsHPROFILE rgb = cmsOpenProfileFromMem(srgb.data(), srgb.size());
    cmsHTRANSFORM plain = cmsCreateTransform(gray, TYPE_GRAY_8, rgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(plain, nullptr);

    std::vector<UInt8> grays(256), ours(768), engines(768), theirs(768);
    for (int i = 0; i < 256; ++i) grays[i] = static_cast<UInt8>(i);
    table->TransformBytes(grays.data(), 256, ours.data());
    live->TransformBytes(grays.data(), 256, engines.data());
    cmsDoTransform(plain, grays.data(), theirs.data(), 256);
    EXPECT_EQ(ours, engines);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours[0] + ours[1] + ours[2], 0);
    EXPECT_EQ(ours[765] + ours[766] + ours[767], 3 * 255);
    cmsDeleteTransform(plain);
    cmsCloseProfile(rgb);
    cmsCloseProfile(gray);

    for (double v : {0.0, 0.25, 0.5, 0.999, 1.0, -0.3, 7.5, std::nan("")}) {
        Common::ColorComponents a(v, 0, 0, 0), b(v, 0, 0, 0);
        table->TransformColor(a, a);
        live->TransformColor(b, b);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a.Get(c), b.Get(c)) << v << " " << c;
    }
}

// The engine's default transform between its built-in CMYK and RGB
// profiles in one direction (a grid the build sampled), the transform the
// engine makes between them now, and plain lcms2's over the same data.
struct GridTransforms {
    explicit GridTransforms(bool rgb_to_cmyk) {
        grid = rgb_to_cmyk ? engine.GetRGBToCMYKTransform() : engine.GetCMYKToRGBTransform();
        ColorProfile* rgb = engine.GetRGBProfile();
        ColorProfile* cmyk = engine.GetCMYKProfile();
        if (rgb && cmyk) live = rgb_to_cmyk ? engine.CreateTransform(*rgb, *cmyk) : engine.CreateTransform(*cmyk, *rgb);
        const std::vector<unsigned char> srgb = Inflate(GetBuiltinRGBProfileData());
        const std::vector<unsigned char> swop = Inflate(GetBuiltinCMYKProfileData());
        rgb_profile = cmsOpenProfileFromMem(srgb.data(), srgb.size());
        cmyk_profile = cmsOpenProfileFromMem(swop.data(), swop.size());
        plain = rgb_to_cmyk ? cmsCreateTransform(rgb_profile, TYPE_RGB_8, cmyk_profile, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0)
                            : cmsCreateTransform(cmyk_profile, TYPE_CMYK_8, rgb_profile, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    }
    ~GridTransforms() {
        if (plain) cmsDeleteTransform(plain);
        if (rgb_profile) cmsCloseProfile(rgb_profile);
        if (cmyk_profile) cmsCloseProfile(cmyk_profile);
    }
    GridTransforms(const GridTransforms&) = delete;
    GridTransforms& operator=(const GridTransforms&) = delete;

    LittleCMS engine;
    ColorTransform* grid = nullptr;
    std::unique_ptr<ColorTransform> live;
    cmsHPROFILE rgb_profile = nullptr;
    cmsHPROFILE cmyk_profile = nullptr;
    cmsHTRANSFORM plain = nullptr;
};

// The default CMYK-to-RGB transform evaluates the grid the build sampled: it
// gives the bytes of the transform lcms2 makes from the engine's built-in
// profiles now, and of plain lcms2 over the same profile data. The cases:
// every mix of values at, beside and between the grid's points (all 16
// steps of 17 points), both ends, runs of one colour and a colour that
// comes back after another, a scatter over the whole cube, a trailing
// partial pixel, and colours.
TEST_F(LittleCMSTest, DefaultCMYKToRGBIsTheTransformLcms2Makes) {
    const GridTransforms t(false);
    ASSERT_TRUE(t.grid && t.live && t.plain);
    ColorTransform* grid = t.grid;
    ColorTransform* live = t.live.get();
    cmsHTRANSFORM plain = t.plain;

    std::vector<UInt8> pixels;
    const UInt8 levels[] = {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 95, 127, 128, 129, 191, 223, 239, 240, 241, 253, 254, 255};
    for (UInt8 c : levels)
        for (UInt8 m : levels)
            for (UInt8 y : levels)
                for (UInt8 k : levels) pixels.insert(pixels.end(), {c, m, y, k});
    for (int run = 0; run < 5; ++run) pixels.insert(pixels.end(), {40, 80, 120, 160});
    pixels.insert(pixels.end(), {0, 0, 0, 0, 40, 80, 120, 160, 0, 0, 0, 0, 40, 80, 120, 160, 40, 80, 120, 161});
    UInt32 seed = 12345;
    for (int i = 0; i < 4 * 200000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        pixels.push_back(static_cast<UInt8>(seed >> 24));
    }
    const std::size_t count = pixels.size() / 4;
    std::vector<UInt8> ours(3 * count), engines(3 * count), theirs(3 * count);
    grid->TransformBytes(pixels.data(), static_cast<int>(pixels.size()), ours.data());
    live->TransformBytes(pixels.data(), static_cast<int>(pixels.size()), engines.data());
    cmsDoTransform(plain, pixels.data(), theirs.data(), static_cast<cmsUInt32Number>(count));
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours, engines);
    const bool differ = ours != theirs;
    for (std::size_t i = 0; differ && i < count; ++i) {
        if (std::memcmp(&ours[3 * i], &theirs[3 * i], 3) == 0) continue;
        ADD_FAILURE() << "first differing pixel " << i << ": " << int(pixels[4 * i]) << " " << int(pixels[4 * i + 1])
                      << " " << int(pixels[4 * i + 2]) << " " << int(pixels[4 * i + 3]);
        break;
    }
    // Paper white.
    EXPECT_EQ(ours[0] + ours[1] + ours[2], 3 * 255);
    // In place, as lcms2 allows: each pixel is read before its output
    // overwrites it.
    std::vector<UInt8> in_place(pixels.begin(), pixels.begin() + 4 * 4000);
    grid->TransformBytes(in_place.data(), static_cast<int>(in_place.size()), in_place.data());
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 3 * 4000, in_place.begin()));
    // The second pixel is what the first one's output leaves in its place.
    UInt8 first_out[3];
    const UInt8 first_in[4] = {10, 20, 30, 40};
    cmsDoTransform(plain, first_in, first_out, 1);
    UInt8 pair[8] = {10, 20, 30, 40, first_out[0], first_out[1], first_out[2], 40};
    UInt8 expected[6];
    cmsDoTransform(plain, pair, expected, 2);
    grid->TransformBytes(pair, 8, pair);
    EXPECT_EQ(std::memcmp(pair, expected, 6), 0);

    // Bytes past the last whole pixel are not read, and nothing is written
    // for them; no whole pixel, no output.
    UInt8 out[6] = {7, 7, 7, 7, 7, 7};
    const UInt8 six[6] = {10, 20, 30, 40, 50, 60};
    grid->TransformBytes(six, 6, out);
    cmsDoTransform(plain, six, theirs.data(), 1);
    EXPECT_EQ(std::memcmp(out, theirs.data(), 3), 0);
    EXPECT_EQ(out[3] + out[4] + out[5], 3 * 7);
    grid->TransformBytes(six, 3, out + 3);
    grid->TransformBytes(six, 0, out + 3);
    EXPECT_EQ(out[3] + out[4] + out[5], 3 * 7);

    for (double v : {0.0, 0.1, 0.5, 0.999, 1.0, -0.3, 7.5, std::nan("")}) {
        Common::ColorComponents a(v, 1.0 - v, 0.25, v / 2), b(v, 1.0 - v, 0.25, v / 2);
        grid->TransformColor(a, a);
        live->TransformColor(b, b);
        ASSERT_EQ(a.GetCount(), b.GetCount());
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a.Get(c), b.Get(c)) << v << " " << c;
    }
}

// The default RGB-to-CMYK transform evaluates the grid the build sampled:
// every one of the 2^24 colours gets the bytes of the transform lcms2 makes
// from the engine's built-in profiles now and of plain lcms2 over the same
// profile data (a slab of one red value at a time); a trailing partial
// pixel is not converted, and colours convert alike.
TEST_F(LittleCMSTest, DefaultRGBToCMYKIsTheTransformLcms2Makes) {
    const GridTransforms t(true);
    ASSERT_TRUE(t.grid && t.live && t.plain);
    ColorTransform* grid = t.grid;
    ColorTransform* live = t.live.get();
    cmsHTRANSFORM plain = t.plain;

    constexpr int kSlab = 256 * 256;
    std::vector<UInt8> pixels(3 * kSlab), ours(4 * kSlab), engines(4 * kSlab), theirs(4 * kSlab);
    int differing_slabs = 0;
    for (int r = 0; r < 256; ++r) {
        for (int i = 0; i < kSlab; ++i) {
            pixels[3 * i] = static_cast<UInt8>(r);
            pixels[3 * i + 1] = static_cast<UInt8>(i >> 8);
            pixels[3 * i + 2] = static_cast<UInt8>(i);
        }
        grid->TransformBytes(pixels.data(), 3 * kSlab, ours.data());
        live->TransformBytes(pixels.data(), 3 * kSlab, engines.data());
        cmsDoTransform(plain, pixels.data(), theirs.data(), kSlab);
        if (ours == theirs && ours == engines) continue;
        for (int i = 0; i < kSlab && differing_slabs == 0; ++i) {
            if (std::memcmp(&ours[4 * i], &theirs[4 * i], 4) == 0 && std::memcmp(&ours[4 * i], &engines[4 * i], 4) == 0)
                continue;
            ADD_FAILURE() << "first differing colour " << r << " " << (i >> 8) << " " << (i & 255);
            break;
        }
        ++differing_slabs;
    }
    EXPECT_EQ(differing_slabs, 0);
    // Bytes past the last whole pixel are neither read nor answered.
    UInt8 out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    const UInt8 five[5] = {10, 20, 30, 40, 50};
    grid->TransformBytes(five, 5, out);
    cmsDoTransform(plain, five, theirs.data(), 1);
    EXPECT_EQ(std::memcmp(out, theirs.data(), 4), 0);
    EXPECT_EQ(out[4] + out[5] + out[6] + out[7], 4 * 7);

    for (double v : {0.0, 0.1, 0.5, 0.999, 1.0, -0.3, 7.5, std::nan("")}) {
        Common::ColorComponents a(v, 1.0 - v, 0.25, 0), b(v, 1.0 - v, 0.25, 0);
        grid->TransformColor(a, a);
        live->TransformColor(b, b);
        ASSERT_EQ(a.GetCount(), b.GetCount());
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a.Get(c), b.Get(c)) << v << " " << c;
    }
}

// A transform is made once for each profile's bytes and output profile:
// a second profile of the same bytes shares it, and it converts as plain
// lcms2 does. Other bytes, another output profile, or an output profile
// made after the first was freed get a transform of their own; profiles
// built in code or above the shared size are not shared; the engine keeps
// the 16 most recent.
TEST_F(LittleCMSTest, TransformsOfTheSameProfileBytesAreShared) {
    LittleCMS engine;
    const std::vector<unsigned char> srgb = Inflate(GetBuiltinRGBProfileData());
    const std::vector<unsigned char> swop = Inflate(GetBuiltinCMYKProfileData());
    ColorProfile* cmyk = engine.GetCMYKProfile();
    ColorProfile* rgb = engine.GetRGBProfile();
    ASSERT_TRUE(cmyk && rgb);
    const std::size_t before = engine.CachedTransformCount();

    std::vector<UInt8> pixels;
    for (int i = 0; i < 3000; ++i) pixels.push_back(static_cast<UInt8>((i * 37 + i / 3) & 0xFF));
    cmsHPROFILE plain_in = cmsOpenProfileFromMem(srgb.data(), srgb.size());
    cmsHPROFILE plain_out = cmsOpenProfileFromMem(swop.data(), swop.size());
    cmsHTRANSFORM plain = cmsCreateTransform(plain_in, TYPE_RGB_8, plain_out, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(plain, nullptr);
    std::vector<UInt8> expected(4000), first(4000), second(4000);
    cmsDoTransform(plain, pixels.data(), expected.data(), 1000);
    cmsDeleteTransform(plain);
    cmsCloseProfile(plain_in);
    cmsCloseProfile(plain_out);

    std::unique_ptr<ColorTransform> t1, t2;
    {
        std::unique_ptr<ColorProfile> p1 = ProfileFromBytes(engine, srgb);
        std::unique_ptr<ColorProfile> p2 = ProfileFromBytes(engine, srgb);
        t1 = engine.CreateTransform(*p1, *cmyk);
        ASSERT_NE(t1, nullptr);
        EXPECT_EQ(engine.CachedTransformCount(), before + 1);
        t2 = engine.CreateTransform(*p2, *cmyk);
        ASSERT_NE(t2, nullptr);
        EXPECT_EQ(engine.CachedTransformCount(), before + 1);
    }
    // Both convert as plain lcms2 does, after their profiles are gone.
    t1->TransformBytes(pixels.data(), 3000, first.data());
    t2->TransformBytes(pixels.data(), 3000, second.data());
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    // Another output profile.
    std::unique_ptr<ColorProfile> p = ProfileFromBytes(engine, srgb);
    ASSERT_NE(engine.CreateTransform(*p, *rgb), nullptr);
    EXPECT_EQ(engine.CachedTransformCount(), before + 2);
    // An output profile made after an equal one was freed, maybe at its
    // address, is another profile.
    std::unique_ptr<ColorProfile> out = ProfileFromBytes(engine, swop);
    ASSERT_NE(engine.CreateTransform(*p, *out), nullptr);
    EXPECT_EQ(engine.CachedTransformCount(), before + 3);
    out.reset();
    out = ProfileFromBytes(engine, swop);
    ASSERT_NE(engine.CreateTransform(*p, *out), nullptr);
    EXPECT_EQ(engine.CachedTransformCount(), before + 4);
    // Other bytes: the preferred-CMM field of the header, which lcms2 does
    // not read.
    std::vector<unsigned char> other = srgb;
    other[4] = 'x';
    std::unique_ptr<ColorProfile> q = ProfileFromBytes(engine, other);
    ASSERT_NE(q, nullptr);
    std::unique_ptr<ColorTransform> t3 = engine.CreateTransform(*q, *cmyk);
    ASSERT_NE(t3, nullptr);
    EXPECT_EQ(engine.CachedTransformCount(), before + 5);
    t3->TransformBytes(pixels.data(), 3000, first.data());
    EXPECT_EQ(first, expected);
    // A profile built in code, and one above the size whose bytes are kept
    // (the same profile with padding behind its tags).
    std::unique_ptr<ColorProfile> lab = engine.CreateLabProfile(0.9642, 1.0, 0.8249);
    ASSERT_NE(engine.CreateTransform(*lab, *rgb), nullptr);
    std::vector<unsigned char> large = srgb;
    large.resize(kMaxSharedProfileBytes + 1, 0);
    std::unique_ptr<ColorProfile> big = engine.CreateProfileFromMemory(large.data(), large.size());
    ASSERT_NE(big, nullptr);
    std::unique_ptr<ColorTransform> t4 = engine.CreateTransform(*big, *cmyk);
    ASSERT_NE(t4, nullptr);
    ASSERT_NE(engine.CreateTransform(*big, *cmyk), nullptr);
    EXPECT_EQ(engine.CachedTransformCount(), before + 5);
    t4->TransformBytes(pixels.data(), 3000, first.data());
    EXPECT_EQ(first, expected);
    // The bound.
    for (int i = 0; i < 20; ++i) {
        other[5] = static_cast<unsigned char>('a' + i);
        std::unique_ptr<ColorProfile> r = ProfileFromBytes(engine, other);
        ASSERT_NE(engine.CreateTransform(*r, *cmyk), nullptr) << i;
    }
    EXPECT_EQ(engine.CachedTransformCount(), 16u);
    // Transforms handed out before stay usable after they left the cache.
    t1->TransformBytes(pixels.data(), 3000, second.data());
    EXPECT_EQ(second, expected);
}

// A shared default transform outlives the engine that made it (and the
// lcms2 context it was made in).
TEST_F(LittleCMSTest, SharedTransformOutlivesTheEngine) {
    SetColorManagement(kColorManagementOn);
    SharedTransform shared = LittleCMS::GetInstance()->GetRGBToCMYKTransformShared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared.get(), GetDefaultRGBToCMYKTransform());
    UInt8 before[4], after[4];
    const UInt8 rgb[3] = {200, 30, 90};
    shared->TransformBytes(rgb, 3, before);
    SetColorManagement(kColorManagementNone);
    ASSERT_EQ(GetColorManagementEngine(), nullptr);
    shared->TransformBytes(rgb, 3, after);
    EXPECT_EQ(std::memcmp(before, after, 4), 0);
}

// Many threads asking for the default transforms of one engine get the same
// objects (the first build is serialised).
TEST_F(LittleCMSTest, ConcurrentFirstRequests) {
    LittleCMS engine;
    std::vector<std::thread> threads;
    std::vector<ColorTransform*> got(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { got[i] = (i % 2 ? engine.GetCMYKToRGBTransform() : engine.GetGrayToCMYKTransform()); });
    for (auto& t : threads) t.join();
    for (int i = 2; i < 8; ++i) EXPECT_EQ(got[i], got[i % 2]);
    EXPECT_NE(got[0], nullptr);
    EXPECT_NE(got[1], nullptr);
}

}  // namespace
}  // namespace kzr::CMS
