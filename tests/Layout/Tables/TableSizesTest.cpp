/*
 * Checks how a table's stored row heights and column widths change when space is distributed, set,
 * merged in from cells or refused by a range check. A test gets its table from the fixture's
 * MakeTable(columns, rows), changes it through table calls and mostly compares whole size lists,
 * so a write to a neighbouring row or column shows up too. Heights are Int32 units of 1/40 point
 * (0.025), while a width is a kind with a double value: kind 0 is automatic, 1 percent, 2 points.
 * The last test carries the widths on into pagination, which turns them into units.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/TableDocumentFixture.h"

namespace kzr::Layout {
namespace table_sizes_test {

// The helpers copy the size lists out of the table, so a list taken before a call stays as it was
// and can be compared with one taken afterwards.
class TableSizesTest : public TableDocumentFixture {
protected:
    // Returns the stored units, not what RowHeight reports: a row whose height was never set shows
    // up here as -1, while RowHeight answers with the default height for it.
    static std::vector<Int32> Heights(const SimpleTable& table) {
        const auto& sizes = table.RowSizes();
        return std::vector<Int32>(sizes.begin(), sizes.end());
    }
    static std::vector<TableWidthSpec> Widths(const SimpleTable& table) {
        const auto& sizes = table.ColumnSizes();
        return std::vector<TableWidthSpec>(sizes.begin(), sizes.end());
    }

};

TEST_F(TableSizesTest, DistributedHeightsAreWholeUnitsThatAddUp) {
    struct Case {
        UInt32 first, count;
        double points;
        std::vector<Int32> heights;  // of a 4-row table, rows otherwise -1
    };
    // The expected values fit rounding the running edges, not the single shares: 10 points are 400
    // units, the edges 133.33, 266.67 and 400 round to 133, 267 and 400, and the heights come out
    // as 133, 134 and 133. Likewise 12.3456 points are 493.824 units and give 494. A count of 0
    // writes nothing, and NaN sets its rows to 0 instead of leaving them at -1.
    const Case cases[] = {
        {0, 3, 10.0, {133, 134, 133, -1}},
        {1, 2, 0.05, {-1, 1, 1, -1}},
        {0, 4, 1.0, {10, 10, 10, 10}},
        {3, 1, 12.3456, {-1, -1, -1, 494}},
        {2, 0, 99.0, {-1, -1, -1, -1}},
        {0, 2, std::numeric_limits<double>::quiet_NaN(), {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        SimpleTable& table = MakeTable(2, 4);
        table.DistributeRows(c.first, c.count, c.points);
        EXPECT_EQ(Heights(table), c.heights) << c.first << " " << c.count << " " << c.points;
    }
}

TEST_F(TableSizesTest, HugeTotalsSaturateInsteadOfWrapping) {
    SimpleTable& table = MakeTable(3, 3);
    // 1e12 points would be 4e13 units, far beyond Int32, so the three rows have to share exactly
    // INT32_MAX.
    table.DistributeRows(0, 3, 1e12);
    // Summed in 64 bits, so that heights that overshoot show as a larger sum instead of
    // overflowing here.
    Int64 sum = 0;
    for (Int32 h : Heights(table)) {
        EXPECT_GE(h, 0);
        sum += h;
    }
    EXPECT_EQ(sum, INT32_MAX);

    // A negative total is accepted and saturates at the other end, INT32_MIN units, with no share
    // turning positive.
    table.DistributeColumns(0, 3, -1e15);
    double total = 0;
    for (const TableWidthSpec& w : Widths(table)) {
        EXPECT_EQ(w.m_kind, TableWidthSpec::ePoints);
        EXPECT_LE(w.m_value, 0.0);
        total += w.m_value;
    }
    EXPECT_EQ(total, INT32_MIN * 0.025);
}

TEST_F(TableSizesTest, DistributedColumnsBecomeAbsoluteWidths) {
    SimpleTable& table = MakeTable(3, 1);
    table.SetColumnWidth(0, TableWidthSpec::ePercent, 20.0);
    // 100 points are 4000 units, 2000 for each of the two columns, which read back as 50.0 points.
    // Column 0 lies outside the range and keeps its 20 percent.
    table.DistributeColumns(1, 2, 100.0);
    EXPECT_EQ(Widths(table), (std::vector<TableWidthSpec>{{1, 20.0}, {2, 50.0}, {2, 50.0}}));
    // Now the range covers the percent column as well, and its kind is replaced by points. The 400
    // units split as they do for rows, and the widths are those whole units times 0.025, not 10/3
    // points.
    table.DistributeColumns(0, 3, 10.0);
    EXPECT_EQ(Widths(table), (std::vector<TableWidthSpec>{{2, 133 * 0.025}, {2, 134 * 0.025}, {2, 133 * 0.025}}));
}

TEST_F(TableSizesTest, IndexChecksRefuseAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void(SimpleTable&)> call;
        // Compared as text with the expression the exception carries, so rewriting the checked
        // condition, even to an equivalent one, fails this test.
        const char* condition;
        const char* message;
    };
    // The tables have 2 columns and 3 rows. The start index has to lie inside even for a count of
    // 0, so rows (3, 0) are refused for their start, whereas (1, 3) passes that check and fails on
    // 1 + 3 = 4 > 3.
    const Case cases[] = {
        {"rows from the end", [](SimpleTable& t) { t.DistributeRows(3, 0, 5.0); },
         "first_row_index < m_sizes_y.size()", "row index out of range"},
        {"rows past the end", [](SimpleTable& t) { t.DistributeRows(1, 3, 5.0); },
         "first_row_index + num_rows <= m_sizes_y.size()", "too many rows specified"},
        // 1 + 0xFFFFFFFF wraps to 0 in 32 bits.
        {"row count that wraps", [](SimpleTable& t) { t.DistributeRows(1, 0xFFFFFFFFu, 5.0); },
         "first_row_index + num_rows <= m_sizes_y.size()", "too many rows specified"},
        {"columns from the end", [](SimpleTable& t) { t.DistributeColumns(2, 0, 5.0); },
         "first_column_index < m_sizes_x.size()", "column index out of range"},
        {"columns past the end", [](SimpleTable& t) { t.DistributeColumns(1, 2, 5.0); },
         "first_column_index + num_columns <= m_sizes_x.size()", "too many columns specified"},
        {"column count that wraps", [](SimpleTable& t) { t.DistributeColumns(1, 0xFFFFFFFFu, 5.0); },
         "first_column_index + num_columns <= m_sizes_x.size()", "too many columns specified"},
        {"row height", [](SimpleTable& t) { t.RowHeight(3); }, "row_index < m_sizes_y.size()",
         "Cannot get row height. Outside of range"},
        {"set column width", [](SimpleTable& t) { t.SetColumnWidth(2, 2, 1.0); },
         "column_index < m_sizes_x.size()", "Cannot set column width Outside of range"},
        {"column width", [](SimpleTable& t) { t.ColumnWidth(2); }, "column_index < m_sizes_x.size()",
         "Cannot get column width. Outside of range"},
    };
    for (const Case& c : cases) {
        SimpleTable& table = MakeTable(2, 3);
        // Gives the width list a value that is not the default, so that a call that resets widths
        // before it throws is noticed below.
        table.SetColumnWidth(1, 2, 30.0);
        const std::vector<Int32> heights = Heights(table);
        const std::vector<TableWidthSpec> widths = Widths(table);
        try {
            c.call(table);
            // Without this, a getter that no longer throws would pass, because it leaves both
            // lists unchanged.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const LayoutAssertException& e) {
            EXPECT_STREQ(e.GetConditionalExpression(), c.condition) << c.what;
            EXPECT_STREQ(e.GetMessage(), c.message) << c.what;
        }
        EXPECT_EQ(Heights(table), heights) << c.what;
        EXPECT_EQ(Widths(table), widths) << c.what;
    }
}

TEST_F(TableSizesTest, RowHeightsAndDefaults) {
    SimpleTable& table = MakeTable(2, 2);
    table.SetDefaultRowHeight(10.0125);  // 400.5 units: ties go to the even 400
    EXPECT_EQ(table.DefaultRowHeightUnits(), 400);
    EXPECT_EQ(table.DefaultRowHeight(), 10.0);
    EXPECT_EQ(table.RowHeight(1), 10.0);  // appended, never set

    table.AddRow(ChildPosition::At(0));  // an inserted row slot starts at height 0
    EXPECT_EQ(table.RowHeight(0), 0.0);
    // The former rows have moved down by one; the last of them still has no height of its own and
    // follows the default.
    EXPECT_EQ(table.RowHeight(2), 10.0);

    table.SetDefaultColumnWidth(1e300);
    EXPECT_EQ(table.DefaultColumnWidthUnits(), INT32_MAX);
    table.SetPreferredWidth(1, 75.5);
    EXPECT_EQ(table.PreferredWidth(), (TableWidthSpec{1, 75.5}));
}

TEST_F(TableSizesTest, CellWidthsMergeIntoTheirColumn) {
    struct Case {
        TableWidthSpec column, asked, result;
    };
    // Within one kind the larger value wins: 72 and 100 points give 100, 30 and 20 percent stay
    // 30. Across kinds percent beats points and points beat automatic, whatever the numbers, so 30
    // percent replaces 72 points and 200 points do not displace 30 percent. A column of kind 7,
    // outside 0 to 2, is left as it is.
    const Case cases[] = {
        {{2, 72}, {2, 100}, {2, 100}}, {{2, 72}, {2, 50}, {2, 72}},  {{2, 72}, {1, 30}, {1, 30}},
        {{2, 72}, {0, 5}, {2, 72}},    {{1, 30}, {2, 200}, {1, 30}}, {{1, 30}, {1, 40}, {1, 40}},
        {{1, 30}, {1, 20}, {1, 30}},   {{0, 0}, {0, 15}, {0, 15}},   {{0, 9}, {2, 10}, {2, 10}},
        {{7, 1}, {2, 10}, {7, 1}},
    };
    for (const Case& c : cases) {
        SimpleTable& table = MakeTable(2, 1);
        SimpleTableCell* cell = table.GetCell(1, 0);
        ASSERT_NE(cell, nullptr);
        table.SetColumnWidth(1, c.column.m_kind, c.column.m_value);
        // The false says that the cell does not span columns, so its width goes to column 1, where
        // it sits, and the cell gets no entry of its own.
        table.MergeWidthSpec(*cell, false, c.asked.m_kind, c.asked.m_value);
        EXPECT_EQ(table.ColumnWidth(1), c.result) << c.column.m_kind << "," << c.column.m_value << " + "
                                                 << c.asked.m_kind << "," << c.asked.m_value;
        EXPECT_EQ(table.SpanningCellWidth(*cell), nullptr);
    }
}

TEST_F(TableSizesTest, SpanningCellsKeepTheirOwnWidth) {
    SimpleTable& table = MakeTable(3, 1);
    SimpleTableCell* cell = table.GetCell(0, 0);
    ASSERT_NE(cell, nullptr);
    table.SetColumnWidth(0, 2, 72.0);
    // Only a cell the grid holds over several columns has a width of its own.
    table.MergeCellsSkipChecks(cell, TableRange2D(0, 2, 0, 1), 0, 0.0);
    // Taken after the merge, so the comparison at the end covers just the width calls.
    const std::vector<TableWidthSpec> widths = Widths(table);

    table.MergeWidthSpec(*cell, true, 0, 0.0);
    EXPECT_EQ(table.SpanningCellWidth(*cell), nullptr);
    table.MergeWidthSpec(*cell, true, 2, 144.0);
    ASSERT_NE(table.SpanningCellWidth(*cell), nullptr);
    EXPECT_EQ(*table.SpanningCellWidth(*cell), (TableWidthSpec{2, 144.0}));
    // Percent beats points here too, although 40 is less than 144.
    table.MergeWidthSpec(*cell, true, 1, 40.0);
    EXPECT_EQ(*table.SpanningCellWidth(*cell), (TableWidthSpec{1, 40.0}));
    table.MergeWidthSpec(*cell, true, 0, 0.0);  // automatic leaves the last one
    EXPECT_EQ(*table.SpanningCellWidth(*cell), (TableWidthSpec{1, 40.0}));
    EXPECT_EQ(Widths(table), widths);
}

// Cutting a merged cell back leaves its width with the cell (and the
// copies made of it) only while it still spans columns: a cell split to one
// column asks for its column's width again.
TEST_F(TableSizesTest, SplitCellsAskForTheirColumnsWidthAgain) {
    struct Case {
        const char* what;
        UInt32 merged_columns;
        // Cuts through the table or through the cell's own span property; a cut to one column has
        // to end in the same state either way.
        std::function<void(SimpleTable&, SimpleTableCell&)> cut;
        std::vector<TableWidthSpec> specs;  // WidthSpec of the cell at each column afterwards
        std::vector<Int32> fixed;          // fixed column widths afterwards
    } cases[] = {
        {"split to single columns", 2,
         [](SimpleTable& t, SimpleTableCell& c) { t.SplitOrMergeCells(c, TableRange2D(0, 1, 0, 1)); },
         {{2, 50.0}, {2, 50.0}}, {2000, 2000}},
        {"span property set to 1", 2,
         [](SimpleTable&, SimpleTableCell& c) { c.SetProperty(Prop::HorizontalSpan, PropertyValue::Number(1.0), 0); },
         {{2, 50.0}, {2, 50.0}}, {2000, 2000}},
        {"narrowed to two columns", 3,
         [](SimpleTable& t, SimpleTableCell& c) { t.SplitOrMergeCells(c, TableRange2D(0, 2, 0, 1)); },
         {{2, 144.0}, {2, 144.0}, {2, 50.0}}, {2000, 3760, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleTable& table = MakeTable(c.merged_columns, 1);
        for (UInt32 x = 0; x < c.merged_columns; ++x) table.SetColumnWidth(x, TableWidthSpec::ePoints, 50.0);
        SimpleTableCell* cell = table.GetCell(0, 0);
        ASSERT_NE(cell, nullptr);
        // The cell starts with 144 points of its own over columns of 50 points, so the two sources
        // of a width can be told apart afterwards.
        table.MergeCellsSkipChecks(cell, TableRange2D(0, c.merged_columns, 0, 1), TableWidthSpec::ePoints, 144.0);
        c.cut(table, *cell);
        std::vector<TableWidthSpec> specs;
        // In the narrowed case column 1 still lies under the merged cell and reports 144 points
        // like column 0.
        for (UInt32 x = 0; x < c.merged_columns; ++x) specs.push_back(table.GetCell(x, 0)->WidthSpec());
        EXPECT_EQ(specs, c.specs);
        PaginationContextCore core;
        PaginationContext context(core);
        context.m_available.m_extent[eRightDir] = 20000;
        ResultBox box;
        MutableTable working(nullptr, context, table, nullptr);
        // In the narrowed case the cell's 144 points are 5760 units over two columns of 2000, and
        // column 1 takes what is missing: 5760 - 2000 = 3760. After a cut to single columns
        // nothing asks for 144 points any more, and the columns stay at 50 * 40 = 2000.
        working.ComputeFixedColumnWidths(context, box, false);
        const TableColumnWidths& fixed = working.Shared()->m_column_widths;
        EXPECT_EQ(std::vector<Int32>(fixed.begin(), fixed.end()), c.fixed);
    }
}

}  // namespace table_sizes_test
}  // namespace kzr::Layout
