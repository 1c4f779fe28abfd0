#include "Filters/StridedBitmapFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FilterTestUtil.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::ReadAll;

TEST(StridedExtBufFilter, ServesRowsInPlaceWithoutTheGaps) {
    const std::string bitmap = "ABCDE...FGHIJ...KLMNO...";
    const auto* data = reinterpret_cast<const unsigned char*>(bitmap.data());
    StridedExtBufFilter f(data, 8, 5, 3);
    EXPECT_STREQ(f.GetName(), "StrideExtBufFilter");
    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(f.Size(), 5u);
        EXPECT_EQ(f.Begin(), data + 8 * row);  // the bitmap itself, no copy
        f.Consume(5);
    }
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Count(), 15u);
    f.Reset();
    EXPECT_EQ(ReadAll(f), "ABCDEFGHIJKLMNO");
    EXPECT_THROW(f.Seek(0, e_begin), Common::Exception);
    EXPECT_THROW(f.CreateInputIterator(), Common::Exception);
}

TEST(StridedExtBufFilter, SetCountShiftsTheCount) {
    const std::string bitmap(40, 'x');
    StridedExtBufFilter f(reinterpret_cast<const unsigned char*>(bitmap.data()), 8, 5, 4);
    ReadAll(f, 7);
    EXPECT_EQ(f.Count(), 7u);
    f.SetCount(100);
    EXPECT_EQ(f.Count(), 100u);
    ReadAll(f, 3);
    EXPECT_EQ(f.Count(), 103u);
    f.SetCount(0);
    EXPECT_EQ(f.Count(), 0u);
}

struct SelectCase {
    const char* name;
    SourceBitmap bitmap;
    std::vector<UInt32> channels;
    std::string expected;
};

TEST(ChannelSelectedBitmapFilter, SelectsSamplesInListOrder) {
    static const unsigned char gray[] = {10, 20, 99, 30, 40, 99};  // 2 x 2, stride 3
    static const unsigned char bgra[] = {1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 1
    static const unsigned char rgb16[] = {0, 1, 0, 2, 0xAB, 0xCD, 0, 4, 0, 5, 0x12, 0x34};  // 2 x 1
    const UInt32 zero = static_cast<UInt32>(-1);
    const std::vector<SelectCase> cases = {
        {"gray with a zero channel", {2, 2, 1, 8, 3, gray}, {0, zero}, std::string("\x0A\0\x14\0\x1E\0\x28\0", 8)},
        {"BGRA to RGB", {1, 2, 4, 8, 8, bgra}, {2, 1, 0}, "\x03\x02\x01\x07\x06\x05"},
        {"BGRA reordered with alpha", {1, 2, 4, 8, 8, bgra}, {3, 0}, "\x04\x01\x08\x05"},
        {"third 16-bit sample", {1, 2, 3, 16, 12, rgb16}, {2}, "\xAB\xCD\x12\x34"},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSelectedBitmapFilter f(c.bitmap, c.channels.data(), static_cast<UInt32>(c.channels.size()));
        EXPECT_EQ(ReadAll(f), c.expected);
        EXPECT_EQ(f.Size(), 0u);
    }
}

TEST(ChannelSelectedBitmapFilter, IteratorsAndResetStartAtRowZero) {
    std::vector<unsigned char> bitmap(8);
    for (int i = 0; i < 8; ++i) bitmap[i] = static_cast<unsigned char>('a' + i);
    const UInt32 channel = 0;
    ChannelSelectedBitmapFilter f({8, 1, 1, 8, 1, bitmap.data()}, &channel, 1);
    EXPECT_EQ(ReadAll(f, 5), "abcde");
    FilterPtr it = f.CreateInputIterator();
    EXPECT_EQ(ReadAll(*it), "abcdefgh");
    EXPECT_EQ(ReadAll(f), "fgh");
    f.Reset();
    EXPECT_EQ(ReadAll(f), "abcdefgh");
}

TEST(ChannelSelectedBitmapFilter, RefusesWhatItCannotRead) {
    static const unsigned char data[16] = {};
    const UInt32 channel = 0;
    // 4-bit samples: refused when a row is read, so not for a bitmap of no rows.
    const support::ExceptionReport r =
        support::CatchReport([&] { ChannelSelectedBitmapFilter({2, 4, 1, 4, 2, data}, &channel, 1); });
    EXPECT_EQ(r.message, "Unsupported bits per pixel in ChannelSelectedBitmapFilter");
    ChannelSelectedBitmapFilter empty({0, 4, 1, 4, 2, data}, &channel, 1);
    EXPECT_EQ(empty.Size(), 0u);
    // A channel past the pixel would read the next pixel or past the bitmap.
    const UInt32 past = 3;
    EXPECT_THROW(ChannelSelectedBitmapFilter({1, 2, 3, 8, 6, data}, &past, 1), Common::Exception);
    // A row whose size overflows 32 bits is refused before its buffer exists.
    const UInt32 many[4] = {0, 0, 0, 0};
    EXPECT_THROW(ChannelSelectedBitmapFilter({1, 0xFFFFFFFFu, 1, 16, 0, data}, many, 4), Common::Exception);
}

}  // namespace
}  // namespace kzr::Filters

namespace kzr::Filters {
namespace {

FilterPtr Source(const std::string& bytes) {
    return std::make_unique<testing::ChunkSource>(bytes, 3);
}

TEST(HalfSizeLevels, EachLevelReadsTheOneBefore) {
    // 5 x 5 gray: the top-left 4 x 4 box is 10, the rest 200.
    std::string image;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) image += static_cast<char>(x < 4 && y < 4 ? 10 : 200);
    const HalfSizeLevel l2 = GetHalfSizeLevel(5, 5, 1, false, 2), l3 = GetHalfSizeLevel(5, 5, 1, false, 3);
    EXPECT_EQ(l2.width, 2u);
    EXPECT_EQ(l2.rows, 2u);
    EXPECT_EQ(l2.stride, 16u);
    EXPECT_EQ(l3.width, 1u);
    EXPECT_EQ(l3.stride, 16u);
    std::vector<unsigned char> b2(l2.rows * l2.stride, 0x55), b3(l3.rows * l3.stride, 0x55);
    unsigned char* buffers[2] = {b2.data(), b3.data()};
    FilterPtr input = Source(image);
    BuildHalfSizeLevels(5, 5, 1, false, input, 2, 3, buffers);
    // Level 2 from the image by two halvings (the box past the edge repeats
    // the last column and row); level 3 from level 2 by the gray filter
    // (truncated average of 10, 200, 200, 200).
    EXPECT_EQ(b2[0], 10);
    EXPECT_EQ(b2[1], 200);
    EXPECT_EQ(b2[16], 200);
    EXPECT_EQ(b2[17], 200);
    EXPECT_EQ(b2[2], 0x55);  // stride padding is not written
    EXPECT_EQ(b3[0], 152);
    // The input is now the last level, served without its padding.
    EXPECT_STREQ(input->GetName(), "StrideExtBufFilter");
    EXPECT_EQ(ReadAll(*input), std::string(1, static_cast<char>(152)));
}

TEST(HalfSizeLevels, ShortSourceFillsTheRestWithWhite) {
    std::vector<unsigned char> level0(3 * 16, 0x55);
    unsigned char* buffers[1] = {level0.data()};
    FilterPtr input = Source("abcdefg");  // 3 x 3 gray needs 9 bytes
    BuildHalfSizeLevels(3, 3, 1, false, input, 0, 0, buffers);
    EXPECT_EQ(std::string(level0.begin(), level0.begin() + 3), "abc");
    EXPECT_EQ(std::string(level0.begin() + 16, level0.begin() + 20), "defU");  // whole rows keep their padding
    EXPECT_EQ(std::string(level0.begin() + 32, level0.end()), "g" + std::string(15, '\xFF'));
    // Nothing happens when the first level is above the last.
    FilterPtr untouched = Source("x");
    Filter* before = untouched.get();
    BuildHalfSizeLevels(3, 3, 1, false, untouched, 2, 1, buffers);
    EXPECT_EQ(untouched.get(), before);
}

}  // namespace
}  // namespace kzr::Filters
