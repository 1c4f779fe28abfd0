// The table's working copy over a real table node: column widths from the
// node's settings, the table width against the available width, the
// column-width cache of measuring passes, and the decorations read from
// the node's borders and backgrounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/BorderTestHandlers.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/TableDocumentFixture.h"
#include "Layout/Tables/TableDrawing.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// The document's measuring core with the document's pools lent to it for
// the trial placements, and a context with room across and down.
struct LentMeasuringCore {
    // Members are set up in the order they are declared, not in the order of the code below:
    // `lent` takes the core's own pool pointer first, and the body then overwrites it. Moving that
    // assignment ahead of the saved copy would lose the pointer the destructor has to put back.
    explicit LentMeasuringCore(SimpleFlowDocument& document)
        : core(document.GetMeasuringContext()), pools(document.StandalonePools()), lent(core.m_pools), context(core) {
        core.Fonts();
        core.m_pools = &pools;
        // Lengths here are 40 to the point, so the room is 500 pt across and 2500 pt down. A test
        // that needs less changes this context, or a copy of it, before it places anything.
        context.m_available.m_extent[eRightDir] = 20000;
        context.m_available.m_extent[eDownDir] = 100000;
    }
    // The pools are swept while the core still points at them, and the old pointer goes back
    // afterwards. Working copies that a test declares after this object are destroyed before it,
    // so their destructors still run with the pools lent.
    ~LentMeasuringCore() {
        pools.Sweep();
        core.m_pools = lent;
    }
    // A reference to the document's own core: what a test changes in it stays changed in the
    // document after this object is gone, apart from the pool pointer.
    PaginationContextCore& core;
    PoolManagerSet& pools;
    PoolManagerSet* const lent;
    PaginationContext context;
};

// Working copies here run on a core that belongs to the fixture, not on the document's. That is
// enough for widths that come from settings, padding and borders; tests that lay text out build a
// LentMeasuringCore over the document instead.
class MutableTableWidthsTest : public TableDocumentFixture {
protected:
    // The context is built on m_core, so m_core has to stay declared before it. The 20000 across
    // are 500 pt, the figure the percentages and available widths below are worked out from.
    MutableTableWidthsTest() : m_context(m_core) { m_context.m_available.m_extent[eRightDir] = 20000; }

    // Returns a copy, so a result kept in a test does not follow later changes to the working
    // copy's shared record.
    std::vector<Int32> Widths(const MutableTable& working) const {
        const TableColumnWidths& widths = working.Shared()->m_column_widths;
        return std::vector<Int32>(widths.begin(), widths.end());
    }

    // A 100 × 20 pt float over the content area's width, then the text "ab".
    void AddFloatThenText(SimpleTableCell& cell) {
        // A failed ASSERT in a void helper leaves only the helper, not the test that called it.
        // Callers therefore look at HasFatalFailure() before they go on with the cell.
        SimpleFloatingBox* floating = cell.AddFloatingBox(ChildPosition::End());
        ASSERT_NE(floating, nullptr);
        floating->SetSpaceFillingMode(2);
        floating->SetHorizontalRange(ePageAreaContent);
        floating->SetVerticalRange(ePageAreaContent);
        SimpleBox* body = floating->AddBox(ChildPosition::End());
        // 100 pt are 4000 units, the least width the tests expect of a cell with this float; its
        // 20 pt of height are 800 units.
        body->SetWidth(100);
        body->SetHeight(20);
        cell.AddChild<SimpleParagraph>(ChildPosition::End())
            ->InsertTextRun("ab", m_document.StyleManager().NewTextStyle(), ChildPosition::End());
    }

    PaginationContextCore m_core;
    PaginationContext m_context;
    // One result box for the measuring calls of a test that only want a width back. Tests that
    // look at what a placement left in the box make their own.
    ResultBox m_box;
};

// Two cases: columns without widths share the table's preferred width evenly, and a merged cell
// that asks for more than its columns hold pushes the lack onto the last of them.
TEST_F(MutableTableWidthsTest, FixedWidthsComeFromTheNodesSettings) {
    SimpleTable& even = MakeTable(3, 1);
    // 300 pt are 12000 units; split over three columns without settings of their own, that is 4000
    // each.
    even.SetPreferredWidth(TableWidthSpec::ePoints, 300.0);
    MutableTable split(nullptr, m_context, even, nullptr);
    split.ComputeFixedColumnWidths(m_context, m_box, false);
    EXPECT_EQ(Widths(split), (std::vector<Int32>{4000, 4000, 4000}));
    EXPECT_EQ(split.ColumnWidthSum(), 12000);

    // A merged cell of 200 pt over columns of 50 and 60 pt widens the last.
    SimpleTable& spanned = MakeTable(2, 1);
    spanned.SetColumnWidth(0, TableWidthSpec::ePoints, 50.0);
    spanned.SetColumnWidth(1, TableWidthSpec::ePoints, 60.0);
    // The columns give 2000 + 2400 = 4400 units and the merged cell asks for 8000. The missing
    // 3600 all go to the last column, 2400 + 3600 = 6000, and the first keeps its 2000.
    spanned.MergeCellsSkipChecks(spanned.GetCell(0, 0), TableRange2D(0, 2, 0, 1), TableWidthSpec::ePoints, 200.0);
    MutableTable widened(nullptr, m_context, spanned, nullptr);
    widened.ComputeFixedColumnWidths(m_context, m_box, false);
    EXPECT_EQ(Widths(widened), (std::vector<Int32>{2000, 6000}));
}

TEST_F(MutableTableWidthsTest, TableWidthAgainstTheAvailableWidth) {
    // Percentages are taken of the 20000 units of room. The two huge values lie far beyond an
    // Int32, so they have to be limited while still floating point; a plain conversion first would
    // have no defined result. With eAuto the 100.0 beside it is ignored.
    const struct {
        const char* what;
        Int32 kind;
        double value;
        UInt32 flags;
        Int32 expected;
    } cases[] = {
        {"half of the room", TableWidthSpec::ePercent, 50.0, 0, 10000},
        {"the whole room when the context asks for it", TableWidthSpec::ePercent, 50.0, 0x800000, 20000},
        {"points", TableWidthSpec::ePoints, 100.0, 0, 4000},
        {"no setting", TableWidthSpec::eAuto, 100.0, 0, 0},
        {"a huge width is clamped", TableWidthSpec::ePoints, 1e12, 0, Limits::kMaxTableLength},
        {"a huge percentage is clamped", TableWidthSpec::ePercent, 1e300, 0, Limits::kMaxTableLength},
        {"a negative width is no width", TableWidthSpec::ePoints, -50.0, 0, 0},
    };
    for (const auto& c : cases) {
        SimpleTable& table = MakeTable(1, 1);
        table.SetPreferredWidth(c.kind, c.value);
        MutableTable working(nullptr, m_context, table, nullptr);
        // Set after the working copy exists: TableWidth() reads the flag from the context it is
        // given at the call, not from what the constructor saw.
        m_context.m_flags[1] = c.flags;
        EXPECT_EQ(working.TableWidth(m_context), c.expected) << c.what;
        // Cleared again so that the next case, and the available width after the loop, start
        // without it.
        m_context.m_flags[1] = 0;
    }
    // The available width is the room either side of the cursor.
    SimpleTable& table = MakeTable(1, 1);
    MutableTable working(nullptr, m_context, table, nullptr);
    // The sum is 500 + 20000 = 20500. A context whose cursor already stands inside the room
    // therefore still gives the table the whole of it.
    m_context.m_available.m_extent[eLeftDir] = 500;
    EXPECT_EQ(working.AvailableWidth(m_context), 20500);
}

// The cache is reached through the context, so one working copy can find widths that another one
// of the same node has stored. The order of the steps matters: each lookup depends on the entries
// and on the flag left by the lines before it.
TEST_F(MutableTableWidthsTest, MeasuringPassesShareWidthsThroughTheCache) {
    SimpleTable& table = MakeTable(2, 1);
    table.SetPreferredWidth(TableWidthSpec::ePoints, 100.0);
    SimpleTable& other = MakeTable(1, 1);
    other.SetPreferredWidth(TableWidthSpec::ePoints, 10.0);
    // This bit also decides what UpdateColumnWidthCache() does: with it set the widths are stored,
    // without it the table's entries are dropped.
    m_context.m_flags[0] = 0x400000;  // measuring

    MutableTable first(nullptr, m_context, table, nullptr);
    // A miss leaves the caller to compute the widths, and only the update after that makes them
    // available to other working copies.
    EXPECT_FALSE(first.LookUpCachedColumnWidths(m_context));
    first.ComputeFixedColumnWidths(m_context, m_box, false);
    first.UpdateColumnWidthCache(m_context);
    // A second table with an entry of its own, there to show later that dropping entries goes by
    // table and does not empty the whole cache.
    MutableTable other_working(nullptr, m_context, other, nullptr);
    other_working.ComputeFixedColumnWidths(m_context, m_box, false);
    other_working.UpdateColumnWidthCache(m_context);

    // Same table, room and state words: the widths without measuring.
    MutableTable again(nullptr, m_context, table, nullptr);
    // This working copy has computed nothing; its 2000 + 2000 can only be the 100 pt table's 4000
    // units, split by the first one and taken over from the cache.
    EXPECT_TRUE(again.LookUpCachedColumnWidths(m_context));
    EXPECT_EQ(Widths(again), (std::vector<Int32>{2000, 2000}));
    // Another room is another entry.
    m_context.m_available.m_extent[eRightDir] = 10000;
    MutableTable narrower(nullptr, m_context, table, nullptr);
    EXPECT_FALSE(narrower.LookUpCachedColumnWidths(m_context));
    // The room is part of what an entry is found by. It goes back to its first value so that the
    // miss further down can come only from the dropped entry and not from a different room.
    m_context.m_available.m_extent[eRightDir] = 20000;

    // A real placement drops the table's entries, not the other table's.
    m_context.m_flags[0] = 0;
    // The working copy holds valid widths at this point, yet they are not stored: the lookup by a
    // fresh copy just below misses.
    again.UpdateColumnWidthCache(m_context);
    m_context.m_flags[0] = 0x400000;
    MutableTable after(nullptr, m_context, table, nullptr);
    EXPECT_FALSE(after.LookUpCachedColumnWidths(m_context));
    MutableTable other_after(nullptr, m_context, other, nullptr);
    EXPECT_TRUE(other_after.LookUpCachedColumnWidths(m_context));
    // Widths known already count as found.
    EXPECT_TRUE(first.LookUpCachedColumnWidths(m_context));
}

// The cells are empty, so what is measured is the inset alone, and the expected widths can be
// worked out by hand without any font.
TEST_F(MutableTableWidthsTest, AutomaticWidthsCountTheCellsPaddingAndBorderShare) {
    SimpleTable& table = MakeTable(2, 1);
    table.SetAutoLayout(true);
    SimpleTableCell* cell = table.GetCell(0, 0);
    cell->SetInnerPadding(eLeftDir, 4.0);
    cell->SetInnerPadding(eRightDir, 6.0);
    SimpleBorder inside;
    // Thickness is given in length units, unlike the padding above, which is in points: 20 units
    // are 0.5 pt.
    inside.SetThickness(20);
    table.TableStyle().SetInsideBorder(1, inside);
    MutableTable working(nullptr, m_context, table, nullptr);
    // An empty first cell: 10 pt of padding and 1.5 of the 0.5 pt border
    // between cells (its first column is an outer one).
    EXPECT_EQ(working.MinCellContentWidth(*cell, true, false, m_context, m_box), 430);
    // The two flags say whether the cell touches the table's outer side at its start and at its
    // end. With both set, each side counts the whole border: (4 + 6) * 40 + 2 * 20 = 440. With
    // only the first set, the inner side counts half: 400 + 20 + 10 = 430.
    EXPECT_EQ(working.MaxCellContentWidth(*cell, true, true, m_context, m_box), 440);
    working.ComputeAutoColumnWidths(m_context, m_box);
    ASSERT_EQ(Widths(working).size(), 2u);
    // The column takes just what its cell needs. Without a preferred width the table is not
    // stretched over the 20000 units of room.
    EXPECT_EQ(Widths(working)[0], 430);
}

// Trial placements of real text need fonts and pools, hence the lent measuring core. Both measures
// use the same cell and the same side flags, so they differ by the text's wrapping and not by
// insets.
TEST_F(MutableTableWidthsTest, CellContentIsMeasuredNarrowestAndUnbroken) {
    SimpleTable& table = MakeTable(2, 1);
    SimpleTableCell* cell = table.GetCell(0, 0);
    const StyleHandle style = m_document.StyleManager().NewTextStyle();
    cell->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun("narrow words here", style, ChildPosition::End());
    cell->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun("and a second paragraph", style,
                                                                           ChildPosition::End());
    LentMeasuringCore measuring(m_document);
    PaginationContextCore& core = measuring.core;
    PaginationContext& context = measuring.context;
    // Copied by value: `core` is a reference, and comparing it with itself after the trials would
    // show nothing.
    const PaginationState before = core.m_pagination_state;
    MutableTable working(nullptr, context, table, nullptr);
    const Int32 narrowest = working.MinCellContentWidth(*cell, true, false, context, m_box);
    const Int32 unbroken = working.MaxCellContentWidth(*cell, true, false, context, m_box);
    EXPECT_GT(narrowest, 0);
    EXPECT_GT(unbroken, narrowest);
    // The trial leaves the pagination state as it was.
    EXPECT_EQ(core.m_pagination_state.m_counters[2], before.m_counters[2]);
}

// The unbroken measure is the longest paragraph laid out on one line,
// however long, and whatever the context's height.
TEST_F(MutableTableWidthsTest, UnbrokenIsTheLongestParagraphOnOneLine) {
    LentMeasuringCore measuring(m_document);
    const StyleHandle style = m_document.StyleManager().NewTextStyle();
    // Each call makes a new table and copies the context, so a height set for one measure does not
    // reach the next. Both side flags are false, and no padding is set.
    const auto unbroken = [&](const std::vector<std::string>& paragraphs, Int32 down = 100000) {
        PaginationContext context(measuring.context);
        context.m_available.m_extent[eDownDir] = down;
        SimpleTable& table = MakeTable(1, 1);
        SimpleTableCell* cell = table.GetCell(0, 0);
        for (const std::string& text : paragraphs)
            cell->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun(text, style, ChildPosition::End());
        MutableTable working(nullptr, context, table, nullptr);
        return working.MaxCellContentWidth(*cell, false, false, context, m_box);
    };
    std::string many_words;
    // Sixty words and a last one of another length. The lower bound 60 * one_word leaves out the
    // spaces and the last word, so it holds whatever width the face gives a space.
    for (int i = 0; i < 60; ++i) many_words += "word ";
    many_words += "paragraph";
    const Int32 word = unbroken({"paragraph"});
    const Int32 longest_line = unbroken({"and a second paragraph"});
    const Int32 one_word = unbroken({"word"});
    EXPECT_GT(word, 0);
    EXPECT_GT(longest_line, word);

    // The first case has equal bounds, which makes it an exact match with the longer paragraph
    // measured alone. The other two only need to show that nothing was wrapped or cut, so their
    // upper bound is the general limit on table lengths. The last has 2000 units of height, 50 pt.
    const struct {
        const char* what;
        std::vector<std::string> paragraphs;
        Int32 down;
        Int32 at_least;
        Int32 at_most;
    } cases[] = {
        {"the longest paragraph", {"narrow words here", "and a second paragraph"}, 100000, longest_line,
         longest_line},
        {"a line much longer than the room is not wrapped", {many_words}, 100000, 60 * one_word,
         Limits::kMaxTableLength},
        {"text beyond the context's height is measured too", {many_words, "and a second paragraph"}, 2000,
         60 * one_word, Limits::kMaxTableLength},
    };
    // The closure is called again for every case, so no case sees the paragraphs of another.
    for (const auto& c : cases) {
        const Int32 measured = unbroken(c.paragraphs, c.down);
        EXPECT_GE(measured, c.at_least) << c.what;
        EXPECT_LE(measured, c.at_most) << c.what;
    }
}

// Both measures of one cell of paragraphs (each a list of runs, no space
// between them), the table without spacing and the cell without padding.
struct CellMeasures {
    Int32 narrowest = 0;
    Int32 unbroken = 0;
};

// Holds the document's pools lent for its whole life, so the tests below can measure, build tables
// and place them with one object. Tables come from a function because making them is the fixture's
// business.
class CellTextMeasures {
public:
    using MakeTableFn = std::function<SimpleTable&(UInt32 columns, UInt32 rows)>;
    CellTextMeasures(MakeTableFn make_table, SimpleFlowDocument& document)
        : m_make_table(std::move(make_table)), m_measuring(document), m_style(document.StyleManager().NewTextStyle()) {
        // One fixed face and size for every text. Expected widths are themselves measured with
        // this object, and they can be compared for equality only while both sides use the same
        // style.
        m_style.TextStyle()->SetFontFace("Liberation Serif");
        m_style.TextStyle()->SetFontSize(10);
    }
    // Measures in a new one-cell table with no padding set and neither side flag, so the two
    // results are those of the text. The runs of a paragraph follow each other directly: {"para",
    // "graph"} reads as one word.
    CellMeasures Measure(const std::vector<std::vector<std::string>>& paragraphs, Int32 down = 100000) {
        PaginationContext context(m_measuring.context);
        context.m_available.m_extent[eDownDir] = down;
        SimpleTable& table = m_make_table(1, 1);
        SimpleTableCell* cell = table.GetCell(0, 0);
        for (const std::vector<std::string>& runs : paragraphs) {
            SimpleParagraph* paragraph = cell->AddChild<SimpleParagraph>(ChildPosition::End());
            for (const std::string& run : runs) paragraph->InsertTextRun(run, m_style, ChildPosition::End());
        }
        MutableTable working(nullptr, context, table, nullptr);
        ResultBox box;
        // A braced list is evaluated from left to right, so the narrow trial runs before the
        // unbroken one, both with the same working copy and box.
        return {working.MinCellContentWidth(*cell, false, false, context, box),
                working.MaxCellContentWidth(*cell, false, false, context, box)};
    }
    // The width of a text on a single line, used as the reference the narrowest widths are held
    // against.
    Int32 Line(const std::string& text) { return Measure({{text}}).unbroken; }
    // An automatic table of one row, a cell a text, with side padding.
    SimpleTable& AutoRow(const std::vector<std::string>& texts, double spacing, double padding) {
        // One column for each text. Spacing and padding are in points, and padding goes on both
        // sides of each cell, so it takes twice its value from a column.
        SimpleTable& table = m_make_table(static_cast<UInt32>(texts.size()), 1);
        table.SetAutoLayout(true);
        table.TableStyle().SetCellSpacing(spacing);
        for (UInt32 c = 0; c < texts.size(); ++c) {
            // GetCell() takes the column first and the row second, in the same order as the counts
            // given to MakeTable().
            SimpleTableCell* cell = table.GetCell(c, 0);
            cell->SetInnerPadding(eLeftDir, padding);
            cell->SetInnerPadding(eRightDir, padding);
            cell->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun(texts[c], m_style, ChildPosition::End());
        }
        return table;
    }
    LentMeasuringCore& Measuring() { return m_measuring; }

private:
    MakeTableFn m_make_table;
    LentMeasuringCore m_measuring;
    StyleHandle m_style;
};

// The narrowest a cell can be holds its widest word whole: no word is cut
// to the width of a letter, and the space after a word does not count.
TEST_F(MutableTableWidthsTest, NarrowestIsTheWidestWord) {
    CellTextMeasures cells([this](UInt32 c, UInt32 r) -> SimpleTable& { return MakeTable(c, r); }, m_document);
    const Int32 paragraph = cells.Line("paragraph");
    const Int32 widest_letter = std::max({cells.Line("a"), cells.Line("b"), cells.Line("c")});
    const Int32 long_word = cells.Line("Pneumonoultramicroscopic");
    const Int32 hebrew_word = cells.Line("\u05e9\u05dc\u05d5\u05dd");
    // A width of zero would make the comparisons that use it meaningless, so these are checked
    // before any case runs.
    ASSERT_GT(widest_letter, 0);
    ASSERT_GT(hebrew_word, 0);
    // The word has to be clearly wider than a letter, or a measure that breaks inside words could
    // pass for one that keeps them whole.
    ASSERT_GT(paragraph, 3 * widest_letter);
    // Sixty lines at the narrowest, far below a height of 50 pt.
    std::string many_words;
    // At the narrowest width each word stands on its own line. With the 2000 units (50 pt) of
    // height used below, "paragraph" comes long after the room has run out, and it must still set
    // the width.
    for (int i = 0; i < 60; ++i) many_words += "word ";

    const struct {
        const char* what;
        std::vector<std::vector<std::string>> paragraphs;
        Int32 down;
        Int32 narrowest;
    } cases[] = {
        {"one word", {{"paragraph"}}, 100000, paragraph},
        {"the widest word of any paragraph", {{"narrow words here"}, {"and a second paragraph"}}, 100000, paragraph},
        {"the space after a word is not counted", {{"a b c"}}, 100000, widest_letter},
        {"a word made of two runs", {{"para", "graph"}}, 100000, paragraph},
        {"a long word among short ones", {{"a Pneumonoultramicroscopic b"}}, 100000, long_word},
        {"text beyond the context's height", {{many_words}, {"a paragraph"}}, 2000, paragraph},
        {"right-to-left words", {{"\u05e9\u05dc\u05d5\u05dd \u05e9\u05dc\u05d5\u05dd"}}, 100000, hebrew_word},
    };
    for (const auto& c : cases) {
        const CellMeasures m = cells.Measure(c.paragraphs, c.down);
        // An exact match: one unit more would mean that a trailing space or an inset was counted,
        // one less that a word was cut.
        EXPECT_EQ(m.narrowest, c.narrowest) << c.what;
        EXPECT_GE(m.unbroken, m.narrowest) << c.what;
    }
}

// Ideographs break between any two: the narrowest is one of them.
TEST_F(MutableTableWidthsTest, NarrowestBreaksBetweenIdeographs) {
    CellTextMeasures cells([this](UInt32 c, UInt32 r) -> SimpleTable& { return MakeTable(c, r); }, m_document);
    // Zero stands for having no glyph to measure, and the test is then skipped rather than failed,
    // as it depends on the fonts of the machine.
    const Int32 ideograph = cells.Line("\u6f22");
    if (ideograph == 0) KZR_SKIP_MISSING("a face for ideographs (fonts-wqy-microhei)");
    // Four ideographs without a space between them. Were they held together as a word, the result
    // would be about four times the width of one.
    EXPECT_EQ(cells.Measure({{"\u6f22\u5b57\u6f22\u5b57"}}).narrowest, ideograph);
}

// At the narrowest room the automatic widths allow, every column still holds
// its widest word beside the cell spacing the row takes off (a whole spacing
// on the table's outer sides, half of it between cells) and the padding.
TEST_F(MutableTableWidthsTest, AutomaticWidthsLeaveEachColumnItsWidestWord) {
    CellTextMeasures cells([this](UInt32 c, UInt32 r) -> SimpleTable& { return MakeTable(c, r); }, m_document);
    const std::vector<std::string> texts = {"Pneumonoultramicroscopic",
                                            "a sentence of short words that wraps in its column", "tiny cell"};
    // The widest word of each text, in column order. The widths are checked against these after
    // spacing and padding have been taken off.
    const Int32 words[3] = {cells.Line("Pneumonoultramicroscopic"), cells.Line("sentence"), cells.Line("tiny")};
    constexpr double kSpacing = 4.0;
    constexpr double kPadding = 3.0;
    const Int32 s = PointsToLength(kSpacing);
    // With s = 160 units the insets are 240, 160 and 240. The outer columns carry one whole
    // spacing and one half (160 + 80), the middle one two halves.
    const Int32 insets[3] = {s + s / 2, s, s / 2 + s};

    SimpleTable& table = cells.AutoRow(texts, kSpacing, kPadding);
    PaginationContext context(cells.Measuring().context);
    Int64 narrowest = 0;
    {
        MutableTable working(nullptr, context, table, nullptr);
        // The flags follow the column's place: only the first cell touches the table's start and
        // only the last one its end. Passing the same flags for all three would give a sum that
        // does not match the table.
        for (UInt32 c = 0; c < 3; ++c)
            narrowest += working.MinCellContentWidth(*table.GetCell(c, 0), c == 0, c == 2, context, m_box);
    }
    // Just the room for the narrowest columns.
    context.m_available.m_extent[eRightDir] = static_cast<Int32>(narrowest);
    MutableTable working(nullptr, context, table, nullptr);
    working.ComputeAutoColumnWidths(context, m_box);
    const std::vector<Int32> widths = Widths(working);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_LE(working.ColumnWidthSum(), narrowest);
    // What remains of a column after its insets and 2 * 120 units of padding is the room its text
    // gets.
    for (UInt32 c = 0; c < 3; ++c)
        EXPECT_GE(widths[c] - insets[c] - 2 * PointsToLength(kPadding), words[c]) << "column " << c << ": " << texts[c];
}

// The automatic widths of a one-row table beside weasyprint's on the same
// HTML (Liberation Serif 10 pt, padding, separated cells with and without
// spacing, a 300 pt wide body): the content of each cell starts within 1 pt
// of the peer's, so the long word keeps its whole width and the others share
// what is left alike.
TEST_F(MutableTableWidthsTest, AutomaticWidthsAsAnHtmlRenderersOnTheSameTable) {
    for (const char* tool : {"weasyprint", "pdftotext", "fc-match"}) KZR_REQUIRE_TOOL(tool);
    const support::CommandResult font =
        support::RunCommand({"fc-match", "Liberation Serif:style=Regular", "--format=%{file}"});
    // fc-match answers with the nearest face it has when the one asked for is not installed, and
    // its status is still 0. The file name is what tells whether both sides measure with the same
    // font.
    if (font.status != 0 || font.output.find("LiberationSerif-Regular") == std::string::npos)
        KZR_SKIP_MISSING("fonts-liberation2");
    const std::vector<std::string> texts = {"Pneumonoultramicroscopic",
                                            "Sentence of short words that wraps in its column when the room runs out",
                                            "Another cell"};
    // In points. The page written to the HTML is 300 + 2 * 50 = 400 pt wide, which leaves the body
    // exactly the room given to our table.
    constexpr double kMargin = 50, kRoom = 300, kPadding = 3;
    CellTextMeasures cells([this](UInt32 c, UInt32 r) -> SimpleTable& { return MakeTable(c, r); }, m_document);
    const support::ScratchDir dir("kzr-table-widths");
    // Takes the left edge of a word's box as the first group and its text as the second, from the
    // lines pdftotext prints with -bbox.
    const std::regex word(R"re(<word xMin="([-0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (const double spacing : {0.0, 4.0}) {
        std::ostringstream html;
        html << "<html><head><style>@page { size: " << kRoom + 2 * kMargin << "pt 400pt; margin: " << kMargin
             << "pt } body { margin: 0; font-family: 'Liberation Serif'; font-size: 10pt } table { border-collapse: "
                "separate; border-spacing: "
             << spacing << "pt } td { padding: 0 " << kPadding << "pt; vertical-align: top; border: none }"
             << "</style></head><body><table><tr>";
        for (const std::string& text : texts) html << "<td>" << text << "</td>";
        html << "</tr></table></body></html>\n";
        const std::string input = dir.Write("table.html", html.str());
        const support::CommandResult render =
            support::RunCommand({"weasyprint", input, dir.File("table.pdf")}, support::ErrorOutput::e_discard);
        ASSERT_EQ(render.status, 0) << render.output;
        const support::CommandResult boxes = support::RunCommand({"pdftotext", "-bbox", dir.File("table.pdf"), "-"});
        ASSERT_EQ(boxes.status, 0) << boxes.output;
        // Where the first word of each cell starts on the peer's page.
        std::map<std::string, double> starts;
        // Taking the margin off makes the positions relative to the body's left edge, where our
        // table starts too. emplace() keeps the first box of a word that occurs more than once.
        for (auto it = std::sregex_iterator(boxes.output.begin(), boxes.output.end(), word); it != std::sregex_iterator();
             ++it)
            starts.emplace((*it)[2], std::stod((*it)[1]) - kMargin);

        SimpleTable& table = cells.AutoRow(texts, spacing, kPadding);
        PaginationContext context(cells.Measuring().context);
        context.m_available.m_extent[eRightDir] = PointsToLength(kRoom);
        MutableTable working(nullptr, context, table, nullptr);
        working.ComputeAutoColumnWidths(context, m_box);
        const std::vector<Int32> widths = Widths(working);
        ASSERT_EQ(widths.size(), 3u);
        const Int32 s = PointsToLength(spacing);
        Int64 left = 0;
        for (UInt32 c = 0; c < 3; ++c) {
            const std::string first = texts[c].substr(0, texts[c].find(' '));
            // Stops here when the word is not found whole: starts[first] would otherwise add a
            // zero for it and compare against that.
            ASSERT_EQ(starts.count(first), 1u) << "the peer cut or lost " << first;
            // The text starts after the column's spacing and its padding. For a spacing of 4 pt, s
            // is 160: the first column starts its text at 160 + 120 = 280 units, 7 pt, while a
            // later one adds 80 + 120 to the widths before it, because half of the spacing belongs
            // to the column on its left.
            const Int64 ours = left + (c == 0 ? s / 2 * 2 : s / 2) + PointsToLength(kPadding);
            EXPECT_NEAR(double(ours) / 40.0, starts[first], 1.0) << "column " << c << ", spacing " << spacing;
            left += widths[c];
        }
        // The long text could use more than the room, so the columns together have to fill it
        // exactly: 12000 units.
        EXPECT_EQ(left, PointsToLength(kRoom)) << "spacing " << spacing;
    }
}

// In layout mode 1 a cell's float is measured inside the cell: it widens
// the cell but never reaches the page's floats.
TEST_F(MutableTableWidthsTest, AModeOneCellsFloatIsMeasuredWithoutThePagesFloats) {
    // Layout mode 1 is begun before the core is lent and the cell gets its float, so everything
    // that follows runs in that mode.
    m_document.BeginLayoutMode1();
    LentMeasuringCore measuring(m_document);
    PaginationContextCore& core = measuring.core;
    PaginationContext& context = measuring.context;
    SimpleTable& table = MakeTable(1, 1);
    SimpleTableCell* cell = table.GetCell(0, 0);
    AddFloatThenText(*cell);
    if (HasFatalFailure()) return;

    // The manager the core has before measuring, with its counts. They are taken here because the
    // comparison afterwards is against this same object.
    const FloatManager& page_floats = core.Floats();
    const UInt32 registered = page_floats.RegistrationCount();
    const size_t stored = page_floats.StoredFloats().size();
    MutableTable working(nullptr, context, table, nullptr);
    // 4000 units are the float's 100 pt. The text "ab" is narrower, so a lower result would mean
    // that the float was left out of the measure.
    EXPECT_GE(working.MinCellContentWidth(*cell, false, false, context, m_box), 4000);
    EXPECT_GE(working.MaxCellContentWidth(*cell, false, false, context, m_box), 4000);
    // Compares addresses: a manager put in place for the trial and not taken out again would show
    // here, even if its counts happened to agree.
    EXPECT_EQ(&core.Floats(), &page_floats);
    EXPECT_EQ(page_floats.RegistrationCount(), registered);
    EXPECT_EQ(page_floats.StoredFloats().size(), stored);
    EXPECT_EQ(page_floats.PendingFloat(), nullptr);
}

// Within one placement, a cell whose text never fits in the measure's room
// (here below its float) must leave the placements of that attempt to the
// other cells: the measure ends once a trial gives the same rest back
// having placed nothing.
TEST_F(MutableTableWidthsTest, ACellThatNeverFitsTheMeasuresRoomLeavesTheOthersTheirWidth) {
    m_document.BeginLayoutMode1();
    LentMeasuringCore measuring(m_document);
    PaginationContext& context = measuring.context;
    // 400 units of height, half of the float's 800, so in the first cell nothing is left for the
    // text after the float.
    context.m_available.m_extent[eDownDir] = PointsToLength(10);
    context.m_flags[0] |= 0x400000;  // measuring
    SimpleTable& table = MakeTable(2, 1);
    table.SetAutoLayout(true);
    SimpleTableCell* stuck = table.GetCell(0, 0);
    AddFloatThenText(*stuck);
    if (HasFatalFailure()) return;
    // Small enough for a line of it to fit.
    StyleHandle small = m_document.StyleManager().NewTextStyle();
    // A line of 5 pt text fits in the 10 pt of height. The second cell can therefore be measured
    // normally, and a width too small for its word has to come from the first cell.
    small.TextStyle()->SetFontSize(5);
    SimpleTableCell* fits = table.GetCell(1, 0);
    fits->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun("Pneumonoultramicroscopic", small, ChildPosition::End());

    MutableTable working(nullptr, context, table, nullptr);
    NullContentStream discard;
    // What is drawn is of no interest, so it goes to a stream that discards it. The box is
    // declared last and so destroyed first, while the streams it was set up with still exist.
    PromiseStream stream(&discard, &context);
    ResultBox box;
    box.InitRoot(stream, &discard);
    // The widths are computed on the way through a whole placement of the table, not by a direct
    // call as in the tests above; only there do the cells share one attempt's placements.
    PlaceOrSkip(working, context, box);
    EXPECT_FALSE(box.Has(ResultBox::PaginationError));
    const std::vector<Int32> widths = Widths(working);
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_GE(widths[0], 4000) << "the float's width";
    // The placement's content is finished and released before the same box serves for the single
    // measure that follows.
    box.FinalizeContent(false);
    box.ReleaseContent();
    // Measured alone and with the flags of a last column, this is the least width the cell needs.
    // The column found beside the stuck cell must not be smaller.
    const Int32 word = working.MinCellContentWidth(*fits, false, true, context, box);
    EXPECT_GT(word, 0);
    EXPECT_GE(widths[1], word);
    m_document.EndLayoutMode1();
}

// The padding functions depend on layout mode 1, the version option and the nesting depth. All
// three are read at the call, so one working copy serves every case.
TEST_F(MutableTableWidthsTest, OlderModeOneDocumentsCountTheOuterCellPadding) {
    SimpleTable& table = MakeTable(2, 1);
    table.GetCell(0, 0)->SetInnerPadding(eLeftDir, 5.0);
    table.GetCell(1, 0)->SetInnerPadding(eRightDir, 2.5);
    // 20 pt are 800 units. The counted left padding is taken off that: 800 - 200 = 600 for the
    // outermost table at version 14, and the full 800 in the other two cases.
    table.TableStyle().SetIndent(20.0);
    m_document.BeginLayoutMode1();
    m_document.SetOptionFloat(14.0f);
    PaginationContextCore& core = m_document.GetMeasuringContext();
    PaginationContext context(core);
    context.m_available.m_extent[eRightDir] = 20000;
    MutableTable working(nullptr, context, table, nullptr);

    const struct {
        const char* what;
        Int32 nesting;
        float version;
        Int32 left;
        Int32 right;
    } cases[] = {
        {"the outermost table", 1, 14.0f, 200, 100},
        {"a nested table", 2, 14.0f, 0, 0},
        {"layout version 15", 1, 15.0f, 0, 0},
    };
    for (const auto& c : cases) {
        // No placement is running that would keep the depth, so the test sets it by hand: 1 stands
        // for the outermost table.
        core.m_table_nesting = c.nesting;
        m_document.SetOptionFloat(c.version);
        EXPECT_EQ(working.OuterLeftCellPadding(context), c.left) << c.what;
        EXPECT_EQ(working.OuterRightCellPadding(context), c.right) << c.what;
        EXPECT_EQ(working.TableIndent(context), 800 - c.left) << c.what;
    }
    core.m_table_nesting = 1;
    m_document.SetOptionFloat(14.0f);
    // The padding counted on the two outer sides is added to the room: 20000 + 200 + 100.
    EXPECT_EQ(working.AvailableWidth(context), 20300);
    // From version 15 the outer borders' halves come off the room instead.
    SimpleBorder side;
    // A double border takes three times its thickness, two lines and the gap between them: 3 * 40
    // = 120. Half of that on the left and half on the right come to the 120 units taken off below.
    side.SetThickness(40).SetStyle(eBorderDouble);
    table.DefaultRowStyle().SetOuterBorder(eBorderLeft, side);
    table.DefaultRowStyle().SetOuterBorder(eBorderRight, side);
    m_document.SetOptionFloat(15.0f);
    EXPECT_EQ(working.AvailableWidth(context), 20000 - 120);
    core.m_table_nesting = 0;
    m_document.EndLayoutMode1();
    EXPECT_EQ(working.OuterLeftCellPadding(context), 0);
}

// The paragraph's working copy comes from the pools, so the document's own are lent to its core by
// hand for the length of this test.
TEST_F(MutableTableWidthsTest, ATableAfterAKeepWithNextParagraphRemembersIt) {
    PaginationContextCore& core = m_document.GetMeasuringContext();
    PoolManagerSet* const lent = core.m_pools;
    core.m_pools = &m_document.StandalonePools();
    PaginationContext context(core);
    SimpleTable& table = MakeTable(1, 1);
    for (const bool keep : {true, false}) {
        SimpleParagraph* paragraph = m_document.CurrentSection().AddChild<SimpleParagraph>(ChildPosition::End());
        paragraph->GetStyleHandle() = m_document.StyleManager().NewParagraphStyle();
        paragraph->GetStyleHandle().ParagraphStyle()->SetKeepWithNext(keep);
        iMutableElement* before = paragraph->AsMutable(nullptr, context);
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(before->GetTypeId(), MutableParagraph::kTypeId);
        {
            // The element before the table is handed to the constructor, which notes in the shared
            // record whether it asks to be kept with what follows.
            MutableTable after(nullptr, context, table, before);
            EXPECT_EQ(after.Shared()->m_follows_paragraph, keep ? 1 : 0);
            // The table lives on the stack and ends with this block. Clearing the paragraph's
            // sibling first leaves no link to it; the cast gives the null pointer the type that
            // selects the function.
            before->SetSibling(static_cast<iConstElement*>(nullptr));
        }
    }
    MutableTable alone(nullptr, context, table, nullptr);
    EXPECT_EQ(alone.Shared()->m_follows_paragraph, 0);
    // Swept while the core still has these pools, as the last step before its own pointer is put
    // back.
    m_document.StandalonePools().Sweep();
    core.m_pools = lent;
}

// The source is constructed directly, not through MutableTable::Make(), so it has no current row,
// and the shared record can be filled with values that no layout would have to produce.
TEST_F(MutableTableWidthsTest, ClonesCopyTheSharedRecordIntoOneOfTheirOwn) {
    PoolManagerSet pools;
    // Clone() gets its memory through the context's core, so the pools have to be in place before
    // it is called.
    m_core.m_pools = &pools;
    SimpleTable& table = MakeTable(2, 1);
    MutableObjectPool& pool = pools.FindFreePool<MutableTable>();
    // Built in memory taken from the pool, with the pool passed along. Such an object ends through
    // DestroySelf(); a delete would hand memory to the heap that did not come from it.
    auto* source = ::new (static_cast<void*>(pool.Allocate())) MutableTable(&pool, m_context, table, nullptr);
    SharedTableContext& shared = *source->Shared();
    shared.m_column_widths.PushBack(1000);
    shared.m_column_widths.PushBack(2000);
    shared.m_total_width = 3000;
    shared.m_indent = 40;
    // The last of the three values is the record's m_x_offset, the one checked in the copy.
    shared.m_row_records.PushBack(TableRowRecord{0, 500, 7});
    shared.m_header_records = 1;
    shared.m_follows_paragraph = 1;

    iMutableElement* made = source->Clone(m_context, nullptr);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetTypeId(), MutableTable::kTypeId);
    auto* clone = static_cast<MutableTable*>(made);
    ASSERT_NE(clone->Shared(), source->Shared());
    const SharedTableContext& copy = *clone->Shared();
    EXPECT_EQ(std::vector<Int32>(copy.m_column_widths.begin(), copy.m_column_widths.end()),
              (std::vector<Int32>{1000, 2000}));
    EXPECT_EQ(copy.m_total_width, 3000);
    EXPECT_EQ(copy.m_indent, 40);
    ASSERT_EQ(copy.m_row_records.size(), 1u);
    EXPECT_EQ(copy.m_row_records[0].m_x_offset, 7);
    EXPECT_EQ(copy.m_header_records, 1u);
    EXPECT_EQ(copy.m_follows_paragraph, 1);
    EXPECT_EQ(&clone->Table(), &table);
    EXPECT_EQ(clone->StackingDirection(), source->StackingDirection());
    // The clone goes on alone: the source keeps its widths.
    clone->Shared()->m_column_widths[0] = 5;
    EXPECT_EQ(shared.m_column_widths[0], 1000);
    EXPECT_EQ(clone->ValidCurrentRow(), nullptr);
    // Both tables are destroyed while the pool they came from still exists; `pools` is local to
    // this test.
    clone->DestroySelf();
    source->DestroySelf();
    // The core is a member of the fixture and outlives the local pools, so the pointer to them
    // must not stay in it.
    m_core.m_pools = nullptr;
}

// The lines a placement of a table draws into one area, from the area's
// top left, and where it goes on.
struct PlacedArea {
    // Keyed by baseline, so walking the map goes down the area. Text of cells side by side on the
    // same baseline falls into one entry.
    std::map<Int64, RecordedLine> lines;
    BoxExtent extent;
    UInt32 flags = 0;
    iConstElement* next = nullptr;
    // The table itself when it has more to place in a next area, null when it is finished.
    iMutableElement* overstack = nullptr;
};

// Places the table into a box and stream of its own and copies out what the tests compare. Called
// again on the same table, it goes on where the last call stopped, since the progress is kept in
// the working copy.
PlacedArea PlaceTableInto(MutableTable& table, PaginationContext& context) {
    PageTextRecorder recorder;
    PromiseStream stream{&recorder, nullptr};
    PlacedArea area;
    {
        ResultBox box;
        box.InitRoot(stream, &recorder);
        table.PlaceContent(context, box);
        // Extent, flags and links are read straight after the placement, before the box finishes
        // and gives up its content.
        area.extent = box.BlockExtent();
        area.flags = box.m_flags;
        area.next = box.m_next;
        area.overstack = box.m_overstack;
        box.SetPreMove();
        box.FinalizeContent(false);
        box.ReleaseContent();
    }
    // The recorder is read only after the box has been finalized and is gone. If nothing was drawn
    // there is no page, and the lines stay empty.
    if (!recorder.m_pages.empty()) area.lines = recorder.m_pages[0].lines;
    return area;
}

std::vector<std::string> LineTexts(const PlacedArea& area) {
    std::vector<std::string> out;
    for (const auto& [baseline, line] : area.lines) out.push_back(line.text);
    return out;
}

// A table made for its first row, placed into an area its second row does
// not fit in, and cloned where it goes on: the clone keeps the widths and
// the row it is in, on its own records, and lays out the rest as the
// original does.
TEST_F(MutableTableWidthsTest, ACloneAfterAPartlyPlacedRowPlacesTheRestAsTheOriginal) {
    LentMeasuringCore measuring(m_document);
    const StyleHandle style = SerifStyle(m_document, 10);
    std::string long_text;
    // The trailing space is part of each word looked for later: "line1 " is not found inside
    // "line10 ".
    for (int i = 0; i < 30; ++i) long_text += "line" + std::to_string(i) + " ";
    SimpleTable& table = MakeTable(2, 3);
    for (UInt32 c = 0; c < 2; ++c) table.SetColumnWidth(c, TableWidthSpec::ePoints, 60.0);
    const std::string texts[3][2] = {{"first", "row"}, {long_text, "beside"}, {"last", "row"}};
    for (UInt32 r = 0; r < 3; ++r)
        for (UInt32 c = 0; c < 2; ++c)
            table.GetCell(c, r)->AddChild<SimpleParagraph>(ChildPosition::End())
                ->InsertTextRun(texts[r][c], style, ChildPosition::End());

    PaginationContext context(measuring.context);
    // 300 pt across, and 60 pt down in 10 pt type: enough for the first row and the beginning of
    // the long cell, not for all of it.
    context.m_available.m_extent[eRightDir] = 12000;
    context.m_available.m_extent[eDownDir] = 2400;
    // Make() also prepares the first row, but measures nothing yet: the column widths stay empty
    // until the first placement.
    MutableTable* original = MutableTable::Make(context, nullptr, table);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(original->ValidCurrentRow(), nullptr);
    EXPECT_EQ(original->ValidCurrentRow()->CurrentRowIndex(), 0u);
    EXPECT_TRUE(original->Shared()->m_column_widths.empty());
    EXPECT_EQ(original->NextElement(), table.iContentElement::Next());

    const PlacedArea first = PlaceTableInto(*original, context);
    // The table names itself as what has to go on. Its current row is now the broken one, index 1,
    // and keeps the place its cells have reached.
    ASSERT_EQ(first.overstack, original) << "the table goes on in the next area";
    MutableTableRow* row = original->ValidCurrentRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->CurrentRowIndex(), 1u);
    const std::vector<std::string> first_lines = LineTexts(first);
    ASSERT_FALSE(first_lines.empty());
    EXPECT_NE(first_lines.front().find("first"), std::string::npos);

    // The clone is taken between the two placements. Once the original had gone on, there would be
    // no partly placed row left to copy.
    iMutableElement* made = CloneMutablePart(original, context);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetTypeId(), MutableTable::kTypeId);
    auto* clone = static_cast<MutableTable*>(made);
    EXPECT_NE(clone->Shared(), original->Shared());
    EXPECT_EQ(std::vector<Int32>(clone->Shared()->m_column_widths.begin(), clone->Shared()->m_column_widths.end()),
              (std::vector<Int32>{2400, 2400}));
    ASSERT_NE(clone->ValidCurrentRow(), nullptr);
    EXPECT_NE(clone->ValidCurrentRow(), row);
    EXPECT_EQ(clone->ValidCurrentRow()->CurrentRowIndex(), 1u);
    // The row was cloned along with the table and has to point at the clone's record. One still
    // tied to the original's would mix the progress of the two.
    EXPECT_EQ(clone->ValidCurrentRow()->Shared(), clone->Shared());

    // 1000 pt of height, so that everything left fits into one area and a single placement
    // finishes each table.
    context.m_available.m_extent[eDownDir] = 40000;
    const PlacedArea rest = PlaceTableInto(*original, context);
    const PlacedArea again = PlaceTableInto(*clone, context);
    const std::vector<std::string> rest_lines = LineTexts(rest);
    ASSERT_FALSE(rest_lines.empty());
    EXPECT_EQ(rest.overstack, nullptr);
    EXPECT_NE(rest_lines.back().find("last"), std::string::npos);
    for (const std::string& line : rest_lines) EXPECT_EQ(line.find("first"), std::string::npos) << line;
    // Every line of the long cell once, over the two areas.
    std::string all;
    // The space added after each line closes its last word, which the search below expects to end
    // in one.
    for (const std::string& line : first_lines) all += line + " ";
    for (const std::string& line : rest_lines) all += line + " ";
    // The long cell began in the first area and ends in the second.
    std::string first_all;
    for (const std::string& line : first_lines) first_all += line + " ";
    EXPECT_NE(first_all.find("line0 "), std::string::npos) << first_all;
    EXPECT_EQ(first_all.find("line29 "), std::string::npos) << first_all;
    for (int i = 0; i < 30; ++i) {
        const std::string word = "line" + std::to_string(i) + " ";
        // Equal first and last positions mean at most one occurrence, which also holds when the
        // word is missing altogether; the next check rules that out.
        EXPECT_EQ(all.find(word), all.rfind(word)) << word;
        EXPECT_NE(all.find(word), std::string::npos) << word;
    }

    EXPECT_EQ(LineTexts(again), rest_lines);
    // The loop below walks both maps but tests only the end of one, so the sizes must agree first.
    ASSERT_EQ(again.lines.size(), rest.lines.size());
    for (auto a = again.lines.begin(), b = rest.lines.begin(); a != again.lines.end(); ++a, ++b) {
        EXPECT_EQ(a->first, b->first) << b->second.text;
        EXPECT_EQ(a->second.x, b->second.x) << b->second.text;
    }
    // The direction is turned into an int for the message, since a UInt8 would be printed as a
    // character.
    for (UInt8 d = 0; d < 4; ++d) EXPECT_EQ(again.extent.m_extent[d], rest.extent.m_extent[d]) << int(d);
    EXPECT_EQ(again.flags, rest.flags);
    EXPECT_EQ(again.next, rest.next);
}

TEST_F(MutableTableWidthsTest, DecorationsReadTheNodesBordersAndBackgrounds) {
    SimpleTable& table = MakeTable(2, 1);
    SimpleBorder outer;
    outer.SetThickness(40).SetColor(0xFF000000);
    // Without a style of its own a row takes the default row style.
    for (UInt8 side = 0; side < 4; ++side) table.DefaultRowStyle().SetOuterBorder(side, outer);
    SimpleBorder inside;
    inside.SetThickness(20).SetColor(0xFF0000FF);
    table.DefaultRowStyle().SetInsideBorder(1, inside);
    table.GetCell(0, 0)->BoxBorder().SetBackground(0xFFFF0000);

    TableDecorationLayout layout;
    // The geometry is given by hand, two columns and one band 1000 high, so the drawing is tested
    // without placing the table first.
    layout.m_column_widths = {2000, 3000};
    layout.m_bands = {{0, 1000, 0}};
    border_test::CallRecorder out;
    // The source is a temporary that lives until the end of this statement, long enough for the
    // drawing. One recorder takes both outputs, so all calls end up in one text.
    DrawTableDecorations(*MakeTableDecorationSource(table), layout, 0, out, out);
    const std::string text = out.Text();
    // The red background covers just its own cell: the first column's 2000 units by the band's
    // 1000.
    EXPECT_NE(text.find("SetFillColor(FFFF0000) Rect(0,0,2000,1000)"), std::string::npos) << text;
    // The inner vertical line in the inside border's colour and width.
    EXPECT_NE(text.find("SetStrokeColor(FF0000FF) SetLineWidth(20)"), std::string::npos) << text;
    EXPECT_NE(text.find("SetStrokeColor(FF000000) SetLineWidth(40)"), std::string::npos) << text;
}

}  // namespace
}  // namespace kzr::Layout
