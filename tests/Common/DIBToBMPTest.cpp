// Device-independent bitmaps to BMP files: Python's PIL reads every produced
// file back pixel for pixel across bit depths, palettes, row orders and RLE;
// the exact pixel bytes, header fields and palette resolution are checked
// directly; malformed headers and short data fail with an error.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DIBToBMP.h"
#include "Common/Exception.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Common {
namespace {

using Bytes = std::vector<unsigned char>;

void PutU32(Bytes& b, std::size_t at, UInt32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
UInt32 GetU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<UInt32>(p[3]) << 24; }

// A 40-byte header followed by the given table words.
Bytes DibHeader(Int32 width, Int32 height, UInt32 bit_count, UInt32 compression, UInt32 colours_used,
                const std::vector<UInt32>& table = {}) {
    Bytes h(40 + 4 * table.size(), 0);
    PutU32(h, 0, 40);
    PutU32(h, 4, static_cast<UInt32>(width));
    PutU32(h, 8, static_cast<UInt32>(height));
    h[12] = 1;
    h[14] = static_cast<unsigned char>(bit_count);
    PutU32(h, 16, compression);
    PutU32(h, 32, colours_used);
    for (std::size_t i = 0; i < table.size(); ++i) PutU32(h, 40 + 4 * i, table[i]);
    return h;
}

struct Converted {
    AlignedBuffer<16> bmp;
    const unsigned char* Info() const { return bmp.GetData() + 14; }
    const unsigned char* Pixels() const { return bmp.GetData() + GetU32(bmp.GetData() + 10); }
    UInt32 Pixel(std::size_t i) const { return GetU32(Pixels() + 4 * i); }
};

void Convert(const Bytes& header, const Bytes& bits, Converted& out, DIBPaletteCache* cache = nullptr,
             UInt32 stated = 0, const DIBPalette& logical = {}, bool use_cache = false, bool alpha = false,
             UInt32 background = 0xFFFFFFFF, Int32 limit = 0) {
    DIBPaletteCache own;
    DIBSource s{header.data(), header.size(), bits.data(), bits.size(), stated};
    ConvertDIBToBMP(s, logical, use_cache, background, alpha, limit, cache ? *cache : own, out.bmp);
}

constexpr UInt32 kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF, kBlack = 0, kWhite = 0x00FFFFFF;

// Every produced file opens in PIL with the expected pixels (top row first).
TEST(DIBToBMP, PilReadsEveryDepthPixelForPixel) {
    struct Case {
        const char* name;
        Bytes header;
        Bytes bits;
        UInt32 stated;
        std::vector<UInt32> rgb;  // expected, top row first, 0xRRGGBB
        int width, rows;
    };
    const std::vector<UInt32> pal4 = {kBlack, kRed, kGreen, kBlue, kWhite, 0x00123456};
    std::vector<Case> cases;
    // 1 bit, 3 × 2, bottom-up: source row 0 is the bottom row.
    cases.push_back({"1bit-bw-bottomup", DibHeader(3, 2, 1, 0, 0, {kBlack, kWhite}),
                     {0xA0, 0, 0, 0, 0x40, 0, 0, 0}, 0, {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}, 3, 2});
    cases.push_back({"1bit-colour-topdown", DibHeader(3, -2, 1, 0, 0, {kRed, kBlue}),
                     {0xA0, 0, 0, 0, 0x40, 0, 0, 0}, 0, {kRed, kBlue, kRed, kBlue, kRed, kBlue}, 3, 2});
    cases.push_back({"4bit-palette-topdown", DibHeader(5, -1, 4, 0, 6, pal4), {0x12, 0x34, 0x50, 0, 0}, 0,
                     {kRed, kGreen, kBlue, kWhite, 0x123456}, 5, 1});
    cases.push_back({"4bit-outside-palette", DibHeader(2, 1, 4, 0, 2, {kRed, kGreen}), {0x1F, 0, 0, 0}, 0,
                     {kGreen, kWhite}, 2, 1});
    cases.push_back({"8bit-bottomup", DibHeader(5, 2, 8, 0, 6, pal4),
                     {1, 2, 3, 4, 5, 0, 0, 0, 5, 4, 3, 2, 1, 0, 0, 0}, 0,
                     {0x123456, kWhite, kBlue, kGreen, kRed, kRed, kGreen, kBlue, kWhite, 0x123456}, 5, 2});
    std::vector<UInt32> pal16 = pal4;
    pal16.resize(16, kGreen);
    cases.push_back({"8bit-outside-palette", DibHeader(2, 1, 8, 0, 16, pal16), {200, 1, 0, 0}, 0, {kWhite, kRed}, 2, 1});
    // 16 bits, 5-5-5: red, green, blue, white, a mid grey.
    cases.push_back({"16bit-555", DibHeader(5, -1, 16, 0, 0), {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0x10, 0x42, 0, 0},
                     0, {kRed, kGreen, kBlue, kWhite, 0x848484}, 5, 1});
    // 24 bits, width 3 (9 bytes a row, padded to 12), top-down.
    cases.push_back({"24bit-topdown", DibHeader(3, -2, 24, 0, 0),
                     {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}, 0,
                     {kRed, kGreen, kBlue, 0x030201, 0x060504, 0x090807}, 3, 2});
    cases.push_back({"24bit-bottomup", DibHeader(1, 2, 24, 0, 0), {10, 20, 30, 0, 40, 50, 60, 0}, 0,
                     {0x3C3228, 0x1E140A}, 1, 2});
    cases.push_back({"32bit", DibHeader(2, -1, 32, 0, 0), {1, 2, 3, 0, 250, 251, 252, 255}, 0, {0x030201, 0xFCFBFA}, 2, 1});
    {
        Bytes masks = DibHeader(2, 1, 32, 3, 0, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
        cases.push_back({"32bit-bitfields", masks, {9, 8, 7, 0, 6, 5, 4, 0}, 0, {0x070809, 0x040506}, 2, 1});
    }
    // RLE8, 4 × 2 bottom-up: a run of 4 × index 1, end of line, 2 literals
    // and a run, end of bitmap.
    cases.push_back({"8bit-rle", DibHeader(4, 2, 8, 1, 4, {kBlack, kRed, kGreen, kBlue}),
                     {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 1, 0, 1}, 14,
                     {kGreen, kBlue, kRed, kRed, kRed, kRed, kRed, kRed}, 4, 2});

    support::ScratchDir dir;
    // PIL does not open 56-byte information headers: the copy it reads states
    // 40 (the masks after it are unused by uncompressed 32-bit rows), every
    // other byte as written, the pixels found through the file's offset.
    std::vector<std::string> argv = {
        support::Python(), "-c",
        "import io, sys\n"
        "from PIL import Image\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 3):\n"
        "    data = open(a[i], 'rb').read()\n"
        "    if int.from_bytes(data[14:18], 'little') == 56:\n"
        "        data = data[:14] + (40).to_bytes(4, 'little') + data[18:]\n"
        "    try:\n"
        "        im = Image.open(io.BytesIO(data)); im.load()\n"
        "        got = '%dx%d %s' % (im.size[0], im.size[1], im.convert('RGB').tobytes().hex())\n"
        "        print(a[i + 1], 'ok' if got == a[i + 2] else 'got %s (%s) want %s' % (got, im.mode, a[i + 2]))\n"
        "    except Exception as e:\n"
        "        print(a[i + 1], 'failed:', repr(e))\n"};
    for (const Case& c : cases) {
        Converted out;
        Convert(c.header, c.bits, out, nullptr, c.stated);
        ASSERT_GT(out.bmp.GetCapacity(), 0u) << c.name;
        const std::string file(reinterpret_cast<const char*>(out.bmp.GetData()), out.bmp.GetCapacity());
        std::string want = std::to_string(c.width) + "x" + std::to_string(c.rows) + " ";
        static const char kHex[] = "0123456789abcdef";
        for (UInt32 px : c.rgb) {
            for (int shift : {16, 8, 0}) {
                want += kHex[(px >> (shift + 4)) & 15];
                want += kHex[(px >> shift) & 15];
            }
        }
        argv.push_back(dir.Write(std::string(c.name) + ".bmp", file));
        argv.push_back(c.name);
        argv.push_back(want);
    }
    if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3 (the files were not read back)");
    const support::CommandResult probe = support::RunCommand({support::Python(), "-c", "import PIL"});
    if (probe.status != 0) KZR_SKIP_MISSING("python3-pil (the files were not read back)");
    const std::vector<std::string> failed = support::RunCaseChecks(argv, cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(failed[i], "") << cases[i].name;
}

TEST(DIBToBMP, HeaderFieldsAndLayout) {
    {
        // 24 bits, width 3, height −2: copied, image size 2 rows of 12 bytes.
        Converted out;
        Convert(DibHeader(3, -2, 24, 0, 0), Bytes(24, 7), out);
        ASSERT_EQ(out.bmp.GetCapacity(), 70u + 24);
        const unsigned char* b = out.bmp.GetData();
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(GetU32(b + 2), 94u);
        EXPECT_EQ(GetU32(b + 10), 70u);
        EXPECT_EQ(GetU32(out.Info()), 56u);
        EXPECT_EQ(static_cast<Int32>(GetU32(out.Info() + 8)), -2);
        EXPECT_EQ(out.Info()[14], 24);
        EXPECT_EQ(GetU32(out.Info() + 20), 24u);
        EXPECT_EQ(GetU32(out.Info() + 24), 2835u);
        EXPECT_EQ(GetU32(out.Info() + 40), 0x0000FF00u);
        EXPECT_EQ(GetU32(out.Info() + 52), 0xFF000000u);
    }
    {
        // 8 bits, width 5: 4 × 8 bytes a row reserved, rows written 20 bytes apart.
        Converted out;
        Convert(DibHeader(5, 3, 8, 0, 2, {kRed, kBlue}), Bytes(24, 1), out);
        EXPECT_EQ(GetU32(out.Info() + 20), 3u * 32);
        EXPECT_EQ(out.Info()[14], 32);
        EXPECT_EQ(out.Pixel(5), kBlue);  // first pixel of row 1, 20 bytes on
        EXPECT_EQ(out.Pixel(15), 0u);    // past the written rows
    }
    {
        // The bit-field masks come back with their low three bytes reversed.
        Converted out;
        Convert(DibHeader(1, 1, 32, 3, 0, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), Bytes(4, 0), out);
        EXPECT_EQ(GetU32(out.Info() + 40), 0x00FF0000u);
        EXPECT_EQ(GetU32(out.Info() + 44), 0x0000FF00u);
        EXPECT_EQ(GetU32(out.Info() + 48), 0x000000FFu);
        EXPECT_EQ(GetU32(out.Info() + 52), 0u);
        EXPECT_EQ(GetU32(out.Info() + 16), 0u);
    }
    {
        // RLE8 keeps its 40-byte header, colour table and stated size.
        Converted out;
        Convert(DibHeader(4, 2, 8, 1, 2, {kRed, kBlue}), Bytes(6, 0), out, nullptr, 6);
        EXPECT_EQ(GetU32(out.bmp.GetData() + 10), 54u + 8);
        EXPECT_EQ(GetU32(out.Info()), 40u);
        EXPECT_EQ(out.Info()[14], 8);
        EXPECT_EQ(GetU32(out.Info() + 16), 1u);
        EXPECT_EQ(GetU32(out.Info() + 20), 6u);
        EXPECT_EQ(GetU32(out.Info() + 44), kBlue);
    }
}

TEST(DIBToBMP, PixelBytes) {
    Converted out;
    // 16 bits: 0x7FFF is white without alpha, 0x8000 black with it.
    Convert(DibHeader(2, 1, 16, 0, 0), {0xFF, 0x7F, 0x00, 0x80}, out);
    EXPECT_EQ(out.Pixel(0), 0x00FFFFFFu);
    EXPECT_EQ(out.Pixel(1), 0xFF000000u);
    // 8 bits: the entry's own fourth byte; outside the table all 255.
    std::vector<UInt32> table(16, 0);
    table[0] = 0x12345678;
    Convert(DibHeader(2, 1, 8, 0, 16, table), {0, 200, 0, 0}, out);
    EXPECT_EQ(out.Pixel(0), 0x12345678u);
    EXPECT_EQ(out.Pixel(1), 0xFFFFFFFFu);
    // 4 bits: the entry's colour with a fourth byte of 255.
    Convert(DibHeader(1, 1, 4, 0, 1, {0x12345678}), {0x00, 0, 0, 0}, out);
    EXPECT_EQ(out.Pixel(0), 0xFF345678u);
    // 1 bit: black/white tables are read straight, others swapped; bytes of 1 become 255.
    Convert(DibHeader(2, 1, 1, 0, 0, {0x00000000, 0x01FFFFFF}), {0x40, 0, 0, 0}, out);
    EXPECT_EQ(out.Pixel(0), 0u);
    EXPECT_EQ(out.Pixel(1), 0xFFFFFFFFu);
    Convert(DibHeader(2, 1, 1, 0, 0, {0x00010203, 0x00040506}), {0x40, 0, 0, 0}, out);
    EXPECT_EQ(out.Pixel(0), 0x00040506u);
    EXPECT_EQ(out.Pixel(1), 0x00FF0203u);
    // 32 bits with source alpha: pixels of zero alpha take the background.
    Convert(DibHeader(2, 1, 32, 0, 0), {1, 2, 3, 0, 4, 5, 6, 7}, out, nullptr, 0, {}, false, true, 0x00ABCDEF);
    EXPECT_EQ(out.Pixel(0), 0xFFABCDEFu);
    EXPECT_EQ(out.Pixel(1), 0x07060504u);
}

TEST(DIBToBMP, PalettesFromIndicesAndTheCache) {
    DIBPaletteCache cache;
    Converted out;
    // An 8-bit table is remembered; a later bitmap of indices with use-cache set reads it.
    Convert(DibHeader(1, 1, 8, 0, 3, {kRed, kGreen, kBlue}), {0, 0, 0, 0}, out, &cache);
    ASSERT_EQ(cache.count(8), 1u);
    Bytes indices = DibHeader(3, 1, 8, 0, 3);
    indices.insert(indices.end(), {2, 0, 9, 0, 0, 0, 0, 0});  // indices 2, 9 (skipped), 0
    Convert(indices, {0, 1, 2, 0}, out, &cache, 0, {}, true);
    EXPECT_EQ(out.Pixel(0), kBlue);
    EXPECT_EQ(out.Pixel(1), kRed);
    EXPECT_EQ(out.Pixel(2), 0xFFFFFFFFu);  // the palette has two entries
    EXPECT_EQ(cache[8].size(), 3u);        // indices are not stored
    // Without the cache the logical palette resolves the indices.
    Convert(indices, {0, 1, 0, 0}, out, &cache, 0, {0x00000011, 0x00000022, 0x00000033});
    EXPECT_EQ(out.Pixel(0), 0x33u);
    EXPECT_EQ(out.Pixel(1), 0x11u);
}

TEST(DIBToBMP, EmptyResults) {
    Converted out;
    DIBPaletteCache cache;
    const Bytes bits(4 * 4, 0);
    ConvertDIBToBMP(DIBSource{}, {}, false, 0, false, 0, cache, out.bmp);
    EXPECT_EQ(out.bmp.GetCapacity(), 0u);
    // An uncompressed 24-bit bitmap over a positive limit gives nothing; at the limit it converts.
    Convert(DibHeader(2, 2, 24, 0, 0), bits, out, nullptr, 0, {}, false, false, 0, 15);
    EXPECT_EQ(out.bmp.GetCapacity(), 0u);
    Convert(DibHeader(2, 2, 24, 0, 0), bits, out, nullptr, 0, {}, false, false, 0, 16);
    EXPECT_EQ(out.bmp.GetCapacity(), 70u + 16);
    // No columns and 2^31 − 1 rows: a header alone, without walking the rows.
    Convert(DibHeader(0, 0x7FFFFFFF, 1, 0, 0, {kBlack, kWhite}), {}, out);
    EXPECT_EQ(out.bmp.GetCapacity(), 70u);
    Bytes none;
    ConvertMonochromeMask(none.data(), 0, 0, -0x7FFFFFFF - 1, none.data(), 0, false);
}

TEST(DIBToBMP, MalformedInputFails) {
    struct Case {
        const char* what;
        Bytes header;
        std::size_t bits;
        UInt32 stated;
    };
    Bytes short_header = DibHeader(1, 1, 24, 0, 0);
    short_header.resize(39);
    const Case cases[] = {
        {"header shorter than 40 bytes", short_header, 4, 0},
        {"colour table missing", DibHeader(1, 1, 8, 0, 0, {kRed}), 4, 0},
        {"colours used past the header", DibHeader(1, 1, 8, 0, 0xFFFFFFFF, {kRed}), 4, 0},
        {"bit-field masks missing", DibHeader(1, 1, 32, 3, 0), 4, 0},
        {"rows shorter than the height", DibHeader(3, -3, 24, 0, 0), 35, 0},
        {"1-bit rows short", DibHeader(40, 2, 1, 0, 0, {kBlack, kWhite}), 7, 0},
        {"negative width", DibHeader(-1, 1, 24, 0, 0), 64, 0},
        {"bit count 2", DibHeader(1, 1, 2, 0, 0, {0, 0, 0, 0}), 4, 0},
        {"bit count 0", DibHeader(1, 1, 0, 0, 0, {0}), 4, 0},
        {"stated size past the data", DibHeader(4, 1, 8, 1, 1, {0}), 4, 5},
        {"16-bit stated size below its rows", DibHeader(4, 1, 16, 3, 0), 8, 2},
        {"dimensions past 4 GiB", DibHeader(0x7FFFFFFF, -0x7FFFFFFF - 1, 32, 0, 0), 64, 0},
    };
    for (const Case& c : cases) {
        Converted out;
        EXPECT_THROW(Convert(c.header, Bytes(c.bits, 0), out, nullptr, c.stated), Exception) << c.what;
        EXPECT_EQ(out.bmp.GetCapacity(), 0u) << c.what;
    }
}

TEST(DIBToBMP, MonochromeMaskFlipsRows) {
    // Two rows of 3: row 0 = 1 0 1, row 1 = 0 1 0.
    const Bytes bits = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    Bytes out(4 * 3 * 2);
    ConvertMonochromeMask(bits.data(), bits.size(), 3, 2, out.data(), out.size(), false);
    const UInt32 want[] = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GetU32(out.data() + 4 * i), want[i]) << i;
    ConvertMonochromeMask(bits.data(), bits.size(), 3, -2, out.data(), out.size(), true);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GetU32(out.data() + 4 * i), want[i] ^ 0x00FFFFFFu) << i;
    EXPECT_THROW(ConvertMonochromeMask(bits.data(), bits.size(), 3, 3, out.data(), out.size(), false), Exception);
    EXPECT_THROW(ConvertMonochromeMask(bits.data(), bits.size(), 3, 2, out.data(), out.size() - 1, false), Exception);
}

}  // namespace
}  // namespace kzr::Common
