// The flow helpers: the reading-order steps over a block list, the merging
// of split lines on mirrored pages and the junction glyph transfer.
#include "PDF/Text/FlowHelpers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Text/Block.h"
#include "LayoutFixtures.h"

namespace kzr::PDF {
namespace {

using layout_fixtures::HandLine;
using layout_fixtures::NewRun;
using layout_fixtures::RunSpec;
using layout_fixtures::TextOf;

struct FlowBlockSpec {
    Rect rect;
    double size = 10.0;
    bool zone = false;
};

// Owns the blocks; m_list holds them in the order given.
struct FlowBlockList {
    explicit FlowBlockList(const std::vector<FlowBlockSpec>& specs) {
        for (const FlowBlockSpec& spec : specs) {
            std::unique_ptr<TRun> block = spec.zone ? std::make_unique<ZonedBlock>() : std::make_unique<TRun>(0);
            block->m_rect = spec.rect;
            block->m_size = spec.size;
            m_list.push_back(block.get());
            m_owned.push_back(std::move(block));
        }
    }
    // The position of it in the list; the size for the end.
    std::size_t IndexOf(std::list<Block*>::const_iterator it) const {
        return static_cast<std::size_t>(std::distance(m_list.cbegin(), it));
    }

    std::vector<std::unique_ptr<TRun>> m_owned;
    std::list<Block*> m_list;
};

TEST(FlowHelpersTest, RowStartIsTheLeftmostBlockOfTheFirstRow) {
    struct Case {
        const char* what;
        std::vector<FlowBlockSpec> blocks;
        std::size_t expected;  // index; the list's size for its end
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"one block", {{Rect(0, 0, 10, 10)}}, 0},
        {"one row given right to left",
         {{Rect(200, 0, 300, 10)}, {Rect(100, 0, 190, 10)}, {Rect(0, 0, 90, 10)}},
         2},
        {"a block below the first one's bottom ends the search",
         {{Rect(100, 20, 200, 30)}, {Rect(0, 0, 90, 10)}, {Rect(0, 20, 50, 30)}},
         0},
        {"overlapping and further left by more than the margin on both edges",
         {{Rect(50, 0, 150, 10)}, {Rect(0, 0, 120, 10)}},
         1},
        {"left edges within 0.3 of the size", {{Rect(10, 0, 100, 10)}, {Rect(8, 0, 200, 10)}}, 0},
        {"right edges within 0.3 of the size", {{Rect(50, 0, 150, 10)}, {Rect(0, 0, 148, 10)}}, 0},
        {"the margin is the smaller size's", {{Rect(50, 0, 150, 10), 100}, {Rect(40, 0, 120, 10), 10}}, 1},
        {"a zone overlapping the block by more than 0.2 of the narrower width",
         {{Rect(50, 0, 150, 10), 10, true}, {Rect(0, 0, 120, 10)}},
         0},
        {"a zone overlapping the block by less than 0.2 of the narrower width",
         {{Rect(50, 0, 150, 10), 10, true}, {Rect(0, 0, 60, 10)}},
         1},
        {"at a flow's start a zone's size counts in the margin",
         {{Rect(50, 80, 100, 90), 100, true}, {Rect(40, 80, 52, 90), 100}},
         0},
    };
    for (const Case& c : cases) {
        const FlowBlockList blocks(c.blocks);
        EXPECT_EQ(blocks.IndexOf(FindRowStart(blocks.m_list)), c.expected) << c.what;
    }
}

TEST(FlowHelpersTest, NextInColumnIsTheRowStartBelowWithinTheColumn) {
    const FlowBlockSpec current{Rect(0, 100, 100, 110)};
    struct Case {
        const char* what;
        FlowBlockSpec current;
        std::vector<FlowBlockSpec> blocks;
        bool current_on_stack;
        std::size_t expected;  // index; the list's size for its end
    };
    const Case cases[] = {
        {"the block below in the column", current, {{Rect(0, 80, 100, 90)}}, false, 0},
        {"the start of the row below", current, {{Rect(50, 80, 100, 90)}, {Rect(0, 80, 45, 90)}}, false, 1},
        {"blocks above and outside the column are passed over",
         current,
         {{Rect(0, 120, 100, 130)}, {Rect(200, 80, 300, 90)}, {Rect(10, 70, 90, 80)}},
         false,
         2},
        {"nothing in the column", current, {{Rect(200, 80, 300, 90)}}, false, 1},
        {"more than four sizes below ends the column", current, {{Rect(0, 40, 100, 49)}}, false, 1},
        {"within four sizes below", current, {{Rect(0, 55, 100, 65)}}, false, 0},
        {"a block reaching past the right edge ends the column when the stack reaches left of it",
         current,
         {{Rect(50, 80, 300, 90)}, {Rect(0, 60, 100, 70)}},
         true,
         2},
        {"a block reaching past the right edge with an empty stack",
         current,
         {{Rect(50, 80, 300, 90)}, {Rect(0, 60, 100, 70)}},
         false,
         1},
        {"from a zone the limit is the other block's size",
         {Rect(0, 100, 100, 110), 0, true},
         {{Rect(0, 40, 100, 50), 20}},
         false,
         0},
        {"from a zone to a small block", {Rect(0, 100, 100, 110), 0, true}, {{Rect(0, 40, 100, 50), 10}}, false, 1},
        {"the row start below counts zone sizes as 0 in the margin",
         current,
         {{Rect(50, 80, 100, 90), 100, true}, {Rect(40, 80, 52, 90), 100}},
         false,
         1},
    };
    for (const Case& c : cases) {
        const FlowBlockList own({c.current});
        const FlowBlockList blocks(c.blocks);
        std::vector<const Block*> stack;
        if (c.current_on_stack) stack.push_back(own.m_list.front());
        const auto next = FindNextInColumn(blocks.m_list, *own.m_list.front(), 0.0, 100.0, stack);
        EXPECT_EQ(blocks.IndexOf(next), c.expected) << c.what;
    }
}

// A layout owning its blocks, built from paragraphs and lines of runs.
std::unique_ptr<TLine> FlowLineOf(std::vector<RunSpec> specs) {
    std::vector<std::unique_ptr<TRun>> runs;
    for (const RunSpec& spec : specs) runs.push_back(NewRun(spec));
    return HandLine(std::move(runs));
}

TPara* FlowAddPara(TextLayout& layout, std::vector<std::unique_ptr<TLine>> lines) {
    auto* para = new TPara();
    layout.m_blocks.push_back(para);
    for (auto& line : lines) para->AddLine(line.release());
    return para;
}

TLine* FlowAddLine(TextLayout& layout, std::unique_ptr<TLine> line) {
    layout.m_blocks.push_back(line.get());
    return line.release();
}

// The runs' texts of a line, separated by '+'.
std::string FlowLineText(const TLine& line) {
    std::string text;
    for (const TRun* run : line.m_runs) text += (text.empty() ? "" : "+") + TextOf(*run);
    return text;
}

RunSpec SplitRun(UInt64 sequence, const Rect& rect, const std::string& text, double size = 10.0) {
    RunSpec spec;
    spec.sequence = sequence;
    spec.rect = rect;
    spec.text = text;
    spec.size = size;
    spec.baseline = rect.y1 + 2.0;
    return spec;
}

std::vector<std::unique_ptr<TLine>> FlowLines(std::unique_ptr<TLine> a, std::unique_ptr<TLine> b = nullptr) {
    std::vector<std::unique_ptr<TLine>> lines;
    lines.push_back(std::move(a));
    if (b) lines.push_back(std::move(b));
    return lines;
}

TEST(FlowHelpersTest, SplitLineContinuingAFullWidthParagraphLineJoinsIt) {
    for (const bool flat_paragraph : {false, true}) {
        TextLayout layout(0, 0, false);
        TPara* para = FlowAddPara(layout, FlowLines(FlowLineOf({SplitRun(1, Rect(0, 100, 380, 110), "left")}),
                                            FlowLineOf({SplitRun(3, Rect(0, 85, 380, 95), "below")})));
        FlowAddLine(layout, FlowLineOf({SplitRun(2, Rect(380, 100, 400, 110), "right")}));
        // A paragraph of height 0.05 stops the whole operation.
        if (flat_paragraph) FlowAddPara(layout, FlowLines(FlowLineOf({SplitRun(9, Rect(0, 10, 50, 10.05), "flat")})));

        MergeSplitLines(layout);

        if (flat_paragraph) {
            EXPECT_EQ(layout.m_blocks.size(), 3u);
            EXPECT_EQ(FlowLineText(*para->m_lines.front()), "left");
            continue;
        }
        ASSERT_EQ(layout.m_blocks.size(), 1u);
        ASSERT_EQ(para->m_lines.size(), 2u);
        const TLine& joined = *para->m_lines.front();
        EXPECT_EQ(FlowLineText(joined), "left+right");
        EXPECT_EQ(joined.m_rect.x2, 400);
        EXPECT_EQ(para->m_rect.x2, 400);
        EXPECT_EQ(FlowLineText(*para->m_lines.back()), "below");
    }
}

TEST(FlowHelpersTest, LineOfAnotherParagraphPrecedingAParagraphLineTakesItsPlace) {
    TextLayout layout(0, 0, false);
    TPara* para = FlowAddPara(layout, FlowLines(FlowLineOf({SplitRun(5, Rect(100, 100, 400, 110), "right")}),
                                        FlowLineOf({SplitRun(7, Rect(0, 85, 400, 95), "below")})));
    // Larger than the paragraph's text: it joins in front of it only (the
    // cost from the smaller run fails on the size difference).
    RunSpec big = SplitRun(4, Rect(0, 100, 100, 110), "left", 20.0);
    big.baseline = 102.0;
    FlowAddPara(layout, FlowLines(FlowLineOf({big})));

    MergeSplitLines(layout);

    ASSERT_EQ(layout.m_blocks.size(), 1u) << "the emptied paragraph leaves the layout";
    ASSERT_EQ(para->m_lines.size(), 2u);
    const TLine& joined = *para->m_lines.front();
    EXPECT_EQ(FlowLineText(joined), "left+right");
    EXPECT_EQ(joined.m_rect.x1, 0);
    EXPECT_EQ(joined.m_rect.x2, 400);
    EXPECT_EQ(para->m_rect.x1, 0);
    EXPECT_EQ(FlowLineText(*para->m_lines.back()), "below");
}

TEST(FlowHelpersTest, FullWidthParagraphDownToOneLineStopsTheMerging) {
    TextLayout layout(0, 0, false);
    TPara* para = FlowAddPara(layout, FlowLines(FlowLineOf({SplitRun(1, Rect(0, 100, 380, 110), "a")})));
    FlowAddLine(layout, FlowLineOf({SplitRun(2, Rect(380, 100, 390, 110), "b")}));
    TLine* last = FlowAddLine(layout, FlowLineOf({SplitRun(3, Rect(390, 100, 400, 110), "c")}));

    MergeSplitLines(layout);

    EXPECT_EQ(FlowLineText(*para->m_lines.front()), "a+b");
    ASSERT_EQ(layout.m_blocks.size(), 2u);
    EXPECT_EQ(layout.m_blocks.back(), last);
}

TEST(FlowHelpersTest, NarrowParagraphTakesNoSplitLine) {
    TextLayout layout(0, 0, false);
    TPara* para = FlowAddPara(layout, FlowLines(FlowLineOf({SplitRun(1, Rect(0, 100, 300, 110), "left")}),
                                        FlowLineOf({SplitRun(3, Rect(0, 85, 300, 95), "below")})));
    FlowAddLine(layout, FlowLineOf({SplitRun(2, Rect(300, 100, 400, 110), "right")}));

    MergeSplitLines(layout);

    EXPECT_EQ(layout.m_blocks.size(), 2u);
    EXPECT_EQ(FlowLineText(*para->m_lines.front()), "left");
}

WordFrag FlowFragOf(const std::vector<std::pair<char, Rect>>& glyphs) {
    WordFrag frag;
    for (const auto& [c, rect] : glyphs) {
        GlyphRecord glyph;
        glyph.m_char = static_cast<UInt16>(c);
        glyph.m_rect = rect;
        frag.m_glyphs.push_back(glyph);
    }
    return frag;
}

std::string FlowFragText(const WordFrag& frag) {
    std::string text;
    for (const GlyphRecord& g : frag.m_glyphs) text += static_cast<char>(g.m_char);
    return text;
}

TEST(FlowHelpersTest, JunctionGlyphsMoveBetweenTheirNeighbours) {
    struct Case {
        const char* what;
        std::vector<std::pair<char, Rect>> source;
        std::size_t moved;
        const char* target_after;
        const char* source_after;
    };
    const Case cases[] = {
        {"one glyph in the gap",
         {{'b', Rect(11, 0, 19, 10)}, {'d', Rect(40, 0, 50, 10)}},
         1,
         "abc",
         "d"},
        {"20 % higher still overlaps enough", {{'b', Rect(11, 2, 19, 12)}}, 1, "abc", ""},
        {"more than 30 % higher", {{'b', Rect(11, 3.5, 19, 13.5)}}, 0, "ac", "b"},
        {"reaching into the left neighbour", {{'b', Rect(8, 0, 19, 10)}}, 0, "ac", "b"},
        {"reaching into the right neighbour", {{'b', Rect(11, 0, 22, 10)}}, 0, "ac", "b"},
        {"two glyphs in the gap", {{'x', Rect(11, 0, 14, 10)}, {'y', Rect(15, 0, 19, 10)}}, 2, "axyc", ""},
        {"two glyphs in the gap, right one first",
         {{'y', Rect(15, 0, 19, 10)}, {'x', Rect(11, 0, 14, 10)}},
         2,
         "axyc",
         ""},
    };
    for (const Case& c : cases) {
        WordFrag target = FlowFragOf({{'a', Rect(0, 0, 10, 10)}, {'c', Rect(20, 0, 30, 10)}});
        WordFrag source = FlowFragOf(c.source);
        EXPECT_EQ(TransferJunctionGlyphs(target, source), c.moved) << c.what;
        EXPECT_EQ(FlowFragText(target), c.target_after) << c.what;
        EXPECT_EQ(FlowFragText(source), c.source_after) << c.what;
    }

    WordFrag single = FlowFragOf({{'a', Rect(0, 0, 10, 10)}});
    WordFrag source = FlowFragOf({{'b', Rect(11, 0, 19, 10)}});
    EXPECT_EQ(TransferJunctionGlyphs(single, source), 0u) << "a target of one glyph has no gap";
}

}  // namespace
}  // namespace kzr::PDF
