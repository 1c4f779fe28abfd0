// The sample filters: widening samples to bytes without the row padding,
// applying a Decode array at the samples' own depth, and the chain the
// export builds from both.
#include "PDF/Image/ImageSampleFilters.h"

#include <string>

#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "SDF/Obj.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using support::MessageOf;
using testing::Bytes;
using testing::ColorSpaceDoc;
using testing::Drain;
using testing::Source;

TEST(ImageByteNormalizer, WidensSamplesAndDropsRowPadding) {
    const struct {
        const char* what;
        int width, components, bpc, scale;
        Bytes in, out;
    } cases[] = {
        {"1 bit scaled", 8, 1, 1, 1, {0xA5}, {255, 0, 255, 0, 0, 255, 0, 255}},
        {"1 bit raw", 8, 1, 1, 0, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
        // 5 two-bit samples a row: 2 bytes, the last 6 bits padding
        {"2 bits, padded rows", 5, 1, 2, 1, {0x1B, 0xC0, 0xE4, 0x40}, {0, 85, 170, 255, 255, 255, 170, 85, 0, 85}},
        {"2 bits raw", 4, 1, 2, 0, {0x1B}, {0, 1, 2, 3}},
        {"4 bits, 3 per row", 3, 1, 4, 1, {0x0F, 0x80, 0x12, 0x30}, {0, 255, 136, 17, 34, 51}},
        {"1 bit, 3x1 rows", 3, 1, 1, 1, {0xE0, 0x40}, {255, 255, 255, 0, 255, 0}},
        {"8 bits copied", 2, 2, 8, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"16 bits keep the high byte", 2, 1, 16, 1, {0x12, 0x34, 0xAB, 0xCD}, {0x12, 0xAB}},
        {"16 bits cut in half", 2, 1, 16, 1, {0x12, 0x34, 0xAB}, {0x12, 0xAB}},
        {"3 bits yield nothing", 8, 1, 3, 1, {0xFF, 0xFF, 0xFF}, {}},
        {"32 bits yield nothing", 1, 1, 32, 1, {1, 2, 3, 4}, {}},
    };
    for (const auto& c : cases) {
        ImageByteNormalizer filter(Source(c.in), c.width, c.components, c.bpc, c.scale);
        EXPECT_EQ(Drain(filter), c.out) << c.what;
        EXPECT_EQ(filter.Process(), 0u) << c.what;  // the end stays the end
    }
}

TEST(ImageByteNormalizer, LongRowsCrossTheBufferWhole) {
    // 1-bit rows of 3001 samples: a row spans several 1024-byte windows and
    // every row keeps exactly its samples.
    const int width = 3001, rows = 3;
    const int row_bytes = (width + 7) / 8;
    Bytes in(static_cast<std::size_t>(row_bytes * rows), 0xFF);
    ImageByteNormalizer filter(Source(in), width, 1, 1, 1);
    const Bytes out = Drain(filter);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(width * rows));
    for (unsigned char b : out) ASSERT_EQ(b, 255);
}

TEST(PDFImageDecode, AppliesTheDecodeArrayAtTheSamplesOwnDepth) {
    ColorSpaceDoc doc({{5, "[1 0]"}, {6, "[0 1]"}, {7, "[0.5 1]"}, {8, "[0 1 1 0 0 1]"}, {9, "[0 0.5]"},
                       {10, "[0 1 0 1]"}, {11, "[1 0 0 1]"}});
    const struct {
        const char* what;
        int width, components, bpc;
        unsigned decode;
        Bytes in, out;
    } cases[] = {
        {"1 bit [1 0] inverts", 8, 1, 1, 5, {0x0F, 0xA0}, {0xF0, 0x5F}},
        {"1 bit [0 1] keeps", 8, 1, 1, 6, {0x0F, 0xA0}, {0x0F, 0xA0}},
        {"1 bit [0.5 1] inverts", 8, 1, 1, 7, {0x0F}, {0xF0}},
        {"8 bits, second component swapped", 2, 3, 8, 8, {1, 2, 3, 10, 20, 30}, {1, 253, 3, 10, 235, 30}},
        {"4 bits [0 0.5] halves", 2, 1, 4, 9, {0xF3}, {0x71}},
        {"2 bits, 2 components", 2, 2, 2, 11, {0x1B}, {0xD7}},  // (0 1) (2 3) -> (3 1) (1 3)
        {"16 bits [1 0]", 1, 1, 16, 5, {0x00, 0x01}, {0xFF, 0xFE}},
        // 3 four-bit pixels of 2 components: rows of 3 bytes
        {"rows restart at a byte", 3, 2, 4, 10, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},
        // the data ends after one pixel of the second row: its complete pixel counts
        {"short last row", 2, 1, 8, 5, {0, 255, 7}, {255, 0, 248}},
    };
    for (const auto& c : cases) {
        PDFImageDecode filter(Source(c.in), c.width, c.components, c.bpc, doc.Obj(c.decode));
        EXPECT_EQ(Drain(filter), c.out) << c.what;
    }
}

TEST(PDFImageDecode, EndsAndFailures) {
    ColorSpaceDoc doc({{5, "[1 0]"}, {6, "[1 0 1]"}, {7, "[1 (x)]"}});
    const Bytes data = {1, 2, 3};
    // Without a Decode array nothing at all.
    PDFImageDecode none(Source(data), 3, 1, 8, nullptr);
    EXPECT_TRUE(Drain(none).empty());
    // A short array fails in the array accessor, a non-number in the number one.
    EXPECT_NE(MessageOf([&] { PDFImageDecode(Source(data), 3, 2, 8, doc.Obj(6)); }), "");
    EXPECT_NE(MessageOf([&] { PDFImageDecode(Source(data), 3, 1, 8, doc.Obj(7)); }), "");
    // A sample cut by the end of the data fails in the bit reader.
    PDFImageDecode cut(Source(data), 2, 1, 16, doc.Obj(5));
    EXPECT_EQ(MessageOf([&] { Drain(cut); }), "BitsPerSample per sample is not valid.");
    // A row the limits refuse is refused before its buffer is allocated.
    EXPECT_NE(MessageOf([&] { PDFImageDecode(Source(data), 1 << 30, 32, 32, doc.Obj(5)); }).find("Bad image size"),
              std::string::npos);
    // The last byte of the data decodes whole: four 2-bit samples of one row.
    const Bytes one_byte = {0x1B};
    PDFImageDecode last(Source(one_byte), 4, 1, 2, doc.Obj(5));
    EXPECT_EQ(Drain(last), Bytes({0xE4}));
}

TEST(AddImageDecodeFilters, ChoosesTheDepthTheDecodeArrayNeeds) {
    ColorSpaceDoc doc({{5, "[1 0]"}, {6, "[0 0.5]"}, {7, "[0 1 0]"}, {8, "5"}});
    const Bytes data = {0x1B};  // four 2-bit samples: 0 1 2 3
    const struct {
        const char* what;
        SDF::Obj* decode;
        bool normalise_in;
        bool normalise_out;
        int bpc_out;
        Bytes out;
    } cases[] = {
        {"swap only: own depth", doc.Obj(5), false, false, 2, {0xE4}},
        {"other values: widened first", doc.Obj(6), false, true, 8, {0, 42, 85, 127}},
        {"no decode, normalise", nullptr, true, true, 8, {0, 85, 170, 255}},
        {"no decode", nullptr, false, false, 2, {0x1B}},
        {"odd array is unusable", doc.Obj(7), false, false, 2, {0x1B}},
        {"not an array", doc.Obj(8), true, true, 8, {0, 85, 170, 255}},
        {"swap with normalise", doc.Obj(5), true, true, 8, {255, 170, 85, 0}},
    };
    for (const auto& c : cases) {
        ImageSampleChain chain;
        chain.bits_per_component = 2;
        chain.components = 1;
        chain.width = 4;
        chain.row_bytes = 1;
        chain.filter = Source(data);
        bool normalise = c.normalise_in;
        AddImageDecodeFilters(chain, c.decode, normalise);
        EXPECT_EQ(normalise, c.normalise_out) << c.what;
        EXPECT_EQ(chain.bits_per_component, c.bpc_out) << c.what;
        EXPECT_EQ(chain.row_bytes, c.bpc_out == 8 ? 4 : 1) << c.what;
        EXPECT_EQ(Drain(*chain.filter), c.out) << c.what;
    }
}

}  // namespace
}  // namespace kzr::PDF
