/*
 * Checks JPEGCompress, PNGCompress, PNGCompressRows and TIFFCompress by reading their files back
 * with independent code. Compress feeds an Image's rows through a reader into one of them and
 * returns the file as a string. The file then goes to libpng, libjpeg, or the netpbm and libtiff
 * command line tools, and the samples or header fields are compared with the source. PNG output is
 * also compared byte for byte with a file that libpng writes by itself. Tests that need the tools
 * skip when one is not installed; failures are checked through the exceptions that reach the
 * caller.
 */
#include "Filters/ImageCompress.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/PlatformInfo.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PngDeferral.h"
#include "FilterTestUtil.h"
#include "ImageFileTestUtil.h"
#include "TestFilters.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

using kzr::testing::Pnm;
using kzr::testing::ToolToPnm;
using testing::ReadAll;

enum class Format { e_jpeg, e_png, e_tiff };

// Writes one image file from the rows; the rows are height x bytes_per_row.
struct Image {
    UInt32 width, height;
    UInt64 bytes_per_row;
    // Handed on unchanged, and its meaning depends on the compressor: RGB is 1 for JPEG but 2 for
    // PNG and TIFF, and a palette is 4 for PNG but 5 for TIFF.
    int kind;
    // Used for PNG and TIFF; Compress passes a fixed 8 for JPEG.
    int bits;
    std::string rows;
};

// A ydpi of -2 stands for "same as dpi". Zero could not serve as that default, because it is a
// real case here: a file without a resolution.
std::string Compress(Format format, const Image& img, double dpi = 96, const unsigned char* palette = nullptr,
                     const unsigned char* trns = nullptr, int entries = 0, int quality = -1,
                     bool progressive = false, double ydpi = -2) {
    ExtBufInputFilter src(reinterpret_cast<const unsigned char*>(img.rows.data()), img.rows.size());
    FilterReader reader(&src);
    MemoryFilter out(64, false);
    FilterWriter writer(&out);
    switch (format) {
    case Format::e_jpeg:
        // JPEG output goes straight to the filter, while the other two formats go through the
        // writer, which stays unused in this branch.
        JPEGCompress(out, reader, img.height, img.width, img.bytes_per_row, img.kind, dpi, 8, quality, progressive);
        break;
    case Format::e_png:
        PNGCompress(writer, reader, img.height, img.width, img.bytes_per_row, img.kind, dpi, img.bits, palette, trns,
                    entries, -1);
        break;
    case Format::e_tiff:
        TIFFCompress(writer, reader, img.height, img.width, img.bytes_per_row, img.kind, dpi, ydpi == -2 ? dpi : ydpi,
                     img.bits, palette);
        break;
    }
    // The commit has to come first: it hands the writer's last bytes to the filter, which is then
    // turned round for reading. Without it the end of a PNG or TIFF file could be missing.
    writer.Commit();
    out.SetAsInputFilter();
    return ReadAll(out);
}

// The step of 37 is odd, so 256 bytes in a row are all different and a shifted or swapped sample
// shows. With salt 1 the values begin 1, 38, 75.
std::string Gradient(std::size_t n, unsigned salt) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + salt) & 0xFF);
    return s;
}

// Turns chars into unsigned samples, so that "\x80" compares as 128 with what the libraries
// return.
std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// libpng's own reading of the file, as 8-bit samples of the given format.
std::vector<unsigned char> PngRead(const std::string& file, png_uint_32 format, png_uint_32* ppm_x = nullptr) {
    png_image image{};
    // libpng's simplified API refuses a structure whose version is not set. The rest of the
    // structure must be zero, which the braces above take care of.
    image.version = PNG_IMAGE_VERSION;
    // A file that cannot be read gives an empty vector, which fails the caller's comparison with
    // the expected samples.
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = format;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    // The simplified API does not give out the resolution, so the header is read a second time
    // with the low-level one. The caller's array needs room for three values: x, y and the unit.
    if (ppm_x) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // The read callback captures nothing and finds its data through libpng's I/O pointer, so
        // this object holds the position between calls and has to live until the last read.
        struct Src { const std::string* s; std::size_t pos; } src{&file, 0};
        png_set_read_fn(png, &src, [](png_structp p, png_bytep d, png_size_t n) {
            auto* s = static_cast<Src*>(png_get_io_ptr(p));
            std::memcpy(d, s->s->data() + s->pos, n);
            s->pos += n;
        });
        png_read_info(png, info);
        png_uint_32 x = 0, y = 0;
        // png_get_pHYs leaves its outputs alone when the file has no such chunk. The -1 then stays
        // and differs from each valid unit.
        int unit = -1;
        png_get_pHYs(png, info, &x, &y, &unit);
        ppm_x[0] = x;
        ppm_x[1] = y;
        ppm_x[2] = static_cast<png_uint_32>(unit);
        png_destroy_read_struct(&png, &info, nullptr);
    }
    return px;
}

// libjpeg's own reading: samples, and the header facts the tests look at.
struct JpegRead {
    std::vector<unsigned char> px;
    // A density unit of -1 is no value libjpeg uses, so an unfilled result cannot pass for a real
    // one.
    int components = 0, density_unit = -1, x_density = 0, y_density = 0;
    bool progressive = false;
};
JpegRead ReadJpeg(const std::string& file) {
    JpegRead r;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error handler must be in place before the decompressor is created, because creating it
    // can already report an error.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Known once the header is read. A file with more than one scan counts as progressive here.
    r.progressive = jpeg_has_multiple_scans(&cinfo);
    r.density_unit = cinfo.density_unit;
    r.x_density = cinfo.X_density;
    r.y_density = cinfo.Y_density;
    // The output width and component count are final only after this call, so the row buffer is
    // sized below it and not from the header.
    jpeg_start_decompress(&cinfo);
    r.components = cinfo.output_components;
    std::vector<unsigned char> row(cinfo.output_width * cinfo.output_components);
    // The library advances output_scanline itself; all rows have to be read before
    // jpeg_finish_decompress accepts the end.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        r.px.insert(r.px.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return r;
}

// Peak signal-to-noise ratio in decibels, higher for closer images. A mean squared error of 1
// gives about 48, and the 35 asked for below allows about 20.6, or 4.5 levels per sample.
// Different sizes or no samples give 0, which fails such a check.
double Psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double se = 0;
    for (std::size_t i = 0; i < a.size(); ++i) se += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    // Equal images would divide by zero, so they get a fixed value well above the thresholds used
    // here.
    if (se == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * a.size() / se);
}

// All four tools are asked for together, so one missing tool skips each part that depends on any
// of them.
bool HaveImageTools() {
    return support::HaveTool("pngtopnm") && support::HaveTool("tifftopnm") && support::HaveTool("jpegtopnm") &&
           support::HaveTool("tiffdump");
}

// Lossless files: libpng and the independent readers give back the rows.
struct LosslessCase {
    const char* name;
    Format format;
    Image img;
    const char* tool;  // netpbm reader
    std::string expected_pnm;  // samples the reader prints
};

TEST(ImageCompress, LosslessFilesReadBackToTheSourceRows) {
    if (!HaveImageTools()) KZR_SKIP_MISSING("netpbm or libtiff-tools (nothing to read the files with)");
    const std::string gray8 = Gradient(5 * 3, 1);
    const std::string rgb8 = Gradient(5 * 3 * 3, 2);
    const std::string rgba8 = Gradient(4 * 2 * 4, 3);
    std::string rgb_of_rgba;
    // pngtopnm prints just the colour, so the fourth byte of each pixel is dropped from the
    // expected samples.
    for (std::size_t i = 0; i < rgba8.size(); i += 4) rgb_of_rgba += rgba8.substr(i, 3);
    // 1-bit gray, width 10: 0 bits are black in PDF sample terms; PBM prints 1 for black.
    const std::string bits("\x0F\xC0\xAA\x40\xFF\x00", 6);
    // Pixel x of a row is bit 7 - x % 8 of byte x / 8, and each row takes 2 bytes. Row 0 is 0F C0,
    // four 0 bits and then six 1 bits, so the expected samples are 1 1 1 1 0 0 0 0 0 0; the last 6
    // bits are padding.
    std::string pbm;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) pbm += static_cast<char>(((static_cast<unsigned char>(bits[y * 2 + x / 8]) >> (7 - x % 8)) & 1) ? 0 : 1);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    const std::string gray16("\x01\x02\xF0\x0F\x80\x00\x00\x01", 8);  // 2 x 2, big-endian samples
    // 2-bit gray (4 levels), width 3: netpbm scales to maxval 3.
    const std::string gray2("\x1B\x00\xE4\x00", 4);  // rows: 0 1 2 | 3 2 1
    // The 2-bit case gives each row 2 bytes though three pixels fit in one. 0x1B is 00 01 10 11,
    // so the row is 0 1 2, and neither the fourth pair nor the second byte may show up in the
    // output.
    const std::vector<LosslessCase> cases = {
        {"png gray 8", Format::e_png, {5, 3, 5, 0, 8, gray8}, "pngtopnm", gray8},
        {"png rgb 8", Format::e_png, {5, 3, 15, 2, 8, rgb8}, "pngtopnm", rgb8},
        {"png rgba 8 (colour part)", Format::e_png, {4, 2, 16, 3, 8, rgba8}, "pngtopnm", rgb_of_rgba},
        {"png gray 16", Format::e_png, {2, 2, 4, 0, 16, gray16}, "pngtopnm", gray16},
        {"png gray 2", Format::e_png, {3, 2, 2, 0, 2, gray2}, "pngtopnm", std::string("\0\1\2\3\2\1", 6)},
        {"tiff gray 8", Format::e_tiff, {5, 3, 5, 0, 8, gray8}, "tifftopnm", gray8},
        {"tiff rgb 8", Format::e_tiff, {5, 3, 15, 2, 8, rgb8}, "tifftopnm", rgb8},
        {"tiff gray 1 (group 4)", Format::e_tiff, {10, 3, 2, 0, 1, bits}, "tifftopnm", pbm},
    };
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Compress(c.format, c.img);
        const Pnm pnm = ToolToPnm({c.tool}, file);
        // A failed tool leaves nothing worth comparing, so the test stops here.
        ASSERT_TRUE(pnm.ok);
        EXPECT_EQ(pnm.width, static_cast<int>(c.img.width));
        EXPECT_EQ(pnm.height, static_cast<int>(c.img.height));
        EXPECT_EQ(pnm.samples, Bytes(c.expected_pnm));
    }
    // libpng's own reader agrees on the 8-bit files.
    EXPECT_EQ(PngRead(Compress(Format::e_png, {5, 3, 15, 2, 8, rgb8}), PNG_FORMAT_RGB), Bytes(rgb8));
    // This also covers the alpha samples, which the pngtopnm case above leaves out.
    EXPECT_EQ(PngRead(Compress(Format::e_png, {4, 2, 16, 3, 8, rgba8}), PNG_FORMAT_RGBA), Bytes(rgba8));
}

TEST(ImageCompress, PalettePngKeepsEntriesAndTransparency) {
    // Entry 0 is red and entry 1 white; the transparency below makes entry 0 opaque and entry 1
    // fully clear.
    const unsigned char palette[6] = {255, 0, 0, 255, 255, 255};
    const unsigned char trns[2] = {255, 0};
    // 1-bit indices, width 9.
    const Image img{9, 2, 2, 4, 1, std::string("\x80\x00\x7F\x80", 4)};
    const std::string file = Compress(Format::e_png, img, 96, palette, trns, 2);
    const std::vector<unsigned char> px = PngRead(file, PNG_FORMAT_RGBA);
    // 18 pixels of 4 bytes each. The fixed offsets below rely on this size, hence the assertion.
    // Row 1 starts at byte 9 * 4 = 36.
    ASSERT_EQ(px.size(), 9u * 2 * 4);
    // Row 0: index 1 then eight 0s; row 1: index 0 then eight 1s.
    const unsigned char white_clear[4] = {255, 255, 255, 0}, red[4] = {255, 0, 0, 255};
    EXPECT_EQ(0, std::memcmp(&px[0], white_clear, 4));
    EXPECT_EQ(0, std::memcmp(&px[4], red, 4));
    EXPECT_EQ(0, std::memcmp(&px[9 * 4], red, 4));
    EXPECT_EQ(0, std::memcmp(&px[9 * 4 + 4], white_clear, 4));
    // A palette kind without a palette is refused by libpng, and so by us.
    const support::ExceptionReport r = support::CatchReport([&] { Compress(Format::e_png, img); });
    EXPECT_EQ(r.message, "Error in PNG module");
    EXPECT_EQ(r.function, "PNGCompress");
}

TEST(ImageCompress, PngResolutionAndPlaceholder) {
    const Image pixel{1, 1, 1, 0, 8, std::string("\x80", 1)};
    png_uint_32 phys[3];
    EXPECT_EQ(PngRead(Compress(Format::e_png, pixel, 96), PNG_FORMAT_GRAY, phys), Bytes("\x80"));
    // PNG stores pixels per metre: 96 * 39.37 = 3779.5, rounded to 3780.
    EXPECT_EQ(phys[0], 3780u);
    EXPECT_EQ(phys[1], 3780u);
    EXPECT_EQ(phys[2], static_cast<png_uint_32>(PNG_RESOLUTION_METER));
    PngRead(Compress(Format::e_png, pixel, 0), PNG_FORMAT_GRAY, phys);
    EXPECT_EQ(phys[0], 0u);
    EXPECT_EQ(phys[1], 0u);
    // With a dpi of 0 the chunk is still written, with zeros and an unknown unit; had it been left
    // out, PngRead would have returned its -1 here.
    EXPECT_EQ(phys[2], static_cast<png_uint_32>(PNG_RESOLUTION_UNKNOWN));
    // The one-pixel placeholder is a valid file in all three formats.
    EXPECT_EQ(ReadJpeg(Compress(Format::e_jpeg, pixel)).px.size(), 1u);
    // The skip stands after the checks that need just the libraries, so those run on every
    // machine.
    if (!HaveImageTools()) KZR_SKIP_MISSING("libtiff-tools");
    const Pnm tiff = ToolToPnm({"tifftopnm"}, Compress(Format::e_tiff, pixel));
    ASSERT_TRUE(tiff.ok);
    EXPECT_EQ(tiff.samples, Bytes("\x80"));
}

TEST(ImageCompress, JpegQualityProgressionAndDensity) {
    // A smooth RGB image: high quality keeps it close (chroma is subsampled).
    Image img{16, 8, 48, 1, 8, {}};
    // Red rises by 12 per column up to 180, green by 20 per row up to 140, and blue stays at 100.
    // Without sharp edges the loss from compression stays small.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) img.rows += std::string{char(x * 12), char(y * 20), char(100)};
    const JpegRead baseline = ReadJpeg(Compress(Format::e_jpeg, img, 96, nullptr, nullptr, 0, 95, false));
    EXPECT_FALSE(baseline.progressive);
    // Unit 1 means dots per inch.
    EXPECT_EQ(baseline.density_unit, 1);
    EXPECT_EQ(baseline.x_density, 96);
    EXPECT_EQ(baseline.y_density, 96);
    EXPECT_GE(Psnr(baseline.px, Bytes(img.rows)), 35.0);
    const JpegRead progressive = ReadJpeg(Compress(Format::e_jpeg, img, 72.9, nullptr, nullptr, 0, -1, true));
    EXPECT_TRUE(progressive.progressive);
    EXPECT_EQ(progressive.x_density, 72);  // truncated
    // Quality -1 is the library's default (75): the same file as asking for 75.
    EXPECT_EQ(Compress(Format::e_jpeg, img, 96, nullptr, nullptr, 0, -1),
              Compress(Format::e_jpeg, img, 96, nullptr, nullptr, 0, 75));
    if (!HaveImageTools()) KZR_SKIP_MISSING("netpbm");
    const Pnm pnm = ToolToPnm({"jpegtopnm"}, Compress(Format::e_jpeg, img, 96, nullptr, nullptr, 0, 95));
    ASSERT_TRUE(pnm.ok);
    EXPECT_EQ(pnm.channels, 3);
    // The same limit as above, now with a decoder run outside this program.
    EXPECT_GE(Psnr(pnm.samples, Bytes(img.rows)), 35.0);
}

TEST(ImageCompress, TiffTagsByKindAndResolution) {
    if (!HaveImageTools()) KZR_SKIP_MISSING("libtiff-tools (tiffdump reads the tags)");
    struct TagCase {
        const char* name;
        Image img;
        double xdpi, ydpi;
        std::vector<std::string> tags;  // substrings of tiffdump's listing
    };
    // In tiffdump's listing 1<4> is a count of 1 followed by the value 4. The last case shows that
    // a single resolution is not enough: with 300 by 0 the unit is 1, "none", just as with no
    // resolution at all.
    const std::vector<TagCase> cases = {
        {"1-bit gray: group 4, white is zero",
         {8, 1, 1, 0, 1, "\x0F"}, 96, 96,
         {"Compression (259) SHORT (3) 1<4>", "Photometric (262) SHORT (3) 1<0>", "ResolutionUnit (296) SHORT (3) 1<2>"}},
        {"8-bit gray: LZW, black is zero", {2, 1, 2, 0, 8, "ab"}, 96, 96,
         {"Compression (259) SHORT (3) 1<5>", "Photometric (262) SHORT (3) 1<1>"}},
        {"RGBA: associated alpha", {1, 1, 4, 3, 8, "abcd"}, 96, 96,
         {"ExtraSamples (338) SHORT (3) 1<1>", "SamplesPerPixel (277) SHORT (3) 1<4>"}},
        {"CMYK: separated, ink set CMYK", {1, 1, 4, 4, 8, "abcd"}, 96, 96,
         {"Photometric (262) SHORT (3) 1<5>", "InkSet (332) SHORT (3) 1<1>"}},
        {"no resolution", {2, 1, 2, 0, 8, "ab"}, 0, 0, {"ResolutionUnit (296) SHORT (3) 1<1>", "XResolution (282) RATIONAL (5) 1<0>"}},
        {"only one resolution", {2, 1, 2, 0, 8, "ab"}, 300, 0, {"ResolutionUnit (296) SHORT (3) 1<1>"}},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resolutions are passed explicitly, because leaving out the vertical one would copy
        // the horizontal one and hide the last case.
        const std::string dump = kzr::testing::TiffDump(Compress(Format::e_tiff, c.img, c.xdpi, nullptr, nullptr, 0, -1,
                                                                 false, c.ydpi));
        // The whole listing goes into the message, since a missing substring alone would not show
        // what was written instead.
        for (const std::string& tag : c.tags) EXPECT_NE(dump.find(tag), std::string::npos) << tag << "\n" << dump;
    }
    // The colour map holds each palette byte v as v x 257.
    std::vector<unsigned char> palette(768, 0);
    // Entries are RGB triples one after another, so entry 1 starts at byte 3; 256 entries of 3
    // bytes make the 768.
    palette[3] = 255;  // entry 1 red
    const Image img{2, 1, 2, 5, 8, std::string("\x01\x00", 2)};
    const Pnm pnm = ToolToPnm({"tifftopnm"}, Compress(Format::e_tiff, img, 96, palette.data()));
    ASSERT_TRUE(pnm.ok);
    // The pixels are indices 1 and 0, so red comes first and then black. 255 x 257 is 65535, the
    // full 16-bit value, which reads back as 0xFF.
    EXPECT_EQ(pnm.samples, Bytes(std::string("\xFF\0\0\0\0\0", 6)));
}

// A row shorter than the header's row (bytes_per_row below width x samples)
// used to let the library read past the row buffer.
TEST(ImageCompress, ShortRowsNeverLetTheLibraryReadPastTheBuffer) {
    const Image img{4, 2, 3, 2, 8, Gradient(6, 5)};  // RGB of 4 pixels would need 12 bytes a row
    for (const Format f : {Format::e_jpeg, Format::e_png, Format::e_tiff}) {
        Image rgb = img;
        // The row needs three samples per pixel in each format, and JPEG numbers its kinds
        // differently.
        rgb.kind = f == Format::e_jpeg ? 1 : 2;
        EXPECT_FALSE(Compress(f, rgb).empty());
    }
    const std::vector<unsigned char> px = PngRead(Compress(Format::e_png, img), PNG_FORMAT_RGB);
    // 4 x 2 pixels of 3 bytes: the image keeps its declared size although just 6 bytes were
    // supplied.
    ASSERT_EQ(px.size(), 24u);
    EXPECT_EQ(std::string(px.begin(), px.begin() + 3), img.rows.substr(0, 3));
    EXPECT_EQ(px[3], 0);  // the rest of the first row was never given: zero
}

// libpng left to choose every row's filter itself, with the settings
// PNGCompress gives it.
std::string LibraryPng(UInt32 width, UInt32 height, int color_type, int bits, const std::string& rows) {
    std::string file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The flush callback is an empty function and not null, because for null libpng falls back on
    // its own, which takes the I/O pointer for a FILE*.
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep d, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, width, height, bits, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The same rounding as in the resolution test, 3780 for 96 dpi. The files are compared byte
    // for byte, so this chunk has to match too.
    const auto ppm = static_cast<png_uint_32>(96 * 39.37 + 0.5);
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // -1 is zlib's default level. It is set before the first row, as it applies to the data
    // compressed from there on.
    png_set_compression_level(png, -1);
    const std::size_t row_bytes = rows.size() / height;
    for (UInt32 y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(rows.data() + y * row_bytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// The filter type byte of each row of an 8-bit-or-more PNG file.
std::vector<int> RowFilters(const std::string& file, std::size_t row_bytes, UInt32 height) {
    std::string idat;
    // After the 8-byte signature each chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum, hence n + 12 per step. The header chunk at 8 has 13 data bytes, so the next
    // chunk starts at 33.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        // Goes through unsigned char, since a negative char would spread its sign over the whole
        // length.
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(file[i])); };
        const std::size_t n = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        // The image data may be split over several IDAT chunks that form one zlib stream, so they
        // are joined before inflating.
        if (file.compare(at + 4, 4, "IDAT") == 0) idat.append(file, at + 8, n);
        at += n + 12;
    }
    // Each row is stored with its filter type in front, which makes row_bytes + 1 bytes per row.
    std::vector<unsigned char> raw((row_bytes + 1) * height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        size != raw.size())
        return {};
    std::vector<int> filters;
    // With rows of 3 bytes the types are at 0, 4, 8 and so on.
    for (UInt32 y = 0; y < height; ++y) filters.push_back(raw[y * (row_bytes + 1)]);
    return filters;
}

// Holds a SIMD limit for one scope and lifts it even if the scope is left early. The destructor
// sets -1 and not the earlier value, so two of these must not be nested.
struct SimdLimit {
    explicit SimdLimit(int limit) { Common::SetSimdLevelLimit(limit); }
    ~SimdLimit() { Common::SetSimdLevelLimit(-1); }
};

// Every row gets the filter libpng itself would choose, whether the rows
// are read one by one or handed over whole, with vectors or without: the
// file is byte for byte libpng's own.
TEST(ImageCompress, PngRowFiltersAreTheLibrarysChoice) {
    // `kind` is the number our compressor takes and `color_type` is libpng's for the same layout;
    // `samples` gives the row size.
    struct Layout {
        const char* name;
        int kind, color_type, bits, samples;
    };
    const Layout layouts[] = {
        {"gray 8", 0, PNG_COLOR_TYPE_GRAY, 8, 1},
        {"gray+alpha 8", 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2},
        {"rgb 8", 2, PNG_COLOR_TYPE_RGB, 8, 3},
        {"rgba 8", 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, 4},
        {"gray 16", 0, PNG_COLOR_TYPE_GRAY, 16, 1},
        {"rgb 16", 2, PNG_COLOR_TYPE_RGB, 16, 3},
    };
    // Noise, smooth ramps with a little noise (Average and Paeth win there),
    // vertical stripes (Up), horizontal runs (Sub) and few levels; ties
    // (flat rows) must go to the first filter.
    const auto content = [](int kind, std::size_t x, std::size_t y, unsigned& seed) -> unsigned char {
        // A simple generator whose unsigned arithmetic wraps, so the content is the same on each
        // run. The seed is passed by reference and carries on from byte to byte; the noise comes
        // from bits 16 to 23, as the lowest bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        const unsigned noise = (seed >> 16) & 0xff;
        // There are eight kinds, 0 to 7, and the default branch serves the last two: 6 gives the
        // values 0 to 4, and 7 gives 0, 40, 80 or 120.
        switch (kind) {
        case 0: return static_cast<unsigned char>(noise);
        case 1: return static_cast<unsigned char>(x * 3 + y * 5 + noise % 4);
        case 2: return static_cast<unsigned char>((x / 5 % 2) * 200 + y % 3);
        case 3: return static_cast<unsigned char>(y * 40 + (noise % 16 == 0 ? noise : 0));
        case 4: return static_cast<unsigned char>((x + 2 * y) * 9 % 256);
        case 5: return static_cast<unsigned char>(y % 2 ? 128 : 0);
        // Few levels: the Paeth predictor's ties and near-equal sums.
        default: return static_cast<unsigned char>(kind == 6 ? noise % 5 : noise % 4 * 40);
        }
    };
    // Collects the filter types that occur, because matching files prove little about a filter
    // that no case selects.
    std::set<int> chosen;
    for (const int simd : {-1, 0}) {
        SimdLimit limit(simd);
        for (const Layout& l : layouts) {
            // For 8-bit gray, 17 and 33 are one byte more than 16 and 32, so code that works in
            // blocks of such sizes has a remainder to handle; the small widths are shorter than
            // one block.
            for (const UInt32 width : {1u, 2u, 3u, 5u, 17u, 33u}) {
                // A height of 1 leaves just the first row, for which PNG takes the row above as
                // zeros.
                for (const UInt32 height : {1u, 2u, 9u}) {
                    for (int kind = 0; kind < 8; ++kind) {
                        SCOPED_TRACE(std::string(l.name) + " " + std::to_string(width) + "x" +
                                     std::to_string(height) + " content " + std::to_string(kind) + " simd " +
                                     std::to_string(simd));
                        // For example, 17 pixels of 16-bit RGB take 17 * 3 * 16 / 8 = 102 bytes.
                        const std::size_t row_bytes = std::size_t(width) * l.samples * l.bits / 8;
                        std::string rows(row_bytes * height, '\0');
                        // Depends on the size and content alone, so both SIMD settings get
                        // identical rows.
                        unsigned seed = width * 131 + height * 7 + kind;
                        for (std::size_t i = 0; i < rows.size(); ++i)
                            rows[i] = static_cast<char>(content(kind, i % row_bytes, i / row_bytes, seed));
                        const std::string expected = LibraryPng(width, height, l.color_type, l.bits, rows);
                        EXPECT_EQ(Compress(Format::e_png, {width, height, row_bytes, l.kind, l.bits, rows}),
                                  expected);
                        // The second way in: the same rows handed over whole. It must give the
                        // same file as the row-by-row call above.
                        PngRows whole;
                        whole.height = height;
                        whole.width = width;
                        whole.color_type = l.color_type;
                        whole.dpi = 96;
                        whole.bit_depth = l.bits;
                        whole.row_bytes = row_bytes;
                        whole.rows.assign(rows.begin(), rows.end());
                        MemoryFilter memory(64, false);
                        FilterWriter writer(&memory);
                        PNGCompressRows(writer, whole);
                        // The buffer and count are read directly from the filter below, which does
                        // not know of bytes still in the writer's window.
                        writer.Flush();
                        EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.GetBuffer()), memory.Count()),
                                  expected);
                        // Taken from libpng's file; the two comparisons above tie our choices to
                        // the same list.
                        for (int f : RowFilters(expected, row_bytes, height)) chosen.insert(f);
                    }
                }
            }
        }
    }
    // The cases reach all five filters.
    EXPECT_EQ(chosen, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(ImageCompress, FailuresBecomeOurExceptions) {
    // libjpeg refuses an empty image through its error exit.
    support::ExceptionReport r = support::CatchReport([] { Compress(Format::e_jpeg, {0, 0, 0, 0, 8, ""}); });
    EXPECT_EQ(r.message, "An error encountered during JPEG compression");
    EXPECT_EQ(r.condition, "!err");
    // A row over the limit fails before anything is allocated.
    r = support::CatchReport([] { Compress(Format::e_png, {1, 1, kMaxImageRowBytes + 1, 0, 8, "a"}); });
    // Just part of the text is compared.
    EXPECT_NE(r.message.find("over the limit"), std::string::npos) << r.message;
    // An invalid bit depth goes through libpng's error handler.
    r = support::CatchReport([] { Compress(Format::e_png, {1, 1, 1, 2, 3, "a"}); });
    // Three bits per sample is not a depth that PNG allows.
    EXPECT_EQ(r.message, "Error in PNG module");

    // An output that takes no more bytes: the sink's failure reaches the caller.
    const std::string rows = Gradient(64 * 64 * 3, 9);
    // Source, sink and writer are built anew for each format, because a failed attempt leaves them
    // partly used.
    for (const Format f : {Format::e_jpeg, Format::e_png, Format::e_tiff}) {
        SCOPED_TRACE(static_cast<int>(f));
        ExtBufInputFilter src(reinterpret_cast<const unsigned char*>(rows.data()), rows.size());
        FilterReader reader(&src);
        // Room for 32 bytes in windows of 16, far less than any of these files, so each compressor
        // meets the full sink while it is at work.
        testing::StringSink sink(16, 32);
        FilterWriter writer(&sink);
        r = support::CatchReport([&] {
            // 64 RGB pixels make the 192 bytes per row. JPEG gets the sink itself and the other
            // two the writer on it, as in Compress.
            if (f == Format::e_jpeg) JPEGCompress(sink, reader, 64, 64, 192, 1, 96, 8, -1, false);
            if (f == Format::e_png) PNGCompress(writer, reader, 64, 64, 192, 2, 96, 8, nullptr, nullptr, 0, -1);
            if (f == Format::e_tiff) TIFFCompress(writer, reader, 64, 64, 192, 2, 96, 96, 8, nullptr);
        });
        // Checks that the failure is thrown, whatever its text.
        EXPECT_TRUE(r.thrown);
    }
}

}  // namespace
}  // namespace kzr::Filters
