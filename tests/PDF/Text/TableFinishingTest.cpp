// Trimming a recognised table back from the text that grazes it, and its
// turn into the reading frame of its text direction.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/LayoutFixtures.h"
#include "PDF/Text/TableFinishing.h"

namespace kzr::PDF {
namespace table_finishing_test {

using namespace layout_fixtures;

constexpr UInt32 kTableFlags = 0xFFFFFFFFu;

// A builder whose upright layout holds the given blocks.
struct TrimFixture {
    TrimFixture() { builder.ResetPage(kTableFlags, false, nullptr, 0); }
    TextLayout& Upright() {
        if (!builder.m_layout_by_orientation[0]) {
            auto layout = std::make_shared<TextLayout>(kTableFlags, 0, false);
            builder.m_layouts.push_back(layout);
            builder.m_layout_by_orientation[0] = layout.get();
        }
        return *builder.m_layout_by_orientation[0];
    }
    void AddRun(const Rect& r) { Upright().m_blocks.push_back(NewRun({1, r, 10, "ab"}).release()); }
    void AddLine(const Rect& r) {
        std::vector<std::unique_ptr<TRun>> runs;
        runs.push_back(NewRun({1, r, 10, "ab"}));
        Upright().m_blocks.push_back(HandLine(std::move(runs)).release());
    }

    LayoutBuilder builder;
};

std::string RectText(const Rect& r) {
    char buf[96];
    // + 0.0 writes a turned -0 as 0.
    std::snprintf(buf, sizeof buf, "%g %g %g %g", r.x1 + 0.0, r.y1 + 0.0, r.x2 + 0.0, r.y2 + 0.0);
    return buf;
}

TEST(TrimTableToTextTest, EdgesMoveBackFromGrazingText) {
    // The table (0, 0)-(100, 100), its own text (10, 10)-(90, 87).
    const Rect table_rect(0, 0, 100, 100);
    const Rect text(10, 10, 90, 87);
    struct Case {
        const char* name;
        bool line;  // else a run
        Rect block;
        const char* expected;
    };
    const Case cases[] = {
        // Overlaps the top 3 units, the table's text starts 10 lower: the
        // top edge goes to 1 unit below the line.
        {"line over the top", true, Rect(0, 97, 100, 110), "0 0 100 96"},
        {"run over the top", false, Rect(0, 97, 100, 110), "0 0 100 96"},
        // Never past the table's text.
        {"line close above the text", true, Rect(0, 87.5, 100, 110), "0 0 100 87"},
        {"run below", false, Rect(20, -5, 60, 4), "0 5 100 100"},
        {"run left", false, Rect(-20, 40, 5, 50), "6 0 100 100"},
        {"run right", false, Rect(95, 40, 120, 50), "0 0 94 100"},
        // Overlapping the text itself: nothing moves.
        {"line over the text", true, Rect(0, 80, 100, 95), "0 0 100 100"},
        {"run inside the text", false, Rect(20, 20, 40, 30), "0 0 100 100"},
        {"run outside the table", false, Rect(200, 200, 220, 210), "0 0 100 100"},
    };
    for (const Case& c : cases) {
        TrimFixture f;
        if (c.line) {
            f.AddLine(c.block);
        } else {
            f.AddRun(c.block);
        }
        Table table;
        table.m_rect = table_rect;
        table.m_quad = QuadOf(table_rect);
        TrimTableToText(f.builder, table, text);
        EXPECT_EQ(RectText(table.m_rect), c.expected) << c.name;
        EXPECT_EQ(table.m_quad[2].y, 100) << c.name << ": the quad stays";
    }
}

TEST(TrimTableToTextTest, ParagraphLinesAndZonesAndRotatedPages) {
    const Rect text(10, 10, 90, 87);
    // A paragraph meeting the table: its grazing line counts.
    {
        TrimFixture f;
        auto para = std::make_unique<TPara>();
        std::vector<std::unique_ptr<TRun>> top;
        top.push_back(NewRun({1, Rect(0, 97, 100, 110), 10, "ab"}));
        std::vector<std::unique_ptr<TRun>> higher;
        higher.push_back(NewRun({2, Rect(0, 115, 100, 125), 10, "cd"}));
        para->AddLine(HandLine(std::move(higher)).release());
        para->AddLine(HandLine(std::move(top)).release());
        f.Upright().m_blocks.push_back(para.release());
        Table table;
        table.m_rect = Rect(0, 0, 100, 100);
        TrimTableToText(f.builder, table, text);
        EXPECT_EQ(RectText(table.m_rect), "0 0 100 96");
    }
    // A zoned block is not text here.
    {
        TrimFixture f;
        auto zone = std::make_unique<ZonedBlock>();
        zone->m_rect = Rect(0, 97, 100, 110);
        f.Upright().m_blocks.push_back(zone.release());
        Table table;
        table.m_rect = Rect(0, 0, 100, 100);
        TrimTableToText(f.builder, table, text);
        EXPECT_EQ(RectText(table.m_rect), "0 0 100 100");
    }
    // On a page turned a quarter, the changed rectangle keeps the larger x
    // first; unchanged, it stays as given.
    for (const bool grazed : {true, false}) {
        TrimFixture f;
        f.builder.m_page_rotation = 1;
        if (grazed) f.AddRun(Rect(0, 97, 100, 110));
        Table table;
        table.m_rect = Rect(100, 0, 0, 100);
        TrimTableToText(f.builder, table, text);
        EXPECT_EQ(RectText(table.m_rect), grazed ? "100 0 0 96" : "100 0 0 100");
    }
}

TEST(TrimTableToTextTest, StepLimitPerPage) {
    const Rect text(10, 10, 90, 87);
    Common::WarningCapture warnings;
    TrimFixture f;
    for (int i = 0; i < 9; ++i) f.AddRun(Rect(200, 10.0 * i, 220, 10.0 * i + 5));  // far from the tables
    f.AddRun(Rect(0, 97, 100, 110));                                            // grazes them
    // Ten blocks per table; the page has room for fifteen.
    Table first;
    first.m_rect = Rect(0, 0, 100, 100);
    TrimTableToText(f.builder, first, text, 15);
    EXPECT_EQ(RectText(first.m_rect), "0 0 100 96");
    EXPECT_EQ(warnings.Count(), 0u);
    Table second;
    second.m_rect = Rect(0, 0, 100, 100);
    TrimTableToText(f.builder, second, text, 15);
    EXPECT_EQ(RectText(second.m_rect), "0 0 100 100") << "the grazing run came past the limit";
    EXPECT_EQ(warnings.Count(), 1u);
    Table third;
    third.m_rect = Rect(0, 0, 100, 100);
    TrimTableToText(f.builder, third, text, 15);
    EXPECT_EQ(RectText(third.m_rect), "0 0 100 100");
    EXPECT_EQ(warnings.Count(), 1u) << "one warning per page";
}

// A rows x cols table on the rectangle, with cells as given and
// separators 1, 2, ... for rows and 10, 20, ... for columns.
struct GridSpec {
    Int32 r0, r1, c0, c1;
};

std::unique_ptr<Table, BlockDeleter> GridTable(Int32 rows, Int32 cols, const Rect& rect,
                                               const std::vector<GridSpec>& cells) {
    std::unique_ptr<Table, BlockDeleter> table(new Table);
    table->m_rows = rows;
    table->m_cols = cols;
    table->m_rect = rect;
    table->m_quad = QuadOf(rect);
    for (Int32 i = 1; i < rows; ++i) table->m_row_separators.push_back(i);
    for (Int32 i = 1; i < cols; ++i) table->m_col_separators.push_back(10.0 * i);
    for (const GridSpec& g : cells) {
        const Rect r(rect.x1 + 10 * g.c0, rect.y1 + 10 * g.r0, rect.x1 + 10 * (g.c1 + 1), rect.y1 + 10 * (g.r1 + 1));
        table->m_cells.push_back(new TCell(kTableFlags, g.r0, g.r1, g.c0, g.c1, RectRecord{r, 7}));
    }
    return table;
}

std::string CellsText(const Table& table) {
    std::string out;
    for (const TCell* cell : table.m_cells) {
        if (!out.empty()) out += ' ';
        out += std::to_string(cell->m_row_start) + "-" + std::to_string(cell->m_row_end) + ":" +
               std::to_string(cell->m_col_start) + "-" + std::to_string(cell->m_col_end);
    }
    return out;
}

std::string ListText(const std::vector<double>& values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : ",") + std::to_string(static_cast<int>(v));
    return out;
}

std::string QuadText(const Quad& q) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%g %g %g %g %g %g %g %g", q[0].x + 0.0, q[0].y + 0.0, q[1].x + 0.0, q[1].y + 0.0,
                  q[2].x + 0.0, q[2].y + 0.0, q[3].x + 0.0, q[3].y + 0.0);
    return buf;
}

TEST(AddTableToLayoutTest, GridSeparatorsAndQuadByRotation) {
    // A 2 x 3 grid: row 0 columns 0-1, row 0 column 2, row 1 columns 0-2.
    const std::vector<GridSpec> cells = {{0, 0, 0, 1}, {0, 0, 2, 2}, {1, 1, 0, 2}};
    const Rect rect(0, 0, 30, 20);
    struct Case {
        const char* name;
        Int32 page_rotation;
        int direction;
        Int32 stored_rotation;
        Int32 rows, cols;
        const char* cells;
        const char* row_separators;
        const char* col_separators;
        const char* rect;
        const char* quad;  // empty: unchanged
    };
    const Case cases[] = {
        {"upright", 0, 0, 0, 2, 3, "0-0:0-1 0-0:2-2 1-1:0-2", "1", "10,20", "0 0 30 20", ""},
        // t 1: the cell at row 0, columns 0-1 becomes rows 1-2, column 0.
        {"page a quarter turn", 1, 0, 1, 3, 2, "0-0:0-0 0-2:1-1 1-2:0-0", "20,10", "1", "0 0 30 20",
         "0 0 30 0 30 20 0 20"},
        // t 2: both lists reversed, positions mirrored.
        {"page a half turn", 2, 0, 2, 2, 3, "0-0:0-2 1-1:0-0 1-1:1-2", "1", "20,10", "0 0 30 20",
         "0 0 30 0 30 20 0 20"},
        // t 3: rows take the columns, columns the reversed rows.
        {"page three quarters", 3, 0, 3, 3, 2, "0-2:0-0 0-1:1-1 2-2:1-1", "10,20", "1", "0 0 30 20",
         "0 0 30 0 30 20 0 20"},
        // Text turned a quarter on an upright page: t 3, the rectangle
        // turned into the text's frame, the quad ordered for it.
        {"text a quarter turn", 0, 1, 3, 3, 2, "0-2:0-0 0-1:1-1 2-2:1-1", "10,20", "1", "0 -30 20 0",
         "30 0 0 0 0 20 30 20"},
        // Text turned with the page: t 0 keeps the grid.
        {"text turned with the page", 1, 1, 0, 2, 3, "0-0:0-1 0-0:2-2 1-1:0-2", "1", "10,20", "0 -30 20 0",
         "30 0 0 0 0 20 30 20"},
    };
    for (const Case& c : cases) {
        LayoutBuilder builder;
        builder.ResetPage(kTableFlags, false, nullptr, c.page_rotation);
        auto holder = GridTable(2, 3, rect, cells);
        Table* table = holder.get();
        const std::string quad_before = QuadText(table->m_quad);
        AddTableToLayout(builder, holder, c.direction);
        EXPECT_FALSE(holder) << c.name;
        const Int8 code = static_cast<Int8>(10 * c.direction);
        ASSERT_NE(builder.m_layout_by_orientation[code], nullptr) << c.name;
        EXPECT_TRUE(builder.m_layout_by_orientation[code]->m_for_zone) << c.name;
        EXPECT_EQ(builder.m_layout_by_orientation[code]->m_blocks.back(), table) << c.name;
        EXPECT_EQ(table->m_page_rotation, c.stored_rotation) << c.name;
        EXPECT_EQ(table->m_rows, c.rows) << c.name;
        EXPECT_EQ(table->m_cols, c.cols) << c.name;
        EXPECT_EQ(CellsText(*table), c.cells) << c.name;
        EXPECT_EQ(ListText(table->m_row_separators), c.row_separators) << c.name;
        EXPECT_EQ(ListText(table->m_col_separators), c.col_separators) << c.name;
        EXPECT_EQ(RectText(table->m_rect), c.rect) << c.name;
        EXPECT_EQ(QuadText(table->m_quad), *c.quad ? std::string(c.quad) : quad_before) << c.name;
        if (c.direction != 0) {
            EXPECT_EQ(table->m_rect_tag, 0u) << c.name;
            for (const TCell* cell : table->m_cells) EXPECT_EQ(cell->m_rect_tag, 0u) << c.name;
        }
    }
}

TEST(AddTableToLayoutTest, CellGeometryAndLayouts) {
    // Text a half turn round on an upright page: the cells' rectangles are
    // turned, their quads keep their page corners ordered for the turn.
    LayoutBuilder builder;
    builder.ResetPage(kTableFlags, false, nullptr, 0);
    auto holder = GridTable(1, 2, Rect(0, 0, 20, 10), {{0, 0, 0, 0}, {0, 0, 1, 1}});
    Table* table = holder.get();
    AddTableToLayout(builder, holder, 2);
    EXPECT_EQ(table->m_page_rotation, 2);
    // Mirrored: the cell that was at column 1 comes first.
    EXPECT_EQ(CellsText(*table), "0-0:0-0 0-0:1-1");
    EXPECT_EQ(RectText(table->m_cells[0]->m_rect), "-20 -10 -10 0");
    EXPECT_EQ(QuadText(table->m_cells[0]->m_quad), "20 10 10 10 10 0 20 0");
    // A second table of the same direction goes after it in the same layout.
    auto second = GridTable(1, 1, Rect(0, 0, 10, 10), {});
    Table* other = second.get();
    AddTableToLayout(builder, second, 2);
    ASSERT_EQ(builder.m_layouts.size(), 1u);
    EXPECT_EQ(builder.m_layout_by_orientation[20]->m_blocks.back(), other);

    // A table without cells exchanges its row and column counts on a
    // quarter turn.
    auto empty = GridTable(2, 5, Rect(0, 0, 50, 20), {});
    Table* bare = empty.get();
    AddTableToLayout(builder, empty, 1);
    EXPECT_EQ(bare->m_rows, 5);
    EXPECT_EQ(bare->m_cols, 2);
}

}  // namespace table_finishing_test
}  // namespace kzr::PDF
