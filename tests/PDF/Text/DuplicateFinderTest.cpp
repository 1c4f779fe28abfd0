// Text drawn twice: which runs of a second block repeat a run of the first,
// the tolerances of "the same place", and the content offsets the kept copy
// takes.
#include "PDF/Text/DuplicateFinder.h"

#include <gtest/gtest.h>

#include "LayoutFixtures.h"

namespace kzr::PDF {
namespace {

using layout_fixtures::HandLine;
using layout_fixtures::NewRun;
using layout_fixtures::OffsetsOf;
using layout_fixtures::RunSpec;

struct RepeatCase {
    const char* name;
    double dx;  // shift of the second copy, in units of the size
    double dy;
    const char* first_text;
    const char* second_text;
    bool repeats;
};

const RepeatCase kRepeatCases[] = {
    {"same place", 0.0, 0.0, "ab|cd", "ab|cd", true},
    {"shifted just under a tenth across", 0.09, 0.0, "ab|cd", "ab|cd", true},
    {"shifted a little over a tenth across", 0.11, 0.0, "ab|cd", "ab|cd", false},
    {"shifted just under a fifth up", 0.0, 0.19, "ab|cd", "ab|cd", true},
    {"shifted a little over a fifth up", 0.0, 0.21, "ab|cd", "ab|cd", false},
    {"shifted back and down", -0.09, -0.19, "ab|cd", "ab|cd", true},
    {"other text", 0.0, 0.0, "ab|cd", "ab|ce", false},
    {"same text split elsewhere", 0.0, 0.0, "ab|cd", "a|bcd", false},
    {"one glyph more", 0.0, 0.0, "ab|cd", "ab|cde", false},
    {"one fragment more", 0.0, 0.0, "ab|cd", "ab|cd|", false},
};

class RepeatTest : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatTest, SecondCopyIsFoundOnlyWithinTheTolerances) {
    const RepeatCase& c = GetParam();
    const double size = 10.0;
    auto first = NewRun({1, Rect(100, 200, 150, 210), size, c.first_text, NAN, 0, 0});
    auto second = NewRun({2, Rect(100 + c.dx * size, 200 + c.dy * size, 150 + c.dx * size, 210 + c.dy * size), size,
                          c.second_text, NAN, 0, 40});
    DuplicateFinder finder;
    EXPECT_EQ(finder.FindDuplicates(*first, *second), c.repeats);
    EXPECT_EQ(finder.IsDuplicate(second.get()), c.repeats);
    EXPECT_FALSE(finder.IsDuplicate(first.get()));
    // The kept copy points at the later drawing, glyph by glyph; a run
    // that repeats nothing keeps its own offsets.
    const std::vector<Int32> expected = c.repeats ? std::vector<Int32>{40, 41, 42, 43} : std::vector<Int32>{0, 1, 2, 3};
    EXPECT_EQ(OffsetsOf(*first), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatTest, ::testing::ValuesIn(kRepeatCases),
                         [](const ::testing::TestParamInfo<RepeatCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(DuplicateFinderTest, OffsetsTakeTheLargerOfEachPair) {
    auto first = NewRun({1, Rect(0, 0, 40, 10), 10, "ab|c", NAN, 0, 20});
    auto second = NewRun({2, Rect(0, 0, 40, 10), 10, "ab|c", NAN, 0, 5});
    second->m_frags.back().m_glyphs.back().m_offset = 99;
    DuplicateFinder finder;
    ASSERT_TRUE(finder.FindDuplicates(*first, *second));
    EXPECT_EQ(OffsetsOf(*first), (std::vector<Int32>{20, 21, 99}));
    EXPECT_EQ(OffsetsOf(*second), (std::vector<Int32>{5, 6, 99}));
}

TEST(DuplicateFinderTest, BlocksThatDoNotIntersectAreNotCompared) {
    // Same text with edges that only touch: no intersection.
    auto first = NewRun({1, Rect(0, 0, 40, 10), 10, "abc", NAN, 0, 0});
    auto beside = NewRun({2, Rect(40, 0, 80, 10), 10, "abc", NAN, 0, 9});
    // Identical runs of no height would pass every glyph test, but an
    // empty intersection ends the comparison first.
    auto flat = NewRun({3, Rect(0, 5, 40, 5), 10, "abc", NAN, 0, 0});
    auto flat_copy = NewRun({4, Rect(0, 5, 40, 5), 10, "abc", NAN, 0, 9});
    DuplicateFinder finder;
    EXPECT_FALSE(finder.FindDuplicates(*first, *beside));
    EXPECT_FALSE(finder.FindDuplicates(*flat, *flat_copy));
    EXPECT_TRUE(finder.Duplicates().empty());
    EXPECT_EQ(OffsetsOf(*first), (std::vector<Int32>{0, 1, 2}));
    EXPECT_EQ(OffsetsOf(*flat), (std::vector<Int32>{0, 1, 2}));
}

TEST(DuplicateFinderTest, LineAgainstRunFindsTheRepeatedRunOfTheLine) {
    std::vector<std::unique_ptr<TRun>> runs;
    runs.push_back(NewRun({1, Rect(0, 0, 30, 10), 10, "one", NAN, 0, 0}));
    runs.push_back(NewRun({2, Rect(35, 0, 65, 10), 10, "two", NAN, 0, 10}));
    runs.push_back(NewRun({3, Rect(70, 0, 100, 10), 10, "six", NAN, 0, 20}));
    auto line = HandLine(std::move(runs));
    auto copy = NewRun({4, Rect(35.5, 0.5, 65.5, 10.5), 10, "two", NAN, 0, 30});

    DuplicateFinder finder;
    ASSERT_TRUE(finder.FindDuplicates(*line, *copy));
    EXPECT_TRUE(finder.IsDuplicate(copy.get()));
    auto middle = std::next(line->m_runs.begin());
    EXPECT_EQ(OffsetsOf(**middle), (std::vector<Int32>{30, 31, 32}));
    EXPECT_EQ(OffsetsOf(*line->m_runs.front()), (std::vector<Int32>{0, 1, 2}));
}

TEST(DuplicateFinderTest, ParagraphRunsOutsideTheOverlapAreNotTaken) {
    // A paragraph of two lines; the second block is a run that repeats the
    // top line's text but sits over the bottom line, so nothing repeats.
    std::vector<std::unique_ptr<TRun>> top;
    top.push_back(NewRun({1, Rect(0, 20, 30, 30), 10, "abc", NAN, 0, 0}));
    std::vector<std::unique_ptr<TRun>> bottom;
    bottom.push_back(NewRun({2, Rect(0, 5, 30, 15), 10, "xyz", NAN, 0, 10}));
    TPara para;
    para.m_lines.push_back(HandLine(std::move(top)).release());
    para.m_lines.push_back(HandLine(std::move(bottom)).release());
    para.m_rect = Rect(0, 5, 30, 30);
    auto stray = NewRun({3, Rect(0, 5, 30, 15), 10, "abc", NAN, 0, 50});
    auto copy = NewRun({4, Rect(0, 5, 30, 15), 10, "xyz", NAN, 0, 50});

    DuplicateFinder finder;
    EXPECT_FALSE(finder.FindDuplicates(para, *stray));
    ASSERT_TRUE(finder.FindDuplicates(para, *copy));
    EXPECT_EQ(OffsetsOf(*para.m_lines.back()->m_runs.front()), (std::vector<Int32>{50, 51, 52}));
    EXPECT_EQ(OffsetsOf(*para.m_lines.front()->m_runs.front()), (std::vector<Int32>{0, 1, 2}));
}

// Long second lists are looked up by position; the answer must be the one
// of the plain scan: every repeated run, and for two copies of one run the
// first in line order even when it lies further right.
TEST(DuplicateFinderTest, LongLinesFindEveryRepeatAndTheFirstCopyInLineOrder) {
    const int count = 20;
    std::vector<std::unique_ptr<TRun>> originals;
    std::vector<std::unique_ptr<TRun>> copies;
    for (int i = 0; i < count; ++i) {
        const double x = 20.0 * i;
        const std::string text(1, static_cast<char>('a' + i));
        originals.push_back(NewRun({static_cast<UInt64>(i), Rect(x, 0, x + 15, 10), 10, text + "q", NAN, 0, 0}));
    }
    // Copies in reverse order, and for run 7 two copies: the later one in
    // the list lies exactly on the original, the earlier one slightly right.
    for (int i = count - 1; i >= 0; --i) {
        const double x = 20.0 * i;
        const std::string text(1, static_cast<char>('a' + i));
        if (i == 7)
            copies.push_back(NewRun({100u + i, Rect(x + 0.5, 0, x + 15.5, 10), 10, text + "q", NAN, 0, 500}));
        copies.push_back(NewRun({200u + i, Rect(x, 0, x + 15, 10), 10, text + "q", NAN, 0, 1000 + i}));
    }
    std::vector<TRun*> copy_ptrs;
    for (auto& c : copies) copy_ptrs.push_back(c.get());
    auto first = HandLine(std::move(originals));
    auto second = HandLine(std::move(copies));

    DuplicateFinder finder;
    ASSERT_TRUE(finder.FindDuplicates(*first, *second));
    EXPECT_EQ(finder.Duplicates().size(), static_cast<std::size_t>(count));
    for (TRun* c : copy_ptrs) {
        const bool is_exact_copy_of_seven = c->m_first_index == 207u;
        EXPECT_EQ(finder.IsDuplicate(c), !is_exact_copy_of_seven) << c->m_first_index;
    }
    auto seventh = std::next(first->m_runs.begin(), 7);
    EXPECT_EQ(OffsetsOf(**seventh), (std::vector<Int32>{500, 501}));
}

}  // namespace
}  // namespace kzr::PDF
