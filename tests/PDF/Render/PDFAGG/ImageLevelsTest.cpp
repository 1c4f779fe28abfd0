// The level range and slice height of cached images: small and narrow
// images, images drawn at, above and far below their resolution, the
// single-level rule, the stored range and its built flag, and placements
// that are degenerate or absurdly scaled, whose plans must stay inside the
// slice budget.
#include "PDF/Render/PDFAGG/ImageLevels.h"

#include <gtest/gtest.h>

#include "Common/Matrix2D.h"
#include "PDF/Image/CachedImage.h"

using namespace kzr;
using namespace kzr::PDF;
using Common::Matrix2D;

namespace {

CachedImage MakeLevelImage(int width, int height, int channels, UInt32 flags = 0) {
    CachedImage image;
    image.m_width = width;
    image.m_height = height;
    image.m_output_channels = channels;
    image.m_components = channels;
    image.m_raw_bits_per_comp = (flags & CachedImage::e_one_bit) ? 1 : 8;
    image.m_flags = flags;
    return image;
}

// The image drawn as a w x h device rectangle.
Matrix2D DrawnAsRect(double w, double h) { return Matrix2D(w, 0, 0, h, 0, 0); }

// What the pipeline holds at once for a plan: two slices, with the row
// bytes counted here.
UInt64 SlicePairBytes(const CachedImage& image, UInt32 levels, const Matrix2D& m) {
    const UInt64 bits = (image.m_flags & CachedImage::e_one_bit) ? 1 : 8;
    const UInt64 row = ((UInt64(image.m_width) * UInt64(image.m_output_channels) * bits + 7) / 8 + 15) / 16 * 16;
    const UInt64 rows = ChooseSliceRows(GetLevelImageBytes(image), static_cast<UInt32>(image.m_height), levels, m,
                                        kSliceSkewLimit);
    return 2 * rows * row;
}

struct LevelCase {
    const char* what;
    CachedImage image;
    Matrix2D m;
    LevelRange range;  // ordinary drawing
    LevelRange draw;
    LevelRange single;  // the range of the single-level rule, before it keeps its low level
};

}  // namespace

TEST(ImageLevels, RowAndTotalBytes)
{
    EXPECT_EQ(GetLevelImageBytes(MakeLevelImage(10, 10, 1)), 16u * 10u);
    EXPECT_EQ(GetLevelImageBytes(MakeLevelImage(1000, 7, 3)), 3008u * 7u);
    // One bit: 129 pixels are 17 bytes, rounded to 32.
    EXPECT_EQ(GetLevelImageBytes(MakeLevelImage(129, 3, 1, CachedImage::e_one_bit)), 32u * 3u);
    // 3e10 bytes: not wrapped to 32 bits.
    EXPECT_EQ(GetLevelImageBytes(MakeLevelImage(100000, 100000, 3)), 300000ull * 100000ull);
    EXPECT_EQ(GetLevelImageBytes(MakeLevelImage(0, 100, 3)), 0u);
    EXPECT_EQ(GetLevelImageBytes(MakeLevelImage(-5, 100, 3)), 0u);
    EXPECT_EQ(GetLevelImageBytes(MakeLevelImage(100, 100, 0)), 0u);
}

TEST(ImageLevels, Table)
{
    const LevelCase cases[] = {
        {"under 1024 bytes", MakeLevelImage(10, 10, 1), DrawnAsRect(1, 1), {0, 0}, {0, 0}, {0, 0}},
        {"1x1 stretched over the page", MakeLevelImage(1, 1, 3), DrawnAsRect(612, 792), {0, 0}, {0, 0}, {0, 0}},
        {"a side of 25 pixels", MakeLevelImage(25, 1000, 3), DrawnAsRect(1, 1), {0, 0}, {0, 0}, {0, 0}},
        // Size limit 5 (3,008,000 bytes); scale 1.5 asks for one reduction.
        {"at its own resolution", MakeLevelImage(1000, 1000, 3), DrawnAsRect(1000, 1000), {0, 1}, {0, 1}, {0, 5}},
        {"enlarged", MakeLevelImage(1000, 1000, 3), DrawnAsRect(5000, 5000), {0, 1}, {0, 1}, {0, 5}},
        // Scale 0.15: ceil(log2(6.67)) + 1 = 4, floor = 2.
        {"drawn at 100 pixels", MakeLevelImage(1000, 1000, 3), DrawnAsRect(100, 100), {0, 4}, {2, 3}, {0, 5}},
        {"turned, drawn at 100 pixels", MakeLevelImage(1000, 1000, 3), Matrix2D(0, 100, -100, 0, 100, 0), {0, 4},
         {2, 3}, {0, 5}},
        // Scale 0.015 asks for 8; the size limit is 5.
        {"drawn at 10 pixels", MakeLevelImage(1000, 1000, 3), DrawnAsRect(10, 10), {0, 5}, {5, 5}, {0, 5}},
        // Size limit 11 and 14 wanted; 2048-row slices of 300,000 bytes are
        // over the budget, so levels go until 128 rows fit.
        {"100,000 x 100,000 into 10 pixels", MakeLevelImage(100000, 100000, 3), DrawnAsRect(10, 10), {0, 7}, {7, 7},
         {4, 7}},
        {"singular matrix", MakeLevelImage(1000, 1000, 3), Matrix2D(100, 0, 100, 0, 0, 0), {0, 4}, {2, 3}, {0, 5}},
        {"zero matrix", MakeLevelImage(1000, 1000, 3), Matrix2D::ZeroMatrix(), {0, 1}, {0, 1}, {0, 5}},
        {"1e300 scale", MakeLevelImage(1000, 1000, 3), DrawnAsRect(1e300, 1e300), {0, 1}, {0, 1}, {0, 5}},
        {"1e-300 scale", MakeLevelImage(1000, 1000, 3), DrawnAsRect(1e-300, 1e-300), {0, 5}, {5, 5}, {0, 5}},
        {"one-bit image", MakeLevelImage(4000, 4000, 1, CachedImage::e_one_bit), DrawnAsRect(100, 100), {0, 4}, {4, 4},
         {0, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseLevelRange(c.image, c.m, false), c.range) << c.what;
        EXPECT_EQ(ChooseDrawLevels(c.image, c.m), c.draw) << c.what;
        EXPECT_EQ(ChooseLevelRange(c.image, c.m, true), c.single) << c.what;
        const LevelRange r = ChooseLevelRange(c.image, c.m, false);
        EXPECT_LE(r.second, kMaxImageLevels) << c.what;
        const UInt64 total = GetLevelImageBytes(c.image);
        const UInt32 height = static_cast<UInt32>(c.image.m_height);
        const UInt32 rows = ChooseSliceRows(total, height, r.second, c.m, kSliceSkewLimit);
        EXPECT_LE(rows, height) << c.what;
        if (rows > 1) EXPECT_LE(SlicePairBytes(c.image, r.second, c.m), kImageSliceBudgetBytes) << c.what;
    }
}

// A slice is the whole image or a power-of-two multiple of 2^levels rows,
// and two of them fit the budget once they have more than 2^levels rows.
TEST(ImageLevels, SliceRows)
{
    struct Case {
        const char* what;
        UInt64 total;
        UInt32 rows;
        UInt32 levels;
        Matrix2D m;
        UInt32 expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"2^levels covers the image", 16 * 100, 100, 7, DrawnAsRect(1, 1), 100},
        {"no rows", 0, 0, 3, DrawnAsRect(1, 1), 0},
        // T = 2 x 1000 x (1/100) = 20: 8 -> 16 -> 32.
        {"grows to the target", 3008 * 1000, 1000, 3, DrawnAsRect(100, 100), 32},
        // The vertical travel 50 of one image width scales the target.
        {"skewed", 3008 * 1000, 1000, 3, Matrix2D(100, 50, 0, 100, 0, 0), 1000},
        {"stops at the image", 3008 * 1000, 1000, 0, DrawnAsRect(1, 1), 1000},
        // 2 x 256 x 300,000 is over the budget.
        {"stops at the budget", 300000ull * 100000ull, 100000, 7, DrawnAsRect(1e-3, 1e-3), 128},
        {"a row over the budget on its own", 200000000ull * 30, 30, 0, DrawnAsRect(1e-3, 1e-3), 1},
        {"singular: 2^levels", 3008 * 1000, 1000, 2, Matrix2D(100, 0, 100, 0, 0, 0), 4},
        {"NaN matrix: 2^levels", 3008 * 1000, 1000, 2, Matrix2D(nan, 0, 0, 1, 0, 0), 4},
        {"2^32 rows do not wrap", 16ull * 0xFFFFFFFFull, 0xFFFFFFFFu, 32, DrawnAsRect(1, 1), 0xFFFFFFFFu},
        {"tall image drawn tiny: budget", 16ull * 0xFFFFFFF0ull, 0xFFFFFFF0u, 0, DrawnAsRect(1e-150, 1e-150), 2097152},
        // Doubling past 2^31 rows must neither wrap nor loop for ever.
        {"empty rows drawn tiny", 0, 0xFFFFFFF0u, 0, DrawnAsRect(1e-150, 1e-150), 0xFFFFFFF0u},
    };
    for (const auto& c : cases) {
        const UInt32 rows = ChooseSliceRows(c.total, c.rows, c.levels, c.m, kSliceSkewLimit);
        EXPECT_EQ(rows, c.expected) << c.what;
        if (rows != c.rows) {
            EXPECT_EQ(rows % (1u << c.levels), 0u) << c.what;
            EXPECT_EQ(rows & (rows - 1), 0u) << c.what;
        }
    }
}

TEST(ImageLevels, DegeneratePlacement)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(IsDegeneratePlacement(DrawnAsRect(10, 10)));
    EXPECT_FALSE(IsDegeneratePlacement(DrawnAsRect(1e300, 1e300)));
    EXPECT_TRUE(IsDegeneratePlacement(Matrix2D(100, 0, 100, 0, 0, 0)));
    EXPECT_TRUE(IsDegeneratePlacement(Matrix2D::ZeroMatrix()));
    EXPECT_TRUE(IsDegeneratePlacement(DrawnAsRect(1e-300, 1e-300)));
    EXPECT_TRUE(IsDegeneratePlacement(Matrix2D(1, 0, 0, 1, inf, 0)));
    EXPECT_TRUE(IsDegeneratePlacement(Matrix2D(std::nan(""), 0, 0, 1, 0, 0)));
}

// Drawing smaller moves the stored range up and clears the built flag;
// drawing within it keeps the flag; a degenerate placement changes nothing.
TEST(ImageLevels, UpdateStoredRange)
{
    CachedImage image = MakeLevelImage(1000, 1000, 3);
    ASSERT_TRUE(UpdateImageLevels(image, DrawnAsRect(100, 100), 0));
    EXPECT_EQ(image.m_first_level, 2);
    EXPECT_EQ(image.m_last_level, 3);
    image.m_flags |= CachedImage::e_fully_cached;

    ASSERT_TRUE(UpdateImageLevels(image, DrawnAsRect(100, 100), 0));
    EXPECT_NE(image.m_flags & CachedImage::e_fully_cached, 0u) << "same range";

    ASSERT_TRUE(UpdateImageLevels(image, DrawnAsRect(10, 10), 0));
    EXPECT_EQ(image.m_first_level, 5);
    EXPECT_EQ(image.m_last_level, 5);
    EXPECT_EQ(image.m_flags & CachedImage::e_fully_cached, 0u) << "range grew past the stored last level";

    image.m_flags |= CachedImage::e_fully_cached;
    EXPECT_FALSE(UpdateImageLevels(image, Matrix2D(100, 0, 100, 0, 0, 0), 0));
    EXPECT_FALSE(UpdateImageLevels(image, Matrix2D::ZeroMatrix(), kImageRendererSingleLevel));
    EXPECT_EQ(image.m_first_level, 5);
    EXPECT_EQ(image.m_last_level, 5);
    EXPECT_NE(image.m_flags & CachedImage::e_fully_cached, 0u);

    ASSERT_TRUE(UpdateImageLevels(image, DrawnAsRect(10, 10), kImageRendererSingleLevel));
    EXPECT_EQ(image.m_first_level, 0);
    EXPECT_EQ(image.m_last_level, 0);
    EXPECT_EQ(image.m_flags & CachedImage::e_fully_cached, 0u) << "level 0 is below the stored range";

    CachedImage huge = MakeLevelImage(100000, 100000, 3);
    ASSERT_TRUE(UpdateImageLevels(huge, DrawnAsRect(10, 10), kImageRendererSingleLevel));
    EXPECT_EQ(huge.m_first_level, 4);
    EXPECT_EQ(huge.m_last_level, 4);
}
