// BMP, ICO and GIF import on files built here byte by byte (BMP, ICO) or
// written by giflib's encoder (GIF), so each case shows one header form,
// coding or damage and the pixels it must give.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/Image.h"

namespace kzr::Img {
namespace {

using BgBytes = std::vector<unsigned char>;

// Low byte first, as BMP and ICO files store numbers. The casts drop whatever lies above 16 bits.
void BgPut16(BgBytes& b, UInt32 v) {
    b.push_back(UInt8(v));
    b.push_back(UInt8(v >> 8));
}
// The low half goes first, so 0x01020304 is written as 04 03 02 01.
void BgPut32(BgBytes& b, UInt32 v) {
    BgPut16(b, v & 0xFFFF);
    BgPut16(b, v >> 16);
}

// The tests fill this by position, as in {40, 2, 1, 8, 0, ...}, so a field added or moved in the
// middle would shift the values of all of them. A negative height means that the rows are stored
// top first.
struct BgDib {
    UInt32 header = 40;  // 12 for CORE, 40 INFO, 108 V4
    Int32 width = 1, height = 1;
    int bpp = 24;
    UInt32 compression = 0;
    std::vector<UInt32> masks;    // written after an INFO header, inside a V4 one
    std::vector<UInt32> palette;  // 0xRRGGBB
    // Written out untouched: the rows must already be in file order and padded to four bytes.
    BgBytes pixels;
};

// The header, masks and colour table of a bitmap (no file header).
BgBytes BgDibBytes(const BgDib& d) {
    BgBytes b;
    BgPut32(b, d.header);
    // The CORE header has 16-bit sizes and ends after the depth, with no field for compression,
    // resolution or number of colours.
    if (d.header == 12) {
        BgPut16(b, UInt32(d.width));
        BgPut16(b, UInt32(d.height));
        BgPut16(b, 1);
        BgPut16(b, UInt32(d.bpp));
    } else {
        BgPut32(b, UInt32(d.width));
        // A height of -2 becomes 0xFFFFFFFE, which reads back as -2 from the signed field.
        BgPut32(b, UInt32(d.height));
        BgPut16(b, 1);
        BgPut16(b, UInt32(d.bpp));
        BgPut32(b, d.compression);
        BgPut32(b, UInt32(d.pixels.size()));
        BgPut32(b, 2835);
        BgPut32(b, 2835);
        BgPut32(b, UInt32(d.palette.size()));
        BgPut32(b, 0);
        // After a 40-byte header the masks take the twelve bytes that follow it, giving 52. In a
        // V4 header they fall inside its 108 bytes, and the loop below fills up the remainder.
        for (UInt32 m : d.masks) BgPut32(b, m);
        while (b.size() < d.header) b.push_back(0);
    }
    for (UInt32 c : d.palette) {
        // Colours are stored blue, green, red, so 0x102030 is written as 30 20 10. Headers other
        // than CORE have a fourth, unused byte per entry.
        b.push_back(UInt8(c));
        b.push_back(UInt8(c >> 8));
        b.push_back(UInt8(c >> 16));
        if (d.header != 12) b.push_back(0);
    }
    return b;
}

BgBytes BgBmp(const BgDib& d) {
    const BgBytes dib = BgDibBytes(d);
    BgBytes b = {'B', 'M'};
    BgPut32(b, UInt32(14 + dib.size() + d.pixels.size()));
    BgPut32(b, 0);
    // Where the pixels start: the 14 bytes of the file header, then the bitmap header, masks and
    // palette. For a 24-bit image with an INFO header that is 14 + 40 = 54.
    BgPut32(b, UInt32(14 + dib.size()));
    b.insert(b.end(), dib.begin(), dib.end());
    b.insert(b.end(), d.pixels.begin(), d.pixels.end());
    return b;
}

// Several tests pass a temporary and read the samples after it has gone, so the image must not go
// back to the file's bytes once this call has returned.
std::unique_ptr<Image> BgImport(const BgBytes& file) {
    return Image::Create(std::make_unique<Filters::ExtBufInputFilter>(file.data(), file.size()), nullptr, {});
}

BgBytes BgSamples(Image& image) {
    // f owns the filter and has to outlive the reader, which is given a bare pointer to it.
    Filters::FilterPtr f = image.GetSampleData();
    Filters::FilterReader reader(f.get());
    BgBytes out;
    ReadFilterToBuffer(reader, out, 4096);
    return out;
}

// A file that is accepted yields "(imported)", which matches none of the expected messages, so a
// wrongly accepted file fails the test with a readable text.
std::string BgMessage(const BgBytes& file) {
    try {
        BgImport(file);
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "(imported)";
}

// In the RLE8 case the run of six is clipped to the four red pixels of the bottom row. After the
// end of line a delta skips one pixel, three literal indices follow with a padding byte, and the
// last run colours two pixels of the top row. The final pair comes after the end-of-bitmap code
// and must be ignored.
TEST(BMPImport, HeaderFormsDepthsAndCodingsGiveTheirPixels) {
    const UInt32 kBw[] = {0x000000, 0xFFFFFF};
    // In the 1-bit case 0xA0 begins with the bits 101 and is the bottom row, white, black, white.
    // 0x40 begins with 010 and is the top row, so it comes first in the expected bytes.
    const struct {
        const char* what;
        BgDib dib;
        int components;
        BgBytes expected;  // top row first
    } cases[] = {
        {"1-bit, bottom-up, rows padded to 4 bytes",
         {40, 3, 2, 1, 0, {}, {kBw[0], kBw[1]}, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
         3,
         {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}},
        {"CORE header: 3-byte palette entries, 4-bit",
         {12, 2, 1, 4, 0, {}, {0x102030, 0x405060}, {0x10, 0, 0, 0}},
         3,
         {0x40, 0x50, 0x60, 0x10, 0x20, 0x30}},
        {"8-bit index past the colour table is black",
         {40, 2, 1, 8, 0, {}, {0xFF0000}, {0, 7, 0, 0}},
         3,
         {255, 0, 0, 0, 0, 0}},
        {"16-bit without masks is 5-5-5",
         {40, 1, 1, 16, 0, {}, {}, {0x1F, 0x7C, 0, 0}},  // r 31, g 0, b 31
         3,
         {255, 0, 255}},
        {"16-bit masks 5-6-5",
         {40, 1, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0xE0, 0x07, 0, 0}},  // green only
         3,
         {0, 255, 0}},
        {"16-bit masks without red",
         {40, 1, 1, 16, 3, {0, 0x07E0, 0x001F}, {}, {0xFF, 0xFF, 0, 0}},
         3,
         {0, 255, 255}},
        {"24-bit top-down",
         {40, 1, -2, 24, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0}},
         3,
         {3, 2, 1, 6, 5, 4}},
        {"32-bit with alpha in the fourth byte",
         {40, 2, 1, 32, 0, {}, {}, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}},
         4,
         {3, 2, 1, 0x80, 6, 5, 4, 255}},
        {"32-bit whose fourth byte is unused: opaque",
         {40, 1, 1, 32, 0, {}, {}, {1, 2, 3, 0}},
         4,
         {3, 2, 1, 255}},
        {"V4 header with an alpha mask",
         {108, 1, 1, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {}, {9, 8, 7, 6}},
         4,
         {9, 8, 7, 6}},
        // Runs clipped at the row's end, an odd absolute run padded to a
        // word, a delta leaving pixels black, end of line and of bitmap.
        {"RLE8",
         {40, 4, 3, 8, 1, {}, {0, 0xFF0000, 0x00FF00, 0x0000FF},
          {6, 1, 0, 0, 0, 2, 1, 0, 0, 3, 2, 3, 2, 0, 0, 0, 2, 3, 0, 1, 1, 1}},
         3,
         {0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0,       // run, then left black
          0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0,     // delta, then absolute
          255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}},  // run clipped at 4
        {"RLE4: a run alternates its two nibbles",
         {40, 3, 1, 4, 2, {}, {0, 0xFF0000, 0x00FF00}, {3, 0x12, 0, 1}},
         3,
         {255, 0, 0, 0, 255, 0, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = BgImport(BgBmp(c.dib));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetImageType(), e_bmp_file);
        EXPECT_EQ(image->GetComponents(), c.components);
        // Four components and alpha go together. A 32-bit file without masks keeps four even where
        // its fourth byte is unused and the pixels turn out opaque.
        EXPECT_EQ(image->HasAlpha(), c.components == 4);
        EXPECT_EQ(image->GetColorKind(), UInt32(e_img_rgb));
        // The samples are eight bits whatever the depth in the file, so 5-bit values are stretched
        // and 31 becomes 255.
        EXPECT_EQ(image->GetBitsPerComponent(), 8);
        // The INFO and V4 headers written here hold 2835 pixels per metre, about 72 per inch, and
        // the CORE header holds no resolution at all. The 96 therefore does not come from the
        // file.
        EXPECT_EQ(image->GetHorizontalResolution(), 96);
        EXPECT_EQ(BgSamples(*image), c.expected);
    }
}

TEST(BMPImport, CutPixelAreaKeepsTheRowsPresentAndLeavesTheRestBlack) {
    BgDib d{40, 2, 4, 24, 0, {}, {}, {}};
    // A row is two pixels of three bytes plus two of padding. The bytes count up from 100, so a
    // misplaced row or channel shows in the values.
    for (int i = 0; i < 4 * 8; ++i) d.pixels.push_back(UInt8(i % 8 < 6 ? 100 + i : 0));
    BgBytes file = BgBmp(d);
    // Of the 32 pixel bytes 21 remain: two full rows and five bytes of the third. Files store the
    // bottom row first, so the losses are at the top of the image. The partial row is not used and
    // stays black.
    file.resize(file.size() - 8 - 3);  // the top row and part of the one below go
    auto image = BgImport(file);
    ASSERT_NE(image, nullptr);
    const BgBytes s = BgSamples(*image);
    ASSERT_EQ(s.size(), 2u * 4 * 3);
    EXPECT_EQ(BgBytes(s.begin(), s.begin() + 12), BgBytes(12, 0));  // top two rows black
    // The bottom row is the file's first: bytes 100..105 as BGR BGR.
    EXPECT_EQ(BgBytes(s.end() - 6, s.end()), (BgBytes{102, 101, 100, 105, 104, 103}));
}

TEST(BMPImport, IconTakesItsLargestEntryAndItsMaskAsAlpha) {
    // Entry 0: 1 x 1; entry 1: 2 x 2 at 24 bits whose mask clears one pixel.
    BgDib small{40, 1, 2, 24, 0, {}, {}, {9, 9, 9, 0, 0, 0, 0, 0}};
    BgDib large{40, 2, 4, 24, 0, {}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}};
    // Mask rows are one bit per pixel, padded to four bytes. 0x40 sets the second bit of the first
    // row, which is the bottom row of the picture.
    const BgBytes masks[2] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0x40, 0, 0, 0, 0, 0, 0, 0}};
    for (int transparent = 0; transparent < 2; ++transparent) {
        SCOPED_TRACE(transparent ? "mask with a set bit" : "empty mask");
        BgBytes images[2];
        images[0] = BgDibBytes(small);
        images[0].insert(images[0].end(), small.pixels.begin(), small.pixels.end());
        images[0].insert(images[0].end(), 8, 0);
        images[1] = BgDibBytes(large);
        images[1].insert(images[1].end(), large.pixels.begin(), large.pixels.end());
        images[1].insert(images[1].end(), masks[transparent].begin(), masks[transparent].end());
        BgBytes ico = {0, 0, 1, 0, 2, 0};
        // The images follow the 6-byte directory header and two entries of 16 bytes, so the first
        // one starts at byte 38.
        UInt32 offset = 6 + 2 * 16;
        for (int i = 0; i < 2; ++i) {
            const UInt8 side = UInt8(i + 1);
            // Width, height, colour count and a reserved byte, then one plane and 24 bits as
            // 16-bit numbers. Size and offset follow, which makes up the 16 bytes.
            ico.insert(ico.end(), {side, side, 0, 0, 1, 0, 24, 0});
            BgPut32(ico, UInt32(images[i].size()));
            BgPut32(ico, offset);
            offset += UInt32(images[i].size());
        }
        for (const BgBytes& im : images) ico.insert(ico.end(), im.begin(), im.end());
        auto image = BgImport(ico);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), 2u);
        EXPECT_EQ(image->GetHeight(), 2u);
        // An empty mask yields three components and no alpha; one set bit is enough to make the
        // image four.
        if (transparent) {
            // The mask's first row is the bottom one; its second pixel goes
            // transparent and keeps its colour.
            EXPECT_EQ(image->GetComponents(), 4);
            EXPECT_EQ(BgSamples(*image), (BgBytes{9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 0}));
        } else {
            EXPECT_EQ(image->GetComponents(), 3);
            EXPECT_EQ(BgSamples(*image), (BgBytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
        }
    }
}

TEST(BMPImport, HeadersThatCannotHoldTheirImageFailWithoutAllocating) {
    // 100,000 x 100,000 is more pixels than 32 bits can count. The 16,000 x 16,000 case below fits
    // easily, so it has to be refused for having four bytes of data.
    BgDib huge{40, 100000, 100000, 24, 0, {}, {}, {0, 0, 0, 0}};
    BgDib large_on_nothing{40, 16000, 16000, 24, 0, {}, {}, {0, 0, 0, 0}};
    // Run-length coding may describe many pixels in few bytes, so the plain size check does not
    // carry over. Two bytes for a hundred million pixels are refused all the same.
    BgDib rle_wide{40, 10000, 10000, 8, 1, {}, {0}, {0, 1}};
    BgDib bad_depth{40, 1, 1, 7, 0, {}, {}, {0, 0, 0, 0}};
    BgDib rle_depth{40, 1, 1, 4, 1, {}, {}, {0, 1}};
    BgDib zero_width{40, 0, 1, 24, 0, {}, {}, {0, 0, 0, 0}};
    BgDib masks_at_8{40, 1, 1, 8, 3, {1, 2, 4}, {}, {0, 0, 0, 0}};
    // The entry promises 40 bytes at offset 0xFFFF in a file of 22 bytes.
    BgBytes ico_past_end = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 24, 0, 40, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    // The offset 22 is the byte right after the directory (6 + 16), where the eight bytes of the
    // PNG signature are appended.
    BgBytes ico_png = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 24, 0, 8, 0, 0, 0, 22, 0, 0, 0};
    for (char c : std::string("\x89PNG\r\n\x1A\n")) ico_png.push_back(UInt8(c));
    const struct {
        const char* what;
        BgBytes file;
        const char* message;
    } cases[] = {
        {"100,000 x 100,000", BgBmp(huge), "BMP decoding failed! (100000 x 100000 pixels claim"},
        {"16,000 x 16,000 over four bytes", BgBmp(large_on_nothing), "BMP decoding failed! (16000 x 16000"},
        {"RLE of 10,000 x 10,000 over two bytes", BgBmp(rle_wide), "BMP decoding failed! (10000 x 10000"},
        {"7 bits per pixel", BgBmp(bad_depth), "BMP decoding failed!"},
        {"RLE8 at 4 bits", BgBmp(rle_depth), "BMP decoding failed!"},
        {"width 0", BgBmp(zero_width), "BMP decoding failed!"},
        {"masks at 8 bits", BgBmp(masks_at_8), "BMP decoding failed!"},
        {"file header only", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "BMP decoding failed!"},
        {"icon entry past the end", ico_past_end, "BMP decoding failed!"},
        {"icon entry holding a PNG", ico_png, "BMP decoding failed! (PNG icon entries are not read)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // rfind from position 0 tests for a prefix, so the wording after the listed part is free
        // to change.
        EXPECT_EQ(BgMessage(c.file).rfind(c.message, 0), 0u) << BgMessage(c.file);
    }
}

// GIF files written through giflib's encoder into memory.
struct BgFrame {
    int left = 0, top = 0, width = 1, height = 1;
    bool interlace = false;
    int transparent = -1;
    std::vector<UInt8> indices;  // top row first
};

// giflib calls this for all its output, and UserData is the vector passed to EGifOpen. Returning a
// number other than count would be taken as a write error.
int BgGifWrite(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<BgBytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// `colours` entries 0xRRGGBB, a power of two in count.
BgBytes BgGif(int width, int height, const std::vector<UInt32>& colours, const std::vector<BgFrame>& frames) {
    BgBytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, BgGifWrite, &error);
    // Selects GIF89a, the version that defines the graphics control extension used for
    // transparency.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> entries;
    for (UInt32 c : colours) entries.push_back({UInt8(c >> 16), UInt8(c >> 8), UInt8(c)});
    // giflib refuses a map whose size is not a power of two and returns null, hence the rule for
    // colours.
    ColorMapObject* map = GifMakeMapObject(int(entries.size()), entries.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const BgFrame& f : frames) {
        if (f.transparent >= 0) {
            // The first byte sets the transparency flag, the next two are a delay of zero, and the
            // last is the index. The block applies to the image after it, so it has to be written
            // before the descriptor.
            const GifByteType control[4] = {1, 0, 0, GifByteType(f.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<int> order;
        // EGifPutLine writes rows in the order it gets them, so the interlaced order is made here.
        // The passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2 (the "\10" is octal);
        // ten rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        if (f.interlace) {
            for (int pass = 0; pass < 4; ++pass)
                for (int y = "\0\4\2\1"[pass]; y < f.height; y += "\10\10\4\2"[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // A copy, because EGifPutLine takes a pointer to writable pixels and the frame is
            // const.
            std::vector<GifPixelType> row(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(gif, row.data(), f.width);
        }
    }
    // Closing writes the trailer and frees gif, so out is not a finished file until then.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// The inner frame covers columns 1 and 2 of the lower row on a 3 x 2 screen. The other four pixels
// keep their zeros, alpha included, and that makes the result four components. A frame that fills
// the screen without a transparent pixel gives three.
TEST(GIFImport, FirstFrameComposedOnAZeroedScreen) {
    const std::vector<UInt32> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    BgFrame inner{1, 1, 2, 1, false, -1, {1, 2}};
    BgFrame later{0, 0, 3, 2, false, -1, {3, 3, 3, 3, 3, 3}};
    BgFrame past_edge{1, 0, 2, 1, false, -1, {1, 2}};
    BgFrame full{0, 0, 2, 2, false, -1, {0, 1, 2, 3}};
    BgFrame keyed{0, 0, 2, 2, false, 2, {0, 1, 2, 3}};
    BgFrame interlaced{0, 0, 1, 10, true, -1, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}};
    const struct {
        const char* what;
        BgBytes file;
        int components;
        BgBytes expected;
    } cases[] = {
        // The screen outside the frame stays transparent; the second frame
        // of the animation is not read.
        {"offset frame, then another", BgGif(3, 2, palette, {inner, later}), 4,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255}},
        {"frame past the screen's edge is clipped", BgGif(2, 1, palette, {past_edge}), 4, {0, 0, 0, 0, 255, 0, 0, 255}},
        {"opaque", BgGif(2, 2, palette, {full}), 3, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {"transparent index in use", BgGif(2, 2, palette, {keyed}), 4,
         {0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255}},
        {"interlaced rows back in place", BgGif(1, 10, palette, {interlaced}), 3,
         {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = BgImport(c.file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetImageType(), e_gif_file);
        EXPECT_EQ(image->GetComponents(), c.components);
        EXPECT_EQ(image->HasAlpha(), c.components == 4);
        EXPECT_EQ(BgSamples(*image), c.expected);
    }
}

TEST(GIFImport, TenThousandFramesCostOne) {
    std::vector<BgFrame> frames(10000, BgFrame{0, 0, 1, 1, false, -1, {1}});
    // Index 2 is green and the other 9,999 frames are red, so a single green pixel proves that the
    // first frame alone was used.
    frames[0].indices = {2};
    auto image = BgImport(BgGif(1, 1, {0, 0xFF0000, 0x00FF00, 0}, frames));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(BgSamples(*image), (BgBytes{0, 255, 0}));
}

TEST(GIFImport, CutImageDataKeepsTheRowsDecodedWithAWarning) {
    std::vector<UInt32> palette(256);
    // A grey ramp, so a pixel of index v must come out as v, v, v and can be checked without
    // looking up the palette.
    for (UInt32 i = 0; i < 256; ++i) palette[i] = i * 0x010101;
    BgFrame noise{0, 0, 64, 64, false, -1, {}};
    UInt32 seed = 12345;
    for (int i = 0; i < 64 * 64; ++i) {
        seed = seed * 1103515245 + 12345;
        // Noise hardly compresses, which spreads the coded data evenly over the rows. Cutting the
        // file in half then falls well after row 20 and well before the last row. The seed is
        // fixed, so the cut is the same on each run.
        noise.indices.push_back(UInt8(seed >> 16));
    }
    const BgBytes whole = BgGif(64, 64, palette, {noise});
    const BgBytes cut(whole.begin(), whole.begin() + whole.size() / 2);
    // Has to exist before the import, since that is when the warning is given.
    Common::WarningCapture warnings;
    auto image = BgImport(cut);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(warnings.Contains("GIF image data ends after"));
    // Four components, because the rows that were not reached stay transparent. The offsets below
    // count four bytes per pixel on that basis.
    ASSERT_EQ(image->GetComponents(), 4);
    const BgBytes s = BgSamples(*image);
    for (int y : {0, 20}) {
        SCOPED_TRACE(y);
        for (int x = 0; x < 64; ++x) {
            const UInt8 v = noise.indices[y * 64 + x];
            EXPECT_EQ(BgBytes(s.begin() + (y * 64 + x) * 4, s.begin() + (y * 64 + x) * 4 + 4), (BgBytes{v, v, v, 255}));
        }
    }
    EXPECT_EQ(BgBytes(s.end() - 64 * 4, s.end()), BgBytes(64 * 4, 0));  // the last row was not reached
}

TEST(GIFImport, BrokenOrOversizedFilesFailClearly) {
    BgBytes huge_screen = BgGif(1, 1, {0, 0xFFFFFF}, {BgFrame{0, 0, 1, 1, false, -1, {1}}});
    // Bytes 6 to 9 follow the six-byte signature and hold the screen's width and height, two bytes
    // each.
    huge_screen[6] = huge_screen[7] = huge_screen[8] = huge_screen[9] = 0xFF;  // 65,535 x 65,535
    // A screen of 1 x 1 without a colour table, followed at once by the trailer: well formed, but
    // with nothing to import.
    const BgBytes no_frame = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    BgBytes no_rows = BgGif(2, 2, {0, 0xFFFFFF}, {BgFrame{0, 0, 2, 2, false, -1, {1, 1, 1, 1}}});
    // 6 bytes of signature, 7 of screen description and 2 x 3 of colours put the image separator
    // at 19. The check guards the cut below, which counts ten bytes of descriptor from there.
    ASSERT_EQ(no_rows[19], ',');  // after the header and two colours
    no_rows.resize(19 + 10);      // the image descriptor stays, its data goes
    const struct {
        const char* what;
        BgBytes file;
        const char* message;
    } cases[] = {
        {"65,535 x 65,535 screen over a few bytes", huge_screen, "GIF decoding failed! (65535 x 65535 pixels claim"},
        {"no image", no_frame, "GIF decoding failed!"},
        {"no row of the frame", no_rows, "GIF decoding failed!"},
        {"signature only", {'G', 'I', 'F', '8', '9', 'a'}, "GIF decoding failed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BgMessage(c.file).rfind(c.message, 0), 0u) << BgMessage(c.file);
    }
}

}  // namespace
}  // namespace kzr::Img
