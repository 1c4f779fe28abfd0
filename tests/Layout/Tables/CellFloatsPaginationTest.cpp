// Tables whose cells hold floats, in layout mode 1, through the whole
// pagination: each float is drawn once, inside its cell's column and on the
// page where its cell goes on, the cell's text wraps it, and no text is lost
// or repeated when the float does not fit in what is left of a page.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PageTextRecorder.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

std::string Words(const char* stem, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " " : "") + std::string(stem) + std::to_string(i);
    return out;
}

constexpr Int64 kRightColumn = (20 + 100) * 40;

// One line of one column: where its first glyph stands, its text and the
// ends of its ink.
struct ColumnLine {
    Int64 x = 0;
    Int64 ink_left = INT64_MAX;
    Int64 ink_right = INT64_MIN;
    std::string text;
};

// The page's text split by table column (left of the right column's edge
// or not), per page and baseline.
class ColumnRecorder : public PageTextRecorder {
public:
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        const size_t page = m_pages.empty() ? 0 : m_pages.size() - 1;
        if (m_columns.size() <= page) m_columns.resize(page + 1);
        const Int64 page_x = m_pages.empty() ? 0 : PageX();
        const Int64 page_y = m_pages.empty() ? 0 : PageY();
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            const Int64 x = CurrentX() - page_x + g.m_x;
            const Int64 baseline = CurrentY() - page_y + g.m_y;
            auto [it, fresh] = m_columns[page][x >= kRightColumn ? 1 : 0].try_emplace(baseline);
            ColumnLine& line = it->second;
            if (fresh || x < line.x) line.x = x;
            if (g.m_character > 0 && g.m_character < 0x80) line.text.push_back(char(g.m_character));
            if (g.m_character == ' ') continue;
            line.ink_left = std::min(line.ink_left, x);
            line.ink_right = std::max(line.ink_right, x + g.m_advance);
        }
        PageTextRecorder::AddGlyphs(glyphs);
    }
    void BeginPage(Int32 width, Int32 height) override {
        m_start_x.push_back(CurrentX());
        m_start_y.push_back(CurrentY());
        PageTextRecorder::BeginPage(width, height);
    }

    // Words of the lines of column `column` that start with `stem`, in
    // page and line order, single spaces.
    std::string Text(int column, const std::string& stem) const {
        std::string out;
        for (const auto& page : m_columns)
            for (const auto& [baseline, line] : page[column]) {
                std::string text = line.text;
                while (!text.empty() && text.back() == ' ') text.pop_back();
                if (text.compare(0, stem.size(), stem) != 0) continue;
                out += (out.empty() ? "" : " ") + text;
            }
        return out;
    }

    std::vector<std::array<std::map<Int64, ColumnLine>, 2>> m_columns;

private:
    Int64 PageX() const { return m_start_x.back(); }
    Int64 PageY() const { return m_start_y.back(); }
    std::vector<Int64> m_start_x;
    std::vector<Int64> m_start_y;
};

// A 300 x 300 pt page with 20 pt margins; above the table a box `above` pt
// high; a table of two 100 pt columns and one row: the left cell holds
// `left_words` words, the right one a float at its top and `right_words`
// words after it. The float is a 40 x `float_height` pt box, or, with
// `spanning_words`, a float over pages holding that many words.
struct FloatRow {
    double above = 0;
    double float_height = 0;
    int left_words = 0;
    int right_words = 0;
    // A header row ("head0", "head1") repeated on each page.
    bool header = false;
    int spanning_words = 0;
    // Column widths measured from the cells (kept at 100 pt by the cells'
    // own settings).
    bool automatic = false;
};

struct Paginated {
    ColumnRecorder recorder;
    bool ok = false;
};

// A cell of `row` at grid row `r`, column `c`, 100 pt wide.
SimpleTableCell* AddCell(SimpleTable& table, SimpleTableRow& row, UInt32 r, UInt32 c) {
    SimpleTableCell* cell = row.AddChild<SimpleTableCell>(ChildPosition::End(), table);
    if (cell != nullptr) table.PlaceSingleCell(r, c, *cell, TableWidthSpec{TableWidthSpec::ePoints, 100});
    return cell;
}

bool AddFloat(SimpleTableCell& cell, const FloatRow& setup, const StyleHandle& style) {
    if (setup.spanning_words == 0) return AddContentAreaFloat(cell, eContentAlignmentBegin, 40, setup.float_height);
    SimpleFloatingBox* box = cell.AddFloatingBox(ChildPosition::End());
    if (box == nullptr) return false;
    box->SetSpaceFillingMode(2);
    box->SetHorizontalRange(ePageAreaContent);
    box->SetVerticalRange(ePageAreaContent);
    box->SetIsPageSpanning(true);
    box->AddParagraph(style, ChildPosition::End())
        ->InsertTextRun(Words("float", setup.spanning_words), style, ChildPosition::End());
    return true;
}

void PaginateRow(const FloatRow& row_setup, Paginated& out) {
    SimpleFlowDocument document;
    document.BeginLayoutMode1();
    SetUpPage(document, 300, 300, 20);
    StyleHandle style = SerifStyle(document, 10);
    if (row_setup.above > 0) {
        SimpleBox* spacer = document.CurrentSection().AddBox(ChildPosition::End());
        ASSERT_NE(spacer, nullptr);
        spacer->SetWidth(10);
        spacer->SetHeight(row_setup.above);
    }
    auto* table = document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    ASSERT_NE(table, nullptr);
    const UInt32 r = row_setup.header ? 1 : 0;
    for (UInt32 row_index = 0; row_index <= r; ++row_index) {
        const bool head = row_index < r;
        SimpleTableRow* row = table->AddRow(ChildPosition::End());
        ASSERT_NE(row, nullptr);
        if (head) row->SetRowFlag(2);
        for (UInt32 c = 0; c < 2; ++c) {
            SimpleTableCell* cell = AddCell(*table, *row, row_index, c);
            ASSERT_NE(cell, nullptr);
            if (!head && c == 1) ASSERT_TRUE(AddFloat(*cell, row_setup, style));
            const std::string text = head     ? "head" + std::to_string(c)
                                     : c == 0 ? Words("left", row_setup.left_words)
                                              : Words("right", row_setup.right_words);
            cell->AddParagraph(style, ChildPosition::End())->InsertTextRun(text, style, ChildPosition::End());
        }
    }
    for (UInt32 c = 0; c < 2; ++c) table->SetColumnWidth(c, TableWidthSpec::ePoints, 100);
    table->SetAutoLayout(row_setup.automatic);
    out.ok = PaginateWithBuiltInFonts(document, out.recorder, 20);
}

TEST(CellFloatsPagination, TheCellsTextWrapsItsFloatOnThePage) {
    Paginated run;
    PaginateRow(FloatRow{0, 60, 10, 40}, run);
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.recorder.m_rects.size(), 1u);
    const LayoutRect& f = run.recorder.m_rects[0];
    EXPECT_EQ(f.x, kRightColumn);
    EXPECT_EQ(f.height, 60 * 40);
    const Int64 float_bottom = Int64{f.y} + f.height;
    ASSERT_FALSE(run.recorder.m_columns.empty());
    int beside = 0, below = 0;
    for (const auto& [baseline, line] : run.recorder.m_columns[0][1]) {
        EXPECT_LE(line.ink_right, kRightColumn + 100 * 40) << line.text;
        // The line's top against the float's bottom.
        if (baseline - 356 < float_bottom) {
            EXPECT_GE(line.x, Int64{f.x} + f.width) << line.text;
            ++beside;
        } else {
            EXPECT_LT(line.x, Int64{f.x} + f.width) << line.text;
            ++below;
        }
    }
    EXPECT_GE(beside, 3);
    EXPECT_GE(below, 1);
    EXPECT_EQ(run.recorder.Text(1, "right"), Words("right", 40));
    EXPECT_EQ(run.recorder.Text(0, "left"), Words("left", 10));
}

// The row starts low on the page: its float does not fit below it and
// goes on with its cell in the next area.
TEST(CellFloatsPagination, AFloatTallerThanTheRestOfThePageGoesOnWithItsCell) {
    struct Case {
        const char* name;
        FloatRow row;
    };
    const std::vector<Case> cases = {
        {"float only", {200, 120, 2, 0}},
        {"float and text", {200, 120, 4, 12}},
        {"text runs past the float", {180, 150, 30, 60}},
        // Taller than what the next page leaves below the repeated header:
        // it goes in below the header there all the same.
        {"nearly a page tall", {200, 250, 2, 3, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paginated run;
        PaginateRow(c.row, run);
        ASSERT_TRUE(run.ok);
        ASSERT_GE(run.recorder.m_pages.size(), 2u);
        // The float is drawn once, on the second page, in its cell's column
        // and on the page.
        std::vector<LayoutRect> floats;
        std::vector<size_t> pages;
        for (size_t i = 0; i < run.recorder.m_rects.size(); ++i) {
            const LayoutRect& r = run.recorder.m_rects[i];
            if (r.width != 40 * 40) continue;
            floats.push_back(r);
            pages.push_back(run.recorder.m_rect_pages[i]);
        }
        ASSERT_EQ(floats.size(), 1u);
        EXPECT_EQ(pages[0], 1u);
        EXPECT_EQ(floats[0].x, kRightColumn);
        EXPECT_EQ(floats[0].height, Int32(c.row.float_height * 40));
        EXPECT_GE(floats[0].y, 20 * 40);
        EXPECT_LE(Int64{floats[0].y} + floats[0].height, 300 * 40);
        // Every word once and in order, each in its own column.
        EXPECT_EQ(run.recorder.Text(1, "right"), Words("right", c.row.right_words));
        EXPECT_EQ(run.recorder.Text(0, "left"), Words("left", c.row.left_words));
    }
}

// The cells of an automatic table are measured where the table starts: low
// on the page no line of them fits there, and the measure must end all the
// same (it used to spend the page's placements and fail the page).
TEST(CellFloatsPagination, AnAutomaticTableLowOnThePageIsMeasuredAndGoesOn) {
    for (const double above : {250.0, 245.0}) {
        for (const double float_height : {20.0, 120.0}) {
            SCOPED_TRACE(std::to_string(above) + " pt above, float " + std::to_string(float_height) + " pt");
            FloatRow row{above, float_height, 6, 12};
            row.automatic = true;
            Paginated run;
            PaginateRow(row, run);
            ASSERT_TRUE(run.ok);
            ASSERT_EQ(run.recorder.m_pages.size(), 2u);
            ASSERT_EQ(run.recorder.m_rects.size(), 1u);
            EXPECT_EQ(run.recorder.m_rect_pages[0], 1u);
            EXPECT_EQ(run.recorder.m_rects[0].x, kRightColumn);
            EXPECT_EQ(run.recorder.Text(1, "right"), Words("right", 12));
            EXPECT_EQ(run.recorder.Text(0, "left"), Words("left", 6));
        }
    }
}

// A float taller than any page cannot wait for a taller area: it goes in
// where its cell is, once, as a page's float would.
TEST(CellFloatsPagination, AFloatTallerThanAnyAreaGoesInAtOnce) {
    for (double above : {0.0, 200.0}) {
        SCOPED_TRACE(above);
        Paginated run;
        PaginateRow(FloatRow{above, 300, 2, 3}, run);
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.recorder.m_rects.size(), 1u);
        EXPECT_EQ(run.recorder.m_rect_pages[0], 0u);
        EXPECT_EQ(run.recorder.m_rects[0].x, kRightColumn);
        EXPECT_EQ(run.recorder.Text(1, "right"), Words("right", 3));
        EXPECT_EQ(run.recorder.Text(0, "left"), Words("left", 2));
    }
}

// A float that goes on over pages, holding more text than a page takes:
// each page shows the next piece of it in the cell's column, no word lost
// or repeated.
TEST(CellFloatsPagination, AFloatOverPagesGoesOnInItsCellsNextAreas) {
    FloatRow row{0, 0, 4, 4};
    row.spanning_words = 150;
    Paginated run;
    PaginateRow(row, run);
    ASSERT_TRUE(run.ok);
    EXPECT_GE(run.recorder.m_pages.size(), 3u);
    EXPECT_EQ(run.recorder.Text(1, "float"), Words("float", 150));
    EXPECT_EQ(run.recorder.Text(1, "right"), Words("right", 4));
    EXPECT_EQ(run.recorder.Text(0, "left"), Words("left", 4));
}

}  // namespace
}  // namespace kzr::Layout
