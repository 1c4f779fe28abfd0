// The image slice plan: level and row sizes, the processor's token cap, the
// rows per slice and tokens a plan settles on, how it shrinks when memory is
// short, the bit-expansion table and the level window of the mip stage.
#include "PDF/Image/ImageSlicePlan.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSliceTestSupport.h"

namespace kzr::PDF::parallel_pipeline {
namespace {

using testing::MakePatternImage;

CachedImagePtr OneBitImage(int width, int height) {
    CachedImagePtr image = MakePatternImage(width, height);
    image->m_raw_bits_per_comp = 1;
    image->m_flags = CachedImage::e_gray | CachedImage::e_one_bit;
    return image;
}

TEST(ImageSlicePlan, RowAndLevelSizes) {
    CachedImagePtr one_bit = OneBitImage(17, 5);
    EXPECT_EQ(GetRawRowBytes(*one_bit), 3u);
    EXPECT_EQ(GetRawRowStride(*one_bit), 16u);
    EXPECT_EQ(GetConvertedRowStride(*one_bit), 32u);  // one byte per pixel
    EXPECT_EQ(GetLevelStride(*one_bit, 0), 16u);      // level 0 stays packed
    EXPECT_EQ(GetLevelStride(*one_bit, 1), 16u);      // 9 bytes
    EXPECT_EQ(GetLevelBufferSize(*one_bit, 1, 5), 16u * 3);
    EXPECT_EQ(GetLevelBufferSize(*one_bit, 0, 0), 16u * 5);  // rows 0: the height
    // Level 1 starts after level 0's 5 rows; row 4 is its third row.
    one_bit->m_last_level = 2;
    EXPECT_EQ(GetLevelStoreOffset(*one_bit, 1, 4), 5u * 16 + 2 * 16);
    EXPECT_EQ(GetLevelStoreSize(*one_bit), 5u * 16 + 3 * 16 + 2 * 16);
    one_bit->m_first_level = 1;
    EXPECT_EQ(GetLevelStoreOffset(*one_bit, 1, 4), 2u * 16);
    EXPECT_EQ(GetLevelStoreSize(*one_bit), 3u * 16 + 2 * 16);

    CachedImagePtr rgb = MakePatternImage(100, 3, 3);
    EXPECT_EQ(GetConvertedRowStride(*rgb), 304u);
    EXPECT_EQ(GetLevelStride(*rgb, 1), 160u);  // 50 pixels
    EXPECT_EQ(GetLevelSize(7, 2), 2u);
    EXPECT_EQ(GetLevelSize(7, 40), 1u);
    EXPECT_EQ(GetLevelSize(0, 3), 0u);

    // Sizes of a huge image saturate instead of wrapping to something small.
    CachedImagePtr huge = MakePatternImage(1, 1, 3);
    huge->m_width = 0x7FFFFFFF;
    huge->m_height = 0x7FFFFFFF;
    huge->m_output_channels = 4;
    huge->m_last_level = 32;
    EXPECT_GE(GetLevelStoreSize(*huge), GetLevelBufferSize(*huge, 0, 0));
    EXPECT_GT(GetLevelBufferSize(*huge, 0, 0), UInt64{1} << 62);
    // Negative sizes count as none.
    huge->m_width = -5;
    EXPECT_EQ(GetRawRowBytes(*huge), 0u);

    for (int bits : {0, 1, 2, 4, 8, 16}) EXPECT_EQ(NormalizeBitsPerComponent(bits), bits);
    for (int bits : {3, 5, 12, 32, -1}) EXPECT_EQ(NormalizeBitsPerComponent(bits), -16) << bits;
}

TEST(ImageSlicePlan, TokenCapOfTheProcessor) {
    const struct {
        const char* vendor;
        UInt32 cores;
        UInt32 requested;
        UInt32 tokens;
    } cases[] = {
        {"GenuineIntel", 2, 0, 2}, {"GenuineIntel", 16, 8, 2}, {"GenuineIntel", 16, 1, 1},
        {"GenuineIntel", 1, 0, 1}, {"AuthenticAMD", 4, 2, 2},  {"AuthenticAMD", 1, 4, 1},
        {"CentaurHauls", 8, 0, 1}, {"CentaurHauls", 8, 4, 1},  {nullptr, 8, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPipelineTokenLimitFor(c.vendor, c.cores, c.requested), c.tokens)
            << (c.vendor ? c.vendor : "none") << " " << c.cores << " " << c.requested;
    // This machine: never more than two, and one when one is asked for.
    EXPECT_LE(GetPipelineTokenLimit(0), 2u);
    EXPECT_GE(GetPipelineTokenLimit(0), 1u);
    EXPECT_EQ(GetPipelineTokenLimit(1), 1u);
}

// A level store the planner only tests for presence.
UInt8 g_store_marker;

TEST(ImageSlicePlan, RowsPerSliceAndTokens) {
    LargeBufferPool pool;
    const Common::Matrix2D upright(600, 0, 0, 800, 0, 0);

    // Less than 32768 converted bytes: one slice, one token.
    CachedImagePtr small = MakePatternImage(100, 100);
    small->m_level_store = &g_store_marker;
    ImageSlicePlan plan;
    PlanImageSlices(plan, *small, pool, upright, 0);
    EXPECT_EQ(plan.m_rows_per_slice, 100u);
    EXPECT_EQ(plan.m_slice_count, 1u);
    EXPECT_EQ(plan.m_tokens, 1u);
    ASSERT_EQ(plan.m_slice_buffers.size(), 1u);
    // One token: raw and converted rows share one buffer, one row more.
    EXPECT_EQ(plan.m_slice_buffers[0].m_size, (101u * 112 + 63) / 64 * 64);

    // The chunk rule: 57344 bytes of stride 8192 in 7 rows, levels up to 2:
    // 7 / 4 = 1 row, rounded up to 4.
    CachedImagePtr chunked = MakePatternImage(8192, 7);
    chunked->m_level_store = &g_store_marker;
    chunked->m_last_level = 2;
    PlanImageSlices(plan, *chunked, pool, Common::Matrix2D(8192, 0, 0, 7, 0, 0), 0);
    EXPECT_EQ(plan.m_rows_per_slice, 4u);
    EXPECT_EQ(plan.m_slice_count, 2u);
    EXPECT_EQ(plan.m_tokens, std::min(GetPipelineTokenLimit(0), 2u));
    EXPECT_EQ(plan.m_slice_buffers.size(), plan.m_tokens >= 2 ? 4u : 1u);
    EXPECT_EQ(plan.m_raw_slice_bytes, 4u * 8192);

    // Without a level store one token, whatever was asked; level buffers of
    // two slices of the first level and of the next.
    chunked->m_level_store = nullptr;
    chunked->m_last_level = 1;
    PlanImageSlices(plan, *chunked, pool, Common::Matrix2D(8192, 0, 0, 7, 0, 0), 8);
    EXPECT_EQ(plan.m_tokens, 1u);
    EXPECT_EQ(plan.m_rows_per_slice, 2u);
    EXPECT_EQ(plan.m_level_buffer_a.m_size, GetLevelBufferSize(*chunked, 0, 2) * 2);
    EXPECT_EQ(plan.m_level_buffer_b.m_size, GetLevelBufferSize(*chunked, 1, 2) * 2);
    EXPECT_NE(plan.m_level_buffer_b.mp_data, nullptr);

    // A fully cached image takes nothing from the pool.
    const UInt32 buffers = pool.GetBufferCount();
    const UInt32 in_use = pool.GetInUseCount();
    chunked->m_level_store = &g_store_marker;
    chunked->m_flags |= CachedImage::e_fully_cached;
    PlanImageSlices(plan, *chunked, pool, upright, 0);
    EXPECT_GT(plan.m_slice_count, 0u);
    EXPECT_EQ(plan.m_slice_buffers.size(), 0u);
    EXPECT_EQ(pool.GetBufferCount(), buffers);
    EXPECT_EQ(pool.GetInUseCount(), in_use);

    // A zero-height image plans nothing.
    CachedImagePtr empty = MakePatternImage(10, 0);
    PlanImageSlices(plan, *empty, pool, upright, 0);
    EXPECT_EQ(plan.m_slice_count, 0u);
    EXPECT_EQ(plan.m_tokens, 0u);
}

TEST(ImageSlicePlan, RotatedImagesGetTallerSlicesWithinTheTarget) {
    LargeBufferPool pool;
    CachedImagePtr image = MakePatternImage(2048, 2048, 3);
    image->m_level_store = &g_store_marker;
    ImageSlicePlan upright;
    PlanImageSlices(upright, *image, pool, Common::Matrix2D(400, 0, 0, 400, 0, 0), 0);
    ImageSlicePlan rotated;
    PlanImageSlices(rotated, *image, pool, Common::Matrix2D(300, 300, -300, 300, 0, 0), 0);
    EXPECT_GT(rotated.m_rows_per_slice, upright.m_rows_per_slice);
    // Halving the cap brings the slices in flight to at most 20 MiB.
    EXPECT_LE(rotated.m_total_bytes, kSlicePlanTargetBytes);
    EXPECT_LE(upright.m_total_bytes, kSlicePlanTargetBytes);
}

struct PlanFailure {
    bool thrown = false;
    std::string message;
    std::string condition;
    std::string file;
    int line = 0;
    int code = 0;
};

PlanFailure TryPlan(ImageSlicePlan& plan, const CachedImage& image, LargeBufferPool& pool,
                    const Common::Matrix2D& m, UInt64 limit) {
    PlanFailure f;
    try {
        PlanImageSlices(plan, image, pool, m, 0, limit);
    } catch (const Common::BadAllocException& e) {
        f = {true, e.GetMessage(), e.GetConditionalExpression(), e.GetFileName(), e.GetLineNumber(), e.GetCode()};
    }
    return f;
}

TEST(ImageSlicePlan, MemoryShortPlans) {
    LargeBufferPool pool;
    const Common::Matrix2D upright(400, 0, 0, 400, 0, 0);
    CachedImagePtr image = MakePatternImage(1024, 1024);
    image->m_level_store = &g_store_marker;
    ImageSlicePlan plan;
    PlanImageSlices(plan, *image, pool, upright, 0);
    const UInt64 roomy = plan.m_total_bytes;
    ASSERT_EQ(plan.m_rows_per_slice, 16u);

    // Room for one token only: the plan drops to one.
    if (plan.m_tokens == 2) {
        PlanFailure f = TryPlan(plan, *image, pool, upright, roomy - 1);
        EXPECT_FALSE(f.thrown);
        EXPECT_EQ(plan.m_tokens, 1u);
        EXPECT_LT(plan.m_total_bytes, roomy);
    }

    // No room at all: a smaller cap changes nothing upright, so the second
    // failure of the same total gives up.
    PlanFailure f = TryPlan(plan, *image, pool, upright, 1000);
    ASSERT_TRUE(f.thrown);
    EXPECT_EQ(f.message, "Bad Allocation");
    EXPECT_EQ(f.condition, "image render buffers != 0");
    EXPECT_EQ(f.file, "ParallelImagePipelineImpl");  // the report keeps the base name
    EXPECT_EQ(f.line, 411);
    EXPECT_EQ(f.code, 17 * 1024);  // one token of 16 + 1 rows
    EXPECT_EQ(plan.m_slice_count, 0u);
    EXPECT_EQ(plan.m_slice_buffers.size(), 0u);

    // Turned, the rows follow the cap down to 4; then an image that may not
    // be chunked gives up.
    const Common::Matrix2D turned(400, 400, -400, 400, 0, 0);
    PlanImageSlices(plan, *image, pool, turned, 0);
    EXPECT_EQ(plan.m_rows_per_slice, 512u);
    f = TryPlan(plan, *image, pool, turned, 1000);
    ASSERT_TRUE(f.thrown);
    EXPECT_EQ(f.line, 430);
    EXPECT_EQ(f.code, 17 * 1024);

    // A mask image drawn upright may take the chunk rule; it is no smaller
    // here, so the planner gives up on the try after it.
    image->m_flags = CachedImage::e_mask_image;
    f = TryPlan(plan, *image, pool, upright, 1000);
    ASSERT_TRUE(f.thrown);
    EXPECT_EQ(f.line, 411);
}

TEST(ImageSlicePlan, PlansOfExtremePlacementsStayWithinTheLimit) {
    LargeBufferPool pool;
    ImageSlicePlan plan;
    // A 1x1 image stretched over the page.
    CachedImagePtr dot = MakePatternImage(1, 1, 3);
    PlanImageSlices(plan, *dot, pool, Common::Matrix2D(612, 0, 0, 792, 0, 0), 4);
    EXPECT_EQ(plan.m_slice_count, 1u);
    EXPECT_LE(plan.m_total_bytes, 4096u);
    // Singular, huge and non-finite placements plan as any other.
    CachedImagePtr image = MakePatternImage(300, 300);
    for (const Common::Matrix2D& m :
         {Common::Matrix2D(0, 0, 0, 0, 0, 0), Common::Matrix2D(1e300, 1e300, -1e300, 1e300, 0, 0),
          Common::Matrix2D(1e-300, 0, 0, 1e-300, 0, 0),
          Common::Matrix2D(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 0)}) {
        PlanImageSlices(plan, *image, pool, m, 2);
        EXPECT_GE(plan.m_slice_count, 1u);
        EXPECT_LE(plan.m_total_bytes, kMaxImageSlicePlanBytes);
    }
}

TEST(ImageSlicePlan, BitExpansionTable) {
    CachedImagePtr image = OneBitImage(8, 1);
    const struct {
        UInt32 flags;
        bool gray_space;
        UInt8 set;
        UInt8 clear;
    } cases[] = {
        {CachedImage::e_stencil | CachedImage::e_one_bit, true, 0, 255},  // (1 - D) x 255
        {CachedImage::e_gray | CachedImage::e_one_bit, false, 255, 0},    // no space: D x 255
        {CachedImage::e_gray | CachedImage::e_one_bit, true, 255, 0},     // gray of D
    };
    for (const auto& c : cases) {
        image->m_flags = c.flags;
        image->m_cs = c.gray_space ? ColorSpace::CreateDeviceGray() : ColorSpace();
        std::unique_ptr<UInt8, BitExpansionTableDeleter> table(MakeBitExpansionTable(*image));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.get()) % 64, 0u);
        const UInt8* entry = table.get() + 16 * 0xA5;  // 1010 0101
        const UInt8 s = c.set;
        const UInt8 k = c.clear;
        const std::vector<UInt8> expected = {s, k, s, k, k, s, k, s, s, k, s, k, k, s, k, s};
        EXPECT_EQ(std::vector<UInt8>(entry, entry + 16), expected) << c.flags;
        EXPECT_EQ(table.get()[0], k);
        EXPECT_EQ(table.get()[16 * 255 + 15], s);
    }
}

TEST(ImageSlicePlan, FixedBitExpandTables) {
    const UInt8 pairs[4][2] = {{255, 0}, {0, 255}, {1, 0}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const UInt8* table = GetFixedBitExpandTable(k);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(GetFixedBitExpandTable(k), table);
        const UInt8 s = pairs[k][0];
        const UInt8 c = pairs[k][1];
        // Every entry: its byte's bits, most significant first, twice.
        for (int i = 0; i < 256; ++i) {
            for (int b = 0; b < 8; ++b) {
                const UInt8 want = ((i >> (7 - b)) & 1) ? s : c;
                ASSERT_EQ(table[16 * i + b], want) << i << " " << b;
                ASSERT_EQ(table[16 * i + 8 + b], want) << i << " " << b;
            }
        }
    }
    // 0xA0 through the (255, 0) table.
    const UInt8* entry = GetFixedBitExpandTable(0) + 16 * 0xA0;
    EXPECT_EQ(std::vector<UInt8>(entry, entry + 8), (std::vector<UInt8>{0xFF, 0, 0xFF, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetFixedBitExpandTable(-1), nullptr);
    EXPECT_EQ(GetFixedBitExpandTable(4), nullptr);
}

TEST(ImageSlicePlan, LevelWindowKeepsThePreviousSliceInFront) {
    std::vector<UInt8> bytes(2 * 4 * 16, 0);
    for (UInt32 i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<UInt8>(i / 16);
    const ImageSlicePlan::Buffer buffer{bytes.data(), bytes.size()};

    // The first slice starts at the buffer's start.
    LevelWindow w = ShiftLevelWindow({0, 0}, 4, 16, buffer, 0);
    EXPECT_EQ(w.mp_begin, bytes.data());
    EXPECT_EQ(w.mp_end, bytes.data() + 64);
    // The second follows the first, which stays.
    w = ShiftLevelWindow({4, 0}, 4, 16, buffer, 0);
    EXPECT_EQ(w.mp_begin, bytes.data() + 64);
    EXPECT_EQ(bytes[0], 0);
    // The third: the second slice's rows move to the front first.
    w = ShiftLevelWindow({4, 4}, 3, 16, buffer, 0);
    EXPECT_EQ(w.mp_begin, bytes.data() + 64);
    EXPECT_EQ(w.mp_end, bytes.data() + 64 + 48);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[63], 7);
    // Level 1 of 4-row slices: 2 rows each.
    w = ShiftLevelWindow({4, 4}, 4, 16, buffer, 1);
    EXPECT_EQ(w.mp_begin, bytes.data() + 32);
    // A buffer too small for the rows gives no window.
    w = ShiftLevelWindow({4, 4}, 5, 16, buffer, 0);
    EXPECT_EQ(w.mp_begin, nullptr);
}

}  // namespace
}  // namespace kzr::PDF::parallel_pipeline
