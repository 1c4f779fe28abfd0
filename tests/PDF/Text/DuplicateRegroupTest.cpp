// Regrouping a layout: the block order, text drawn twice removed once, the
// pieces left over joined again into lines and paragraphs, and the cancel
// byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "LayoutFixtures.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/DuplicateFinder.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {
namespace {

using layout_fixtures::HandLine;
using layout_fixtures::NewRun;
using layout_fixtures::OffsetsOf;
using layout_fixtures::RunSpec;
using layout_fixtures::TextOf;

// Places runs by hand in a layout, sorts or regroups it, and compares the blocks that remain with
// an expected list of strings. Put fills the layout, a test then runs the sort or the regrouping,
// and LayoutAfter turns the block list into text whose brackets show which runs became lines and
// which lines became paragraphs. Two copies of a run look alike in that text, so where it matters
// which one was kept, the tests read m_first_index and the glyph offsets. Bit 0x2 switches the
// removal of repeated runs; one test clears it.
constexpr UInt32 kEveryFlag = 0xFFFFFFFFu;

std::string RegroupLineText(const TLine& line) {
    std::string text;
    for (const TRun* run : line.m_runs) text += (text.empty() ? "" : " ") + TextOf(*run);
    return text;
}

// Runs as their text, lines in brackets, paragraphs' lines in braces.
std::vector<std::string> LayoutAfter(const TextLayout& layout) {
    std::vector<std::string> shape;
    for (const Block* block : layout.m_blocks) {
        // A block of a class derived from TRun also takes this branch and shows as bare text.
        if (auto* run = dynamic_cast<const TRun*>(block)) {
            shape.push_back(TextOf(*run));
        } else if (auto* line = dynamic_cast<const TLine*>(block)) {
            shape.push_back("[" + RegroupLineText(*line) + "]");
        } else if (auto* para = dynamic_cast<const TPara*>(block)) {
            std::string text;
            for (const TLine* l : para->m_lines) text += (text.empty() ? "" : "/") + RegroupLineText(*l);
            shape.push_back("{" + text + "}");
        } else {
            // Any other kind of block leaves a mark, so it fails the comparison instead of
            // dropping out of the list.
            shape.push_back("?");
        }
    }
    return shape;
}

// The layout takes over the run as a raw pointer. Calls append, so their order is the order before
// sorting.
void Put(TextLayout& layout, const RunSpec& spec) { layout.m_blocks.push_back(NewRun(spec).release()); }

// The key is the top edge y2, which is 50, 30, 30, 30 and 10 here. Among the three at 30, x1 = 0
// puts "left" first; "right" and "tie" share x1 = 40 and stay in the order they were added,
// whatever their bottom edges.
TEST(TextLayoutSortTest, HigherTopFirstThenLeftEdgeAndStable) {
    TextLayout layout(kEveryFlag, 0, false);
    Put(layout, {1, Rect(50, 0, 60, 10), 10, "low"});
    Put(layout, {2, Rect(40, 20, 60, 30), 10, "right"});
    Put(layout, {3, Rect(0, 25, 30, 30), 10, "left"});
    Put(layout, {4, Rect(40, 18, 50, 30), 10, "tie"});  // same top and left as "right"
    Put(layout, {5, Rect(0, 40, 10, 50), 10, "top"});
    TextLayout::SortByPosition(layout.m_blocks);
    EXPECT_EQ(LayoutAfter(layout), (std::vector<std::string>{"top", "left", "right", "tie", "low"}));
}

TEST(TextLayoutRegroupTest, RunDrawnTwiceIsKeptOnceWithTheLaterOffsets) {
    for (const UInt32 flags : {kEveryFlag, kEveryFlag & ~UInt32{0x2}}) {
        TextLayout layout(flags, 0, false);
        Put(layout, {1, Rect(0, 0, 50, 10), 10, "ab|c", NAN, 0, 0});
        // Half a unit at size 10 is 0.05 of the size both ways, within the tenth across and the
        // fifth up that still count as the same place.
        Put(layout, {2, Rect(0.5, 0.5, 50.5, 10.5), 10, "ab|c", NAN, 0, 30});
        layout.Regroup(nullptr);
        if (flags & 0x2) {
            ASSERT_EQ(layout.m_blocks.size(), 1u);
            // The copy with the higher top edge sorts first and is kept.
            const auto& kept = dynamic_cast<const TRun&>(*layout.m_blocks.front());
            EXPECT_EQ(kept.m_first_index, 2u);
            EXPECT_EQ(OffsetsOf(kept), (std::vector<Int32>{30, 31, 32}));
        } else {
            // Overprinted runs do not join, so nothing changes.
            EXPECT_EQ(LayoutAfter(layout), (std::vector<std::string>{"ab|c", "ab|c"}));
        }
    }
}

// Only runs 1 and 4 agree in both text and fragment split, and they lie 0.3 of the size apart.
// Four blocks left also means that none of these overlapping runs were joined.
TEST(TextLayoutRegroupTest, SameTextElsewhereOrOtherTextInPlaceIsKept) {
    TextLayout layout(kEveryFlag, 0, false);
    Put(layout, {1, Rect(0, 0, 50, 10), 10, "abc"});
    Put(layout, {2, Rect(0, 0, 50, 10), 10, "abd"});
    Put(layout, {3, Rect(0, 0, 50, 10), 10, "a|bc"});
    Put(layout, {4, Rect(0, 3, 50, 13), 10, "abc"});  // 3 up: over a fifth of the size
    layout.Regroup(nullptr);
    EXPECT_EQ(layout.m_blocks.size(), 4u);
}

TEST(TextLayoutRegroupTest, LineRepeatingPartOfAParagraphLeavesTheRestRegrouped) {
    TextLayout layout(kEveryFlag, 0, false);
    // A paragraph "one two" over "three", and a line that draws "two" again
    // and adds "four" after it.
    std::vector<std::unique_ptr<TRun>> top;
    top.push_back(NewRun({1, Rect(0, 100, 30, 110), 10, "one", NAN, 0, 0}));
    top.push_back(NewRun({2, Rect(35, 100, 65, 110), 10, "two", NAN, 0, 10}));
    std::vector<std::unique_ptr<TRun>> bottom;
    bottom.push_back(NewRun({3, Rect(0, 88, 50, 98), 10, "three", NAN, 0, 20}));
    auto para = std::make_unique<TPara>();
    para->AddLine(HandLine(std::move(top)).release());
    para->AddLine(HandLine(std::move(bottom)).release());
    layout.m_blocks.push_back(para.release());

    std::vector<std::unique_ptr<TRun>> repeat;
    // Shifted by 0.05 of the size, this repeats run 2 and goes away, but its offsets 40 to 42 are
    // larger than 10 to 12 and pass to the copy that stays. "four" is then left alone and joins
    // the line that ends at 65, five units before it.
    repeat.push_back(NewRun({4, Rect(35.5, 100, 65.5, 110), 10, "two", NAN, 0, 40}));
    repeat.push_back(NewRun({5, Rect(70, 100, 100, 110), 10, "four", NAN, 0, 50}));
    layout.m_blocks.push_back(HandLine(std::move(repeat)).release());

    layout.Regroup(nullptr);
    EXPECT_EQ(LayoutAfter(layout), (std::vector<std::string>{"{one two four/three}"}));
    const auto& result = dynamic_cast<const TPara&>(*layout.m_blocks.front());
    const TRun& two = **std::next(result.m_lines.front()->m_runs.begin());
    EXPECT_EQ(two.m_first_index, 2u) << "the paragraph's own copy stays";
    EXPECT_EQ(OffsetsOf(two), (std::vector<Int32>{40, 41, 42}));
}

// The runs are added out of reading order. "fghij" starts 2 after "abcde" ends, and the lower
// line's top is 2 below the upper line's bottom, so they join. "far" has its top 58 below that
// paragraph and stays a loose run.
TEST(TextLayoutRegroupTest, LooseRunsJoinIntoLinesAndParagraphs) {
    TextLayout layout(kEveryFlag, 0, false);
    Put(layout, {3, Rect(0, 88, 90, 98), 10, "nopqrstuv"});
    Put(layout, {2, Rect(52, 100, 100, 110), 10, "fghij"});
    Put(layout, {1, Rect(0, 100, 50, 110), 10, "abcde"});
    Put(layout, {4, Rect(0, 20, 50, 30), 10, "far"});
    layout.Regroup(nullptr);
    EXPECT_EQ(LayoutAfter(layout), (std::vector<std::string>{"{abcde fghij/nopqrstuv}", "far"}));
}

TEST(TextLayoutRegroupTest, SetCancelByteLeavesTheBlocksAsSorted) {
    TextLayout layout(kEveryFlag, 0, false);
    Put(layout, {2, Rect(52, 100, 100, 110), 10, "fghij"});
    Put(layout, {1, Rect(0, 100, 50, 110), 10, "abcde"});
    // This would count as a repeat of run 1, so two "abcde" in the result prove that the removal
    // did not run, while the order shows that the sort did.
    Put(layout, {3, Rect(0.5, 100, 50.5, 110), 10, "abcde"});
    const UInt8 cancel = 1;
    layout.Regroup(&cancel);
    EXPECT_EQ(LayoutAfter(layout), (std::vector<std::string>{"abcde", "abcde", "fghij"}));

    TextLayout empty(kEveryFlag, 0, false);
    empty.Regroup(&cancel);
    EXPECT_TRUE(empty.m_blocks.empty());
}

// The step budget ends the work as a cancel does, with one warning; the
// blocks stay whole and owned by the layout.
TEST(TextLayoutRegroupTest, StepBudgetStopsTheWorkWithAWarning) {
    auto loose = [](TextLayout& layout) {
        Put(layout, {3, Rect(0, 88, 90, 98), 10, "nopqrstuv"});
        Put(layout, {2, Rect(52, 100, 100, 110), 10, "fghij"});
        Put(layout, {1, Rect(0, 100, 50, 110), 10, "abcde"});
        Put(layout, {4, Rect(0, 20, 50, 30), 10, "far"});
    };
    {
        TextLayout layout(kEveryFlag, 0, false);
        loose(layout);
        // The capture has to exist before the call, as it counts what is raised during its
        // lifetime.
        Common::WarningCapture warnings;
        // One step is too few to join anything, yet the blocks come back sorted. The false result
        // is what tells a caller that the work is incomplete.
        EXPECT_FALSE(RegroupLayout(layout, nullptr, 1));
        EXPECT_EQ(warnings.Count(), 1u);
        EXPECT_EQ(LayoutAfter(layout), (std::vector<std::string>{"abcde", "fghij", "nopqrstuv", "far"}));
    }
    {
        TextLayout layout(kEveryFlag, 0, false);
        loose(layout);
        Common::WarningCapture warnings;
        EXPECT_TRUE(RegroupLayout(layout, nullptr, kMaxRegroupSteps));
        EXPECT_EQ(warnings.Count(), 0u);
        EXPECT_EQ(LayoutAfter(layout), (std::vector<std::string>{"{abcde fghij/nopqrstuv}", "far"}));
    }
}

}  // namespace
}  // namespace kzr::PDF
