// JBIG2Decode on embedded streams written here: a page information segment
// and an immediate generic region coded with MMR (T.6, made by our Group 4
// encoder, whose output poppler reads in CCITTFaxTest), checked against the
// bitmap they were made from and against the jbig2dec command line.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "DecodeTestUtil.h"
#include "Filters/CCITTFaxEncode.h"
#include "Filters/FilterWriter.h"
#include "Filters/JBIG2Decode.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "TestFilters.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

using testing::DecodeAll;
using testing::Source;
using testing::StringSink;

std::string U32(UInt32 v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One segment header (no referred-to segments, one-byte page association)
// followed by its data.
std::string Segment(UInt32 number, int type, int page, const std::string& data) {
    return U32(number) + static_cast<char>(type) + '\0' + static_cast<char>(page) + U32(data.size()) + data;
}

std::string PageInfo(UInt32 number, int page, UInt32 width, UInt32 height) {
    return Segment(number, 48, page, U32(width) + U32(height) + U32(0) + U32(0) + '\0' + std::string(2, '\0'));
}

std::string Mmr(const std::string& rows, int width) {
    auto sink = std::make_unique<StringSink>(64);
    StringSink* out = sink.get();
    CCITTFaxEncode enc(std::move(sink), width);
    FilterWriter writer(&enc);
    writer.WriteBuffer(rows.data(), rows.size());
    writer.Flush();
    return out->m_out;
}

// An immediate lossless generic region covering the page, MMR coded; rows
// of one bit per pixel, 1 black.
std::string Region(UInt32 number, int page, const std::string& rows, UInt32 width, UInt32 height) {
    const std::string info = U32(width) + U32(height) + U32(0) + U32(0) + '\0';
    return Segment(number, 39, page, info + '\x01' + Mmr(rows, static_cast<int>(width)));
}

std::string EndOfPage(UInt32 number, int page) { return Segment(number, 49, page, ""); }

std::string Bitmap(UInt32 width, UInt32 height, unsigned seed) {
    std::mt19937 rng(seed);
    const UInt32 row = (width + 7) / 8;
    std::string bits(static_cast<std::size_t>(row) * height, '\0');
    for (char& c : bits) c = static_cast<char>(rng() & rng());  // about a quarter black
    if (width % 8) {
        const auto mask = static_cast<unsigned char>(0xFF << (8 - width % 8));
        for (std::size_t i = row - 1; i < bits.size(); i += row) bits[i] = static_cast<char>(bits[i] & mask);
    }
    return bits;
}

std::string Inverted(std::string bits, UInt32 width) {
    const UInt32 row = (width + 7) / 8;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<char>(~bits[i]);
        // Bits past the last column are white as well.
        if (width % 8 && i % row == row - 1) bits[i] = static_cast<char>(bits[i] | (0xFF >> (width % 8)));
    }
    return bits;
}

std::string Decode(const std::string& stream, FilterPtr globals, UInt32 width, UInt32 height) {
    JBIG2Decode f(Source(stream, 11), std::move(globals), width, height);
    return DecodeAll(f);
}

TEST(JBIG2DecodeTest, RowsComeOutInvertedAndWithoutTheStride) {
    // 9 pixels: rows of 2 bytes in a stride of 8.
    for (UInt32 width : {9u, 64u, 203u}) {
        SCOPED_TRACE(width);
        const UInt32 height = 23;
        const std::string bits = Bitmap(width, height, width);
        const std::string stream = PageInfo(0, 1, width, height) + Region(1, 1, bits, width, height) + EndOfPage(2, 1);
        Common::WarningCapture warnings;
        const std::string out = Decode(stream, nullptr, width, height);
        EXPECT_EQ(out.size(), (width + 7) / 8 * height);
        EXPECT_EQ(out, Inverted(bits, width));
        EXPECT_EQ(warnings.Count(), 0u);
    }
}

TEST(JBIG2DecodeTest, GlobalsComeFirstAndEmptyGlobalsAreNone) {
    const std::string bits = Bitmap(40, 10, 3);
    const std::string page = PageInfo(0, 1, 40, 10);
    const std::string region = Region(1, 1, bits, 40, 10);
    const std::string expected = Inverted(bits, 40);
    EXPECT_EQ(Decode(page + region, nullptr, 40, 10), expected);
    EXPECT_EQ(Decode(page + region, Source(""), 40, 10), expected);
    // The page's information segment held by the globals stream instead.
    EXPECT_EQ(Decode(region, Source(page), 40, 10), expected);
}

TEST(JBIG2DecodeTest, FirstPageOnlyAndBlankPagesAreWhite) {
    const std::string one = Bitmap(16, 4, 1);
    const std::string two = Bitmap(16, 4, 2);
    const std::string stream = PageInfo(0, 1, 16, 4) + Region(1, 1, one, 16, 4) + EndOfPage(2, 1) +
                               PageInfo(3, 2, 16, 4) + Region(4, 2, two, 16, 4) + EndOfPage(5, 2);
    EXPECT_EQ(Decode(stream, nullptr, 16, 4), Inverted(one, 16));
    EXPECT_EQ(Decode(PageInfo(0, 1, 16, 4) + EndOfPage(1, 1), nullptr, 16, 4), std::string(8, '\xFF'));
    // A page smaller than the image leaves the rest white.
    EXPECT_EQ(Decode(PageInfo(0, 1, 16, 4) + Region(1, 1, one, 16, 4), nullptr, 16, 6),
              Inverted(one, 16) + std::string(4, '\xFF'));
}

TEST(JBIG2DecodeTest, FailuresAndSizeLimits) {
    struct Case {
        const char* name;
        std::string stream;
        UInt32 width;
        UInt32 height;
    } cases[] = {
        {"no_segments_at_all", "garbage that is no JBIG2 segment", 16, 4},
        {"zero_width", PageInfo(0, 1, 16, 4), 0, 4},
        {"zero_height", PageInfo(0, 1, 16, 4), 16, 0},
        // The image's own bitmap would pass the limit: refused before allocating.
        {"image_beyond_limit", PageInfo(0, 1, 16, 4), 100000, 100000},
        // A page information segment claiming 100000 x 100000 (1.25 GB):
        // jbig2dec's allocation is refused by our budget, and no page results.
        {"page_beyond_budget", PageInfo(0, 1, 100000, 100000) + EndOfPage(1, 1), 16, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JBIG2Decode f(Source(c.stream), nullptr, c.width, c.height);
        try {
            f.Size();
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("An error occurred while decoding JBIG2 stream"),
                      std::string::npos)
                << e.GetMessage();
        }
    }
}

TEST(JBIG2DecodeTest, TruncatedRegionKeepsThePageWithAWarning) {
    const std::string bits = Bitmap(64, 40, 9);
    const std::string region = Region(1, 1, bits, 64, 40);
    const std::string stream = PageInfo(0, 1, 64, 40) + region.substr(0, region.size() / 2);
    Common::WarningCapture warnings;
    const std::string out = Decode(stream, nullptr, 64, 40);
    ASSERT_EQ(out.size(), 8u * 40);
    EXPECT_TRUE(warnings.Contains("JBIG2 data ends early"));
    // The first rows arrived whole.
    const std::string expected = Inverted(bits, 64);
    EXPECT_EQ(out.substr(0, 8 * 5), expected.substr(0, 8 * 5));
    EXPECT_NE(out, expected);
}

TEST(JBIG2DecodeTest, AgreesWithTheJbig2decCommandLine) {
    if (!support::HaveTool("jbig2dec")) KZR_SKIP_MISSING("jbig2dec");
    const UInt32 width = 77;
    const UInt32 height = 31;
    const std::string bits = Bitmap(width, height, 5);
    // jbig2dec reads the globals in a context of their own: the page's
    // segments go in the page stream.
    const std::string globals = "";
    const std::string page = PageInfo(0, 1, width, height) + Region(1, 1, bits, width, height) + EndOfPage(2, 1);
    support::ScratchDir dir;
    const support::CommandResult r =
        support::RunCommand({"jbig2dec", "-q", "-e", "-t", "pbm", "-o", dir.File("out.pbm"),
                             dir.Write("globals", globals), dir.Write("page", page)});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string pbm = support::ReadFile(dir.File("out.pbm"));
    const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    ASSERT_EQ(pbm.substr(0, header.size()), header);
    // PBM's 1 is black, ours white.
    EXPECT_EQ(Decode(page, Source(globals), width, height), Inverted(pbm.substr(header.size()), width));
}

}  // namespace
}  // namespace kzr::Filters
