// The page character buffer: units of one glyph sharing its quad, and a
// reset that empties a page's characters and records but keeps capacity.
#include <memory>

#include <gtest/gtest.h>

#include "PDF/Text/CharBuffer.h"

namespace kzr::PDF {
namespace {

// Fills a page buffer one UTF-16 unit at a time and checks that its parallel arrays keep step,
// then that a reset prepares it for the next page. Each unit adds one entry to the unit array and
// to both value arrays and eight coordinates to the quads, so an index into one finds its place in
// the others. Reset takes the new flags and an expected number of characters.
TEST(PageCharBuffer, UnitsWithoutQuadRepeatThePrevious) {
    PageCharBuffer buffer;
    // The first unit of a page may come without a quad: it gets zeros, and
    // the arrays stay parallel.
    buffer.AddChar('x', nullptr, 1, 2);
    const double quad[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The two halves of one surrogate pair, U+1F600. Only the first brings a quad, and the second
    // must repeat it, while each keeps its own two values.
    buffer.AddChar(0xD83D, quad, 3, 4);
    buffer.AddChar(0xDE00, nullptr, 5, 6);
    ASSERT_EQ(buffer.CharCount(), 3u);
    ASSERT_EQ(buffer.m_quads.size(), 24u);
    for (int i = 0; i < 8; ++i) {
        // Unit n has its quad at 8 * n: zeros at 0 to 7, the given quad at 8 to 15 and its repeat
        // at 16 to 23.
        EXPECT_EQ(buffer.m_quads[static_cast<std::size_t>(i)], 0) << i;
        EXPECT_EQ(buffer.m_quads[static_cast<std::size_t>(8 + i)], quad[i]) << i;
        EXPECT_EQ(buffer.m_quads[static_cast<std::size_t>(16 + i)], quad[i]) << i;
    }
    EXPECT_EQ(buffer.m_units[2], 0xDE00);
    EXPECT_EQ(buffer.m_values_a[2], 5);
    EXPECT_EQ(buffer.m_values_b[2], 6);
}

TEST(PageCharBuffer, ResetEmptiesThePageAndKeepsCapacity) {
    PageCharBuffer buffer;
    const double quad[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 50000; ++i) buffer.AddChar('a', quad, i, i);
    buffer.m_offsets.assign({0, 3, 9});
    buffer.m_glyph_coords.assign(1000, 1.0);
    buffer.m_attributes.push_back(std::make_unique<CharAttributes>());
    // The run refers to the attributes by raw pointer while m_attributes owns them, so both lists
    // have to be emptied together or the runs would dangle.
    buffer.m_attribute_runs.push_back({0, buffer.m_attributes.back().get()});
    buffer.m_lines.emplace_back();
    buffer.m_words.emplace_back();
    buffer.m_blocks.push_back(std::make_unique<PageCharBuffer::Block>());
    buffer.m_index[3] = 4;
    buffer.m_records20.resize(5);
    // One record list starts with too many entries and the other with none; after the reset both
    // must hold exactly one.
    buffer.m_records16.clear();
    buffer.m_extra.push_back(7);
    buffer.m_first_flag = false;
    // Read before the reset, as the comparison needs the capacity that the 50000 units had built
    // up.
    const std::size_t unit_capacity = buffer.m_units.capacity();
    const std::size_t quad_capacity = buffer.m_quads.capacity();

    buffer.Reset(~UInt32{0x10}, PageCharBuffer::kExpectedPageChars);
    EXPECT_EQ(buffer.m_flags, ~UInt32{0x10});
    EXPECT_EQ(buffer.CharCount(), 0u);
    EXPECT_TRUE(buffer.m_values_a.empty() && buffer.m_values_b.empty() && buffer.m_quads.empty());
    EXPECT_EQ(buffer.m_units.capacity(), unit_capacity);
    EXPECT_EQ(buffer.m_quads.capacity(), quad_capacity);
    // The offsets are not left empty: a single 0 remains as the starting entry.
    ASSERT_EQ(buffer.m_offsets.size(), 1u);
    EXPECT_EQ(buffer.m_offsets[0], 0);
    EXPECT_TRUE(buffer.m_glyph_coords.empty());
    EXPECT_TRUE(buffer.m_attributes.empty() && buffer.m_attribute_runs.empty());
    EXPECT_TRUE(buffer.m_lines.empty() && buffer.m_words.empty() && buffer.m_index.empty());
    EXPECT_EQ(buffer.m_blocks.size(), 1u);
    EXPECT_EQ(buffer.m_records20.size(), 1u);
    EXPECT_EQ(buffer.m_records16.size(), 1u);
    EXPECT_TRUE(buffer.m_extra.empty());
    EXPECT_TRUE(buffer.m_first_flag);

    // A fresh buffer reserves for the expected page.
    PageCharBuffer fresh;
    fresh.Reset(0, PageCharBuffer::kExpectedPageChars);
    EXPECT_GE(fresh.m_units.capacity(), PageCharBuffer::kExpectedPageChars);
    // Eight coordinates per unit, so the quads need eight times the room.
    EXPECT_GE(fresh.m_quads.capacity(), 8 * PageCharBuffer::kExpectedPageChars);
}

TEST(PageCharBuffer, ReleasingNoAttributesLeavesBothListsEmpty) {
    PageCharBuffer buffer;
    // Nothing was ever added, so the release must cope with empty lists.
    buffer.ReleaseAttributes();
    EXPECT_TRUE(buffer.m_attributes.empty());
    EXPECT_TRUE(buffer.m_attribute_runs.empty());
}

}  // namespace
}  // namespace kzr::PDF
