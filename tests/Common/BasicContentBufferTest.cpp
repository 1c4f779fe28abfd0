// The recorded content buffer: the word layout of its items (what two
// recordings are compared by) and its text listing.
#include "Common/BasicContentBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzr::Layout {
namespace {

std::vector<UInt64> ContentBufferWords(const BasicContentBuffer& buffer) {
    return std::vector<UInt64>(buffer.GetData(), buffer.GetData() + buffer.GetWordCount());
}

TEST(BasicContentBufferTest, ItemWordLayout) {
    BasicContentBuffer buffer;
    buffer.MoveTo(-1, 2);
    buffer.ClosePath();
    const Int32 values[2] = {-3, 7};
    buffer.AddInts(BasicContentBuffer::e_color, values, 2);
    // Nine bytes: the length word and two packed words, the last padded.
    buffer.AddString("ABCDEFGHI", 9);
    buffer.AddString(nullptr, 0);
    const std::vector<UInt64> expected = {
        (UInt64{1} << 32) | 1, 0x00000002FFFFFFFFull,
        UInt64{4} << 32,
        (UInt64{6} << 32) | 2, 0xFFFFFFFFFFFFFFFDull, 7,
        (UInt64{21} << 32) | 3, 9, 0x4847464544434241ull, 0x49,
        (UInt64{21} << 32) | 1, 0,
    };
    EXPECT_EQ(ContentBufferWords(buffer), expected);
    EXPECT_EQ(buffer.GetByteSize(), expected.size() * 8);
    EXPECT_EQ(buffer.ToText(), "M -1 2\nh\n6: -3 7\nS ABCDEFGHI\nS \n");
}

TEST(BasicContentBufferTest, EqualityIsWordForWord) {
    BasicContentBuffer a, b;
    EXPECT_TRUE(a == b);
    a.CurveTo(1, 2, 3, 4, 5, 6);
    b.CurveTo(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.ToText(), "C 1 2 3 4 5 6\n");
    // The same bytes as a string or a shorter string with the same words
    // differ by their length word.
    a.AddString("ab\0", 3);
    b.AddString("ab", 2);
    EXPECT_TRUE(a != b);
    EXPECT_EQ(a.ToText(), "C 1 2 3 4 5 6\nS ab\\x00\n");
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.ToText(), "");
}

}  // namespace
}  // namespace kzr::Layout
