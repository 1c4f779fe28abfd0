// Index expansion, level planes and the display-list index mapping against
// values worked out by hand; descriptors that do not hold their rows must
// leave every byte alone.
#include "PDF/Render/PDFAGG/ImageBufferHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace kzr::PDF;

namespace {

// Exercises four groups of free functions: expanding packed index rows through a 256-entry table,
// mapping sample-size codes, splitting an image pyramid into per-level byte ranges, and
// translating list positions. The tests share no state; each builds its own descriptors over local
// buffers, so those buffers must outlive the calls that point into them. The expansion tests fill
// their target with 0xCD first, so a stray write shows up as a changed byte.
std::vector<IndexTableEntry> MakeIndexTable() {
    std::vector<IndexTableEntry> t(256);
    // Every byte value gets a distinct word, and the XOR makes the top byte differ from the other
    // seven, so swapped byte order is caught too: entry 0x80 is 0x7080808080808080. The second
    // word is a marker that must not appear in the output.
    for (kzr::UInt64 b = 0; b < 256; ++b) t[b].m_words[0] = 0x0101010101010101ull * b ^ 0xF000000000000000ull,
                                     t[b].m_words[1] = 0xDEADull;
    return t;
}

// Copying through memcpy avoids alignment and aliasing trouble when reading eight bytes from a
// byte buffer.
kzr::UInt64 Word(const kzr::UInt8* p) {
    kzr::UInt64 v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

TEST(ImageBufferHelpers, ExpandIndexRowsOneBitWidthNine) {
    // A 1-bit image of width 9 has 2 source bytes per row; the row padding
    // byte of the source stride is never read.
    const std::vector<IndexTableEntry> table = MakeIndexTable();
    kzr::UInt8 rows[2][3] = {{0x80, 0x7F, 0xEE}, {0x00, 0xFF, 0xEE}};
    const BitmapDescription src{2, 9, 1, 1, 3, &rows[0][0]};
    EXPECT_EQ(IndexRowBytes(src), 2);
    // Each source byte becomes 8 target bytes, so a row fills 2 x 8 = 16 of its 24 bytes.
    std::vector<kzr::UInt8> dst(2 * 24, 0xCD);
    const IndexTarget target{table.data(), {2, 9, 1, 8, 24, dst.data()}};
    IndexImageDesc out;
    ASSERT_TRUE(ExpandIndexRows(src, target, out));
    for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(Word(dst.data() + r * 24 + 8 * k), table[rows[r][k]].m_words[0]) << r << "," << k;
        for (int k = 16; k < 24; ++k) EXPECT_EQ(dst[r * 24 + k], 0xCD) << "past the row";
    }
    // The result is described as 9 one-byte samples per row although 16 bytes were written; the
    // last 7 come from the unused bits of the second source byte.
    EXPECT_EQ(out.m_bitmap.m_width, 9u);
    EXPECT_EQ(out.m_bitmap.m_height, 2u);
    EXPECT_EQ(out.m_bitmap.m_components, 1u);
    EXPECT_EQ(out.m_sample_size, 8);
    EXPECT_EQ(out.m_bitmap.m_stride, 24);
    EXPECT_EQ(out.m_bitmap.mp_data, dst.data());
}

TEST(ImageBufferHelpers, SampleSizeCodes) {
    const struct {
        kzr::UInt32 code;
        kzr::Int32 size;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, -16}, {4, 4}, {5, -16}, {8, 8}, {12, -16},
                 {16, 16}, {17, -16}, {1000, -16}, {0xFFFFFFFFu, -16}};
    // 0, 1, 2, 4, 8 and 16 map to themselves; every other code listed gives -16.
    for (const auto& c : cases) EXPECT_EQ(SampleSizeForCode(c.code), c.size) << c.code;
}

TEST(ImageBufferHelpers, ExpandIndexRowsRefusesRowsThatDoNotFit) {
    const std::vector<IndexTableEntry> table = MakeIndexTable();
    kzr::UInt8 row[4] = {1, 2, 3, 4};
    std::vector<kzr::UInt8> dst(64, 0xCD);
    // Four 8-bit samples need 4 source bytes and 4 x 8 = 32 target bytes, so strides of 3 and 31
    // each miss by one.
    const struct {
        const char* what;
        BitmapDescription src;
        IndexTarget target;
    } cases[] = {
        {"source stride below the row", {1, 4, 1, 8, 3, row}, {table.data(), {1, 4, 1, 8, 32, dst.data()}}},
        {"target stride below 8 bytes per index", {1, 4, 1, 8, 4, row}, {table.data(), {1, 4, 1, 8, 31, dst.data()}}},
        {"negative target stride", {1, 4, 1, 8, 4, row}, {table.data(), {1, 4, 1, 8, -32, dst.data()}}},
        {"no table", {1, 4, 1, 8, 4, row}, {nullptr, {1, 4, 1, 8, 32, dst.data()}}},
        {"no target rows", {1, 4, 1, 8, 4, row}, {table.data(), {1, 4, 1, 8, 32, nullptr}}},
        {"row bytes past 62 bits", {1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, INT64_MAX, row},
         {table.data(), {1, 4, 1, 8, INT64_MAX, dst.data()}}},
    };
    for (const auto& c : cases) {
        // A fresh descriptor per case keeps one case's result from hiding another's.
        IndexImageDesc out;
        EXPECT_FALSE(ExpandIndexRows(c.src, c.target, out)) << c.what;
        EXPECT_EQ(out.m_bitmap.mp_data, nullptr) << c.what;
        for (kzr::UInt8 b : dst) ASSERT_EQ(b, 0xCD) << c.what;
    }
}

TEST(ImageBufferHelpers, LevelPlanesInOneBlock) {
    std::vector<kzr::UInt8> block(4096);
    // Offsets are indexed by absolute level, while the output arrays start at the first requested
    // level: slot 0 holds level 1, at offset 1000.
    const kzr::UInt64 offsets[4] = {0, 1000, 2000, 3000};
    // Levels 1 to 3 of a 37 x 9 image of 3-byte pixels.
    LevelPlaneImage image{block.data(), offsets, {}, {}, 1, 3, 37, 9, 3, 0};
    kzr::UInt8* begins[3];
    kzr::UInt8* ends[3];
    // A row count of 0 means the image's own height, 9 here.
    ASSERT_TRUE(GetLevelPlanes(image, 0, begins, ends, 3));
    // Level 1: 5 rows of 19 x 3 = 57 -> 64 bytes; level 2: 3 rows of 10 x 3 =
    // 30 -> 32; level 3: 2 rows of 5 x 3 = 15 -> 16.
    const kzr::UInt64 want_offset[3] = {1000, 2000, 3000}, want_span[3] = {5 * 64, 3 * 32, 2 * 16};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(begins[k], block.data() + want_offset[k]) << k;
        EXPECT_EQ(static_cast<kzr::UInt64>(ends[k] - begins[k]), want_span[k]) << k;
    }
    // A row count of 17 instead of the height: level 1 has 9 rows.
    ASSERT_TRUE(GetLevelPlanes(image, 17, begins, ends, 3));
    // 17 rows halve, rounding up, to 9.
    EXPECT_EQ(ends[0] - begins[0], 9 * 64);

    // Level 0 of a bit-packed image counts the pixel size in bits: 37 x 1
    // bits = 5 bytes -> 16; level 1 in bytes again: 19 -> 32.
    image.m_first_level = 0;
    image.m_last_level = 1;
    image.m_pixel_size = 1;
    image.m_flags = 2;
    ASSERT_TRUE(GetLevelPlanes(image, 0, begins, ends, 3));
    EXPECT_EQ(ends[0] - begins[0], 9 * 16);
    EXPECT_EQ(ends[1] - begins[1], 5 * 32);
}

TEST(ImageBufferHelpers, LevelPlanesWithoutBlockAndRefusals) {
    kzr::UInt8 a[8], b[8];
    LevelPlaneImage image;
    image.mp_first_plane[0] = a;
    image.mp_first_plane[1] = a + 8;
    image.mp_last_plane[0] = b;
    image.mp_last_plane[1] = b + 4;
    image.m_first_level = 2;
    image.m_last_level = 4;
    kzr::UInt8* begins[3] = {};
    kzr::UInt8* ends[3] = {};
    // Levels 2 to 4 fill three slots. Without a block, the first and last slots take their begin
    // and end from the two plane pairs; the middle slot is left unchecked.
    ASSERT_TRUE(GetLevelPlanes(image, 0, begins, ends, 3));
    EXPECT_EQ(begins[0], a);
    EXPECT_EQ(ends[0], a + 8);
    EXPECT_EQ(begins[2], b);
    EXPECT_EQ(ends[2], b + 4);
    EXPECT_FALSE(GetLevelPlanes(image, 0, begins, ends, 2)) << "more levels than room";
    image.m_last_level = 1;
    EXPECT_FALSE(GetLevelPlanes(image, 0, begins, ends, 3)) << "last below first";
    image.m_first_level = 0;
    image.m_last_level = 32;
    // Room for 64 levels rules out the capacity check, so the refusal comes from the level number.
    EXPECT_FALSE(GetLevelPlanes(image, 0, begins, ends, 64)) << "level past 31";
}

TEST(ImageBufferHelpers, DisplayListIndexMapping) {
    const struct {
        kzr::Int64 a, n, c, want;
    } cases[] = {
        {0, 5, 4, -1}, {1, 5, 4, 0}, {4, 5, 4, 3}, {5, 5, 4, -1}, {0, 5, 5, 0}, {4, 5, 5, 4},
        {-1, 5, 5, -1}, {2, 5, 3, -1}, {0, 5, 0, -1}, {0, 0, -1, -1}, {0, 1, 0, -1},
    };
    // With c equal to n the index passes through; with c one less than n it shifts down by one, so
    // 4 becomes 3 and 0 becomes -1. Any other c, or an index outside 0 to n - 1, gives -1.
    for (const auto& c : cases) EXPECT_EQ(MapDisplayListIndex(c.a, c.n, c.c), c.want) << c.a << " " << c.n << " " << c.c;
}
