// Colour spaces with transfer functions: the tables sampled once from one or
// four functions, which table each conversion uses, the subtractive rule of
// CMYK, the construction checks, and registration under the key object.
#include "PDF/Color/ColorSpaceWithTransfer.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Color {
namespace {

using Common::ColorComponents;
using support::MessageOf;
using testing::ColorSpaceDoc;

// Each yields C0 + x^N * (C1 - C0). For x = 0.5 the four give 0.5, 0.5, 0 and 0.25; at x = 0 and x
// = 1 they are easy to tell apart, except the identity and the square, which agree there.
const char* const kIdentity = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const char* const kInvert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
const char* const kZero = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>";
const char* const kSquare = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>";

// Objects: 5 DeviceRGB, 6 DeviceCMYK, 7 DeviceGray, 8 the transfer object
// of the case, 15 to 17 the keys of the three wrapped spaces.
struct Spaces {
    explicit Spaces(const std::string& transfer)
        : doc({{5, "/DeviceRGB"},
               {6, "/DeviceCMYK"},
               {7, "/DeviceGray"},
               {8, transfer},
               {15, "<< /Key 5 >>"},
               {16, "<< /Key 6 >>"},
               {17, "<< /Key 7 >>"}}) {}
    // The key is the object numbered 10 higher, so 5 goes with 15. The wrapper is registered under
    // its key, so the three spaces need three different keys or they would share one wrapper.
    ColorSpace With(unsigned space) { return ColorSpace(doc.Obj(space), doc.Obj(8), doc.Obj(space + 10)); }
    // Owns the objects that the handles from With are built on. The tests declare those handles
    // after the Spaces object, so they are released first.
    ColorSpaceDoc doc;
};

// The cast is unchecked: it holds only for a handle made with a transfer object and a key, whose
// implementation is the wrapper.
ColorSpaceWithTransfer& Wrapper(const ColorSpace& cs) { return *static_cast<ColorSpaceWithTransfer*>(cs.GetImpl()); }

std::vector<double> RGB(const ColorSpace& cs, double r, double g, double b) {
    // The output starts at -1, a value no conversion here produces, so a component left unwritten
    // shows.
    ColorComponents out(-1, -1, -1, -1);
    cs.Convert2RGB(ColorComponents(r, g, b, 0), out);
    return {out[0], out[1], out[2]};
}

// Each case gives the transfer object and the same function in C++, from which the expected table
// is computed. Only table 0 is compared, so in the case of four functions the other three serve to
// show that the first is not mixed up with them.
TEST(ColorSpaceWithTransfer, TablesAreTheFunctionsSampledAt256Points) {
    const struct {
        const char* name;
        std::string transfer;
        int functions;
        double (*f)(double);
    } cases[] = {
        {"identity name", "/Identity", 1, [](double x) { return x; }},
        {"one function in an array", std::string("[") + kInvert + "]", 1, [](double x) { return 1 - x; }},
        {"square", kSquare, 1, [](double x) { return x * x; }},
        {"four, the first squares", std::string("[") + kSquare + " " + kIdentity + " " + kIdentity + " " + kZero + "]", 4,
         [](double x) { return x * x; }},
        // Outputs outside 0..1 saturate instead of wrapping into a byte.
        {"out of range", "<< /FunctionType 2 /Domain [0 1] /C0 [-1] /C1 [2] /N 1 >>", 1,
         [](double x) { return -1 + 3 * x; }},
    };
    for (const auto& c : cases) {
        Spaces s(c.transfer);
        ColorSpace cs = s.With(5);
        // An array of one function counts as one, like a function given alone.
        ASSERT_EQ(Wrapper(cs).GetFunctionCount(), c.functions) << c.name;
        const UInt8* table = Wrapper(cs).GetTable(0);
        for (int j = 0; j < 256; ++j) {
            // Entry j is the function at j / 255, scaled to 255 and rounded. For the out-of-range
            // case entry 128 is -255 + 3 * 128 = 129, while entry 0 would be -255 and entry 255
            // would be 510, held to 0 and 255.
            const double want = std::nearbyint(255 * c.f(j / 255.0));
            EXPECT_EQ(table[j], want < 0 ? 0 : (want > 255 ? 255 : want)) << c.name << " at " << j;
        }
    }
}

TEST(ColorSpaceWithTransfer, EachConversionGoesThroughItsTable) {
    {
        // f(x) = 1 - x: 0.5 maps to byte 128 (ties to even), table[128] = 127.
        Spaces s(kInvert);
        ColorSpace rgb = s.With(5);
        // The other two components sit at the ends of the table: 1 is byte 255 and maps to 0, and
        // 0 is byte 0 and maps to 255, which is 1 again. The long constant is 1 / 255.
        const std::vector<double> got = RGB(rgb, 1, 0.5, 0);
        EXPECT_EQ(got, (std::vector<double>{0, 127 * 0.00392156862745098, 1}));
        // CMYK: out = 255 - table[255 - in]: ink 0 becomes full ink.
        ColorSpace cmyk = s.With(6);
        // For ink 100 the entry is table[155] = 100, and 255 - 100 gives 155. For ink 7 it is
        // table[248] = 7, which gives 248.
        const UInt8 in[] = {0, 255, 100, 7};
        std::vector<UInt8> out(4);
        cmyk.Convert2CMYK(in, 4, out.data());
        EXPECT_EQ(out, (std::vector<UInt8>{255, 0, 155, 248}));
        ColorComponents value;
        // The same rule for single values: ink 0 becomes 1 and ink 1 becomes 0 in each of the four
        // components.
        cmyk.Convert2CMYK(ColorComponents(0, 1, 0, 0), value);
        EXPECT_TRUE(value.Equals(ColorComponents(1, 0, 1, 1)));
        // Gray with one function: table 0.
        ColorSpace gray = s.With(7);
        // 0.2 is byte 51, and table[51] is 204.
        gray.Convert2Gray(ColorComponents(0.2, 0, 0, 0), value);
        EXPECT_DOUBLE_EQ(value[0], 204 * 0.00392156862745098);
    }
    {
        // Four functions, the fourth a constant 0: gray is 0, RGB unaffected.
        Spaces s(std::string("[") + kIdentity + " " + kInvert + " " + kIdentity + " " + kZero + "]");
        // With four functions red, green and blue use the first three tables, so only green is
        // inverted here, and gray uses the fourth.
        ColorSpace rgb = s.With(5);
        EXPECT_EQ(RGB(rgb, 1, 1, 0.2), (std::vector<double>{1, 0, 51 * 0.00392156862745098}));
        // Starts at -1, as the expected 0 would otherwise be there already.
        ColorComponents gray(-1, 0, 0, 0);
        rgb.Convert2Gray(ColorComponents(1, 1, 1, 0), gray);
        EXPECT_EQ(gray[0], 0);
        const UInt8 px[] = {255, 255, 255, 0, 0, 0};
        // The length passed is in input bytes, 6 for two pixels. The 0xEE filling makes an output
        // byte that was never written differ from the expected 0.
        std::vector<UInt8> gray_bytes(2, 0xEE);
        rgb.Convert2Gray(px, 6, gray_bytes.data());
        EXPECT_EQ(gray_bytes, (std::vector<UInt8>{0, 0}));
        std::vector<UInt8> rgb_bytes(6, 0xEE);
        rgb.Convert2RGB(px, 6, rgb_bytes.data());
        EXPECT_EQ(rgb_bytes, (std::vector<UInt8>{255, 0, 255, 0, 255, 0}));
    }
}

TEST(ColorSpaceWithTransfer, AnIdentityTransferChangesNothing) {
    for (const std::string& transfer :
         {std::string("/Identity"), std::string("[") + kIdentity + " " + kIdentity + " " + kIdentity + " " + kIdentity + "]"}) {
        Spaces s(transfer);
        for (unsigned space : {5u, 6u, 7u}) {
            ColorSpace wrapped = s.With(space);
            ColorSpace plain(s.doc.Obj(space));
            // Buffers of more than 1024 output bytes: 300 pixels.
            std::vector<UInt8> in(300 * 4);
            // Stepping by 7, which shares no factor with 256, runs through every byte value before
            // it repeats.
            for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<UInt8>(i * 7 + 3);
            // The buffer has room for four components a pixel. A space with fewer reads only the
            // front part of it, so that the count is 300 pixels each time.
            const int bytes = 300 * plain.GetComponentNum();
            for (int target = 0; target < 3; ++target) {
                // Target 0 is gray, 1 is RGB and 2 is CMYK, with the matching number of output
                // bytes per pixel.
                const std::size_t out_n = target == 0 ? 1 : (target == 1 ? 3 : 4);
                std::vector<UInt8> a(300 * out_n), b(300 * out_n);
                if (target == 0) {
                    wrapped.Convert2Gray(in.data(), bytes, a.data());
                    plain.Convert2Gray(in.data(), bytes, b.data());
                } else if (target == 1) {
                    wrapped.Convert2RGB(in.data(), bytes, a.data());
                    plain.Convert2RGB(in.data(), bytes, b.data());
                } else {
                    wrapped.Convert2CMYK(in.data(), bytes, a.data());
                    plain.Convert2CMYK(in.data(), bytes, b.data());
                }
                EXPECT_EQ(a, b) << transfer << " space " << space << " target " << target;
            }
            ColorComponents value_a, value_b;
            const ColorComponents in_value(0.3, 0.6, 0.1, 0.25);
            wrapped.Convert2RGB(in_value, value_a);
            plain.Convert2RGB(in_value, value_b);
            // Buffers must match exactly, but a single value is rounded to a byte on its way
            // through the table and may move by up to half a step of 1 / 255.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(value_a[c], value_b[c], 0.5 / 255) << space;
        }
    }
}

TEST(ColorSpaceWithTransfer, FourFunctionsCycleOverCMYKBuffers) {
    Spaces s(std::string("[") + kInvert + " " + kIdentity + " " + kZero + " " + kSquare + "]");
    ColorSpace cmyk = s.With(6);
    // 400 pixels: the output runs past 1024 bytes, the cycle must not slip.
    std::vector<UInt8> in(1600);
    // All four bytes of a pixel get the same value, its number modulo 256, so any difference
    // between them in the output comes from the functions. With 400 pixels every value occurs.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<UInt8>(i / 4);
    std::vector<UInt8> out(1600);
    cmyk.Convert2CMYK(in.data(), 1600, out.data());
    const ColorSpaceWithTransfer& w = Wrapper(cmyk);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const int f = static_cast<int>(i % 4);
        // Pixel 0 has no ink, so each table is read at 255. Inversion and constant 0 yield 0
        // there, the identity and the square 255, and the pixel comes out as 255, 0, 255, 0.
        ASSERT_EQ(out[i], 255 - w.GetTable(f)[255 - in[i]]) << "byte " << i;
    }
}

TEST(ColorSpaceWithTransfer, ConstructionChecks) {
    const std::string two_outputs = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>";
    // A lone function is not checked: two inputs or two outputs are taken,
    // the first output with the other inputs 0.
    const std::string two_inputs =
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length LEN >>\nstream\n{ add }\nendstream";
    const struct {
        const char* defect;
        std::string transfer;
        // An empty text means that construction succeeds.
        const char* message;
    } cases[] = {
        {"null", "null", "Invalid transfer function object"},
        {"empty array", "[]", "Transfer function array must have 4 members"},
        {"two functions", std::string("[") + kIdentity + " " + kIdentity + "]", "Transfer function array must have 4 members"},
        {"three functions", std::string("[") + kIdentity + " " + kIdentity + " " + kIdentity + "]",
         "Transfer function array must have 4 members"},
        {"two outputs in an array", "[" + two_outputs + "]", "Transfer function must have cardinality of 1"},
        {"two outputs alone", two_outputs, ""},
        {"two inputs alone", two_inputs, ""},
        {"not a function", "(text)", "Get() can't be invoked on Obj of this type."},
    };
    for (const auto& c : cases) {
        Spaces s(c.transfer);
        ColorSpace cs;
        EXPECT_EQ(MessageOf([&] { cs = s.With(5); }), c.message) << c.defect;
        // When the constructor throws, the assignment never happens and cs keeps its empty state.
        EXPECT_EQ(cs.IsEmpty(), *c.message != 0) << c.defect;
        if (cs.IsEmpty()) continue;
        const UInt8* table = Wrapper(cs).GetTable(0);
        // Both accepted functions reduce to the identity: the first of the two outputs runs from 0
        // to 1, and the sum is x + 0. Steps of 51 visit 0, 51 and so on up to 255.
        for (int j = 0; j < 256; j += 51) EXPECT_EQ(table[j], j) << c.defect;
    }
}

// The wrapper lives under the key object, apart from the plain space under object 5, so both can
// be in use together. Questions about the structure of the space are passed to the inner one; only
// converted colours go through the tables.
TEST(ColorSpaceWithTransfer, RegisteredUnderTheKeyAndForwardingTheInnerSpace) {
    ColorSpaceDoc doc({{5, "[/Indexed /DeviceRGB 1 <FF000000FF00>]"},
                       {6, kInvert},
                       {7, "<< /Key 1 >>"},
                       {8, std::string("[/Separation /Magenta /DeviceCMYK ") + kIdentity + "]"}});
    ColorSpace a(doc.Obj(5), doc.Obj(6), doc.Obj(7));
    ColorSpace b(doc.Obj(5), doc.Obj(6), doc.Obj(7));
    ColorSpace plain(doc.Obj(5));
    EXPECT_EQ(a.GetImpl(), b.GetImpl());
    EXPECT_NE(a.GetImpl(), plain.GetImpl());
    EXPECT_EQ(a.GetImpl()->GetSDFObj(), doc.Obj(7));
    EXPECT_EQ(a.GetImpl()->GetDoc(), &doc.Doc());
    EXPECT_EQ(a.GetType(), ColorSpace::e_indexed);
    EXPECT_EQ(a.GetHighVal(), 1);
    EXPECT_EQ(a.GetBaseCompNum(), 3);
    EXPECT_EQ(a.GetComponentNum(), 1);
    // Index 1 looks up green, and the inversion turns 0, 1, 0 into 1, 0, 1. The transfer acts on
    // the looked-up colour, not on the index.
    EXPECT_EQ(RGB(a, 1, 0, 0), (std::vector<double>{1, 0, 1}));
    const UInt8 index[] = {0, 1};
    std::vector<UInt8> rgb(6);
    a.Convert2RGB(index, 2, rgb.data());
    EXPECT_EQ(rgb, (std::vector<UInt8>{0, 255, 255, 255, 0, 255}));

    ColorSpaceDoc doc2({{8, std::string("[/Separation /Magenta /DeviceCMYK ") + kIdentity + "]"},
                        {6, kInvert},
                        {9, "<< /Key 2 >>"}});
    // A Separation has answers an Indexed space lacks, such as IsAll, the tint function and the
    // channel map, so the forwarding of those is checked on a second document.
    ColorSpace sep(doc2.Obj(8), doc2.Obj(6), doc2.Obj(9));
    EXPECT_EQ(sep.GetType(), ColorSpace::e_separation);
    EXPECT_FALSE(sep.IsNone());
    EXPECT_FALSE(sep.GetImpl()->IsAll());
    EXPECT_EQ(sep.GetTintFunction().GetInputCardinality(), 1);
    ASSERT_NE(sep.GetCmykChannelMap(), nullptr);
    EXPECT_EQ(sep.GetCmykChannelMap()[1], 1);
    EXPECT_EQ(sep.GetAlternateColorSpace().GetType(), ColorSpace::e_device_cmyk);
}

}  // namespace
}  // namespace kzr::PDF::Color
