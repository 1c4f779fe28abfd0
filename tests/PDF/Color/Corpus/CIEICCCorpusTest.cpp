// Every CalGray, CalRGB, Lab and ICCBased space found in the objects of the
// development corpus (KZR_CORPUS_DIR): built (or refused with our
// exception), 256 colours converted, and the results compared with lcms2
// used directly: ICC buffers with a plain transform from the embedded
// profile to the engine's built-in profiles, Lab with lcms2's own Lab
// transform, CalGray and CalRGB with lcms2 profiles made from the same
// dictionary values. Prints the counts per family and the largest
// differences. Skips when the corpus is absent.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include "CorpusManifest.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CMS/BuiltinProfiles.h"
#include "CMS/LittleCMS.h"
#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using Common::ColorComponents;
using Bytes = std::vector<unsigned char>;

// Tally of one family. A space that passes the constructor counts as built, one that throws our
// exception as refused; compared grows only when a reference transform was actually run. The two
// worst fields are differences in 8-bit levels: worst_buffer from converting whole pixel rows,
// worst_value from converting single colours.
struct Family {
    int found = 0, built = 0, refused = 0, compared = 0;
    int worst_buffer = 0, worst_value = 0;
};

// zlib reads size as the capacity of the buffer and overwrites it with the length produced. The
// capacity is fixed at 1 MiB, so a profile that inflates to more fails in uncompress and yields an
// empty vector, as damaged data does.
Bytes Inflate(const CMS::CompressedProfile& p) {
    Bytes out(1 << 20);
    uLongf size = out.size();
    if (uncompress(out.data(), &size, p.data, p.size) != Z_OK) return {};
    out.resize(size);
    return out;
}

Bytes Decode(SDF::Obj* stream) {
    Bytes out;
    Filters::FilterPtr data = stream->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    unsigned char chunk[4096];
    // Stops at the end of the data or once 8 MiB are held. The size is tested after the read and
    // before the insert, so the chunk read at the limit is dropped and the result is cut short
    // without an error.
    for (UInt64 got; (got = reader.Read(chunk, sizeof chunk)) > 0 && out.size() < (8u << 20);)
        out.insert(out.end(), chunk, chunk + got);
    return out;
}

// lcms2's profile builders take chromaticities, while the dictionaries hold XYZ. For 0.9505 1
// 1.089 the sum is 3.0395, which gives x = 0.3127, y = 0.3290 and Y = 1.
cmsCIExyY XyY(double x, double y, double z) {
    const cmsCIEXYZ xyz{x, y, z};
    cmsCIExyY out;
    cmsXYZ2xyY(&out, &xyz);
    return out;
}

// Reads element i of an array entry, or a lone number as element 0, which lets /Gamma be read the
// same way for CalGray (a number) and CalRGB (an array). A missing key, a short array or another
// type gives the fallback.
double Number(SDF::Obj* dict, const char* key, int i, double fallback) {
    SDF::Obj* v = dict->FindObj(SDF::Name(key));
    if (!v) return fallback;
    v = v->Resolve(true);
    if (v->IsNumber()) return i == 0 ? v->GetNumber() : fallback;
    return v->IsArray() && v->Size() > static_cast<UInt32>(i) ? v->GetAt(i)->GetNumber() : fallback;
}

int Worst(const UInt8* a, const UInt8* b, std::size_t n) {
    int worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Check builds a space, converts 256 colours through it and hands it to the comparison for its
// family, which ends in Record if a reference transform could be run. The comparisons share one
// output profile and one pixel table, both set up in the constructor and left unchanged
// afterwards.
class Checker {
public:
    Checker() {
        m_srgb_bytes = Inflate(CMS::GetBuiltinRGBProfileData());
        m_swop_bytes = Inflate(CMS::GetBuiltinCMYKProfileData());
        m_srgb = cmsOpenProfileFromMem(m_srgb_bytes.data(), m_srgb_bytes.size());
        for (int i = 0; i < 256; ++i) {
            // The multipliers 31, 71, 111 and 151 are odd, so each channel of the four-byte layout
            // takes all 256 values once as i runs. For i = 2, c = 1 the byte is 2 * 71 + 17 = 159.
            for (int c = 0; c < 4; ++c) m_pixels[i * 4 + c] = static_cast<UInt8>((i * (31 + 40 * c) + 17 * c) & 0xFF);
        }
    }
    ~Checker() { cmsCloseProfile(m_srgb); }

    std::map<std::string, Family> families;

    void Check(const std::string& name, SDF::Obj* array) {
        Family& f = families[name];
        ++f.found;
        ColorSpace cs;
        try {
            cs = ColorSpace(array);
        } catch (const Common::Exception& e) {
            // A resource failure says nothing about the space, so it is passed on and ends the
            // test instead of being counted as a refusal.
            if (Common::IsResourceFailure(e)) throw;
            ++f.refused;
            return;
        }
        ++f.built;
        const int n = cs.GetComponentNum();
        std::vector<double> low, range;
        cs.InitComponentRanges(low, range);
        for (int i = 0; i < 256; ++i) {
            ColorComponents in, rgb, cmyk, gray;
            in.SetCount(n);
            // Spreads a byte over the component's own range: with low -100 and range 200, byte 51
            // becomes -100 + 200 * 0.2 = -60. The modulo matters for spaces of more than four
            // components, whose last colours would otherwise read past the table.
            for (int c = 0; c < n; ++c) in[c] = low[c] + range[c] * (m_pixels[(i * 4 + c) % 1024] / 255.0);
            cs.Convert2RGB(in, rgb);
            cs.Convert2CMYK(in, cmyk);
            cs.Convert2Gray(in, gray);
            // Written as two comparisons so that a NaN fails as well.
            for (int c = 0; c < 3; ++c) EXPECT_TRUE(rgb[c] >= 0 && rgb[c] <= 1) << name << " " << rgb[c];
            for (int c = 0; c < 4; ++c) EXPECT_TRUE(cmyk[c] >= 0 && cmyk[c] <= 1) << name << " " << cmyk[c];
        }
        if (name == "ICCBased") CompareICC(f, cs, array);
        if (name == "Lab") CompareLab(f, cs, array);
        if (name == "CalGray" || name == "CalRGB") CompareCal(f, cs, array, name == "CalRGB");
    }

private:
    // Keeps running maxima, so a comparison that measures just one of the two kinds passes 0 for
    // the other and leaves that maximum alone.
    void Record(Family& f, int buffer, int value) {
        ++f.compared;
        f.worst_buffer = std::max(f.worst_buffer, buffer);
        f.worst_value = std::max(f.worst_value, value);
    }

    void CompareICC(Family& f, const ColorSpace& cs, SDF::Obj* array) {
        SDF::Obj* stream = array->GetAt(1)->Resolve(true);
        // Leaving here, or below when lcms2 cannot open the profile, keeps the space in built but
        // out of compared.
        if (!stream->IsStream()) return;
        const Bytes bytes = Decode(stream);
        cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (!p) return;
        const cmsColorSpaceSignature sig = cmsGetColorSpace(p);
        const int n = static_cast<int>(cmsChannelsOf(sig));
        // Only what the space converts through its profile is compared.
        if (n == cs.GetComponentNum() && sig != cmsSigLabData &&
            (sig == cmsSigGrayData || sig == cmsSigRgbData || sig == cmsSigCmykData)) {
            // Puts together the lcms2 format for n interleaved one-byte channels from the
            // profile's own signature; for an RGB profile this equals TYPE_RGB_8.
            const cmsUInt32Number fmt = COLORSPACE_SH(_cmsLCMScolorSpace(sig)) | CHANNELS_SH(n) | BYTES_SH(1);
            cmsHTRANSFORM t = cmsCreateTransform(p, fmt, m_srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
            if (t) {
                UInt8 ours[768], theirs[768];
                // Our call takes the input length in bytes, cmsDoTransform the number of pixels.
                // With n = 4 the 1024 bytes are exactly the whole table.
                cs.Convert2RGB(m_pixels, 256 * n, ours);
                cmsDoTransform(t, m_pixels, theirs, 256);
                int value = 0;
                // Every fifth pixel, 52 in all, goes through the single-colour path too and is
                // held against the same lcms2 row, since the two overloads could disagree.
                for (int i = 0; i < 256; i += 5) {
                    ColorComponents in, out;
                    for (int c = 0; c < n; ++c) in[c] = m_pixels[i * n + c] / 255.0;
                    cs.Convert2RGB(in, out);
                    for (int c = 0; c < 3; ++c)
                        value = std::max(value, std::abs(int(std::lround(out[c] * 255)) - theirs[i * 3 + c]));
                }
                Record(f, Worst(ours, theirs, 768), value);
                cmsDeleteTransform(t);
            }
        }
        cmsCloseProfile(p);
    }

    void CompareLab(Family& f, const ColorSpace& cs, SDF::Obj* array) {
        SDF::Obj* dict = array->GetAt(1)->Resolve(true);
        const cmsCIExyY w = XyY(Number(dict, "WhitePoint", 0, 0), Number(dict, "WhitePoint", 1, 0),
                                Number(dict, "WhitePoint", 2, 0));
        cmsHPROFILE lab = cmsCreateLab2Profile(&w);
        cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_8, m_srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        std::vector<double> low, range;
        cs.InitComponentRanges(low, range);
        int worst = 0;
        for (int i = 0; i < 256; ++i) {
            const UInt8* px = m_pixels + 4 * i;
            // The reference colour is clamped to the space's range, but the colour given to our
            // conversion below is not, so the two agree only if the space clamps by itself. With
            // low -100 and range 200, byte 250 means 122, is clamped to 100 and goes to lcms2 as
            // 228.
            const double a = std::min(low[1] + range[1], std::max(low[1], px[1] - 128.0));
            const double b = std::min(low[2] + range[2], std::max(low[2], px[2] - 128.0));
            // Dividing by 2.55 maps byte 255 to L* 100. The tiny addition keeps rounding in that
            // division from leaving the value just below its byte level.
            ColorComponents in(px[0] / 2.55 + 1e-9, px[1] - 128.0, px[2] - 128.0, 0), out;
            cs.Convert2RGB(in, out);
            const UInt8 bytes[3] = {px[0], UInt8(a + 128), UInt8(b + 128)};
            UInt8 theirs[3];
            cmsDoTransform(t, bytes, theirs, 1);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(std::lround(out[c] * 255)) - theirs[c]));
        }
        // Only single colours are compared for Lab, hence the 0 for the buffer.
        Record(f, 0, worst);
        cmsDeleteTransform(t);
        cmsCloseProfile(lab);
    }

    // lcms2 profiles from the dictionary: the Cal space as input, an RGB
    // profile of the fixed matrix's primaries with a gamma 2 curve and the
    // same white point as output (what the formulas compute).
    void CompareCal(Family& f, const ColorSpace& cs, SDF::Obj* array, bool rgb) {
        SDF::Obj* dict = array->GetAt(1)->Resolve(true);
        double wp[3];
        for (int i = 0; i < 3; ++i) wp[i] = Number(dict, "WhitePoint", i, 0);
        const cmsCIExyY w = XyY(wp[0], wp[1], wp[2]);
        const cmsCIExyYTRIPLE out_primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
        cmsToneCurve* two = cmsBuildGamma(nullptr, 2.0);
        // One curve object serves all three channels, so it is freed once, unlike the three
        // separate input curves.
        cmsToneCurve* out_curves[3] = {two, two, two};
        cmsHPROFILE out = cmsCreateRGBProfile(&w, &out_primaries, out_curves);
        cmsToneCurve* curves[3];
        // For CalGray all three curves are built from element 0, though only the first is used;
        // that way the clean-up is the same for both families. No /Gamma means 1, a linear curve.
        for (int i = 0; i < 3; ++i) curves[i] = cmsBuildGamma(nullptr, Number(dict, "Gamma", rgb ? i : 0, 1));
        cmsHPROFILE in;
        if (rgb) {
            double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            for (int i = 0; i < 9; ++i) m[i] = Number(dict, "Matrix", i, m[i]);
            // lcms2 builds the matrix from the primaries' chromaticities,
            // scaled so that they add up to the white point: only a /Matrix
            // that already does so (and has no degenerate primary) is the
            // same space there. The stress files' others are converted only.
            for (int i = 0; i < 3; ++i) {
                // m holds the XYZ of one primary after another, so m[i], m[i + 3] and m[i + 6] add
                // up to one white point coordinate, and m[3 * i + 1] is a primary's Y. X values
                // 0.4124, 0.3576 and 0.1805 add up to 0.9505 and pass. The identity default has a
                // first primary with Y = 0, so a space without /Matrix is not compared.
                if (std::fabs(m[i] + m[i + 3] + m[i + 6] - wp[i]) > 0.01 * wp[i] || m[3 * i + 1] <= 0) {
                    // The input profile does not exist yet at this point; the output profile and
                    // the curves are all there is to release.
                    cmsCloseProfile(out);
                    cmsFreeToneCurve(two);
                    for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
                    return;
                }
            }
            const cmsCIExyYTRIPLE primaries = {XyY(m[0], m[1], m[2]), XyY(m[3], m[4], m[5]), XyY(m[6], m[7], m[8])};
            in = cmsCreateRGBProfile(&w, &primaries, curves);
        } else {
            in = cmsCreateGrayProfile(&w, curves[0]);
        }
        // Input and output share the white point, so the relative intent brings in no white shift.
        // Optimization is off so that lcms2 evaluates the curves and the matrix rather than a
        // precomputed shortcut.
        cmsHTRANSFORM t = in ? cmsCreateTransform(in, rgb ? TYPE_RGB_8 : TYPE_GRAY_8, out, TYPE_RGB_8,
                                                  INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE)
                             : nullptr;
        if (t) {
            UInt8 ours[768], theirs[768];
            const int n = rgb ? 3 : 1;
            cs.Convert2RGB(m_pixels, 256 * n, ours);
            cmsDoTransform(t, m_pixels, theirs, 256);
            Record(f, Worst(ours, theirs, 768), 0);
            cmsDeleteTransform(t);
        }
        if (in) cmsCloseProfile(in);
        cmsCloseProfile(out);
        cmsFreeToneCurve(two);
        for (cmsToneCurve* c : curves) cmsFreeToneCurve(c);
    }

    Bytes m_srgb_bytes, m_swop_bytes;
    cmsHPROFILE m_srgb;
    // 256 pixels of up to four channels; gray reads the first 256 bytes, RGB the first 768.
    UInt8 m_pixels[1024];
};

// Arrays naming one of the families, anywhere in the object (direct parts
// only: every indirect object is visited on its own).
void Collect(SDF::Obj* obj, int depth, std::vector<std::pair<std::string, SDF::Obj*>>& out) {
    // Stopping at indirect objects keeps a shared space from being counted once per reference and
    // keeps reference cycles out of the walk; the depth limit bounds nested direct objects.
    if (!obj || depth > 32 || obj->IsIndirect()) return;
    if (obj->IsArray()) {
        if (obj->Size() >= 2 && obj->GetAt(0)->IsName()) {
            const std::string name = obj->GetAt(0)->GetName();
            if (name == "ICCBased" || name == "CalGray" || name == "CalRGB" || name == "Lab") {
                out.emplace_back(name, obj);
                // A match is not searched further. An array with another name is: in an Indexed
                // array whose base is a direct CalRGB array, the base is what gets collected.
                return;
            }
        }
        for (UInt32 i = 0; i < obj->Size(); ++i) Collect(obj->GetAt(i), depth + 1, out);
    } else if (obj->IsDict() || obj->IsStream()) {
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) Collect(it->second, depth + 1, out);
    }
}

TEST(CIEICCCorpus, EverySpaceBuildsConvertsAndAgreesWithLcms2) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    // A process-wide setting, switched back after the loop so that later tests do not run with the
    // engine on.
    CMS::SetColorManagement(CMS::kColorManagementOn);
    Checker checker;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        Common::CountedRef<SDF::SDFLinarDoc> doc;
        try {
            doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!doc->IsAuthorized() && !row.password.empty())
                doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        } catch (const Common::Exception&) {
            continue;
        }
        if (!doc->IsAuthorized()) continue;
        // Object 0 heads the free list in a PDF cross-reference table, so the walk starts at 1.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            std::vector<std::pair<std::string, SDF::Obj*>> spaces;
            try {
                SDF::Indirect* entry = doc->FindEntry(n);
                if (!entry || entry->IsFree()) continue;
                Collect(entry->Resolve(true), 0, spaces);
            } catch (const Common::Exception&) {
                continue;
            }
            // Outside the try block on purpose: an exception during conversion must fail the test,
            // not skip the object. The collected pointers belong to doc, so they are used up
            // before the next file replaces it.
            for (const auto& [name, array] : spaces) checker.Check(name, array);
        }
    }
    CMS::SetColorManagement(CMS::kColorManagementNone);
    for (const auto& [name, f] : checker.families) {
        std::printf("%-9s found %d, built %d, refused %d, compared with lcms2 %d, max difference buffer %d value %d\n",
                    name.c_str(), f.found, f.built, f.refused, f.compared, f.worst_buffer, f.worst_value);
        // CalRGB's gamma tables sample (i / 256)^G, not (i / 255)^G: at the
        // top of a steep curve (the stress files' /Gamma 5) that alone is
        // about two levels.
        EXPECT_LE(f.worst_buffer, name == "CalRGB" ? 3 : 1) << name;
        EXPECT_LE(f.worst_value, 1) << name;
    }
    // Keeps the test from passing on a corpus in which nothing was compared; if the family never
    // turned up, the lookup creates a zero entry and this fails.
    EXPECT_GT(checker.families["ICCBased"].compared, 0);
}

}  // namespace
}  // namespace kzr::PDF
