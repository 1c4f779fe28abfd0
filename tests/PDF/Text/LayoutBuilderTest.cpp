// The run intake of the layout builder: when a run continues a line (also
// across a raised footnote mark), when it continues the open paragraph,
// and what becomes of runs in zones, repeated runs, ActualText spans and
// changes of orientation.
#include "PDF/Text/LayoutBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "LayoutFixtures.h"
#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF {
namespace {

using layout_fixtures::NewRun;
using layout_fixtures::RunBlock;
using layout_fixtures::RunSpec;
using layout_fixtures::TextOf;

constexpr UInt32 kBuilderAllFlags = 0xFFFFFFFFu;
// Every bit but the one that ignores content order.
constexpr UInt32 kOrdered = ~UInt32{0x100};
constexpr UInt32 kOrderedNoGapAdjustment = ~UInt32{0x300};

// The left run of every line test: 50 wide, five glyphs, so its average
// glyph width is 10 at size 10; baseline at 2.
RunSpec BuilderLeftRun() { return {1, Rect(0, 0, 50, 10), 10, "abcde", 2.0}; }

struct SameLineCase {
    const char* name;
    UInt32 flags;
    bool right_to_left;
    RunSpec b;
    double adjustment;
    bool expected;
};

const SameLineCase kSameLineCases[] = {
    {"touching neighbour", kOrdered, false, {2, Rect(50, 0, 100, 10), 10, "abcde", 2.0}, 0, true},
    // Baselines 5.6 apart, more than 0.55 of the larger size: never one line.
    {"baseline too far", kOrdered, false, {2, Rect(52, 5.6, 100, 15.6), 10, "abcde", 7.6}, 0, false},
    {"not next in content order", kOrdered, false, {3, Rect(50, 0, 100, 10), 10, "abcde", 2.0}, 0, false},
    {"content order ignored", kBuilderAllFlags, false, {3, Rect(50, 0, 100, 10), 10, "abcde", 2.0}, 0, true},
    // A gap of 2.9 glyph widths: the limit is 3 widths with no adjustment,
    // 1.5 after a positive one, 5 after a negative one.
    {"wide gap, no adjustment", kOrdered, false, {2, Rect(79, 0, 129, 10), 10, "abcde", 2.0}, 0, true},
    {"wide gap, positive adjustment", kOrdered, false, {2, Rect(79, 0, 129, 10), 10, "abcde", 2.0}, 120, false},
    {"wide gap, positive adjustment not used", kOrderedNoGapAdjustment, false, {2, Rect(79, 0, 129, 10), 10, "abcde", 2.0}, 120, true},
    {"wider gap, negative adjustment", kOrdered, false, {2, Rect(99, 0, 149, 10), 10, "abcde", 2.0}, -120, true},
    {"too wide, negative adjustment", kOrdered, false, {2, Rect(101, 0, 151, 10), 10, "abcde", 2.0}, -120, false},
    {"too wide, no adjustment", kOrdered, false, {2, Rect(81, 0, 131, 10), 10, "abcde", 2.0}, 0, false},
    // Drawn back over the previous run by more than 0.3 of the size.
    {"overprinted run", kOrdered, false, {2, Rect(10, 0, 40, 10), 10, "xyz", 2.0}, 0, false},
    {"overprinted single glyph", kOrdered, false, {2, Rect(10, 0, 20, 10), 10, "x", 2.0}, 0, true},
    {"overprinted, mirrored page", kOrdered, true, {2, Rect(10, 0, 40, 10), 10, "xyz", 2.0}, 0, true},
    // Mirrored pages allow only 0.75 of the smaller glyph width.
    {"mirrored, narrow gap", kOrdered, true, {2, Rect(57, 0, 107, 10), 10, "abcde", 2.0}, 0, true},
    {"mirrored, gap over limit", kOrdered, true, {2, Rect(58, 0, 108, 10), 10, "abcde", 2.0}, 0, false},
    // Sizes 10 and 17 differ by more than 0.6 of the first.
    {"size jump", kOrdered, false, {2, Rect(50, 0, 100, 17), 17, "abcde", 2.0}, 0, false},
    // Baselines apart by 5, boxes overlapping by 1.5 of 18.5, gap 15 over
    // one glyph width: a different line; with a gap of 8 the same one.
    {"shifted box, gap over a glyph", kOrdered, false, {2, Rect(65, 8.5, 115, 18.5), 10, "abcde", 7.0}, 0, false},
    {"shifted box, gap under a glyph", kOrdered, false, {2, Rect(58, 8.5, 108, 18.5), 10, "abcde", 7.0}, 0, true},
};

class SameLineTest : public ::testing::TestWithParam<SameLineCase> {};

TEST_P(SameLineTest, Decides) {
    const SameLineCase& c = GetParam();
    LayoutBuilder builder;
    builder.ResetPage(c.flags, c.right_to_left, nullptr, 0);
    auto a = NewRun(BuilderLeftRun());
    auto b = NewRun(c.b);
    EXPECT_EQ(builder.IsSameLine(*a, *b, c.adjustment), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameLineTest, ::testing::ValuesIn(kSameLineCases),
                         [](const ::testing::TestParamInfo<SameLineCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(LayoutBuilderTest, SizeJumpIsTakenInsideALineOfMixedSizes) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    auto a = NewRun(BuilderLeftRun());
    auto b = NewRun({2, Rect(50, 0, 100, 17), 17, "abcde", 2.0});
    // The open line's size 14 lies between 10 and 20 and within 0.6 of
    // itself of 17.
    auto line = std::make_unique<TLine>();
    line->m_size = 14;
    builder.m_open_blocks.push_back(BlockPtr(line.release()));
    EXPECT_TRUE(builder.IsSameLine(*a, *b, 0));
    builder.m_open_blocks.back()->m_size = 21;
    EXPECT_FALSE(builder.IsSameLine(*a, *b, 0));
}

TEST(LayoutBuilderTest, RunsWithoutGlyphsOrWithNaNGeometryAreAnsweredWithoutFault) {
    LayoutBuilder builder;
    builder.ResetPage(kBuilderAllFlags, false, nullptr, 0);
    auto a = NewRun(BuilderLeftRun());
    auto empty = NewRun({2, Rect(60, 0, 110, 10), 10, "", 2.0});
    EXPECT_TRUE(builder.IsSameLine(*a, *empty, 0));  // the glyph width falls back to 0.3 size
    auto nan = NewRun({2, Rect(NAN, NAN, NAN, NAN), NAN, "ab", NAN});
    (void)builder.IsSameLine(*a, *nan, 0);
    (void)builder.IsSameLine(*nan, *a, 0);
    (void)builder.ContinuesParagraph(*a, *nan);
}

// p, a raised single glyph m (a footnote mark), then b on p's line.
struct Superscript {
    std::unique_ptr<TRun> p = NewRun({1, Rect(0, 0, 50, 10), 10, "abcde", 2.0});
    std::unique_ptr<TRun> m = NewRun({2, Rect(51, 6, 54, 11), 5, "1", 6.0});
    std::unique_ptr<TRun> b = NewRun({3, Rect(56, 0, 100, 10), 10, "fghi", 2.0});
};

TEST(LayoutBuilderTest, FootnoteMarkDoesNotBreakTheLine) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    Superscript s;
    EXPECT_FALSE(builder.IsSameLine(*s.m, *s.b, 0));  // on its own the mark is too small
    EXPECT_TRUE(builder.IsSameLineAcrossSuperscript(*s.p, *s.m, *s.b, 0));
    // The mark keeps its own place.
    EXPECT_EQ(s.m->m_rect.y1, 6);
    EXPECT_EQ(s.m->m_rect.y2, 11);
    EXPECT_EQ(s.m->m_baseline, 6);
    EXPECT_EQ(s.m->m_size, 5);
}

TEST(LayoutBuilderTest, FootnoteBridgeNeedsARaisedSmallSingleGlyphInContentOrder) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    {
        Superscript s;  // two glyphs
        s.m = NewRun({2, Rect(51, 6, 54, 11), 5, "12", 6.0});
        EXPECT_FALSE(builder.IsSameLineAcrossSuperscript(*s.p, *s.m, *s.b, 0));
    }
    {
        Superscript s;  // not raised
        s.m = NewRun({2, Rect(51, 1, 54, 6), 5, "1", 1.0});
        EXPECT_FALSE(builder.IsSameLineAcrossSuperscript(*s.p, *s.m, *s.b, 0));
    }
    {
        Superscript s;  // not smaller than the new run
        s.b = NewRun({3, Rect(56, 0, 100, 5), 5, "fghi", 1.0});
        EXPECT_FALSE(builder.IsSameLineAcrossSuperscript(*s.p, *s.m, *s.b, 0));
    }
    {
        Superscript s;  // b came before the mark in content order
        s.b->m_first_index = s.b->m_last_index = 1;
        s.p->m_first_index = s.p->m_last_index = 0;
        s.m->m_first_index = s.m->m_last_index = 2;
        EXPECT_FALSE(builder.IsSameLineAcrossSuperscript(*s.p, *s.m, *s.b, 0));
    }
}

// The open block o: a line 100 wide at y1 = 20, size 10; the new run 90
// wide lies d below it.
struct ParaCase {
    const char* name;
    double line_distance;  // the paragraph's average so far (0: not known)
    Rect n;
    UInt64 n_sequence;
    bool expected;
    bool split_last;
};

const ParaCase kParaCases[] = {
    {"first line below", 0, Rect(0, 8, 90, 18), 2, true, false},
    {"not next in content order", 0, Rect(0, 8, 90, 18), 5, false, false},
    {"overlaps 69 per cent", 0, Rect(31, 8, 131, 18), 2, false, false},
    {"overlaps 71 per cent", 0, Rect(29, 8, 129, 18), 2, true, false},
    {"too close", 0, Rect(0, 16, 90, 26), 2, false, false},
    {"too far", 0, Rect(0, -21, 90, -11), 2, false, false},
    {"regular spacing", 12, Rect(0, 7, 90, 17), 2, true, false},
    {"above while the paragraph goes down", 12, Rect(0, 32, 90, 42), 2, false, false},
    {"closer than the spacing splits", 12, Rect(0, 12, 90, 22), 2, false, true},
    {"farther than the spacing", 12, Rect(0, 2, 90, 12), 2, false, false},
};

class ParaTest : public ::testing::TestWithParam<ParaCase> {};

TEST_P(ParaTest, Decides) {
    const ParaCase& c = GetParam();
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    auto o = NewRun({1, Rect(0, 20, 100, 30), 10, "abcdefghij"});
    auto n = NewRun({c.n_sequence, c.n, 10, "abcdefghi"});
    builder.m_average_size = 10;
    builder.m_average_line_distance = c.line_distance;
    EXPECT_EQ(builder.ContinuesParagraph(*o, *n), c.expected);
    EXPECT_EQ(builder.m_split_last, c.split_last);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParaTest, ::testing::ValuesIn(kParaCases),
                         [](const ::testing::TestParamInfo<ParaCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(LayoutBuilderTest, ContinuedParagraphAveragesOverTheOpenBlocks) {
    LayoutBuilder builder;
    builder.ResetPage(kBuilderAllFlags, false, nullptr, 0);
    builder.m_open_blocks.push_back(RunBlock({1, Rect(0, 40, 100, 50), 10, "a"}));
    builder.m_open_blocks.push_back(RunBlock({2, Rect(0, 28, 100, 38), 10, "a"}));
    builder.m_average_size = 10;
    builder.m_average_line_distance = 12;
    auto n = NewRun({3, Rect(0, 15, 90, 27), 13, "abcdefghi"});
    ASSERT_TRUE(builder.ContinuesParagraph(*builder.m_open_blocks.back(), *n));
    EXPECT_DOUBLE_EQ(builder.m_average_size, (10.0 * 2 + 13) / 3);
    EXPECT_DOUBLE_EQ(builder.m_average_line_distance, (12.0 * 2 + 13) / 3);
}

TRunState BuilderState(Int8 orientation, Block* zone = nullptr) {
    TRunState state;
    state.m_orientation = orientation;
    state.m_zone = zone;
    return state;
}

TEST(LayoutBuilderTest, RunsOfACellOrZoneAreParkedThere) {
    LayoutBuilder builder;
    builder.ResetPage(kBuilderAllFlags, false, nullptr, 0);
    TCell cell(kBuilderAllFlags, 0, 0, 0, 0, RectRecord{Rect(0, 0, 100, 100), 0});
    ZonedBlock zone;
    Table table;

    BlockPtr in_cell = RunBlock({1, Rect(10, 10, 50, 20)});
    builder.AddBlock(in_cell, BuilderState(0, &cell), true, false);
    EXPECT_FALSE(in_cell);
    ASSERT_EQ(cell.m_parked.size(), 1u);
    EXPECT_TRUE(cell.m_parked.front().m_right_to_left);
    EXPECT_EQ(cell.m_parked.front().m_state.m_zone, &cell);

    BlockPtr in_zone = RunBlock({2, Rect(10, 10, 50, 20)});
    builder.AddBlock(in_zone, BuilderState(0, &zone), false, true);
    EXPECT_FALSE(in_zone);
    ASSERT_EQ(zone.m_parked.size(), 1u);
    EXPECT_TRUE(zone.m_parked.front().m_in_actual_text);

    // Any other kind of zone: the run stays with the caller.
    BlockPtr elsewhere = RunBlock({3, Rect(10, 10, 50, 20)});
    builder.AddBlock(elsewhere, BuilderState(0, &table), false, false);
    EXPECT_TRUE(elsewhere);

    // Parking touches nothing of the page.
    EXPECT_TRUE(builder.m_layouts.empty());
    EXPECT_EQ(builder.m_last_block, nullptr);

    // While a cell is being laid out its runs are grouped, not parked.
    builder.m_current_cell = &cell;
    BlockPtr laid_out = RunBlock({4, Rect(10, 10, 50, 20)});
    builder.AddBlock(laid_out, BuilderState(0, &cell), false, false);
    EXPECT_FALSE(laid_out);
    EXPECT_EQ(cell.m_parked.size(), 1u);
    EXPECT_EQ(builder.m_open_blocks.size(), 1u);
}

TEST(LayoutBuilderTest, RunDrawnTwiceOverTheOpenRunIsLeftWithTheCaller) {
    for (const UInt32 flags : {kBuilderAllFlags, kBuilderAllFlags & ~UInt32{0x2}}) {
        LayoutBuilder builder;
        builder.ResetPage(flags, false, nullptr, 0);
        BlockPtr first = RunBlock({1, Rect(0, 0, 50, 10), 10, "abcde", NAN, 0, 0});
        Block* kept = first.get();
        builder.AddBlock(first, BuilderState(0), false, false);
        BlockPtr again = RunBlock({2, Rect(0.5, 0, 50.5, 10), 10, "abcde", NAN, 0, 7});
        builder.AddBlock(again, BuilderState(0), false, false);
        if (flags & 0x2) {
            EXPECT_TRUE(again) << "the repeat is the caller's to destroy";
            EXPECT_EQ(builder.m_last_block, kept);
            EXPECT_EQ(layout_fixtures::OffsetsOf(static_cast<TRun&>(*kept)).front(), 7);
        } else {
            // Kept: overprinted more than 0.3 of the size, it starts a
            // paragraph of its own.
            EXPECT_FALSE(again);
            ASSERT_NE(builder.m_layout_by_orientation[0], nullptr);
            EXPECT_EQ(builder.m_layout_by_orientation[0]->m_blocks.size(), 1u);
            EXPECT_EQ(builder.m_open_blocks.size(), 1u);
        }
    }
}

TEST(LayoutBuilderTest, ActualTextSpanBecomesOneRun) {
    LayoutBuilder builder;
    builder.ResetPage(kBuilderAllFlags, false, nullptr, 0);
    BlockPtr first = RunBlock({1, Rect(0, 0, 20, 10), 10, "ab", 2.0});
    TRun* target = static_cast<TRun*>(first.get());
    builder.AddBlock(first, BuilderState(0), false, true);
    BlockPtr second = RunBlock({2, Rect(300, 0, 330, 12), 10, "cd|e", 3.0});
    builder.AddBlock(second, BuilderState(0), false, true);
    EXPECT_FALSE(second);
    EXPECT_EQ(builder.m_join_target, target);
    EXPECT_EQ(builder.m_last_block, target);
    EXPECT_EQ(TextOf(*target), "ab|cd|e");
    EXPECT_EQ(target->m_glyph_count, 5);
    EXPECT_EQ(target->m_baseline, 3.0);
    EXPECT_EQ(target->m_rect.x1, 0);
    EXPECT_EQ(target->m_rect.x2, 330);
    EXPECT_EQ(target->m_rect.y2, 12);
    EXPECT_EQ(builder.m_open_blocks.size(), 1u);

    // The span's end is the caller's to mark; a flush from outside ends it
    // too, so no later run is joined into a block that moved on.
    builder.FlushOpenBlocks();
    EXPECT_EQ(builder.m_join_target, nullptr);
}

TEST(LayoutBuilderTest, ChangeOfOrientationStartsANewParagraph) {
    LayoutBuilder builder;
    builder.ResetPage(kBuilderAllFlags, false, nullptr, 0);
    BlockPtr upright = RunBlock({1, Rect(0, 0, 50, 10), 10, "abcde", NAN, 0});
    Block* upright_ptr = upright.get();
    builder.AddBlock(upright, BuilderState(0), false, false);
    // Right next to it in content and place, but turned a quarter.
    BlockPtr turned = RunBlock({2, Rect(50, 0, 100, 10), 10, "abcde", NAN, 10});
    builder.AddBlock(turned, BuilderState(10), false, false);
    EXPECT_FALSE(turned);
    ASSERT_NE(builder.m_layout_by_orientation[0], nullptr);
    ASSERT_NE(builder.m_layout_by_orientation[10], nullptr);
    EXPECT_EQ(builder.m_layouts.size(), 2u);
    ASSERT_EQ(builder.m_layout_by_orientation[0]->m_blocks.size(), 1u);
    EXPECT_EQ(builder.m_layout_by_orientation[0]->m_blocks.front(), upright_ptr);
    EXPECT_EQ(builder.m_layout_by_orientation[10]->m_orientation, 10);
    EXPECT_EQ(builder.m_previous_run_state.m_orientation, 10);
}


// Grouping through the intake, down to the blocks that reach the layout.

// The texts of a block's runs: runs of a line separated by ' ', lines of a
// paragraph by '/'.
std::string BuilderShape(const Block& block) {
    auto line_text = [](const TLine& line) {
        std::string text;
        for (const TRun* run : line.m_runs) text += (text.empty() ? "" : " ") + TextOf(*run);
        return text;
    };
    if (auto* run = dynamic_cast<const TRun*>(&block)) return TextOf(*run);
    if (auto* line = dynamic_cast<const TLine*>(&block)) return "[" + line_text(*line) + "]";
    if (auto* para = dynamic_cast<const TPara*>(&block)) {
        std::string text;
        for (const TLine* line : para->m_lines) text += (text.empty() ? "" : "/") + line_text(*line);
        return "{" + text + "}";
    }
    return "?";
}

std::vector<std::string> BuilderLayoutShape(const TextLayout& layout) {
    std::vector<std::string> shape;
    for (const Block* block : layout.m_blocks) shape.push_back(BuilderShape(*block));
    return shape;
}

void FeedRun(LayoutBuilder& builder, const RunSpec& spec, bool in_actual_text = false) {
    BlockPtr run = RunBlock(spec);
    builder.AddBlock(run, BuilderState(spec.orientation), false, in_actual_text);
    EXPECT_FALSE(run) << spec.text << " was not taken";
}

TEST(LayoutBuilderGroupingTest, RunsBecomeLinesAndLinesAParagraph) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    FeedRun(builder, {1, Rect(0, 100, 50, 110), 10, "abcde"});
    FeedRun(builder, {2, Rect(52, 100, 100, 110), 10, "fghij"});   // same line: a new line
    FeedRun(builder, {3, Rect(103, 100, 140, 110), 10, "klm"});    // taken at the line's right end
    FeedRun(builder, {4, Rect(0, 88, 90, 98), 10, "nopqrstuv"});   // the next line
    FeedRun(builder, {5, Rect(0, 76, 95, 86), 10, "wxyzabcde"});   // spaced alike
    EXPECT_EQ(builder.m_open_blocks.size(), 3u);
    EXPECT_DOUBLE_EQ(builder.m_average_line_distance, 12.0);
    FeedRun(builder, {6, Rect(0, 20, 50, 30), 10, "fghij"});       // far below: a new paragraph
    builder.CloseOpenParagraph();
    EXPECT_TRUE(builder.m_open_blocks.empty());
    EXPECT_EQ(builder.m_last_block, nullptr);

    ASSERT_EQ(builder.m_layouts.size(), 1u);
    const TextLayout& layout = *builder.m_layout_by_orientation[0];
    EXPECT_EQ(BuilderLayoutShape(layout),
              (std::vector<std::string>{"{abcde fghij klm/nopqrstuv/wxyzabcde}", "fghij"}));
    const auto* para = dynamic_cast<const TPara*>(layout.m_blocks.front());
    ASSERT_NE(para, nullptr);
    EXPECT_DOUBLE_EQ(para->m_line_spacing, 12.0);
    EXPECT_EQ(para->m_first_index, 1u);
    EXPECT_EQ(para->m_last_index, 5u);
    EXPECT_EQ(para->m_rect.x2, 140);
    EXPECT_EQ(para->m_rect.y1, 76);
}

TEST(LayoutBuilderGroupingTest, LineCloserThanTheSpacingStartsTheNextParagraphWithThePreviousLine) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    FeedRun(builder, {1, Rect(0, 100, 100, 110), 10, "abcdefghij"});
    FeedRun(builder, {2, Rect(0, 88, 90, 98), 10, "abcdefghi"});   // 12 below
    FeedRun(builder, {3, Rect(0, 80, 90, 90), 10, "abcdefghi"});   // 8 below: under 0.7 of 12
    EXPECT_FALSE(builder.m_split_last);
    builder.CloseOpenParagraph();
    EXPECT_EQ(BuilderLayoutShape(*builder.m_layout_by_orientation[0]),
              (std::vector<std::string>{"abcdefghij", "{abcdefghi/abcdefghi}"}));
}

TEST(LayoutBuilderGroupingTest, ParagraphGrowsUpwardsFromItsFront) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    FeedRun(builder, {1, Rect(0, 100, 100, 110), 10, "abcdefghij"});
    FeedRun(builder, {2, Rect(0, 112, 90, 122), 10, "klmnopqrs"});   // above: in front
    FeedRun(builder, {3, Rect(0, 124, 80, 134), 10, "tuvwxyzab"});   // above again
    EXPECT_EQ(builder.m_front_block, builder.m_open_blocks.front().get());
    FeedRun(builder, {4, Rect(82, 124, 120, 134), 10, "cdef"});      // continues the top line
    ASSERT_NE(dynamic_cast<TLine*>(builder.m_front_block), nullptr);
    EXPECT_EQ(builder.m_front_block, builder.m_open_blocks.front().get());
    builder.CloseOpenParagraph();
    EXPECT_EQ(BuilderLayoutShape(*builder.m_layout_by_orientation[0]),
              (std::vector<std::string>{"{tuvwxyzab cdef/klmnopqrs/abcdefghij}"}));
    EXPECT_EQ(builder.m_front_block, nullptr);
}

TEST(LayoutBuilderGroupingTest, RightToLeftLineAboveGoesBehind) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    FeedRun(builder, {1, Rect(0, 100, 100, 110), 10, "abcdefghij"});
    RunSpec hebrew{2, Rect(0, 112, 90, 122), 10, "abcdefghi"};
    BlockPtr run = RunBlock(hebrew);
    static_cast<TRun&>(*run).m_frags.front().m_glyphs.front().m_char = 0x05D0;
    builder.AddBlock(run, BuilderState(0), false, false);
    EXPECT_EQ(builder.m_front_block, nullptr);
    ASSERT_EQ(builder.m_open_blocks.size(), 2u);
    EXPECT_EQ(TextOf(static_cast<TRun&>(*builder.m_open_blocks.front())), "abcdefghij");
}

TEST(LayoutBuilderGroupingTest, FootnoteMarkAtTheLineEndLetsTheNextRunJoin) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    FeedRun(builder, {1, Rect(0, 0, 50, 10), 10, "abcde", 2.0});
    FeedRun(builder, {2, Rect(51, 8, 54, 13), 5, "1", 7.5});
    // 12 after the mark: too far from the mark itself, near enough from
    // the line it sits on.
    FeedRun(builder, {3, Rect(66, 0, 100, 10), 10, "fghi", 2.0});
    ASSERT_EQ(builder.m_open_blocks.size(), 1u);
    EXPECT_EQ(BuilderShape(*builder.m_open_blocks.front()), "[abcde 1 fghi]");
}

TEST(LayoutBuilderGroupingTest, FlushGoesToTheCellOrZoneBeingLaidOut) {
    TCell cell(0x1234, 0, 0, 0, 0, RectRecord{Rect(0, 0, 100, 100), 0});
    ZonedBlock zone;
    zone.m_layout_flags = 0x55;
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);

    // In a cell even a single run is flushed as a paragraph, into the
    // cell's layout of the run's orientation.
    builder.m_current_cell = &cell;
    FeedRun(builder, {1, Rect(0, 0, 50, 10), 10, "abcde", NAN, 20});
    builder.CloseOpenParagraph();
    TextLayout* in_cell = cell.m_layouts.Find(20);
    ASSERT_NE(in_cell, nullptr);
    EXPECT_EQ(in_cell->m_flags, 0x1234u);
    EXPECT_TRUE(in_cell->m_for_zone);
    EXPECT_EQ(BuilderLayoutShape(*in_cell), (std::vector<std::string>{"{abcde}"}));

    builder.m_current_cell = nullptr;
    builder.m_current_zone = &zone;
    FeedRun(builder, {2, Rect(0, 0, 50, 10), 10, "fghij"});
    builder.CloseOpenParagraph();
    TextLayout* in_zone = zone.m_layouts.Find(0);
    ASSERT_NE(in_zone, nullptr);
    EXPECT_EQ(in_zone->m_flags, 0x55u);
    EXPECT_EQ(BuilderLayoutShape(*in_zone), (std::vector<std::string>{"fghij"}));

    // The page layouts were made but hold nothing.
    for (const auto& layout : builder.m_layouts) EXPECT_TRUE(layout->m_blocks.empty());
}


// A long open line is looked up through its index rather than scanned; the
// answer must be the scan's: the repeat of any run of the line is dropped
// and the repeated run takes the later offsets.
TEST(LayoutBuilderGroupingTest, RepeatOfAnyRunOfALongLineIsDropped) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    const int count = 12;
    for (int i = 0; i < count; ++i) {
        const double x = 30.0 * i;
        FeedRun(builder, {static_cast<UInt64>(i + 1), Rect(x, 0, x + 25, 10), 10, std::string(1, char('a' + i)) + "yz",
                       NAN, 0, 3 * i});
    }
    ASSERT_EQ(builder.m_open_blocks.size(), 1u);
    auto& line = dynamic_cast<TLine&>(*builder.m_open_blocks.front());
    ASSERT_EQ(line.m_runs.size(), static_cast<std::size_t>(count));

    for (const int repeated : {2, 0, 11, 7}) {
        const double x = 30.0 * repeated + 0.5;
        BlockPtr again = RunBlock({100u + repeated, Rect(x, 0.5, x + 25, 10.5), 10,
                                   std::string(1, char('a' + repeated)) + "yz", NAN, 0, 1000});
        builder.AddBlock(again, BuilderState(0), false, false);
        EXPECT_TRUE(again) << "repeat of run " << repeated << " was taken";
        EXPECT_EQ(layout_fixtures::OffsetsOf(**std::next(line.m_runs.begin(), repeated)),
                  (std::vector<Int32>{1000, 1001, 1002}));
    }
    // Same place, other text: not a repeat.
    BlockPtr other = RunBlock({200, Rect(60.5, 0.5, 85.5, 10.5), 10, "cyy"});
    builder.AddBlock(other, BuilderState(0), false, false);
    EXPECT_FALSE(other);
}

TEST(LayoutBuilderGroupingTest, PileOfSingleGlyphsOnOneSpotStaysOneLineAndDropsItsRepeats) {
    LayoutBuilder builder;
    builder.ResetPage(kOrdered, false, nullptr, 0);
    const int count = 300;
    auto glyph_run = [](int i, UInt64 sequence, Int32 offset) {
        BlockPtr run = RunBlock({sequence, Rect(10, 10, 16, 20), 10, "x", NAN, 0, offset});
        static_cast<TRun&>(*run).m_frags.front().m_glyphs.front().m_char = static_cast<UInt16>(0x4E00 + i);
        return run;
    };
    for (int i = 0; i < count; ++i) {
        BlockPtr run = glyph_run(i, static_cast<UInt64>(i + 1), i);
        builder.AddBlock(run, BuilderState(0), false, false);
        ASSERT_FALSE(run) << i;
    }
    ASSERT_EQ(builder.m_open_blocks.size(), 1u);
    auto& line = dynamic_cast<TLine&>(*builder.m_open_blocks.front());
    EXPECT_EQ(line.m_runs.size(), static_cast<std::size_t>(count));

    BlockPtr again = glyph_run(123, count + 1, 5000);
    builder.AddBlock(again, BuilderState(0), false, false);
    EXPECT_TRUE(again);
    int raised = 0;
    for (const TRun* run : line.m_runs) raised += layout_fixtures::OffsetsOf(*run).front() == 5000;
    EXPECT_EQ(raised, 1);
}

std::size_t BuilderRunCount(const Block& block) {
    if (dynamic_cast<const TRun*>(&block)) return 1;
    if (auto* line = dynamic_cast<const TLine*>(&block)) return line->m_runs.size();
    std::size_t n = 0;
    if (auto* para = dynamic_cast<const TPara*>(&block))
        for (const TLine* line : para->m_lines) n += line->m_runs.size();
    return n;
}

// Degenerate geometry (from fonts with NaN, infinite or huge metrics, or a
// singular matrix) goes through grouping and regrouping without a fault or
// a hang, and every run handed in ends up in a layout or back with the
// caller.
TEST(LayoutBuilderGroupingTest, DegenerateGeometryIsGroupedWithoutLosingRuns) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {NAN, inf, -inf, 1e300, -1e300, 0.0, -5.0};
    for (const double v : values) {
        for (const UInt32 flags : {kBuilderAllFlags, kOrdered}) {
            LayoutBuilder builder;
            builder.ResetPage(flags, false, nullptr, 0);
            std::size_t returned = 0;
            std::size_t folded = 0;  // into the run that began an ActualText span
            const int count = 60;
            for (int i = 0; i < count; ++i) {
                const double x = 12.0 * (i % 10);
                const double y = 100.0 - 12.0 * (i / 10);
                // Texts differ, so no run is a repeat (an infinite size
                // would make any run with its text one).
                const std::string text{static_cast<char>('A' + i % 26), static_cast<char>('a' + i / 26)};
                RunSpec spec{static_cast<UInt64>(i + 1), Rect(x, y, x + 10, y + 10), 10, text};
                switch (i % 5) {
                    case 1: spec.rect.x2 = v; break;
                    case 2: spec.size = v; break;
                    case 3: spec.baseline = v; spec.rect.y1 = v; break;
                    case 4: spec.rect = Rect(v, v, v, v); break;
                    default: break;
                }
                BlockPtr run = RunBlock(spec);
                const bool in_actual_text = i % 7 == 3 || i % 7 == 4;  // spans of two runs
                if (in_actual_text && builder.m_join_target) ++folded;
                builder.AddBlock(run, BuilderState(0), false, in_actual_text);
                if (!in_actual_text) builder.m_join_target = nullptr;
                returned += run ? 1 : 0;
            }
            builder.CloseOpenParagraph();
            std::size_t kept = 0;
            for (const auto& layout : builder.m_layouts) {
                layout->Regroup(nullptr);
                for (const Block* block : layout->m_blocks) kept += BuilderRunCount(*block);
            }
            // Nothing is lost.
            EXPECT_EQ(kept + returned + folded, static_cast<std::size_t>(count)) << v;
            EXPECT_GT(kept, 0u) << v;
        }
    }
}

}  // namespace
}  // namespace kzr::PDF
