// The colour converters: every colour space, depth and Decode array to
// fixed-layout pixels, colour keys as alpha, the palette, and what happens
// to short data, lying sizes and samples that do not fit their space.
#include "PDF/Image/ImageConverters.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "Filters/JP2TestFile.h"
#include "ImageTestUtil.h"
#include "JPXImagePage.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using support::CatchReport;
using support::MessageOf;
using testing::Bytes;
using testing::ColorSpaceDoc;
using testing::Drain;
using testing::ImageObj;
using testing::Source;

// Objects shared by the cases: spaces and Decode arrays.
ColorSpaceDoc& Doc() {
    // Built on the first call and shared by every case. The number in front of each entry is the
    // object number O() takes, so renumbering an entry changes the cases that use it.
    static ColorSpaceDoc doc({
        {5, "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 102030>]"},
        {6, "[1 0]"},
        {7, "[0 255]"},
        {8, "[255 0]"},
        {9, "[-1 255]"},
        {10, "[0 1 0 1 1 0]"},
        {12, "[0 10 0 10 0 10]"},
        {13, "[0 3 0 3 0 3]"},
        {14, "[0 0 0 0 0 0 0 0]"},
        {15, "[0 1 0 1 0 1 0 1]"},
        {16, "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]"},
        {17, "[2 3]"},
    });
    return doc;
}
SDF::Obj* O(unsigned n) { return Doc().Obj(n); }

// The fields from width to in stand in the order of the converter's constructor arguments. The
// expected bytes cover the whole image, and what is printed when a row fails.
struct Case {
    const char* what;
    int width, height, bpc, components;
    bool image_mask;
    ColorSpace cs;
    SDF::Obj* decode;
    Bytes in, out;
};

TEST(Image2RGB, ConvertsEverySpaceToRGB) {
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    const ColorSpace indexed(O(5));
    // Samples are packed from the high bit down. 0x1B is 00 01 10 11: as 2-bit indices it names
    // palette entries 0 to 3, and as 2-bit RGB it gives 0, 1, 2, each times 85, with the last two
    // bits left over. Index 200 is past the last entry, 3, and takes that entry's colour. With
    // Decode [255 0] sample 255 becomes index 0 and 254 index 1.
    const Case cases[] = {
        {"image mask, Decode [1 0]", 2, 1, 1, 1, true, rgb, O(6), {0x80}, {0, 0, 0, 255, 255, 255}},
        {"image mask, no Decode", 2, 1, 1, 1, true, ColorSpace(), nullptr, {0x80}, {255, 255, 255, 0, 0, 0}},
        {"4-bit gray", 2, 1, 4, 1, false, gray, nullptr, {0xF0}, {255, 255, 255, 0, 0, 0}},
        {"8-bit gray", 1, 1, 8, 1, false, gray, nullptr, {0x80}, {128, 128, 128}},
        {"16-bit gray", 1, 1, 16, 1, false, gray, nullptr, {0x80, 0xFF}, {128, 128, 128}},
        {"index past hival", 2, 1, 8, 1, false, indexed, nullptr, {200, 1}, {0x10, 0x20, 0x30, 0, 255, 0}},
        {"Indexed Decode [0 255]", 1, 1, 8, 1, false, indexed, O(7), {2}, {0, 0, 255}},
        {"Indexed Decode [255 0]", 2, 1, 8, 1, false, indexed, O(8), {255, 254}, {255, 0, 0, 0, 255, 0}},
        {"2-bit Indexed", 4, 1, 2, 1, false, indexed, nullptr, {0x1B}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x10, 0x20, 0x30}},
        {"RGB, third component inverted", 2, 1, 8, 3, false, rgb, O(10), {1, 2, 3, 10, 20, 255}, {1, 2, 252, 10, 20, 0}},
        {"RGB copied", 1, 1, 8, 3, false, rgb, nullptr, {1, 2, 3}, {1, 2, 3}},
        {"2-bit RGB widened", 1, 1, 2, 3, false, rgb, nullptr, {0x1B}, {0, 85, 170}},
    };
    for (const auto& c : cases) {
        Image2RGB filter(c.width, c.height, c.bpc, c.components, c.image_mask, c.cs, c.decode, Source(c.in));
        EXPECT_EQ(Drain(filter), c.out) << c.what;
    }
}

// The converter is only constructed, not read, so both errors have to come out of the constructor.
// Object 9 is [-1 255], whose low end would put sample 0 at index -1.
TEST(Image2RGB, IndexedDecodeOutsideTheBytesFails) {
    const Bytes in = {0};
    const auto report = CatchReport([&] { Image2RGB(1, 1, 8, 1, false, ColorSpace(O(5)), O(9), Source(in)); });
    EXPECT_EQ(report.message, "Invalid image decode array");
    EXPECT_EQ(report.function, "Init");
    // Only the first 22 characters are compared, the clause for the low end, so the rest of the
    // condition can change without touching this case.
    EXPECT_EQ(report.condition.substr(0, 22), "m_decode_low[0]>=0 && ");
    // An empty colour space is accepted for an image mask, as the table above shows. With
    // image_mask false the same empty space is an error.
    EXPECT_EQ(MessageOf([&] { Image2RGB(1, 1, 8, 1, false, ColorSpace(), nullptr, Source(in)); }), "Bad cs");
}

TEST(Image2RGB, GrayAndBGRAreTheSameConversion) {
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const Bytes in = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180};
    Image2Gray gray(3, 2, 8, 3, false, rgb, nullptr, Source(in));
    // Gray is the first component of each converted pixel, not a weighted mean: (10, 20, 30) gives
    // 10, where a luminance formula would give about 18.
    EXPECT_EQ(Drain(gray), Bytes({10, 40, 70, 100, 130, 160}));
    Image2BGR bgr(3, 2, 8, 3, false, rgb, nullptr, Source(in));
    const Bytes out = Drain(bgr);
    ASSERT_EQ(out.size(), 18u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Bytes({30, 20, 10, 60, 50, 40}));
    // Image2Gray answers with the name Image2RGB, so code that picks filters by name can't tell
    // the two apart.
    EXPECT_STREQ(gray.GetName(), "Image2RGB");
}

TEST(Image2RGB, ReadsAnImageObject) {
    // Each row starts on a new byte, so two 1-bit pixels use one byte per row. 0x80 is 1 0 and
    // 0x40 is 0 1; Decode [1 0] turns them into black, white and then white, black.
    ColorSpaceDoc doc({{5, ImageObj("/Width 2 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]",
                                    {0x80, 0x40})}});
    Image2RGB from_stream(doc.Obj(5));
    EXPECT_EQ(Drain(from_stream), Bytes({0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}));
    // The cast selects the constructor for ImageBase. The temporary Image is gone at the end of
    // this statement, so the Drain below also shows that the converter works without it.
    Image2RGB from_image(static_cast<const ImageBase&>(Image(doc.Obj(5))));
    EXPECT_EQ(Drain(from_image).size(), 12u);
}

// A large image whose rows cross many buffer windows, in every mode: the
// output is exactly width x height x 3 and its pixels are where they belong.
TEST(Image2RGB, LongImagesKeepTheirLength) {
    // 7007 pixels, which makes 21021 bytes of RGB. The width is odd, so rows do not line up with
    // buffer sizes that are powers of two.
    const int w = 1001, h = 7;
    Bytes gray(static_cast<std::size_t>(w * h));
    // The value wraps at 256, and because 7 is odd all 256 values appear before the pattern
    // repeats. A shift by fewer than 256 pixels therefore changes the samples.
    for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<unsigned char>(i * 7);
    Bytes cmyk(static_cast<std::size_t>(w * h * 4), 0);
    // Only the fourth component varies, as the pixel number modulo 256. The other three stay 0.
    for (std::size_t i = 0; i < cmyk.size(); i += 4) cmyk[i + 3] = static_cast<unsigned char>(i / 4);
    Image2RGB lookup(w, h, 8, 1, false, ColorSpace::CreateDeviceGray(), nullptr, Source(gray));
    const Bytes a = Drain(lookup);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(w * h * 3));
    // One byte of each triple is enough to show that the pixel is in its place. ASSERT stops at
    // the first wrong pixel instead of reporting thousands.
    for (std::size_t i = 0; i < gray.size(); ++i) ASSERT_EQ(a[3 * i + 1], gray[i]) << i;
    // Blocks of whole pixels convert as the space converts the whole image.
    const ColorSpace space = ColorSpace::CreateDeviceCMYK();
    Image2RGB block(w, h, 8, 4, false, space, nullptr, Source(cmyk));
    Bytes expected(static_cast<std::size_t>(w * h * 3));
    // The length passed here is that of the input in bytes, 28028, and not the number of pixels.
    space.Convert2RGB(cmyk.data(), static_cast<int>(cmyk.size()), expected.data());
    EXPECT_EQ(Drain(block), expected);
}

TEST(Image2RGBA, ColourKeysBecomeAlpha) {
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace indexed(O(5));
    // A key holds a low and a high bound per component, and a pixel is masked only if all its
    // components are in range: with 0 to 10, (5, 5, 5) gets alpha 0 and (5, 5, 11) gets 255. The
    // test uses the raw samples, before Decode: 5 5 5 becomes 5 5 250 and is still masked. In the
    // 16-bit row the last sample is 0x0105, or 261, and so out of range although its low byte is
    // 5.
    const struct {
        const char* what;
        int bpc;
        ColorSpace cs;
        int components;
        SDF::Obj* decode;
        SDF::Obj* mask;
        // With zero set, a masked pixel loses its colour as well as its alpha; otherwise the
        // colour stays under alpha 0. The bgr flag swaps the first and third colour bytes and
        // leaves alpha last.
        bool zero, bgr;
        Bytes in, out;
    } cases[] = {
        {"copied, no key", 8, rgb, 3, nullptr, nullptr, false, false, {5, 5, 5}, {5, 5, 5, 255}},
        {"key", 8, rgb, 3, nullptr, O(12), false, false, {5, 5, 5, 5, 5, 11}, {5, 5, 5, 0, 5, 5, 11, 255}},
        {"key, zero colour", 8, rgb, 3, nullptr, O(12), true, false, {5, 5, 5}, {0, 0, 0, 0}},
        {"key, BGR", 8, rgb, 3, nullptr, O(12), false, true, {1, 2, 30}, {30, 2, 1, 255}},
        // raw 2 2 2 is masked although it widens to 34 34 34
        {"4-bit key at the image's depth", 4, rgb, 3, nullptr, O(13), false, false, {0x22, 0x24, 0x44},
         {34, 34, 34, 0, 68, 68, 68, 255}},
        {"converted with Decode", 8, rgb, 3, O(10), O(12), false, false, {5, 5, 5}, {5, 5, 250, 0}},
        {"palette key on the index", 8, indexed, 1, nullptr, O(17), true, false, {1, 2, 3},
         {0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"16-bit key on the whole sample", 16, rgb, 3, nullptr, O(12), false, false,
         {0, 5, 0, 5, 0, 5, 0, 5, 0, 5, 1, 5}, {0, 0, 0, 0, 0, 0, 1, 255}},
        {"key of the wrong size is no key", 8, rgb, 3, nullptr, O(14), false, false, {0, 0, 0}, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        // The width follows from the data, since each row of the table is one image row without
        // padding bits: 3 bytes at 4 bits and 3 components are 24 / 4 / 3 = 2 pixels. A new row
        // has to divide evenly too.
        Image2RGBA filter(static_cast<int>(c.in.size() * 8 / c.bpc / c.components), 1, c.bpc, c.components, false,
                          c.cs, c.decode, Source(c.in), c.mask, c.zero, c.bgr);
        EXPECT_EQ(Drain(filter), c.out) << c.what;
    }
    const Bytes in = {1, 2, 3};
    // The last argument is the one that asks Image2RGBA for BGR. It is false here and the bytes
    // still come out as 3 2 1, so the order belongs to the type.
    Image2BGRA bgra(1, 1, 8, 3, false, rgb, nullptr, Source(in), nullptr, false, false);
    EXPECT_EQ(Drain(bgra), Bytes({3, 2, 1, 255}));
}

TEST(Image2CMYK, ConvertsToCMYKWithAndWithoutKeys) {
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    const Bytes red = {255, 0, 0};
    Image2CMYK from_rgb(1, 1, 8, 3, false, rgb, nullptr, Source(red));
    EXPECT_EQ(Drain(from_rgb), Bytes({0, 255, 255, 0}));

    const Bytes pixels = {1, 2, 3, 4, 0, 0, 0, 0};
    Image2CMYKA copied(2, 1, 8, 4, false, cmyk, nullptr, Source(pixels), nullptr, true);
    EXPECT_EQ(Drain(copied), Bytes({1, 2, 3, 4, 255, 0, 0, 0, 0, 255}));
    // Object 14 is four ranges of 0 to 0, so only the pixel with all four samples 0 is masked. On
    // this path its colour stays 0 0 0 0, which is no ink.
    Image2CMYKA keyed(2, 1, 8, 4, false, cmyk, nullptr, Source(pixels), O(14), true);
    EXPECT_EQ(Drain(keyed), Bytes({1, 2, 3, 4, 255, 0, 0, 0, 0, 0}));
    // Through a Decode array the pixel is converted: masked is full ink.
    Image2CMYKA decoded(2, 1, 8, 4, false, cmyk, O(15), Source(pixels), O(14), true);
    // Object 15 maps each component onto itself, so 1 2 3 4 is unchanged. Merely passing a Decode
    // array is what changes the masked pixel from four zeros to four times 255.
    EXPECT_EQ(Drain(decoded), Bytes({1, 2, 3, 4, 255, 255, 255, 255, 255, 0}));
    // A Decode array shorter than the components fails in the accessor.
    EXPECT_NE(MessageOf([&] { Image2CMYK(1, 1, 8, 4, false, cmyk, O(6), Source(pixels)); }), "");
}

TEST(Image2DeviceN, DeliversTheSpacesOwnComponents) {
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace palette(O(16));
    // An Indexed image is delivered in the components of its base space, so a palette over RGB
    // gives three bytes per pixel; index 3 is past the last entry, 2, and yields blue. An image
    // mask gives one byte per pixel: 0xA0 starts 1 0 1, hence 255 0 255.
    const struct {
        const char* what;
        int width, bpc, components;
        bool image_mask;
        ColorSpace cs;
        SDF::Obj* decode;
        SDF::Obj* key;
        Bytes in, out;
    } cases[] = {
        {"2-bit palette, index past hival", 4, 2, 1, false, palette, nullptr, nullptr, {0x1B},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255}},
        {"image mask widened", 3, 1, 1, true, rgb, nullptr, nullptr, {0xA0}, {255, 0, 255}},
        {"image mask with Decode", 3, 1, 1, true, rgb, O(6), nullptr, {0xA0}, {0, 255, 0}},
        {"straight copy", 2, 8, 3, false, rgb, nullptr, nullptr, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"key adds alpha", 2, 8, 3, false, rgb, nullptr, O(12), {1, 2, 3, 40, 5, 6}, {0, 0, 0, 0, 40, 5, 6, 255}},
        {"gray Decode", 2, 8, 1, false, gray, O(6), nullptr, {0, 200}, {255, 55}},
    };
    for (const auto& c : cases) {
        // There is no flag for zeroing here: a masked pixel comes out with colour and alpha both
        // 0, as the key row expects.
        Image2DeviceN filter(c.width, 1, c.bpc, c.components, c.image_mask, c.cs, c.decode, Source(c.in), c.key);
        EXPECT_EQ(Drain(filter), c.out) << c.what;
    }
}

// Faults of the input that must give defined results, not reads or writes
// outside the buffers.
TEST(ImageConverters, ShortDataKeepsWhatWasDecodedAndBlanksTheRest) {
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    const Bytes two_rows = {10, 20, 30, 40};  // of a 2 x 3 image
    const Bytes cmyk_short = {0, 0, 0, 0, 0, 0, 0};
    const Bytes rgb_short = {1, 2, 3, 4};
    // Has to exist before the converters are drained, because the warnings checked below are
    // raised while it is listening.
    Common::WarningCapture warnings;
    Image2RGB lookup(2, 3, 8, 1, false, gray, nullptr, Source(two_rows));
    EXPECT_EQ(Drain(lookup), Bytes({10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(warnings.Contains("Image data ends early"));
    Image2RGB block(2, 1, 8, 4, false, cmyk, nullptr, Source(cmyk_short));
    // The second pixel has three of its four bytes. It is blanked to 0 0 0 in the output and not
    // converted from padded input, since 0 0 0 0 in CMYK would give white like the first pixel.
    EXPECT_EQ(Drain(block), Bytes({255, 255, 255, 0, 0, 0}));
    Image2RGBA keyed(2, 1, 8, 3, false, ColorSpace::CreateDeviceRGB(), nullptr, Source(rgb_short), nullptr, false,
                     false);
    // Four bytes are one RGB pixel and a stray byte. The pixel that can't be completed is fully
    // transparent, alpha included.
    EXPECT_EQ(Drain(keyed), Bytes({1, 2, 3, 255, 0, 0, 0, 0}));
    Image2DeviceN devicen(2, 2, 8, 1, false, gray, O(6), Source(rgb_short), nullptr);
    EXPECT_EQ(Drain(devicen), Bytes({254, 253, 252, 251}));
    Image2DeviceN devicen_short(3, 2, 8, 1, false, gray, O(6), Source(rgb_short), nullptr);
    // The second row keeps its one decoded sample, 4 inverted to 251. The rest is 0 in the output,
    // although Decode [1 0] would turn a 0 sample into 255.
    EXPECT_EQ(Drain(devicen_short), Bytes({254, 253, 252, 251, 0, 0}));
    // Four of the five images are short; the 2 x 2 one has exactly its four bytes. The bound is a
    // minimum, so an image may warn more than once.
    EXPECT_GE(warnings.Count(), 4u);
}

TEST(ImageConverters, IndexedDeeperThanEightBitsStaysInThePalette) {
    // 16-bit indices: the table would need 65536 entries; each index takes
    // its high byte, clamped to the palette.
    const ColorSpace indexed(O(5));
    const Bytes in = {0x00, 0x01, 0x01, 0xFF, 0xFF, 0xFF};
    // The indices are 0x0001, 0x01FF and 0xFFFF. Their high bytes are 0, 1 and 255, and 255 is
    // clamped to the last entry, 3.
    Image2RGB rgb(3, 1, 16, 1, false, indexed, nullptr, Source(in));
    EXPECT_EQ(Drain(rgb), Bytes({255, 0, 0, 0, 255, 0, 0x10, 0x20, 0x30}));
    Image2RGBA rgba(3, 1, 16, 1, false, indexed, nullptr, Source(in), nullptr, false, false);
    EXPECT_EQ(Drain(rgba).size(), 12u);
    Image2DeviceN devicen(3, 1, 16, 1, false, indexed, nullptr, Source(in), nullptr);
    EXPECT_EQ(Drain(devicen), Bytes({255, 0, 0, 0, 255, 0, 0x10, 0x20, 0x30}));
    Image2CMYK cmyk(3, 1, 16, 1, false, indexed, nullptr, Source(in));
    EXPECT_EQ(Drain(cmyk).size(), 12u);
}

TEST(ImageConverters, SizesAndComponentsAreCheckedBeforeAnythingIsRead) {
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const Bytes in = {1, 2, 3};
    // The first row is 2^31 pixels, or 6442450944 bytes at three per pixel, more than 32 bits can
    // hold. In the third, width x height x 3 taken modulo 2^32 is just 3, which would pass for a
    // tiny image if the product were not computed in a wider type or checked step by step.
    const struct {
        const char* what;
        int width, height, bpc, components;
        ColorSpace cs;
        const char* message;
    } cases[] = {
        {"4 GiB of RGB output", 65536, 32768, 8, 3, rgb, "Bad image size"},
        {"negative width", -5, 10, 8, 3, rgb, "Bad image size"},
        {"wraps in 32 bits", 2147483647, 2147483647, 8, 3, rgb, "Bad image size"},
        {"zero depth", 10, 10, 0, 3, rgb, "Bad image size"},
        {"more components than the space", 10, 10, 8, 4, gray, "Image has 4 components, its colour space 1"},
        {"fewer components than the space", 10, 10, 8, 1, rgb, "Image has 1 components, its colour space 3"},
    };
    for (const auto& c : cases) {
        const std::string m1 =
            MessageOf([&] { Image2RGB(c.width, c.height, c.bpc, c.components, false, c.cs, nullptr, Source(in)); });
        const std::string m2 = MessageOf(
            [&] { Image2RGBA(c.width, c.height, c.bpc, c.components, false, c.cs, nullptr, Source(in), nullptr, 0, 0); });
        const std::string m3 = MessageOf(
            [&] { Image2DeviceN(c.width, c.height, c.bpc, c.components, false, c.cs, nullptr, Source(in), nullptr); });
        // All three converters have to refuse with the same text. It is searched for within the
        // message, so text around it does not matter.
        for (const std::string& m : {m1, m2, m3}) EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
    }
}

// JPEG 2000 images whose channel definitions put the colours out of the
// codestream's order: their RGB is the colours in the order the definitions
// give, as opj_decompress decodes the file and pdftoppm and mutool draw
// render the page (mutool takes an opacity channel that comes first for a
// colour, so it is asked only about the file without one).
TEST(Image2RGB, JPXColoursFollowTheChannelDefinitions) {
    using namespace Filters::testing;
    constexpr int kSide = 8;
    const std::vector<std::string> planes = RGBAPlanes(kSide, kSide);
    const std::string rgb = Interleave({planes[e_red], planes[e_green], planes[e_blue]});
    // The layout says which plane each codestream component carries. A definition is the
    // component, its type (0 for colour, 1 for opacity) and what it belongs to: {0, 0, 3} makes
    // component 0 the third colour, and {0, 1, 0} makes it the opacity of the whole image.
    const struct {
        const char* name;
        std::vector<int> layout;
        std::vector<ChannelDefinition> cdef;
        const char* entries;
        bool mutool;
    } cases[] = {
        {"opacity first", {e_opacity, e_red, e_green, e_blue}, {{0, 1, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, "", false},
        {"opacity first, RGB space", {e_opacity, e_red, e_green, e_blue}, {{0, 1, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}},
         "/ColorSpace /DeviceRGB", false},
        {"colours reversed", {e_blue, e_green, e_red}, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}, "/ColorSpace /DeviceRGB", true},
        {"colours reversed, no space", {e_blue, e_green, e_red}, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}, "", true},
    };
    // Counts only the comparisons with outside tools. Our own output is checked against the planes
    // in every case, whether or not a tool is installed.
    int compared = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jp2 = PlanesJP2(planes, c.layout, kSide, kSide, c.cdef);
        const std::string pdf = testing::JPXImagePage(c.entries, kSide, kSide, jp2);
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size(), false, 0);
        Image2RGB converter(doc.GetObj(5));
        const Bytes ours = Drain(converter);
        EXPECT_EQ(std::string(ours.begin(), ours.end()), rgb);

        const std::vector<std::string> theirs = OpjPlanes(jp2, static_cast<int>(c.layout.size()), planes[0].size());
        if (!theirs.empty()) {
            ++compared;
            // The first three planes have to be red, green and blue already, so a leading opacity
            // channel must have been moved behind them.
            EXPECT_EQ(Interleave({theirs[0], theirs[1], theirs[2]}), rgb) << "opj_decompress";
        }
        for (testing::PdfReader reader : {testing::PdfReader::e_pdftoppm, testing::PdfReader::e_mutool}) {
            if (reader == testing::PdfReader::e_mutool && !c.mutool) continue;
            const std::string cells = testing::RenderCells(reader, pdf, kSide, kSide);
            if (cells.empty()) continue;
            ++compared;
            // The readers render the page instead of handing out samples, so a difference of up to
            // 3 is allowed. Our converter and opj_decompress must match exactly.
            EXPECT_LE(testing::MaxDifference(cells, rgb), 3) << testing::PdfReaderName(reader);
        }
    }
    if (compared == 0) KZR_SKIP_MISSING("opj_decompress, pdftoppm and mutool");
}

}  // namespace
}  // namespace kzr::PDF
