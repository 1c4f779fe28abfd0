// The line builder: line geometry that needs no placed content (grid
// snapping, the hash-sign overflow rule, the space before a paragraph), and
// lines built from a chain of sized test elements on a page of a promise
// stream, with where each element ends up on the page.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/MutablePositionalTab.h"
#include "Layout/Model/iPostSizer.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Paginate/TextRunOutput.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

TEST(LineBuilderGeometryTest, GridSnap) {
    struct Case {
        const char* name;
        Int32 height;
        double pitch;
        double min_lines;
        Int32 upper;
        Int32 lower;
    };
    const std::vector<Case> cases = {
        // 1.2 pitches with a minimum of one line: two pitches.
        {"1.2 pitches", 576, 480.0, 1.0, 192, 192},
        {"odd growth", 577, 480.0, 1.0, 191, 192},
        {"exact", 960, 480.0, 1.0, 0, 0},
        {"minimum lines", 100, 480.0, 3.0, 670, 670},
        {"pitch 0", 576, 0.0, 1.0, 0, 0},
        {"NaN pitch", 576, std::nan(""), 1.0, 0, 0},
        {"no room to grow in 32 bits", std::numeric_limits<Int32>::max(), 7.0, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        const LineGridGrowth g = SnapLineToGrid(c.height, c.pitch, c.min_lines);
        EXPECT_EQ(g.m_upper, c.upper) << c.name;
        EXPECT_EQ(g.m_lower, c.lower) << c.name;
    }
}

TEST(LineBuilderGeometryTest, HashSignsAndSpaceBefore) {
    EXPECT_FALSE(LineOverflowsForHashSigns(1040, 1000));
    EXPECT_TRUE(LineOverflowsForHashSigns(1041, 1000));
    EXPECT_FALSE(LineOverflowsForHashSigns(std::numeric_limits<Int32>::min(), std::numeric_limits<Int32>::max()));
    EXPECT_TRUE(LineOverflowsForHashSigns(std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::min()));

    EXPECT_EQ(MergeSpaceBefore(200, 480, 0), 680);
    EXPECT_EQ(MergeSpaceBefore(200, 480, 1), 480);
    EXPECT_EQ(MergeSpaceBefore(600, 480, 2), 600);
    EXPECT_EQ(MergeSpaceBefore(std::numeric_limits<Int32>::max(), 480, 3), std::numeric_limits<Int32>::max());
}

// A sized element of a line: places as much of its width as the line has room
// for when it may split, else all of it or nothing; draws one rectangle per
// piece, named by its width, so that the page shows where it went.
class LineTestBox : public iMutableElement {
public:
    LineTestBox(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, Int32 width, bool split)
        : iMutableElement(pool, context, prev), m_width(width), m_left(width), m_split(split) {}
    iConstElement* FirstChild() override { return nullptr; }
    ElementTypeId GetTypeId() const override { return m_type; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override {
        ++m_placements;
        // As a tab signal before this element would: it and what follows wait behind the stop.
        if (m_right_tab_at > 0 && m_builder && m_placements == 1) {
            m_builder->CurrentTab().SetAlignment(m_tab_alignment);
            m_builder->CurrentTab().SetPosition(m_right_tab_at);
        }
        if (m_stuck) {
            result.m_flags = ResultBox::ZeroSizeContent;
            result.m_next = this;
            return result;
        }
        const BoxExtent& a = context.m_available;
        const Int32 room = a.m_extent[eRightDir] + std::min(0, a.m_extent[eLeftDir]);
        // Only a splittable box keeps what is left of it; the others place whole every time.
        Int32 take = m_split ? m_left : m_width;
        if (take > room && !m_force) {
            if (!m_split || room <= 0) {
                result.SetCannotPlace(IntVec2{take - std::max(0, room), 0});
                result.m_next = this;
                return result;
            }
            take = room;
        }
        ContentBlock& block = result.Block();
        block.m_padding = PaddingX4(0, m_upper, take, m_lower);
        block.Rect(0, -300, take, 400);
        if (m_state_mark) ++context.Core().m_pagination_state.m_value;
        if (m_rebuild && m_builder && m_placements == 1) m_builder->RequestRebuild();
        if (m_gap && m_builder) {
            // A gap before this box, and what the justification pass hands the line's elements.
            ++m_builder->Justification().m_gaps;
            if ((context.m_flags[0] & 0x40000u) != 0 && !context.Core().m_pagination_state.m_int_lists.empty())
                m_seen_amounts = context.Core().m_pagination_state.m_int_lists.back();
        }
        if (m_split) m_left -= take;
        if (m_post_sizer) result.m_second_pass_acceptor[1] = m_post_sizer;
        result.m_placed = this;
        result.m_next = (m_split && m_left > 0) ? static_cast<iConstElement*>(this) : NextElement();
        return result;
    }

    Int32 m_width;
    Int32 m_left;
    bool m_split;
    // Extents above and below the baseline; the kind it answers as (an image, say).
    Int32 m_upper = 300;
    Int32 m_lower = 100;
    ElementTypeId m_type = TypeId::kMutableElement;
    bool m_state_mark = false;
    // Placed whole whatever the room (as with the place-all rule).
    bool m_force = false;
    // Asks the line builder for a second pass over its line when first placed.
    LineBuilder* m_builder = nullptr;
    bool m_rebuild = false;
    bool m_gap = false;
    // Reports nothing placed and itself to go on with, every time.
    bool m_stuck = false;
    // Its box waits for the line's height (resized by this).
    iPostSizer* m_post_sizer = nullptr;
    // A right (or m_tab_alignment) tab at this position comes just before this element.
    Int32 m_right_tab_at = 0;
    Int32 m_tab_alignment = 2;
    std::vector<Int32> m_seen_amounts;
    Int32 m_placements = 0;
};

// Follows the pen through the page's moves and notes each rectangle's page position.
class LineTestPage : public stream_test::CallLog {
public:
    void MoveTo(Int32 dx, Int32 dy) override {
        m_x += dx;
        m_y += dy;
    }
    void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override {
        m_rects.push_back(std::to_string(m_x + x) + "+" + std::to_string(w));
    }
    Int64 m_x = 0;
    Int64 m_y = 0;
    std::vector<std::string> m_rects;
};

class LineBuilderTest : public ::testing::Test {
protected:
    LineBuilderTest() {
        m_core.m_pools = &m_pools;
        m_context.m_available.m_extent[eRightDir] = 10000;
        m_context.m_available.m_extent[eDownDir] = 100000;
        m_context.m_cross_side = eRightDir;
        m_context.m_flow_side = eDownDir;
        m_paragraph_box.InitRoot(m_stream, &m_page);
    }

    // A chain of boxes of the given widths, linked in order.
    LineTestBox* Chain(const std::vector<Int32>& widths, bool split = false) {
        LineTestBox* first = nullptr;
        LineTestBox* prev = nullptr;
        for (Int32 w : widths) {
            MutableObjectPool& pool = m_box_pool.FindFreePool();
            auto* box = ::new (static_cast<void*>(pool.Allocate())) LineTestBox(&pool, m_context, nullptr, w, split);
            if (prev) prev->SetSibling(box);
            if (!first) first = box;
            prev = box;
            m_boxes.push_back(box);
        }
        return first;
    }
    LineBuilder& Builder(iConstElement* first, MutableParagraph* paragraph = nullptr) {
        m_builder = LineBuilder::Make(m_context, paragraph, first);
        m_builder->SetParentContext(&m_context, &m_paragraph_box);
        return *m_builder;
    }
    // Builds every line, accepting each (as the paragraph does), and closes the page.
    Int32 BuildAll(LineBuilder& builder) {
        Int32 lines = 0;
        while (builder.MakeNextLine()) {
            ++lines;
            builder.FinalizeLine(m_context);
            if (lines > 100) break;
        }
        m_paragraph_box.FinalizeContent();
        m_paragraph_box.ReleaseContent();
        return lines;
    }

    // A working paragraph whose style `set` prepares.
    template <class Set>
    MutableParagraph* Paragraph(Set&& set) {
        SimpleParagraphStyle style;
        set(style);
        SimpleParagraph& source = m_document.AddParagraph(&style);
        return MutableParagraph::Make(m_context, nullptr, &source);
    }

    SimpleFlowDocument m_document;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
    LineTestPage m_page;
    PromiseStream m_stream{&m_page, &m_context};
    ResultBox m_paragraph_box;
    // Before the stream goes: the line builders' boxes give their blocks back to it.
    SpecificObjectPoolManager<LineTestBox> m_box_pool;
    PoolManagerSet m_pools;
    LineBuilder* m_builder = nullptr;
    std::vector<LineTestBox*> m_boxes;
};

iMutableElement* LineTestBox::Clone(PaginationContext& context, iMutableElement* prev) {
    MutableObjectPool& pool = GetPool()->Manager().FindFreePool();
    auto* copy = ::new (static_cast<void*>(pool.Allocate())) LineTestBox(&pool, context, prev, m_width, m_split);
    copy->m_left = m_left;
    return copy;
}

TEST_F(LineBuilderTest, AnEmptyChainMakesNoLine) {
    const UInt32 blocks = m_stream.GetBlockCount();
    LineBuilder& builder = Builder(nullptr);
    EXPECT_FALSE(builder.HasContentLeft());
    EXPECT_FALSE(builder.MakeNextLine());
    EXPECT_EQ(m_stream.GetBlockCount(), blocks);
    EXPECT_FALSE(builder.LineBox().IsValid());
}

TEST_F(LineBuilderTest, IsNeverPlacedAsAnElement) {
    LineBuilder& builder = Builder(nullptr);
    ResultBox box;
    try {
        builder.PlaceContent(m_context, box);
        FAIL() << "placed";
    } catch (const LayoutAssertException& e) {
        EXPECT_NE(std::string(e.what()).find("don't do this"), std::string::npos) << e.what();
    }
}

TEST_F(LineBuilderTest, LinesEndWhereTheNextElementDoesNotFit) {
    LineBuilder& builder = Builder(Chain({4000, 4000, 4000, 4000, 4000}));
    EXPECT_EQ(BuildAll(builder), 3);
    EXPECT_EQ(builder.LineCount(), 3);
    EXPECT_FALSE(builder.HasContentLeft());
    EXPECT_FALSE(builder.IsFirstLine());
    // Each line starts again at the line start: the range and line moves cancel out.
    EXPECT_EQ(m_page.m_rects, (std::vector<std::string>{"0+4000", "4000+4000", "0+4000", "4000+4000", "0+4000"}));
    EXPECT_EQ(m_page.m_x, 0);
}

// Positional tabs between sized boxes on a 10000-unit line: where the box after the tab lands.
TEST_F(LineBuilderTest, PositionalTabsMoveThePenToTheirOwnPlace) {
    struct Case {
        const char* name;
        std::vector<Int32> widths;
        Int32 kind;
        bool flag;
        std::vector<std::string> rects;
        Int32 lines;
        double start_indent = 0;
    };
    const std::vector<Case> cases = {
        // Centred on the middle of the line.
        {"middle", {1000, 2000}, 2, false, {"0+1000", "4000+2000"}, 1},
        {"middle from the start", {1000, 2000}, 2, true, {"0+1000", "4000+2000"}, 1},
        // Ends at the line's end.
        {"end", {1000, 2000}, 3, false, {"0+1000", "8000+2000"}, 1},
        // The pen is past the middle: the tab starts the next line, centred there.
        {"past the middle", {6000, 1000}, 2, false, {"0+6000", "4500+1000"}, 2},
        // A plain break between words takes no room.
        {"break", {1000, 1000}, 1, false, {"0+1000", "1000+1000"}, 1},
        {"unknown kind", {1000, 1000}, 7, false, {"0+1000", "1000+1000"}, 1},
        // A 10 pt start indent: the middle stays the paragraph's (5000) unless counted from the line's
        // start (400 + 9600 / 2); the pen past it counts the indent (400 + 5000 > 5000).
        {"end, indented", {1000, 2000}, 3, false, {"400+1000", "8000+2000"}, 1, 10},
        {"middle, indented", {1000, 2000}, 2, false, {"400+1000", "4000+2000"}, 1, 10},
        {"middle from the start, indented", {1000, 2000}, 2, true, {"400+1000", "4200+2000"}, 1, 10},
        {"past the middle, indented", {5000, 1000}, 2, false, {"400+5000", "4500+1000"}, 2, 10},
    };
    for (const Case& c : cases) {
        m_page.m_rects.clear();
        LineTestBox* first = Chain(c.widths);
        PositionalTabDescriptor descriptor;
        descriptor.m_kind = c.kind;
        descriptor.m_flag = c.flag;
        auto* second = static_cast<LineTestBox*>(first->NextElement());
        DetachFromPrev(second);
        ASSERT_NE(MutablePositionalTab::Make(m_context, first, second, descriptor), nullptr) << c.name;
        MutableParagraph* paragraph =
            c.start_indent ? Paragraph([&](SimpleParagraphStyle& s) { s.SetStartIndent(c.start_indent); }) : nullptr;
        LineBuilder& builder = Builder(first, paragraph);
        EXPECT_EQ(BuildAll(builder), c.lines) << c.name;
        EXPECT_EQ(m_page.m_rects, c.rects) << c.name;
        m_paragraph_box.InitRoot(m_stream, &m_page);
    }
}

TEST_F(LineBuilderTest, ConsecutiveBreakingPositionalTabsCollapseIntoOne) {
    LineTestBox* first = Chain({1000, 1000});
    auto* second = static_cast<LineTestBox*>(first->NextElement());
    DetachFromPrev(second);
    PositionalTabDescriptor descriptor;
    descriptor.m_kind = 1;
    MutablePositionalTab* a = MutablePositionalTab::Make(m_context, first, nullptr, descriptor);
    ASSERT_NE(MutablePositionalTab::Make(m_context, a, second, descriptor), nullptr);
    LineBuilder& builder = Builder(first);
    EXPECT_EQ(BuildAll(builder), 1);
    EXPECT_EQ(m_page.m_rects, (std::vector<std::string>{"0+1000", "1000+1000"}));
}

TEST_F(LineBuilderTest, ASplitElementGoesOnWithTheNextLine) {
    LineTestBox* first = Chain({3000, 15000}, true);
    LineBuilder& builder = Builder(first);
    ASSERT_TRUE(builder.MakeNextLine());
    builder.FinalizeLine(m_context);
    // The element the next line goes on with is the one split, and it is still alive.
    LineTestBox* rest = m_boxes[1];
    ASSERT_EQ(builder.CurrentElement(), rest);
    EXPECT_TRUE(rest->IsValid());
    EXPECT_EQ(rest->m_left, 8000);
    // The first line's own element is done with and given back.
    EXPECT_FALSE(first->IsValid());
    EXPECT_EQ(BuildAll(builder), 1);
    EXPECT_EQ(m_page.m_rects, (std::vector<std::string>{"0+3000", "3000+7000", "0+8000"}));
}

TEST_F(LineBuilderTest, AnElementLongerThanALineStaysAliveAcrossItsLines) {
    // The element starts every line it is on; finishing a line must not give it back.
    LineTestBox* only = Chain({25000}, true);
    LineBuilder& builder = Builder(only);
    EXPECT_EQ(BuildAll(builder), 3);
    EXPECT_EQ(only->m_placements, 5);  // three pieces, and twice it found no room left
    EXPECT_EQ(m_page.m_rects, (std::vector<std::string>{"0+10000", "0+10000", "0+5000"}));
}

TEST_F(LineBuilderTest, ADiscardedLineIsBuiltAgainTheSame) {
    LineTestBox* first = Chain({4000, 4000, 4000});
    for (LineTestBox* b : m_boxes) b->m_state_mark = true;
    m_core.m_pagination_state.m_value = 5;
    LineBuilder& builder = Builder(first);
    builder.SetPendingUpperOffset(40);
    ASSERT_TRUE(builder.MakeNextLine());
    EXPECT_EQ(m_core.m_pagination_state.m_value, 7);
    const Int32 items = builder.ItemsPlaced();
    builder.DiscardLine(m_context);
    // The state, the element to start with and the pending offset are as before the line.
    EXPECT_EQ(m_core.m_pagination_state.m_value, 5);
    EXPECT_EQ(builder.CurrentElement(), first);
    EXPECT_FALSE(builder.LineBox().IsValid());
    ASSERT_TRUE(builder.MakeNextLine());
    EXPECT_EQ(builder.ItemsPlaced(), items);
    EXPECT_EQ(m_core.m_pagination_state.m_value, 7);
    builder.FinalizeLine(m_context);
    EXPECT_EQ(builder.LineCount(), 1);
}

TEST_F(LineBuilderTest, CloneCarriesTheChainAndTheCounters) {
    LineBuilder& builder = Builder(Chain({4000, 4000, 4000}));
    ASSERT_TRUE(builder.MakeNextLine());
    builder.FinalizeLine(m_context);
    auto* copy = static_cast<LineBuilder*>(builder.Clone(m_context, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->LineCount(), 1);
    EXPECT_FALSE(copy->IsFirstLine());
    EXPECT_EQ(copy->SavedLine(), -1);
    // A copy of the chain, not the chain itself.
    ASSERT_NE(copy->CurrentElement(), nullptr);
    EXPECT_NE(copy->CurrentElement(), builder.CurrentElement());
    EXPECT_FALSE(copy->LineBox().IsValid());
    EXPECT_TRUE(copy->Ranges().empty());
}

// A placed element that only carries a text style.
class LineTestStyled : public LineTestBox {
public:
    using LineTestBox::LineTestBox;
    const iTextStyle* GetTextStyle() const override { return m_style; }
    const iTextStyle* m_style = nullptr;
};

TEST_F(LineBuilderTest, AdjacentDecoratedRunsDrawOneUnderline) {
    SimpleTextStyle underlined;
    underlined.SetFontSize(12.0);
    underlined.SetUnderlineStyle(Int32(UnderlineSingle));
    SimpleTextStyle plain;
    plain.SetFontSize(12.0);
    SpecificObjectPoolManager<LineTestStyled> styled_pool;
    auto styled = [&](const iTextStyle& style) {
        MutableObjectPool& pool = styled_pool.FindFreePool();
        auto* made = ::new (static_cast<void*>(pool.Allocate())) LineTestStyled(&pool, m_context, nullptr, 0, false);
        made->m_style = &style;
        return made;
    };
    LineTestStyled* a = styled(underlined);
    LineTestStyled* b = styled(underlined);
    LineTestStyled* c = styled(plain);

    struct Case {
        const char* name;
        Int32 second_start;
        size_t lines;
    };
    // Touching runs are drawn as one underline, one unit apart as two; an undecorated run records nothing.
    for (const Case& k : {Case{"touching", 500, 1}, Case{"one unit apart", 501, 2}}) {
        LineBuilder& builder = Builder(nullptr);
        builder.LineDecorationPass(m_context);
        builder.AddDecorationRun(m_context, a, 0, 500);
        builder.AddDecorationRun(m_context, c, 500, 100);
        builder.AddDecorationRun(m_context, b, k.second_start, 400);
        EXPECT_EQ(builder.DecorationRuns().size(), 2u) << k.name;
        stream_test::CallLog over, under;
        builder.Draw(PaddingX4(0, 300, 900, 100), over, under);
        const size_t lines = size_t(std::count_if(over.calls.begin(), over.calls.end(), [](const std::string& call) {
            return call.rfind("SetLineWidth", 0) == 0;
        }));
        EXPECT_EQ(lines, k.lines) << k.name;
        EXPECT_EQ(builder.LineBox().m_drawable, static_cast<iDrawableBox*>(&builder)) << k.name;
        builder.DestroySelf();
    }
}

TEST(TextRunOutputTest, WhatAPieceWritesIntoItsBlock) {
    PaginationContextCore core;
    PaginationContext context(core);
    stream_test::CallLog log;
    PromiseStream stream(&log, &context);
    struct Case {
        const char* name;
        std::string text;
        bool list_symbol;
        const char* template_box;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"plain", "ab", false, "",
         {"OnBoundingBox 0 -300 250 400 2", "Signal 'ab'", "AddGlyphs", "OnInternalData"}},
        {"list symbol", "1.", true, "",
         {"OnBoundingBox 0 -300 250 400 2", "Signal '1.'", "Signal '{{ExpectListSymbol}}17'", "AddGlyphs",
          "Signal '{{ExpectListSymbol}}07'", "OnInternalData"}},
        {"template box", "ab", false, "Name",
         {"Signal '{{template_box}} Name'", "OnBoundingBox 0 -300 250 400 4", "OnBoundingBox 0 -300 250 400 2",
          "Signal 'ab'", "AddGlyphs", "OnInternalData"}},
        // The zero-width no-break space alone: no glyphs and no signals, only its position.
        {"zero-width no-break space", "\xEF\xBB\xBF", false, "", {"OnInternalData"}},
        // Text that reads like one of the output's own signals is drawn, never handed on as a signal.
        {"text like a signal", "{{comment}}{}", false, "",
         {"OnBoundingBox 0 -300 250 400 2", "AddGlyphs", "OnInternalData"}},
    };
    for (const Case& c : cases) {
        log.calls.clear();
        ResultBox box;
        box.InitRoot(stream, &log);
        TextRunPiece piece;
        piece.m_text = c.text;
        piece.m_glyphs = {FT::ShapedGlyph{0, 0, 5, 100, 'a', 1}, FT::ShapedGlyph{100, 0, 6, 150, 'b', 1}};
        piece.m_extents.m_extent[eRightDir] = 250;
        TextRunOutputSource run;
        run.m_list_symbol = c.list_symbol;
        run.m_template_box = c.template_box;
        run.m_upper = 300;
        run.m_lower = 100;
        run.m_line_counter = 7;
        EXPECT_TRUE(EmitTextRun(run, piece, context, box)) << c.name;
        EXPECT_TRUE(box.Has(ResultBox::HasCharPosition)) << c.name;
        EXPECT_EQ(box.Block().m_padding[eRightDir], 250) << c.name;
        box.FinalizeContent();
        box.ReleaseContent();
        std::vector<std::string> got;
        for (const std::string& call : log.calls) {
            const std::string head = call.substr(0, call.find(' '));
            if (head == "AddGlyphs" || head == "OnInternalData") got.push_back(head);
            else if (head == "Signal") got.push_back(call);
            // The piece's areas (2, and 4 for a template box), not the box's own of kind 0; as reference
            // positions they would overwrite the page's.
            else if ((head == "OnBoundingBox" && call.back() != '0') || call.rfind("MarkPosition 2 ", 0) == 0 ||
                     call.rfind("MarkPosition 4 ", 0) == 0) got.push_back(call);
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
    // An empty text writes nothing and gives the piece back empty.
    ResultBox box;
    box.InitRoot(stream, &log);
    TextRunPiece piece;
    piece.m_glyphs = {FT::ShapedGlyph{0, 0, 5, 100, 'a', 1}};
    piece.m_extents.m_extent[eRightDir] = 100;
    EXPECT_FALSE(EmitTextRun(TextRunOutputSource{}, piece, context, box));
    EXPECT_TRUE(piece.m_glyphs.empty());
    EXPECT_FALSE(box.Has(ResultBox::HasCharPosition));
}

TEST_F(LineBuilderTest, AlignmentAndIndentsPlaceTheLine) {
    struct Case {
        const char* name;
        UInt8 justification;
        double start_indent, text_indent;
        Int32 width;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"start", 1, 0, 0, 4000, {"0+4000", "4000+4000", "0+4000"}},
        // 9 units left over: a centred line moves by 4.
        {"centre, odd room", 3, 0, 0, 9991, {"4+9991", "4+9991", "4+9991"}},
        {"centre", 3, 0, 0, 4000, {"1000+4000", "5000+4000", "3000+4000"}},
        {"end", 2, 0, 0, 4000, {"2000+4000", "6000+4000", "6000+4000"}},
        // 10 pt start indent on every line, 5 pt more on the first.
        {"indents", 1, 10.0, 5.0, 4000, {"600+4000", "4600+4000", "400+4000"}},
    };
    for (const Case& c : cases) {
        MutableParagraph* paragraph = Paragraph([&](SimpleParagraphStyle& s) {
            s.SetJustification(c.justification);
            s.SetStartIndent(c.start_indent);
            s.SetTextIndent(c.text_indent);
        });
        m_page.m_rects.clear();
        m_paragraph_box = ResultBox();
        m_paragraph_box.InitRoot(m_stream, &m_page);
        LineBuilder& builder = Builder(Chain({c.width, c.width, c.width}), paragraph);
        BuildAll(builder);
        EXPECT_EQ(m_page.m_rects, c.want) << c.name;
    }
}

TEST_F(LineBuilderTest, PlaceAllOrHashSignsKeepsOnePointOfOverflow) {
    struct Case {
        Int32 width;
        bool kept;
    };
    for (const Case& c : {Case{10040, true}, Case{10041, false}}) {
        MutableParagraph* paragraph = Paragraph([](SimpleParagraphStyle& s) { s.SetLineBreakingRule(4); });
        m_page.m_rects.clear();
        m_paragraph_box = ResultBox();
        m_paragraph_box.InitRoot(m_stream, &m_page);
        LineTestBox* box = Chain({c.width});
        box->m_force = true;
        LineBuilder& builder = Builder(box, paragraph);
        EXPECT_EQ(BuildAll(builder), 1) << c.width;
        // An overflowing line loses its content to the hash signs.
        EXPECT_EQ(m_page.m_rects.size(), c.kept ? 1u : 0u) << c.width;
        EXPECT_FALSE(builder.HasContentLeft()) << c.width;
    }
}

TEST_F(LineBuilderTest, GridLinesGrowToWholePitches) {
    // A 400-unit line on a 20 pt (800-unit) grid with a minimum of one line: one pitch, the growth
    // split 200 above and 200 below.
    MutableParagraph* paragraph = Paragraph([](SimpleParagraphStyle& s) {
        s.SetLineHeightExactly(20.0);
        s.SetLineHeightMode(4);
        s.SetLineHeightMultiple(1.0);
    });
    LineBuilder& builder = Builder(Chain({4000}), paragraph);
    ASSERT_TRUE(builder.MakeNextLine());
    const ContentBlock& block = builder.LineBox().Block();
    EXPECT_EQ(Int64(block.m_padding.m_up) + block.m_padding.m_down + block.m_extra_padding.m_up +
                  block.m_extra_padding.m_down,
              800);
    builder.FinalizeLine(m_context);
}

TEST_F(LineBuilderTest, ARequestedRebuildBuildsTheLineOnceMore) {
    LineTestBox* first = Chain({4000, 4000, 4000});
    for (LineTestBox* b : m_boxes) b->m_state_mark = true;
    LineBuilder& builder = Builder(first);
    first->m_builder = &builder;
    first->m_rebuild = true;
    ASSERT_TRUE(builder.MakeNextLine());
    // Two passes over the first line; the state counts only the pass that stayed.
    EXPECT_EQ(first->m_placements, 2);
    EXPECT_EQ(m_core.m_pagination_state.m_value, 2);
    EXPECT_FALSE(builder.InRebuildPass());
    builder.FinalizeLine(m_context);
    EXPECT_EQ(BuildAll(builder), 1);
    EXPECT_EQ(m_page.m_rects, (std::vector<std::string>{"0+4000", "4000+4000", "0+4000"}));
}

TEST_F(LineBuilderTest, TrimmingTheLastDecorationRun) {
    SimpleTextStyle underlined;
    underlined.SetFontSize(12.0);
    underlined.SetUnderlineStyle(Int32(UnderlineSingle));
    SpecificObjectPoolManager<LineTestStyled> styled_pool;
    MutableObjectPool& pool = styled_pool.FindFreePool();
    auto* run = ::new (static_cast<void*>(pool.Allocate())) LineTestStyled(&pool, m_context, nullptr, 0, false);
    run->m_style = &underlined;
    MutableObjectPool& pool2 = styled_pool.FindFreePool();
    auto* other = ::new (static_cast<void*>(pool2.Allocate())) LineTestStyled(&pool2, m_context, nullptr, 0, false);
    other->m_style = &underlined;
    LineBuilder& builder = Builder(nullptr);
    EXPECT_EQ(builder.TrimLastRun(m_context, 10, run), 0);  // no run yet
    builder.AddDecorationRun(m_context, run, 0, 500);
    EXPECT_EQ(builder.TrimLastRun(m_context, 10, other), 0);  // another element's: left alone
    EXPECT_EQ(builder.DecorationRuns().back().m_width, 500);
    EXPECT_EQ(builder.TrimLastRun(m_context, 120, run), 380);
    // A trim as large as the run, or a negative one read as a huge unsigned amount, leaves nothing.
    EXPECT_EQ(builder.TrimLastRun(m_context, 380, run), 0);
    builder.AddDecorationRun(m_context, run, 1000, 300);
    EXPECT_EQ(builder.TrimLastRun(m_context, -5, run), 0);
}

// A stretched space that ends a line gives its placed width back to the line's room in layout mode 3,
// unless it is underlined (the underline shows it); other layout modes keep it.
TEST_F(LineBuilderTest, AStretchedSpaceEndingTheLineGivesBackItsWidthInLayoutMode3) {
    struct Case {
        const char* name;
        bool mode3;
        bool underlined;
        Int32 returned;
    };
    const Case cases[] = {
        {"layout mode 3", true, false, 480},
        {"layout mode 3, underlined", true, true, 0},
        {"other layout mode", false, false, 0},
    };
    m_core.m_document = &m_document;
    for (const Case& c : cases) {
        if (c.mode3) m_document.BeginLayoutMode3();
        SimpleTextStyle style;
        style.SetFontFace("Serif");
        if (c.underlined) style.SetUnderlineStyle(Int32(UnderlineSingle));
        FlexibleSpace* space = FlexibleSpace::Make(m_context, nullptr, nullptr);
        ASSERT_NE(space, nullptr);
        space->SetTextStyle(&style);
        space->SetLengths(100, 480);
        ResultBox box;
        space->PlaceContent(m_context, box);
        LineBuilder& builder = Builder(nullptr);
        const Int32 room = m_context.m_available.m_extent[eRightDir];
        m_context.m_available.m_margin[eRightDir] = 1000;
        builder.TrimTrailingAdvance(m_context, space);
        EXPECT_EQ(m_context.m_available.m_extent[eRightDir], room + c.returned) << c.name;
        EXPECT_EQ(m_context.m_available.m_margin[eRightDir], 1000 - c.returned) << c.name;
        m_context.m_available.m_extent[eRightDir] = room;
        m_context.m_available.m_margin[eRightDir] = 0;
        if (c.mode3) m_document.EndLayoutMode3();
    }
    m_core.m_document = nullptr;
}

TEST_F(LineBuilderTest, AJustifiedLineSpreadsItsRoomOverItsGapsButNotTheLastLine) {
    MutableParagraph* paragraph = Paragraph([](SimpleParagraphStyle& s) { s.SetJustification(4); });
    LineTestBox* first = Chain({3000, 3000, 3000, 3000, 2000});
    for (LineTestBox* b : m_boxes) b->m_gap = b != first;
    LineBuilder& builder = Builder(first, paragraph);
    for (LineTestBox* b : m_boxes) b->m_builder = &builder;
    ASSERT_TRUE(builder.MakeNextLine());
    builder.FinalizeLine(m_context);
    // The first line holds three boxes and two gaps; its 1000 units left are spread in a second pass.
    EXPECT_EQ(first->m_placements, 2);
    EXPECT_EQ(m_boxes[2]->m_seen_amounts, (std::vector<Int32>{500, 500}));
    // The last line is not spread: it is built once.
    ASSERT_TRUE(builder.MakeNextLine());
    builder.FinalizeLine(m_context);
    EXPECT_EQ(m_boxes[3]->m_placements, 3);  // refused in both passes of the first line, then placed once
    EXPECT_TRUE(m_boxes[4]->m_seen_amounts.empty());
    EXPECT_FALSE(builder.HasContentLeft());
    // The view of the amounts is gone with the pass.
    EXPECT_TRUE(m_core.m_pagination_state.m_int_lists.empty());
}

TEST_F(LineBuilderTest, AnElementThatNeverMovesOnIsPassedOver) {
    LineTestBox* first = Chain({4000, 4000, 4000});
    m_boxes[1]->m_stuck = true;
    LineBuilder& builder = Builder(first);
    EXPECT_EQ(BuildAll(builder), 1);
    EXPECT_EQ(m_boxes[1]->m_placements, 1);
    EXPECT_FALSE(builder.HasContentLeft());
    EXPECT_EQ(m_page.m_rects, (std::vector<std::string>{"0+4000", "4000+4000"}));
}

TEST_F(LineBuilderTest, CharacterBordersGoAroundRunsWiderThanTheirBorder) {
    SimpleBorder border;
    border.SetThickness(40);
    border.SetStyle(1);
    border.SetColor(0xFF0000FFu);
    SimpleTextStyle boxed;
    boxed.SetFontSize(12.0);
    boxed.SetTextBorder(border);
    SpecificObjectPoolManager<LineTestStyled> styled_pool;
    MutableObjectPool& pool = styled_pool.FindFreePool();
    auto* run = ::new (static_cast<void*>(pool.Allocate())) LineTestStyled(&pool, m_context, nullptr, 0, false);
    run->m_style = &boxed;
    struct Case {
        Int32 width;
        bool drawn;
    };
    // Twice the border's width or less: nothing to draw inside it.
    for (const Case& c : {Case{80, false}, Case{81, true}, Case{600, true}}) {
        LineBuilder& builder = Builder(nullptr);
        builder.LineDecorationPass(m_context);
        builder.AddDecorationRun(m_context, run, 0, c.width);
        stream_test::CallLog over, under;
        builder.Draw(PaddingX4(0, 300, c.width, 100), over, under);
        EXPECT_EQ(!over.calls.empty() || !under.calls.empty(), c.drawn) << c.width;
        builder.DestroySelf();
    }
}

// Notes the line height its box is resized to.
class LineTestPostSizer : public iPostSizer {
public:
    void PostResizeNode(UInt8 direction, PaginationContext& context, ResultBox& result) override {
        ++m_calls;
        m_direction = direction;
    }
    Int32 m_calls = 0;
    UInt8 m_direction = 0;
};

TEST_F(LineBuilderTest, BoxesWaitingForTheLineHeightAreResizedWhenTheRangeCloses) {
    LineTestPostSizer sizer;
    LineTestBox* first = Chain({2000, 3000, 4000, 4000});
    m_boxes[1]->m_post_sizer = &sizer;
    LineBuilder& builder = Builder(first);
    EXPECT_EQ(BuildAll(builder), 2);
    // Resized once, on the block axis; it and the boxes after it on its line still land in order.
    EXPECT_EQ(sizer.m_calls, 1);
    EXPECT_EQ(sizer.m_direction, eDownDir);
    EXPECT_EQ(m_page.m_rects, (std::vector<std::string>{"0+2000", "2000+3000", "5000+4000", "0+4000"}));
}

// Two boxes (1000 and 1500) wait behind a stop after a 2000 box, on a line of 10000: the stop puts them.
TEST_F(LineBuilderTest, WhatWaitsBehindATabIsPutWhereItsStopSays) {
    struct Case {
        const char* name;
        Int32 alignment;
        Int32 stop;
        std::vector<std::string> want;
    } cases[] = {
        // Right: the kept text ends at the stop.
        {"right", 2, 8000, {"0+2000", "5500+1000", "6500+1500"}},
        // Centred on the stop.
        {"centre", 3, 6000, {"0+2000", "4750+1000", "5750+1500"}},
        // Centred near the line's end: the text stops at the end rather than running past it.
        {"centre at the end", 3, 9500, {"0+2000", "7500+1000", "8500+1500"}},
        // A stop nearer than the kept text is wide: no space, the text follows the pen.
        {"right, too near", 2, 3000, {"0+2000", "2000+1000", "3000+1500"}},
    };
    bool first_case = true;
    for (const Case& c : cases) {
        m_page.m_rects.clear();
        m_boxes.clear();
        if (!first_case) m_paragraph_box.InitRoot(m_stream, &m_page);
        first_case = false;
        LineTestBox* first = Chain({2000, 1000, 1500});
        LineBuilder& builder = Builder(first);
        for (LineTestBox* b : m_boxes) b->m_builder = &builder;
        m_boxes[1]->m_right_tab_at = c.stop;
        m_boxes[1]->m_tab_alignment = c.alignment;
        m_page.m_x = 0;
        EXPECT_EQ(BuildAll(builder), 1) << c.name;
        EXPECT_EQ(m_page.m_rects, c.want) << c.name;
        EXPECT_FALSE(builder.TabPending()) << c.name;
    }
}

// A tab's space on a line of smaller content raises the line to its line style's height: 880 above the
// baseline and 200 below for a 20 pt style without a face; without a line style it adds no height.
TEST_F(LineBuilderTest, ASpaceGivesItsLineTheLineStylesHeight) {
    SimpleTextStyle style;
    style.SetFontFace("Serif");
    style.SetFontSize(20);
    for (const bool styled : {true, false}) {
        SCOPED_TRACE(styled ? "line style" : "no line style");
        m_boxes.clear();
        LineTestBox* box = Chain({2000});
        FlexibleSpace* space = FlexibleSpace::Make(m_context, nullptr, nullptr);
        ASSERT_NE(space, nullptr);
        space->SetLengths(480, 480);
        if (styled) space->SetLineStyle(&style);
        box->SetSibling(space);
        LineBuilder& builder = Builder(box);
        ASSERT_TRUE(builder.MakeNextLine());
        const BoxExtent line = builder.LineBox().BlockExtent();
        EXPECT_EQ(line.m_extent[eUpDir], styled ? 880 : 300);
        EXPECT_EQ(line.m_extent[eDownDir], styled ? 200 : 100);
        EXPECT_EQ(line.m_extent[eRightDir], 2480);
        builder.FinalizeLine(m_context);
    }
}

// A tall image in a paragraph of exact line height (20 pt: 640 above the baseline, 160 below) leaves the
// line exactly 800 high; in a multiple line height, or as another element, it makes the line taller.
TEST_F(LineBuilderTest, ExactLineHeightHoldsATallImageToTheLine) {
    struct Case {
        const char* name;
        bool exact;
        ElementTypeId type;
        Int32 height;  // of the line, above plus below
    } cases[] = {
        {"image, exact", true, TypeId::kMutableImage, 800},
        {"inline box, exact", true, TypeId::kMutableBox, 800},
        {"image, multiple", false, TypeId::kMutableImage, 4000 + 100},
        {"other element, exact", true, TypeId::kMutableElement, 4000 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MutableParagraph* paragraph = Paragraph([&](SimpleParagraphStyle& s) {
            if (c.exact) {
                s.SetLineHeightMode(LineHeightExact);
                s.SetLineHeightExactly(20);
            }
        });
        ASSERT_NE(paragraph, nullptr);
        m_boxes.clear();
        LineTestBox* image = Chain({2000});
        image->m_upper = 4000;
        image->m_type = c.type;
        LineBuilder& builder = Builder(image, paragraph);
        ASSERT_TRUE(builder.MakeNextLine());
        const BoxExtent line = builder.LineBox().BlockExtent();
        EXPECT_EQ(line.m_extent[eUpDir] + line.m_extent[eDownDir], c.height);
        builder.FinalizeLine(m_context);
    }
}

}  // namespace
}  // namespace kzr::Layout
