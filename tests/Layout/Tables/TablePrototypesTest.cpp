#include "Layout/Tables/TablePrototypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Tables/TableDocumentFixture.h"

namespace kzr::Layout {
namespace table_prototypes_test {

constexpr UInt32 kGreen = 0xFF00FF00;
constexpr UInt32 kBlue = 0xFF0000FF;
constexpr UInt32 kRed = 0xFFFF0000;

class TablePrototypesTest : public TableDocumentFixture {
protected:
    static SimpleTableCell& Prototype(SimpleTable& table, UInt32 region) {
        return table.PositionalPrototype(region)->Cell();
    }
    // The background of every position, row by row, as the table reads it.
    static std::vector<std::vector<UInt32>> Backgrounds(const SimpleTable& table) {
        std::vector<std::vector<UInt32>> rows;
        for (UInt32 y = 0; y < table.NumRows(); ++y) {
            rows.emplace_back();
            for (UInt32 x = 0; x < table.NumColumns(); ++x) rows.back().push_back(table.GetCell(x, y)->BoxBorder().GetBackground());
        }
        return rows;
    }

};

TEST(TablePrototypeRegions, WhichRegionsApplyWhere) {
    bool none[13] = {};
    bool bands[13] = {};
    bands[4] = bands[6] = bands[8] = bands[9] = bands[10] = bands[11] = true;
    struct Case {
        UInt32 c, r, j, n;
        const bool* enabled;
        std::vector<UInt32> regions;
    };
    const Case cases[] = {
        {0, 3, 0, 3, none, {0, 4, 6}},
        {0, 3, 2, 3, none, {1, 4, 7}},
        {2, 3, 0, 3, none, {2, 5, 6}},
        {1, 3, 1, 3, none, {12}},
        {0, 1, 0, 1, none, {0, 1, 2, 3, 4, 6}},  // one cell: every corner, no last row or column
        {0, 1, 0, 1, bands, {0, 1, 2, 3, 4, 6}},
        // Bands: with a header row and a first column, (1, 1) is the first
        // row band and the first column band.
        {1, 5, 1, 5, bands, {9, 11, 12}},
        {2, 5, 2, 5, bands, {8, 10, 12}},
        {4, 5, 4, 5, bands, {3, 5, 7, 8, 10}},  // 5 and 7 are off: the last row and column stay in the bands
    };
    for (const Case& k : cases) {
        std::vector<UInt32> found;
        for (UInt32 i = 0; i < 13; ++i) {
            if (PrototypeRegionApplies(i, k.c, k.r, k.j, k.n, k.enabled)) found.push_back(i);
        }
        EXPECT_EQ(found, k.regions) << "row " << k.c << " of " << k.r << ", column " << k.j << " of " << k.n;
    }
}

TEST_F(TablePrototypesTest, BackgroundsComeFromTheFirstRegionThatHasOne) {
    SimpleTable& table = MakeTable(3, 3);
    Prototype(table, 4).BoxBorder().SetBackground(kGreen);  // first row
    table.ApplyConditionalFormatting();
    EXPECT_EQ(Backgrounds(table), (std::vector<std::vector<UInt32>>{{kGreen, kGreen, kGreen}, {0, 0, 0}, {0, 0, 0}}));

    SimpleTable& second = MakeTable(3, 3);
    Prototype(second, 6).BoxBorder().SetBackground(kBlue);  // first column
    Prototype(second, 4).BoxBorder().SetBackground(kGreen);
    second.GetCell(1, 0)->BoxBorder().SetBackground(kRed);  // a cell's own stays
    second.ApplyConditionalFormatting();
    EXPECT_EQ(Backgrounds(second),
              (std::vector<std::vector<UInt32>>{{kGreen, kRed, kGreen}, {kBlue, 0, 0}, {kBlue, 0, 0}}));
}

TEST_F(TablePrototypesTest, RowBandsStartAfterTheHeaderRow) {
    for (bool header : {false, true}) {
        SimpleTable& table = MakeTable(2, 6);
        table.PositionalPrototype(11)->SetEnabled(true);
        Prototype(table, 11).BoxBorder().SetBackground(kGreen);
        table.PositionalPrototype(4)->SetEnabled(header);
        table.ApplyConditionalFormatting();
        std::vector<UInt32> banded;
        for (UInt32 y = 0; y < 6; ++y) {
            if (table.GetCell(1, y)->BoxBorder().GetBackground() == kGreen) banded.push_back(y);
        }
        EXPECT_EQ(banded, header ? (std::vector<UInt32>{1, 3, 5}) : (std::vector<UInt32>{0, 2, 4})) << header;
    }
}

TEST_F(TablePrototypesTest, OwnBordersStayAndMissingSidesAreFilled) {
    SimpleTable& table = MakeTable(2, 2);
    SimpleBorder thick;
    thick.SetThickness(50).SetColor(kBlue);
    Prototype(table, 0).BoxBorder().SetSide(eBorderLeft, thick);
    Prototype(table, 0).BoxBorder().SetSide(eBorderTop, thick);
    SimpleTableCell* corner = table.GetCell(0, 0);
    SimpleBorder own;
    own.SetThickness(7).SetColor(kRed);
    corner->BoxBorder().SetSide(eBorderLeft, own);
    table.ApplyConditionalFormatting();
    EXPECT_EQ(corner->BoxBorder().GetSide(eBorderLeft).GetThickness(), 7);
    EXPECT_EQ(corner->BoxBorder().GetSide(eBorderLeft).GetColor(), kRed);
    EXPECT_EQ(corner->BoxBorder().GetSide(eBorderTop).GetThickness(), 50);
    EXPECT_EQ(table.GetCell(1, 0)->BoxBorder().GetSide(eBorderTop).GetThickness(), 0);
}

TEST_F(TablePrototypesTest, MergedCellsTakeTheFormatOfTheirFirstPosition) {
    // The cell of column 1 over rows 0 and 1 is a first-row cell: the inside
    // prototype, which applies to (1, 1), does not reach it.
    SimpleTable& table = MakeTable(3, 3);
    SimpleTableCell* merged = table.GetCell(1, 0);
    table.MergeCellsSkipChecks(merged, TableRange2D(1, 1, 0, 2), 0, 0.0);
    ASSERT_EQ(table.GetCell(1, 1), merged);
    Prototype(table, 12).BoxBorder().SetBackground(kRed);
    SimpleBorder line;
    line.SetThickness(4);
    Prototype(table, 12).BoxBorder().SetSide(eBorderBottom, line);
    table.ApplyConditionalFormatting();
    EXPECT_EQ(merged->BoxBorder().GetBackground(), 0u);
    EXPECT_EQ(merged->BoxBorder().GetSide(eBorderBottom).GetThickness(), 0);
    EXPECT_EQ(table.GetCell(1, 2)->BoxBorder().GetBackground(), 0u);  // last row
}

TEST_F(TablePrototypesTest, PlaceholdersBecomeCellsWithTheirPositionsFormat) {
    // Formatting the one shared placeholder would give every empty position
    // the format of the last one visited.
    SimpleTable& table = MakeTable(2, 2);
    Prototype(table, 4).BoxBorder().SetBackground(kGreen);
    Prototype(table, 12).BoxBorder().SetBackground(kRed);  // applies nowhere in a 2 x 2 table
    Prototype(table, 5).BoxBorder().SetBackground(kBlue);
    table.ApplyConditionalFormatting();
    const SimpleTable& read = table;
    for (UInt32 y = 0; y < 2; ++y) {
        for (UInt32 x = 0; x < 2; ++x) {
            const SimpleTableCell* cell = read.GetCell(x, y);
            ASSERT_NE(cell, nullptr);
            EXPECT_FALSE(table.IsDefaultCell(cell));
            EXPECT_EQ(cell->BoxBorder().GetBackground(), y == 0 ? kGreen : kBlue) << x << "," << y;
        }
    }
    EXPECT_EQ(table.DefaultCell()->BoxBorder().GetBackground(), 0u);

    // Positions no prototype changes keep the placeholder.
    SimpleTable& taller = MakeTable(2, 3);
    Prototype(taller, 4).BoxBorder().SetBackground(kGreen);
    taller.ApplyConditionalFormatting();
    const SimpleTable& tall = taller;
    EXPECT_FALSE(taller.IsDefaultCell(tall.GetCell(1, 0)));
    EXPECT_TRUE(taller.IsDefaultCell(tall.GetCell(1, 1)));
    EXPECT_TRUE(taller.IsDefaultCell(tall.GetCell(0, 2)));
}

TEST_F(TablePrototypesTest, TextPropertiesComeFromThePrototypeStyles) {
    SimpleTable& table = MakeTable(2, 2);
    SimpleParagraphStyle plain;
    table.SetParagraphStyle(&plain);
    iParagraphStyle* first_row = table.PositionalPrototype(4)->ParagraphStyleHandle().ParagraphStyle();
    iParagraphStyle* last_row = table.PositionalPrototype(5)->ParagraphStyleHandle().ParagraphStyle();
    ASSERT_NE(first_row, nullptr);
    ASSERT_NE(last_row, nullptr);
    ASSERT_NE(first_row, table.ParagraphStyle());
    first_row->SetBold(true);
    first_row->SetColor(TextColor{kRed, false});
    last_row->SetItalic(true);
    table.GetCell(1, 0)->GetOrCreateTextStyle()->SetBold(false);
    table.ApplyConditionalFormatting();

    const iTextStyle* corner = table.GetCell(0, 0)->GetTextStyle();
    EXPECT_TRUE(corner->GetBold());
    EXPECT_EQ(corner->GetColor(), (TextColor{kRed, false}));
    EXPECT_FALSE(corner->GetItalic());
    const iTextStyle* own = table.GetCell(1, 0)->GetTextStyle();
    EXPECT_FALSE(own->GetBold());
    EXPECT_EQ(own->GetColor(), (TextColor{kRed, false}));
    const iTextStyle* bottom = table.GetCell(1, 1)->GetTextStyle();
    EXPECT_TRUE(bottom->GetItalic());
    EXPECT_FALSE(bottom->GetBold());
    // The prototypes hold copies: the table's own style is untouched.
    EXPECT_FALSE(table.ParagraphStyle()->GetBold());
    EXPECT_FALSE(table.ParagraphStyle()->GetItalic());
}

TEST_F(TablePrototypesTest, CellsSharingTheirRowsStyleAreFormattedApart) {
    // Rows and cells start with a copy of their parent's text style handle:
    // writing the first row's bold through it would make every cell bold.
    SimpleTable* table = m_document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End());
    table->SetTextStyleHandle(table->GetStyleManager().NewTextStyle());
    table->SetNumColumns(2);
    table->SetNumRows(2);
    SimpleTableCell* below = table->GetCell(0, 1);
    ASSERT_EQ(below->GetTextStyleHandle(), table->GetTextStyleHandle());
    SimpleParagraphStyle plain;
    table->SetParagraphStyle(&plain);
    table->PositionalPrototype(4)->ParagraphStyleHandle().ParagraphStyle()->SetBold(true);
    table->PositionalPrototype(12)->ParagraphStyleHandle().ParagraphStyle()->SetItalic(true);
    table->ApplyConditionalFormatting();
    EXPECT_TRUE(table->GetCell(0, 0)->GetTextStyle()->GetBold());
    EXPECT_TRUE(table->GetCell(1, 0)->GetTextStyle()->GetBold());
    EXPECT_FALSE(below->GetTextStyle()->GetBold());
    EXPECT_FALSE(table->GetTextStyle()->GetBold());
}

// Cells given one text style, and the copies a split makes of a cell:
// formatting one must not format the others.
TEST_F(TablePrototypesTest, CellsSharingOneTextStyleAreFormattedApart) {
    struct Case {
        const char* what;
        bool shared;  // a split's copies take styles of their own
        std::function<void(SimpleTable&)> make;
    } cases[] = {
        {"split copies", false,
         [](SimpleTable& table) {
             SimpleTableCell* cell = table.GetCell(0, 1);
             table.MergeCellsSkipChecks(cell, TableRange2D(0, 2, 1, 1), 0, 0.0);
             cell->GetOrCreateTextStyle()->SetItalic(false);
             table.SplitOrMergeCells(*cell, TableRange2D(0, 1, 1, 1));
         }},
        {"one style given to two cells", true,
         [](SimpleTable& table) {
             table.GetCell(0, 1)->GetOrCreateTextStyle()->SetItalic(false);
             table.GetCell(1, 1)->SetTextStyleHandle(table.GetCell(0, 1)->GetTextStyleHandle());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleTable& table = MakeTable(2, 2);
        SimpleParagraphStyle plain;
        table.SetParagraphStyle(&plain);
        c.make(table);
        if (c.shared) {
            ASSERT_EQ(table.GetCell(0, 1)->GetTextStyleHandle(), table.GetCell(1, 1)->GetTextStyleHandle());
        }
        // Bold for the bottom left corner only.
        table.PositionalPrototype(2)->ParagraphStyleHandle().ParagraphStyle()->SetBold(true);
        table.ApplyConditionalFormatting();
        EXPECT_TRUE(table.GetCell(0, 1)->GetTextStyle()->GetBold());
        EXPECT_FALSE(table.GetCell(1, 1)->GetTextStyle()->GetBold());
        EXPECT_FALSE(table.GetCell(1, 1)->GetTextStyle()->GetItalic());
    }
}

TEST_F(TablePrototypesTest, PrototypesStandOutsideTheGrid) {
    SimpleTable& table = MakeTable(2, 2);
    iPositionalPrototypeCell* first = table.PositionalPrototype(0);
    EXPECT_EQ(table.PositionalPrototype(0), first);
    EXPECT_FALSE(first->IsEnabled());
    SimpleTableCell& cell = first->Cell();
    EXPECT_EQ(cell.HorizontalSpan(), 0u);
    EXPECT_EQ(cell.VerticalSpan(), 0u);
    EXPECT_EQ(cell.GetRange2D(), TableRange2D());
    EXPECT_EQ(cell.Column(), 0u);
    cell.SetRow(1);
    EXPECT_EQ(cell.Row(), 0u);
    EXPECT_EQ(cell.MergeWithRange(TableRange2D(0, 2, 0, 2), 0, 0.0), &cell);
    EXPECT_EQ(table.GetCell(0, 0)->HorizontalSpan(), 1u);
    // A copy of the table's paragraph style, which every table has.
    ASSERT_NE(cell.ParagraphStyle(), nullptr);
    EXPECT_NE(cell.ParagraphStyle(), table.ParagraphStyle());

    // Thirteen prototypes: an index past them is refused, not read.
    EXPECT_THROW(table.PositionalPrototype(13), LayoutAssertException);
    EXPECT_THROW(table.PositionalPrototype(0xFFFFFFFFu), LayoutAssertException);
}

}  // namespace table_prototypes_test
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace table_prototypes_test {

// A clone shares the prototypes, and keeps using them once the table that
// made them is gone; a prototype's width is no column's width.
TEST_F(TablePrototypesTest, ClonesShareThePrototypesAndOutliveTheirSource) {
    SimpleTable* table = &MakeTable(2, 2);
    Prototype(*table, 4).BoxBorder().SetBackground(kGreen);
    iContentNode* copy = table->CloneInto(m_document.CurrentSection(), 0, ChildPosition::End());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetTypeId(), TypeId::kTable);
    auto* clone = static_cast<SimpleTable*>(copy);
    EXPECT_EQ(clone->PositionalPrototype(4), table->PositionalPrototype(4));

    const TableWidthSpec before = table->ColumnWidth(0);
    Prototype(*table, 4).SetWidthSpec(TableWidthSpec::ePoints, 144.0);
    EXPECT_EQ(table->ColumnWidth(0), before);

    iPositionalPrototypeCell* remembered = table->PositionalPrototype(4);
    m_document.CurrentSection().RemoveChild(table);
    // Taken from the table that made it, the prototype now reads the clone.
    SimpleTableCell& prototype = remembered->Cell();
    EXPECT_EQ(prototype.Table(), clone);
    EXPECT_EQ(prototype.RowNode(), nullptr);
    prototype.SetWidthSpec(TableWidthSpec::ePoints, 72.0);
    prototype.BoxBorder().SetBackground(kBlue);
    clone->ApplyConditionalFormatting();
    EXPECT_EQ(clone->GetCell(1, 0)->BoxBorder().GetBackground(), kBlue);
    EXPECT_EQ(clone->ColumnWidth(0), before);
}

}  // namespace table_prototypes_test
}  // namespace kzr::Layout
