// The device spaces and Pattern: value conversions against numbers worked
// out by hand from the formulas (corner colours of the CMYK cube, black
// extraction, luminance weights), the byte layout and truncation of the
// buffer conversions, the initial colours, and Pattern's silence.
#include "PDF/Color/DeviceSpaces.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"

namespace kzr::PDF::Color {
namespace {

using Common::ColorComponents;
using testing::ColorSpaceDoc;

// Selects which of Convert2Gray, Convert2RGB and Convert2CMYK a table row runs through in the
// loops below.
enum Target { kGray, kRGB, kCMYK };

// One conversion of a single colour. The input has four numbers whatever the space, so gray rows
// use the first and leave the rest 0. The length of expected must equal the component count of the
// target, because the test takes the components past it to be untouched.
struct ValueCase {
    const char* what;
    int space;  // ColorSpace::e_device_*
    ColorComponents in;
    Target target;
    std::vector<double> expected;
};

// Builds the space a table row names. Whatever is neither gray nor RGB falls to the default and
// becomes DeviceCMYK, so a row for another kind of space needs its own case here first.
ColorSpace Std(int space) {
    switch (space) {
        case ColorSpace::e_device_gray:
            return ColorSpace::CreateDeviceGray();
        case ColorSpace::e_device_rgb:
            return ColorSpace::CreateDeviceRGB();
        default:
            return ColorSpace::CreateDeviceCMYK();
    }
}

// Corner values weighted by hand: (0.5, 0, 0, 0) is half white and half the
// c corner; (0, 0.5, 0, 0.5) a quarter each of white, k, m and m+k.
const ValueCase kValueCases[] = {
    {"CMYK white", ColorSpace::e_device_cmyk, {0, 0, 0, 0}, kRGB, {1, 1, 1}},
    {"CMYK k corner", ColorSpace::e_device_cmyk, {0, 0, 0, 1}, kRGB, {0.1373, 0.1216, 0.1255}},
    {"CMYK all ink", ColorSpace::e_device_cmyk, {1, 1, 1, 1}, kRGB, {0, 0, 0}},
    {"CMYK c corner", ColorSpace::e_device_cmyk, {1, 0, 0, 0}, kRGB, {0, 0.6784, 0.9373}},
    {"CMYK c+m+y corner", ColorSpace::e_device_cmyk, {1, 1, 1, 0}, kRGB, {0.2118, 0.2119, 0.2235}},
    {"CMYK half c", ColorSpace::e_device_cmyk, {0.5, 0, 0, 0}, kRGB, {0.5, 0.8392, 0.96865}},
    {"CMYK half m half k",
     ColorSpace::e_device_cmyk,
     {0, 0.5, 0, 0.5},
     kRGB,
     {(1 + 0.1373 + 0.9255 + 0.1412) / 4, (1 + 0.1216) / 4, (1 + 0.1255 + 0.549) / 4}},
    {"RGB red", ColorSpace::e_device_rgb, {1, 0, 0, 0}, kCMYK, {0, 1, 1, 0}},
    {"RGB dark gray", ColorSpace::e_device_rgb, {0.2, 0.2, 0.2, 0}, kCMYK, {0, 0, 0, 0.8}},
    {"RGB above 1 clamps", ColorSpace::e_device_rgb, {1.5, 0, 0, 0}, kCMYK, {0, 1, 1, 0}},
    {"RGB white to gray", ColorSpace::e_device_rgb, {1, 1, 1, 0}, kGray, {1.0}},
    {"RGB blue to gray", ColorSpace::e_device_rgb, {0, 0, 1, 0}, kGray, {0.114}},
    {"RGB to gray unclamped", ColorSpace::e_device_rgb, {2, 0, 0, 0}, kGray, {0.598}},
    {"RGB copied", ColorSpace::e_device_rgb, {0.1, 0.2, 0.3, 0}, kRGB, {0.1, 0.2, 0.3}},
    {"CMYK half k to gray", ColorSpace::e_device_cmyk, {0, 0, 0, 0.5}, kGray, {0.5}},
    {"CMYK all ink to gray clamps", ColorSpace::e_device_cmyk, {1, 1, 1, 1}, kGray, {0}},
    {"CMYK copied", ColorSpace::e_device_cmyk, {0.1, 0.2, 0.3, 0.4}, kCMYK, {0.1, 0.2, 0.3, 0.4}},
    {"gray to CMYK", ColorSpace::e_device_gray, {0.25, 0, 0, 0}, kCMYK, {0, 0, 0, 0.75}},
    {"gray to CMYK unclamped", ColorSpace::e_device_gray, {1.5, 0, 0, 0}, kCMYK, {0, 0, 0, -0.5}},
    {"gray to RGB", ColorSpace::e_device_gray, {0.25, 0, 0, 0}, kRGB, {0.25, 0.25, 0.25}},
    {"gray copied", ColorSpace::e_device_gray, {0.7, 0, 0, 0}, kGray, {0.7}},
};

// The rows pin down where values are clamped and where they are not: RGB 1.5 0 0 to CMYK is cut to
// 0 1 1 0, while gray 1.5 to CMYK keeps 1 - 1.5 = -0.5 and RGB 2 0 0 to gray keeps 2 x 0.299 =
// 0.598.
TEST(DeviceSpaces, ValueConversionsFollowTheFormulas) {
    for (const ValueCase& c : kValueCases) {
        const ColorSpace cs = Std(c.space);
        // -9 is no expected value in the table, whose lowest is -0.5, so a component that still
        // holds it was not written.
        ColorComponents out(-9, -9, -9, -9);
        if (c.target == kGray) cs.Convert2Gray(c.in, out);
        if (c.target == kRGB) cs.Convert2RGB(c.in, out);
        if (c.target == kCMYK) cs.Convert2CMYK(c.in, out);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // The tolerance leaves room for rounding in the last bits of the weighted sums, and is
            // still far below the four decimals of the table colours.
            EXPECT_NEAR(out[static_cast<int>(i)], c.expected[i], 1e-9) << c.what << " component " << i;
        }
        // Only as many components as the target has are written.
        for (std::size_t i = c.expected.size(); i < 4; ++i) EXPECT_EQ(out[static_cast<int>(i)], -9) << c.what;
    }
}

// At a corner one of the sixteen weights is 1 and the others are 0, so the blend has to give back
// the table entry itself. That allows a comparison to within a few units in the last place instead
// of 1e-9.
TEST(DeviceSpaces, EveryCornerOfTheCmykCubeGivesItsTableColour) {
    const double corners[16][3] = {
        {1, 1, 1},           {0.1373, 0.1216, 0.1255}, {1, 0.949, 0},           {0.1098, 0.102, 0},
        {0.9255, 0, 0.549},  {0.1412, 0, 0},           {0.9294, 0.1098, 0.1412}, {0.1333, 0, 0},
        {0, 0.6784, 0.9373}, {0, 0.0588, 0.1412},      {0, 0.651, 0.3137},       {0, 0.0745, 0},
        {0.1804, 0.1922, 0.5725}, {0, 0, 0.0078},      {0.2118, 0.2119, 0.2235}, {0, 0, 0},
    };
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    for (int corner = 0; corner < 16; ++corner) {
        // The corner number is read as the bits c, m, y, k from high to low, and the order of the
        // table depends on it. Corner 10 is binary 1010, so c = 1, m = 0, y = 1, k = 0, and its
        // colour is the eleventh entry, (0, 0.651, 0.3137).
        const ColorComponents in((corner >> 3) & 1, (corner >> 2) & 1, (corner >> 1) & 1, corner & 1);
        ColorComponents out;
        cmyk.Convert2RGB(in, out);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], corners[corner][i]) << "corner " << corner;
    }
}

// A 7 in the initial values marks a component that InitColor must leave alone. Gray sets one
// component and ends as 0 7 7 7, CMYK starts at full black ink, 0 0 0 1, and Pattern, with no
// components, changes nothing.
TEST(DeviceSpaces, InitialColoursAndComponentCounts) {
    const struct {
        ColorSpace cs;
        int components;
        std::vector<double> initial;
    } cases[] = {
        {ColorSpace::CreateDeviceGray(), 1, {0, 7, 7, 7}},
        {ColorSpace::CreateDeviceRGB(), 3, {0, 0, 0, 7}},
        {ColorSpace::CreateDeviceCMYK(), 4, {0, 0, 0, 1}},
        {ColorSpace::CreatePattern(), 0, {7, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        ColorComponents color(7, 7, 7, 7);
        c.cs.InitColor(color);
        EXPECT_EQ(c.cs.GetComponentNum(), c.components);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(color[i], c.initial[static_cast<std::size_t>(i)]) << c.cs.GetType();
        // Setting four components or fewer must not move the colour to heap storage.
        EXPECT_FALSE(color.IsHeap());
    }
}

// One conversion of a run of pixels, one byte per component. The input may end inside a pixel, and
// expected then covers the whole pixels alone; an empty expected means that no byte may be
// written.
struct BufferCase {
    const char* what;
    int space;
    Target target;
    std::vector<UInt8> in;
    std::vector<UInt8> expected;  // output bytes; the rest of the output stays 0xEE
};

// trunc(255 x value): 0.886 x 255 = 225.93 gives 225, and the k corner
// (0.1373, 0.1216, 0.1255) x 255 = (35.01, 31.01, 32.00) gives 35, 31, 32.
const BufferCase kBufferCases[] = {
    {"gray to RGB repeats", ColorSpace::e_device_gray, kRGB, {0, 64, 255}, {0, 0, 0, 64, 64, 64, 255, 255, 255}},
    {"gray to CMYK is black ink", ColorSpace::e_device_gray, kCMYK, {64, 255}, {0, 0, 0, 191, 0, 0, 0, 0}},
    {"gray to gray", ColorSpace::e_device_gray, kGray, {0, 64, 255}, {0, 64, 255}},
    {"RGB to gray truncates", ColorSpace::e_device_rgb, kGray, {255, 255, 0, 0, 0, 255}, {225, 29}},
    {"RGB to CMYK", ColorSpace::e_device_rgb, kCMYK, {255, 0, 0, 0, 0, 0}, {0, 255, 255, 0, 0, 0, 0, 255}},
    {"RGB copied", ColorSpace::e_device_rgb, kRGB, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    {"CMYK k corner to RGB", ColorSpace::e_device_cmyk, kRGB, {0, 0, 0, 255, 0, 0, 0, 0}, {35, 31, 32, 255, 255, 255}},
    {"CMYK of 3 bytes is nothing", ColorSpace::e_device_cmyk, kRGB, {0, 0, 0}, {}},
    {"CMYK to gray", ColorSpace::e_device_cmyk, kGray, {0, 0, 0, 0, 255, 255, 255, 255}, {255, 0}},
    {"CMYK copied", ColorSpace::e_device_cmyk, kCMYK, {1, 2, 3, 4}, {1, 2, 3, 4}},
    // Whole pixels only: a trailing partial pixel is not read.
    {"RGB partial pixel to gray", ColorSpace::e_device_rgb, kGray, {0, 0, 255, 9}, {29}},
    {"RGB partial pixel to CMYK", ColorSpace::e_device_rgb, kCMYK, {0, 0, 0, 9, 9}, {0, 0, 0, 255}},
    {"CMYK partial pixel to RGB", ColorSpace::e_device_cmyk, kRGB, {0, 0, 0, 0, 9, 9}, {255, 255, 255}},
    {"CMYK partial pixel to gray", ColorSpace::e_device_cmyk, kGray, {0, 0, 0, 0, 9}, {255}},
};

TEST(DeviceSpaces, BufferConversionsWriteTruncatedBytes) {
    for (const BufferCase& c : kBufferCases) {
        const ColorSpace cs = Std(c.space);
        // Exactly sized input, so that a read past it is a sanitizer report.
        std::vector<UInt8> in = c.in;
        // Four spare bytes, the size of the largest pixel, catch a conversion that writes one
        // pixel too many while the write still lands inside the vector. They also keep the buffer
        // from being empty when nothing is expected.
        std::vector<UInt8> out(c.expected.size() + 4, 0xEE);
        // The buffer conversions take the length of the input in bytes, not in pixels.
        const int n = static_cast<int>(in.size());
        if (c.target == kGray) cs.Convert2Gray(in.data(), n, out.data());
        if (c.target == kRGB) cs.Convert2RGB(in.data(), n, out.data());
        if (c.target == kCMYK) cs.Convert2CMYK(in.data(), n, out.data());
        std::vector<UInt8> expected = c.expected;
        // Padding the expected bytes with the same filler lets one comparison check both the
        // converted pixels and the untouched tail.
        expected.resize(out.size(), 0xEE);
        EXPECT_EQ(out, expected) << c.what;
    }
}

// A byte that stands for an exact level comes back as that level: white is
// 255 in gray (0.299 + 0.587 + 0.114 is a hair below 1 in doubles), and a
// gray byte goes through a value and back unchanged.
TEST(DeviceSpaces, ExactLevelsSurviveTheTruncationToBytes) {
    const ColorSpace rgb = Std(ColorSpace::e_device_rgb);
    const ColorSpace gray = Std(ColorSpace::e_device_gray);
    std::vector<UInt8> white = {255, 255, 255};
    UInt8 out[4] = {};
    // Plain truncation of 255 times a sum just below 1 would give 254 here.
    rgb.Convert2Gray(white.data(), 3, out);
    EXPECT_EQ(out[0], 255);
    std::vector<UInt8> levels(256), rgb_row(256 * 3), back(256);
    for (int g = 0; g < 256; ++g) levels[g] = static_cast<UInt8>(g);
    // Each gray byte g becomes the triple g g g, and the weighted sum of the triple must land on g
    // again, not on g - 1, for all 256 levels.
    gray.Convert2RGB(levels.data(), 256, rgb_row.data());
    rgb.Convert2Gray(rgb_row.data(), 256 * 3, back.data());
    EXPECT_EQ(back, levels);
    std::vector<UInt8> cmyk_row(256 * 4);
    rgb.Convert2CMYK(rgb_row.data(), 256 * 3, cmyk_row.data());
    // Equal red, green and blue leave nothing but black ink, so the fourth byte of each pixel is
    // 255 - g; for g = 64 it is 191.
    for (int g = 0; g < 256; ++g) EXPECT_EQ(cmyk_row[g * 4 + 3], 255 - g) << g;
}

// Counts the value conversions the buffer form makes.
class CountingCMYK : public DeviceCMYK {
public:
    CountingCMYK() : DeviceCMYK(nullptr) {}
    using DeviceCMYK::Convert2RGB;
    // The count works because the inherited buffer form calls this overload through the virtual
    // table. Declaring it here hides the base's other overloads of the same name, and the using
    // declaration above brings the buffer form back for the test to call.
    void Convert2RGB(const ColorComponents& in, ColorComponents& out) const override {
        ++calls;
        DeviceCMYK::Convert2RGB(in, out);
    }
    // Mutable because the conversion that increments it is const.
    mutable int calls = 0;
};

// The input is pixels A, A, white, A. The second A reuses the result before it, but the last one
// is converted again because white came between, which makes three calls: only the preceding pixel
// is remembered.
TEST(DeviceSpaces, CmykBufferReusesTheResultWhileTheInputRepeats) {
    CountingCMYK cmyk;
    const UInt8 in[] = {10, 20, 30, 40, 10, 20, 30, 40, 0, 0, 0, 0, 10, 20, 30, 40};
    UInt8 out[12] = {};
    cmyk.Convert2RGB(in, sizeof in, out);
    EXPECT_EQ(cmyk.calls, 3) << "the second pixel repeats the first";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[3 + i], out[i]);
        EXPECT_EQ(out[9 + i], out[i]);
    }
    EXPECT_EQ(out[6], 255);

    // Converted in place (output over the input) the result is the same.
    UInt8 in_place[sizeof in];
    std::copy(in, in + sizeof in, in_place);
    // Pixel p is read from byte 4p and written from byte 3p, so the output never overtakes input
    // still to be read. The first result does overwrite bytes 0 to 2 of its own input, so the
    // repeat check cannot look back into the buffer for the previous pixel.
    cmyk.Convert2RGB(in_place, sizeof in_place, in_place);
    EXPECT_TRUE(std::equal(out, out + 12, in_place));
}

// Object 5 names a base space, while the bare name and the one-element array do not and must
// report an empty base. The conversions are run on the space that has a base, which shows that
// they are not passed on to it.
TEST(PatternSpace, HasABaseOnlyWhenTheArrayNamesOneAndConvertsNothing) {
    ColorSpaceDoc doc({{5, "[/Pattern /DeviceRGB]"}, {6, "/Pattern"}, {7, "[/Pattern]"}});
    ColorSpace with_base(doc.Obj(5));
    EXPECT_EQ(with_base.GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_TRUE(ColorSpace(doc.Obj(6)).GetBaseColorSpace().IsEmpty());
    EXPECT_TRUE(ColorSpace(doc.Obj(7)).GetBaseColorSpace().IsEmpty());

    const ColorComponents in(0.5, 0.5, 0.5, 0.5);
    ColorComponents out(7, 7, 7, 7);
    with_base.Convert2Gray(in, out);
    with_base.Convert2RGB(in, out);
    with_base.Convert2CMYK(in, out);
    EXPECT_TRUE(out.Equals(ColorComponents(7, 7, 7, 7)));
    const UInt8 bytes[4] = {1, 2, 3, 4};
    // Sixteen bytes hold the largest output four input bytes could give, four gray pixels as CMYK,
    // so a conversion that did write would show up in the check without leaving the array.
    UInt8 sink[16];
    std::fill(sink, sink + 16, 0xEE);
    with_base.Convert2Gray(bytes, 4, sink);
    with_base.Convert2RGB(bytes, 4, sink);
    with_base.Convert2CMYK(bytes, 4, sink);
    EXPECT_TRUE(std::all_of(sink, sink + 16, [](UInt8 b) { return b == 0xEE; }));

    // The base can be replaced after construction, and the new one takes the place of the one read
    // from the array.
    with_base.SetBaseColorSpace(ColorSpace::CreateDeviceGray());
    EXPECT_EQ(with_base.GetBaseColorSpace().GetType(), ColorSpace::e_device_gray);
}

}  // namespace
}  // namespace kzr::PDF::Color
