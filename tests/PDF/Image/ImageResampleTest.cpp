// Scaling packed image buffers: pixel replication ahead of large
// enlargements, the per-component planes, the output layout and the checks
// made before anything grows.
#include "PDF/Image/ImageResample.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/ExceptionText.h"
#include "Support/RandomBytes.h"

namespace kzr::PDF {
namespace {

// Reads one sample, with `index` counting every component of every pixel in the row, so callers
// pass x * comps + c. 16-bit samples are read high byte first.
UInt32 SampleAt(const std::vector<UInt8>& data, UInt64 row_start, UInt64 index, int bpc) {
    const UInt8* row = data.data() + row_start;
    if (bpc == 8) return row[index];
    if (bpc == 16) return (UInt32{row[2 * index]} << 8) | row[2 * index + 1];
    // Narrow samples are packed from the high bit down. With 2 bits, index 5 starts at bit 10:
    // byte 1, shifted right by 8 - 2 - 2 = 4. This holds for 1, 2 and 4 bits, where no sample
    // crosses a byte.
    const UInt64 bit = index * bpc;
    return (row[bit / 8] >> (8 - bpc - bit % 8)) & ((1u << bpc) - 1);
}

// Rounds a row up to whole bytes: 50 pixels of 3 two-bit components are 300 bits, so 38 bytes.
// Widening `w` first keeps the product out of int arithmetic.
UInt64 RowBytesOf(int w, int bpc, int comps) { return (UInt64(w) * comps * bpc + 7) / 8; }

struct ResampleTestImage {
    ImageBufferInfo info;
    std::vector<UInt8> data;
};

// Random samples, rows padded by `pad` bytes.
ResampleTestImage RandomImage(int w, int h, int bpc, int comps, int pad, std::uint32_t seed) {
    ResampleTestImage image;
    image.info = {bpc, comps, w, h, static_cast<int>(RowBytesOf(w, bpc, comps)) + pad};
    // The random bytes cover the padding as well, so padding copied by mistake would show up as
    // wrong samples rather than as zeros.
    const std::string bytes = support::RandomBytes(std::size_t(image.info.stride) * h, seed);
    image.data.assign(bytes.begin(), bytes.end());
    return image;
}

TEST(ImageResample, EnlargesByMoreThanThreeThroughReplication) {
    // 10 by 10 to 50 by 50: blocks of 5 by 5, then a scale of 1, which keeps
    // every sample and its depth. The rows are padded well past their
    // samples, and the padding is not replicated.
    struct Kind {
        int bpc, comps;
    };
    for (const Kind k : {Kind{1, 1}, Kind{2, 3}, Kind{4, 1}, Kind{8, 3}, Kind{16, 2}}) {
        ResampleTestImage image = RandomImage(10, 10, k.bpc, k.comps, 37, 7u + unsigned(k.bpc));
        // ImageResample changes both the buffer and the info it is given, so the expected samples
        // have to come from a copy taken before the call.
        const ResampleTestImage source = image;
        std::vector<UInt8> out;
        ImageResample(image.data, image.info, image.info.stride, k.comps, 50, 50, out);
        ASSERT_EQ(image.info.w, 50);
        ASSERT_EQ(image.info.h, 50);
        ASSERT_EQ(image.info.bpc, k.bpc);
        const UInt64 row = RowBytesOf(50, k.bpc, k.comps);
        ASSERT_EQ(out.size(), row * 50);
        // The input buffer now holds the replicated image with tight rows. For 1 bit it goes from
        // 10 rows of 2 + 37 bytes, 390 in all, to 50 rows of 7, or 350.
        EXPECT_EQ(image.data.size(), row * 50);
        // Mismatches are counted so that a broken depth gives one failure, not up to 7500 for 50
        // by 50 pixels of 3 components.
        int wrong = 0;
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 50; ++x) {
                for (int c = 0; c < k.comps; ++c) {
                    // Integer division finds the source pixel of each block: output (12, 7) must
                    // equal source (2, 1), in the same component.
                    const UInt32 want = SampleAt(source.data, UInt64(y / 5) * source.info.stride,
                                                 UInt64(x / 5) * k.comps + c, k.bpc);
                    wrong += SampleAt(out, y * row, UInt64(x) * k.comps + c, k.bpc) != want;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "bpc " << k.bpc << " components " << k.comps;
    }
}

TEST(ImageResample, EnlargesByThreeByInterpolation) {
    // Columns 0, 20, .. 180: replication would only repeat those values.
    ResampleTestImage image{{8, 1, 10, 10, 10}, std::vector<UInt8>(100)};
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) image.data[y * 10 + x] = UInt8(x * 20);
    }
    std::vector<UInt8> out;
    // 30 / 10 is exactly three, the largest factor here that must still leave the input buffer at
    // its 100 bytes.
    ImageResample(image.data, image.info, 10, 1, 30, 30, out);
    ASSERT_EQ(image.info.w, 30);
    ASSERT_EQ(image.info.h, 30);
    ASSERT_EQ(out.size(), 900u);
    int between = 0;
    // The source holds only multiples of 20, so any other value must have been computed between
    // neighbours.
    for (UInt8 v : out) between += v % 20 != 0;
    EXPECT_GT(between, 100);
    EXPECT_EQ(image.data.size(), 100u);  // no replication
}

// Reduced eight times, each output sample is the mean of its 8 by 8 block
// of that component (the scaler sharpens the milder reductions).
TEST(ImageResample, ReducingAveragesEachComponentOverItsBlock) {
    ResampleTestImage image = RandomImage(40, 40, 8, 3, 2, 11);
    const ResampleTestImage source = image;
    std::vector<UInt8> out;
    ImageResample(image.data, image.info, image.info.stride, 3, 5, 5, out);
    ASSERT_EQ(image.info.w, 5);
    ASSERT_EQ(image.info.h, 5);
    ASSERT_EQ(image.info.bpc, 8);
    ASSERT_EQ(out.size(), 75u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 8; ++dy) {
                    for (int dx = 0; dx < 8; ++dx) {
                        // Output pixel (1, 2) covers source columns 8 to 15 and rows 16 to 23.
                        // Rows are stepped by the stride, 122 bytes, because 2 padding bytes
                        // follow the 120 of samples.
                        sum += source.data[(8 * y + dy) * source.info.stride + (8 * x + dx) * 3 + c];
                    }
                }
                // Dividing by 64.0 keeps the fraction of the mean; the tolerance of two levels
                // leaves room for the scaler's rounding.
                EXPECT_LE(std::abs(out[(y * 5 + x) * 3 + c] - sum / 64.0), 2.0) << x << "," << y << "," << c;
            }
        }
    }
}

// One-bit images stay at 1 bit, while 2 and 4 bits come out as 8. 16 bits drop to 8 when the size
// changes, but survive the 9 by 9 to 9 by 9 case.
TEST(ImageResample, GivesTheRequestedSizeAndTheScalerDepth) {
    struct SizeCase {
        int w, h, bpc, comps, out_w, out_h, out_bpc;
    };
    const SizeCase cases[] = {
        {10, 10, 1, 1, 5, 5, 1},    {10, 10, 1, 1, 33, 7, 1},    {7, 3, 2, 3, 14, 6, 8},
        {10, 10, 4, 1, 3, 3, 8},    {9, 9, 16, 1, 4, 4, 8},      {9, 9, 16, 1, 9, 9, 16},
        {1, 1, 8, 4, 100, 100, 8},  {100, 1, 8, 1, 1, 1, 8},     {3, 5, 8, 32, 7, 2, 8},
    };
    for (const SizeCase& c : cases) {
        ResampleTestImage image = RandomImage(c.w, c.h, c.bpc, c.comps, 0, 3);
        std::vector<UInt8> out;
        ImageResample(image.data, image.info, image.info.stride, c.comps, c.out_w, c.out_h, out);
        EXPECT_EQ(image.info.w, c.out_w) << c.w << "x" << c.h << " bpc " << c.bpc;
        EXPECT_EQ(image.info.h, c.out_h) << c.w << "x" << c.h << " bpc " << c.bpc;
        EXPECT_EQ(image.info.bpc, c.out_bpc) << c.w << "x" << c.h << " bpc " << c.bpc;
        // The size follows the output depth and has no row padding: 33 by 7 at 1 bit is 7 rows of
        // 5 bytes, 35 in all.
        EXPECT_EQ(out.size(), RowBytesOf(c.out_w, c.out_bpc, c.comps) * c.out_h);
    }
}

TEST(ImageResample, RefusesBadLayoutsBeforeGrowing) {
    struct BadCase {
        const char* what;
        ImageBufferInfo info;
        // Kept apart from `info` so that the two can disagree: 99 bytes is one short of 10 rows of
        // 10. The 290 bytes do match 10 rows of 29, which leaves the stride, below the 30 bytes of
        // samples, as the only fault.
        std::size_t size;
        int out_w, out_h;
        const char* message;
    };
    const BadCase cases[] = {
        {"no width", {8, 1, 0, 10, 0}, 0, 10, 10, "Failed to downsample image."},
        {"no requested height", {8, 1, 10, 10, 10}, 100, 10, 0, "Failed to downsample image."},
        {"short buffer", {8, 1, 10, 10, 10}, 99, 5, 5, "Image buffer shorter than its rows"},
        {"stride below the row", {8, 3, 10, 10, 29}, 290, 5, 5, "Image buffer shorter than its rows"},
        {"three bits", {3, 1, 8, 8, 3}, 24, 4, 4, "Unsupported bits per component"},
        {"no components", {8, 0, 8, 8, 8}, 64, 4, 4, "Bad image size"},
        {"a requested size beyond the limits", {8, 1, 2, 2, 2}, 4, 1 << 24, 1 << 24, "Bad image size"},
    };
    for (const BadCase& c : cases) {
        std::vector<UInt8> data(c.size, 0);
        ImageBufferInfo info = c.info;
        std::vector<UInt8> out;
        const support::ExceptionReport report = support::CatchReport(
            [&] { ImageResample(data, info, c.info.stride, c.info.components, c.out_w, c.out_h, out); });
        EXPECT_TRUE(report.thrown) << c.what;
        // rfind from position 0 can match only at the start, so this is a prefix test and the
        // report may carry more text after the message.
        EXPECT_EQ(report.message.rfind(c.message, 0), 0u) << c.what << ": " << report.message;
        // An unchanged size shows that the refusal came before replication resized the buffer,
        // which matters most for the 2 by 2 image asked to grow to 1 << 24 each way.
        EXPECT_EQ(data.size(), c.size) << c.what;
    }
}

}  // namespace
}  // namespace kzr::PDF
