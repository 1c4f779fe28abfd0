/*
 * Draws small bitmaps in memory, encodes them as JBIG2 and compares what the external jbig2dec
 * tool reads back with the pixels drawn. Page holds one byte per pixel and packs itself into the
 * one-bit rows the encoders take; Jbig2Dec writes the streams to a scratch directory, runs the
 * tool and parses its PBM output. The generic path is a single call per page, while the symbol
 * path adds all pages, completes them, then produces each page against the shared globals. The
 * last test expects exceptions for bad dimensions and for calls out of that order, and needs no
 * tool.
 */
#include "Filters/JBIG2Encode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterLimits.h"
#include "ImageFileTestUtil.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

// A page drawn pixel by pixel; 1 = black.
struct Page {
    UInt32 width, height;
    std::vector<unsigned char> px;
    Page(UInt32 w, UInt32 h) : width(w), height(h), px(UInt64{w} * h, 0) {}
    void Set(UInt32 x, UInt32 y) {
        // Pixels outside the page are dropped, so Box and Glyph may run over the right or bottom
        // edge. The index is widened to 64 bits before multiplying.
        if (x < width && y < height) px[UInt64{y} * width + x] = 1;
    }
    void Box(UInt32 x, UInt32 y, UInt32 w, UInt32 h) {
        for (UInt32 j = 0; j < h; ++j)
            for (UInt32 i = 0; i < w; ++i) Set(x + i, y + j);
    }
    // A glyph-like shape: an L with a dot.
    void Glyph(UInt32 x, UInt32 y) {
        Box(x, y, 2, 9);
        Box(x, y + 7, 6, 2);
        Box(x + 4, y, 2, 2);
    }
    // Packs the leftmost pixel into the highest bit: x = 10 lands in byte 1 as 0x80 >> 2 = 0x20.
    // The stride must be at least (width + 7) / 8, or the end of one row would spill into the
    // next; extra bytes stay zero.
    std::vector<unsigned char> Packed(UInt64 stride) const {
        std::vector<unsigned char> out(stride * height, 0);
        for (UInt32 y = 0; y < height; ++y)
            for (UInt32 x = 0; x < width; ++x)
                if (px[UInt64{y} * width + x]) out[y * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        return out;
    }
};

// jbig2dec's reading of a page stream (after the globals, when given).
kzr::testing::Pnm Jbig2Dec(const std::vector<unsigned char>& globals, const std::vector<unsigned char>& page) {
    support::ScratchDir dir("kzr-jbig2");
    // -e selects the embedded organisation, which has no file header. The globals file must
    // precede the page file on the command line, since the page refers to its segments.
    std::vector<std::string> argv = {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", dir.File("out.pbm")};
    if (!globals.empty()) argv.push_back(dir.Write("globals", std::string(globals.begin(), globals.end())));
    argv.push_back(dir.Write("page", std::string(page.begin(), page.end())));
    const support::CommandResult r = support::RunCommand(argv);
    if (!r.ran || r.status != 0) return {};
    return kzr::testing::ParsePnm(support::ReadFile(dir.File("out.pbm")));
}

TEST(JBIG2Encode, GenericPagesDecodeToTheSameBits) {
    if (!support::HaveTool("jbig2dec")) KZR_SKIP_MISSING("jbig2dec (nothing else independent decodes our JBIG2)");
    struct Case {
        const char* name;
        Page page;
    };
    // Widths 13, 61 and 1 leave unused bits in the last byte of each row; 16 fills its bytes
    // exactly.
    std::vector<Case> cases = {{"white", Page(16, 4)}, {"black", Page(13, 5)}, {"pattern", Page(61, 37)},
                               {"one pixel", Page(1, 1)}, {"one column", Page(1, 9)}};
    cases[1].page.Box(0, 0, 13, 5);
    for (UInt32 y = 0; y < 37; ++y)
        for (UInt32 x = 0; x < 61; ++x)
            if ((x * 7 + y * 13) % 11 < 4 || (x / 5 + y / 3) % 3 == 0) cases[2].page.Set(x, y);
    cases[3].page.Set(0, 0);
    cases[4].page.Box(0, 3, 1, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For width 13 this gives 2 + 3 = 5 bytes, so an encoder that assumed tightly packed rows
        // would read the wrong data from the second row on.
        const UInt64 stride = (c.page.width + 7) / 8 + 3;  // rows with a gap
        const std::vector<unsigned char> packed = c.page.Packed(stride);
        const std::vector<unsigned char> stream =
            JBIG2EncodeGenericPage({c.page.width, c.page.height, stride, packed.data()}, 300, 300);
        const kzr::testing::Pnm pnm = Jbig2Dec({}, stream);
        ASSERT_TRUE(pnm.ok);
        EXPECT_EQ(pnm.width, static_cast<int>(c.page.width));
        EXPECT_EQ(pnm.height, static_cast<int>(c.page.height));
        EXPECT_EQ(pnm.samples, c.page.px);
    }
}

TEST(JBIG2Encode, SymbolPagesShareOneDictionaryAndDecodeToTheSameBits) {
    if (!support::HaveTool("jbig2dec")) KZR_SKIP_MISSING("jbig2dec (nothing else independent decodes our JBIG2)");
    // Two pages of repeated glyphs (identical copies classify exactly), on
    // rows of their own and side by side, plus a rule wider than any symbol.
    Page first(420, 60), second(90, 40), third(16, 8);
    for (UInt32 i = 0; i < 6; ++i) first.Glyph(5 + 10 * i, 4);
    for (UInt32 i = 0; i < 3; ++i) first.Box(8 + 14 * i, 25, 5, 5);
    first.Glyph(70, 27);
    first.Box(2, 50, 410, 3);
    for (UInt32 i = 0; i < 4; ++i) second.Glyph(3 + 20 * i, 3 + 8 * i);
    second.Box(40, 30, 5, 5);
    // Flat squares: the classifier's corner for these is two rows off.
    for (UInt32 x = 1; x + 3 <= 16; x += 6) third.Box(x, 1, 3, 2);

    JBIG2Encoder encoder(0.85f, 0.5f, 0, 0, false, -1);
    std::vector<std::vector<unsigned char>> packed;
    for (const Page* p : {&first, &second, &third}) {
        const UInt64 stride = (p->width + 7) / 8;
        // Keeps every buffer alive until the test ends. When the outer vector grows it moves the
        // inner ones, so data pointers already handed to the encoder stay valid.
        packed.push_back(p->Packed(stride));
        encoder.AddPage({p->width, p->height, stride, packed.back().data()});
    }
    const std::vector<unsigned char> globals = encoder.PagesComplete();
    int index = 0;
    for (const Page* p : {&first, &second, &third}) {
        SCOPED_TRACE(index);
        // Pages are numbered from 0 in the order they were added.
        const std::vector<unsigned char> stream = encoder.ProducePage(index++, -1, -1);
        const kzr::testing::Pnm pnm = Jbig2Dec(globals, stream);
        ASSERT_TRUE(pnm.ok);
        EXPECT_EQ(pnm.width, static_cast<int>(p->width));
        EXPECT_EQ(pnm.samples, p->px);
    }
    // The glyph and the box are stored once each, not once per copy: the
    // dictionary is far smaller than the glyphs coded one by one.
    EXPECT_LT(globals.size(), 200u);
}

TEST(JBIG2Encode, RefusesPagesItCannotHold) {
    const unsigned char row[4] = {};
    // The stride is exactly 65536 / 8, so only the size can be refused: 2^32 pixels, a count that
    // wraps to 0 in 32 bits. The buffer has just 4 bytes, so the refusal must come before any row
    // is read.
    EXPECT_THROW(JBIG2EncodeGenericPage({1u << 16, 1u << 16, 8192, row}, 0, 0), Common::Exception);
    // 40 pixels need 5 bytes, one more than the stride.
    EXPECT_THROW(JBIG2EncodeGenericPage({40, 1, 4, row}, 0, 0), Common::Exception);  // rows shorter than the width
    JBIG2Encoder encoder(0.85f, 0.5f, 0, 0, false, -1);
    EXPECT_THROW(encoder.ProducePage(0, 0, 0), Common::Exception);  // not complete
    encoder.AddPage({8, 1, 1, row});
    encoder.PagesComplete();
    // Completing the pages closes the encoder to new ones, even a page like the one it accepted
    // before.
    EXPECT_THROW(encoder.AddPage({8, 1, 1, row}), Common::Exception);
    // One page was added, so index 0 is the only valid one.
    EXPECT_THROW(encoder.ProducePage(1, 0, 0), Common::Exception);
}

}  // namespace
}  // namespace kzr::Filters
