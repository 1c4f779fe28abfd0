// Table rows beside a float of the page under the old table rules of
// layout mode 1, through the whole pagination: a row moves right into a
// free interval wide enough for the table, or down below the float, or on
// to the next page when it no longer fits below it.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

constexpr UInt32 kCellBackground = 0xFFFF0000u;

// Counts the row tags recorded, by tag text.
class RowTagRecorder : public PageTextRecorder {
public:
    void BeginTag(const StringRef& tag) override {
        const std::string text(tag.data(), tag.size());
        if (text.rfind("<<TR::", 0) == 0) ++m_row_tags[text];
        PageTextRecorder::BeginTag(tag);
    }
    std::map<std::string, int> m_row_tags;
};

// A 300 x 300 pt page with 20 pt margins in layout mode 1; a float of the
// content area (left or right, top, middle or bottom) and a table of 80 pt columns whose
// cells say "rRcC" and whose first column has a background.
struct RowsBesideFloat {
    UInt32 columns = 3;
    UInt32 rows = 2;
    double float_width = 100;
    double float_height = 60;
    UInt8 float_side = eContentAlignmentBegin;
    UInt8 float_vertical = eContentAlignmentBegin;
    double spacing = 0;
    // Column 2 of this row and the next one merged (none: 0xFFFFFFFF).
    UInt32 merged_row = 0xFFFFFFFFu;
    // Rows kept with the next one.
    std::vector<UInt32> keep_with_next;
    // A line of text before the table: rows are kept together only when the
    // table does not start the area.
    bool paragraph_first = false;
};

bool Paginate(const RowsBesideFloat& setup, PageTextRecorder& recorder) {
    SimpleFlowDocument document;
    document.BeginLayoutMode1();
    SetUpPage(document, 300, 300, 20);
    StyleHandle style = SerifStyle(document, 10);
    if (setup.float_width > 0) {
        SimpleFloatingBox* box =
            AddContentAreaFloat(document.CurrentSection(), setup.float_side, setup.float_width, setup.float_height);
        if (box == nullptr) return false;
        box->SetVerticalAlignment(setup.float_vertical);
    }
    if (setup.paragraph_first) document.AddParagraph().InsertTextRun("first", style, ChildPosition::End());
    auto* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    if (table == nullptr) return false;
    table->TableStyle().SetCellSpacing(setup.spacing);
    for (UInt32 r = 0; r < setup.rows; ++r) {
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        if (row == nullptr) return false;
        for (UInt32 kept : setup.keep_with_next)
            if (kept == r) row->SetRowFlag(4);
        for (UInt32 c = 0; c < setup.columns; ++c) {
            SimpleTableCell* cell = row->AddChild<SimpleTableCell>(ChildPosition::End(), *table);
            if (cell == nullptr) return false;
            table->PlaceSingleCell(r, c, *cell, TableWidthSpec{TableWidthSpec::ePoints, 80});
            if (c == 0) cell->BoxBorder().SetBackground(kCellBackground);
            const std::string text = "r" + std::to_string(r) + "c" + std::to_string(c);
            cell->AddParagraph(style, ChildPosition::End())->InsertTextRun(text, style, ChildPosition::End());
        }
    }
    for (UInt32 c = 0; c < setup.columns; ++c) table->SetColumnWidth(c, TableWidthSpec::ePoints, 80);
    if (UInt64{setup.merged_row} + 1 < setup.rows && setup.columns > 2)
        table->MergeCellsSkipChecks(table->GetCell(2, setup.merged_row), TableRange2D(2, 1, setup.merged_row, 2), 0, 0.0);
    return PaginateWithBuiltInFonts(document, recorder, 5);
}

// Where a cell's text was drawn: page (from 0), its line's left x and
// baseline; page -1 when nowhere. Cells of one row share a baseline, so
// the line's x is that of its first cell.
struct Found {
    int page = -1;
    Int64 x = 0;
    Int64 baseline = 0;
    int count = 0;
};

Found FindText(const PageTextRecorder& recorder, const std::string& text) {
    Found out;
    for (size_t p = 0; p < recorder.m_pages.size(); ++p)
        for (const auto& [baseline, line] : recorder.m_pages[p].lines)
            for (size_t at = line.text.find(text); at != std::string::npos; at = line.text.find(text, at + 1)) {
                if (out.count++ == 0) {
                    out.page = static_cast<int>(p);
                    out.x = line.x;
                    out.baseline = baseline;
                }
            }
    return out;
}

// The cell backgrounds of a page, top to bottom as drawn; rows next to one
// another at the same x share one.
std::vector<LayoutRect> Backgrounds(const PageTextRecorder& recorder, size_t page) {
    std::vector<LayoutRect> out;
    for (size_t i = 0; i < recorder.m_rects.size(); ++i) {
        const LayoutRect& r = recorder.m_rects[i];
        // The float's box is 100 pt wide; cell backgrounds at most the column's 80 pt.
        if (recorder.m_rect_pages[i] == page && r.width <= 80 * 40) out.push_back(r);
    }
    return out;
}

constexpr Int64 kLeft = 20 * 40;  // the content area's left and top
constexpr Int64 kAscent = 355;    // about a 10 pt font's
constexpr Int64 kAreaHeight = 260 * 40;

// Per page, the rows whose cells were drawn there, in drawing order by
// baseline; each row's three cells must share one line.
struct RowLine {
    UInt32 row;
    Int64 baseline;
};
std::vector<std::vector<RowLine>> RowLines(const PageTextRecorder& recorder, UInt32 rows) {
    std::vector<std::vector<RowLine>> out(recorder.m_pages.size());
    for (UInt32 r = 0; r < rows; ++r) {
        const std::string first = "r" + std::to_string(r) + "c0";
        const Found found = FindText(recorder, first);
        if (found.page < 0) continue;
        out[static_cast<size_t>(found.page)].push_back(RowLine{r, found.baseline});
    }
    return out;
}

// Three 80 pt columns do not fit in the 160 pt beside a 100 pt float: a
// row that meets the float goes below it, all its cells on one line and
// laid out once, the rows after it below it. The table's own start above
// the float is untouched: the rows before the float stay at the top. A
// row that would end below the area goes to the next page, and leaves no
// background behind. Rows kept with the one that meets the float go below
// it with that row.
TEST(RowFloatsPlacement, ARowTooWideBesideAFloatGoesBelowIt) {
    struct Case {
        const char* name;
        UInt8 float_at;       // the float's place down the area
        double float_height;
        Int64 float_top;      // from the page's top, layout units
        bool next_page;       // the row meeting the float goes on the next page
        std::vector<UInt32> keep_with_next;
        UInt32 first_below;   // the first row below the float, or on the next page
    };
    const Int64 middle = kLeft + (kAreaHeight - 60 * 40) / 2;
    const Case cases[] = {
        {"float in the middle", eContentAlignmentMiddle, 60, middle, false, {}, 8},
        {"float in the middle, rows 5 to 8 kept together", eContentAlignmentMiddle, 60, middle, false, {5, 6, 7}, 5},
        {"float at the bottom", eContentAlignmentEnd, 100, kLeft + kAreaHeight - 100 * 40, true, {}, 13},
    };
    const UInt32 rows = 16;  // 16 x 11.5 pt: past the middle, not past the page
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsBesideFloat setup;
        setup.rows = rows;
        setup.float_height = c.float_height;
        setup.float_vertical = c.float_at;
        setup.keep_with_next = c.keep_with_next;
        setup.paragraph_first = !c.keep_with_next.empty();
        RowTagRecorder recorder;
        ASSERT_TRUE(Paginate(setup, recorder));
        const Int64 float_bottom = c.float_top + Int64(c.float_height * 40);
        for (UInt32 r = 0; r < rows; ++r)
            for (UInt32 col = 0; col < 3; ++col) {
                const std::string cell = "r" + std::to_string(r) + "c" + std::to_string(col);
                EXPECT_EQ(FindText(recorder, cell).count, 1) << cell;
            }
        const auto pages = RowLines(recorder, rows);
        ASSERT_GE(pages.size(), c.next_page ? 2u : 1u);
        // Rows in order, none beside the float.
        UInt32 expected = 0;
        bool below_float = false;
        for (size_t p = 0; p < pages.size(); ++p)
            for (const RowLine& line : pages[p]) {
                EXPECT_EQ(line.row, expected++) << "page " << p;
                if (p > 0) {
                    EXPECT_GE(line.row, c.first_below);
                    continue;
                }
                const Int64 top = line.baseline - kAscent;
                EXPECT_FALSE(line.baseline > c.float_top && top < float_bottom) << "row " << line.row << " beside it";
                EXPECT_EQ(top >= float_bottom, line.row >= c.first_below) << "row " << line.row;
                if (top >= float_bottom) below_float = true;
            }
        EXPECT_EQ(expected, rows);
        // A row laid out again, or sent on, leaves no row tag behind.
        for (UInt32 r = 0; r < rows; ++r) EXPECT_EQ(recorder.m_row_tags["<<TR::" + std::to_string(r) + ">>"], 1) << r;
        ASSERT_FALSE(pages[0].empty());
        EXPECT_LT(pages[0].front().baseline - kAscent, kLeft + (setup.paragraph_first ? 20 : 1) * 40)
            << "the table starts at the top";
        if (c.next_page) {
            EXPECT_FALSE(below_float);
            ASSERT_FALSE(pages[1].empty());
            EXPECT_LT(pages[1].front().baseline, kLeft + 20 * 40);
        } else {
            EXPECT_TRUE(below_float);
        }
        // The background runs down to the float and on from below it.
        const std::vector<LayoutRect> backgrounds = Backgrounds(recorder, 0);
        ASSERT_GE(backgrounds.size(), 1u);
        EXPECT_LE(Int64{backgrounds[0].y} + backgrounds[0].height, c.float_top);
        if (!c.next_page) {
            ASSERT_EQ(backgrounds.size(), 2u);
            EXPECT_GE(backgrounds[1].y, float_bottom);
            EXPECT_LT(backgrounds[1].y, float_bottom + 20 * 40);
        } else {
            EXPECT_EQ(backgrounds.size(), 1u);
        }
    }
}

// A cell merged over the last row above the float and the first row it
// meets stays where its merge begins: the row laid out again lower starts
// its own cells there, not the merged one. When that row goes on to the
// next page instead, the merged cell's part stays beside its first row,
// even with the float beside that part.
TEST(RowFloatsPlacement, AMergedCellEndingInAMovedRowKeepsItsTop) {
    struct Case {
        const char* name;
        UInt8 float_at;
        UInt8 float_side;
        double float_height;
        UInt32 merged_row;  // and the next one, which meets the float
        int next_row_page;
    };
    const Case cases[] = {
        {"row laid out again below the float", eContentAlignmentMiddle, eContentAlignmentBegin, 60, 7, 0},
        {"row sent to the next page", eContentAlignmentEnd, eContentAlignmentEnd, 100, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsBesideFloat setup;
        setup.rows = 16;
        setup.float_vertical = c.float_at;
        setup.float_side = c.float_side;
        setup.float_height = c.float_height;
        setup.merged_row = c.merged_row;
        RowTagRecorder recorder;
        ASSERT_TRUE(Paginate(setup, recorder));
        const std::string first = "r" + std::to_string(c.merged_row) + "c";
        const std::string next = "r" + std::to_string(c.merged_row + 1) + "c";
        const Found first_row = FindText(recorder, first + "0");
        const Found next_row = FindText(recorder, next + "0");
        const Found merged = FindText(recorder, first + "2");
        ASSERT_EQ(first_row.count, 1);
        ASSERT_EQ(next_row.count, 1);
        ASSERT_EQ(merged.count, 1);
        EXPECT_EQ(first_row.page, 0);
        EXPECT_EQ(next_row.page, c.next_row_page);
        if (c.next_row_page == 0) EXPECT_GT(next_row.baseline - kAscent, first_row.baseline);
        EXPECT_EQ(merged.page, 0);
        EXPECT_EQ(merged.baseline, first_row.baseline) << "the merged cell begins beside its first row";
    }
}

// One 80 pt column fits beside the float: the rows move right to the
// float's edge, backgrounds and all, and stay at the area's top. A float
// at the right leaves the rows where they are, cell spacing or not.
TEST(RowFloatsPlacement, ARowThatFitsBesideAFloatMovesAcross) {
    struct Case {
        const char* name;
        UInt8 side;
        double spacing;
        Int64 background_x;  // of the table's background
    };
    // The table's edge meets the float's, with cell spacing or without.
    const Case cases[] = {
        {"float at the left", eContentAlignmentBegin, 0, kLeft + 100 * 40},
        {"float at the left, spacing 2 pt", eContentAlignmentBegin, 2, kLeft + 100 * 40},
        {"float at the right, spacing 2 pt", eContentAlignmentEnd, 2, kLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowsBesideFloat setup;
        setup.columns = 1;
        setup.spacing = c.spacing;
        setup.float_side = c.side;
        PageTextRecorder recorder;
        ASSERT_TRUE(Paginate(setup, recorder));
        const std::vector<LayoutRect> backgrounds = Backgrounds(recorder, 0);
        ASSERT_EQ(backgrounds.size(), 1u);
        EXPECT_EQ(backgrounds[0].x, c.background_x);
        EXPECT_LT(backgrounds[0].y, kLeft + 10 * 40) << "at the area's top";
        for (const char* cell : {"r0c0", "r1c0"}) {
            const Found found = FindText(recorder, cell);
            SCOPED_TRACE(cell);
            EXPECT_EQ(found.count, 1);
            EXPECT_GE(found.x, c.background_x);
            EXPECT_LT(found.x, c.background_x + 80 * 40);
            EXPECT_LT(found.baseline, Int64{backgrounds[0].y} + backgrounds[0].height);
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
