// CFF operands and CID font pieces: DICT integers and reals, the Type 2
// numbers of generated CID fonts (rounded to a grid, 16.16 truncated), the
// glyph writer's scaling and limits, the CIDSet bitmap and the compact
// width array.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/CFFOperands.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace kzr::Filters {
namespace {

template <class Fn>
std::string HexOf(Fn&& fn) {
    // Runs fn on a writer over a memory filter and returns the bytes as hex, so an expected
    // encoding can be written as text. An exception thrown by fn passes through to the caller,
    // which the EXPECT_THROW checks rely on.
    MemoryFilter mem(64, false);
    FilterWriter w(&mem);
    fn(w);
    // Bytes may still wait in the writer, so Count is read only after this.
    w.Flush();
    std::string s;
    // Room for a space, two digits and the terminating zero.
    char buf[4];
    for (UInt64 i = 0; i < mem.Count(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", mem.GetBuffer()[i]);
        s += buf;
    }
    return s;
}

// Integers take the smallest form that holds them: 107 is one byte, 107 + 139 = F6, and 1131 is
// two, (FA - F7) x 256 + FF + 108. After 1C and 1D come 16 and 32 bits, high byte first. Other
// numbers, and whole ones beyond 32 bits such as 3e9, follow 1E as decimal digits of 4 bits each,
// where A is the point, B and C start a positive or negative exponent, E is the minus sign and F
// ends the number.
TEST(CFFOperands, DictNumbersTakeTheShortestForm) {
    const struct {
        double value;
        const char* bytes;
    } cases[] = {
        {107, "F6"},
        {108, "F7 00"},
        {1131, "FA FF"},
        {1132, "1C 04 6C"},
        {-32768, "1C 80 00"},
        {32768, "1D 00 00 80 00"},
        {-99999999, "1D FA 0A 1F 01"},
        {0.5, "1E 0A 5F"},
        {-2.25, "1E E2 A2 5F"},
        {0.001, "1E 0A 00 1F"},
        {1e-10, "1E 1C 10 FF"},
        {1.5e12, "1E 1A 5B 12 FF"},
        {3e9, "1E 3B 09 FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexOf([&](FilterWriter& w) { WriteCFFDictNum(w, c.value); }), c.bytes) << c.value;
    }
    EXPECT_THROW(HexOf([](FilterWriter& w) { WriteCFFDictNum(w, std::nan("")); }), Common::Exception);
}

TEST(CFFOperands, GeneratedFontNumbersRoundAndTruncate) {
    Type2NumForm cid;
    cid.round_fixed = false;
    // Copied from cid, so the grid form truncates its 16.16 values as well.
    Type2NumForm grid = cid;
    // Steps of a quarter: 1.3 x 4 = 5.2 rounds to 5, giving 1.25, and 1.125 x 4 = 4.5 goes to the
    // even 4, giving 1.
    grid.rounding = 4;
    const struct {
        const char* what;
        double value;
        const Type2NumForm* form;
        const char* bytes;
    } cases[] = {
        {"integer split by 10 bits", 100000, &cid, "EC FA 94 0C 18 F9 34 0C 0A"},
        {"16.16", 1.5, &cid, "FF 00 01 80 00"},
        {"16.16 truncated", 1.0 / 3, &cid, "FF 00 00 55 55"},
        {"16.16 truncated toward zero", -1.0 / 3, &cid, "FF FF FF AA AB"},
        {"moved to the grid", 1.3, &grid, "FF 00 01 40 00"},
        {"a half step goes to even", 1.125, &grid, "8C"},
        {"grid value that is whole", 2.9, &grid, "8E"},
    };
    // The split integer reads as 97 x 1024 + 672 = 100000, with 0C 18 multiplying and 0C 0A
    // adding. Truncation shows in -1/3: -21845.33 becomes -21845, which ends in AA AB.
    for (const auto& c : cases) {
        EXPECT_EQ(HexOf([&](FilterWriter& w) { WriteType2Num(w, c.value, *c.form); }), c.bytes) << c.what;
    }
    // Generated fonts are refused bad numbers too.
    EXPECT_THROW(HexOf([&](FilterWriter& w) { WriteType2Num(w, std::nan(""), cid); }), Common::Exception);
    // Finite, but far too large for any of these number forms.
    EXPECT_THROW(HexOf([&](FilterWriter& w) { WriteType2Num(w, 1e300, cid); }), Common::Exception);
}

TEST(CFFOperands, GlyphWriterScalesAndRefusesWhole) {
    Type2GlyphWriter writer;
    writer.SetScale(0.5);
    writer.WriteGlyph(nullptr, 0, nullptr, 0, 1000);
    const UInt8 ops[] = {1, 2, 6, 4, 3};
    // Each pair is scaled by 0.5 and its y changes sign, so (100, -200) becomes (50, 100). The
    // output holds differences from the previous point: the line to (150, 100) is written as (100,
    // 0).
    const double pts[] = {100, -200, 300, -200, 300, 0, 400, 0, 400, 100};
    writer.WriteGlyph(ops, sizeof ops, pts, std::size(pts), 600);
    ASSERT_EQ(writer.GlyphCount(), 2u);
    const std::vector<UInt8> bytes(writer.Data(), writer.Data() + writer.Size());
    // 1000 x 0.5 + 0.5 as 16.16; then (50, 100) rmoveto, (100, 0) rlineto, a
    // curve; the close and the quadratic code take no points.
    const std::vector<UInt8> want = {0xFF, 0x01, 0xF4, 0x80, 0x00, 0x0E, 0xFF, 0x01, 0x2C, 0x80, 0x00,
                                     0xBD, 0xEF, 0x15, 0xEF, 0x8B, 0x05, 0x8B, 0x27, 0xBD, 0x8B, 0x8B,
                                     0x59, 0x08, 0x0E};
    EXPECT_EQ(bytes, want);
    // Ends holds the offset just past each glyph: the first takes bytes 0 to 5, the second bytes 6
    // to 24.
    EXPECT_EQ(writer.Ends(), (std::vector<UInt32>{6, 25}));
    EXPECT_EQ(writer.MinCoordinate(), -100);
    // Too few points, or a number it cannot write: nothing of the glyph stays.
    const double nan_pts[] = {std::nan(""), 0};
    // The move and the line use up the four numbers, which leaves none for the curve.
    EXPECT_THROW(writer.WriteGlyph(ops, sizeof ops, pts, 4, 0), Common::Exception);
    EXPECT_THROW(writer.WriteGlyph(ops, 1, nan_pts, 2, 0), Common::Exception);
    EXPECT_EQ(writer.GlyphCount(), 2u);
    EXPECT_EQ(writer.Size(), 25u);
    // The next glyph starts where the last good one ended.
    writer.WriteGlyph(nullptr, 0, nullptr, 0, 0);
    // Even a glyph of width 0 without outline takes 6 bytes: 0 x 0.5 + 0.5 as five bytes of 16.16,
    // then 0E.
    EXPECT_EQ(writer.Ends().back(), 31u);
}

TEST(CFFOperands, CIDSetAndWidthArray) {
    // CID n sets bit 0x80 >> (n % 8) of byte n / 8, so 9 gives 0x40 in byte 1. The array ends with
    // the byte of the highest CID.
    EXPECT_EQ(MakeCIDSet({0, 9}), (std::vector<UInt8>{0x80, 0x40}));
    EXPECT_EQ(MakeCIDSet({7}), (std::vector<UInt8>{0x01}));
    EXPECT_EQ(MakeCIDSet({8}), (std::vector<UInt8>{0x00, 0x80}));
    EXPECT_EQ(MakeCIDSet({65535}).size(), 8192u);
    EXPECT_TRUE(MakeCIDSet({}).empty());
    CompactWidthArray w;
    // A group grows only while each CID is one more than the last. 2 comes after 10, so it opens a
    // third group and is not sorted in front of 3.
    for (UInt32 cid : {3u, 4u, 5u, 9u, 10u, 2u}) w.Add(cid, cid * 100.0);
    ASSERT_EQ(w.Groups().size(), 3u);
    EXPECT_EQ(w.Groups()[0].first_cid, 3u);
    EXPECT_EQ(w.Groups()[0].widths, (std::vector<double>{300, 400, 500}));
    EXPECT_EQ(w.Groups()[1].first_cid, 9u);
    EXPECT_EQ(w.Groups()[1].widths, (std::vector<double>{900, 1000}));
    EXPECT_EQ(w.Groups()[2].first_cid, 2u);
}

}  // namespace
}  // namespace kzr::Filters
