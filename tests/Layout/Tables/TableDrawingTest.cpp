// Drawing the rows of a table area: one-colour background runs, border
// segments joined into runs along the grid lines, multi-line borders at
// crossings, right-to-left mirroring and the outer edge of a continued
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/BorderTestHandlers.h"
#include "Layout/Tables/TableDrawing.h"

namespace kzr::Layout {
namespace {

// A table of columns × rows with a border per cell side and a background
// per cell; a side between two cells resolves to the thicker of the two.
class FakeDecorationTable : public iTableDecorationSource {
public:
    FakeDecorationTable(UInt32 columns, UInt32 rows) : m_columns(columns), m_rows(rows) {}

    void SetSide(UInt32 x, UInt32 y, UInt8 side, Int32 width, Int32 style = eBorderSolid, UInt32 color = 0xFF000000) {
        m_borders[{x, y, side}].SetThickness(width).SetStyle(style).SetColor(color);
    }
    // Every side of every cell.
    void SetAll(Int32 width, Int32 style = eBorderSolid, UInt32 color = 0xFF000000) {
        for (UInt32 x = 0; x < m_columns; ++x) {
            for (UInt32 y = 0; y < m_rows; ++y) {
                for (UInt8 side = 0; side < 4; ++side) SetSide(x, y, side, width, style, color);
            }
        }
    }
    void SetBackground(UInt32 x, UInt32 y, UInt32 color, bool gradient = false) {
        m_backgrounds[{x, y}] = {color, gradient};
    }
    void FillAll(UInt32 color) {
        for (UInt32 x = 0; x < m_columns; ++x) {
            for (UInt32 y = 0; y < m_rows; ++y) SetBackground(x, y, color);
        }
    }

    UInt32 NumColumns() const override { return m_columns; }
    UInt32 NumRows() const override { return m_rows; }
    const iBorder& CollapsedBorder(UInt32 x, UInt32 y, UInt8 side, bool outer, bool neighbour) const override {
        const iBorder& own = Side(x, y, side);
        Int64 nx = x, ny = y;
        if (side == eBorderLeft) --nx;
        if (side == eBorderTop) --ny;
        if (side == eBorderRight) ++nx;
        if (side == eBorderBottom) ++ny;
        const bool is_outer = outer || nx < 0 || ny < 0 || nx >= m_columns || ny >= m_rows;
        if (is_outer || !neighbour) return own;
        const iBorder& other = Side(UInt32(nx), UInt32(ny), UInt8((side + 2) & 3));
        return BorderPriority(own, other) == 1 ? other : own;
    }
    const iBorder* RowStyleBorder(UInt32, UInt8 side) const override {
        const auto found = m_row_style.find(side);
        return found == m_row_style.end() ? nullptr : &found->second;
    }
    void CellBackground(UInt32 x, UInt32 y, UInt32& color, bool& gradient, bool& image) const override {
        const auto found = m_backgrounds.find({x, y});
        color = found == m_backgrounds.end() ? 0 : found->second.first;
        gradient = found != m_backgrounds.end() && found->second.second;
        image = false;
    }
    Int32 BorderPriority(const iBorder& a, const iBorder& b) const override {
        if (a.GetThickness() != b.GetThickness()) return a.GetThickness() > b.GetThickness() ? 0 : 1;
        return 2;
    }

    std::map<UInt8, SimpleBorder> m_row_style;

private:
    const iBorder& Side(UInt32 x, UInt32 y, UInt8 side) const {
        const auto found = m_borders.find({x, y, side});
        return found == m_borders.end() ? m_empty : found->second;
    }

    UInt32 m_columns;
    UInt32 m_rows;
    std::map<std::tuple<UInt32, UInt32, UInt8>, SimpleBorder> m_borders;
    std::map<std::pair<UInt32, UInt32>, std::pair<UInt32, bool>> m_backgrounds;
    SimpleBorder m_empty;
};

// Strokes as absolute segments "x0,y0-x1,y1/width".
class StrokeRecorder final : public NullContentStream {
public:
    std::vector<std::string> strokes;
    long long pen_x = 0, pen_y = 0;
    Int32 width = 0;

    void MoveTo(Int32 dx, Int32 dy) override {
        pen_x += dx;
        pen_y += dy;
    }
    void LineTo(Int32 dx, Int32 dy) override {
        strokes.push_back(std::to_string(pen_x) + "," + std::to_string(pen_y) + "-" + std::to_string(pen_x + dx) +
                          "," + std::to_string(pen_y + dy) + "/" + std::to_string(width));
        pen_x += dx;
        pen_y += dy;
    }
    void SetLineWidth(Int32 w) override { width = w; }
};

TableDecorationLayout Layout(std::vector<Int32> widths, std::vector<TableRowBand> bands) {
    TableDecorationLayout layout;
    layout.m_column_widths = std::move(widths);
    layout.m_bands = std::move(bands);
    return layout;
}

const std::vector<TableRowBand> kThreeRows = {{0, 500, 0}, {500, 1000, 0}, {1000, 1500, 0}};

std::string Backgrounds(const FakeDecorationTable& table, const TableDecorationLayout& layout, UInt32 first_row = 0) {
    border_test::CallRecorder out;
    NullContentStream borders;
    DrawTableDecorations(table, layout, first_row, out, borders);
    return out.Text();
}

TEST(TableDrawingTest, BackgroundsAreFilledAsFewRunsAsPossible) {
    const UInt32 green = 0xFF00FF00;
    const UInt32 red = 0xFFFF0000;
    const TableDecorationLayout layout = Layout({1000, 1000, 1000}, kThreeRows);

    FakeDecorationTable same(3, 3);
    same.FillAll(green);
    EXPECT_EQ(Backgrounds(same, layout),
              "SetStrokeColor(00000000) SetFillColor(FF00FF00) Rect(0,0,3000,1500) SetFillColor(00000000)");

    FakeDecorationTable middle(3, 3);
    middle.FillAll(green);
    for (UInt32 y = 0; y < 3; ++y) middle.SetBackground(1, y, red);
    EXPECT_EQ(Backgrounds(middle, layout),
              "SetStrokeColor(00000000) SetFillColor(FF00FF00) Rect(0,0,1000,1500) SetFillColor(FFFF0000) "
              "Rect(1000,0,1000,1500) SetFillColor(FF00FF00) Rect(2000,0,1000,1500) SetFillColor(00000000)");

    // Transparent and gradient cells stop a run and are not filled here.
    FakeDecorationTable stops(3, 3);
    stops.FillAll(green);
    stops.SetBackground(1, 1, 0x0000FF00);
    stops.SetBackground(2, 1, green, true);
    EXPECT_EQ(Backgrounds(stops, layout),
              "SetStrokeColor(00000000) SetFillColor(FF00FF00) Rect(0,0,3000,500) SetFillColor(FF00FF00) "
              "Rect(0,500,1000,1000) SetFillColor(FF00FF00) Rect(1000,1000,2000,500) SetFillColor(00000000)");

    // Right to left, x mirrors against the total width; rows that do not
    // touch are separate runs.
    FakeDecorationTable mirrored(3, 3);
    mirrored.SetBackground(0, 0, red);
    mirrored.SetBackground(0, 1, red);
    TableDecorationLayout rtl = Layout({1000, 1000, 1000}, {{0, 500, 0}, {600, 1000, 0}});
    rtl.m_right_to_left = true;
    EXPECT_EQ(Backgrounds(mirrored, rtl),
              "SetStrokeColor(00000000) SetFillColor(FFFF0000) Rect(2000,0,1000,500) SetFillColor(FFFF0000) "
              "Rect(2000,600,1000,400) SetFillColor(00000000)");

    // Header bands are table rows 0...; body bands start at the given row.
    FakeDecorationTable header(1, 5);
    header.SetBackground(0, 0, red);
    header.SetBackground(0, 3, green);
    TableDecorationLayout repeated = Layout({1000}, {{0, 500, 0}, {500, 1000, 0}});
    repeated.m_header_bands = 1;
    EXPECT_EQ(Backgrounds(header, repeated, 3),
              "SetStrokeColor(00000000) SetFillColor(FFFF0000) Rect(0,0,1000,500) SetFillColor(00000000) "
              "SetStrokeColor(00000000) SetFillColor(FF00FF00) Rect(0,500,1000,500) SetFillColor(00000000)");
}

TEST(TableDrawingTest, SingleBordersAreStrokedAsRunsWithHalfJoins) {
    FakeDecorationTable table(2, 1);
    table.SetAll(40);
    border_test::CallRecorder out;
    NullContentStream backgrounds;
    DrawTableDecorations(table, Layout({2000, 3000}, {{0, 1000, 0}}), 0, backgrounds, out);
    // Vertical lines first, the inner one shortened by half the crossing
    // width at both ends; then the two horizontal lines, each one run over
    // both columns, reaching half a width past the outer corners.
    EXPECT_EQ(out.Text(),
              "SetStrokeColor(00000000) SetFillColor(00000000) SetLineWidth(0) SetDash[] SetLineStartCap(2) "
              "SetLineEndCap(2) MoveTo(0,0) SetStrokeColor(FF000000) SetLineWidth(40) MoveTo(0,0) LineTo(0,1000) "
              "MoveTo(2000,-980) LineTo(0,960) MoveTo(3000,-980) LineTo(0,1000) MoveTo(-5020,-1000) LineTo(5040,0) "
              "MoveTo(-5040,1000) LineTo(5040,0) MoveTo(0,0) MoveTo(-5020,-1000) SetStrokeColor(00000000) "
              "SetLineWidth(0) SetDash[]");
    EXPECT_EQ(out.pen_x, 0);
    EXPECT_EQ(out.pen_y, 0);
}

std::vector<std::string> Strokes(const FakeDecorationTable& table, const TableDecorationLayout& layout,
                                 UInt32 first_row = 0) {
    StrokeRecorder out;
    NullContentStream backgrounds;
    DrawTableDecorations(table, layout, first_row, backgrounds, out);
    return out.strokes;
}

TEST(TableDrawingTest, MultiLineBordersAndWhereRunsBreak) {
    const TableDecorationLayout two_rows = Layout({2000}, {{0, 1000, 0}, {1000, 2000, 0}});

    // Single horizontal lines do not break a vertical run.
    FakeDecorationTable single(1, 2);
    single.SetAll(20);
    const std::vector<std::string> whole = Strokes(single, two_rows);
    EXPECT_EQ(whole[0], "0,0-0,2000/20");
    EXPECT_EQ(whole[1], "2000,0-2000,2000/20");

    // A double line between the rows does; each vertical line is one run
    // per row then. The double line is stroked twice, at +20 and -20; at
    // an inner row line its ends stay half a crossing width inside.
    FakeDecorationTable crossed(1, 2);
    crossed.SetAll(20);
    crossed.SetSide(0, 0, eBorderBottom, 20, eBorderDouble);
    crossed.SetSide(0, 1, eBorderTop, 20, eBorderDouble);
    const std::vector<std::string> split = Strokes(crossed, two_rows);
    EXPECT_EQ(split, (std::vector<std::string>{"0,0-0,1000/20", "0,1000-0,2000/20", "2000,0-2000,1000/20",
                                               "2000,1000-2000,2000/20", "-10,0-2010,0/20", "-10,2000-2010,2000/20",
                                               "10,1020-1990,1020/20", "10,980-1990,980/20"}));

    // Double lines that cross each other are mitred: line k of a run ends
    // on a line of the crossing border. At the outer corner the outer
    // lines meet the outer ones and the inner lines the inner ones; where
    // the inner column line meets the outer edge, both its lines stop at
    // the edge's inner line (at 20, plus half its width).
    FakeDecorationTable grid(2, 1);
    grid.SetAll(20, eBorderDouble);
    const std::vector<std::string> mitred = Strokes(grid, Layout({2000, 2000}, {{0, 1000, 0}}));
    for (const char* stroke : {"20,30-20,970/20", "-20,-10--20,1010/20", "2020,30-2020,970/20", "1980,30-1980,970/20",
                               "-30,-20-2030,-20/20", "10,20-1990,20/20"}) {
        EXPECT_NE(std::find(mitred.begin(), mitred.end(), stroke), mitred.end()) << stroke;
    }
    EXPECT_EQ(mitred.size(), 14u);  // 3 vertical and 4 horizontal runs of two lines
}

TEST(TableDrawingTest, RightToLeftMirrorsPositionsAndInsetStyles) {
    FakeDecorationTable table(2, 1);
    table.SetSide(0, 0, eBorderLeft, 40, eBorderThinThick);
    StrokeRecorder ltr_out;
    NullContentStream backgrounds;
    const TableDecorationLayout ltr = Layout({1000, 3000}, {{0, 1000, 0}});
    DrawTableDecorations(table, ltr, 0, backgrounds, ltr_out);
    // Thin-thick: a 10-wide line at +25, a 40-wide one at -10.
    ASSERT_EQ(ltr_out.strokes.size(), 2u);
    EXPECT_EQ(ltr_out.strokes[0], "25,0-25,1000/10");
    EXPECT_EQ(ltr_out.strokes[1], "-10,0--10,1000/40");

    TableDecorationLayout rtl = ltr;
    rtl.m_right_to_left = true;
    StrokeRecorder rtl_out;
    DrawTableDecorations(table, rtl, 0, backgrounds, rtl_out);
    // Column line 0 lies at the right edge (4000); drawn as thick-thin: a
    // 40-wide line at +10, a 10-wide one at -25, mirrored again.
    ASSERT_EQ(rtl_out.strokes.size(), 2u);
    EXPECT_EQ(rtl_out.strokes[0], "3990,0-3990,1000/40");
    EXPECT_EQ(rtl_out.strokes[1], "4025,0-4025,1000/10");
}

TEST(TableDrawingTest, AContinuedTableStartsWithItsRowsOwnTopBorder) {
    // Row 0 ends with a thick border, row 1 starts with a thin one. In the
    // area that starts with row 1 the first line is row 1's top as an outer
    // edge, not the thick border resolved against the row left behind.
    FakeDecorationTable table(1, 2);
    table.SetSide(0, 0, eBorderBottom, 80);
    table.SetSide(0, 1, eBorderTop, 20);
    table.SetSide(0, 1, eBorderBottom, 20);
    const std::vector<std::string> second = Strokes(table, Layout({1000}, {{0, 600, 0}}), 1);
    EXPECT_EQ(second, (std::vector<std::string>{"0,0-1000,0/20", "0,600-1000,600/20"}));
    // In one area the line between them is the thick one.
    const std::vector<std::string> both = Strokes(table, Layout({1000}, {{0, 600, 0}, {600, 1200, 0}}), 0);
    EXPECT_NE(std::find(both.begin(), both.end(), "0,600-1000,600/80"), both.end());

    // Rows that do not touch (a gap between them) are drawn as two groups:
    // each group's edge lines are its rows' own borders.
    const std::vector<std::string> gap = Strokes(table, Layout({1000}, {{0, 600, 0}, {700, 1300, 0}}), 0);
    EXPECT_NE(std::find(gap.begin(), gap.end(), "0,600-1000,600/80"), gap.end());
    EXPECT_NE(std::find(gap.begin(), gap.end(), "0,700-1000,700/20"), gap.end());
}

TEST(TableDrawingTest, WithCellSpacingRowStylesDrawTheOuterLinesOnly) {
    // Separated cells: the row style's sides, only on the outer grid
    // lines, and the last band's bottom a whole spacing lower.
    FakeDecorationTable table(1, 2);
    table.SetAll(60);  // collapsed borders are not asked for
    for (UInt8 side = 0; side < 4; ++side) table.m_row_style[side].SetThickness(20).SetColor(0xFF000000);
    TableDecorationLayout layout = Layout({1000}, {{0, 500, 0}, {500, 1000, 0}});
    layout.m_cell_spacing = 80;
    EXPECT_EQ(Strokes(table, layout), (std::vector<std::string>{"0,0-0,1080/20", "1000,0-1000,1080/20",
                                                                "-10,0-1010,0/20", "-10,1080-1010,1080/20"}));
}

TEST(TableDrawingTest, RandomTablesLeaveThePenWhereItStarted) {
    // Every pass moves back to where it began, whatever the borders, bands,
    // spacing and direction; backgrounds never move the pen.
    UInt32 state = 12345;
    const auto next = [&state](UInt32 n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int seed = 0; seed < 300; ++seed) {
        const UInt32 columns = next(5);
        const UInt32 rows = 1 + next(5);
        FakeDecorationTable table(columns, rows);
        for (UInt32 x = 0; x < columns; ++x) {
            for (UInt32 y = 0; y < rows; ++y) {
                for (UInt8 side = 0; side < 4; ++side) {
                    table.SetSide(x, y, side, Int32(next(4)) * 20, Int32(next(19)), 0xFF000000u | next(3));
                }
                if (next(2)) table.SetBackground(x, y, 0xFF000000u | next(2), next(4) == 0);
            }
        }
        for (UInt8 side = 0; side < 4; ++side) table.m_row_style[side].SetThickness(Int32(next(3)) * 10);
        TableDecorationLayout layout;
        for (UInt32 i = 0; i < columns; ++i) layout.m_column_widths.push_back(Int32(next(3000)));
        Int32 top = 0;
        const UInt32 bands = next(rows + 1);
        for (UInt32 k = 0; k < bands; ++k) {
            if (next(3) == 0) top += 100;  // a gap: another group
            const Int32 bottom = top + 1 + Int32(next(800));
            layout.m_bands.push_back({top, bottom, next(4) == 0 ? Int32(next(200)) : 0});
            top = bottom;
        }
        layout.m_header_bands = next(2) ? next(bands + 1) : 0;
        layout.m_cell_spacing = next(3) == 0 ? Int32(next(100)) : 0;
        layout.m_right_to_left = next(2) != 0;
        layout.m_layout_mode_1 = next(2) != 0;
        border_test::CallRecorder backgrounds;
        border_test::CallRecorder borders;
        DrawTableDecorations(table, layout, next(rows), backgrounds, borders);
        ASSERT_EQ(borders.pen_x, 0) << seed;
        ASSERT_EQ(borders.pen_y, 0) << seed;
        ASSERT_EQ(backgrounds.pen_x, 0) << seed;
        ASSERT_EQ(backgrounds.pen_y, 0) << seed;
    }
}

TEST(TableDrawingTest, DrawnWidthByStyle) {
    const struct {
        Int32 style;
        Int32 width;
        Int32 drawn;
    } cases[] = {
        {eBorderThinThick, 4, 6}, {eBorderThickThin, 3, 4}, {eBorderTriple, 4, 20}, {eBorderDouble, 4, 12},
        {eBorderThinThickThinMedium, 4, 12}, {eBorderThinThickThin, 4, 8}, {eBorderThickThinMedium, 4, 8},
        {eBorderSolid, 4, 4}, {eBorderDotted, 4, 4}, {eBorderTriple, 1 << 30, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        SimpleBorder border;
        border.SetThickness(c.width).SetStyle(c.style);
        EXPECT_EQ(BorderDrawnWidth(border), c.drawn) << c.style << " " << c.width;
    }
}

TEST(TableDrawingTest, NothingWithoutBandsAndNoTroubleWithoutColumns) {
    FakeDecorationTable table(2, 2);
    table.SetAll(20);
    table.FillAll(0xFF123456);
    border_test::CallRecorder out;
    DrawTableDecorations(table, Layout({100, 100}, {}), 0, out, out);
    EXPECT_EQ(out.Text(), "");
    FakeDecorationTable empty(0, 1);
    border_test::CallRecorder none;
    DrawTableDecorations(empty, Layout({}, {{0, 100, 0}}), 0, none, none);
    EXPECT_EQ(none.pen_x, 0);
    EXPECT_EQ(none.pen_y, 0);
}

}  // namespace
}  // namespace kzr::Layout
