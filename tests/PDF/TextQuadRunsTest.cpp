// Text quadrilateral runs: the inverse of a context's index vector, and
// the grouping of a position range into runs per key and line piece.
#include "PDF/TextQuadRuns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzr::PDF {
namespace {

TEST(TextQuadRunsTest, InverseIndex) {
    struct Case {
        std::vector<Int32> index;
        std::vector<Int32> inverse;
    };
    const Case cases[] = {
        {{2, -1, 0}, {2, -1, 0}},
        {{1, 1}, {-1, 1}},  // the later character wins
        {{0, 3}, {0, -1, -1, 1}},
        {{-1, -1}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        PageTextContext context;
        context.m_index = c.index;
        EXPECT_EQ(GetInverseIndex(context), c.inverse) << ::testing::PrintToString(c.index);
    }
    // Built once: a later change of the index vector is not seen.
    PageTextContext context;
    context.m_index = {1, 0};
    GetInverseIndex(context);
    context.m_index = {0, 1, 2};
    EXPECT_EQ(GetInverseIndex(context), (std::vector<Int32>{1, 0}));
}

// A character cell of width 5 and height 10 with its lower-left corner at
// (x, y), edge order.
Quad Cell(double x, double y) { return Quad(x, y, x + 5, y, x + 5, y + 10, x, y + 10); }

PageTextContext Context(const std::u16string& text, const std::vector<Quad>& quads) {
    PageTextContext context;
    for (std::size_t i = 0; i < text.size(); ++i) {
        context.m_units.push_back(text[i]);
        context.m_index.push_back(static_cast<Int32>(i));
    }
    context.m_quads = quads;
    return context;
}

TEST(TextQuadRunsTest, RunsBreakAtGapsLinesAndKeys) {
    // "ab" adjacent; "c" 30 units on (beyond 2.5 widths); "d" right after
    // "c" but one line down.
    PageTextContext context = Context(u"abcd", {Cell(0, 0), Cell(5, 0), Cell(40, 0), Cell(45, -12)});
    std::vector<TextQuadRun> runs;
    EXPECT_EQ(CollectQuadRuns(&context, 1, 0, 4, runs), 4);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"ab");
    // The run covers both characters.
    EXPECT_DOUBLE_EQ(runs[0].quad.BoundingRect().x1, 0);
    EXPECT_DOUBLE_EQ(runs[0].quad.BoundingRect().x2, 10);
    EXPECT_EQ(runs[1].text, u"c");
    EXPECT_EQ(runs[2].text, u"d");
    for (const TextQuadRun& run : runs) EXPECT_EQ(run.key, 1);

    // A run of another key is never continued, even by the next cell.
    runs.clear();
    EXPECT_EQ(CollectQuadRuns(&context, 1, 0, 1, runs), 1);
    EXPECT_EQ(CollectQuadRuns(&context, 2, 1, 1, runs), 2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].key, 2);
    EXPECT_EQ(runs[1].text, u"b");
    // The same key goes on where the last call stopped.
    EXPECT_EQ(CollectQuadRuns(&context, 2, 2, 1, runs), 3);
    ASSERT_EQ(runs.size(), 3u);
}

TEST(TextQuadRunsTest, RunsGoByPositionAndCharacter) {
    // Runs follow positions, not characters: "b" (left cell) is at
    // position 0, nothing at 1, "a" (right cell) at 2.
    PageTextContext context = Context(u"ab", {Cell(5, 0), Cell(0, 0)});
    context.m_index = {2, 0};
    std::vector<TextQuadRun> runs;
    EXPECT_EQ(CollectQuadRuns(&context, 0, 0, 3, runs), 3);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, u"ba");
}

TEST(TextQuadRunsTest, RangeEnds) {
    PageTextContext context = Context(u"abc", {Cell(0, 0), Cell(5, 0), Cell(10, 0)});
    std::vector<TextQuadRun> runs;
    EXPECT_EQ(CollectQuadRuns(nullptr, 0, 0, 3, runs), 0);
    PageTextContext empty;
    empty.m_index = {0};
    EXPECT_EQ(CollectQuadRuns(&empty, 0, 1, 3, runs), 0);
    EXPECT_EQ(CollectQuadRuns(&context, 0, 2, 0, runs), 2);
    EXPECT_EQ(CollectQuadRuns(&context, 0, 2, -5, runs), -3);
    EXPECT_EQ(CollectQuadRuns(&context, 0, 7, 1, runs), 3);
    EXPECT_TRUE(runs.empty());
    // Past the end: cut to the positions there are.
    EXPECT_EQ(CollectQuadRuns(&context, 0, 1, 100, runs), 3);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, u"bc");
    // A character without a quadrilateral is skipped, not read past the end.
    context.m_quads.pop_back();
    runs.clear();
    EXPECT_EQ(CollectQuadRuns(&context, 0, 0, 3, runs), 3);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, u"ab");
}

}  // namespace
}  // namespace kzr::PDF
