// Writing blocks into the page text store: word breaks between the runs of
// a line, hidden glyphs, selection quads, flow and paragraph numbers, tables
// with their grids, zones, cancellation, and the reading order of a layout's
// flows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PDF/Text/Block.h"
#include "PDF/Text/EmitFlowOrder.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/GlyphContext.h"

namespace kzr::PDF {
namespace {
namespace emit_test {

// Builds runs, lines, paragraphs, tables and zones by hand, writes them into an ExtractedText
// store and checks the text, quads, numbers and records it then holds. The Make helpers hand
// blocks upwards as raw pointers until a chain of flows owns them. A single run or line is emitted
// between BeginLine and EndLine, while EmitFlows opens and closes the lines of a chain itself.
// GlyphContext carries what emission consults on the way: figures that may hide glyphs, and
// selection boxes. Later tests turn layouts into flows and compare only the order of the blocks.
constexpr UInt32 kStoreFlags = ExtractedText::e_punctuation_in_words;
// Serves only as an identity to compare pointers with. No object lives at this address, so nothing
// may read through it.
const SDF::Obj* const kFont = reinterpret_cast<const SDF::Obj*>(0x1000);

// The corners run lower left, lower right, upper right, upper left. The expected quads in the
// tests are written in the same order.
Quad QuadOf(const Rect& r) { return Quad(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2); }

// A fragment of upright glyphs, each 10 wide and 10 high, from x at y 0.
WordFrag MakeFrag(const std::u16string& text, double x, Int32 first_glyph = 0) {
    WordFrag frag;
    for (char16_t ch : text) {
        GlyphRecord glyph;
        glyph.m_rect = Rect(x, 0, x + 10, 10);
        glyph.m_quad = QuadOf(glyph.m_rect);
        glyph.m_sel_quad = glyph.m_quad;
        glyph.m_char = static_cast<UInt16>(ch);
        // Offset and glyph index start out equal: "abc" with first_glyph 3 gets 3, 4 and 5 for
        // both.
        glyph.m_offset = first_glyph;
        glyph.m_glyph_index = first_glyph++;
        frag.m_glyphs.push_back(glyph);
        x += 10;
    }
    // The text must not be empty, as front() needs a glyph. By now x is the right edge of the last
    // glyph, so "ab" from 20 gives a box from 20 to 40.
    frag.m_rect = Rect(frag.m_glyphs.front().m_rect.x1, 0, x, 10);
    frag.m_quad = QuadOf(frag.m_rect);
    return frag;
}

// A run of size 10 whose fragments are the words, one after another with
// no space between them.
std::unique_ptr<TRun> MakeRun(const std::vector<std::u16string>& words, double x, UInt64 element = 0) {
    auto run = std::make_unique<TRun>(element);
    run->m_font_obj = const_cast<SDF::Obj*>(kFont);
    run->m_size = 10;
    run->m_element_index = element;
    const double start = x;
    for (const std::u16string& word : words) {
        // The count is passed before it grows, so glyph numbers go on from one fragment to the
        // next: the words "a" and "b" get glyphs 0 and 1, not 0 and 0.
        run->m_frags.push_back(MakeFrag(word, x, run->m_glyph_count));
        x += 10.0 * word.size();
        run->m_glyph_count += static_cast<Int32>(word.size());
    }
    run->m_rect = Rect(start, 0, x, 10);
    run->m_quad = QuadOf(run->m_rect);
    return run;
}

std::unique_ptr<TLine> MakeLine(std::vector<std::unique_ptr<TRun>> runs) {
    auto line = std::make_unique<TLine>();
    bool first = true;
    for (auto& run : runs) {
        // The box starts from the first run, which keeps the default rectangle out of the union.
        // Without runs the box stays at its default, and a caller that adds runs afterwards sets
        // the box and quad itself.
        if (first) line->m_rect = run->m_rect;
        line->m_rect.Union(run->m_rect);
        first = false;
        line->m_runs.push_back(run.release());
    }
    line->m_quad = QuadOf(line->m_rect);
    line->m_size = 10;
    return line;
}

std::u16string Text(const ExtractedText& text) { return std::u16string(text.m_text.begin(), text.m_text.end()); }

// One flow per entry of blocks, chained.
std::unique_ptr<TextFlow> MakeChain(std::vector<std::vector<Block*>> flows, bool for_zone = false) {
    std::unique_ptr<TextFlow> first;
    TextFlow* last = nullptr;
    for (auto& blocks : flows) {
        BlockPtr none;
        auto flow = std::make_unique<TextFlow>(none);
        flow->m_for_zone = for_zone;
        for (Block* block : blocks) flow->m_blocks.push_back(block);
        // The plain pointer is taken before the flow is released or moved away, since the next
        // round needs it to link its flow. The returned head is the only handle on the whole
        // chain.
        TextFlow* raw = flow.get();
        if (last)
            last->m_next = flow.release();
        else
            first = std::move(flow);
        last = raw;
    }
    return first;
}

std::vector<ExtractedLine> Lines(const ExtractedText& text) {
    std::vector<ExtractedLine> lines;
    ExtractedLine line;
    // Each line names the index of the next, and the walk ends when ReadLine finds no further
    // line. Comparing the number found with LineCount makes every caller also check that the two
    // ways of counting agree.
    for (UInt64 at = kFirstLineIndex; ReadLine(text, at, line); at = line.m_next) lines.push_back(line);
    EXPECT_EQ(lines.size(), text.LineCount());
    return lines;
}

// Selection boxes of one font, optionally setting a cancel byte when asked.
class FakeSelectionBoxes : public iSelectionBoxes {
public:
    bool Find(const SDF::Obj* font, Rect& box) const override {
        // The cancel byte is set before the font or box is looked at, so it also fires for a
        // lookup that ends in false. In that case box is left untouched.
        if (m_cancel_on_find) *m_cancel_on_find = 1;
        if (!m_has_box || font != kFont) return false;
        box = m_box;
        return true;
    }
    bool m_has_box = false;
    Rect m_box;
    // Not owned; null means that a lookup cancels nothing.
    UInt8* m_cancel_on_find = nullptr;
};

// Emits block as a line of its own; the store's text.
std::u16string EmitLine(TLine& line, bool right_to_left, UInt32 flags = kStoreFlags) {
    ExtractedText out;
    out.Reset(flags, 0);
    GlyphContext context;
    // Emit writes into the line opened here, and the text returned includes the newline that ends
    // it.
    out.BeginLine(RectRecord{line.m_rect, 0}, line.m_quad, true);
    line.Emit(out, context, right_to_left, nullptr);
    out.EndLine();
    return Text(out);
}

TEST(TextEmitTest, WordBreaksBetweenTheRunsOfALine) {
    // Two runs "ab" and "cd" of glyphs 10 wide. At size 10 the glyphs are an
    // em wide: left to right the gap must exceed 0.15 of the size, right to
    // left 0.75 of the mean glyph width. At size 40 they are narrow: the gap
    // must exceed 0.3 of the mean width, at least 0.3 of the size (12).
    struct Case {
        const char* what;
        double gap;
        bool right_to_left;
        UInt8 first_flags;       // of the second run's first fragment
        UInt8 last_flags;        // of the first run's last fragment
        bool linked;             // the second run's m_prev_run is the first
        char16_t first_char;     // of the first run's last glyph
        bool breaks;
        double size = 10;
    };
    // The limits are exclusive. At size 10 they are 0.15 * 10 = 1.5 left to right and 0.75 * 10 =
    // 7.5 right to left. At size 40 the glyphs are still 10 wide, so the width used is the larger
    // of 10 and 0.3 * 40 = 12, and 0.3 of that is 3.6: a gap of 3.59 joins and 3.61 breaks.
    const Case cases[] = {
        {"touching runs", 0, false, 0, 0, false, u'b', false},
        {"wide glyphs, gap of 0.15 em", 1.5, false, 0, 0, false, u'b', false},
        {"wide glyphs, gap just above 0.15 em", 1.51, false, 0, 0, false, u'b', true},
        {"narrow glyphs, gap of 0.3 widths", 3.59, false, 0, 0, false, u'b', false, 40},
        {"narrow glyphs, gap just above 0.3 widths", 3.61, false, 0, 0, false, u'b', true, 40},
        {"right to left, 0.75 widths", 7.5, true, 0, 0, false, u'b', false},
        {"right to left, above 0.75 widths", 7.51, true, 0, 0, false, u'b', true},
        {"intake break before", 0, false, WordFrag::e_break_before, 0, false, u'b', true},
        {"break after the previous run", 0, false, 0, WordFrag::e_break_after, true, u'b', true},
        {"break after a run that is not the previous", 0, false, 0, WordFrag::e_break_after, false, u'b', false},
        {"right to left after a space", 0, true, 0, 0, false, u' ', true},
        {"left to right after a space", 0, false, 0, 0, false, u' ', false},
    };
    for (const Case& c : cases) {
        auto first = MakeRun({u"ab"}, 0);
        first->m_frags.back().m_glyphs.back().m_char = static_cast<UInt16>(c.first_char);
        first->m_frags.back().m_flags = c.last_flags;
        // The first run ends at 20, so the gap is exactly c.gap.
        auto second = MakeRun({u"cd"}, 20 + c.gap);
        second->m_frags.front().m_flags = c.first_flags;
        // A break after a run counts only if the next run names it as its predecessor; two cases
        // differ in nothing but this link.
        if (c.linked) second->m_prev_run = first.get();
        // Only the size changes; the glyph boxes keep their width of 10, which is what makes them
        // narrow at size 40.
        first->m_size = second->m_size = c.size;
        std::vector<std::unique_ptr<TRun>> runs;
        runs.push_back(std::move(first));
        runs.push_back(std::move(second));
        auto line = MakeLine(std::move(runs));
        std::u16string expected = c.breaks ? u"ab cd\n" : u"abcd\n";
        // With a space as the last glyph, the right to left case expects two spaces, the glyph and
        // the break, while left to right expects just the glyph.
        expected[1] = c.first_char;
        EXPECT_EQ(EmitLine(*line, c.right_to_left), expected) << c.what;
    }
}

TEST(TextEmitTest, GapsAreMeasuredFromTheRunReachingFurthestRight) {
    // A wide run, a run inside it, and one just after the wide run: the gap
    // of the third is measured from the first, which ends further right.
    std::vector<std::unique_ptr<TRun>> runs;
    runs.push_back(MakeRun({u"abcdefghij"}, 0));
    runs.push_back(MakeRun({u"x"}, 10));
    // From the end of the wide run at 100 the gap is 1, below the limit of 1.5. From the end of
    // "x" at 20 it would be 81 and would break the word.
    runs.push_back(MakeRun({u"y"}, 101));
    auto line = MakeLine(std::move(runs));
    EXPECT_EQ(EmitLine(*line, false), u"abcdefghijxy\n");
}

TEST(TextEmitTest, FragmentsAreWordsAndSilentRunsWriteNothing) {
    // Runs "a" + "b" (two fragments), "cd" and "ef", touching.
    struct Case {
        const char* what;
        UInt8 flags;  // of the second run's first fragment
        std::u16string expected;
    };
    // "a" and "b" touch, yet a space parts them because they are separate fragments, whereas "b"
    // and "cd" join across the run boundary. In the second case "ef" still joins "b" although 20
    // units lie between them, so a run that writes nothing still counts when the next gap is
    // measured.
    const Case cases[] = {
        {"each fragment a word", 0, u"a bcdef\n"},
        {"a run that writes nothing", WordFrag::e_run_writes_nothing, u"a bef\n"},
        {"a silent run still breaks the word", WordFrag::e_run_writes_nothing | WordFrag::e_break_before_emitted,
         u"a b ef\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<TRun>> runs;
        runs.push_back(MakeRun({u"a", u"b"}, 0));
        runs.push_back(MakeRun({u"cd"}, 20));
        // The flag on the first fragment speaks for the whole run.
        runs.back()->m_frags.front().m_flags = c.flags;
        runs.push_back(MakeRun({u"ef"}, 40));
        auto line = MakeLine(std::move(runs));
        EXPECT_EQ(EmitLine(*line, false), c.expected) << c.what;
    }
}

TEST(TextEmitTest, GlyphsHiddenBehindLaterOpaqueImages) {
    struct Case {
        const char* what;
        Int64 figure_id;
        Rect figure;
        bool skip;
        UInt32 flags;
        std::u16string expected;
    };
    const Rect covering(-1, -1, 31, 11);
    // The run is element 3, so only a figure with a larger id is drawn after it; an equal id hides
    // nothing. In the fourth case the figure covers the glyph "a" completely, but not the whole
    // run from 0 to 30, so no glyph is hidden.
    const Case cases[] = {
        {"drawn later, covering", 5, covering, false, kStoreFlags, u"c\n"},
        {"drawn before the run", 3, covering, false, kStoreFlags, u"abc\n"},
        {"transparent", 5, covering, true, kStoreFlags, u"abc\n"},
        {"covering part of the run", 5, Rect(-1, -1, 15, 11), false, kStoreFlags, u"abc\n"},
        {"hidden-text test off", 5, covering, false, kStoreFlags | ExtractedText::e_no_hidden_text_test, u"abc\n"},
    };
    for (const Case& c : cases) {
        auto run = MakeRun({u"abc"}, 0, 3);
        // The last glyph's quad sticks out of the figure: it stays.
        run->m_frags.front().m_glyphs.back().m_quad = QuadOf(Rect(20, 0, 40, 10));
        // The run's quad still ends at 30, inside the covering figure, so the run as a whole
        // passes and the glyphs are then tested one by one. The last one reaches 40 and is kept,
        // which is why "c" alone remains.
        run->m_quad = QuadOf(Rect(0, 0, 30, 10));
        ExtractedText out;
        out.Reset(c.flags, 0);
        GlyphContext context;
        auto figure = std::make_shared<Figure>();
        figure->m_id = c.figure_id;
        figure->m_rect.m_rect = c.figure;
        figure->m_skip = c.skip;
        context.m_figures.push_back(figure);
        // Written on its own, and as a flow (through the figure index).
        TRun copy(*run);
        out.BeginLine(RectRecord{run->m_rect, 0}, run->m_quad, true);
        // No figure index has been built in this context so far, so this goes through the plain
        // list of figures.
        run->Emit(out, context, false, nullptr);
        out.EndLine();
        EXPECT_EQ(Text(out), c.expected) << c.what;
        // Clears the first result, so that the second way of writing is compared on its own.
        out.Reset(c.flags, 0);
        auto chain = MakeChain({{new TRun(copy)}});
        EmitFlows(chain.get(), out, context, false, nullptr);
        EXPECT_EQ(Text(out), c.expected) << c.what << ", as a flow";
    }
}

TEST(TextEmitTest, TheFigureIndexFindsWhatTheWalkOfAllFiguresFinds) {
    // Random pages of overlapping figures, some transparent, missing, NaN or
    // out of drawing order, queried with random run boxes and elements.
    std::mt19937 random(20261220);
    // The fixed seed repeats the same pages for one build. Another standard library may draw other
    // numbers from these distributions, so the test compares two results with each other and
    // expects no exact count.
    std::uniform_real_distribution<double> coord(0, 100);
    std::uniform_int_distribution<int> pick(0, 19);
    int hidden = 0;
    for (int page = 0; page < 40; ++page) {
        GlyphContext walk;
        // Every seventh page is tiny, with 0 to 5 figures, the first one having none. The others
        // hold from 63 up to 557.
        const int count = page % 7 == 0 ? page / 7 : 50 + page * 13;
        for (int i = 0; i < count; ++i) {
            const int kind = pick(random);
            // Five of the twenty values each spoil the figure in one way; the other fifteen give
            // an ordinary opaque figure with its position as id.
            if (kind == 0) {
                walk.m_figures.push_back(nullptr);
                continue;
            }
            auto figure = std::make_shared<Figure>();
            const double x = coord(random), y = coord(random);
            figure->m_rect.m_rect = Rect(x, y, x + coord(random), y + coord(random));
            if (kind == 1) figure->m_rect.m_rect.x2 = std::nan("");
            figure->m_skip = kind == 2;
            // Halving the position gives ids that repeat and run backwards: figure 10 gets id 5
            // although it may follow figure 9 with id 9.
            figure->m_id = kind == 3 ? -1 : (kind == 4 ? i / 2 : i);
            walk.m_figures.push_back(figure);
        }
        GlyphContext indexed;
        // Copies pointers, not figures, so both contexts refer to the same objects and the results
        // can be compared by address.
        indexed.m_figures = walk.m_figures;
        indexed.m_figure_index.Build(indexed.m_figures);
        ASSERT_TRUE(indexed.m_figure_index.IsBuiltFor(indexed.m_figures));
        for (int q = 0; q < 300; ++q) {
            const double x = coord(random), y = coord(random);
            const Rect box(x, y, x + coord(random) / 4, y + coord(random) / 4);
            // Spreads the elements over the page's ids: with 63 figures the values run from 0 to
            // 59, so some runs lie under many later figures and others under few.
            const UInt64 element = static_cast<UInt64>(pick(random) * count / 20);
            const Figure* expected = FindHidingFigure(walk, element, box);
            EXPECT_EQ(FindHidingFigure(indexed, element, box), expected) << "page " << page << " query " << q;
            hidden += expected != nullptr;
        }
    }
    // Two searches that find nothing would agree as well. Of the 12000 queries, more than 1000
    // must find a figure for the comparison to mean anything.
    EXPECT_GT(hidden, 1000) << "the pages hide too few runs to show anything";
}

TEST(TextEmitTest, SelectionQuadsTakeTheirHeightFromTheFontsSelectionBox) {
    struct Case {
        const char* what;
        bool has_box;
        Rect box;  // glyph space
        bool negative_size;
        std::vector<double> quad;
    };
    const Case cases[] = {
        {"no box", false, Rect(), false, {0, 0, 10, 0, 10, 10, 0, 10}},
        {"box of zero height", true, Rect(0, 3, 0, 3), false, {0, 0, 10, 0, 10, 10, 0, 10}},
        {"box", true, Rect(0, -8, 0, 2), false, {100, 192, 110, 192, 110, 202, 100, 202}},
        {"negative size", true, Rect(0, -8, 0, 2), true, {100, 202, 110, 202, 110, 192, 100, 192}},
    };
    for (const Case& c : cases) {
        auto run = MakeRun({u"a"}, 0);
        run->m_negative_size = c.negative_size;
        // The matrix moves glyph space by (100, 200), so a box from -8 to 2 gives y 192 to 202.
        // The box has no width of its own; the 100 to 110 across comes from the glyph. A negative
        // size swaps the lower and upper edges.
        run->m_frags.front().m_glyphs.front().m_page_matrix = Common::Matrix2D(1, 0, 0, 1, 100, 200);
        FakeSelectionBoxes boxes;
        boxes.m_has_box = c.has_box;
        boxes.m_box = c.box;
        GlyphContext context;
        context.m_selection_boxes = &boxes;
        ExtractedText out;
        out.Reset(kStoreFlags, 0);
        out.BeginLine(RectRecord{run->m_rect, 0}, run->m_quad, false);
        run->Emit(out, context, false, nullptr);
        out.EndLine();
        // Stops before the range below could read past the end. Each character takes eight
        // numbers, and only those of the first one, the glyph, are compared.
        ASSERT_GE(out.m_char_quads.size(), 8u) << c.what;
        EXPECT_EQ(std::vector<double>(out.m_char_quads.begin(), out.m_char_quads.begin() + 8), c.quad) << c.what;
    }
}

TEST(TextEmitTest, FlowsNumberTheirLinesAndWrapRunsAndLines) {
    auto rotated = MakeLine({});
    rotated->m_runs.push_back(MakeRun({u"r"}, 0).release());
    // The first side goes from (0, 0) to (8, 6) and is 10 long; the second adds (-6, 8) and is
    // also 10 long, so this is a turned square and not a slanted one.
    rotated->m_quad = Quad(0, 0, 8, 6, 2, 14, -6, 8);  // turned about 37 degrees
    rotated->m_axis_aligned = false;
    // The empty line, table and cell stand between blocks with text. They must add neither a line
    // nor a record nor a flow number.
    auto empty_line = std::make_unique<TLine>();
    auto empty_table = std::make_unique<Table>();
    auto empty_cell = std::make_unique<TCell>(0, 0, 0, 0, 0, RectRecord{});
    auto upright = MakeLine({});
    upright->m_runs.push_back(MakeRun({u"u"}, 0).release());
    upright->m_quad = QuadOf(upright->m_runs.front()->m_rect);
    upright->m_rect = upright->m_runs.front()->m_rect;
    auto chain = MakeChain({{MakeRun({u"a"}, 0).release(), empty_line.release()},
                            {rotated.release(), empty_table.release(), empty_cell.release(), upright.release()}});

    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    GlyphContext context;
    EmitFlows(chain.get(), out, context, false, nullptr);
    EXPECT_EQ(Text(out), u"a\nr\nu\n");
    const auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].m_flow, 1);
    EXPECT_EQ(lines[1].m_flow, 2);
    EXPECT_TRUE(lines[1].m_has_quads) << "a turned line keeps its quad";
    EXPECT_FALSE(lines[2].m_has_quads);
    EXPECT_EQ(out.m_tables.size(), 0u) << "an empty table is skipped";

    // A chain of zone layouts keeps the flow number.
    auto zone_chain = MakeChain({{MakeRun({u"z"}, 0).release()}}, true);
    // The store is not reset, so this line follows the three already there. For an ordinary chain
    // the flow number would have gone up to 3.
    EmitFlows(zone_chain.get(), out, context, false, nullptr);
    EXPECT_EQ(Lines(out).back().m_flow, 2);
}

TEST(TextEmitTest, ParagraphLinesCarryTheParagraphNumber) {
    auto para = std::make_unique<TPara>();
    for (const char16_t* word : {u"one", u"two"}) {
        auto line = MakeLine({});
        line->m_runs.push_back(MakeRun({word}, 0).release());
        line->m_rect = line->m_runs.front()->m_rect;
        line->m_quad = QuadOf(line->m_rect);
        para->m_lines.push_back(line.release());
    }
    para->m_lines.push_back(new TLine());  // empty: skipped
    auto chain = MakeChain({{MakeRun({u"x"}, 0).release(), para.release()}});
    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    GlyphContext context;
    EmitFlows(chain.get(), out, context, false, nullptr);
    EXPECT_EQ(Text(out), u"x\none\ntwo\n");
    const auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 3u);
    // Zero means outside any paragraph; paragraphs count from 1.
    EXPECT_EQ(lines[0].m_para, 0);
    EXPECT_EQ(lines[1].m_para, 1);
    EXPECT_EQ(lines[2].m_para, 1);
    EXPECT_FALSE(out.m_in_para);
}

TEST(TextEmitTest, CancellingStopsWithALineLeftOpen) {
    UInt8 cancel = 0;
    FakeSelectionBoxes boxes;
    boxes.m_cancel_on_find = &cancel;
    GlyphContext context;
    context.m_selection_boxes = &boxes;
    auto chain = MakeChain({{MakeRun({u"ab"}, 0).release()}, {MakeRun({u"cd"}, 0).release()}});
    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    // The byte is still 0 at the start, so the first flow and its line are begun. The lookup for
    // "a" then sets it, and neither glyph of "ab" reaches the text.
    EmitFlows(chain.get(), out, context, false, &cancel);
    EXPECT_TRUE(out.m_text.empty());
    EXPECT_EQ(out.m_flow_count, 1) << "the second flow is not begun";
    EXPECT_EQ(out.m_numbers.size(), 1u + kLineHeaderNumbers) << "the line begun stays";
    // Only closed lines are counted, so the line that was begun adds to m_numbers but not here.
    EXPECT_EQ(out.LineCount(), 0u);
}

// A cell of the given grid position whose one layout holds a paragraph
// with one line of text, or no layout without text.
TCell* MakeCell(Int32 r0, Int32 r1, Int32 c0, Int32 c1, const char16_t* text) {
    // Row and column ends are inclusive, hence the + 1 in the box: rows 2 to 3 and columns 0 to 1
    // give a box from (0, 2) to (2, 4). The caller owns the returned cell until it puts it into a
    // table.
    auto cell = std::make_unique<TCell>(0, r0, r1, c0, c1, RectRecord{Rect(c0, r0, c1 + 1, r1 + 1), 0});
    if (text) {
        auto layout = std::make_unique<TextLayout>(0, 0, true);
        auto para = std::make_unique<TPara>();
        auto line = MakeLine({});
        line->m_runs.push_back(MakeRun({text}, 0).release());
        line->m_rect = line->m_runs.front()->m_rect;
        line->m_quad = QuadOf(line->m_rect);
        para->m_lines.push_back(line.release());
        layout->m_blocks.push_back(para.release());
        cell->m_layouts.m_list.push_back(layout.release());
    }
    return cell.release();
}

TEST(TextEmitTest, TablesRecordTheirGridAndTheCellsOfTheirParagraphs) {
    auto table = std::make_unique<Table>();
    table->m_rows = 4;
    table->m_cols = 2;
    table->m_quad = QuadOf(Rect(0, 0, 2, 4));
    table->m_confidence = 0.5;
    table->m_row_separators = {1, 2, 3};
    table->m_cells.push_back(MakeCell(0, 0, 0, 0, nullptr));
    table->m_cells.push_back(MakeCell(2, 3, 0, 1, u"t"));
    auto chain = MakeChain({{table.release()}});
    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    GlyphContext context;
    EmitFlows(chain.get(), out, context, false, nullptr);

    EXPECT_EQ(Text(out), u"t\n");
    ASSERT_EQ(out.m_tables.size(), 1u);
    const TableRecord& record = out.m_tables[0];
    EXPECT_EQ(record.m_box.m_rect.x2, 2);
    EXPECT_EQ(record.m_row_separators.size(), 3u);
    // Slots are stored row by row, so a cell's first slot is row * columns + column: 2 * 2 + 0 = 4
    // for the cell with text. Its two rows and two columns also take slots 5, 6 and 7. Slot 0
    // belongs to the cell without a layout and is therefore an empty anchor.
    ASSERT_EQ(record.m_grid.size(), 8u);
    EXPECT_EQ(record.m_grid[0].m_kind, CellSlot::e_empty_anchor);
    EXPECT_EQ(record.m_grid[4].m_kind, CellSlot::e_anchor);
    EXPECT_EQ(record.m_grid[4].m_row_span, 2);
    EXPECT_EQ(record.m_grid[4].m_col_span, 2);
    for (const UInt32 slot : {5u, 6u, 7u}) EXPECT_EQ(record.m_grid[slot].m_kind, CellSlot::e_covered);
    // The index is the paragraph number, so entry 0 stands for no paragraph and the one paragraph
    // written has entry 1. Table numbers count from 1 as well, while rows and columns count from
    // 0.
    ASSERT_EQ(out.m_para_tables.size(), 2u);
    const ParaTablePos& pos = out.m_para_tables[1];
    EXPECT_EQ(pos.m_table, 1);
    EXPECT_EQ(pos.m_row_start, 2);
    EXPECT_EQ(pos.m_row_end, 3);
    EXPECT_EQ(pos.m_col_end, 1);
    EXPECT_FALSE(out.m_in_table);
    EXPECT_EQ(out.m_cell_pos[0], 0);
}

TEST(TextEmitTest, ACancelledTableKeepsItsRecordAndTheCellsWritten) {
    UInt8 cancel = 0;
    FakeSelectionBoxes boxes;
    GlyphContext context;
    context.m_selection_boxes = &boxes;
    auto table = std::make_unique<Table>();
    table->m_rows = 1;
    table->m_cols = 2;
    table->m_cells.push_back(MakeCell(0, 0, 0, 0, u"a"));
    table->m_cells.push_back(MakeCell(0, 0, 1, 1, u"b"));
    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    // The first cell's glyph asks for its selection box after the cell is
    // marked; the cancel comes then.
    boxes.m_cancel_on_find = &cancel;
    table->Emit(out, context, false, &cancel);
    ASSERT_EQ(out.m_tables.size(), 1u);
    EXPECT_EQ(out.m_tables[0].m_grid[0].m_kind, CellSlot::e_anchor);
    // This cell has text and would have become e_anchor had it been reached.
    EXPECT_EQ(out.m_tables[0].m_grid[1].m_kind, CellSlot::e_empty_anchor);
    // The table is left open after a cancel, unlike in the completed case, so a caller must not
    // take the store's state as that of a finished table.
    EXPECT_TRUE(out.m_in_table);
}

TEST(TextEmitTest, AClaimedGridBeyondTheLimitIsRefused) {
    Table table;
    // The claimed size alone must be refused, as the table holds no cells. 65536 * 65536 is 2 to
    // the power of 32, which wraps to 0 in unsigned 32-bit arithmetic, so a limit tested on such a
    // product would let it pass.
    table.m_rows = 1 << 16;
    table.m_cols = 1 << 16;
    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    GlyphContext context;
    EXPECT_THROW(table.Emit(out, context, false, nullptr), StorageCapacityException);
    // The refusal has to come before the table is recorded or counted, so the store looks as it
    // did before the call.
    EXPECT_EQ(out.m_tables.size(), 0u);
    EXPECT_EQ(out.m_table_count, 0u);
}

std::unique_ptr<ZonedBlock> MakeZone(bool use_layouts) {
    auto zone = std::make_unique<ZonedBlock>();
    WordFrag frag = MakeFrag(u"\uFFFF", 100);
    // A negative offset, to show that emission passes it through unchanged.
    frag.m_glyphs.front().m_offset = -3;
    zone->m_frags.push_back(frag);
    zone->m_glyph_count = 1;
    zone->m_rect = frag.m_rect;
    zone->m_quad = frag.m_quad;
    zone->m_size = 10;
    zone->m_zone_kind = 3;
    zone->m_use_layouts = use_layouts;
    zone->m_anchors = {{1, 2.5}};
    return zone;
}

TEST(TextEmitTest, ZonesWithoutOwnLayoutsArePlaceholderWords) {
    // Inside a line: a word of its own between the line's words.
    std::vector<std::unique_ptr<TRun>> runs;
    runs.push_back(MakeRun({u"ab"}, 0));
    auto zone = MakeZone(false);
    // The chain takes ownership below; these plain pointers stay valid while it lives and let the
    // test see what emission wrote into the blocks.
    ZonedBlock* zone_raw = zone.get();
    runs.push_back(std::unique_ptr<TRun>(zone.release()));
    runs.push_back(MakeRun({u"cd"}, 110));
    auto line = MakeLine(std::move(runs));
    auto zone2 = MakeZone(true);  // own layouts asked for, but none made
    ZonedBlock* zone2_raw = zone2.get();
    auto chain = MakeChain({{line.release()}, {zone2.release()}});

    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    GlyphContext context;
    EmitFlows(chain.get(), out, context, false, nullptr);
    // The zone ends at 110, exactly where "cd" begins, yet a space follows it: the placeholder is
    // a word of its own whatever the gap.
    EXPECT_EQ(Text(out), u"ab \uFFFF cd\n\uFFFF\n");
    ASSERT_EQ(out.m_zones.size(), 2u);
    EXPECT_FALSE(out.m_zones[0].m_written_through_layouts);
    EXPECT_FALSE(out.m_zones[1].m_written_through_layouts);
    EXPECT_EQ(out.m_zones[0].m_kind, 3);
    EXPECT_EQ(out.m_zones[0].m_anchors.size(), 1u);
    EXPECT_EQ(zone_raw->m_frags.front().m_glyphs.front().m_glyph_index, 1);
    // Emission overwrites the glyph index with the number of the zone's record, counted from 1 in
    // the order written.
    EXPECT_EQ(zone2_raw->m_frags.front().m_glyphs.front().m_glyph_index, 2);
    EXPECT_EQ(out.m_char_glyphs[3], 1) << "the placeholder names its zone record";
    EXPECT_EQ(out.m_char_offsets[3], -3);
    const auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].m_para, 1) << "a zone without layouts is a paragraph of its own";
    // The two flows of the chain take 1 and 2, so the zone's own flow is the third.
    EXPECT_EQ(lines[1].m_flow, 3) << "and a flow of its own";
    EXPECT_EQ(out.m_para_zones[1].m_zone, 2);
    EXPECT_TRUE(out.m_zone_stack.empty());
}

TEST(TextEmitTest, ZoneContentIsMarkedWithItsZone) {
    auto zone = MakeZone(true);
    auto layout = std::make_unique<TextLayout>(0, 0, true);
    layout->m_blocks.push_back(MakeRun({u"in"}, 0).release());
    zone->m_layouts.m_list.push_back(layout.release());
    auto chain = MakeChain({{zone.release()}});
    ExtractedText out;
    out.Reset(kStoreFlags, 0);
    GlyphContext context;
    EmitFlows(chain.get(), out, context, false, nullptr);
    // The layout's text replaces the placeholder, so U+FFFF must not appear as well.
    EXPECT_EQ(Text(out), u"in\n");
    ASSERT_EQ(out.m_zones.size(), 1u);
    EXPECT_TRUE(out.m_zones[0].m_written_through_layouts);
    ASSERT_EQ(out.m_line_zones.size(), 1u);
    // The map is keyed by the index of the line in the store, which ties the line written inside
    // the zone to zone 1.
    EXPECT_EQ(out.m_line_zones.begin()->first, kFirstLineIndex);
    EXPECT_EQ(out.m_line_zones.begin()->second.m_zone, 1);
    EXPECT_TRUE(out.m_zone_stack.empty());
}

// The blocks of each flow of a chain, by their first glyph's character.
std::vector<std::u16string> FlowTexts(const TextFlow* flow) {
    std::vector<std::u16string> texts;
    for (; flow; flow = flow->m_next) {
        texts.emplace_back();
        // The cast is unchecked: the blocks must be runs, each with at least one glyph.
        for (const Block* block : flow->m_blocks)
            texts.back() += static_cast<char16_t>(
                static_cast<const TRun*>(block)->m_frags.front().m_glyphs.front().m_char);
    }
    return texts;
}

TRun* BlockAt(char16_t name, double x1, double y1, double x2, double y2, UInt64 index) {
    auto run = MakeRun({std::u16string(1, name)}, 0, index);
    // Only the run's box and quad move; its glyph stays near the origin and its size stays 10, so
    // five sizes are 50 in the cases that use it.
    run->m_rect = Rect(x1, y1, x2, y2);
    run->m_quad = QuadOf(run->m_rect);
    return run.release();
}

TEST(TextEmitTest, ContentOrderMakesOneFlowInContentIndexOrder) {
    TextLayout layout(0, 0, false);
    // By position "b" would come first with its top at 110. Without flag 0x100 only the content
    // index counts, giving 1, 2, 3.
    layout.m_blocks = {BlockAt(u'c', 0, 0, 10, 10, 3), BlockAt(u'a', 50, 50, 60, 60, 1),
                       BlockAt(u'b', 0, 100, 10, 110, 2)};
    std::unique_ptr<TextFlow> chain = TextLayout::ToFlows(layout);
    EXPECT_TRUE(layout.m_blocks.empty());
    EXPECT_EQ(FlowTexts(chain.get()), std::vector<std::u16string>{u"abc"});
    EXPECT_EQ(chain->m_rect.y2, 110);
    // The first call took the blocks out, and a layout without blocks gives a null chain, not an
    // empty flow.
    EXPECT_EQ(TextLayout::ToFlows(layout), nullptr);
}

TEST(TextEmitTest, GeometricOrderFollowsColumnsFromTheTop) {
    struct Case {
        const char* what;
        std::vector<TRun*> blocks;
        std::vector<std::u16string> flows;
    };
    // Two columns of three lines, 12 high with 2 between, the right column
    // from x 120.
    auto columns = [] {
        std::vector<TRun*> blocks;
        for (int row = 0; row < 3; ++row) {
            // The tops are 100, 86 and 72. Blocks are added row by row across both columns, so a
            // result sorted by column cannot come from the order of adding.
            const double top = 100 - 14.0 * row;
            blocks.push_back(BlockAt(static_cast<char16_t>(u'a' + row), 0, top - 12, 100, top, 10 + row));
            blocks.push_back(BlockAt(static_cast<char16_t>(u'x' + row), 120, top - 12, 220, top, 20 + row));
        }
        return blocks;
    };
    // The first block ends at 100. "f" starts at 151, 51 away and beyond the 50 of five sizes, so
    // it is read between "a" and "b". "n" starts at 149, only 49 away, so it limits the column and
    // is left for a flow of its own.
    Case cases[] = {
        {"two columns", columns(), {u"abc", u"xyz"}},
        // A block more than five sizes to the right of the first does not
        // narrow its column: it continues the column, and so does the block
        // below both.
        {"a block more than five sizes away",
         {BlockAt(u'a', 0, 88, 100, 100, 1), BlockAt(u'f', 151, 88, 200, 100, 2), BlockAt(u'b', 0, 74, 140, 86, 3)},
         {u"afb"}},
        {"a block within five sizes narrows it",
         {BlockAt(u'a', 0, 88, 100, 100, 1), BlockAt(u'n', 149, 88, 200, 100, 2), BlockAt(u'b', 0, 74, 140, 86, 3)},
         {u"ab", u"n"}},
    };
    for (Case& c : cases) {
        TextLayout layout(0x100, 0, false);
        for (TRun* block : c.blocks) layout.m_blocks.push_back(block);
        std::unique_ptr<TextFlow> chain = TextLayout::ToFlows(layout);
        EXPECT_TRUE(layout.m_blocks.empty()) << c.what;
        EXPECT_EQ(FlowTexts(chain.get()), c.flows) << c.what;
    }
}

// A page of columns of blocks with jitter, varied sizes, some tall blocks,
// some zoned blocks and some gaps, identified by their first index.
std::unique_ptr<TextLayout> RandomColumns(unsigned seed) {
    std::mt19937 random(seed);
    // Takes the engine's output directly, without a distribution. The standard fixes that
    // sequence, so a seed gives the same page on every platform, and two calls with one seed give
    // equal pages.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto layout = std::make_unique<TextLayout>(0x100, 0, false);
    const int columns = 1 + pick(4);
    const int rows = 1 + pick(30);
    UInt64 index = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // A gap uses up no index, so the indices of the blocks present stay consecutive.
            if (pick(6) == 0) continue;
            std::unique_ptr<TRun> block;
            if (pick(12) == 0)
                block = std::make_unique<ZonedBlock>();
            else
                block = std::make_unique<TRun>(0);
            const double x = column * 120.0 + pick(21) - 10;
            const double top = 1000.0 - row * 14.0 + pick(9) - 4;
            // One block in about 25 is 60 high and reaches over more than four rows of 14. With
            // widths from 40 to 129 and columns 120 apart, neighbouring columns can overlap too.
            const double height = pick(25) == 0 ? 60.0 : 8.0 + pick(10);
            block->m_rect = Rect(x, top - height, x + 40 + pick(90), top);
            block->m_size = 4 + pick(12);
            block->m_first_index = block->m_last_index = index++;
            layout->m_blocks.push_back(block.release());
        }
    }
    return layout;
}

std::vector<std::vector<UInt64>> FlowIndices(const TextFlow* flow) {
    std::vector<std::vector<UInt64>> flows;
    for (; flow; flow = flow->m_next) {
        flows.emplace_back();
        for (const Block* block : flow->m_blocks) flows.back().push_back(block->m_first_index);
    }
    return flows;
}

TEST(TextEmitTest, GeometricOrderThroughItsIndexIsThePlainWalksOrder) {
    std::size_t flows = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        // Each call gets blocks of its own. As both pages come from one seed, the same index names
        // the same block in both.
        auto walked = RandomColumns(seed);
        auto indexed = RandomColumns(seed);
        const std::size_t blocks = walked->m_blocks.size();
        const auto expected = FlowIndices(GeometricFlows(*walked, false).get());
        const auto got = FlowIndices(GeometricFlows(*indexed, true).get());
        EXPECT_EQ(got, expected) << "seed " << seed;
        // Equal orders could still both lose or repeat a block; the total rules out a changed
        // number of blocks.
        std::size_t total = 0;
        for (const auto& flow : got) total += flow.size();
        EXPECT_EQ(total, blocks) << "seed " << seed;
        flows += expected.size();
    }
    EXPECT_GT(flows, 600u) << "the pages should make several flows each";
}

TEST(TextEmitTest, DegenerateGeometryIsWrittenAndOrderedWithoutFault) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        double x1, y1, x2, y2, size;
    };
    const Case cases[] = {
        {"NaN box", nan, 0, nan, 10, 10},  {"NaN size", 0, 0, 10, 10, nan},
        {"infinite box", -inf, -inf, inf, inf, 10}, {"huge box", -1e30, 0, 1e30, 1e30, 1e30},
        {"inverted box", 10, 10, 0, 0, -10},
    };
    for (const Case& c : cases) {
        // A line of a degenerate run between two good ones, a paragraph of
        // it, and a layout of such blocks in both orders.
        auto degenerate = [&] {
            auto run = MakeRun({u"dg"}, 0, 7);
            run->m_rect = Rect(c.x1, c.y1, c.x2, c.y2);
            run->m_quad = QuadOf(run->m_rect);
            run->m_size = c.size;
            // The glyph quads have to be spoiled as well, as the test for hidden glyphs looks at
            // them and not just at the run.
            for (GlyphRecord& glyph : run->m_frags.front().m_glyphs) glyph.m_quad = run->m_quad;
            return run;
        };
        std::vector<std::unique_ptr<TRun>> runs;
        runs.push_back(MakeRun({u"a"}, 0));
        runs.push_back(degenerate());
        runs.push_back(MakeRun({u"b"}, 40));
        // The run still holds a glyph but claims none, so a mean glyph width for it would divide
        // by zero.
        runs.back()->m_glyph_count = 0;
        auto line = MakeLine(std::move(runs));
        line->m_quad = QuadOf(Rect(c.x1, c.y1, c.x2, c.y2));
        FakeSelectionBoxes boxes;
        boxes.m_has_box = true;
        boxes.m_box = Rect(0, nan, 0, inf);
        GlyphContext context;
        context.m_selection_boxes = &boxes;
        auto figure = std::make_shared<Figure>();
        // The id is above the runs' element 7 and the box is the same degenerate one, so the
        // hidden-glyph test has to compare the bad numbers with each other.
        figure->m_id = 9;
        figure->m_rect.m_rect = Rect(c.x1, c.y1, c.x2, c.y2);
        context.m_figures.push_back(figure);
        auto chain = MakeChain({{line.release(), degenerate().release()}});
        ExtractedText out;
        out.Reset(0, 0);
        EmitFlows(chain.get(), out, context, true, nullptr);
        // The text itself is not compared, since hidden glyphs and breaks depend on the bad
        // numbers. What must hold is the store's shape: one offset and eight quad numbers per
        // character, and lines that can be walked to the end.
        EXPECT_EQ(out.m_char_offsets.size(), out.m_text.size()) << c.what;
        EXPECT_EQ(out.m_char_quads.size(), 8 * out.m_text.size()) << c.what;
        EXPECT_EQ(Lines(out).size(), out.LineCount()) << c.what;

        // Zero orders by content index and 0x100 by geometry. The two degenerate runs share index
        // 7, so the first order also meets a tie.
        for (const UInt32 flags : {0u, 0x100u}) {
            TextLayout layout(flags, 0, false);
            layout.m_blocks = {degenerate().release(), MakeRun({u"x"}, 0, 1).release(), degenerate().release(),
                               MakeRun({u"y"}, 50, 2).release()};
            std::size_t total = 0;
            for (const auto& flow : FlowIndices(TextLayout::ToFlows(layout).get())) total += flow.size();
            // An ordering that compares NaN can lose or repeat elements, so the number of blocks
            // is checked and not their order.
            EXPECT_EQ(total, 4u) << c.what << " flags " << flags;
        }
    }
}

}  // namespace emit_test
}  // namespace
}  // namespace kzr::PDF
