// Counting what a line holds as its spans are placed.
#include "Layout/Model/SpanStatistics.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace kzr::Layout {
namespace {

// Makes glyph records from pairs of code point and advance, so the tests can feed line counts
// without a font. Spans are added to one record in line order, and the record carries state
// between them: a gap stays pending until a following word shows that it lies inside the line. The
// last test measures the spaces at the end of a glyph array directly.
std::vector<FT::ShapedGlyph> SpanGlyphs(std::initializer_list<std::pair<UInt32, Int32>> codes) {
    std::vector<FT::ShapedGlyph> glyphs;
    for (const auto& c : codes) {
        FT::ShapedGlyph g;
        g.codepoint = c.first;
        g.advance = c.second;
        glyphs.push_back(g);
    }
    return glyphs;
}

void SpanAddTo(LineEndRecord& counts, UInt32 kind, UInt32 bytes, const std::vector<FT::ShapedGlyph>& glyphs,
               double scaling = 1.0) {
    AddSpanStatistics(counts, kind, bytes, glyphs.data(), static_cast<UInt32>(glyphs.size()), scaling);
}

TEST(SpanStatisticsCounts, WordsGapsAndTrailingSpace) {
    LineEndRecord counts;
    // The advances are scaled by 1.5, so this space is 75 wide. It is pending until "b" follows
    // and makes it a gap between words.
    SpanAddTo(counts, 1, 2, SpanGlyphs({{'a', 100}, {0x20, 50}}), 1.5);  // "a "
    SpanAddTo(counts, 2, 1, SpanGlyphs({{'b', 100}}), 1.5);              // "b"
    // No word comes after these two, so they stay pending and form the trailing width of 2 * 75 =
    // 150.
    SpanAddTo(counts, 0, 2, SpanGlyphs({{0x20, 50}, {0x20, 50}}), 1.5);  // "  "
    EXPECT_EQ(counts.m_word_count, 2);
    EXPECT_EQ(counts.m_gap_total, 1);
    EXPECT_EQ(counts.m_inner_gap_total, 1);
    EXPECT_EQ(counts.m_pending_gap, 2);
    EXPECT_EQ(counts.m_trailing_width, 150);
    EXPECT_EQ(counts.m_space_width_total, 75 + 150);
    EXPECT_TRUE(counts.m_word_seen);
}

TEST(SpanStatisticsCounts, LeadingSpaceEnSpacesAndPunctuation) {
    LineEndRecord leading;
    SpanAddTo(leading, 0, 2, SpanGlyphs({{0x20, 40}, {0x20, 40}}));
    // The word turns the two pending spaces into gaps, but not inner ones, as no word stood before
    // them. It also resets the trailing width to 0.
    SpanAddTo(leading, 2, 3, SpanGlyphs({{'w', 90}}));
    EXPECT_EQ(leading.m_gap_total, 2);
    EXPECT_EQ(leading.m_inner_gap_total, 0);
    EXPECT_EQ(leading.m_trailing_width, 0);
    EXPECT_EQ(leading.m_space_width_total, 80);

    // Two en spaces are six bytes: the gap counts bytes.
    LineEndRecord en;
    SpanAddTo(en, 0, 6, SpanGlyphs({{0x2002, 60}, {0x2002, 60}}));
    EXPECT_EQ(en.m_pending_gap, 6);

    // East-Asian punctuation leaves a gap after it; a dash does not.
    for (const std::pair<UInt32, Int32> kind : {std::pair<UInt32, Int32>{5, 1}, {6, 1}, {7, 1}, {3, 0}, {4, 0}}) {
        LineEndRecord c;
        SpanAddTo(c, kind.first, 3, SpanGlyphs({{0x3001, 100}}));
        EXPECT_EQ(c.m_pending_gap, kind.second) << kind.first;
    }

    // Counts from a huge line saturate.
    LineEndRecord full;
    full.m_pending_gap = INT_MAX - 1;
    // A span may have bytes and no glyphs. Adding its 4294967295 bytes to INT_MAX - 1 must stop at
    // INT_MAX instead of wrapping.
    SpanAddTo(full, 0, 0xFFFFFFFFu, {});
    EXPECT_EQ(full.m_pending_gap, INT_MAX);
}

TEST(SpanStatisticsWidth, OnlyTheEndingSpacesCount) {
    const auto ending = SpanGlyphs({{0x20, 10}, {'x', 30}, {0xF020, 5}, {0x2003, 7}});
    // Counting goes backwards from the end: 7 and 5 are added, U+F020 being taken as a space too,
    // and 'x' stops it, so the first space's 10 is left out.
    EXPECT_EQ(TrailingSpaceWidth(ending.data(), 4, 1.0), 12);
    EXPECT_EQ(TrailingSpaceWidth(ending.data(), 2, 1.0), 0);  // ends with a letter
    EXPECT_EQ(TrailingSpaceWidth(ending.data(), 0, 1.0), 0);
    EXPECT_EQ(TrailingSpaceWidth(nullptr, 3, 1.0), 0);
    // Ties go to even.
    const auto five = SpanGlyphs({{0x20, 5}});
    const auto seven = SpanGlyphs({{0x20, 7}});
    // 5 * 0.5 = 2.5 goes down to 2 and 7 * 0.5 = 3.5 goes up to 4, which rounding halves upwards
    // would not give.
    EXPECT_EQ(TrailingSpaceWidth(five.data(), 1, 0.5), 2);
    EXPECT_EQ(TrailingSpaceWidth(seven.data(), 1, 0.5), 4);
    // The product is far beyond 32 bits, so the result is held at the largest value.
    EXPECT_EQ(TrailingSpaceWidth(seven.data(), 1, 1e300), INT_MAX);
}

}  // namespace
}  // namespace kzr::Layout
