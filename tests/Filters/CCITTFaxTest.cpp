// CCITTFaxDecode and CCITTFaxEncode: hand-coded T.4/T.6 bit strings, the
// damaged-data rules, the Group 4 encoder's codes, round trips, and our
// Group 4 data read by poppler's pdfimages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "DecodeTestUtil.h"
#include "PnmTestUtil.h"
#include "Filters/CCITTFaxDecode.h"
#include "Filters/CCITTFaxEncode.h"
#include "Filters/FilterWriter.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "TestFilters.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

using testing::DecodeAll;
using testing::Source;
using testing::StringSink;

// Bytes from a string of '0' and '1' (spaces ignored), padded with 0 bits.
std::string Bits(const std::string& text) {
    std::string out;
    int n = 0;
    unsigned char byte = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        byte = static_cast<unsigned char>((byte << 1) | (c == '1'));
        if (++n == 8) {
            out.push_back(static_cast<char>(byte));
            n = 0;
            byte = 0;
        }
    }
    if (n) out.push_back(static_cast<char>(byte << (8 - n)));
    return out;
}

const char* const kEOL = "000000000001 ";

struct Params {
    int k = 0;
    bool end_of_line = false;
    bool byte_align = false;
    int columns = 8;
    int rows = 0;
    bool end_of_block = true;
    bool black_is_1 = true;
    int damaged = 0;
};

std::string Decode(const std::string& data, const Params& p) {
    CCITTFaxDecode f(Source(data, 3), p.k, p.end_of_line, p.byte_align, p.columns, p.rows, p.end_of_block,
                     p.black_is_1, p.damaged);
    return DecodeAll(f);
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Rows of 8 pixels: W2 B3 W3 is 00111000 (0x38 with BlackIs1), W8 is 00.
const char* const kRow38 = "0111 10 1000 ";
const char* const kRowWhite = "10011 ";

struct DecodeCase {
    const char* name;
    std::string data;
    Params params;
    std::string expected;  // hex
    std::size_t warnings;
};

std::vector<DecodeCase> DecodeCases() {
    Params g4;
    g4.k = -1;
    g4.columns = 16;
    Params g4_black0 = g4;
    g4_black0.black_is_1 = false;
    Params rows3;
    rows3.rows = 3;
    Params g4_rows2 = g4;
    g4_rows2.rows = 2;
    Params mixed;
    mixed.k = 2;
    Params resync;
    resync.end_of_line = true;
    resync.damaged = 5;
    Params aligned;
    aligned.byte_align = true;
    return {
        {"group4_white_row", Bits("1"), g4, "00 00", 0},
        {"group4_white_row_black_is_0", Bits("1"), g4_black0, "FF FF", 0},
        {"group3_eols_and_rtc",
         Bits(std::string(kEOL) + kRow38 + kEOL + kRowWhite + kEOL + kEOL + kEOL + kEOL + kEOL + kEOL + "1111"),
         Params{}, "38 00", 0},
        {"data_ends_after_row_1_of_3", Bits(kRow38), rows3, "38 38 38", 0},
        {"rows_2_of_5_coded", Bits("11111"), g4_rows2, "00 00 00 00", 0},
        // Row 4 starts with W2 and then an invalid code (eight 0 bits, a 1):
        // it is delivered completed with white, and decoding ends.
        {"damaged_row_4_ends", Bits(std::string(kRow38) + kRow38 + kRow38 + "0111 000000001 1111111"), Params{},
         "38 38 38 00", 2},
        {"mixed_first_row_two_dimensional", Bits("0 1"), mixed, "", 0},
        // W2 B9: the black run reaches beyond the row and is cut.
        {"runs_beyond_row_cut", Bits("0111 000100"), Params{}, "3F", 1},
        // W2 B3 and an EOL inside the row: filled with white; with EndOfLine
        // and a damaged-row allowance decoding resumes at the EOL.
        {"short_row_filled_then_resync", Bits(std::string(kEOL) + "0111 10 " + kEOL + kRow38), resync, "38 38", 2},
        {"short_row_ends_without_allowance", Bits(std::string(kEOL) + "0111 10 " + kEOL + kRow38), Params{}, "38",
         2},
        // EncodedByteAlign: each row starts on a byte boundary.
        {"byte_aligned_rows", Bits("0111 10 1000 000000 0111 10 1000 000000"), aligned, "38 38", 0},
        {"nothing_at_all", "", rows3, "00 00 00", 0},
    };
}

TEST(CCITTFaxDecodeTest, DecodesTheCasesOfTheTable) {
    for (const DecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.name);
        Common::WarningCapture warnings;
        EXPECT_EQ(Hex(Decode(c.data, c.params)), c.expected);
        EXPECT_EQ(warnings.Count(), c.warnings);
        if (c.warnings) EXPECT_TRUE(warnings.Contains("CCITTFaxDecode::Unexpected"));
    }
}

TEST(CCITTFaxDecodeTest, LongRunsUseMakeUpCodes) {
    // 2600 columns: W2560 (extended make-up) + W40 fills the row.
    Params p;
    p.columns = 2600;
    const std::string row = Decode(Bits("000000011111 00101001"), p);
    ASSERT_EQ(row.size(), 325u);
    EXPECT_EQ(row, std::string(325, '\0'));
    // W64 + W0 then B1800 (B1728 + B64 + B8): black from pixel 64 to the end.
    p.columns = 1864;
    const std::string mixed = Decode(Bits("11011 00110101 0000001100101 0000001111 000101"), p);
    ASSERT_EQ(mixed.size(), 233u);
    EXPECT_EQ(mixed, std::string(8, '\0') + std::string(225, '\xFF'));
}

TEST(CCITTFaxDecodeTest, RefusesColumnsOutOfRange) {
    for (int columns : {0, -8, (1 << 20) + 1}) {
        SCOPED_TRACE(columns);
        EXPECT_THROW(CCITTFaxDecode(Source("\x80"), -1, false, false, columns, 0, true, false, 0),
                     Common::Exception);
    }
}

TEST(CCITTFaxDecodeTest, ImpossibleTwoDimensionalGeometryThrowsBadStream) {
    // Row 1 is all black (H W0 B16), so on row 2 b1 is 0 and VL1 would end
    // a run at -1.
    Params g4;
    g4.k = -1;
    g4.columns = 16;
    try {
        Decode(Bits("001 00110101 0000010111 010"), g4);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Bad stream");
    }
}

// Rows of one bit per pixel, 1 black, rows padded to whole bytes; random
// blocks of black like text, so that every coding mode occurs.
std::string RandomBitmap(int columns, int rows, unsigned seed) {
    std::mt19937 rng(seed);
    const int row_bytes = (columns + 7) / 8;
    std::vector<unsigned char> image(static_cast<std::size_t>(row_bytes) * rows, 0);
    for (int blob = 0; blob < rows * columns / 200 + 3; ++blob) {
        const int x0 = static_cast<int>(rng() % columns);
        const int y0 = static_cast<int>(rng() % rows);
        const int w = 1 + static_cast<int>(rng() % 40);
        const int h = 1 + static_cast<int>(rng() % 6);
        for (int y = y0; y < y0 + h && y < rows; ++y) {
            for (int x = x0 + static_cast<int>(rng() % 3); x < x0 + w && x < columns; ++x) {
                image[static_cast<std::size_t>(y) * row_bytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
        }
    }
    return std::string(image.begin(), image.end());
}

std::string Encode(const std::string& rows, int columns, UInt64 buf_size = 65536) {
    auto sink = std::make_unique<StringSink>(5);
    StringSink* out = sink.get();
    CCITTFaxEncode enc(std::move(sink), columns, buf_size);
    FilterWriter writer(&enc);
    writer.WriteBuffer(rows.data(), rows.size());
    writer.Flush();
    return out->m_out;
}

TEST(CCITTFaxEncodeTest, CodesTheCasesOfTheTable) {
    struct Case {
        const char* name;
        std::string rows;
        int columns;
        std::string expected_bits;
    } cases[] = {
        {"white_row_is_vertical_0", std::string(2, '\0'), 16, "1"},
        // Black 3..5 twice: H W3 B3 V0, then the second row V0 V0 V0.
        {"identical_rows", std::string("\x1C\x00\x1C\x00", 4), 16, "001 1000 10 1  111"},
        // W3000 is make-up 2560, make-up 384, terminating 56; then B8.
        {"run_of_3000", std::string(375, '\0') + std::string(1, '\xFF'), 3008,
         "001 000000011111 00110111 01011001 000101"},
        // Two and a half rows: the half row is dropped.
        {"fractional_row_dropped", std::string(5, '\0'), 16, "1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(Encode(c.rows, c.columns)), Hex(Bits(c.expected_bits)));
    }
}

TEST(CCITTFaxEncodeTest, SecondFlushWritesNothing) {
    auto sink = std::make_unique<StringSink>(64);
    StringSink* out = sink.get();
    CCITTFaxEncode enc(std::move(sink), 16);
    FilterWriter writer(&enc);
    writer.WriteBuffer("\0\0", 2);
    writer.Flush();
    const std::string first = out->m_out;
    enc.Flush();
    EXPECT_EQ(out->m_out, first);
    EXPECT_EQ(Hex(first), "80");
    EXPECT_STREQ(enc.GetDecodeName(), "CCITTFaxDecode");
}

std::string MaskPadding(std::string rows, int columns) {
    const int row_bytes = (columns + 7) / 8;
    if (columns % 8 == 0) return rows;
    const auto mask = static_cast<unsigned char>(0xFF << (8 - columns % 8));
    for (std::size_t i = row_bytes - 1; i < rows.size(); i += row_bytes) rows[i] = static_cast<char>(rows[i] & mask);
    return rows;
}

TEST(CCITTFaxEncodeTest, EncodedImagesDecodeToTheSameBits) {
    for (int columns : {1, 7, 8, 9, 100, 1728, 3000}) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(columns) + " columns, seed " + std::to_string(seed));
            const int rows = 40;
            const std::string image = MaskPadding(RandomBitmap(columns, rows, seed), columns);
            // A small buffer makes rows arrive in pieces.
            const std::string coded = Encode(image, columns, 7);
            Params p;
            p.k = -1;
            p.columns = columns;
            p.rows = rows;
            Common::WarningCapture warnings;
            EXPECT_EQ(MaskPadding(Decode(coded, p), columns), image);
            EXPECT_EQ(warnings.Count(), 0u);
        }
    }
}

TEST(CCITTFaxEncodeTest, PopplerReadsOurGroup4Data) {
    if (!support::HaveTool("pdfimages")) KZR_SKIP_MISSING("pdfimages (poppler-utils)");
    const int columns = 203;
    const int rows = 61;
    const std::string image = MaskPadding(RandomBitmap(columns, rows, 7), columns);
    const std::string coded = Encode(image, columns);
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 4 0 R "
               "/Resources << /XObject << /Im0 5 0 R >> >> >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\nq 203 0 0 61 0 0 cm /Im0 Do Q\nendstream");
    pdf.Obj(5, "<< /Type /XObject /Subtype /Image /Width 203 /Height 61 /BitsPerComponent 1 "
               "/ImageMask true /Decode [1 0] /Filter /CCITTFaxDecode "
               "/DecodeParms << /K -1 /Columns 203 /Rows 61 /BlackIs1 true >> /Length LEN >>\nstream\n" +
                   coded + "\nendstream");
    support::ScratchDir dir;
    const std::string path = dir.Write("g4.pdf", pdf.Build("/Root 1 0 R"));
    const support::CommandResult r = support::RunCommand({"pdfimages", path, dir.File("img")});
    ASSERT_EQ(r.status, 0) << r.output;
    const testing::Pnm pbm = testing::ReadPnm(support::ReadFile(dir.File("img-000.pbm")));
    ASSERT_EQ(pbm.width, columns);
    ASSERT_EQ(pbm.height, rows);
    // pdfimages writes the samples as stored (1 = black in PBM as in our rows).
    EXPECT_EQ(MaskPadding(pbm.pixels, columns), image);
}

}  // namespace
}  // namespace kzr::Filters
