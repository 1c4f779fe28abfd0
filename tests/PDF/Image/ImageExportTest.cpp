#include "PDF/Image/ImageExport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../../fuzz/ImageExportFuzz.h"
#include "../../Filters/ImageFileTestUtil.h"
#include "../../Filters/TestFilters.h"
#include "Common/WarningCapture.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageCompress.h"
#include "Filters/MemoryFilter.h"
#include "../Color/ColorDocFixture.h"
#include "ImageTestUtil.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "Support/Command.h"
#include "SDF/Name.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::Bytes;
using testing::ColorSpaceDoc;
using testing::ImageObj;

// What a PNG file says about itself, read with libpng.
struct PngFacts {
    bool ok = false;
    int color_type = -1, bit_depth = 0;
    png_uint_32 width = 0, height = 0, ppm_x = 0, unit = 9;
    std::vector<png_color> palette;
    std::vector<UInt8> trns;
};

PngFacts ReadPngFacts(const std::string& file) {
    PngFacts f;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Src {
        const std::string* s;
        std::size_t pos;
    } src{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngFacts{};
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep d, png_size_t n) {
        auto* s = static_cast<Src*>(png_get_io_ptr(p));
        if (s->pos + n > s->s->size()) png_error(p, "short");
        std::memcpy(d, s->s->data() + s->pos, n);
        s->pos += n;
    });
    png_read_info(png, info);
    f.color_type = png_get_color_type(png, info);
    f.bit_depth = png_get_bit_depth(png, info);
    f.width = png_get_image_width(png, info);
    f.height = png_get_image_height(png, info);
    png_uint_32 y = 0;
    int unit = 9;
    if (png_get_pHYs(png, info, &f.ppm_x, &y, &unit)) f.unit = static_cast<png_uint_32>(unit);
    png_colorp pal = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n)) f.palette.assign(pal, pal + n);
    png_bytep trns = nullptr;
    int nt = 0;
    if (png_get_tRNS(png, info, &trns, &nt, nullptr)) f.trns.assign(trns, trns + nt);
    png_destroy_read_struct(&png, &info, nullptr);
    f.ok = true;
    return f;
}

// The whole output of an export into a seekable memory filter.
template <class F>
std::string Exported(F&& call) {
    Filters::MemoryFilter out(64, false);
    Filters::FilterWriter writer(&out);
    call(writer);
    writer.Commit();
    out.SetAsInputFilter();
    Filters::FilterReader reader(&out);
    std::string bytes;
    for (int c; (c = reader.Get()) >= 0;) bytes += static_cast<char>(c);
    return bytes;
}

std::string Png(const ImageBase& image, bool mask = true, const UInt8* stencil = nullptr, bool opacity = false,
                bool luminosity = false, double dpi = 96) {
    return Exported([&](Filters::FilterWriter& w) { ExportAsPng(image, w, mask, stencil, opacity, luminosity, dpi); });
}

std::string PngBasic(const ImageBase& image, bool mask = false, const UInt8* stencil = nullptr, bool opacity = false,
                     bool luminosity = false) {
    return Exported(
        [&](Filters::FilterWriter& w) { ExportAsPngBasic(image, w, stencil, opacity, luminosity, mask, 96); });
}

// The pixels of a PNG as RGBA, read with libpng; empty when it cannot.
Bytes PngRgba(const std::string& file) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return Bytes{};
    img.format = PNG_FORMAT_RGBA;
    Bytes px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return Bytes{};
    return px;
}

Bytes Ramp(std::size_t n, unsigned step = 37) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<UInt8>(i * step + 11);
    return b;
}

bool HaveReaders() { return support::HaveTool("pngtopnm") && support::HaveTool("tifftopnm"); }

bool HavePillow() {
    return support::RunCommand({support::Python(), "-c", "import PIL"}, support::ErrorOutput::e_discard).status == 0;
}

// Pillow's reading of each PNG: its mode ("P" for a palette image) and its
// pixels converted to RGB (or to the mode `as`); an empty mode for a file it
// could not read.
struct PillowPng {
    std::string mode;
    Bytes rgb;
};
std::vector<PillowPng> PillowRead(const std::vector<std::string>& pngs, const std::string& as = "RGB") {
    support::ScratchDir dir("kzr-img");
    std::vector<std::string> argv = {support::Python(), "-c",
                                     "import sys\n"
                                     "from PIL import Image\n"
                                     "for path in sys.argv[2:]:\n"
                                     "    try:\n"
                                     "        im = Image.open(path); im.load()\n"
                                     "        print(im.mode, im.convert(sys.argv[1]).tobytes().hex())\n"
                                     "    except Exception as e:\n"
                                     "        print('failed', repr(e))\n",
                                     as};
    for (std::size_t i = 0; i < pngs.size(); ++i) argv.push_back(dir.Write(std::to_string(i) + ".png", pngs[i]));
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    std::vector<PillowPng> read(pngs.size());
    const std::vector<std::string> lines = support::OutputLines(r.output);
    if (r.status != 0 || lines.size() != pngs.size()) return read;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t space = lines[i].find(' ');
        if (space == std::string::npos || lines[i].compare(0, space, "failed") == 0) continue;
        read[i].mode = lines[i].substr(0, space);
        for (std::size_t h = space + 1; h + 1 < lines[i].size(); h += 2)
            read[i].rgb.push_back(static_cast<UInt8>(std::stoi(lines[i].substr(h, 2), nullptr, 16)));
    }
    return read;
}

TEST(ImageExport, PngColourTypesByColourSpaceAndDepth) {
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Ramp(18))},
        {6, ImageObj("/Width 2 /Height 2 /BitsPerComponent 16 /ColorSpace /DeviceGray", Ramp(8))},
        {7, ImageObj("/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>]",
                     Bytes{0x1B})},
        {8, ImageObj("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 9 0 R]",
                     Bytes{0, 1, 2, 255})},
        {9, testing::HexStream("", Ramp(768, 1))},
        // Three colours of CMYK: a 4-bit palette of 16 entries.
        {10, ImageObj("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK",
                      Bytes{0, 0, 0, 0, 255, 255, 255, 255, 0, 255, 255, 0, 0, 0, 0, 0})},
    });
    struct Case {
        unsigned obj;
        int color_type, bit_depth;
        std::size_t palette;
    };
    for (const Case c : {Case{5, PNG_COLOR_TYPE_RGB, 8, 0}, Case{6, PNG_COLOR_TYPE_GRAY, 16, 0},
                         Case{7, PNG_COLOR_TYPE_GRAY, 2, 0}, Case{8, PNG_COLOR_TYPE_PALETTE, 8, 256},
                         Case{10, PNG_COLOR_TYPE_PALETTE, 4, 16}}) {
        SCOPED_TRACE(c.obj);
        const PngFacts f = ReadPngFacts(Png(Image(doc.Obj(c.obj))));
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.color_type, c.color_type);
        EXPECT_EQ(f.bit_depth, c.bit_depth);
        EXPECT_EQ(f.palette.size(), c.palette);
        EXPECT_EQ(f.ppm_x, 3780u);
        EXPECT_EQ(f.unit, static_cast<png_uint_32>(PNG_RESOLUTION_METER));
    }
    // The CMYK palette: the three colours in order of appearance, then black.
    const PngFacts cmyk = ReadPngFacts(Png(Image(doc.Obj(10))));
    Bytes rgb = testing::Drain(*std::make_unique<Image2RGB>(Image(doc.Obj(10))));
    ASSERT_EQ(rgb.size(), 12u);
    for (int i = 0; i < 3; ++i) {
        const std::size_t p = i == 2 ? 2 : static_cast<std::size_t>(i);  // pixel 3 repeats colour 0
        EXPECT_EQ(cmyk.palette[i].red, rgb[3 * p]);
        EXPECT_EQ(cmyk.palette[i].green, rgb[3 * p + 1]);
        EXPECT_EQ(cmyk.palette[i].blue, rgb[3 * p + 2]);
    }
    EXPECT_EQ(cmyk.palette[15].red + cmyk.palette[15].green + cmyk.palette[15].blue, 0);

    if (!HaveReaders()) KZR_SKIP_MISSING("netpbm (the pixels were not read back)");
    // pngtopnm reads back the decoded pixels: RGB as stored, the CMYK palette
    // image as its converter's RGB.
    for (const unsigned obj : {5u, 8u, 10u}) {
        SCOPED_TRACE(obj);
        const kzr::testing::Pnm pnm = kzr::testing::ToolToPnm({"pngtopnm"}, Png(Image(doc.Obj(obj))));
        ASSERT_TRUE(pnm.ok);
        EXPECT_EQ(pnm.samples, testing::Drain(*std::make_unique<Image2RGB>(Image(doc.Obj(obj)))));
    }
}

// Converted RGB rows of at most 256 colours are written as palette images: the index
// width follows the colour count (1 bit up to 2, 4 up to 16, else 8), the
// entries come in order of first appearance and the rest are black; a 257th
// colour keeps the RGB rows. Row widths not a multiple of 8 pixels check the
// packing at the row's end. Two independent readers decode each file back to
// the RGB rows it was made from: pngtopnm and Pillow, which must also see a
// palette image exactly where one is expected.
TEST(ImageExport, RgbRowsBecomePalettesByColourCount) {
    struct Case {
        const char* what;
        int width, height, colours;
        int color_type, bit_depth;
        std::size_t palette;
    };
    const Case cases[] = {
        {"one colour", 9, 2, 1, PNG_COLOR_TYPE_PALETTE, 1, 2},
        {"two colours", 9, 3, 2, PNG_COLOR_TYPE_PALETTE, 1, 2},
        {"three colours", 3, 1, 3, PNG_COLOR_TYPE_PALETTE, 4, 16},
        {"sixteen colours", 5, 4, 16, PNG_COLOR_TYPE_PALETTE, 4, 16},
        {"seventeen colours", 17, 1, 17, PNG_COLOR_TYPE_PALETTE, 8, 256},
        {"256 colours", 16, 16, 256, PNG_COLOR_TYPE_PALETTE, 8, 256},
        {"257 colours", 257, 1, 257, PNG_COLOR_TYPE_RGB, 8, 0},
    };
    // 4-bit RGB is converted to 8-bit rows first, which are then reduced;
    // colour k is the nibbles of k + 0x123 (no colour is a gray, so that
    // pngtopnm writes colour pixels).
    auto colour = [](int k, int channel) { return ((k + 0x123) >> (4 * channel)) & 15; };
    testing::ColorDoc doc;
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Bytes packed, rgb;
        for (int y = 0; y < c.height; ++y) {
            std::vector<int> nibbles;
            for (int x = 0; x < c.width; ++x) {
                const int k = (y * c.width + x) % c.colours;  // colour k first appears at pixel k
                for (int ch = 0; ch < 3; ++ch) {
                    nibbles.push_back(colour(k, ch));
                    rgb.push_back(UInt8(17 * colour(k, ch)));
                }
            }
            if (nibbles.size() % 2) nibbles.push_back(0);
            for (std::size_t n = 0; n < nibbles.size(); n += 2) packed.push_back(UInt8(nibbles[n] << 4 | nibbles[n + 1]));
        }
        doc.Obj(unsigned(5 + i), ImageObj("/Width " + std::to_string(c.width) + " /Height " +
                                              std::to_string(c.height) + " /BitsPerComponent 4 /ColorSpace /DeviceRGB",
                                          packed));
        expected.push_back(std::move(rgb));
    }
    const bool readers = HaveReaders();
    std::vector<std::string> pngs;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string& png = pngs.emplace_back(Png(Image(doc.Get(unsigned(5 + i)))));
        const PngFacts f = ReadPngFacts(png);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.color_type, c.color_type);
        EXPECT_EQ(f.bit_depth, c.bit_depth);
        ASSERT_EQ(f.palette.size(), c.palette);
        for (std::size_t e = 0; e < f.palette.size(); ++e) {
            const bool used = e < std::size_t(c.colours);
            EXPECT_EQ(f.palette[e].red, used ? 17 * colour(int(e), 0) : 0) << e;
            EXPECT_EQ(f.palette[e].green, used ? 17 * colour(int(e), 1) : 0) << e;
            EXPECT_EQ(f.palette[e].blue, used ? 17 * colour(int(e), 2) : 0) << e;
        }
        if (!readers) continue;
        const kzr::testing::Pnm pnm = kzr::testing::ToolToPnm({"pngtopnm"}, png);
        ASSERT_TRUE(pnm.ok);
        EXPECT_EQ(pnm.samples, expected[i]);
    }
    const bool pillow = HavePillow();
    if (pillow) {
        const std::vector<PillowPng> read = PillowRead(pngs);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].what);
            EXPECT_EQ(read[i].mode, cases[i].color_type == PNG_COLOR_TYPE_PALETTE ? "P" : "RGB");
            EXPECT_EQ(read[i].rgb, expected[i]);
        }
    }
    if (!readers) KZR_SKIP_MISSING("netpbm (the pixels were not read back)");
    if (!pillow) KZR_SKIP_MISSING("python3-pil (the pixels were not read back by Pillow)");
}

TEST(ImageExport, StencilMasksBecomeTwoEntryPalettes) {
    ColorSpaceDoc doc({{5, ImageObj("/Width 8 /Height 1 /ImageMask true /Decode [1 0]", Bytes{0xF0})}});
    const UInt8 red[3] = {255, 0, 0};
    struct Case {
        bool luminosity;
        png_color e0, e1;
        UInt8 a0, a1;
    };
    for (const Case c : {Case{false, {255, 0, 0}, {255, 255, 255}, 255, 0},
                         Case{true, {255, 255, 255}, {255, 255, 255}, 77, 0}}) {
        SCOPED_TRACE(c.luminosity);
        const std::string file = Png(Image(doc.Obj(5)), true, red, false, c.luminosity);
        const PngFacts f = ReadPngFacts(file);
        ASSERT_EQ(f.color_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(f.bit_depth, 1);
        ASSERT_EQ(f.palette.size(), 2u);
        EXPECT_EQ(std::memcmp(&f.palette[0], &c.e0, 3), 0);
        EXPECT_EQ(std::memcmp(&f.palette[1], &c.e1, 3), 0);
        EXPECT_EQ(f.trns, (std::vector<UInt8>{c.a0, c.a1}));
        // The decode step inverted the samples: 0xF0 became 0x0F.
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&img, file.data(), file.size()));
        img.format = PNG_FORMAT_RGBA;
        std::vector<UInt8> px(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
        EXPECT_EQ(px[3], c.a0);       // first pixel: index 0
        EXPECT_EQ(px[7 * 4 + 3], c.a1);  // last pixel: index 1
    }
    UInt8 trns[2], pal[6];
    ConvertPaletteEntryForExport(trns, pal, red, true, false);
    EXPECT_EQ(Bytes(pal, pal + 6), (Bytes{255, 255, 255, 255, 0, 0}));
    EXPECT_EQ(Bytes(trns, trns + 2), (Bytes{0, 255}));
}

TEST(ImageExport, IndexedDecodeRemapsThePalette) {
    Bytes lookup(16 * 3);
    for (int i = 0; i < 16; ++i) lookup[3 * i] = static_cast<UInt8>(i * 16);
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 6 0 R] "
                     "/Decode [15 0]", Bytes{0x01})},
        {6, testing::HexStream("", lookup)},
        {7, ImageObj("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 6 0 R] "
                     "/Decode [-1 300]", Bytes{0x01})},
    });
    const PngFacts f = ReadPngFacts(Png(Image(doc.Obj(5))));
    ASSERT_EQ(f.palette.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.palette[i].red, (15 - i) * 16) << i;
    EXPECT_EQ(support::MessageOf([&] { Png(Image(doc.Obj(7))); }), "Invalid image decode array");
}

TEST(ImageExport, MasksBecomeAlpha) {
    // 2 x 1 RGB; soft mask 0 and 128; black Matte divides the colours.
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R",
                     Bytes{10, 20, 30, 100, 64, 200})},
        {6, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0 0]", Bytes{0, 128})},
        {7, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 8 0 R",
                     Bytes{10, 20, 30, 100, 64, 200})},
        {8, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes(8, 7))},
        {9, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 20 0 20 0 40]",
                     Bytes{10, 20, 30, 100, 64, 200})},
        // An image mask as /Mask: its 1 samples hide the image.
        {10, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 11 0 R",
                      Bytes{10, 20, 30, 100, 64, 200})},
        {11, ImageObj("/Width 2 /Height 1 /ImageMask true", Bytes{0x40})},
    });
    auto rgba = [&](unsigned obj) { return PngRgba(Png(Image(doc.Obj(obj)))); };
    EXPECT_EQ(ReadPngFacts(Png(Image(doc.Obj(5)))).color_type, PNG_COLOR_TYPE_RGB_ALPHA);
    // 100 x 255/128 = 199.2; 200 x 255/128 = 398 -> 255.
    EXPECT_EQ(rgba(5), (Bytes{0, 0, 0, 0, 199, 128, 255, 128}));
    EXPECT_EQ(rgba(10), (Bytes{10, 20, 30, 255, 100, 64, 200, 0}));
    // A mask of another size is ignored.
    EXPECT_EQ(ReadPngFacts(Png(Image(doc.Obj(7)))).color_type, PNG_COLOR_TYPE_RGB);
    // A colour-key array cannot be read as an image: a warning, no transparency.
    Common::WarningCapture warnings;
    EXPECT_EQ(ReadPngFacts(Png(Image(doc.Obj(9)))).color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(warnings.Count(), 1u);
    // Without the mask flag nothing is merged.
    EXPECT_EQ(ReadPngFacts(Png(Image(doc.Obj(5)), false)).color_type, PNG_COLOR_TYPE_RGB);
}

TEST(ImageExport, OpacityAndLuminosityBecomeTheAlphaOfBlack) {
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes{0, 90, 255})},
        {6, ImageObj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Bytes{255, 0, 0})},
    });
    auto ga = [](const std::string& file) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return Bytes{};
        img.format = PNG_FORMAT_GA;
        Bytes px(PNG_IMAGE_SIZE(img));
        if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return Bytes{};
        return px;
    };
    const std::string opacity = Png(Image(doc.Obj(5)), true, nullptr, true);
    EXPECT_EQ(ReadPngFacts(opacity).color_type, PNG_COLOR_TYPE_GRAY_ALPHA);
    EXPECT_EQ(ga(opacity), (Bytes{0, 0, 0, 90, 0, 255}));
    // Red's luminosity: (77 x 255 + 128) >> 8 = 77.
    EXPECT_EQ(ga(Png(Image(doc.Obj(6)), true, nullptr, false, true)), (Bytes{0, 77}));
}

TEST(ImageExport, ZeroSizedImagesFailBeforeAnythingIsWritten) {
    ColorSpaceDoc doc({{5, ImageObj("/Width 0 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes{})}});
    std::string written = "untouched";
    const support::ExceptionReport r = support::CatchReport([&] { written = Png(Image(doc.Obj(5))); });
    EXPECT_EQ(r.message, "Image width and height must be greater than zero.");
    EXPECT_EQ(r.function, "IMPL_KZR_ImageExportAsPng");
    EXPECT_EQ(written, "untouched");
    // The restricted exporter has no check of its own: the sample readers or
    // the PNG writer refuse such sizes, with every option.
    const UInt8 red[3] = {255, 0, 0};
    for (const char* size : {"/Width 0 /Height 4", "/Width -3 /Height 4", "/Width 4 /Height 0"}) {
        ColorSpaceDoc empty({{5, ImageObj(std::string(size) + " /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes{})}});
        for (int options = 0; options < 8; ++options) {
            const bool opacity = options & 1, luminosity = options & 2, mask = options & 4;
            EXPECT_NE(support::MessageOf([&] { PngBasic(Image(empty.Obj(5)), mask, red, opacity, luminosity); }), "")
                << size << " " << options;
        }
    }
}

TEST(ImageExport, TiffFiles) {
    if (!HaveReaders() || !support::HaveTool("tiffdump")) KZR_SKIP_MISSING("netpbm or libtiff-tools");
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", Bytes{0x0F, 0xC0, 0xAA, 0x40})},
        {6, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 7 0 R",
                     Bytes{10, 20, 30, 40, 50, 60})},
        {7, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes{255, 9})},
    });
    const std::string g4 = Exported([&](Filters::FilterWriter& w) { ExportAsTiff(Image(doc.Obj(5)), w, 96); });
    const std::string dump = kzr::testing::TiffDump(g4);
    EXPECT_NE(dump.find("Compression (259) SHORT (3) 1<4>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Photometric (262) SHORT (3) 1<0>"), std::string::npos) << dump;
    const kzr::testing::Pnm pbm = kzr::testing::ToolToPnm({"tifftopnm"}, g4);
    ASSERT_TRUE(pbm.ok);
    // PBM 1 is black; the image's 0 samples are black.
    Bytes expected;
    const Bytes bits{0x0F, 0xC0, 0xAA, 0x40};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) expected.push_back(((bits[y * 2 + x / 8] >> (7 - x % 8)) & 1) ? 0 : 1);
    EXPECT_EQ(pbm.samples, expected);

    const std::string rgba = Exported([&](Filters::FilterWriter& w) { ExportAsTiff(Image(doc.Obj(6)), w, 96); });
    EXPECT_NE(kzr::testing::TiffDump(rgba).find("ExtraSamples (338) SHORT (3) 1<1>"), std::string::npos);
    // A writer that cannot seek gets the same file by way of memory.
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter writer(&sink);
    ExportAsTiff(Image(doc.Obj(6)), writer, 96);
    EXPECT_EQ(sink.m_out, rgba);
}

// A small real JPEG made by our compressor, with an APP1 segment put in.
std::string TestJpeg(int width, int height, bool progressive) {
    const Bytes rows = Ramp(static_cast<std::size_t>(width) * height * 3, 3);
    Filters::ExtBufInputFilter src(rows.data(), rows.size());
    Filters::FilterReader reader(&src);
    Filters::MemoryFilter out(64, false);
    Filters::JPEGCompress(out, reader, height, width, width * 3, 1, 72, 8, 90, progressive);
    out.SetAsInputFilter();
    Filters::FilterReader all(&out);
    std::string jpeg;
    for (int c; (c = all.Get()) >= 0;) jpeg += static_cast<char>(c);
    const std::string app1("\xFF\xE1\x00\x06" "Exif", 8);
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

TEST(ImageExport, FormatChoice) {
    const std::string jpeg = TestJpeg(16, 8, false);
    const Bytes jpeg_bytes(jpeg.begin(), jpeg.end());
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 8 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray", Bytes{0x0F})},
        {6, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes{1, 2})},
        {7, ImageObj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", Bytes{1, 2, 3, 4})},
        {8, ImageObj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R", Bytes{1, 2, 3})},
        {9, "<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
            "/Filter /DCTDecode /Length LEN >>\nstream\n" + jpeg + "\nendstream"},
        {10, "<< /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode >>"},
        {11, "<< /Width 16 /Height 8 /BitsPerComponent 1 /Filter /DCTDecode >>"},
        {12, "<< /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode >>"},
        {13, "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /PNGCompress /Length 7 >>"
             "\nstream\n\x89PNGxyz\nendstream"},
    });
    struct Case {
        unsigned obj;
        int format;
    };
    for (const Case c : {Case{5, e_export_tiff}, Case{6, e_export_png}, Case{7, e_export_tiff}, Case{8, e_export_png},
                         Case{9, e_export_jpeg}, Case{10, e_export_jpeg}, Case{11, e_export_tiff},
                         Case{12, e_export_jpeg}, Case{13, e_export_png}}) {
        EXPECT_EQ(ExportImage(Image(doc.Obj(c.obj)), nullptr, false, -1), c.format) << c.obj;
    }
    // The stored JPEG is copied with its density set and without APP1.
    std::string copy;
    EXPECT_EQ(e_export_jpeg, ExportImage(Image(doc.Obj(9)), nullptr, false, -1));
    copy = Exported([&](Filters::FilterWriter& w) { ExportImage(Image(doc.Obj(9)), &w, true, 96); });
    EXPECT_EQ(copy.find("Exif"), std::string::npos);
    ASSERT_GE(copy.size(), 20u);
    EXPECT_EQ(copy.substr(6, 4), "JFIF");
    EXPECT_EQ(static_cast<UInt8>(copy[13]), 1);  // dots per inch
    EXPECT_EQ(static_cast<UInt8>(copy[15]), 96);
    EXPECT_EQ(copy.size(), jpeg.size() - 8);  // only the APP1 segment left
    // At no resolution the stored bytes go out as they are.
    EXPECT_EQ(Exported([&](Filters::FilterWriter& w) { ExportImage(Image(doc.Obj(9)), &w, true, 0); }), jpeg);
    // A PNG stream is copied.
    EXPECT_EQ(Exported([&](Filters::FilterWriter& w) { ExportImage(Image(doc.Obj(13)), &w, true, 96); }),
              "\x89PNGxyz");
}

TEST(ImageExport, FilterAndDecodeTests) {
    ColorSpaceDoc doc({
        {5, "<< /A /DCTDecode /B [/FlateDecode /DCTDecode] /C [/FlateDecode] /D /JPXDecode "
            "/E [0 1 0 1] /F [0 1 1 0] /G [0 1] /H [0 1.0000000000000002 0 1] >>"},
    });
    SDF::Obj* d = doc.Obj(5);
    auto get = [&](const char* key) { return d->FindObj(SDF::Name(key)); };
    bool in_array = false;
    EXPECT_TRUE(HasDCTDecode(get("A"), in_array));
    EXPECT_FALSE(in_array);
    EXPECT_TRUE(HasDCTDecode(get("B"), in_array));
    EXPECT_TRUE(in_array);
    EXPECT_TRUE(HasDCTDecode(get("A"), in_array));
    EXPECT_TRUE(in_array);  // never cleared
    EXPECT_FALSE(HasDCTDecode(get("C"), in_array));
    EXPECT_TRUE(HasJPXDecode(get("D")));
    EXPECT_FALSE(HasJPXDecode(get("A")));
    EXPECT_FALSE(IsNonDefaultDecode(get("E"), 2));
    EXPECT_TRUE(IsNonDefaultDecode(get("F"), 2));
    EXPECT_FALSE(IsNonDefaultDecode(get("F"), 3));  // another length
    EXPECT_FALSE(IsNonDefaultDecode(get("G"), 2));
    EXPECT_FALSE(IsNonDefaultDecode(nullptr, 1));
    EXPECT_FALSE(IsNonDefaultDecode(get("H"), 2));  // within 2^-52
}

// The restricted exporter writes only palette, RGB and RGBA files: gray of
// 1, 4 and 8 bits becomes a palette of grays k x (255 / (2^bits - 1)), RGB
// stays RGB only at 8 bits, everything else is converted (to a palette when
// it has few colours). Pillow decodes each file back to the colours the
// image converter makes of the source.
TEST(ImageExport, BasicPngColourTypesByColourSpaceAndDepth) {
    // 300 colours of 16-bit RGB: red's high byte p % 256, green's p / 256.
    Bytes many(300 * 6, 0);
    for (int p = 0; p < 300; ++p) {
        many[6 * p] = static_cast<UInt8>(p % 256);
        many[6 * p + 2] = static_cast<UInt8>(p / 256);
    }
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Ramp(18))},
        {6, ImageObj("/Width 5 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", Ramp(10))},
        {7, ImageObj("/Width 5 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray", Bytes{0x0F, 0x3C, 0x90})},
        {8, ImageObj("/Width 9 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray", Bytes{0xA5, 0x80})},
        {9, ImageObj("/Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>]",
                     Bytes{0x1B})},
        {10, ImageObj("/Width 2 /Height 2 /BitsPerComponent 16 /ColorSpace /DeviceGray", Ramp(8))},
        {11, ImageObj("/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB", Ramp(12))},
        {12, ImageObj("/Width 4 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 255 13 0 R]",
                      Bytes{0, 1, 2, 255})},
        {13, testing::HexStream("", Ramp(768, 1))},
        {14, ImageObj("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0]",
                      Bytes{0, 90, 255})},
        {15, ImageObj("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>]",
                      Bytes{0x5A})},
        {16, ImageObj("/Width 300 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB", many)},
    });
    struct Case {
        unsigned obj;
        const char* what;
        int color_type, bit_depth;
        std::size_t palette;
        int gray_spacing;  // entry k of a gray palette is k x gray_spacing; 0: not one
        Bytes grays;    // the pixels' gray levels, where they are not the converter's colours
    };
    const Case cases[] = {
        {5, "8-bit RGB", PNG_COLOR_TYPE_RGB, 8, 0, 0, {}},
        {6, "8-bit gray", PNG_COLOR_TYPE_PALETTE, 8, 256, 1, {}},
        {7, "4-bit gray", PNG_COLOR_TYPE_PALETTE, 4, 16, 17, {}},
        {8, "1-bit gray", PNG_COLOR_TYPE_PALETTE, 1, 2, 255, {}},
        {9, "2-bit CalGray, converted", PNG_COLOR_TYPE_PALETTE, 4, 16, 0, {}},
        {10, "16-bit gray, converted", PNG_COLOR_TYPE_PALETTE, 4, 16, 0, {}},
        {11, "16-bit RGB, converted", PNG_COLOR_TYPE_PALETTE, 1, 2, 0, {}},
        {12, "8-bit Indexed", PNG_COLOR_TYPE_PALETTE, 8, 256, 0, {}},
        // 255 - 90 exactly (the converter's float rounding gives 164).
        {14, "8-bit gray, Decode [1 0]", PNG_COLOR_TYPE_PALETTE, 8, 256, 1, Bytes{255, 165, 0}},
        // CalGray samples are written as gray levels, as ExportAsPng does.
        {15, "4-bit CalGray", PNG_COLOR_TYPE_PALETTE, 4, 16, 17, Bytes{85, 170}},
        {16, "16-bit RGB of many colours", PNG_COLOR_TYPE_RGB, 8, 0, 0, {}},
    };
    std::vector<std::string> pngs;
    std::vector<Bytes> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image image(doc.Obj(c.obj));
        const std::string& png = pngs.emplace_back(PngBasic(image));
        Bytes& rgb = expected.emplace_back();
        if (c.grays.empty()) rgb = testing::Drain(*std::make_unique<Image2RGB>(image));
        for (const UInt8 g : c.grays) rgb.insert(rgb.end(), 3, g);
        const PngFacts f = ReadPngFacts(png);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.color_type, c.color_type);
        EXPECT_EQ(f.bit_depth, c.bit_depth);
        EXPECT_EQ(f.palette.size(), c.palette);
        EXPECT_EQ(f.ppm_x, 3780u);
        for (std::size_t k = 0; c.gray_spacing && k < f.palette.size(); ++k) {
            const int g = static_cast<int>(k) * c.gray_spacing;
            EXPECT_TRUE(f.palette[k].red == g && f.palette[k].green == g && f.palette[k].blue == g) << k;
        }
        EXPECT_TRUE(f.trns.empty());
    }
    if (!HavePillow()) KZR_SKIP_MISSING("python3-pil (the pixels were not read back by Pillow)");
    const std::vector<PillowPng> read = PillowRead(pngs);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(read[i].mode, cases[i].color_type == PNG_COLOR_TYPE_PALETTE ? "P" : "RGB");
        EXPECT_EQ(read[i].rgb, expected[i]);
    }
}

// Where the two exporters differ: the stencil test needs no mask flag, the
// opacity mask and the luminosity become RGBA, and a stream holding a PNG
// file is copied as it is.
TEST(ImageExport, BasicPngStencilsAlphaAndStoredFiles) {
    ColorSpaceDoc source({{5, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                                       Bytes{1, 2, 3, 4, 5, 6})}});
    const std::string stored = Png(Image(source.Obj(5)));
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 8 /Height 1 /ImageMask true /Decode [1 0]", Bytes{0xF0})},
        {6, ImageObj("/Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes{0, 90, 255})},
        {7, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", Bytes{255, 0, 0, 0, 0, 255})},
        {8, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
            "/Filter /PNGCompress /Length LEN >>\nstream\n" + stored + "\nendstream"},
        {9, ImageObj("/Width 4 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray", Bytes{0x08, 0xF4})},
    });
    const UInt8 red[3] = {255, 0, 0};
    // An image mask is a stencil without the mask flag (ExportAsPng: gray);
    // Decode [1 0] makes its first four pixels the painted ones.
    const PngFacts stencil = ReadPngFacts(PngBasic(Image(doc.Obj(5)), false, red));
    EXPECT_EQ(stencil.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(stencil.bit_depth, 1);
    EXPECT_EQ(stencil.trns, (std::vector<UInt8>{255, 0}));
    EXPECT_EQ(ReadPngFacts(Png(Image(doc.Obj(5)), false, red)).color_type, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(PngRgba(PngBasic(Image(doc.Obj(5)), false, red)),
              (Bytes{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,  //
                     255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0}));

    struct Case {
        const char* what;
        unsigned obj;
        bool opacity, luminosity;
        Bytes rgba;
    };
    const Case cases[] = {
        {"8-bit opacity mask", 6, true, false, Bytes{0, 0, 0, 0, 0, 0, 0, 90, 0, 0, 0, 255}},
        // 4-bit samples are widened first: 0, 8, 15, 4 -> 0, 136, 255, 68.
        {"4-bit opacity mask", 9, true, false, Bytes{0, 0, 0, 0, 0, 0, 0, 136, 0, 0, 0, 255, 0, 0, 0, 68}},
        // (77 x 255 + 128) >> 8 = 77; (29 x 255 + 128) >> 8 = 29.
        {"luminosity of red and blue", 7, false, true, Bytes{0, 0, 0, 77, 0, 0, 0, 29}},
        {"luminosity of grays", 6, false, true, Bytes{0, 0, 0, 0, 0, 0, 0, 90, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = PngBasic(Image(doc.Obj(c.obj)), false, nullptr, c.opacity, c.luminosity);
        const PngFacts f = ReadPngFacts(file);
        EXPECT_EQ(f.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(f.bit_depth, 8);
        EXPECT_EQ(PngRgba(file), c.rgba);
    }
    // The stored file comes out byte for byte.
    EXPECT_EQ(PngBasic(Image(doc.Obj(8))), stored);
}

// With its mask flag the restricted exporter merges a mask of any size: the
// smaller of image and mask is resampled to the larger (ExportAsPng leaves
// such a mask out). Failures of the mask pass out; a mask far larger than
// its image is refused before the image is enlarged.
TEST(ImageExport, BasicPngMergesMasksOfAnySize) {
    // 100 x 50: left half red, right half blue; its 200 x 100 soft mask is 0
    // on the left and 255 on the right. The 8 x 4 image's mask is 4 x 2.
    Bytes image(100 * 50 * 3), smask(200 * 100), small(8 * 4 * 3, 0), small_mask(4 * 2);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) image[3 * (y * 100 + x) + (x < 50 ? 0 : 2)] = 255;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) smask[y * 200 + x] = x < 100 ? 0 : 255;
    for (std::size_t p = 0; p < small.size() / 3; ++p) small[3 * p + 1] = 200;
    for (int p = 0; p < 8; ++p) small_mask[p] = p % 4 < 2 ? 0 : 255;
    ColorSpaceDoc doc({
        {5, ImageObj("/Width 100 /Height 50 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R", image)},
        {6, ImageObj("/Width 200 /Height 100 /BitsPerComponent 8 /ColorSpace /DeviceGray", smask)},
        {7, ImageObj("/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 8 0 R", small)},
        {8, ImageObj("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", small_mask)},
        {9, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask [0 20 0 20 0 40]",
                     Bytes{10, 20, 30, 100, 64, 200})},
        {10, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 11 0 R",
                      Bytes{10, 20, 30, 100, 64, 200})},
        {11, ImageObj("/Width 0 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", Bytes{})},
        {12, ImageObj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 13 0 R",
                      Bytes{10, 20, 30, 100, 64, 200})},
        {13, "<< /Width 8200 /Height 8200 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 0 >>\n"
             "stream\n\nendstream"},
    });

    const PngFacts plain = ReadPngFacts(Png(Image(doc.Obj(5))));
    EXPECT_EQ(plain.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(plain.width, 100u);
    const std::string big = PngBasic(Image(doc.Obj(5)), true);
    const PngFacts f = ReadPngFacts(big);
    EXPECT_EQ(f.color_type, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(f.width, 200u);
    EXPECT_EQ(f.height, 100u);
    const std::string shrunk_mask = PngBasic(Image(doc.Obj(7)), true);
    EXPECT_EQ(ReadPngFacts(shrunk_mask).width, 8u);
    if (HavePillow()) {
        const std::vector<PillowPng> read = PillowRead({big, shrunk_mask}, "RGBA");
        ASSERT_EQ(read[0].rgb.size(), 200u * 100 * 4);
        ASSERT_EQ(read[1].rgb.size(), 8u * 4 * 4);
        auto pixel = [](const Bytes& px, int width, int x, int y) {
            return Bytes(px.begin() + 4 * (y * width + x), px.begin() + 4 * (y * width + x) + 4);
        };
        // Away from the middle the enlarged halves keep their colours, and
        // the resampled mask its values.
        for (int y : {0, 50, 99}) {
            EXPECT_EQ(pixel(read[0].rgb, 200, 10, y), (Bytes{255, 0, 0, 0})) << y;
            EXPECT_EQ(pixel(read[0].rgb, 200, 190, y), (Bytes{0, 0, 255, 255})) << y;
        }
        for (int y : {0, 3}) {
            EXPECT_EQ(pixel(read[1].rgb, 8, 0, y), (Bytes{0, 200, 0, 0})) << y;
            EXPECT_EQ(pixel(read[1].rgb, 8, 7, y), (Bytes{0, 200, 0, 255})) << y;
        }
    } else {
        KZR_SKIP_MISSING("python3-pil (the pixels were not read back by Pillow)");
    }

    // A colour-key /Mask is the converter's alpha, without a warning.
    Common::WarningCapture warnings;
    EXPECT_EQ(PngRgba(PngBasic(Image(doc.Obj(9)), true)), (Bytes{10, 20, 30, 0, 100, 64, 200, 255}));
    EXPECT_EQ(warnings.Count(), 0u);
    EXPECT_EQ(support::MessageOf([&] { PngBasic(Image(doc.Obj(10)), true); }).substr(0, 14), "Bad image size");
    EXPECT_EQ(support::MessageOf([&] { PngBasic(Image(doc.Obj(12)), true); }),
              "The image is too large to be resampled to its mask's size");
}

TEST(ImageExport, ResampleAndUpdateImage) {
    // 2 x 1 RGBA, enlarged to 4 x 2: stride and size follow.
    ImageBufferInfo info;
    info.bpc = 8;
    info.components = 4;
    info.w = 2;
    info.h = 1;
    info.stride = 8;
    std::vector<UInt8> samples = {9, 9, 9, 9, 9, 9, 9, 9};
    ResampleAndUpdateImage(info, samples, 4, 2);
    EXPECT_EQ(info.w, 4);
    EXPECT_EQ(info.h, 2);
    EXPECT_EQ(info.stride, 16);
    EXPECT_EQ(samples, std::vector<UInt8>(32, 9));
    // A wanted side of 0 is the resampler's own failure.
    EXPECT_EQ(support::MessageOf([&] { ResampleAndUpdateImage(info, samples, 0, 2); }).substr(0, 14),
              "Bad image size");
}

// The fuzz target's body over its seeds: every export that returns wrote a
// PNG file of an allowed colour type.
TEST(ImageExport, FuzzSeedsPassTheChecks) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    const std::filesystem::path dir =
        std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "fuzz" / "corpus" / "ImageExportFuzzer";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() == "SOURCES.txt") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        Common::WarningCapture quiet;
        const char* bad = kzr::fuzz::RunImageExportFuzz(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        EXPECT_EQ(bad, nullptr) << bad;
        ++seeds;
    }
    EXPECT_GE(seeds, 6);
}

}  // namespace
}  // namespace kzr::PDF
