#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "DecodeTestUtil.h"
#include "Filters/ImageHalfDownsample.h"

namespace kzr::Filters {
namespace {

using testing::Bytes;
using testing::DecodeAll;
using testing::Source;

std::string General(const std::string& image, int components, int width, int height, int row_bytes, int levels) {
    ImageHalfDownsample d(Source(image, 5), components, width, height, row_bytes, levels);
    return DecodeAll(d);
}

std::string Gray(const std::string& image, int width, int height, int row_bytes) {
    ImageHalfDownsampleGrayscale d(Source(image, 5), width, height, row_bytes);
    return DecodeAll(d);
}

TEST(ImageHalfDownsample, EdgesRepeatAndRounding) {
    const std::string three = Bytes({0, 10, 20, 30, 40, 50, 60, 70, 80});
    // The right column and the bottom row are repeated into the last boxes.
    EXPECT_EQ(General(three, 1, 3, 3, 3, 1), Bytes({20, 35, 65, 80}));
    EXPECT_EQ(Gray(three, 3, 3, 3), Bytes({20, 35, 65, 80}));
    // The general filter rounds half up, the grayscale one truncates.
    EXPECT_EQ(General(Bytes({0, 1, 0, 1}), 1, 2, 2, 2, 1), Bytes({1}));
    EXPECT_EQ(Gray(Bytes({0, 1, 0, 1}), 2, 2, 2), Bytes({0}));
    // Negative sizes count by their magnitude.
    EXPECT_EQ(General(three, 1, -3, -3, -3, 1), Bytes({20, 35, 65, 80}));
    EXPECT_EQ(Gray(three, -3, -3, -3), Bytes({20, 35, 65, 80}));
}

TEST(ImageHalfDownsample, LevelsComponentsAndRowPadding) {
    // 5 x 5 by 4: a 2 x 2 result whose bottom row repeats the last source row.
    std::string image(20, '\x08');
    image += std::string(5, '\xC8');
    ImageHalfDownsample d(Source(image), 1, 5, 5, 5, 2);
    EXPECT_EQ(d.GetOutputWidth(), 2u);
    EXPECT_EQ(d.GetOutputHeight(), 2u);
    EXPECT_EQ(DecodeAll(d), Bytes({8, 8, 200, 200}));

    // Interleaved components are averaged apart; the 2 bytes padding each
    // 6-byte row are skipped.
    const std::string rgb = Bytes({10, 20, 30, 30, 40, 50, 99, 99, 12, 22, 32, 32, 42, 52, 99, 99});
    EXPECT_EQ(General(rgb, 3, 2, 2, 8, 1), Bytes({21, 31, 41}));
}

TEST(ImageHalfDownsample, SourceShorterThanTheImage) {
    // Ten rows claimed, three given: two output rows, the second from the
    // third row repeated.
    const std::string rows = Bytes({4, 4, 8, 8, 100, 100});
    EXPECT_EQ(General(rows, 1, 2, 10, 2, 1), Bytes({6, 100}));
    EXPECT_EQ(Gray(rows, 2, 10, 2), Bytes({6, 100}));
    EXPECT_EQ(General("", 1, 4, 4, 4, 1), "");
    EXPECT_EQ(Gray("", 4, 4, 4), "");
}

TEST(ImageHalfDownsample, OversizedImagesThrow) {
    EXPECT_THROW(ImageHalfDownsample(Source(""), 4, INT_MAX, 10, INT_MAX, 1), Common::Exception);
    EXPECT_THROW(ImageHalfDownsample(Source(""), INT_MAX, INT_MAX, 10, 10, 1), Common::Exception);
    EXPECT_THROW(ImageHalfDownsample(Source(""), 1, 100, 100, 100, 13), Common::Exception);
    EXPECT_THROW(ImageHalfDownsample(Source(""), 1, 1 << 20, 100, 1 << 20, 10), Common::Exception);
    EXPECT_THROW(ImageHalfDownsampleGrayscale(Source(""), 10, 10, INT_MIN), Common::Exception);
    // A huge height costs nothing: only rows are held.
    ImageHalfDownsampleGrayscale tall(Source(Bytes({1, 3})), 2, INT_MAX, 2);
    EXPECT_EQ(DecodeAll(tall), Bytes({2}));
}

}  // namespace
}  // namespace kzr::Filters
