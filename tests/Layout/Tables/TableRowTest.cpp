// Table rows: adding, merging, inserting and removing cells through the
// row, heights, flags, properties, copies of rows and moves between tables.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

// Returns only the element's own properties as JSON text. Each call uses a fresh serializer, so
// texts taken before and after a change can be searched independently for quoted property ids.
std::string RowJson(const iConstElement& element, UInt32 flags = 0) {
    JsonSerializer json(false, false, true);
    InliningTreeSerializer tree(json);
    element.WriteProperties(tree, flags);
    return json.GetJsonText().ToString();
}

// Every grid entry holds a cell that is alive in this table: a child of one
// of its rows (or the default cell), recorded at the entry of its origin.
void ExpectSoundGrid(const SimpleTable& table) {
    // The live cells are gathered from the row and cell nodes first, without consulting the grid,
    // so that the second pass can check the grid's pointers against an independent source. A
    // failed ASSERT leaves only this function; the calling test goes on.
    std::set<const SimpleTableCell*> alive;
    for (const iContentElement* row = table.FirstChild(); row; row = row->NextElement()) {
        for (const iContentElement* cell = AsNode(row)->FirstChild(); cell; cell = cell->NextElement())
            if (cell->IsKind(TypeId::kTableCell)) alive.insert(static_cast<const SimpleTableCell*>(AsNode(cell)));
    }
    const TableCellGrid& grid = table.CellArray();
    for (UInt32 y = 0; y < grid.NumRows(); ++y) {
        for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
            const TableCellEntry& entry = grid.At(x, y);
            // A row may hold fewer cells than the table has columns, so an entry without a cell is
            // legal.
            if (entry.IsEmpty()) continue;
            ASSERT_NE(entry.m_cell, nullptr) << x << "," << y;
            // The default cell can stand at many positions at once and has no origin to compare,
            // so it is left out before the origin check.
            if (table.IsDefaultCell(entry.m_cell)) continue;
            // Up to here the pointer is only compared, never followed. A stale pointer therefore
            // fails this assertion instead of being read by the lines below.
            ASSERT_TRUE(alive.count(entry.m_cell)) << "entry " << x << "," << y << " holds a cell no row has";
            const SimpleTableCell& cell = *entry.m_cell;
            ASSERT_TRUE(grid.Contains(cell.Column(), cell.Row()));
            // All entries of a merged cell name the same cell, and its recorded column and row
            // must lead back to an entry that names it. A cell over range (0, 2, 0, 3) is reached
            // from six entries, and each of them is checked against (0, 0).
            EXPECT_EQ(grid.At(cell.Column(), cell.Row()).m_cell, &cell) << x << "," << y;
        }
    }
}

// Gives each test its own document with one table that starts without rows. Tables made by
// NewTable go into the same section. The section keeps them alive, so a test that removes the
// table from it also sets the pointer to null.
class TableRowTest : public ::testing::Test {
protected:
    void SetUp() override { table = NewTable(); }
    SimpleTable* NewTable() { return document.CurrentSection().AddChild<SimpleTable>(ChildPosition::End()); }
    SimpleTableRow* Row() { return table->AddRow(ChildPosition::End()); }
    // Takes the column first and the row second, as the grid does, and returns the raw status, so
    // that tests can compare whole values or mask out one flag.
    UInt32 Status(UInt32 x, UInt32 y) const { return table->CellArray().At(x, y).m_status; }

    SimpleFlowDocument document;
    SimpleTable* table = nullptr;
};

TEST_F(TableRowTest, CellsFillTheFirstFreeColumns) {
    SimpleTableRow* row = Row();
    SimpleTableCell* a = row->AddCell(0, 0.0);
    SimpleTableCell* wide = row->AddHMergedCell(3, 0, 0.0);
    SimpleTableCell* last = row->AddCell(0, 0.0);
    // One column for the first cell, three for the wide one and one for the last: the wide cell
    // starts at 1 and the last at 1 + 3 = 4.
    EXPECT_EQ(row->NumColumns(), 5u);
    EXPECT_EQ(table->NumColumns(), 5u);
    EXPECT_EQ(wide->Column(), 1u);
    EXPECT_EQ(last->Column(), 4u);
    EXPECT_EQ(row->LastChild(), static_cast<iContentElement*>(last));

    // Removing the wide cell closes the gap.
    row->RemoveChild(wide);
    // The three columns of the removed cell are taken out of the row, so the last cell moves from
    // column 4 to 4 - 3 = 1 and the row ends after two columns.
    EXPECT_EQ(last->Column(), 1u);
    EXPECT_EQ(row->NumColumns(), 2u);
    EXPECT_EQ(row->GetCell(1), last);
    EXPECT_EQ(table->FindCell(0, 0), a);
    ExpectSoundGrid(*table);

    // A full row widens the whole table.
    SimpleTableRow* second = Row();
    // These five cells take columns 0 to 4. The sixth finds no free column and has to add column
    // 5, and the list of column sizes must grow with it.
    for (int i = 0; i < 5; ++i) second->AddCell(0, 0.0);
    second->AddCell(0, 0.0);
    EXPECT_EQ(table->NumColumns(), 6u);
    EXPECT_EQ(table->ColumnSizes().size(), 6u);
}

TEST_F(TableRowTest, VerticalMergesReserveTheRowsBelow) {
    SimpleTableRow* r0 = Row();
    SimpleTableRow* r1 = Row();
    Row();
    // The arguments are width, then height: two columns by three rows. Both rows below must exist
    // already, as the merge writes its entries into them at once.
    SimpleTableCell* tall = r0->AddVMergedCell(2, 3, 0, 0.0);
    EXPECT_EQ(Status(0, 0), 0x4Fu);
    EXPECT_EQ(Status(1, 1), 0x87u);
    EXPECT_EQ(Status(1, 2), 0x97u);
    EXPECT_EQ(tall->GetRange2D(), TableRange2D(0, 2, 0, 3));
    // Columns 0 and 1 of row 1 are covered from above, so the first free column is 2.
    EXPECT_EQ(r1->AddCell(0, 0.0)->Column(), 2u);

    // One row closes at once, in any row; a begun merge stays open.
    SimpleTableCell* flat = r1->AddVMergedCell(1, 1, 0, 0.0);
    EXPECT_EQ(flat->Column(), 3u);
    EXPECT_EQ(Status(3, 1) & UInt32(CellFlags::eVOngoing), 0u);
    EXPECT_EQ(flat->VerticalSpan(), 1u);

    SimpleTableRow* r3 = Row();
    // Row 3 lies below the closed merge of rows 0 to 2, so column 0 is free again and the open
    // merge starts there.
    SimpleTableCell* open = r3->BeginVMergedCell(1, 0, 0.0);
    EXPECT_NE(Status(open->Column(), 3) & UInt32(CellFlags::eVOngoing), 0u);
    // Adding a row while a merge is open extends the merge into it: row 4 finds the cell that
    // began in row 3.
    SimpleTableRow* r4 = Row();
    EXPECT_EQ(table->FindCell(open->Column(), 4), open);
    EXPECT_EQ(open->Column(), 0u);
    // Column 1 has no open merge, which gives null and not an exception. Column 0 is then closed
    // through row 4, although the flag that gets cleared sits at the origin in row 3. The span
    // ends as rows 3 and 4.
    EXPECT_EQ(r4->FinalizeVMergedCell(1), nullptr);
    EXPECT_EQ(r4->FinalizeVMergedCell(open->Column()), open);
    EXPECT_EQ(Status(open->Column(), 3) & UInt32(CellFlags::eVOngoing), 0u);
    EXPECT_EQ(open->VerticalSpan(), 2u);
    ExpectSoundGrid(*table);
}

TEST_F(TableRowTest, RefusedAdditionsChangeNothing) {
    SimpleTableRow* r0 = Row();
    SimpleTableRow* r1 = Row();
    // This cell gives the table its single column and blocks column 0 of row 1 for the "over a
    // cell" case.
    r1->AddCell(0, 0.0);
    struct Case {
        const char* what;
        void (*run)(SimpleTableRow&);
        const char* message;
    };
    const Case cases[] = {
        {"no columns", [](SimpleTableRow& r) { r.AddHMergedCell(0, 0, 0.0); }, "horizontal span must be at least 1"},
        {"no rows", [](SimpleTableRow& r) { r.AddVMergedCell(1, 0, 0, 0.0); }, "x and y spans must be at least 1"},
        {"no width", [](SimpleTableRow& r) { r.BeginVMergedCell(0, 0, 0.0); }, "x and y spans must be at least 1"},
        // Row 1 already has a cell in column 0: the merge may not write over it.
        {"over a cell", [](SimpleTableRow& r) { r.AddVMergedCell(1, 2, 0, 0.0); },
         "another cell already covers a position of the new cell"},
        {"past the limit", [](SimpleTableRow& r) { r.AddHMergedCell(Limits::kMaxGridColumns + 1, 0, 0.0); },
         "the cell would exceed the grid's column limit"},
        {"nothing to widen", [](SimpleTableRow& r) { r.ContinueHMergedCell(); },
         "no cell before the first free column to widen"},
    };
    // All cases run on the same empty row, so each one also depends on the refusals before it
    // having left nothing behind.
    for (const Case& c : cases) {
        try {
            c.run(*r0);
            ADD_FAILURE() << c.what << ": no refusal";
        } catch (const LayoutAssertException& e) {
            EXPECT_STREQ(e.GetMessage(), c.message) << c.what;
        }
        EXPECT_EQ(r0->FirstChild(), nullptr) << c.what;
        EXPECT_EQ(r0->NumColumns(), 0u) << c.what;
        // The table keeps the one column that row 1 needs. A check made only after widening would
        // show up here even if no cell had been added.
        EXPECT_EQ(table->NumColumns(), 1u) << c.what;
    }
    EXPECT_THROW(r0->EnsureNumColumns(Limits::kMaxGridColumns + 1), LayoutAssertException);
    ExpectSoundGrid(*table);
}

TEST_F(TableRowTest, HorizontalMergeBegunAndContinued) {
    SimpleTableRow* row = Row();
    SimpleTableCell* cell = row->BeginHMergedCell(0, 0.0);
    EXPECT_EQ(Status(0, 0), 0xC3u);
    EXPECT_EQ(cell->HorizontalSpan(), 1u);
    row->ContinueHMergedCell();
    row->ContinueHMergedCell();
    // Each continuation adds one column to the cell already begun: 1 + 1 + 1 = 3. No further cell
    // node is made, as the last check of this test shows.
    EXPECT_EQ(cell->HorizontalSpan(), 3u);
    // The origin held 0xC3 when the merge was begun and holds 0x43 once it has been continued; the
    // two differ in bit 0x80 alone.
    EXPECT_EQ(Status(0, 0), 0x43u);
    EXPECT_EQ(Status(2, 0), 0x83u);
    EXPECT_EQ(row->FirstChild()->NextElement(), nullptr);
}

// A cell removed beside a vertical merge that reaches past its rows would
// cut that merge apart: the removal is refused and the grid stays whole.
TEST_F(TableRowTest, RemovingACellBesideATallerMergeIsRefused) {
    SimpleTableRow* r0 = Row();
    Row();
    SimpleTableCell* a = r0->AddCell(0, 0.0);
    SimpleTableCell* tall = r0->AddVMergedCell(1, 2, 0, 0.0);
    // Closing the gap would move row 0 one column to the left, but the merge in column 1 also
    // covers row 1, which would stay where it is.
    EXPECT_THROW(r0->RemoveChild(a), LayoutAssertException);
    // The refusal must come before the cell is unlinked; otherwise the row would lose a child that
    // the grid still names.
    EXPECT_EQ(a->GetParent(), static_cast<iContentNodeBase*>(r0));
    EXPECT_EQ(tall->GetRange2D(), TableRange2D(1, 1, 0, 2));
    ExpectSoundGrid(*table);
    // The merge itself leaves whole.
    r0->RemoveChild(tall);
    // Removing the merge through row 0 must also clear its entry in row 1, or that entry would
    // point to a cell that is gone.
    EXPECT_EQ(table->FindCell(0, 1), nullptr);
    EXPECT_EQ(table->FindCell(1, 0), nullptr);
    ExpectSoundGrid(*table);
}

TEST_F(TableRowTest, InsertCellShiftsWithinTheColumns) {
    SimpleTableRow* row = Row();
    SimpleTableCell* a = row->AddCell(0, 0.0);
    SimpleTableCell* b = row->AddCell(0, 0.0);
    // The placeholder in column 2 is the spare room: the insertion moves b from column 1 to column
    // 2 over it, and the table keeps three columns.
    row->AddDefaultCell(2);
    SimpleTableCell* c = row->InsertCell(ChildPosition::Before(b), 0, 0.0);
    EXPECT_EQ(c->Column(), 1u);
    EXPECT_EQ(b->Column(), 2u);
    EXPECT_EQ(a->NextElement(), static_cast<iContentElement*>(c));
    EXPECT_EQ(table->NumColumns(), 3u);
    // Now the last column holds a cell: a further shift would drop it.
    EXPECT_THROW(row->InsertCell(ChildPosition::Before(a), 0, 0.0), LayoutAssertException);
    EXPECT_EQ(a->Column(), 0u);
    ExpectSoundGrid(*table);
}

TEST_F(TableRowTest, HeightsFlagsAndCompactForm) {
    table->SetNumColumns(2);
    SimpleTableRow* row = Row();
    row->AddCell(0, 0.0);
    row->AddCell(0, 0.0);
    table->SetDefaultRowHeight(7);
    // A row without a height of its own reads the table's default.
    EXPECT_DOUBLE_EQ(row->Height(), 7);
    // Children are left out because the checks search the whole text, and a cell's properties
    // could contain the same ids.
    const std::string fresh = RowJson(*row, WriteFlags::kNoChildren);
    for (const char* absent : {"\"143\"", "\"37\"", "\"147\"", "\"3\""})
        EXPECT_EQ(fresh.find(absent), std::string::npos) << absent << " in " << fresh;
    row->SetHeight(12);
    // Stored sizes are forty to the unit that SetHeight takes: 12 * 40 = 480.
    EXPECT_EQ(table->RowSizes()[0], 480);
    row->SetRowFlags(2);
    EXPECT_TRUE(row->HasRowFlag(RowFlag::kRepeatedHeader));
    EXPECT_FALSE(row->HasRowFlag(1));
    row->Style().SetCellSpacing(2);
    const std::string written = RowJson(*row, WriteFlags::kNoChildren);
    EXPECT_NE(written.find("\"37\":480"), std::string::npos) << written;
    EXPECT_NE(written.find("\"147\":2"), std::string::npos) << written;
    EXPECT_NE(written.find("\"3\":{"), std::string::npos) << written;
    EXPECT_EQ(written.find("\"143\""), std::string::npos) << written;

    // Properties by id.
    SimpleTableRow* other = Row();
    // The property takes the stored unit, not the one of SetHeight: 400 / 40 = 10.
    ASSERT_TRUE(other->SetProperty(Prop::Height, PropertyValue::Number(400), 0));
    EXPECT_DOUBLE_EQ(other->Height(), 10);
    ASSERT_TRUE(other->SetProperty(Prop::NumColumns, PropertyValue::Number(2), 0));
    EXPECT_EQ(other->NumColumns(), 2u);
    EXPECT_FALSE(table->IsDefaultCell(other->GetCell(1)));  // made a real cell
    // Text that is no number still counts as handled, and the flags read as 0.
    ASSERT_TRUE(other->SetProperty(Prop::RowFlags, PropertyValue::String("x"), 0));
    EXPECT_EQ(other->RowFlags(), 0u);
    EXPECT_THROW(other->SetProperty(Prop::NumColumns, PropertyValue::Number(1e9), 0), LayoutAssertException);
    // The row style reads through the table style.
    table->TableStyle().SetIndent(3);
    EXPECT_DOUBLE_EQ(other->Style().GetIndent(), 3);
    // An empty value leaves the row without an indent of its own, so the table's 3 still shows
    // through.
    ASSERT_TRUE(other->SetProperty(Prop::Style, PropertyValue(), 0));
    EXPECT_DOUBLE_EQ(other->Style().GetIndent(), 3);
}

TEST_F(TableRowTest, CopyFormatWidensAndTakesTheBorders) {
    SimpleTableRow* source = Row();
    source->AddCell(0, 0.0);
    source->AddCell(0, 0.0);
    source->GetOrCreateBorders(nullptr)->SetSideThickness(eUpDir, 20);
    SimpleTableRow* row = Row();
    row->CopyFormat(*source);
    EXPECT_EQ(row->NumColumns(), 2u);
    EXPECT_EQ(row->FirstChild(), nullptr);  // placeholders only
    ASSERT_NE(static_cast<const SimpleTableRow*>(row)->GetBorders(), nullptr);
    EXPECT_EQ(row->GetBorders()->GetSideThickness(eUpDir), 20);
}

TEST_F(TableRowTest, CloneIntoTheSameTable) {
    SimpleTableRow* r0 = Row();
    SimpleTableCell* a = r0->AddCell(0, 0.0);
    r0->AddCell(0, 0.0);
    r0->SetHeight(9);
    r0->SetRowFlag(RowFlag::kKeepTogether);
    // Inserting at 0 puts the copy above its source, so the source row and the rows recorded in
    // its cells must all move down by one.
    auto* copy = static_cast<SimpleTableRow*>(r0->CloneInto(*table, 0, ChildPosition::At(0)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->RowIndex(), 0u);
    EXPECT_EQ(r0->RowIndex(), 1u);
    EXPECT_EQ(table->GetRow(0), copy);
    EXPECT_TRUE(copy->HasRowFlag(RowFlag::kKeepTogether));
    EXPECT_DOUBLE_EQ(copy->Height(), 9);
    SimpleTableCell* a_copy = table->GetCell(0, 0);
    ASSERT_NE(a_copy, nullptr);
    EXPECT_NE(a_copy, a);
    EXPECT_EQ(a_copy->GetParent(), static_cast<iContentNodeBase*>(copy));
    EXPECT_EQ(a->Row(), 1u);
    ExpectSoundGrid(*table);
}

// A copy away from its vertical merge stands alone; a copy into the middle
// of another row's merge would cut it and is refused.
TEST_F(TableRowTest, ClonedLinesNeverKeepCellsOfOtherRows) {
    SimpleTableRow* r0 = Row();
    SimpleTableRow* r1 = Row();
    Row();
    r0->AddVMergedCell(1, 2, 0, 0.0);
    r0->AddCell(0, 0.0);
    r1->AddCell(0, 0.0);

    // Row 1 holds the lower half of the merge: at the end of the table the
    // copy gets the placeholder there.
    auto* low = static_cast<SimpleTableRow*>(r1->CloneInto(*table, 0, ChildPosition::End()));
    ASSERT_NE(low, nullptr);
    // The copy is row 3. The merge it was covered by belongs to row 0 and ends at row 1, so it
    // cannot reach this far.
    EXPECT_TRUE(table->IsDefaultCell(table->FindCell(0, 3)));
    ExpectSoundGrid(*table);

    // Row 0's merge begins there: the far copy is one row tall.
    auto* high = static_cast<SimpleTableRow*>(r0->CloneInto(*table, 0, ChildPosition::End()));
    ASSERT_NE(high, nullptr);
    const SimpleTableCell* copied = table->FindCell(0, 4);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetParent(), static_cast<const iContentNodeBase*>(high));
    // The source cell spans two rows, but row 4 is the last one, so the span is cut to the copied
    // row.
    EXPECT_EQ(copied->VerticalSpan(), 1u);
    ExpectSoundGrid(*table);

    // Between rows 0 and 1 the only copy that fits is row 0's own (next to it).
    SimpleTableRow* r2 = table->GetRow(2);
    // Position 1 lies inside the merge over rows 0 and 1. The count stays at five: three rows and
    // the two copies made above.
    EXPECT_THROW(r2->CloneInto(*table, 0, ChildPosition::At(1)), LayoutAssertException);
    EXPECT_EQ(table->NumRows(), 5u);
    ExpectSoundGrid(*table);
}

TEST_F(TableRowTest, CloneIntoAnotherTable) {
    SimpleTableRow* r0 = Row();
    r0->AddCell(0, 0.0);
    r0->AddHMergedCell(2, 2, 144);
    r0->Style().SetCellSpacing(4);
    SimpleTable* narrow = NewTable();
    narrow->SetNumColumns(2);
    // The row needs 1 + 2 = 3 columns and the target has two. A clone does not widen its target,
    // and the refusal must leave no partial row in it.
    EXPECT_THROW(r0->CloneInto(*narrow, 0, ChildPosition::End()), LayoutAssertException);
    EXPECT_EQ(narrow->FirstChild(), nullptr);

    SimpleTable* other = NewTable();
    other->SetNumColumns(3);
    other->SetNumRows(1);
    auto* copy = static_cast<SimpleTableRow*>(r0->CloneInto(*other, 0, ChildPosition::End()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Table(), other);
    EXPECT_EQ(copy->RowIndex(), 1u);
    EXPECT_EQ(other->FindCell(1, 1)->HorizontalSpan(), 2u);
    // The width of a cell over several columns is looked up in the table, so the clone has to
    // record it in the new one.
    ASSERT_NE(other->SpanningCellWidth(*other->FindCell(1, 1)), nullptr);
    EXPECT_DOUBLE_EQ(copy->Style().GetCellSpacing(), 4);
    ExpectSoundGrid(*other);

    // The source table goes; the copy reads nothing of it.
    table->GetParent()->RemoveChild(table);
    table = nullptr;
    // Row styles read through to a table style. The copy must read through its new table, as the
    // old one no longer exists.
    EXPECT_DOUBLE_EQ(copy->Style().GetCellSpacing(), 4);
    EXPECT_EQ(copy->Style().GetIndent(), 0);
    ExpectSoundGrid(*other);
}

TEST_F(TableRowTest, MoveToAnotherTable) {
    SimpleTableRow* r0 = Row();
    SimpleTableCell* a = r0->AddCell(0, 0.0);
    SimpleTableCell* wide = r0->AddHMergedCell(2, 2, 100);
    a->GetMutableBorders()->SetSideThickness(eLeftDir, 8);
    SimpleTableRow* r1 = Row();
    r1->AddCell(0, 0.0);
    SimpleTable* other = NewTable();
    other->SetNumColumns(3);
    other->SetNumRows(1);

    // Unlike a clone, a move keeps the same row and cell nodes, so the pointers taken above stay
    // valid and must now report the new table and position.
    r0->MoveToTable(other);
    EXPECT_EQ(r0->Table(), other);
    EXPECT_EQ(r0->RowIndex(), 1u);
    EXPECT_EQ(other->GetRow(1), r0);
    EXPECT_EQ(a->Table(), other);
    EXPECT_EQ(a->Row(), 1u);
    EXPECT_EQ(other->FindCell(1, 1), wide);
    ASSERT_NE(other->SpanningCellWidth(*wide), nullptr);
    EXPECT_EQ(table->NumRows(), 1u);
    // The row below the moved one closes up, from index 1 to 0.
    EXPECT_EQ(r1->RowIndex(), 0u);
    ExpectSoundGrid(*table);
    ExpectSoundGrid(*other);

    // The old table and its border store go: the moved cells keep their borders.
    table->GetParent()->RemoveChild(table);
    table = nullptr;
    EXPECT_EQ(a->GetBorders()->GetSideThickness(eLeftDir), 8);
    // Writing matters as well as reading: the borders must now be held somewhere that outlives the
    // old table.
    a->GetMutableBorders()->SetSideThickness(eLeftDir, 9);
    EXPECT_EQ(a->GetBorders()->GetSideThickness(eLeftDir), 9);
}

TEST_F(TableRowTest, MoveThroughAVerticalMergeIsRefused) {
    SimpleTableRow* r0 = Row();
    Row();
    r0->AddVMergedCell(1, 2, 0, 0.0);
    SimpleTable* other = NewTable();
    other->SetNumColumns(1);
    // The merge covers rows 0 and 1, so taking row 0 away would leave its lower half in the old
    // table. The row must still be in place after the refusal.
    EXPECT_THROW(r0->MoveToTable(other), LayoutAssertException);
    EXPECT_EQ(r0->Table(), table);
    EXPECT_EQ(table->GetRow(0), r0);
    EXPECT_EQ(r0->GetParent(), static_cast<iContentNodeBase*>(table));
    // Cells leave their rows only through the cell operations.
    SimpleTableRow* r1 = table->GetRow(1);
    // Moving or wrapping children directly would change the nodes without updating the grid
    // entries that name them, so both generic operations throw.
    EXPECT_THROW(r0->MoveChildTo(r0->FirstChild(), r1, ChildPosition::End()), LayoutException);
    EXPECT_THROW(r0->WrapChildren(*r1), LayoutException);
}

}  // namespace
}  // namespace kzr::Layout
