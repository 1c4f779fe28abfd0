// TIFF pages of the layouts netpbm cannot write (CMYK and inks, extra
// samples, 16 bits, YCbCr, planes), written with libtiff and imported.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/Image.h"
#include "Image/TIFFImage.h"
#include "Support/ScratchDir.h"

namespace kzr::Img {
namespace {

using Bytes = std::vector<unsigned char>;

// Describes one page for WriteTiff; the defaults give a 2 x 1 uncompressed 8-bit gray page. The
// table below fills the members by position, so adding or moving one shifts the values of its
// rows. An empty extra, a negative inkset or unit, and a zero sub_h or xres mean that the tag is
// not written.
struct Page {
    UInt32 w = 2, h = 1;
    UInt16 bps = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
    UInt16 planar = PLANARCONFIG_CONTIG;
    std::vector<UInt16> extra;
    int inkset = -1;
    UInt16 sub_h = 0, sub_v = 0;  // YCbCr subsampling when set
    float xres = 0;
    int unit = -1;
    Bytes samples;  // one strip (one per plane), written raw when subsampled or planar
    UInt32 rows_per_strip = 0;  // 0: the whole page
};

// Writes the same page the given number of times and returns the bytes of the file. The name is
// fixed, so a second call with the same directory overwrites the first file; callers keep the
// returned bytes instead of the path.
std::string WriteTiff(const support::ScratchDir& dir, const Page& p, int pages = 1) {
    const std::string path = dir.File("page.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    for (int n = 0; n < pages; ++n) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.w);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.h);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bps);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, p.planar);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rows_per_strip ? p.rows_per_strip : p.h);
        // libtiff checks this count against SamplesPerPixel, so that tag has to be set first.
        if (!p.extra.empty()) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, UInt16(p.extra.size()), p.extra.data());
        if (p.inkset >= 0) TIFFSetField(t, TIFFTAG_INKSET, UInt16(p.inkset));
        if (p.sub_h) TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, p.sub_h, p.sub_v);
        if (p.xres > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, p.xres);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, p.xres);
        }
        if (p.unit >= 0) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, UInt16(p.unit));
        if (p.planar == PLANARCONFIG_SEPARATE) {
            // The planes lie end to end in samples: three bytes for three planes give one byte
            // each. The strip number equals the plane number only while a plane is a single strip,
            // so rows_per_strip stays 0 for planar pages.
            const UInt64 plane = p.samples.size() / p.spp;
            for (UInt16 s = 0; s < p.spp; ++s)
                TIFFWriteRawStrip(t, s, const_cast<unsigned char*>(p.samples.data() + s * plane), tmsize_t(plane));
        } else if (p.sub_h) {
            // A raw write stores the bytes untouched, so samples must already be in the subsampled
            // unit layout: for 2 x 2 units four Y, then one Cb and one Cr.
            TIFFWriteRawStrip(t, 0, const_cast<unsigned char*>(p.samples.data()), tmsize_t(p.samples.size()));
        } else {
            TIFFWriteEncodedStrip(t, 0, const_cast<unsigned char*>(p.samples.data()), tmsize_t(p.samples.size()));
        }
        // Ends the page and starts an empty directory, which is why the loop sets the tags again
        // for the next one.
        TIFFWriteDirectory(t);
    }
    // Closing flushes what libtiff still holds, so it comes before the file is read back.
    TIFFClose(t);
    return support::ReadFile(path);
}

Bytes Samples(Image& image) {
    Filters::FilterPtr f = image.GetSampleData();
    Filters::FilterReader reader(f.get());
    Bytes out;
    ReadFilterToBuffer(reader, out, 4096);
    return out;
}

std::unique_ptr<TIFFImage> Import(const std::string& file, int page = 0) {
    ImportOptions options;
    options.page_number = page;
    auto image = Image::Create(std::make_unique<Filters::ExtBufInputFilter>(
                                   reinterpret_cast<const unsigned char*>(file.data()), file.size()),
                               nullptr, options);
    // The cast is unchecked and holds only if Image::Create chose the TIFF importer for these
    // bytes. A null image stays null, so callers can still test for it.
    return std::unique_ptr<TIFFImage>(static_cast<TIFFImage*>(image.release()));
}

TEST(TIFFImport, LayoutsBecomePdfSamples) {
    const UInt16 U = EXTRASAMPLE_UNSPECIFIED, A = EXTRASAMPLE_ASSOCALPHA, X = EXTRASAMPLE_UNASSALPHA;
    const UInt16 sep = PHOTOMETRIC_SEPARATED;
    // Host-order 16-bit samples 0x1234 and 0xABCD, then the same as the PDF stores them.
    Bytes host16(4);
    const UInt16 wide[2] = {0x1234, 0xABCD};
    std::memcpy(host16.data(), wide, 4);
    // Alpha is divided out with truncation: 50 * 255 / 100 is 127.5 and becomes 127, 10 becomes
    // 25. A 4-bit sample widened to 8 bits moves to the high half, so the plane byte 0x12 gives
    // 0x10 for the first pixel and 0x20 for the second.
    const struct {
        const char* what;
        Page page;
        UInt32 kind;
        // Counts the alpha channel too: RGB with alpha is 4, and dropped extras are not included.
        int comps;
        bool alpha;
        // Left empty where the names are not checked; otherwise compared from channel 0 on.
        std::vector<std::string> names;
        Bytes samples;
    } cases[] = {
        {"cmyk", {2, 1, 8, 4, sep, 1, 1, {}, INKSET_CMYK, 0, 0, 0, -1, {1, 2, 3, 4, 5, 6, 7, 8}},
         e_img_cmyk, 4, false, {"Cyan", "Magenta", "Yellow", "Black"}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"cmyk with an unspecified extra: alpha", {1, 1, 8, 5, sep, 1, 1, {U}, INKSET_CMYK, 0, 0, 0, -1, {1, 2, 3, 4, 9}},
         e_img_cmyk, 5, true, {"Cyan", "Magenta", "Yellow", "Black", "Alpha"}, {1, 2, 3, 4, 9}},
        {"cmyk with two spots", {1, 1, 8, 6, sep, 1, 1, {U, U}, INKSET_CMYK, 0, 0, 0, -1, {1, 2, 3, 4, 5, 6}},
         e_img_devicen, 6, false, {"Cyan", "Magenta", "Yellow", "Black", "separation_0", "separation_1"},
         {1, 2, 3, 4, 5, 6}},
        {"gray 16-bit most significant byte first", {1, 1, 16, 1, PHOTOMETRIC_MINISBLACK, 1, 1, {}, -1, 0, 0, 0, -1, host16},
         e_img_gray, 1, false, {}, {0x12, 0x34}},
        {"associated alpha is divided out", {1, 1, 8, 4, PHOTOMETRIC_RGB, 1, 1, {A}, -1, 0, 0, 0, -1, {50, 10, 10, 100}},
         e_img_rgb, 4, true, {"Red", "Green", "Blue", "Alpha"}, {127, 25, 25, 100}},
        {"unassociated alpha stays", {1, 1, 8, 4, PHOTOMETRIC_RGB, 1, 1, {X}, -1, 0, 0, 0, -1, {50, 10, 10, 100}},
         e_img_rgb, 4, true, {}, {50, 10, 10, 100}},
        {"unspecified extras before alpha are dropped",
         {1, 1, 8, 6, PHOTOMETRIC_RGB, 1, 1, {U, U, X}, -1, 0, 0, 0, -1, {1, 2, 3, 7, 8, 9}},
         e_img_rgb, 4, true, {}, {1, 2, 3, 9}},
        {"min-is-white inverts gray, not alpha",
         {2, 1, 8, 2, PHOTOMETRIC_MINISWHITE, 1, 1, {X}, -1, 0, 0, 0, -1, {0, 200, 255, 100}},
         e_img_gray, 2, true, {}, {255, 200, 0, 100}},
        {"4-bit gray stays packed", {3, 1, 4, 1, PHOTOMETRIC_MINISBLACK, 1, 1, {}, -1, 0, 0, 0, -1, {0x1F, 0x80}},
         e_img_gray, 1, false, {}, {0x1F, 0x80}},
        {"4-bit planes become 8-bit pixels",
         {2, 1, 4, 3, PHOTOMETRIC_RGB, 1, PLANARCONFIG_SEPARATE, {}, -1, 0, 0, 0, -1, {0x12, 0x34, 0x56}},
         e_img_rgb, 3, false, {}, {0x10, 0x30, 0x50, 0x20, 0x40, 0x60}},
        {"YCbCr 2 x 2 units", {2, 2, 8, 3, PHOTOMETRIC_YCBCR, 1, 1, {}, -1, 2, 2, 0, -1, {100, 100, 100, 100, 128, 128}},
         e_img_rgb, 3, false, {}, {101, 99, 101, 101, 99, 101, 101, 99, 101, 101, 99, 101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir;
        auto image = Import(WriteTiff(dir, c.page));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetColorKind(), c.kind);
        EXPECT_EQ(image->GetComponents(), c.comps);
        EXPECT_EQ(image->HasAlpha(), c.alpha);
        for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(image->GetChannelName(int(i)), c.names[i]);
        EXPECT_EQ(Samples(*image), c.samples);
    }
}

TEST(TIFFImport, PagesResolutionAndRefusals) {
    support::ScratchDir dir;
    Page p;
    p.samples = {1, 2};
    // 100 pixels per centimeter times 2.54 is the 254 per inch expected below.
    p.xres = 100;
    p.unit = RESUNIT_CENTIMETER;
    const std::string two = WriteTiff(dir, p, 2);
    auto second = Import(two, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->GetHorizontalResolution(), 254, 1e-3);
    try {
        // Page numbers start at 0, so 2 is one past the last page of this file.
        Import(two, 2);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Failed to open a page");
    }
    p.xres = 30000;
    p.unit = RESUNIT_INCH;
    // A resolution of 30000 per inch is not taken over; the image reports 96 instead.
    EXPECT_EQ(Import(WriteTiff(dir, p))->GetHorizontalResolution(), 96);

    // libtiff can write LZMA, but the importer takes only its own list.
    p.compression = COMPRESSION_LZMA;
    // LZMA is an optional part of libtiff, so without it there is no such page to write and the
    // check is left out.
    if (TIFFIsCODECConfigured(COMPRESSION_LZMA)) {
        try {
            Import(WriteTiff(dir, p));
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Compression scheme is not supported\n");
        }
    }
    // A page claiming far more pixels than any file holds fails before allocating.
    Page huge;
    // 2^20 by 2^20 pixels at 8 bits would be 2^40 bytes, while the file holds a single byte of
    // samples.
    huge.w = 1u << 20;
    huge.h = 1u << 20;
    huge.samples = {0};
    // One row per strip keeps the claimed strip at 2^20 bytes; the default would make the whole
    // page one strip.
    huge.rows_per_strip = 1;
    EXPECT_THROW(Import(WriteTiff(dir, huge)), Common::Exception);
}

}  // namespace
}  // namespace kzr::Img
