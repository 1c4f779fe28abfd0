// Separation and DeviceN spaces: the tint route, the /All colorant, the
// colorant-mixing route of DeviceN attributes, the process-colour maps, the
// checks on construction, and tint transforms or spaces that do not fit
// (too few or too many tint outputs, more tint inputs than components, a
// space that reaches itself).
#include "PDF/Color/Separation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "SDF/ConformanceLog.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Color {
namespace {

using Common::ColorComponents;
using support::MessageOf;
using testing::ColorSpaceDoc;

// Tint transforms (type 2, linear): a pale-to-full red over RGB, a magenta
// ink over CMYK, and a constant cyan that shows when a route evaluates it.
const char* const kRedTint = "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>";
const char* const kMagentaTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";
// Both ends are the same, so each tint gives full cyan, a result the routes under test would not
// give themselves.
const char* const kConstCyan = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [1 0 0 0] /N 1 >>";

std::vector<double> Comps(const ColorComponents& c, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(c[i]);
    return v;
}

// The sizes are asserted first because the loop indexes want by the length of got; a mismatch
// leaves this helper before an element is read.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " component " << i;
}

enum class To { gray, rgb, cmyk };

// Runs one value conversion and keeps as many slots as the target has components. Starting at -1
// makes an unwritten component visible, since a valid one lies in 0 to 1.
std::vector<double> Convert(const ColorSpace& cs, const ColorComponents& in, To to) {
    ColorComponents out(-1, -1, -1, -1);
    switch (to) {
        case To::gray:
            cs.Convert2Gray(in, out);
            return Comps(out, 1);
        case To::rgb:
            cs.Convert2RGB(in, out);
            return Comps(out, 3);
        case To::cmyk:
            cs.Convert2CMYK(in, out);
            return Comps(out, 4);
    }
    return {};
}

TEST(SeparationSpace, ConvertsThroughTheTintTransformAndTheAlternate) {
    ColorSpaceDoc doc({{5, std::string("[/Separation /Spot /DeviceRGB ") + kRedTint + "]"}});
    ColorSpace cs(doc.Obj(5));
    EXPECT_EQ(cs.GetType(), ColorSpace::e_separation);
    EXPECT_EQ(cs.GetComponentNum(), 1);
    ColorComponents init(0, 5, 5, 5);
    cs.InitColor(init);
    EXPECT_EQ(init[0], 1);
    EXPECT_FALSE(cs.IsNone());
    EXPECT_FALSE(cs.GetImpl()->IsAll());
    EXPECT_EQ(cs.GetAlternateColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(cs.GetTintFunction().GetOutputCardinality(), 3);

    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    // kRedTint turns tint t into RGB (1, 1 - t, 1 - t), for instance (1, 0.75, 0.75) at 0.25. Gray
    // and CMYK are expected to equal a direct DeviceRGB conversion of that colour, which shows the
    // steps run in the order tint transform, alternate, target.
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        const ColorComponents alt(1, 1 - t, 1 - t, 0);
        const std::string what = "tint " + std::to_string(t);
        ExpectNear(Convert(cs, ColorComponents(t, 0, 0, 0), To::rgb), {1, 1 - t, 1 - t}, what);
        ExpectNear(Convert(cs, ColorComponents(t, 0, 0, 0), To::gray), Convert(rgb, alt, To::gray), what);
        ExpectNear(Convert(cs, ColorComponents(t, 0, 0, 0), To::cmyk), Convert(rgb, alt, To::cmyk), what);
    }

    // Buffers: each byte is a tint t / 255, each output byte 255 x value truncated.
    const UInt8 in[] = {0, 255, 128};
    std::vector<UInt8> out(12, 0xEE);
    // Pixels are one input byte each. Byte 128 is tint 0.50196, leaving green and blue at 0.49804,
    // which times 255 is 127.
    cs.Convert2RGB(in, 3, out.data());
    EXPECT_EQ(std::vector<UInt8>(out.begin(), out.begin() + 9),
              (std::vector<UInt8>{255, 255, 255, 255, 0, 0, 255, 127, 127}));
    EXPECT_EQ(out[9], 0xEE) << "nothing written past three pixels";
    cs.Convert2CMYK(in, 3, out.data());
    ColorComponents cmyk;
    rgb.Convert2CMYK(ColorComponents(1, 0, 0, 0), cmyk);
    EXPECT_EQ(std::vector<UInt8>(out.begin() + 4, out.begin() + 8),
              (std::vector<UInt8>{ToByte(cmyk[0]), ToByte(cmyk[1]), ToByte(cmyk[2]), ToByte(cmyk[3])}));
    std::vector<UInt8> gray(3, 0xEE);
    cs.Convert2Gray(in, 3, gray.data());
    EXPECT_EQ(gray[0], ToByte(Convert(rgb, ColorComponents(1, 1, 1, 0), To::gray)[0]));
    EXPECT_EQ(gray[1], 76) << "0.299 x 255";
}

TEST(SeparationSpace, AllPaintsEveryColorantWithoutTheTintTransform) {
    ColorSpaceDoc doc({{5, std::string("[/Separation /All /DeviceCMYK ") + kConstCyan + "]"}});
    ColorSpace cs(doc.Obj(5));
    EXPECT_TRUE(cs.GetImpl()->IsAll());
    for (double t : {0.0, 0.3, 1.0}) {
        const std::string what = "tint " + std::to_string(t);
        ExpectNear(Convert(cs, ColorComponents(t, 0, 0, 0), To::cmyk), {t, t, t, t}, what);
        ExpectNear(Convert(cs, ColorComponents(t, 0, 0, 0), To::gray), {1 - t}, what);
        ExpectNear(Convert(cs, ColorComponents(t, 0, 0, 0), To::rgb), {1 - t, 1 - t, 1 - t}, what);
    }
}

struct MapCase {
    const char* space;
    // Indexed by ink in the order C, M, Y, K: the position of its colorant counted from 1, with 0
    // for an ink that is not named.
    std::vector<Int32> cmyk_map;     // empty: null
    // The reverse direction, indexed by colorant: ink number 0 to 3, or -1 for a colorant that
    // maps to no process ink.
    std::vector<Int32> channel_map;  // empty: null
};

TEST(SeparationSpace, ProcessColourMapsNameTheProcessInks) {
    const std::string tint = kMagentaTint;
    // For [/Cyan /Spot /Black], cyan is colorant 1 and black colorant 3, giving {1, 0, 0, 3}, and
    // the colorants map to {0, -1, 3}. Of two Yellows the first keeps the ink and the second gets
    // -1. Names match by case, an element that is not a name still takes a position, and a space
    // naming no process ink has null for both maps.
    const MapCase cases[] = {
        {"[/Separation /Magenta /DeviceCMYK T]", {0, 1, 0, 0}, {1}},
        {"[/Separation /Black /DeviceCMYK T]", {0, 0, 0, 1}, {3}},
        {"[/Separation /Spot1 /DeviceCMYK T]", {}, {}},
        {"[/Separation /magenta /DeviceCMYK T]", {}, {}},
        {"[/DeviceN [/Cyan /Spot /Black] /DeviceCMYK T]", {1, 0, 0, 3}, {0, -1, 3}},
        {"[/DeviceN [/Yellow /Yellow /Cyan] /DeviceCMYK T]", {3, 0, 1, 0}, {2, -1, 0}},
        {"[/DeviceN [/Spot 7 /Magenta] /DeviceCMYK T]", {0, 3, 0, 0}, {-1, -1, 1}},
        {"[/DeviceN [/Spot1 /Spot2] /DeviceCMYK T]", {}, {}},
        {"[/DeviceN [] /DeviceCMYK T]", {}, {}},
    };
    for (const MapCase& c : cases) {
        std::string text = c.space;
        // The first T in the text is replaced, so the names before the placeholder must not hold a
        // capital T.
        text.replace(text.find('T'), 1, tint);
        ColorSpaceDoc doc({{5, text}});
        ColorSpace cs(doc.Obj(5));
        const Int32* cmyk_map = cs.GetCmykChannelMap();
        const Int32* channel_map = cs.GetChannelCmykMap();
        if (c.cmyk_map.empty()) {
            EXPECT_EQ(cmyk_map, nullptr) << c.space;
            EXPECT_EQ(channel_map, nullptr) << c.space;
            continue;
        }
        ASSERT_NE(cmyk_map, nullptr) << c.space;
        ASSERT_NE(channel_map, nullptr) << c.space;
        EXPECT_EQ(std::vector<Int32>(cmyk_map, cmyk_map + 4), c.cmyk_map) << c.space;
        // The map comes without a length, so the number of colorants in the expected list decides
        // how many entries are read.
        EXPECT_EQ(std::vector<Int32>(channel_map, channel_map + c.channel_map.size()), c.channel_map) << c.space;
    }
}

std::string Names(int n) {
    std::string names = "[";
    for (int i = 0; i < n; ++i) names += " /Ink" + std::to_string(i);
    return names + "]";
}

struct BuildCase {
    const char* defect;
    std::string object;
    std::string message;  // "" when the space builds
};

TEST(DeviceNSpace, ConstructionChecksTheColorantCountAndTheParts) {
    const std::string tint = kMagentaTint;
    // 32 colorants are the highest count accepted, and none at all is accepted too. The tint
    // transform here takes one input, yet the 32-name space builds: the number of inputs is not
    // held against the number of colorants.
    const BuildCase cases[] = {
        {"32 names", "[/DeviceN " + Names(32) + " /DeviceCMYK " + tint + "]", ""},
        {"33 names", "[/DeviceN " + Names(33) + " /DeviceCMYK " + tint + "]",
         "Corrupt DeviceN ColorSpace - too many channels"},
        {"no names", "[/DeviceN [] /DeviceCMYK " + tint + "]", ""},
        {"no tint", "[/DeviceN [/A] /DeviceCMYK]", "Array::GetAt - Index is out of range"},
        {"null tint", "[/DeviceN [/A] /DeviceCMYK null]", "Get() can't be invoked on Obj of this type."},
        {"unknown alternate", "[/DeviceN [/A] /Spot " + tint + "]", "Unknown color space."},
        {"separation without tint", "[/Separation /A /DeviceCMYK]", "Array::GetAt - Index is out of range"},
        {"colorant not a name", "[/Separation 5 /DeviceCMYK " + tint + "]",
         "GetName() can't be invoked on Obj of this type."},
    };
    for (const BuildCase& c : cases) {
        ColorSpaceDoc doc({{5, c.object}});
        ColorSpace cs;
        EXPECT_EQ(MessageOf([&] { cs = ColorSpace(doc.Obj(5)); }), c.message) << c.defect;
        EXPECT_EQ(cs.IsEmpty(), !c.message.empty()) << c.defect;
    }
    ColorSpaceDoc doc({{5, "[/DeviceN " + Names(32) + " /DeviceCMYK " + tint + "]"}});
    ColorSpace cs(doc.Obj(5));
    EXPECT_EQ(cs.GetType(), ColorSpace::e_device_n);
    EXPECT_EQ(cs.GetComponentNum(), 32);
    // These accessors belong to other kinds of space: GetTintFunction() and IsAll() work on
    // Separation as shown above, but throw on DeviceN even though it has a tint transform.
    EXPECT_EQ(MessageOf([&] { cs.GetTintFunction(); }), "GetTintFunction() can't be applied to this type of color space.");
    EXPECT_EQ(MessageOf([&] { cs.GetImpl()->IsAll(); }), "IsAll() can't be applied to this type of color space.");
    EXPECT_EQ(MessageOf([&] { cs.GetHighVal(); }), "GetHighVal() can't be applied to this type of color space.");
}

// The initial colour is every colorant at full tint, as for Separation;
// a value of four inline slots grows to hold more colorants.
TEST(DeviceNSpace, InitialColourIsFullTintOfEveryColorant) {
    // One to four colorants fit the inline slots; 5, 8 and 32 make InitColor enlarge the value
    // itself.
    for (int n : {1, 2, 4, 5, 8, 32}) {
        SCOPED_TRACE(n);
        std::string names;
        for (int i = 0; i < n; ++i) names += "/Spot" + std::to_string(i) + " ";
        ColorSpaceDoc doc({{5, "[/DeviceN [" + names + "] /DeviceCMYK " + kMagentaTint + "]"}});
        const ColorSpace cs(doc.Obj(5));
        ASSERT_EQ(cs.GetComponentNum(), n);
        ColorComponents color(0.3, 0.3, 0.3, 0.3);
        cs.InitColor(color);
        ASSERT_GE(color.GetCount(), n);
        for (int i = 0; i < n; ++i) EXPECT_EQ(color[i], 1) << "component " << i;
        // Slots past the colorants keep their values.
        for (int i = n; i < 4; ++i) EXPECT_EQ(color[i], 0.3) << "slot " << i;
    }
}

// An empty name list is not None, elements that are not names are passed over, and the whole name
// has to match: [/None 3 /None] is None, [/Nonesuch] is not.
TEST(DeviceNSpace, IsNoneWhenEveryNameIsNone) {
    const struct {
        const char* names;
        bool none;
    } cases[] = {
        {"[/None /None]", true}, {"[/None /Cyan]", false}, {"[/None]", true},
        {"[]", false},           {"[/None 3 /None]", true}, {"[/Nonesuch]", false},
    };
    for (const auto& c : cases) {
        ColorSpaceDoc doc({{5, std::string("[/DeviceN ") + c.names + " /DeviceCMYK " + kMagentaTint + "]"}});
        EXPECT_EQ(ColorSpace(doc.Obj(5)).IsNone(), c.none) << c.names;
    }
    ColorSpaceDoc doc({{5, std::string("[/Separation /None /DeviceCMYK ") + kMagentaTint + "]"}});
    EXPECT_TRUE(ColorSpace(doc.Obj(5)).IsNone());
}

TEST(DeviceNSpace, ConvertsThroughTheTintTransformWithoutUsableColorants) {
    // Two inks, the tint transform adds them into magenta and yellow.
    const std::string tint =
        "6 0 R";
    // On the stack, inputs a b become a b 0, then 0 a b after 3 1 roll, then 0 a b 0. So 0.25 and
    // 0.5 give magenta 0.25 and yellow 0.5.
    const std::string program =
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\nstream\n"
        "{ 0 3 1 roll 0 }\nendstream";
    // In each row at least one colorant lacks an appearance of its own, so mixing is refused for
    // the whole space. One missing entry is enough: Spot1 has a /Colorants entry in the fourth
    // row, and its full cyan would show up if it were used.
    const struct {
        const char* defect;
        std::string attributes;
    } cases[] = {
        {"no attributes", ""},
        {"attributes not a dictionary", "[/Colorants]"},
        {"no /Colorants", "<< /Subtype /NChannel >>"},
        {"/Colorants for Spot1 but not Spot2",
         "<< /Colorants << /Spot1 [/Separation /Spot1 /DeviceCMYK " + std::string(kConstCyan) + "] >> >>"},
        {"NChannel over CMYK with spot names", "<< /Subtype /NChannel >>"},
    };
    for (const auto& c : cases) {
        ColorSpaceDoc doc({{5, "[/DeviceN [/Spot1 /Spot2] /DeviceCMYK " + tint + " " + c.attributes + "]"},
                           {6, program}});
        ColorSpace cs(doc.Obj(5));
        EXPECT_FALSE(static_cast<DeviceN*>(cs.GetImpl())->MixesColorants()) << c.defect;
        ExpectNear(Convert(cs, ColorComponents(0.25, 0.5, 0, 0), To::cmyk), {0, 0.25, 0.5, 0}, c.defect);
    }
}

TEST(DeviceNSpace, NChannelProcessInksMixWithoutTheTintTransform) {
    ColorSpaceDoc doc(
        {{5, std::string("[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK ") + kMagentaTint +
                 " << /Subtype /NChannel >>]"},
         // The same inks without NChannel: no /Colorants, so the tint route.
         {6, std::string("[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK ") + kMagentaTint +
                 " << /Subtype /DeviceN >>]"}});
    ColorSpace mixed(doc.Obj(5));
    ColorSpace tinted(doc.Obj(6));
    EXPECT_TRUE(static_cast<DeviceN*>(mixed.GetImpl())->MixesColorants());
    EXPECT_FALSE(static_cast<DeviceN*>(tinted.GetImpl())->MixesColorants());
    // The two spaces differ in /Subtype alone. The same input 0.5 for Cyan stays cyan when mixed,
    // but the tint transform, which takes one input, reads it as its tint and gives magenta 0.5.
    ExpectNear(Convert(mixed, ColorComponents(0.5, 0, 0, 0), To::cmyk), {0.5, 0, 0, 0}, "mixed");
    ExpectNear(Convert(tinted, ColorComponents(0.5, 0, 0, 0), To::cmyk), {0, 0.5, 0, 0}, "tinted");
    // Each ink's light, multiplied: one ink alone is that ink's own RGB.
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    // Inks at tint 0 let all light through, a factor of 1, so the product reduces to the single
    // ink.
    ExpectNear(Convert(mixed, ColorComponents(0, 0.4, 0, 0), To::rgb),
               Convert(cmyk, ColorComponents(0, 0.4, 0, 0), To::rgb), "magenta alone");
    ExpectNear(Convert(mixed, ColorComponents(0, 0, 0, 0.7), To::gray),
               Convert(cmyk, ColorComponents(0, 0, 0, 0.7), To::gray), "black alone");
    // Inks add up, limited to 1.
    ExpectNear(Convert(mixed, ColorComponents(0.2, 0.9, 1, 0.3), To::cmyk), {0.2, 0.9, 1, 0.3}, "all four");
}

TEST(DeviceNSpace, ColorantsMixTheirOwnAppearances) {
    // Spot1 is a magenta-and-half-yellow ink; Cyan has no /Colorants entry
    // and mixes as process cyan; None is skipped and takes no entry.
    const char* spot_tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0.5 0] /N 1 >>";
    const std::string spot = std::string("[/Separation /Spot1 /DeviceCMYK ") + spot_tint + "]";
    ColorSpaceDoc doc({{5, std::string("[/DeviceN [/Spot1 /Cyan] /DeviceCMYK ") + kConstCyan +
                               " << /Colorants << /Spot1 " + spot + " >> >>]"},
                       {6, spot}});
    ColorSpace cs(doc.Obj(5));
    ColorSpace spot_cs(doc.Obj(6));
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    ASSERT_TRUE(static_cast<DeviceN*>(cs.GetImpl())->MixesColorants());

    const double a = 0.6, b = 0.5;
    // Spot1 at 0.6 contributes (0, 0.6, 0.3, 0) and Cyan at 0.5 contributes (0.5, 0, 0, 0), which
    // add to (0.5, 0.6, 0.3, 0). The tint route would give full cyan.
    ExpectNear(Convert(cs, ColorComponents(a, b, 0, 0), To::cmyk), {b, a, 0.5 * a, 0}, "cmyk adds");
    // The expected light comes from the same Separation array built alone as object 6 and from
    // DeviceCMYK, so the product is tested without fixing the numbers of either conversion.
    const std::vector<double> spot_rgb = Convert(spot_cs, ColorComponents(a, 0, 0, 0), To::rgb);
    const std::vector<double> cyan_rgb = Convert(cmyk, ColorComponents(b, 0, 0, 0), To::rgb);
    ExpectNear(Convert(cs, ColorComponents(a, b, 0, 0), To::rgb),
               {spot_rgb[0] * cyan_rgb[0], spot_rgb[1] * cyan_rgb[1], spot_rgb[2] * cyan_rgb[2]}, "rgb multiplies");
    const double spot_gray = Convert(spot_cs, ColorComponents(a, 0, 0, 0), To::gray)[0];
    const double cyan_gray = Convert(cmyk, ColorComponents(b, 0, 0, 0), To::gray)[0];
    ExpectNear(Convert(cs, ColorComponents(a, b, 0, 0), To::gray), {spot_gray * cyan_gray}, "gray multiplies");

    // The input value may be the output value.
    ColorComponents inout(a, b, 0, 0);
    // Both components have to be read before a result is written: magenta lands in slot 1, where
    // the tint of Cyan still lies.
    cs.Convert2CMYK(inout, inout);
    ExpectNear(Comps(inout, 4), {b, a, 0.5 * a, 0}, "in place");
}

TEST(DeviceNSpace, SolidityAndNoneNamesInTheMix) {
    const std::string colorants =
        " << /Colorants << /Spot1 [/Separation /Spot1 /DeviceCMYK " + std::string(kMagentaTint) +
        "] >> /MixingHints << /Solidities << /Spot1 1 /Cyan 0.5 >> >> >>]";
    ColorSpaceDoc doc({{5, std::string("[/DeviceN [/Spot1 /Cyan] /DeviceCMYK ") + kConstCyan + colorants},
                       {6, std::string("[/DeviceN [/None /Spot1] /DeviceCMYK ") + kConstCyan + colorants}});
    ColorSpace solid(doc.Obj(5));
    // Solidity 1: Spot1 adds nothing to CMYK and makes RGB and gray 0;
    // solidity 0.5 halves Cyan's ink.
    ExpectNear(Convert(solid, ColorComponents(1, 0.8, 0, 0), To::cmyk), {0.4, 0, 0, 0}, "cmyk");
    // Ink is scaled by 1 - solidity: 0.8 x 0.5 = 0.4 cyan above. For RGB and gray the solid ink's
    // factor is 0, which empties the product even at tint 0, as the gray check shows.
    ExpectNear(Convert(solid, ColorComponents(1, 0.8, 0, 0), To::rgb), {0, 0, 0}, "rgb");
    ExpectNear(Convert(solid, ColorComponents(0, 0, 0, 0), To::gray), {0}, "gray");

    // A None name takes no entry: entry 0 (Spot1) reads component 0.
    ColorSpace with_none(doc.Obj(6));
    ASSERT_TRUE(static_cast<DeviceN*>(with_none.GetImpl())->MixesColorants());
    // Solidity 1 cancels Spot1 at tint 0.7 as well, and four zeros tell the mix from the tint
    // route, which would give full cyan.
    ExpectNear(Convert(with_none, ColorComponents(0.7, 0.2, 0, 0), To::cmyk), {0, 0, 0, 0}, "spot solid");
}

TEST(DeviceNSpace, MoreThanEightColorantsAreRecordedForPartOneConformance) {
    // Nine spot inks, each with its /Colorants entry.
    std::string names = "[", colorants = "<< /Colorants <<";
    for (int i = 0; i < 9; ++i) {
        const std::string ink = "/Ink" + std::to_string(i);
        names += " " + ink;
        colorants += " " + ink + " [/Separation " + ink + " /DeviceCMYK " + kMagentaTint + "]";
    }
    const std::string space = "[/DeviceN " + names + "] /DeviceCMYK " + kMagentaTint + " " + colorants + " >> >>]";
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(5, space);
    const std::string bytes = pdf.Build("/Root 1 0 R");
    const struct {
        UInt32 mode;
        bool recorded;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {9, false}};
    for (const auto& c : cases) {
        // The log belongs to the document, and the issue is in it once the space has been built,
        // so a new document for each mode keeps an earlier entry from being seen again. Of the
        // modes tried, 1 and 2 record this issue; the second issue is recorded in none.
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, c.mode);
        ColorSpace cs(doc.GetObj(5));
        EXPECT_TRUE(static_cast<DeviceN*>(cs.GetImpl())->MixesColorants());
        EXPECT_EQ(SDF::GetConformanceLog(*doc.GetImpl()).HasIssue(SDF::kIssueDeviceNColorantsPart1), c.recorded)
            << "mode " << c.mode;
        EXPECT_FALSE(SDF::GetConformanceLog(*doc.GetImpl()).HasIssue(SDF::kIssueDeviceNColorants));
    }
}

TEST(DeviceNSpace, MixingNestedInColorantsStopsAtTheDepthLimit) {
    // D0 mixes A, whose Separation's alternate D1 mixes B, whose alternate D2
    // would mix C (magenta) but is too deep and takes its tint transform
    // (cyan). D2 on its own mixes.
    const std::string pass = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    ColorSpaceDoc doc(
        {{5, "[/DeviceN [/A] /DeviceCMYK " + pass + " << /Colorants << /A [/Separation /A 6 0 R " + pass + "] >> >>]"},
         {6, "[/DeviceN [/B] /DeviceCMYK " + pass + " << /Colorants << /B [/Separation /B 7 0 R " + pass + "] >> >>]"},
         {7, std::string("[/DeviceN [/C] /DeviceCMYK ") + kConstCyan + " << /Colorants << /C [/Separation /C /DeviceCMYK " +
                 kMagentaTint + "] >> >>]"}});
    ExpectNear(Convert(ColorSpace(doc.Obj(7)), ColorComponents(1, 0, 0, 0), To::cmyk), {0, 1, 0, 0}, "D2 alone");
    // D1 mixes B and D2 mixes C, two levels, and magenta arrives. Starting at D0 makes D2 the
    // third level, which falls back to kConstCyan, so cyan in the last check marks the limit.
    ExpectNear(Convert(ColorSpace(doc.Obj(6)), ColorComponents(1, 0, 0, 0), To::cmyk), {0, 1, 0, 0}, "D1");
    ExpectNear(Convert(ColorSpace(doc.Obj(5)), ColorComponents(1, 0, 0, 0), To::cmyk), {1, 0, 0, 0}, "D0");

    // Six levels of 32 colorants, each colorant's alternate the next level:
    // 32^5 colorant conversions per colour without the limit. Objects 10+k
    // are the levels, 20+k their /Colorants, 30+k the colorants' Separation.
    std::string names = "[";
    for (int i = 0; i < 32; ++i) names += " /I" + std::to_string(i);
    names += "]";
    // Level 5 has no attributes, so the chain ends there at the tint transform. The other levels
    // point to their /Colorants, object 20 + k.
    auto level = [&](int k) {
        const std::string attributes = k < 5 ? " << /Colorants " + std::to_string(20 + k) + " 0 R >>" : "";
        return "[/DeviceN " + names + " /DeviceCMYK " + kMagentaTint + attributes + "]";
    };
    // The 32 names share one Separation, object 30 + k, so few objects describe a tree that
    // branches 32 ways at each level.
    auto all_to = [](int k) {
        std::string dict = "<<";
        for (int i = 0; i < 32; ++i) dict += " /I" + std::to_string(i) + " " + std::to_string(30 + k) + " 0 R";
        return dict + " >>";
    };
    auto separation = [&](int k) { return "[/Separation /X " + std::to_string(11 + k) + " 0 R " + pass + "]"; };
    ColorSpaceDoc wide({{10, level(0)},     {11, level(1)},     {12, level(2)},     {13, level(3)},
                        {14, level(4)},     {15, level(5)},     {20, all_to(0)},    {21, all_to(1)},
                        {22, all_to(2)},    {23, all_to(3)},    {24, all_to(4)},    {30, separation(0)},
                        {31, separation(1)}, {32, separation(2)}, {33, separation(3)}, {34, separation(4)}});
    ColorSpace deep(wide.Obj(10));
    ColorComponents in;
    in.SetCount(32);
    for (int i = 0; i < 32; ++i) in[i] = 0.5;
    const std::vector<double> cmyk = Convert(deep, in, To::cmyk);
    // No exact colour is expected; the check is that the conversion comes to an end and that the
    // added inks stay limited to 1.
    for (double c : cmyk) EXPECT_TRUE(c >= 0 && c <= 1) << c;
}

TEST(DeviceNSpace, BufferConversionsRepeatFlatRunsAndReadWholePixels) {
    const std::string program =
        "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\nstream\n"
        "{ 0 3 1 roll 0 }\nendstream";
    ColorSpaceDoc doc({{5, "[/DeviceN [/Spot1 /Spot2] /DeviceCMYK 6 0 R]"}, {6, program},
                       {7, std::string("[/DeviceN [] /DeviceCMYK ") + kMagentaTint + "]"}});
    ColorSpace cs(doc.Obj(5));
    // Pixels are two bytes. Three equal ones form a run, the fourth differs and the fifth returns
    // to the first colour, so a repeated result must be dropped as soon as the input changes.
    const UInt8 in[] = {10, 20, 10, 20, 10, 20, 30, 40, 10, 20, 99};  // a trailing half pixel
    std::vector<UInt8> out(24, 0xEE);
    // The count is in bytes, not pixels: 11 gives five whole pixels and leaves one byte over. out
    // has room for a sixth pixel, whose first byte must stay 0xEE.
    cs.Convert2CMYK(in, 11, out.data());
    const std::vector<UInt8> first = {0, 10, 20, 0};
    const std::vector<UInt8> third = {0, 30, 40, 0};
    for (int p : {0, 1, 2, 4}) {
        EXPECT_EQ(std::vector<UInt8>(out.begin() + 4 * p, out.begin() + 4 * p + 4), first) << "pixel " << p;
    }
    EXPECT_EQ(std::vector<UInt8>(out.begin() + 12, out.begin() + 16), third);
    EXPECT_EQ(out[20], 0xEE) << "the half pixel gives nothing";

    // Every pixel agrees with the value conversion.
    std::vector<UInt8> rgb(15, 0xEE);
    cs.Convert2RGB(in, 10, rgb.data());
    for (int p = 0; p < 5; ++p) {
        // Multiplies by 1/255 to obtain the tints of the buffer form; ToByte truncates, so a tiny
        // difference in the tint could move a byte by one.
        ColorComponents px(in[2 * p] * 0.00392156862745098, in[2 * p + 1] * 0.00392156862745098, 0, 0), value;
        cs.Convert2RGB(px, value);
        EXPECT_EQ(rgb[3 * p + 1], ToByte(value[1])) << "pixel " << p;
    }

    // No names: no pixels, and the input is never read.
    ColorSpace empty(doc.Obj(7));
    EXPECT_EQ(empty.GetComponentNum(), 0);
    std::vector<UInt8> none(8, 0xEE);
    // With zero components the pixel count cannot come from a division, and the null input must
    // not be read, so the calls have to return without writing.
    empty.Convert2RGB(nullptr, 6, none.data());
    empty.Convert2CMYK(nullptr, 6, none.data());
    empty.Convert2Gray(nullptr, 6, none.data());
    EXPECT_EQ(none, std::vector<UInt8>(8, 0xEE));
}

TEST(SeparationSpace, TintTransformsThatDoNotFitTheAlternate) {
    // Each tint transform writes into room for what it writes and for what
    // the alternate reads; inputs it reads beyond the space's are 0.
    const struct {
        const char* defect;
        std::string space;
        std::string tint;
        std::vector<double> cmyk;  // of tint 0.5
        // Set where the tint transform gives fewer outputs than the alternate reads: the missing
        // ones count as 0. Surplus outputs are dropped without a warning.
        bool warns;
    } cases[] = {
        {"one output for four", "[/Separation /S /DeviceCMYK 6 0 R]",
         "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>", {0.5, 0, 0, 0}, true},
        {"six outputs for four", "[/Separation /S /DeviceCMYK 6 0 R]",
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0 0 0] /C1 [0 0 1 0 1 1] /N 1 >>", {0, 0, 0.5, 0}, false},
        {"three inputs for one", "[/Separation /S /DeviceCMYK 6 0 R]",
         "<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\nstream\n"
         "{ pop pop 0 0 0 }\nendstream",
         {0.5, 0, 0, 0}, false},
        {"DeviceN, two outputs for four", "[/DeviceN [/A /B] /DeviceCMYK 6 0 R]",
         "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1] /Length LEN >>\nstream\n{ }\nendstream",
         {0.5, 0, 0, 0}, true},
        {"DeviceN, one input for two", "[/DeviceN [/A /B] /DeviceCMYK 6 0 R]",
         "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>", {0, 0, 0, 0.5}, false},
    };
    // Two rows traced at tint 0.5. Six outputs: the third, 0.5, is yellow, and the fifth and sixth
    // lie past CMYK and are ignored. Three inputs: the stack is 0.5 0 0, two pops leave 0.5, and
    // three zeros follow, giving cyan 0.5.
    for (const auto& c : cases) {
        ColorSpaceDoc doc({{5, c.space}, {6, c.tint}});
        // The capture must stand before the space is built, because the warning comes from
        // construction; no conversion has run when it is checked.
        Common::WarningCapture warnings;
        ColorSpace cs(doc.Obj(5));
        EXPECT_EQ(warnings.Contains("Tint transform gives"), c.warns) << c.defect;
        ExpectNear(Convert(cs, ColorComponents(0.5, 0, 0, 0), To::cmyk), c.cmyk, c.defect);
        std::vector<UInt8> out(8, 0xEE);
        const UInt8 in[] = {128, 0};
        // The count is one pixel for either kind, one byte for Separation and two for DeviceN, so
        // byte 4 of the output must stay untouched.
        cs.Convert2CMYK(in, cs.GetComponentNum(), out.data());
        EXPECT_EQ(out[4], 0xEE) << c.defect;
    }
}

// Each exch pop drops the value under the top, so five of them leave F, which becomes cyan: 0.1 x
// 5 = 0.5. The inline value has no slots for E and F; they read as 0, hence cyan 0 although its
// four slots hold 1.
TEST(DeviceNSpace, AValueOfFewerSlotsThanComponentsReadsNoFurther) {
    // Six inks; the tint transform gives the sixth as cyan.
    ColorSpaceDoc doc({{5, "[/DeviceN [/A /B /C /D /E /F] /DeviceCMYK 6 0 R]"},
                       {6, "<< /FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length LEN >>\n"
                           "stream\n{ exch pop exch pop exch pop exch pop exch pop 0 0 0 }\nendstream"}});
    ColorSpace cs(doc.Obj(5));
    ColorComponents six;
    six.SetCount(6);
    for (int i = 0; i < 6; ++i) six[i] = 0.1 * i;
    ExpectNear(Convert(cs, six, To::cmyk), {0.5, 0, 0, 0}, "six components");
    // An inline value holds four: the fifth and sixth are 0.
    ExpectNear(Convert(cs, ColorComponents(1, 1, 1, 1), To::cmyk), {0, 0, 0, 0}, "inline value");
}

TEST(SeparationSpace, ASpaceThatReachesItselfFails) {
    const std::string tint = kMagentaTint;
    // Object 5 is built; object 6 is what it goes through.
    const struct {
        const char* defect;
        std::string obj5;
        std::string obj6;
    } cases[] = {
        {"own alternate", "[/Separation /S 5 0 R " + tint + "]", "null"},
        {"through a DeviceN", "[/Separation /S 6 0 R " + tint + "]", "[/DeviceN [/T] 5 0 R " + tint + "]"},
        {"through a colorant of its own", "[/DeviceN [/S] /DeviceCMYK " + tint + " << /Colorants << /S 6 0 R >> >>]",
         "[/Separation /S 5 0 R " + tint + "]"},
        {"DeviceN own alternate", "[/DeviceN [/S] 5 0 R " + tint + "]", "null"},
    };
    // Without a depth check these would recurse without end while being built. The loop may run
    // through the alternate or through /Colorants; it ends in the same exception, and the throw
    // leaves cs empty.
    for (const auto& c : cases) {
        ColorSpaceDoc doc({{5, c.obj5}, {6, c.obj6}});
        ColorSpace cs;
        EXPECT_EQ(MessageOf([&] { cs = ColorSpace(doc.Obj(5)); }), "Color spaces nested too deeply.") << c.defect;
        EXPECT_TRUE(cs.IsEmpty()) << c.defect;
    }
}

TEST(SeparationSpace, DefaultSpacesReplaceTheAlternate) {
    ColorSpaceDoc doc({{5, std::string("[/Separation /Spot /DeviceRGB ") + kRedTint + "]"},
                       {6, std::string("[/DeviceN [/A] /DeviceRGB ") + kRedTint + "]"}});
    for (unsigned n : {5u, 6u}) {
        ColorSpace cs(doc.Obj(n));
        ColorSpace gray = ColorSpace::CreateDeviceGray();
        // Asking for a kind the space does not contain changes nothing: the alternate is
        // DeviceRGB, so the gray request leaves it.
        ReplaceColorSpaceOfKind(cs, gray, ColorSpace::e_device_gray);
        EXPECT_EQ(cs.GetAlternateColorSpace().GetType(), ColorSpace::e_device_rgb);
        // Replaces the alternate inside the space and leaves its own type as it was. Tint 0.5
        // still gives (1, 0.5, 0.5), and the gray alternate reads the first value, 1; through RGB
        // the gray would have been 0.299 + 0.701 x 0.5 = 0.6495.
        ReplaceColorSpaceOfKind(cs, gray, ColorSpace::e_device_rgb);
        EXPECT_EQ(cs.GetAlternateColorSpace().GetType(), ColorSpace::e_device_gray);
        EXPECT_EQ(cs.GetType(), n == 5 ? ColorSpace::e_separation : ColorSpace::e_device_n);
        // The tint still gives three outputs; the gray alternate reads one.
        ExpectNear(Convert(cs, ColorComponents(0.5, 0, 0, 0), To::gray), {1}, "replaced alternate");
    }
}

}  // namespace
}  // namespace kzr::PDF::Color
