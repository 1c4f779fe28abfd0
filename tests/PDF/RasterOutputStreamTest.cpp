/*
 * Writes raster files row by row through RasterOutputStreamRGBA and compares the bytes on disk
 * afterwards. Begin() loads the first row, GetConstRow() and GetRow() give access to the current
 * one, FlushRow() stores it and Next() moves on until it returns false. The tests with the fixture
 * share one file path, and they destroy the stream before reading the file, so that its output is
 * complete. Opening the path again continues on the stored pixels. Rectangle intersection and the
 * opening of files are covered as well.
 */
#include "PDF/RasterOutputStream.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using support::ReadFile;
using support::ScratchDir;
using support::WriteFile;

// Takes an explicit length, so zero bytes are kept and rows can be compared and printed as
// strings.
std::string Bytes(const UInt8* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

class RasterOutputStreamTest : public ::testing::Test {
protected:
    // With swap set, the rows in memory are BGRA while the file stays RGBA.
    std::unique_ptr<RasterOutputStreamRGBA> Open(UInt32 w, UInt32 h, bool swap = false) {
        return OpenRasterOutputStream(UString(m_file.c_str()), w, h, swap);
    }
    // Must stay declared before m_file, whose initializer asks it for the path.
    ScratchDir m_dir{"kzr-raster-out"};
    std::string m_file = m_dir.File("page.rgba");
};

TEST_F(RasterOutputStreamTest, NewFileStartsWhiteAndHoldsExactlyTheFlushedRows) {
    auto s = Open(3, 2);
    ASSERT_TRUE(s->Begin());
    UInt32 pixels = 0;
    const UInt8* row = s->GetConstRow(pixels);
    EXPECT_EQ(pixels, 3u);
    // Three pixels of four bytes each. Nothing is stored yet, so the row comes up opaque white.
    EXPECT_EQ(Bytes(row, 12), std::string(12, '\xFF'));
    int flushed = 0;
    // Begin() has already loaded row 0, so the row is handled before the first Next().
    do {
        UInt8* w = s->GetRow(pixels);
        // Row 0 holds 0 to 11 and row 1 holds 100 to 111, so a misplaced row or byte shows up in
        // the file.
        for (UInt32 i = 0; i < pixels * 4; ++i) w[i] = static_cast<UInt8>(flushed * 100 + i);
        s->FlushRow();
        ++flushed;
    } while (s->Next());
    EXPECT_TRUE(s->AtEnd());
    EXPECT_FALSE(s->Next());  // never past the end
    EXPECT_EQ(flushed, 2);
    s.reset();
    const std::string file = ReadFile(m_file);
    ASSERT_EQ(file.size(), 24u);
    // For example, byte 13 is byte 1 of row 1 and must be 101.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<UInt8>(file[i]), (i / 12) * 100 + i % 12) << i;
}

TEST_F(RasterOutputStreamTest, StoredRowsAreReadBackSoLaterRendersComposeOntoThem) {
    std::string page;
    // The 24 bytes run from 1 to 24: all distinct and none zero, so the zeros written later stand
    // out.
    for (int i = 0; i < 2 * 3 * 4; ++i) page += static_cast<char>(i + 1);
    ASSERT_TRUE(WriteFile(m_file, page));
    auto s = Open(3, 2);
    ASSERT_TRUE(s->Begin());
    UInt32 pixels = 0;
    EXPECT_EQ(Bytes(s->GetConstRow(pixels), 12), page.substr(0, 12));
    // Change one pixel of row 1 only.
    ASSERT_TRUE(s->Next());
    EXPECT_EQ(Bytes(s->GetConstRow(pixels), 12), page.substr(12, 12));
    // Byte 4 is where pixel 1 starts. Row 1 begins at offset 12, so the file changes at offsets 16
    // to 19.
    std::memset(s->GetRow(pixels) + 4, 0, 4);
    // Just row 1 is flushed; row 0 was read but not written, and its stored bytes must survive.
    s->FlushRow();
    s.reset();
    std::string expected = page;
    std::memset(&expected[16], 0, 4);
    EXPECT_EQ(ReadFile(m_file), expected);
}

TEST_F(RasterOutputStreamTest, SwapStoresBgraAsRgbaAndReadsItBackInTheRenderersOrder) {
    auto s = Open(1, 1, true);
    ASSERT_TRUE(s->Begin());
    UInt32 pixels = 0;
    const UInt8 bgra[4] = {10, 20, 30, 255};
    std::memcpy(s->GetRow(pixels), bgra, 4);
    s->FlushRow();
    // The row must still be BGRA after the flush: swapping for the file may not leave the caller's
    // row swapped.
    EXPECT_EQ(Bytes(s->GetConstRow(pixels), 4), Bytes(bgra, 4));
    s.reset();
    // In the file the first and third bytes have changed places: 30, 20, 10, 255.
    EXPECT_EQ(ReadFile(m_file), std::string("\x1E\x14\x0A\xFF", 4));
    // A second render that leaves the pixel alone keeps it as it was.
    s = Open(1, 1, true);
    ASSERT_TRUE(s->Begin());
    EXPECT_EQ(Bytes(s->GetConstRow(pixels), 4), Bytes(bgra, 4));
    // Loading swaps the bytes and flushing swaps them back, so an untouched row is stored
    // unchanged. A swap on one side alone would exchange red and blue with each render.
    s->FlushRow();
    s.reset();
    EXPECT_EQ(ReadFile(m_file), std::string("\x1E\x14\x0A\xFF", 4));
}

TEST_F(RasterOutputStreamTest, RowsAfterAGapExtendTheFileWithZeros) {
    auto s = Open(2, 3);
    ASSERT_TRUE(s->Begin());
    ASSERT_TRUE(s->Next());
    ASSERT_TRUE(s->Next());
    UInt32 pixels = 0;
    // Rows 0 and 1 are passed without a flush, so the first write lands at offset 2 * 2 * 4 = 16
    // and the file ends at 24.
    std::memset(s->GetRow(pixels), 7, 8);
    s->FlushRow();
    EXPECT_EQ(s->GetFileLength(), 24);
    s.reset();
    EXPECT_EQ(ReadFile(m_file), std::string(16, '\0') + std::string(8, '\x07'));
}

TEST_F(RasterOutputStreamTest, PageWithoutRowsLoadsNothing) {
    auto s = Open(3, 0);
    // With a height of 0 there is no row to load, so Begin() returns false and the stream is at
    // its end at once.
    EXPECT_FALSE(s->Begin());
    EXPECT_TRUE(s->AtEnd());
    s.reset();
    EXPECT_EQ(ReadFile(m_file), "");
}

TEST_F(RasterOutputStreamTest, ShortWriteIsReported) {
    // This Linux device accepts being opened but fails writes as if the disk were full.
    std::FILE* full = std::fopen("/dev/full", "r+b");
    if (!full) GTEST_SKIP() << "no /dev/full";
    RasterOutputStreamRGBA s(full, 3, 1, false);
    ASSERT_TRUE(s.Begin());
    try {
        // The failure has to come out of FlushRow() itself. Twelve bytes left waiting in a stdio
        // buffer would look like a success here.
        s.FlushRow();
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Write of 12 bytes to raster file failed");
        EXPECT_STREQ(e.GetConditionalExpression(), "actually_written == m_width");
        EXPECT_STREQ(e.GetFunction(), "FlushRow");
    }
}

TEST_F(RasterOutputStreamTest, RasterTooLargeForItsOffsetsOrRowBufferIsRefused) {
    // The raster would need about 7.4e19 bytes, more than a 64-bit offset can express, so the
    // constructor already refuses it.
    EXPECT_THROW(RasterOutputStreamRGBA(std::fopen(m_file.c_str(), "w+b"), 0xFFFFFFFFu, 0xFFFFFFFFu, false),
                 Common::Exception);
    // One row of 0x40000000 pixels takes 2^32 bytes, which wraps to 0 in 32 bits. The offsets
    // still fit, so construction succeeds and Begin() is the call that fails.
    RasterOutputStreamRGBA wide(std::fopen(m_file.c_str(), "w+b"), 0x40000000u, 1, false);
    try {
        wide.Begin();
        ADD_FAILURE() << "no failure";
    } catch (const Common::BadAllocException& e) {
        EXPECT_STREQ(e.GetMessage(), "Bad Allocation");
    }
}

TEST_F(RasterOutputStreamTest, PlatformFileOpenKeepsExistingFilesAndReportsImpossiblePaths) {
    ASSERT_TRUE(WriteFile(m_file, "keep"));
    // Opening must not truncate, or a later render would lose the pixels it is to draw onto.
    std::FILE* f = PlatformFileOpen(UString(m_file.c_str()));
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(ReadFile(m_file), "keep");

    // A space and a two-byte UTF-8 character: stat() finds the file just when the name reached the
    // file system with the same bytes.
    const std::string fresh = m_dir.File("new file \xC3\xA9.rgba");
    f = PlatformFileOpen(UString(StringRef(fresh.c_str())));
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct stat st;
    EXPECT_EQ(::stat(fresh.c_str(), &st), 0);

    try {
        // A missing file is created, but a missing directory is not, so this open fails.
        PlatformFileOpen(UString(m_dir.File("missing/page.rgba").c_str()));
        ADD_FAILURE() << "no failure";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Unable to open file for raster output");
        EXPECT_STREQ(e.GetConditionalExpression(), "fstream");
    }
}

// Rectangles are x, y, width, height. In the first case x runs from 5 to min(10, 15) and y from 0
// to min(10, 2), giving 5 by 2. Disjoint rectangles keep the larger origin with size 0. In the
// last case origin plus width exceeds a 32-bit int, yet the width must come out as 0x7FFFFFFF -
// 0x7FFFFFF0 = 0x0F.
TEST(IntRect, IntersectTakesTheLargerOriginAndClampsTheSize) {
    struct Case {
        IntRect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, -3, 10, 5}, {5, 0, 5, 2}},
        {{0, 0, 2, 2}, {5, 5, 1, 1}, {5, 5, 0, 0}},
        {{-5, -5, 10, 10}, {-5, -5, 10, 10}, {-5, -5, 10, 10}},
        {{0x7FFFFFF0, 0, 0x7FFFFFFF, 1}, {0, 0, 0x7FFFFFFF, 1}, {0x7FFFFFF0, 0, 0x0F, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntRect::Intersect(c.a, c.b), c.expected);
        EXPECT_EQ(IntRect::Intersect(c.b, c.a), c.expected);
    }
}

// A page drawn by an independent renderer, written through the stream in
// two renders (top half, then bottom half onto the same file, the second
// from BGRA rows), reads back as the same pixels.
TEST_F(RasterOutputStreamTest, PageFromAnIndependentRendererRoundTrips) {
    KZR_REQUIRE_TOOL("pdftoppm");
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 20] /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n1 0 0 rg 0 0 20 10 re f 0 0.5 1 rg 10 8 20 12 re f 0.2 0.9 0.1 rg 3 12 4 6 re f\n"
               "endstream");
    const std::string pdf_path = m_dir.Write("page.pdf", pdf.Build("/Root 1 0 R"));
    // At 72 dpi one PDF point is one pixel, so the 30 by 20 media box gives 30 by 20 pixels.
    const auto run = support::RunCommand(
        {"pdftoppm", "-r", "72", "-singlefile", pdf_path, m_dir.File("ref")}, support::ErrorOutput::e_discard);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string ppm = ReadFile(m_dir.File("ref.ppm"));
    std::istringstream header(ppm);
    std::string magic;
    UInt32 w = 0, h = 0, maxval = 0;
    header >> magic >> w >> h >> maxval;
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(maxval, 255u);
    ASSERT_EQ(w, 30u);
    ASSERT_EQ(h, 20u);
    // One whitespace byte separates the maximum value from the pixels; skipping more could swallow
    // pixel data.
    const std::size_t data = static_cast<std::size_t>(header.tellg()) + 1;
    ASSERT_EQ(ppm.size(), data + w * h * 3);
    auto rgb = [&](UInt32 x, UInt32 y, int c) { return static_cast<UInt8>(ppm[data + (y * w + x) * 3 + c]); };

    for (bool bottom : {false, true}) {
        auto s = Open(w, h, bottom);  // the second render's rows are BGRA
        ASSERT_TRUE(s->Begin());
        for (UInt32 y = 0; !s->AtEnd(); ++y, s->Next()) {
            // The first render stores rows 0 to 9, the second rows 10 to 19. The continue still
            // runs Next(), so skipped rows are passed without being flushed.
            if ((y >= h / 2) != bottom) continue;
            UInt32 pixels = 0;
            UInt8* row = s->GetRow(pixels);
            for (UInt32 x = 0; x < pixels; ++x) {
                // Red goes to byte 0 of an RGBA pixel and to byte 2 of a BGRA one; blue takes the
                // other place.
                row[4 * x + (bottom ? 2 : 0)] = rgb(x, y, 0);
                row[4 * x + 1] = rgb(x, y, 1);
                row[4 * x + (bottom ? 0 : 2)] = rgb(x, y, 2);
                row[4 * x + 3] = 255;
            }
            s->FlushRow();
        }
    }
    const std::string raw = ReadFile(m_file);
    ASSERT_EQ(raw.size(), std::size_t{w} * h * 4);
    for (UInt32 y = 0; y < h; ++y) {
        for (UInt32 x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The check covers both halves in RGBA order, so it fails if the second render
                // damaged the first half or its swap was not undone in the file.
                ASSERT_EQ(static_cast<UInt8>(raw[(y * w + x) * 4 + c]), rgb(x, y, c)) << x << "," << y << " c" << c;
            }
            ASSERT_EQ(static_cast<UInt8>(raw[(y * w + x) * 4 + 3]), 255);
        }
    }
}

}  // namespace
}  // namespace kzr::PDF
