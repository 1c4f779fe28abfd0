// The post-process raster routines on hand-worked pixels: the colour
// interpolation with its rounding, the night mode (fixed and with
// parameters), the conversion region, sub-views and rectangle copies at
// every edge.
#include "PDF/RasterSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kzr::PDF {
namespace {

TEST(LerpBGRATest, PerChannelRoundingToEvenAndClamping) {
    const UInt8 base[4] = {10, 20, 30, 40};
    // 32, 64, 96, 128 halfway to 10, 20, 30, 40.
    EXPECT_EQ(LerpBGRA(base, 0x80604020u, 0.5), 0x543F2A15u);
    EXPECT_EQ(LerpBGRA(base, 0x80604020u, 0.0), 0x281E140Au);
    EXPECT_EQ(LerpBGRA(base, 0x80604020u, 1.0), 0x80604020u);
    const UInt8 zero[4] = {0, 0, 0, 0};
    // Halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
    EXPECT_EQ(LerpBGRA(zero, 0x00050301u, 0.5), 0x00020200u);
    // Below 0 is 0; past 255 the low 8 bits stay (510 -> 254).
    EXPECT_EQ(LerpBGRA(zero, 0x000000FFu, -0.5), 0u);
    EXPECT_EQ(LerpBGRA(zero, 0x000000FFu, 2.0), 0xFEu);
    EXPECT_EQ(LerpBGRA(zero, 0x000000FFu, std::numeric_limits<double>::quiet_NaN()), 0u);
}

std::vector<UInt8> Night(std::vector<UInt8> pixels, double c, double s, double d) {
    BGRAView view{pixels.data(), UInt32(pixels.size() / 4), 1, 0};
    NightModeConverter::Convert(view, c, s, d);
    return pixels;
}

TEST(NightModeConverterTest, FixedConversion) {
    // White to black, black to grey 166 (0.65 x 255 rounded), a saturated
    // red keeps 65 percent of its own value over grey 116; alpha stays.
    const std::vector<UInt8> in = {255, 255, 255, 255, 0, 0, 0, 200, 0, 0, 255, 9};
    const std::vector<UInt8> want = {0, 0, 0, 255, 166, 166, 166, 200, 41, 41, 206, 9};
    EXPECT_EQ(Night(in, -1, 0, 0), want);
    EXPECT_EQ(Night(in, 0.2, -0.1, 0.3), want);
}

TEST(NightModeConverterTest, ParametersAreClampedAndTheFixedOnesMatch) {
    // Full contrast and darkness, grey 100: weight 100 / 255, grey 155.
    const std::vector<UInt8> grey = {100, 100, 100, 255};
    EXPECT_EQ(Night(grey, 1, 1, 1), (std::vector<UInt8>{155, 155, 155, 255}));
    EXPECT_EQ(Night(grey, 2, 3, 5), (std::vector<UInt8>{155, 155, 155, 255}));
    // No contrast: every pixel takes the dark level; no darkness, that is white.
    EXPECT_EQ(Night(grey, 0, 0, 1), (std::vector<UInt8>{0, 0, 0, 255}));
    EXPECT_EQ(Night(grey, 0, 0, 0), (std::vector<UInt8>{255, 255, 255, 255}));

    std::mt19937 rng(3);
    std::vector<UInt8> random(4 * 500);
    for (UInt8& b : random) b = UInt8(rng());
    EXPECT_EQ(Night(random, 0.65, 0.65, 1), Night(random, -1, -1, -1));
}

TEST(NightModeConverterTest, OnlyTheViewsPixelsChange) {
    // A 1 x 2 sub-view of a 3 x 2 bitmap with padded rows.
    std::vector<UInt8> bytes(2 * 16, 255);
    BGRAView whole{bytes.data(), 3, 2, 16};
    const BGRAView part = BitmapSubView(whole, PixelRegion{1, 0, 1, 2});
    ASSERT_EQ(part.width, 1u);
    ASSERT_EQ(part.height, 2u);
    NightModeConverter::Convert(part, -1, 0, 0);
    std::vector<UInt8> want(2 * 16, 255);
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 3; ++k) want[size_t(row * 16 + 4 + k)] = 0;
    EXPECT_EQ(bytes, want);
}

void ExpectRegion(const PixelRegionList& list, Int32 x, Int32 y, Int32 w, Int32 h) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].x, x);
    EXPECT_EQ(list[0].y, y);
    EXPECT_EQ(list[0].width, w);
    EXPECT_EQ(list[0].height, h);
}

TEST(BuildConversionRegionsTest, BitmapCutToClipAndArea) {
    ExpectRegion(BuildConversionRegions(100, 80, nullptr, nullptr, nullptr), 0, 0, 100, 80);
    const Rect clip(10.5, 20.2, 30.7, 40.1);
    ExpectRegion(BuildConversionRegions(100, 80, &clip, nullptr, nullptr), 10, 20, 21, 21);
    // The clip's box under the matrix: turned a quarter and moved.
    const Common::Matrix2D turn(0, 1, -1, 0, 50, 0);
    ExpectRegion(BuildConversionRegions(100, 80, &clip, &turn, nullptr), 9, 10, 21, 21);
    const PixelArea area{4, 5, 9, 9};
    ExpectRegion(BuildConversionRegions(100, 80, nullptr, nullptr, &area), 5, 6, 4, 3);
    ExpectRegion(BuildConversionRegions(100, 80, &clip, nullptr, &area), 0, 0, 0, 0);
    const Rect low(-5, -5, 3.5, 3.5);
    ExpectRegion(BuildConversionRegions(100, 80, &low, nullptr, nullptr), 0, 0, 4, 4);
    const Rect outside(200, 200, 300, 300);
    ExpectRegion(BuildConversionRegions(100, 80, &outside, nullptr, nullptr), 0, 0, 0, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rect broken(nan, 0, 50, nan);
    const PixelRegionList got = BuildConversionRegions(100, 80, &broken, nullptr, nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GE(got[0].x, 0);
    EXPECT_LE(got[0].x + got[0].width, 100);
    EXPECT_GE(got[0].y, 0);
    EXPECT_LE(got[0].y + got[0].height, 80);
}

TEST(BitmapSubViewTest, ClipsToTheView) {
    std::vector<UInt8> bytes(4 * 5 * 4);
    const BGRAView view{bytes.data(), 5, 4, 0};
    struct Case {
        PixelRegion region;
        Int64 offset;  // of the data from the view's, -1 for the empty view
        UInt32 width, height;
    } const cases[] = {
        {{1, 2, 3, 1}, 2 * 20 + 4, 3, 1},  {{-2, -1, 4, 3}, 0, 2, 2}, {{3, 3, 9, 9}, 3 * 20 + 12, 2, 1},
        {{5, 0, 1, 1}, -1, 0, 0},          {{0, 0, 0, 4}, -1, 0, 0},  {{2, 1, -3, 2}, -1, 0, 0},
    };
    for (const Case& c : cases) {
        const BGRAView sub = BitmapSubView(view, c.region);
        if (c.offset < 0) {
            EXPECT_EQ(sub.data, nullptr);
            EXPECT_EQ(sub.width, 0u);
            EXPECT_EQ(sub.stride, 0u);
            continue;
        }
        EXPECT_EQ(sub.data - bytes.data(), c.offset);
        EXPECT_EQ(sub.width, c.width);
        EXPECT_EQ(sub.height, c.height);
        EXPECT_EQ(sub.stride, 20u);  // the view's rows, 0 meaning width x 4
    }
}

TEST(CopyBitmapRectTest, CopiesTheOverlapOnly) {
    // Source pixels numbered 1 to 4 (every byte of a pixel the number).
    std::vector<UInt8> src = {1, 1, 1, 1, 2, 2, 2, 2, 0xEE, 0xEE, 0xEE, 0xEE,  //
                              3, 3, 3, 3, 4, 4, 4, 4, 0xEE, 0xEE, 0xEE, 0xEE};
    const BGRAView from{src.data(), 2, 2, 12};
    struct Case {
        Int32 x, y;
        std::vector<int> want;  // the 3 x 3 destination, one number per pixel
    } const cases[] = {
        {0, 0, {1, 2, 0, 3, 4, 0, 0, 0, 0}},  {2, -1, {0, 0, 3, 0, 0, 0, 0, 0, 0}},
        {-1, 2, {0, 0, 0, 0, 0, 0, 2, 0, 0}}, {3, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 1, {0, 0, 0, 0, 1, 2, 0, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<UInt8> dst(9 * 4, 0);
        CopyBitmapRect(BGRAView{dst.data(), 3, 3, 0}, from, c.x, c.y);
        std::vector<int> got;
        for (size_t i = 0; i < 9; ++i) {
            got.push_back(dst[i * 4]);
            for (int k = 1; k < 4; ++k) EXPECT_EQ(dst[i * 4 + size_t(k)], dst[i * 4]);
        }
        EXPECT_EQ(got, c.want) << c.x << "," << c.y;
    }
}

}  // namespace
}  // namespace kzr::PDF
