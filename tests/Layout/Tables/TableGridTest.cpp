#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/PropertyReader.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {
namespace {

// A cell whose copy is another of its kind, so that splits can be tested on
// their own.
class CopyableCell : public SimpleTableCell {
public:
    using SimpleTableCell::SimpleTableCell;
    // A copy keeps the position, as the cell's own copy does.
    iContentNode* CloneInto(iContentNode& target, UInt32, const ChildPosition& at) override {
        CopyableCell* copy = target.AddChild<CopyableCell>(at);
        if (copy) {
            copy->SetColumn(Column());
            copy->SetRow(Row());
        }
        return copy;
    }
};

// Counts the nodes the document destroys.
struct DeletionCounter : iResourceChangeListener {
    void NodeDeleted(iContentNode*) override { ++m_deleted; }
    void PropertyChanged(iContentNode*, UInt32) override {}
    void NodeChanged(iContentNode*) override {}
    UInt32 m_deleted = 0;
};

class TableGridTest : public ::testing::Test {
protected:
    SimpleTable& NewTable(UInt32 columns, UInt32 rows) {
        SimpleTable* table = m_document.CurrentSection().AddTable(ChildPosition::End());
        table->SetNumColumns(columns);
        table->SetNumRows(rows);
        return *table;
    }

    // A table whose every position holds a cell of its own.
    SimpleTable& CellTable(UInt32 columns, UInt32 rows) {
        SimpleTable& table = NewTable(columns, rows);
        for (UInt32 y = 0; y < rows; ++y) {
            for (UInt32 x = 0; x < columns; ++x) {
                SimpleTableRow& row = *table.GetRow(y);
                CopyableCell* cell = row.AddChild<CopyableCell>(ChildPosition::End());
                cell->AddGroup(ChildPosition::End());
                table.ReplaceCell(cell, x, y);
            }
        }
        return table;
    }

    static UInt32 Flags(const SimpleTable& table, UInt32 x, UInt32 y) { return table.CellArray().At(x, y).m_status; }
    static const SimpleTableCell* At(const SimpleTable& table, UInt32 x, UInt32 y) {
        return table.CellArray().At(x, y).m_cell;
    }
    static UInt32 ChildCount(const iContentNode& node) {
        UInt32 count = 0;
        for (const iContentElement* e = node.FirstChild(); e; e = e->NextElement()) ++count;
        return count;
    }
    static bool IsChildOf(const iContentNode& node, const iContentElement* child) {
        for (const iContentElement* e = node.FirstChild(); e; e = e->NextElement()) {
            if (e == child) return true;
        }
        return false;
    }
    // Every cell the grid holds covers one rectangle, lives in a row of the
    // table and reports the rectangle's top-left as its position.
    static void ExpectSoundGrid(const SimpleTable& table) {
        const TableCellGrid& grid = table.CellArray();
        for (UInt32 y = 0; y < table.NumRows(); ++y) {
            for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
                const TableCellEntry& entry = grid.At(x, y);
                if (entry.IsEmpty()) {
                    EXPECT_EQ(entry.m_cell, nullptr);
                    continue;
                }
                ASSERT_NE(entry.m_cell, nullptr) << x << "," << y;
                if (table.IsDefaultCell(entry.m_cell)) continue;
                const SimpleTableCell& cell = *entry.m_cell;
                const TableRange2D range = cell.GetRange2D();
                EXPECT_EQ(range.X().Index(), cell.Column());
                EXPECT_EQ(range.Y().Index(), cell.Row());
                EXPECT_TRUE(x >= range.X().Index() && x < range.X().End()) << x << "," << y;
                EXPECT_TRUE(y >= range.Y().Index() && y < range.Y().End()) << x << "," << y;
                EXPECT_EQ(table.HorizontalCellSpan(x, y), range.X()) << x << "," << y;
                EXPECT_EQ(table.VerticalCellSpan(x, y), range.Y()) << x << "," << y;
                const iContentNodeBase* parent = cell.GetParent();
                ASSERT_NE(parent, nullptr);
                EXPECT_EQ(parent->AsContentNode(), table.GetRow(cell.Row())) << x << "," << y;
            }
        }
    }

    SimpleFlowDocument m_document;
};

TEST_F(TableGridTest, PlaceholdersBecomeCellsOnFirstLookup) {
    SimpleTable& table = NewTable(2, 3);
    const SimpleTable& read = table;
    EXPECT_EQ(read.GetCell(1, 2), table.DefaultCell());
    EXPECT_EQ(table.NonDefaultCell(table.DefaultCell()), nullptr);
    SimpleTableCell* cell = table.GetCell(1, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(table.IsDefaultCell(cell));
    EXPECT_EQ(cell->Column(), 1u);
    EXPECT_EQ(cell->Row(), 2u);
    EXPECT_EQ(table.GetRow(2)->LastChild(), cell);
    EXPECT_EQ(table.GetCell(1, 2), cell);
    EXPECT_EQ(Flags(table, 1, 2), UInt32(CellFlags::eOccupied));
    EXPECT_EQ(table.NonDefaultCell(cell), cell);
    // A slot opened for a row copy holds nothing to make a cell in yet.
    table.OpenRowSlot(0);
    table.CellArray().At(0, 0) = table.CellArray().At(0, 1);
    EXPECT_EQ(table.GetCell(0, 0), nullptr);
    table.CloseRowSlot(0);
    // Outside the grid, and below the last row, there is nothing.
    EXPECT_EQ(table.GetCell(2, 0), nullptr);
    EXPECT_EQ(table.GetCell(0, 3), nullptr);
    EXPECT_EQ(read.GetCell(0, 3), nullptr);
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, RowsAppendAndInsert) {
    SimpleTable& table = NewTable(0, 0);
    SimpleTableRow* first = table.AddRow(ChildPosition::End());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(table.NumRows(), 1u);
    EXPECT_EQ(table.CellArray().NumRows(), 2u);
    ASSERT_EQ(table.RowSizes().size(), 1u);
    EXPECT_EQ(table.RowSizes()[0], -1);

    SimpleTable& two = CellTable(1, 2);
    const SimpleTableCell* old0 = At(two, 0, 0);
    const SimpleTableCell* old1 = At(two, 0, 1);
    SimpleTableRow* inserted = two.AddRow(ChildPosition::At(0));
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(two.GetRow(0), inserted);
    EXPECT_EQ(inserted->RowIndex(), 0u);
    EXPECT_EQ(two.GetRow(1)->RowIndex(), 1u);
    EXPECT_EQ(two.GetRow(2)->RowIndex(), 2u);
    EXPECT_EQ(old0->Row(), 1u);
    EXPECT_EQ(old1->Row(), 2u);
    ASSERT_EQ(two.RowSizes().size(), 3u);
    EXPECT_EQ(two.RowSizes()[0], 0);
    EXPECT_EQ(two.RowSizes()[1], -1);
    EXPECT_EQ(two.NumRows(), 3u);
    // Index positions of a table name rows, from the end when negative.
    EXPECT_EQ(two.Navigate(ChildPosition::At(-1)), two.GetRow(2));
    EXPECT_EQ(two.IndexOfChild(two.GetRow(2), false, nullptr), 2u);
    ExpectSoundGrid(two);
}

TEST_F(TableGridTest, RowAndColumnCounts) {
    SimpleTable& table = NewTable(1, 2);
    table.SetNumRows(2);
    table.SetNumRows(1);
    EXPECT_EQ(table.NumRows(), 2u);
    table.SetNumColumns(3);
    // New columns hold the placeholder in every grid row, the spare row too.
    for (UInt32 y = 0; y < table.CellArray().NumRows(); ++y) {
        for (UInt32 x = 1; x < 3; ++x) {
            EXPECT_EQ(Flags(table, x, y), CellFlags::eOccupied | CellFlags::eDefaultCell) << x << "," << y;
            EXPECT_EQ(At(table, x, y), table.DefaultCell());
        }
    }
    EXPECT_EQ(table.ColumnSizes().size(), 3u);
    // A table made without columns gets them from the cells it records.
    SimpleTable& empty = NewTable(0, 1);
    SimpleTableCell* cell = empty.GetRow(0)->AddChild<SimpleTableCell>(ChildPosition::End());
    empty.PlaceCell(0, 2, *cell, 1, TableWidthSpec{});
    EXPECT_EQ(empty.NumColumns(), 4u);
    EXPECT_EQ(empty.ColumnSizes().size(), 4u);
    EXPECT_EQ(Flags(empty, 2, 0), CellFlags::eOccupied | CellFlags::eHMerged | CellFlags::eHStart);
    EXPECT_EQ(Flags(empty, 3, 0), CellFlags::eOccupied | CellFlags::eHMerged | CellFlags::eHEnd);
    EXPECT_EQ(empty.HorizontalCellSpan(3, 0), (TableAxisRange{2, 2}));
}

TEST_F(TableGridTest, TableWideSettings) {
    SimpleTable& table = NewTable(1, 1);
    // The table's borders are its table style's, made on first write.
    EXPECT_EQ(table.GetBorders(), nullptr);
    SimpleBoxBorder source;
    source.SetSideThickness(eUpDir, 80);
    iBoxBorder* borders = table.GetOrCreateBorders(&source);
    ASSERT_NE(borders, nullptr);
    EXPECT_EQ(borders, table.TableStyle().GetBorders());
    EXPECT_EQ(borders->GetSideThickness(eUpDir), 80);
    // Taken for change, they are the style's own on every side again.
    table.TableStyle().ClearOuterBorder(eLeftDir);
    EXPECT_EQ(static_cast<const SimpleTable&>(table).GetBorders(), borders);
    EXPECT_FALSE(table.TableStyle().HasOuterBorder(eLeftDir));
    EXPECT_EQ(table.GetBorders(), borders);
    EXPECT_TRUE(table.TableStyle().HasOuterBorder(eLeftDir));
    // The paragraph style is the document's copy of the one given.
    StyleHandle style = m_document.StyleManager().NewParagraphStyle();
    style.ParagraphStyle()->SetStartIndent(12.0);
    table.SetParagraphStyle(style.ParagraphStyle());
    ASSERT_NE(table.ParagraphStyle(), nullptr);
    EXPECT_EQ(table.ParagraphStyle()->GetStartIndent(), 12.0);
    table.SetSpaceBefore(10.0125);
    EXPECT_EQ(table.SpaceBeforeUnits(), 400);
    EXPECT_EQ(table.SpaceBefore(), 10.0);
    // Every table takes an id of its own from the document.
    EXPECT_NE(NewTable(1, 1).Id(), table.Id());
}

TEST_F(TableGridTest, SpanQueries) {
    SimpleTable& table = CellTable(3, 3);
    EXPECT_EQ(table.HorizontalCellSpan(1, 1), (TableAxisRange{1, 1}));
    EXPECT_EQ(table.VerticalCellSpan(1, 1), (TableAxisRange{1, 1}));
    // A horizontal merge begun and never widened is one column wide.
    SimpleTable& begun = NewTable(0, 1);
    SimpleTableCell* cell = begun.GetRow(0)->AddChild<SimpleTableCell>(ChildPosition::End());
    EXPECT_EQ(begun.AppendHMergedCell(0, cell, true, 0, 0.0), 0u);
    EXPECT_EQ(Flags(begun, 0, 0), 0xC3u);
    EXPECT_EQ(begun.HorizontalCellSpan(0, 0), (TableAxisRange{0, 1}));
    // Widening it by one column.
    EXPECT_EQ(begun.AppendHMergedCell(0, nullptr, false, 2, 72.0), 1u);
    EXPECT_EQ(Flags(begun, 0, 0), 0x43u);
    EXPECT_EQ(Flags(begun, 1, 0), 0x83u);
    EXPECT_EQ(begun.HorizontalCellSpan(0, 0), (TableAxisRange{0, 2}));
    ASSERT_NE(begun.SpanningCellWidth(*cell), nullptr);
    EXPECT_EQ(*begun.SpanningCellWidth(*cell), (TableWidthSpec{2, 72.0}));
    ExpectSoundGrid(begun);
}

// An open vertical merge: row 0 begins it, appended rows grow it, the
// finalisation closes it at the last row.
TEST_F(TableGridTest, OpenVerticalMergeFollowsAppendedRows) {
    SimpleTable& table = NewTable(0, 0);
    EXPECT_THROW(table.FinalizeVMergedCell(*table.DefaultCell()), LayoutAssertException);
    try {
        table.FinalizeVMergedCell(*table.DefaultCell());
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetMessage(), "m_rows.size() >0");
    }
    table.AddRow(ChildPosition::End());
    SimpleTableCell* cell = table.GetRow(0)->AddChild<SimpleTableCell>(ChildPosition::End());
    table.PlaceCell(0, 0, *cell, 0, TableWidthSpec{});
    TableCellEntry& start = table.CellArray().At(0, 0);
    start.m_status |= CellFlags::eVMerged | CellFlags::eVStart;
    start.Set(CellFlags::eVOngoing);
    table.AddRow(ChildPosition::End());
    table.AddRow(ChildPosition::End());
    EXPECT_EQ(At(table, 0, 1), cell);
    EXPECT_EQ(At(table, 0, 2), cell);
    EXPECT_EQ(Flags(table, 0, 2), 0x25u);
    EXPECT_THROW(table.VerticalCellSpan(0, 1), LayoutAssertException);
    table.FinalizeVMergedCell(*cell);
    EXPECT_EQ(Flags(table, 0, 0), 0x0Du);
    EXPECT_EQ(Flags(table, 0, 1), 0x05u);
    EXPECT_EQ(Flags(table, 0, 2), 0x15u);
    EXPECT_EQ(table.VerticalCellSpan(0, 1), (TableAxisRange{0, 3}));
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, MergeOverARectangle) {
    SimpleTable& table = CellTable(3, 3);
    SimpleTableCell* source = table.GetCell(1, 1);
    const SimpleTable::PreMergeResult checked = table.DoPreMergeChecks(*source, TableRange2D(1, 2, 1, 2));
    EXPECT_TRUE(checked.m_clean);
    EXPECT_EQ(checked.m_range, TableRange2D(1, 2, 1, 2));
    table.MergeCellsSkipChecks(source, checked.m_range, 0, 0.0);
    EXPECT_EQ(Flags(table, 1, 1), 0x4Fu);
    EXPECT_EQ(Flags(table, 2, 1), 0x8Fu);
    EXPECT_EQ(Flags(table, 1, 2), 0x57u);
    EXPECT_EQ(Flags(table, 2, 2), 0x97u);
    for (UInt32 y = 1; y < 3; ++y) {
        for (UInt32 x = 1; x < 3; ++x) EXPECT_EQ(At(table, x, y), source);
    }
    // The merged-away cells left their rows.
    EXPECT_EQ(ChildCount(*table.GetRow(1)), 2u);
    EXPECT_EQ(ChildCount(*table.GetRow(2)), 1u);
    EXPECT_EQ(source->GetRange2D(), TableRange2D(1, 2, 1, 2));
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, PreMergeChecks) {
    SimpleTable& table = CellTable(3, 3);
    // Clipped to the table.
    SimpleTableCell* corner = table.GetCell(2, 0);
    const SimpleTable::PreMergeResult clipped = table.DoPreMergeChecks(*corner, TableRange2D(2, 5, 0, 1));
    EXPECT_EQ(clipped.m_range, TableRange2D(2, 1, 0, 1));
    EXPECT_TRUE(clipped.m_clean);

    struct Refusal {
        TableRange2D range;
        UInt32 source_x, source_y;
        const char* message;
    };
    const Refusal refusals[] = {
        {TableRange2D(3, 1, 0, 1), 0, 0, "Cannot find cell (3, 0)"},
        {TableRange2D(1, 1, 1, 1), 0, 0, "Merge range must fully contain the source cell"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        try {
            table.DoPreMergeChecks(*table.GetCell(r.source_x, r.source_y), r.range);
            ADD_FAILURE() << "not refused";
        } catch (const LayoutAssertException& e) {
            EXPECT_STREQ(e.GetMessage(), r.message);
        }
    }

    // A range whose top row cuts through a cell merged over rows 0 and 1.
    table.MergeCellsSkipChecks(table.GetCell(0, 0), TableRange2D(0, 1, 0, 2), 0, 0.0);
    const SimpleTable::PreMergeResult cut = table.DoPreMergeChecks(*table.GetCell(0, 2), TableRange2D(0, 2, 1, 2));
    EXPECT_FALSE(cut.m_clean);
}

// A cell at the range's top right reaching past its right edge cuts the
// range: the walk says so instead of failing its own consistency check.
TEST_F(TableGridTest, PreMergeChecksSeeACellPastTheRightEdge) {
    SimpleTable& table = CellTable(4, 2);
    table.MergeCellsSkipChecks(table.GetCell(2, 0), TableRange2D(2, 2, 0, 1), 0, 0.0);
    const SimpleTable::PreMergeResult result = table.DoPreMergeChecks(*table.GetCell(0, 0), TableRange2D(0, 3, 0, 2));
    EXPECT_FALSE(result.m_clean);
}

TEST_F(TableGridTest, SplitOrMergeBySpan) {
    struct Case {
        const char* what;
        TableRange2D before;  // the cell's rectangle, made by a merge
        UInt32 w, h;          // the spans asked
        TableRange2D after;   // the cell's rectangle afterwards
        UInt32 cells_in_row0;
    };
    const Case cases[] = {
        {"1x1 widened", TableRange2D(0, 1, 0, 1), 2, 1, TableRange2D(0, 2, 0, 1), 2},
        {"2x1 narrowed to one", TableRange2D(0, 2, 0, 1), 1, 1, TableRange2D(0, 1, 0, 1), 3},
        {"same spans split", TableRange2D(0, 2, 0, 1), 2, 1, TableRange2D(0, 1, 0, 1), 3},
        {"1x1 left alone", TableRange2D(0, 1, 0, 1), 1, 1, TableRange2D(0, 1, 0, 1), 3},
        {"3x1 narrowed to two", TableRange2D(0, 3, 0, 1), 2, 1, TableRange2D(0, 2, 0, 1), 2},
        {"2x2 shortened", TableRange2D(0, 2, 0, 2), 2, 1, TableRange2D(0, 1, 0, 1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleTable& table = CellTable(3, 2);
        SimpleTableCell* cell = table.GetCell(0, 0);
        if (c.before.X().Size() * c.before.Y().Size() > 1) table.MergeCellsSkipChecks(cell, c.before, 0, 0.0);
        table.SplitOrMergeCells(*cell, TableRange2D(0, c.w, 0, c.h));
        EXPECT_EQ(cell->GetRange2D(), c.after);
        EXPECT_EQ(ChildCount(*table.GetRow(0)), c.cells_in_row0);
        ExpectSoundGrid(table);
        // Every cell a split made holds one empty group.
        for (UInt32 x = 1; x < 3; ++x) {
            const SimpleTableCell* other = At(table, x, 0);
            if (other == cell) continue;
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(ChildCount(*other), 1u);
        }
    }
    SimpleTable& table = CellTable(2, 1);
    EXPECT_THROW(table.SplitOrMergeCells(*table.GetCell(1, 0), TableRange2D(0, 2, 0, 1)), LayoutAssertException);

    // A smaller rectangle reaching out of the table, or an empty one, is
    // refused before the split it would begin with.
    SimpleTable& wide = CellTable(3, 2);
    SimpleTableCell* cell = wide.GetCell(0, 0);
    wide.MergeCellsSkipChecks(cell, TableRange2D(0, 3, 0, 1), 0, 0.0);
    for (const TableRange2D& asked : {TableRange2D(0, 2, 0, 5), TableRange2D(0, 0, 0, 1)}) {
        EXPECT_THROW(wide.SplitOrMergeCells(*cell, asked), LayoutAssertException);
        EXPECT_EQ(cell->GetRange2D(), TableRange2D(0, 3, 0, 1));
        EXPECT_EQ(ChildCount(*wide.GetRow(0)), 1u);
    }
    ExpectSoundGrid(wide);
}

TEST_F(TableGridTest, SplitPlacesNewCellsInTheirRows) {
    SimpleTable& table = CellTable(3, 3);
    SimpleTableCell* cell = table.GetCell(0, 0);
    table.MergeCellsSkipChecks(cell, TableRange2D(0, 2, 0, 2), 0, 0.0);
    ASSERT_EQ(ChildCount(*table.GetRow(1)), 1u);
    table.SplitCellsSkipChecks(cell, cell->GetRange2D());
    for (UInt32 y = 0; y < 2; ++y) {
        for (UInt32 x = 0; x < 2; ++x) EXPECT_EQ(Flags(table, x, y), UInt32(CellFlags::eOccupied));
    }
    // Row 1 gets its two new cells ahead of the cell of column 2.
    const iContentElement* child = table.GetRow(1)->FirstChild();
    EXPECT_EQ(child, At(table, 0, 1));
    EXPECT_EQ(child->NextElement(), At(table, 1, 1));
    EXPECT_EQ(child->NextElement()->NextElement(), At(table, 2, 1));
    ExpectSoundGrid(table);
}

// Cells of the table's own kind: the split copies the properties, never
// the content, and each copy starts with one empty group.
TEST_F(TableGridTest, SplitCopiesTheCellsPropertiesOnly) {
    SimpleTable& table = NewTable(3, 2);
    SimpleTableCell* cell = table.GetCell(0, 0);
    cell->AddGroup(ChildPosition::End());
    cell->AddGroup(ChildPosition::End());
    cell->SetNoWrap(true);
    table.MergeCellsSkipChecks(cell, TableRange2D(0, 2, 0, 2), 0, 0.0);
    table.SplitOrMergeCells(*cell, TableRange2D(0, 2, 0, 2));
    EXPECT_EQ(ChildCount(*cell), 2u);
    for (UInt32 y = 0; y < 2; ++y) {
        for (UInt32 x = 0; x < 2; ++x) {
            const SimpleTableCell* part = At(table, x, y);
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(Flags(table, x, y), UInt32(CellFlags::eOccupied));
            EXPECT_TRUE(part->NoWrap());
            if (part == cell) continue;
            EXPECT_EQ(ChildCount(*part), 1u) << x << "," << y;
            ASSERT_NE(part->FirstChild(), nullptr);
            EXPECT_EQ(part->FirstChild()->GetTypeId(), TypeId::kGroup);
        }
    }
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, DeleteCell) {
    SimpleTable& table = CellTable(2, 2);
    table.DeleteCell(table.DefaultCell());
    SimpleTableCell* cell = table.GetCell(0, 0);
    table.DeleteCell(cell);
    EXPECT_TRUE(table.CellArray().At(0, 0).IsEmpty());
    EXPECT_EQ(ChildCount(*table.GetRow(0)), 1u);
    // An entry of the cell's rectangle changed by hand.
    SimpleTable& merged = CellTable(2, 2);
    SimpleTableCell* big = merged.GetCell(0, 0);
    merged.MergeCellsSkipChecks(big, TableRange2D(0, 2, 0, 2), 0, 0.0);
    merged.CellArray().At(1, 1).m_cell = merged.DefaultCell();
    try {
        merged.DeleteCell(big);
        ADD_FAILURE() << "not refused";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetMessage(), "entry.m_cell == ptr");
    }
    // Nothing was emptied before the refusal.
    EXPECT_EQ(At(merged, 0, 0), big);
    EXPECT_EQ(At(merged, 1, 0), big);
}

// A replaced cell takes over the rectangle and its merge flags.
TEST_F(TableGridTest, ReplaceCellKeepsTheRectangle) {
    SimpleTable& table = CellTable(3, 2);
    SimpleTableCell* wide = table.GetCell(0, 0);
    table.MergeCellsSkipChecks(wide, TableRange2D(0, 2, 0, 2), 0, 0.0);
    SimpleTableCell* fresh = table.GetRow(0)->AddChild<SimpleTableCell>(ChildPosition::End());
    table.ReplaceCell(fresh, 1, 1);
    EXPECT_EQ(Flags(table, 0, 0), 0x4Fu);
    EXPECT_EQ(Flags(table, 1, 1), 0x97u);
    EXPECT_EQ(fresh->GetRange2D(), TableRange2D(0, 2, 0, 2));
    EXPECT_FALSE(IsChildOf(*table.GetRow(0), wide));
    ExpectSoundGrid(table);
}

// What a row's copy does before binding: a slot at `index` (below the
// source), the source's grid line there, and clones of its cells.
SimpleTableRow& CopyRowBelow(SimpleTable& table, UInt32 source_index, UInt32 index) {
    table.OpenRowSlot(index);
    for (UInt32 x = 0; x < table.NumColumns(); ++x) {
        table.CellArray().At(x, index) = table.CellArray().At(x, source_index);
    }
    SimpleTableRow* copy = table.AddChild<SimpleTableRow>(ChildPosition::End(), &table, index);
    for (iContentElement* child = table.GetRow(source_index)->FirstChild(); child; child = child->Next()) {
        static_cast<SimpleTableCell*>(child)->CloneInto(*copy, 0, ChildPosition::End());
    }
    return *copy;
}

TEST_F(TableGridTest, BindRowCopyExtendsAdjacentMerges) {
    // Column 0 merged over rows 0 and 1; the copy of row 1 below it
    // becomes the merge's last row.
    SimpleTable& table = CellTable(2, 2);
    SimpleTableCell* tall = table.GetCell(0, 0);
    table.MergeCellsSkipChecks(tall, TableRange2D(0, 1, 0, 2), 0, 0.0);
    SimpleTableRow& below = CopyRowBelow(table, 1, 2);
    table.BindRowCopy(below, 2, *table.GetRow(1), true);
    EXPECT_EQ(table.GetRow(2), &below);
    EXPECT_EQ(tall->GetRange2D(), TableRange2D(0, 1, 0, 3));
    EXPECT_EQ(At(table, 1, 2), below.FirstChild());
    EXPECT_EQ(At(table, 1, 2)->Row(), 2u);
    ExpectSoundGrid(table);

    // The copy of the merge's first row right below it continues the merge
    // and gives up its own clone of the merged cell.
    SimpleTable& starting = CellTable(2, 2);
    SimpleTableCell* top = starting.GetCell(0, 0);
    starting.MergeCellsSkipChecks(top, TableRange2D(0, 1, 0, 2), 0, 0.0);
    SimpleTableRow& inside = CopyRowBelow(starting, 0, 1);
    ASSERT_EQ(ChildCount(inside), 2u);
    starting.BindRowCopy(inside, 1, *starting.GetRow(0), true);
    EXPECT_EQ(ChildCount(inside), 1u);
    EXPECT_EQ(top->GetRange2D(), TableRange2D(0, 1, 0, 3));
    ExpectSoundGrid(starting);
}

// ---- Faults the grid guards against ----------------------------------------

// Widening a horizontal merge needs a merge right before the first free
// column: none at column 0 (there is no entry before it) and none after a
// plain cell.
TEST_F(TableGridTest, ContinueMergeNeedsAMergeBefore) {
    SimpleTable& table = NewTable(0, 1);
    EXPECT_THROW(table.AppendHMergedCell(0, nullptr, false, 0, 0.0), LayoutAssertException);
    EXPECT_EQ(table.NumColumns(), 0u);
    SimpleTableCell* cell = table.GetRow(0)->AddChild<SimpleTableCell>(ChildPosition::End());
    table.PlaceSingleCell(0, 0, *cell, TableWidthSpec{});
    EXPECT_THROW(table.AppendHMergedCell(0, nullptr, false, 0, 0.0), LayoutAssertException);
    EXPECT_EQ(table.NumColumns(), 1u);
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, RemovingARowUnderAVerticalMerge) {
    // A merge that starts in the removed row and reaches below.
    SimpleTable& table = CellTable(2, 3);
    SimpleTableCell* tall = table.GetCell(0, 1);
    table.MergeCellsSkipChecks(tall, TableRange2D(0, 1, 1, 2), 0, 0.0);
    SimpleTableRow* doomed = table.GetRow(1);
    table.RemoveChild(doomed);
    EXPECT_EQ(table.NumRows(), 2u);
    EXPECT_EQ(At(table, 0, 1), tall);
    EXPECT_EQ(tall->Row(), 1u);
    EXPECT_TRUE(IsChildOf(*table.GetRow(1), tall));
    EXPECT_EQ(ChildCount(*tall), 1u);
    EXPECT_EQ(tall->GetRange2D(), TableRange2D(0, 1, 1, 1));
    ExpectSoundGrid(table);

    // A merge that ends in the removed row ends one row higher.
    SimpleTable& ending = CellTable(2, 3);
    SimpleTableCell* top = ending.GetCell(1, 0);
    ending.MergeCellsSkipChecks(top, TableRange2D(1, 1, 0, 3), 0, 0.0);
    ending.RemoveChild(ending.GetRow(2));
    EXPECT_EQ(ending.VerticalCellSpan(1, 0), (TableAxisRange{0, 2}));
    EXPECT_EQ(top->GetRange2D(), TableRange2D(1, 1, 0, 2));
    ExpectSoundGrid(ending);

    // The last row with an open merge: the reserved entries below go too.
    SimpleTable& open = CellTable(1, 2);
    SimpleTableCell* last = open.GetCell(0, 1);
    TableCellEntry& entry = open.CellArray().At(0, 1);
    entry.m_status |= CellFlags::eVMerged | CellFlags::eVStart;
    entry.Set(CellFlags::eVOngoing);
    open.CellArray().At(0, 2) = entry;
    open.CellArray().At(0, 2).Clear(CellFlags::eVStart);
    open.RemoveChild(open.GetRow(1));
    for (UInt32 y = 0; y < open.CellArray().NumRows(); ++y) EXPECT_NE(At(open, 0, y), last);
    ExpectSoundGrid(open);
}

TEST_F(TableGridTest, InsertedRowJoinsTheMergeItCuts) {
    SimpleTable& table = CellTable(2, 3);
    SimpleTableCell* tall = table.GetCell(0, 0);
    table.MergeCellsSkipChecks(tall, TableRange2D(0, 1, 0, 3), 0, 0.0);
    table.AddRow(ChildPosition::At(1));
    EXPECT_EQ(At(table, 0, 1), tall);
    EXPECT_TRUE(table.CellArray().At(1, 1).IsEmpty());
    EXPECT_EQ(tall->GetRange2D(), TableRange2D(0, 1, 0, 4));
    ExpectSoundGrid(table);
    // Inserted above a merge or below its end, the row stays out of it.
    table.AddRow(ChildPosition::At(0));
    EXPECT_TRUE(table.CellArray().At(0, 0).IsEmpty());
    EXPECT_EQ(tall->GetRange2D(), TableRange2D(0, 1, 1, 4));
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, FewerColumnsLeaveNoStrandedCell) {
    SimpleTable& table = CellTable(3, 2);
    SimpleTableCell* wide = table.GetCell(1, 0);
    table.MergeCellsSkipChecks(wide, TableRange2D(1, 2, 0, 1), 0, 0.0);
    const SimpleTableCell* gone = At(table, 2, 1);
    table.SetNumColumns(2);
    EXPECT_EQ(table.ColumnSizes().size(), 2u);
    EXPECT_EQ(wide->GetRange2D(), TableRange2D(1, 1, 0, 1));
    EXPECT_EQ(ChildCount(*table.GetRow(1)), 2u);
    EXPECT_FALSE(IsChildOf(*table.GetRow(1), gone));
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, AppendedRowsKeepAnOpenMerge) {
    SimpleTable& table = CellTable(1, 1);
    SimpleTableCell* cell = table.GetCell(0, 0);
    TableCellEntry& entry = table.CellArray().At(0, 0);
    entry.m_status |= CellFlags::eVMerged | CellFlags::eVStart;
    entry.Set(CellFlags::eVOngoing);
    table.SetNumRows(4);
    for (UInt32 y = 0; y < 4; ++y) EXPECT_EQ(At(table, 0, y), cell) << y;
    table.FinalizeVMergedCell(*cell);
    EXPECT_EQ(cell->GetRange2D(), TableRange2D(0, 1, 0, 4));
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, GridSizesAreBounded) {
    SimpleTable& table = NewTable(2, 1);
    EXPECT_THROW(table.SetNumColumns(107374182), LayoutException);
    EXPECT_THROW(table.SetNumRows(Limits::kMaxGridRows + 1), LayoutException);
    table.SetNumColumns(Limits::kMaxGridColumns);
    EXPECT_THROW(table.SetNumRows(4096), LayoutException);
    EXPECT_EQ(table.NumRows(), 1u);
    SimpleTableCell* cell = table.GetRow(0)->AddChild<SimpleTableCell>(ChildPosition::End());
    EXPECT_THROW(table.PlaceCell(0, 0, *cell, 0xFFFFFFF0u, TableWidthSpec{}), LayoutException);
    EXPECT_EQ(table.NumColumns(), Limits::kMaxGridColumns);
    EXPECT_TRUE(table.GetRow(0)->LastChild() == cell);

    // Inserting rows until the grid holds as many entries as it may: the
    // refused insertion changes nothing and destroys the row it made. Row
    // memory stays reachable in the document's slabs, so the destruction is
    // counted through the document's listeners.
    SimpleTable& full = NewTable(Limits::kMaxGridColumns, 1020);
    DeletionCounter deletions;
    m_document.AddChangeListener(&deletions);
    UInt32 inserted = 0;
    try {
        for (; inserted < 8; ++inserted) full.AddRow(ChildPosition::At(0));
        ADD_FAILURE() << "no insertion refused";
    } catch (const LayoutException&) {
    }
    m_document.RemoveChangeListener(&deletions);
    EXPECT_EQ(deletions.m_deleted, 1u);
    EXPECT_EQ(full.NumRows(), 1020u + inserted);
    EXPECT_EQ(ChildCount(full), full.NumRows());
}

// Random edits of a small table, refused ones included, each leaving every
// cell one rectangle in a row of the table.
TEST_F(TableGridTest, RandomEditsKeepTheGridSound) {
    for (UInt32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        SimpleTable& table = CellTable(3, 3);
        UInt32 state = seed * 2654435761u;
        auto next = [&](UInt32 bound) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % bound;
        };
        auto fill_empty = [&] {
            for (UInt32 y = 0; y < table.NumRows(); ++y) {
                for (UInt32 x = 0; x < table.NumColumns(); ++x) {
                    if (!table.CellArray().At(x, y).IsEmpty()) continue;
                    table.ReplaceCell(table.GetRow(y)->AddChild<CopyableCell>(ChildPosition::End()), x, y);
                }
            }
        };
        for (int step = 0; step < 60; ++step) {
            const UInt32 op = next(6);
            try {
                if (op == 0 && table.NumRows() < 8) {
                    table.AddRow(ChildPosition::At(Int32(next(table.NumRows() + 1))));
                    fill_empty();
                } else if (op == 1 && table.NumRows() > 1) {
                    table.RemoveChild(table.GetRow(next(table.NumRows())));
                } else if (op == 2) {
                    table.SetNumColumns(1 + next(5));
                } else if (table.NumRows() > 0 && table.NumColumns() > 0) {
                    SimpleTableCell* cell = table.GetCell(next(table.NumColumns()), next(table.NumRows()));
                    if (!cell || table.IsDefaultCell(cell)) continue;
                    const TableRange2D range(cell->Column(), 1 + next(3), cell->Row(), 1 + next(3));
                    if (op == 3) {
                        const SimpleTable::PreMergeResult checked = table.DoPreMergeChecks(*cell, range);
                        if (checked.m_clean) table.MergeCellsSkipChecks(cell, checked.m_range, 0, 0.0);
                    } else {
                        table.SplitOrMergeCells(*cell, range);
                    }
                }
            } catch (const Common::Exception&) {
                // A refusal is fine; what it leaves must still be sound.
            }
            ExpectSoundGrid(table);
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}

TEST_F(TableGridTest, RowsMoveOnlyThroughTheTable) {
    SimpleTable& table = CellTable(1, 2);
    SimpleTable& other = NewTable(1, 0);
    EXPECT_THROW(table.MoveChildTo(table.GetRow(0), &other, ChildPosition::End()), LayoutException);
    EXPECT_THROW(table.SwapChildren(other), LayoutException);
    // Nor through another node: swapping with it, or taking its rows in.
    SimpleGroup* group = m_document.CurrentSection().AddGroup(ChildPosition::Before(&table));
    ASSERT_NE(group, nullptr);
    EXPECT_THROW(group->SwapChildren(table), LayoutException);
    EXPECT_THROW(group->MergeNextSibling(m_document.CurrentSection()), LayoutException);
    EXPECT_EQ(table.NumRows(), 2u);
    EXPECT_EQ(table.GetRow(0)->GetParent(), &table);
    ExpectSoundGrid(table);
}

TEST_F(TableGridTest, PropertyReaderMakesTablesAndRows) {
    NodeKindFactory factory;
    iContentNode& section = m_document.CurrentSection();
    iChildFactory::Made made = factory.CreateChild(section, TypeNumber(TypeId::kTable));
    ASSERT_NE(made.node, nullptr);
    ASSERT_EQ(made.node->GetTypeId(), TypeId::kTable);
    auto& table = static_cast<SimpleTable&>(*made.node);
    iChildFactory::Made row = factory.CreateChild(table, TypeNumber(TypeId::kTableRow));
    ASSERT_NE(row.node, nullptr);
    EXPECT_EQ(table.NumRows(), 1u);
    EXPECT_EQ(table.GetRow(0), row.node);
    // A property stream reads a table with its rows.
    iContentNode& read_into = *section.AddGroup(ChildPosition::End());
    ReadJsonProperties("{\"5\":[{\"1\":16,\"5\":[{\"1\":17},{\"1\":17}]}]}", read_into, &read_into);
    ASSERT_NE(read_into.FirstChild(), nullptr);
    ASSERT_EQ(read_into.FirstChild()->GetTypeId(), TypeId::kTable);
    const auto& read = static_cast<const SimpleTable&>(*AsNode(read_into.FirstChild()));
    EXPECT_EQ(read.NumRows(), 2u);
    EXPECT_EQ(read.GetRow(1)->RowIndex(), 1u);
    // Rows outside a table, cells outside a row, are refused.
    EXPECT_EQ(factory.CreateChild(section, TypeNumber(TypeId::kTableRow)).node, nullptr);
    EXPECT_EQ(factory.CreateChild(table, TypeNumber(TypeId::kTableCell)).node, nullptr);
}

}  // namespace
}  // namespace kzr::Layout
