// Function-based, axial and radial shadings against poppler's rendering:
// a table of synthetic shadings (every extend combination, each kind of
// function, the device spaces, ICCBased, Separation and DeviceN), each on a
// page of its own, compared at a grid (ShadingRenderCompare.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CMS/BuiltinProfiles.h"
#include "CMS/LittleCMS.h"
#include "ShadingRenderCompare.h"
#include "ShadingTestUtil.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::ShadingDoc;

// The built-in sRGB profile as a stream, still compressed as it is carried.
std::string SRGBProfileStream() {
    const CMS::CompressedProfile p = CMS::GetBuiltinRGBProfileData();
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (std::size_t i = 0; i < p.size; ++i) {
        hex += kHex[p.data[i] >> 4];
        hex += kHex[p.data[i] & 15];
    }
    return "<< /N 3 /Alternate /DeviceRGB /Filter [/ASCIIHexDecode /FlateDecode] /Length LEN >>\nstream\n" + hex +
           ">\nendstream";
}

struct Space {
    const char* name;
    std::string cs;  // may refer to object 3 (an ICC profile)
    int n;           // components
};

std::vector<Space> Spaces() {
    return {
        {"gray", "/DeviceGray", 1},
        {"rgb", "/DeviceRGB", 3},
        {"cmyk", "/DeviceCMYK", 4},
        {"icc", "[/ICCBased 3 0 R]", 3},
        {"separation", "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1]"
                       " /C1 [0.1 0.5 0.2] /N 1 >>]", 1},
        {"devicen", "[/DeviceN [/Cyan /Spot] /DeviceCMYK 5 0 R]", 2},
    };
}

// A function of one input to n outputs, of the kind asked for.
std::string Fn1(const char* kind, int n) {
    std::string c0, c1, samples;
    for (int i = 0; i < n; ++i) {
        c0 += i % 2 ? "0.9 " : "0.1 ";
        c1 += i % 2 ? "0.2 " : "0.8 ";
    }
    std::string range;
    for (int i = 0; i < n; ++i) range += "0 1 ";
    const std::string kind_s = kind;
    if (kind_s == "exponential")
        return "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 2 >>";
    if (kind_s == "stitching")
        return "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 1 0] /Functions [<< /FunctionType 2"
               " /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [" +
               c0 + "] /C1 [" + c1 + "] /N 1 >>] >>";
    // Sampled: 3 samples per output, 8 bits, linear interpolation.
    std::string hex;
    const char* levels[] = {"20", "E0", "60"};
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < n; ++i) hex += levels[(s + i) % 3];
    }
    return "<< /FunctionType 0 /Domain [0 1] /Range [" + range + "] /Size [3] /BitsPerSample 8 /Filter"
           " /ASCIIHexDecode /Length LEN >>\nstream\n" + hex + ">\nendstream";
}

// The tint transform of the DeviceN space, object 5.
const char kDeviceNTint[] = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\n"
                            "stream\n{ 0 0 4 -1 roll }\nendstream";

struct SyntheticCase {
    std::string name;
    std::string shading;           // object 2; object 3 is the ICC profile
    std::string function = "null";  // object 4: a function stream the shading refers to
};

std::vector<SyntheticCase> Cases() {
    std::vector<SyntheticCase> cases;
    const char* extends[] = {"[false false]", "[true false]", "[false true]", "[true true]"};
    const char* fns[] = {"exponential", "stitching", "sampled"};
    const char* radial_coords[] = {
        "[90 60 5 110 60 50]",   // one circle inside the other
        "[60 60 0 60 60 50]",    // concentric from a point
        "[40 60 10 140 60 30]",  // circles apart: a cone
        "[100 60 40 100 60 10]", // shrinking
    };
    int k = 0;
    for (const Space& s : Spaces()) {
        for (const char* e : extends) {
            const std::string fn = std::string(fns[k % 3]);
            // A stream cannot stand inside the shading: it is object 4.
            const bool stream = fn == "sampled";
            const std::string f = "/Function " + (stream ? std::string("4 0 R") : Fn1(fns[k % 3], s.n));
            const std::string fn_obj = stream ? Fn1(fns[k % 3], s.n) : "null";
            cases.push_back({std::string("axial ") + s.name + " " + fn + " " + e,
                             "<< /ShadingType 2 /ColorSpace " + s.cs + " /Coords [30 20 170 90] " + f + " /Extend " +
                                 e + " >>",
                             fn_obj});
            cases.push_back({std::string("radial ") + s.name + " " + fn + " " + e + " " + radial_coords[k % 4],
                             "<< /ShadingType 3 /ColorSpace " + s.cs + " /Coords " + radial_coords[k % 4] + " " + f +
                                 " /Extend " + e + " >>",
                             fn_obj});
            ++k;
        }
        // One function per component, a /Domain of its own and a box.
        std::string per;
        for (int i = 0; i < s.n; ++i) per += "<< /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1 >> ";
        cases.push_back({std::string("axial ") + s.name + " per-component domain bbox",
                         "<< /ShadingType 2 /ColorSpace " + s.cs + " /Coords [0 0 100 100] /Function [" + per +
                             "] /Domain [0.2 0.7] /Extend [true true] /BBox [10 5 90 80] >>"});
        // Function-based: a calculator function of (x, y), through a matrix.
        std::string outs;
        for (int i = 0; i < s.n; ++i) {
            const std::string at = std::to_string(i + 1) + " index ";
            outs += i % 2 ? at + "0.5 mul " + at + "0.5 mul add " : at + at + "mul ";
        }
        outs += std::to_string(s.n + 2) + " " + std::to_string(s.n) + " roll pop pop";
        std::string range;
        for (int i = 0; i < s.n; ++i) range += "0 1 ";
        cases.push_back({std::string("function ") + s.name,
                         "<< /ShadingType 1 /ColorSpace " + s.cs + " /Domain [0 1 0 1] /Matrix [120 30 -20 90 40 10]"
                         " /Function 4 0 R >>",
                         "<< /FunctionType 4 /Domain [0 1 0 1] /Range [" + range + "] /Length LEN >>\nstream\n{ " +
                             outs + " }\nendstream"});
    }
    return cases;
}

// ICC colours convert through the engine, as poppler's do through lcms2;
// device colours without it, as poppler converts them by formula (with the
// engine on, our DeviceGray goes through a gray profile and comes out darker).
class ColorManagedFor {
public:
    explicit ColorManagedFor(const std::string& name) {
        if (name.find(" icc") != std::string::npos) CMS::SetColorManagement(CMS::kColorManagementOn);
    }
    ~ColorManagedFor() { CMS::SetColorManagement(CMS::kColorManagementNone); }
};

TEST(ShadingPoppler, SyntheticShadingsAgree) {
    int compared = 0;
    long points = 0, agreeing = 0;
    for (const SyntheticCase& c : Cases()) {
        const ColorManagedFor engine(c.name);
        ShadingDoc doc({c.shading, SRGBProfileStream(), c.function, kDeviceNTint});
        testing::GridResult r;
        std::string why;
        const testing::Outcome outcome = testing::CompareWithPoppler(doc.Get(2), r, why);
        if (outcome == testing::Outcome::e_no_tool) KZR_SKIP_MISSING(why);
        ASSERT_EQ(outcome, testing::Outcome::e_compared) << c.name << ": " << why;
        ++compared;
        points += r.points;
        agreeing += r.agreeing;
        EXPECT_GT(r.points, 200) << c.name;
        EXPECT_GE(r.Share(), 0.99) << c.name << ": " << r.agreeing << "/" << r.points << " agree, max diff "
                                   << r.max_diff << ", first " << r.first << "\n" << c.shading;
    }
    std::printf("synthetic shadings compared: %d, grid points %ld, agreeing %ld (%.2f %%)\n", compared, points,
                agreeing, points ? 100.0 * double(agreeing) / double(points) : 0.0);
}

}  // namespace
}  // namespace kzr::PDF
