#include "Layout/Tables/TableRangeStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Tables/TableDocumentFixture.h"

namespace kzr::Layout {
namespace table_borders_test {

struct Range {
    UInt32 left, top, width, height;
};

// The styles covering (x, y), newest first, found without the index.
std::vector<Int32> BruteForce(const TableRangeStyleSet& list, UInt32 x, UInt32 y) {
    std::vector<Int32> found;
    for (UInt32 i = list.Size(); i-- > 0;) {
        if (list.At(i).Contains(x, y)) found.push_back(list.At(i).m_sequence);
    }
    return found;
}

std::vector<Int32> Indexed(const TableRangeStyleSet& list, UInt32 x, UInt32 y) {
    const std::vector<const TableRangeStyle*> styles = list.Find(x, y);
    std::vector<Int32> found;
    for (const TableRangeStyle* style : styles) found.push_back(style->m_sequence);
    return found;
}

// A fixed pseudo-random sequence, so that failures reproduce.
struct Lcg {
    UInt32 state;
    UInt32 Next(UInt32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

TEST(TableRangeStyleIndex, AgreesWithAScanOverEveryPosition) {
    // Wide, tall, square, empty and repeated rectangles, enough of them to
    // split the tree several levels deep, with lookups between additions.
    TableRangeStyleSet list;
    Lcg rng{7};
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 25; ++i) {
            const UInt32 left = rng.Next(24), top = rng.Next(24);
            UInt32 width = rng.Next(9), height = rng.Next(9);
            if (i % 7 == 0) width = 1;   // columns
            if (i % 5 == 0) height = 1;  // rows
            list.Add(left, top, width, height);
        }
        list.Add(3, 3, 2, 2);
        list.Add(3, 3, 2, 2);
        for (UInt32 y = 0; y < 34; ++y) {
            for (UInt32 x = 0; x < 34; ++x) {
                ASSERT_EQ(Indexed(list, x, y), BruteForce(list, x, y)) << "round " << round << " at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(list.IndexNodeCount(), 7u);
}

TEST(TableRangeStyleIndex, LookupVisitsOnlyTheNodesAroundThePosition) {
    TableRangeStyleSet list;
    for (UInt32 y = 0; y < 64; ++y) {
        for (UInt32 x = 0; x < 64; ++x) list.Add(x, y, 1, 1);
    }
    EXPECT_EQ(Indexed(list, 17, 40), std::vector<Int32>{40 * 64 + 17});
    EXPECT_LT(list.LastVisitedNodes(), 80u);
    EXPECT_GT(list.IndexNodeCount(), 1000u);
}

TEST(TableRangeStyleIndex, RectanglesAtTheEndOfTheUInt32Range) {
    // Right and bottom edges past 2^31 and up to 2^32: a 32-bit sum would
    // wrap and lose these styles.
    TableRangeStyleSet list;
    const std::vector<Range> ranges = {
        {0xFFFFFFF0u, 0, 0x10, 4}, {0x7FFFFFF0u, 0x7FFFFFF0u, 0x20, 0x20}, {0, 0xFFFFFFFEu, 8, 2},
        {0, 0, 0xFFFFFFFFu, 1},    {5, 5, 0, 3},                           {1, 1, 2, 2},
    };
    for (const Range& r : ranges) list.Add(r.left, r.top, r.width, r.height);
    for (int i = 0; i < 6; ++i) list.Add(i, 2, 1, 1);  // enough items to split
    const std::vector<std::pair<UInt32, UInt32>> probes = {
        {0xFFFFFFF5u, 1}, {0xFFFFFFFFu, 3}, {0x80000005u, 0x80000005u}, {3, 0xFFFFFFFFu},
        {0xFFFFFFFEu, 0}, {5, 6},           {2, 2},                     {0x7FFFFFEFu, 0x7FFFFFF0u},
    };
    for (const auto& [x, y] : probes) EXPECT_EQ(Indexed(list, x, y), BruteForce(list, x, y)) << x << "," << y;
    EXPECT_EQ(Indexed(list, 0xFFFFFFF5u, 1), std::vector<Int32>{0});
    EXPECT_EQ(Indexed(list, 0xFFFFFFFEu, 0), (std::vector<Int32>{3, 0}));
}

TEST(TableRangeStyleIndex, CopiesAndLimits) {
    TableRangeStyleSet list;
    list.Add(0, 0, 2, 2).m_style.SetCellSpacing(3.0);
    EXPECT_EQ(Indexed(list, 1, 1), std::vector<Int32>{0});
    TableRangeStyleSet copy(list);
    copy.Add(1, 1, 1, 1);
    EXPECT_EQ(Indexed(copy, 1, 1), (std::vector<Int32>{1, 0}));
    EXPECT_EQ(Indexed(list, 1, 1), std::vector<Int32>{0});
    EXPECT_EQ(copy.At(0).m_style.GetCellSpacing(), 3.0);
    EXPECT_EQ(copy.Get(2), nullptr);
    list.Clear();
    EXPECT_TRUE(Indexed(list, 1, 1).empty());

    for (UInt32 i = 0; i < Limits::kMaxRangeStyles; ++i) list.Add(i, 0, 1, 1);
    EXPECT_THROW(list.Add(0, 0, 1, 1), StorageCapacityException);
    EXPECT_EQ(list.Size(), Limits::kMaxRangeStyles);
}

SimpleBorder MakeBorder(Int32 width, Int32 style, UInt32 color) {
    SimpleBorder border;
    border.SetThickness(width).SetStyle(style).SetColor(color);
    return border;
}

struct PriorityCase {
    const char* what;
    SimpleBorder a, b;
    int priority;
};

TEST(TableBorderPriority, WeightThenDarkness) {
    const PriorityCase cases[] = {
        {"double 40 (120) under triple 20 (200)", MakeBorder(40, 1, 0xFF000000), MakeBorder(20, 2, 0xFF000000), 1},
        {"same weight: black over red", MakeBorder(20, 0, 0xFF000000), MakeBorder(20, 0, 0xFFFF0000), 0},
        {"same weight: red under black", MakeBorder(20, 0, 0xFFFF0000), MakeBorder(20, 0, 0xFF000000), 1},
        {"same brightness sum: less green wins", MakeBorder(10, 0, 0xFF000002), MakeBorder(10, 0, 0xFF000100), 0},
        {"only red differs then green", MakeBorder(10, 0, 0xFF020000), MakeBorder(10, 0, 0xFF000001), 1},
        {"alpha does not count", MakeBorder(10, 0, 0x00112233), MakeBorder(10, 0, 0xFF112233), 2},
        {"weight 0 counts as 1", MakeBorder(0, 0, 0xFF000000), MakeBorder(1, 0, 0xFF000000), 2},
        {"unknown style weighs 1", MakeBorder(7, 40, 0xFF000000), MakeBorder(7, 0, 0xFF000000), 2},
        {"thin-thick-thin-medium 16 per unit", MakeBorder(2, 15, 0xFF000000), MakeBorder(31, 0, 0xFF000000), 0},
    };
    for (const PriorityCase& c : cases) EXPECT_EQ(BorderPriority(c.a, c.b), c.priority) << c.what;
}

TEST(TableBorderPriority, SortOrderIsWeakestFirst) {
    std::vector<SimpleBorder> borders;
    borders.push_back(MakeBorder(40, 2, 0xFF000000));  // heaviest
    borders.push_back(MakeBorder(20, 0, 0xFFFF0000));  // red, lighter than the black of equal weight
    borders.push_back(MakeBorder(20, 0, 0xFF000000));
    borders.push_back(MakeBorder(0, 0, 0xFF000000));   // ties with the next on weight and colour
    borders.push_back(MakeBorder(1, 0, 0xFF000000));
    borders.push_back(MakeBorder(1, 0, 0x00000000));   // same weight and darkness: by whole colour
    std::stable_sort(borders.begin(), borders.end(),
                     [](const SimpleBorder& a, const SimpleBorder& b) { return BorderLess(a, b); });
    const std::vector<std::pair<Int32, UInt32>> expected = {
        {0, 0xFF000000}, {1, 0x00000000}, {1, 0xFF000000}, {20, 0xFFFF0000}, {20, 0xFF000000}, {40, 0xFF000000}};
    ASSERT_EQ(borders.size(), expected.size());
    for (std::size_t i = 0; i < borders.size(); ++i) {
        EXPECT_EQ(borders[i].GetThickness(), expected[i].first) << i;
        EXPECT_EQ(borders[i].GetColor(), expected[i].second) << i;
    }
    EXPECT_FALSE(BorderLess(borders[0], borders[0]));
}

// Borders told apart by width alone.
SimpleBorder Width(Int32 width) { return MakeBorder(width, 0, 0xFF000000); }

class TableCellBordersTest : public TableDocumentFixture {
protected:
    // Row 0 styled: outer sides 10 to 13 (left, top, right, bottom), inner
    // vertical 20, inner horizontal 21.
    static void StyleFirstRow(SimpleTable& table) {
        SimpleTableStyle& style = table.RowStyleForWrite(*table.GetRow(0));
        for (UInt8 side = 0; side < 4; ++side) style.SetOuterBorder(side, Width(10 + side));
        style.SetInsideBorder(1, Width(20));
        style.SetInsideBorder(0, Width(21));
    }
    static Int32 Edge(const SimpleTable& table, UInt32 x, UInt32 y, UInt8 side) {
        bool outer = false;
        return table.GetCellEdgeBorder(x, y, side, outer).GetThickness();
    }

};

TEST_F(TableCellBordersTest, SidesComeFromTheRowStyleByPosition) {
    SimpleTable& table = MakeTable(3, 2);
    StyleFirstRow(table);
    struct Case {
        UInt32 x, y;
        UInt8 side;
        Int32 width;
        bool outer;
    };
    const Case cases[] = {
        {0, 0, eBorderLeft, 10, true},     {1, 0, eBorderLeft, 20, false}, {2, 0, eBorderRight, 12, true},
        {1, 0, eBorderRight, 20, false},   {1, 0, eBorderTop, 11, true},   {1, 0, eBorderBottom, 21, false},
        {1, 1, eBorderBottom, 0, true},  // row 1 reads the empty default row style
    };
    for (const Case& c : cases) {
        bool outer = false;
        EXPECT_EQ(table.GetCellEdgeBorder(c.x, c.y, c.side, outer).GetThickness(), c.width)
            << c.x << "," << c.y << " side " << int(c.side);
        EXPECT_EQ(outer, c.outer) << c.x << "," << c.y << " side " << int(c.side);
    }
    // With cell spacing every side is an inner one.
    table.TableStyle().SetCellSpacing(2.0);
    EXPECT_EQ(Edge(table, 0, 0, eBorderLeft), 20);
    EXPECT_EQ(Edge(table, 1, 0, eBorderTop), 21);
    EXPECT_EQ(Edge(table, 2, 0, eBorderRight), 20);
    // Past the last row only the table style is left.
    table.TableStyle().ClearCellSpacing();
    table.TableStyle().SetOuterBorder(eBorderBottom, Width(33));
    bool outer = true;
    EXPECT_EQ(table.GetCellEdgeBorder(0, 7, eBorderBottom, outer).GetThickness(), 33);
}

TEST_F(TableCellBordersTest, CellsOwnSidesHiddenSidesAndSpacers) {
    SimpleTable& table = MakeTable(3, 1);
    StyleFirstRow(table);
    SimpleTableCell* middle = table.GetCell(1, 0);
    middle->BoxBorder().SetSide(eBorderTop, Width(5));
    EXPECT_EQ(Edge(table, 1, 0, eBorderTop), 5);
    middle->SetBorderHidden(eBorderTop, true);
    EXPECT_EQ(Edge(table, 1, 0, eBorderTop), 0);
    EXPECT_EQ(Edge(table, 1, 0, eBorderLeft), 20);

    // Left of a cell whose left neighbours are all spacers is outer.
    table.GetCell(0, 0)->SetSpacer(true);
    bool outer = false;
    EXPECT_EQ(table.GetCellEdgeBorder(1, 0, eBorderLeft, outer).GetThickness(), 10);
    EXPECT_TRUE(outer);
    EXPECT_EQ(Edge(table, 0, 0, eBorderRight), 0);  // a spacer draws nothing
    EXPECT_EQ(Edge(table, 2, 0, eBorderLeft), 20);  // the middle cell is no spacer
}

TEST_F(TableCellBordersTest, PlaceholdersReadTheNewestRangeStyleThatHasTheSide) {
    SimpleTable& table = MakeTable(3, 2);
    SimpleTableStyle& older = table.AddRangeStyle(0, 0, 3, 2);
    older.SetOuterBorder(eBorderLeft, Width(10));
    older.SetInsideBorder(1, Width(5));
    SimpleTableStyle& newer = table.AddRangeStyle(1, 0, 1, 1);
    newer.SetOuterBorder(eBorderLeft, Width(30));
    EXPECT_EQ(table.NumRangeStyles(), 2u);

    EXPECT_EQ(table.GetRangeStyleBorder(1, 0, eBorderLeft).GetThickness(), 30);  // newer, on its edge
    EXPECT_EQ(table.GetRangeStyleBorder(1, 0, eBorderRight).GetThickness(), 5);  // newer has none: older's inner
    EXPECT_EQ(table.GetRangeStyleBorder(0, 1, eBorderLeft).GetThickness(), 10);
    EXPECT_EQ(table.GetRangeStyleBorder(1, 1, eBorderLeft).GetThickness(), 5);
    EXPECT_EQ(table.GetRangeStyleBorder(1, 1, eBorderTop).GetThickness(), 0);  // no inner horizontal, no parent
    EXPECT_EQ(Edge(table, 1, 0, eBorderLeft), 30);

    // A real cell without borders of its own does not read range styles.
    table.GetCell(1, 0);
    EXPECT_EQ(Edge(table, 1, 0, eBorderLeft), 0);

    TableRange2D range;
    const SimpleTableStyle* style = nullptr;
    ASSERT_TRUE(table.GetRangeStyle(1, range, &style));
    EXPECT_EQ(range, TableRange2D(1, 1, 0, 1));
    EXPECT_EQ(style, &newer);
    EXPECT_FALSE(table.GetRangeStyle(2, range, &style));
}

TEST_F(TableCellBordersTest, CollapsedBordersBetweenNeighbours) {
    SimpleTable& table = MakeTable(3, 1);
    table.GetCell(0, 0)->BoxBorder().SetSide(eBorderRight, MakeBorder(40, 1, 0xFF000000));  // weight 120
    table.GetCell(1, 0)->BoxBorder().SetSide(eBorderLeft, MakeBorder(20, 2, 0xFF000000));   // weight 200
    bool outer = false;
    const iBorder& met = table.GetCollapsedBorder(0, 0, eBorderRight, outer, true);
    EXPECT_EQ(met.GetThickness(), 20);
    EXPECT_EQ(met.GetStyle(), 2);
    outer = false;
    EXPECT_EQ(table.GetCollapsedBorder(0, 0, eBorderRight, outer, false).GetThickness(), 40);
    outer = false;
    EXPECT_EQ(table.GetCollapsedBorder(1, 0, eBorderLeft, outer, true).GetThickness(), 20);
    table.TableStyle().SetCellSpacing(1.0);  // separate borders: each cell keeps its own
    outer = false;
    EXPECT_EQ(table.GetCollapsedBorder(0, 0, eBorderRight, outer, true).GetThickness(), 40);
    table.TableStyle().ClearCellSpacing();
    // The outer side of the first column needs no neighbour.
    table.GetCell(0, 0)->BoxBorder().SetSide(eBorderLeft, Width(3));
    outer = false;
    EXPECT_EQ(table.GetCollapsedBorder(0, 0, eBorderLeft, outer, true).GetThickness(), 3);
    EXPECT_TRUE(outer);
}

TEST_F(TableCellBordersTest, NoBorderInsideAMergedCell) {
    SimpleTable& table = MakeTable(3, 1);
    SimpleTableCell* cell = table.GetCell(0, 0);
    cell->BoxBorder().SetSide(eBorderRight, Width(9));
    table.MergeCellsSkipChecks(cell, TableRange2D(0, 2, 0, 1), 0, 0.0);
    ASSERT_EQ(table.GetCell(1, 0), cell);
    bool outer = false;
    EXPECT_EQ(table.GetCollapsedBorder(0, 0, eBorderRight, outer, true).GetThickness(), 0);
    outer = false;
    EXPECT_EQ(table.GetCollapsedBorder(1, 0, eBorderRight, outer, true).GetThickness(), 9);
}

TEST_F(TableCellBordersTest, PositionsOutsideTheGridAnswerWithoutCells) {
    SimpleTable& table = MakeTable(2, 2);
    table.TableStyle().SetOuterBorder(eBorderLeft, Width(6));
    table.TableStyle().SetInsideBorder(1, Width(4));
    table.AddRangeStyle(0xFFFFFFF0u, 0xFFFFFFF0u, 0x10, 0x10).SetOuterBorder(eBorderLeft, Width(50));
    // Past the last row the table style answers: the left side there has
    // no spacer to its left, so it is inner; the right side has nothing to
    // its right and is outer. The steps to the neighbours wrap to positions
    // that hold nothing either.
    const UInt32 far = 0xFFFFFFFFu;
    const Int32 expected[4] = {4, 0, 0, 0};
    for (UInt8 side = 0; side < 4; ++side) {
        for (bool neighbour : {false, true}) {
            bool outer = false;
            EXPECT_EQ(table.GetCollapsedBorder(far, far, side, outer, neighbour).GetThickness(), expected[side])
                << int(side) << " " << neighbour;
            EXPECT_EQ(outer, side == eBorderRight) << int(side);
        }
    }
    // No cell there: the range style is not read, whatever covers the position.
    bool outer = false;
    EXPECT_NE(table.GetCellEdgeBorder(0xFFFFFFF0u, 0xFFFFFFF0u, eBorderLeft, outer).GetThickness(), 50);
    EXPECT_EQ(table.GetRangeStyleBorder(0xFFFFFFF0u, 0xFFFFFFF0u, eBorderLeft).GetThickness(), 50);
}

TEST_F(TableCellBordersTest, BackgroundsOfPlaceholdersComeFromRangeStyles) {
    SimpleTable& table = MakeTable(3, 2);
    table.AddRangeStyle(0, 0, 2, 2);  // no background: skipped
    table.AddRangeStyle(1, 0, 2, 2).GetBordersForWrite().SetBackground(0xFF00FF00);
    table.AddRangeStyle(2, 1, 1, 1).GetBordersForWrite().SetBackground(0x00FF0000);  // transparent: skipped
    SimpleTableCell* real = table.GetCell(1, 1);
    SimpleTableCell* coloured = table.GetCell(2, 0);
    coloured->BoxBorder().SetBackground(0x80FF0000);

    struct Case {
        UInt32 x, y;
        bool present;
        UInt32 color;
    };
    const Case cases[] = {
        {2, 1, true, 0xFF00FF00},  // placeholder inside the green range
        {1, 1, false, 0},          // real cell without its own: none, even inside the range
        {2, 0, true, 0x80FF0000},  // its own
        {0, 0, false, 0},          // placeholder outside any range with a background
        {5, 5, false, 0},          // no position
    };
    for (const Case& c : cases) {
        UInt32 color = 1;
        const GradientFill* gradient = nullptr;
        const ImageDescription* image = nullptr;
        EXPECT_EQ(table.GetCellBackground(c.x, c.y, color, gradient, image), c.present) << c.x << "," << c.y;
        EXPECT_EQ(color, c.color) << c.x << "," << c.y;
    }
    EXPECT_EQ(&table.GetCellBoxBorder(1, 1), &table.GetCellBoxBorder(5, 5));  // the one empty box
    (void)real;
}

}  // namespace table_borders_test
}  // namespace kzr::Layout
