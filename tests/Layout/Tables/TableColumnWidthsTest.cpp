// Column widths of tables: the fixed layout from the column settings, the
// automatic layout from the cells' measured widths, the shrinking order and
// the clamping of widths a document may ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "Layout/Tables/TableColumnWidths.h"

namespace kzr::Layout::TableWidths {
namespace {

using Widths = std::vector<Int32>;

Setting Auto() { return {0, 0.0}; }
Setting Percent(double value) { return {1, value}; }
Setting Points(double value) { return {2, value}; }

struct FixedCase {
    const char* what;
    FixedInput in;
    bool keep_unscaled;
    Widths expected;
};

TEST(TableColumnWidthsTest, FixedLayout) {
    const FixedCase cases[] = {
        {"three automatic columns share 300 pt", {{Auto(), Auto(), Auto()}, 0, 12000, 2, {}}, false,
         {4000, 4000, 4000}},
        {"an odd total splits with rint: 3.5 gives 4, then 3", {{Auto(), Auto()}, 0, 7, 2, {}}, false, {4, 3}},
        {"a spanning 200 pt cell adds what its columns lack to the last",
         {{Points(50), Points(60)}, 0, 0, 0, {{0, 0, 2, Points(200)}}}, false, {2000, 6000}},
        {"keeping unscaled, an empty automatic column in the span adds nothing",
         {{Auto(), Points(60)}, 0, 0, 0, {{0, 0, 2, Points(200)}}}, true, {0, 2400}},
        {"not keeping unscaled, the same span widens the last column",
         {{Auto(), Points(60)}, 0, 0, 0, {{0, 0, 2, Points(200)}}}, false, {0, 8000}},
        // The narrower span settles first whatever the list order.
        {"spans are taken by end column",
         {{Points(10), Points(10), Points(10)}, 0, 0, 0, {{0, 0, 3, Points(60)}, {1, 0, 2, Points(40)}}}, false,
         {400, 1200, 800}},
        {"percentages of the table width, default width for automatic columns",
         {{Percent(25), Auto(), Percent(50)}, 1000, 8000, 0, {}}, false, {2000, 1000, 4000}},
        {"scaling to the table width carries the remainder", {{Points(0.025), Points(0.025), Points(0.025)}, 0, 10, 2, {}},
         false, {3, 4, 3}},
        {"keeping unscaled leaves the sum alone", {{Points(10), Points(10)}, 0, 10000, 2, {}}, true, {400, 400}},
        {"a span past the last column is clipped", {{Points(10), Points(10)}, 0, 0, 0, {{0, 1, 5, Points(30)}}},
         false, {400, 1200}},
        {"no columns", {{}, 0, 12000, 2, {}}, false, {}},
    };
    for (const FixedCase& c : cases) EXPECT_EQ(FixedColumnWidths(c.in, c.keep_unscaled), c.expected) << c.what;
}

TEST(TableColumnWidthsTest, LengthsRoundToEvenAndStayWithinTheLimit) {
    const Int32 max = Limits::kMaxTableLength;
    EXPECT_EQ(Units(0.0125), 0);  // 0.5 units
    EXPECT_EQ(Units(0.0375), 2);  // 1.5 units
    EXPECT_EQ(Units(-0.0375), -2);
    EXPECT_EQ(Units(1e12), max);
    EXPECT_EQ(Units(-1e300), -max);
    EXPECT_EQ(Units(std::numeric_limits<double>::infinity()), max);
    EXPECT_EQ(Units(std::nan("")), 0);
    EXPECT_EQ(PercentOf(std::numeric_limits<Int32>::max(), 1e300), max);
    EXPECT_EQ(PercentOf(8000, 12.5), 1000);

    // A document's huge column widths: every column is clamped, the sum
    // saturates instead of wrapping, and scaling to the table width works
    // from the 64-bit total.
    FixedInput wide;
    wide.m_columns.assign(4096, Points(1e9));
    const Widths widths = FixedColumnWidths(wide, false);
    for (Int32 w : widths) ASSERT_EQ(w, max);
    EXPECT_EQ(SumOf(widths), std::numeric_limits<Int32>::max());
    wide.m_table_width = 4096 * 100;
    wide.m_preferred_kind = 2;
    const Widths scaled = FixedColumnWidths(wide, false);
    for (Int32 w : scaled) ASSERT_EQ(w, 100);
}

TEST(TableColumnWidthsTest, DistributingKeepsTheWholeAndSkipsFixedColumns) {
    Widths widths = {1000, 2000, 500};
    DistributeWidth(widths, 0, 3, 3000, 3500, nullptr);
    EXPECT_EQ(widths, (Widths{857, 1714, 429}));

    Widths equal = {9, 9, 9, 9};
    DistributeWidth(equal, 1, 3, 10, 0, nullptr);  // no basis: equal shares
    EXPECT_EQ(equal, (Widths{9, 3, 4, 3}));

    Widths some = {100, 100, 100};
    const std::vector<bool> fixed = {false, true, false};
    EnsureSpanWidth(some, 0, 3, 500, &fixed);  // the free columns take the lack
    EXPECT_EQ(some, (Widths{200, 100, 200}));
    Widths all_fixed = {100, 300};
    const std::vector<bool> both = {true, true};
    EnsureSpanWidth(all_fixed, 0, 2, 800, &both);  // then all of them
    EXPECT_EQ(all_fixed, (Widths{200, 600}));
    EnsureSpanWidth(all_fixed, 0, 2, 700, &both);  // wide enough already
    EXPECT_EQ(all_fixed, (Widths{200, 600}));

    Widths percent = {1000, 2000, 700};
    ScalePercentageColumns({Percent(10), Percent(10), Points(5)}, percent);
    EXPECT_EQ(percent, (Widths{2000, 2000, 700}));  // the common ratio, none narrower
}

// Measurements by cell: (min, max).
class TableMeasure : public iCellMeasure {
public:
    explicit TableMeasure(std::map<int, std::pair<Int32, Int32>> sizes) : m_sizes(std::move(sizes)) {}
    Int32 MinWidth(const AutoCell& cell, bool, bool) override {
        ++m_calls;
        return m_sizes.at(Key(cell)).first;
    }
    Int32 MaxWidth(const AutoCell& cell, bool, bool) override {
        ++m_calls;
        return m_sizes.at(Key(cell)).second;
    }
    int m_calls = 0;

private:
    static int Key(const AutoCell& cell) { return static_cast<int>(reinterpret_cast<std::intptr_t>(cell.m_cell)); }
    std::map<int, std::pair<Int32, Int32>> m_sizes;
};

AutoCell Cell(int id, UInt32 start, UInt32 span = 1, bool no_wrap = false) {
    AutoCell cell;
    cell.m_start = start;
    cell.m_span = span;
    cell.m_no_wrap = no_wrap;
    cell.m_cell = reinterpret_cast<const void*>(std::intptr_t(id));
    return cell;
}

// An automatic, a 100 pt and a 50 % column, one row of cells.
AutoInput ThreeKinds(Int32 available) {
    AutoInput in;
    in.m_columns = {Auto(), Points(100), Percent(50)};
    in.m_available = available;
    in.m_rows = {{Cell(1, 0), Cell(2, 1), Cell(3, 2)}};
    return in;
}

TEST(TableColumnWidthsTest, AutomaticLayoutShrinksAutomaticThenAbsoluteThenPercentageColumns) {
    const std::map<int, std::pair<Int32, Int32>> sizes = {{1, {1000, 6000}}, {2, {2000, 3000}}, {3, {500, 5000}}};
    const struct {
        Int32 available;
        Widths expected;
    } cases[] = {
        {20000, {6000, 4000, 5000}},  // room: the preferred widths
        {12000, {3000, 4000, 5000}},  // the automatic column gives first
        {6000, {1000, 2000, 3000}},   // then the absolute one, then the percentage one
        {3000, {857, 1714, 429}},     // all at their minimum: scaled to the room
    };
    for (const auto& c : cases) {
        TableMeasure measure(sizes);
        EXPECT_EQ(AutoColumnWidths(ThreeKinds(c.available), measure), c.expected) << c.available;
    }
}

TEST(TableColumnWidthsTest, AutomaticLayoutOfSpansNoWrapAndDefiniteWidths) {
    // A spanning cell widens its columns in proportion to what they had.
    AutoInput spans;
    spans.m_columns = {Auto(), Auto()};
    spans.m_available = 10000;
    spans.m_rows = {{Cell(1, 0, 2)}, {Cell(2, 0), Cell(3, 1)}};
    TableMeasure span_measure({{1, {3000, 8000}}, {2, {500, 1000}}, {3, {500, 3000}}});
    EXPECT_EQ(AutoColumnWidths(spans, span_measure), (Widths{2000, 6000}));

    // A cell that may not wrap keeps its whole line however narrow the room.
    AutoInput no_wrap;
    no_wrap.m_columns = {Auto(), Auto()};
    no_wrap.m_available = 3000;
    no_wrap.m_rows = {{Cell(1, 0, 1, true), Cell(2, 1)}};
    TableMeasure wrap_measure({{1, {200, 2500}}, {2, {100, 2500}}});
    EXPECT_EQ(AutoColumnWidths(no_wrap, wrap_measure), (Widths{2500, 500}));

    // A definite table width: the columns fill it, and only automatic
    // columns take the extra.
    AutoInput definite;
    definite.m_columns = {Auto(), Points(50)};
    definite.m_table_width = 10000;
    definite.m_preferred_kind = 2;
    definite.m_available = 20000;
    definite.m_rows = {{Cell(1, 0), Cell(2, 1)}};
    TableMeasure definite_measure({{1, {500, 3000}}, {2, {500, 1000}}});
    EXPECT_EQ(AutoColumnWidths(definite, definite_measure), (Widths{8000, 2000}));

    // Filling the available width on the stacking axis: the room is the
    // target of the shrink, but the columns are not scaled down to it
    // below their minima (3000 scales them, above).
    AutoInput fill = ThreeKinds(3000);
    fill.m_rows_fill_available = true;
    TableMeasure fill_measure({{1, {1000, 6000}}, {2, {2000, 3000}}, {3, {500, 5000}}});
    EXPECT_EQ(AutoColumnWidths(fill, fill_measure), (Widths{1000, 2000, 500}));
}

// The outer-column flags each cell is measured with: a cell that reaches
// the table's first or last column counts that side's whole spacing and
// border, whatever column it starts in.
TEST(TableColumnWidthsTest, CellsAreMeasuredAsOuterWhenTheyReachTheTablesSides) {
    class Flags : public iCellMeasure {
    public:
        Int32 MinWidth(const AutoCell& cell, bool first, bool last) override { return Note(cell, first, last); }
        Int32 MaxWidth(const AutoCell& cell, bool first, bool last) override { return Note(cell, first, last); }
        std::map<UInt32, std::pair<bool, bool>> m_seen;

    private:
        Int32 Note(const AutoCell& cell, bool first, bool last) {
            const auto [it, fresh] = m_seen.try_emplace(cell.m_start, first, last);
            EXPECT_TRUE(fresh || it->second == std::make_pair(first, last)) << "start " << cell.m_start;
            return 100;
        }
    };
    const struct {
        const char* what;
        UInt32 start;
        UInt32 span;
        bool first;
        bool last;
    } cases[] = {
        {"one column inside", 1, 1, false, false},
        {"the last column", 3, 1, false, true},
        {"a span over every column", 0, 4, true, true},
        {"a span from the first column", 0, 2, true, false},
        {"a span inside", 1, 2, false, false},
        {"a span up to the last column", 2, 2, false, true},
        {"a span past the last column", 2, 5, false, true},
    };
    for (const auto& c : cases) {
        AutoInput in;
        in.m_columns = {Auto(), Auto(), Auto(), Auto()};
        in.m_available = 10000;
        in.m_rows = {{Cell(1, c.start, c.span)}};
        Flags flags;
        AutoColumnWidths(in, flags);
        ASSERT_EQ(flags.m_seen.count(c.start), 1u) << c.what;
        EXPECT_EQ(flags.m_seen[c.start], std::make_pair(c.first, c.last)) << c.what;
    }
}

TEST(TableColumnWidthsTest, ShrinkingRespectsSpanningMinimaAndSharesEqually) {
    // The spanning minimum 3000 holds back slack: the columns stop at 3000
    // although the target is 2500.
    Widths preferred = {2000, 6000};
    ShrinkColumnsToWidth(2500, 0, {500, 500}, {Auto(), Auto()}, {{0, 2, 3000}}, preferred);
    EXPECT_EQ(preferred, (Widths{929, 2071}));
    Widths free = {2000, 6000};
    ShrinkColumnsToWidth(2500, 0, {500, 500}, {Auto(), Auto()}, {}, free);
    EXPECT_EQ(SumOf(free), 2500);

    // Percentage columns: 1000 over three, the first one a unit more; what
    // the second cannot give passes to the third.
    Widths percent = {1000, 1000, 1000};
    ShrinkColumnsToWidth(2000, 0, {0, 900, 0}, {Percent(10), Percent(10), Percent(10)}, {}, percent);
    EXPECT_EQ(percent, (Widths{666, 900, 434}));

    // Nothing to shrink when the target is met, and no division by zero
    // without slack.
    Widths fits = {100, 200};
    ShrinkColumnsToWidth(400, 0, {0, 0}, {Auto(), Auto()}, {}, fits);
    EXPECT_EQ(fits, (Widths{100, 200}));
    Widths stuck = {100, 200};
    ShrinkColumnsToWidth(10, 0, {100, 200}, {Auto(), Points(5)}, {}, stuck);
    EXPECT_EQ(stuck, (Widths{100, 200}));
}

TEST(TableColumnWidthsTest, HugeMeasurementsAndSettingsDoNotOverflow) {
    AutoInput in;
    in.m_columns.assign(8, Points(1e300));
    in.m_available = std::numeric_limits<Int32>::max();
    in.m_indent = std::numeric_limits<Int32>::min();
    for (UInt32 i = 0; i < 8; ++i) in.m_rows.push_back({Cell(int(i), i, 1, true)});
    std::map<int, std::pair<Int32, Int32>> sizes;
    for (int i = 0; i < 8; ++i) sizes[i] = {std::numeric_limits<Int32>::max(), std::numeric_limits<Int32>::max()};
    TableMeasure measure(sizes);
    const Widths widths = AutoColumnWidths(in, measure);
    ASSERT_EQ(widths.size(), 8u);
    for (Int32 w : widths) {
        EXPECT_GE(w, 0);
        EXPECT_LE(w, Limits::kMaxTableLength);
    }
}

}  // namespace
}  // namespace kzr::Layout::TableWidths
