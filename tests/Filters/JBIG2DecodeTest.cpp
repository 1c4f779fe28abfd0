// JBIG2Decode on embedded streams written here (JBIG2TestStream.h): page
// information, generic regions coded with MMR and refinement regions,
// checked against the bitmaps they were made from and against the jbig2dec
// command line.
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "DecodeTestUtil.h"
#include "Filters/JBIG2Decode.h"
#include "JBIG2TestStream.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters {
namespace {

using namespace testing;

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


// jbig2dec's decoding of a page stream (no globals), as PBM rows (1 black);
// empty when it fails.
std::string Jbig2decPage(const std::string& page, support::ScratchDir& dir) {
    const support::CommandResult r = support::RunCommand(
        {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", dir.File("out.pbm"), dir.Write("globals", ""), dir.Write("page", page)});
    if (r.status != 0) return "";
    const std::string pbm = support::ReadFile(dir.File("out.pbm"));
    const std::size_t end = pbm.find('\n', pbm.find('\n') + 1);
    return end == std::string::npos ? "" : pbm.substr(end + 1);
}

// An intermediate generic region refined by the immediate refinement region
// that refers to it (how pdfjs/bitmap-refine.pdf is coded), which jbig2dec
// cannot decode: the page came out white with no report. Now the refined
// bitmap lands where the refinement region puts it, combined with what the
// page holds there by the refinement's operator. jbig2dec's command line
// decodes the refinement itself, on a page where it refines a generic
// region drawn at the same place.
TEST(JBIG2DecodeTest, RefinedIntermediateRegion) {
    const UInt32 w = 61, h = 27, page_w = 77, page_h = 35;
    const std::string reference = Bitmap(w, h, 21);
    // Pixels added and taken away.
    const std::string target = Flipped(reference, w, h, 7);
    const std::string before = Bitmap(w, h, 22);
    const struct {
        const char* name;
        bool drawn_before;  // `before` ORed onto the area first
        int op;             // the refinement's: 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE
        UInt32 x, y;        // of the refinement; the generic region lies at (5, 3)
    } cases[] = {
        {"on the white page", false, 0, 5, 3},
        {"ANDed onto what is there", true, 1, 5, 3},
        {"XORed elsewhere than the generic region", true, 2, 16, 8},
        {"REPLACE", true, 4, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = PageInfo(0, 1, page_w, page_h);
        std::string stream = page, expected = std::string((page_w + 7) / 8 * page_h, '\0');
        if (c.drawn_before) {
            stream += GenericRegion(4, 38, 1, before, w, h, 5, 3);
            expected = Placed(before, w, h, 5, 3, page_w, page_h);
        }
        stream += GenericRegion(5, 36, 1, reference, w, h, 5, 3) +
                  RefinementRegion(6, 42, 1, {5}, target, reference, w, h, c.x, c.y, c.op) + EndOfPage(7, 1);
        const std::string placed = Placed(target, w, h, c.x, c.y, page_w, page_h);
        const std::string mask = Placed(std::string((w + 7) / 8 * h, '\xFF'), w, h, c.x, c.y, page_w, page_h);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const unsigned char p = static_cast<unsigned char>(expected[i]), r = static_cast<unsigned char>(placed[i]),
                                m = static_cast<unsigned char>(mask[i]);
            const unsigned char combined = c.op == 0 ? p | r : c.op == 1 ? p & r : c.op == 2 ? p ^ r
                                           : c.op == 3 ? static_cast<unsigned char>(~(p ^ r)) : r;
            expected[i] = static_cast<char>((p & ~m) | (combined & m));
        }
        Common::WarningCapture warnings;
        EXPECT_EQ(Decode(stream, nullptr, page_w, page_h), Inverted(expected, page_w));
        EXPECT_EQ(warnings.Count(), 0u);
    }

    if (!support::HaveTool("jbig2dec")) KZR_SKIP_MISSING("jbig2dec");
    support::ScratchDir dir;
    const std::string known = PageInfo(0, 1, w, h) + GenericRegion(1, 38, 1, reference, w, h) +
                              RefinementRegion(2, 42, 1, {}, target, reference, w, h, 0, 0, 4) + EndOfPage(3, 1);
    EXPECT_EQ(Jbig2decPage(known, dir), target);
}

// Intermediate generic regions used otherwise go to jbig2dec as they are,
// and its failure fails the image instead of leaving it white.
TEST(JBIG2DecodeTest, IntermediateRegionsJbig2decCannotDecodeFail) {
    const UInt32 w = 32, h = 16;
    const std::string reference = Bitmap(w, h, 4);
    const std::string target = Flipped(reference, w, h, 5);
    const std::string page = PageInfo(0, 1, w, h) + GenericRegion(1, 36, 1, reference, w, h);
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"nothing refines it", page + EndOfPage(2, 1)},
        {"an intermediate refinement refines it",
         page + RefinementRegion(2, 40, 1, {1}, target, reference, w, h) + EndOfPage(3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JBIG2Decode f(Source(c.stream), nullptr, w, h);
        try {
            f.Size();
            FAIL() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("intermediate generic region"), std::string::npos)
                << e.GetMessage();
        }
    }
    // A page its end-of-page segment closed before the failure is whole.
    const std::string first = Bitmap(w, h, 6);
    const std::string closed =
        PageInfo(0, 1, w, h) + Region(1, 1, first, w, h) + EndOfPage(2, 1) + PageInfo(3, 2, w, h) +
        GenericRegion(4, 36, 2, reference, w, h) + EndOfPage(5, 2);
    EXPECT_EQ(Decode(closed, nullptr, w, h), Inverted(first, w));
}

}  // namespace
}  // namespace kzr::Filters
