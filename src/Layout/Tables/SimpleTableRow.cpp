/*
 * Edits one line of a table's cell grid on behalf of a row node, keeping the row's children and
 * the grid entries in step. A new cell gets the first free column, is checked against the entries
 * there, is recorded in the grid and only then becomes a child. Height, style and borders live in
 * the table and are found through the row or its index. Inserting, removing, copying and moving
 * shift or copy whole entries, so they refuse the cases that would cut a merge apart and then
 * renumber or settle the cells. Refusals do not return, which is why the checks stand ahead of the
 * changes.
 */
#include "Layout/Tables/SimpleTableRow.h"

#include <algorithm>
#include <new>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"

namespace kzr::Layout {

namespace {

// Serves two purposes: a nonzero AND with an entry's status shows some vertical mark, and the
// complement strips them all while the horizontal marks stay.
constexpr UInt32 kVerticalFlags = CellFlags::eVMerged | CellFlags::eVStart | CellFlags::eVEnd | CellFlags::eVOngoing;

// Never returns, so callers can go on after the check as if the condition held; OwningTable
// dereferences the pointer right after it.
[[noreturn]] void Refuse(const char* condition, const char* function, const char* message) {
    Common::ReportText<LayoutAssertException>(KZR_SITE(condition, function), message);
}

// The generic child operations know nothing of the grid. Moving a cell through them would leave
// entries in this row's line for a cell that sits elsewhere.
[[noreturn]] void RefuseCellMove(const char* function) {
    Common::ReportText<LayoutException>(KZR_SITE("false", function),
                                        "the cells of a row move only through the row's and the table's cell operations");
}

TableWidthSpec Spec(Int32 kind, double value) noexcept { return TableWidthSpec{kind, value}; }

// A row style always reads through its own table's style: a copy from
// another table keeps this table's parent.
void AssignRowStyle(SimpleTable& table, const SimpleTableRow& row, const SimpleTableStyle& style) {
    SimpleTableStyle& own = table.RowStyleForWrite(row);
    // Read before the assignment below, which would otherwise replace the parent together with the
    // values. Resetting a row to a blank style relies on this too: the values go and the parent
    // stays.
    const iTableStyle* base = own.GetBaseStyle();
    own = style;
    own.SetBaseStyle(base);
}

// True when a new grid row at `index` would land inside a vertical merge of
// column x: the merge reaches from the row above into the grid row now at
// index, which may be a row reserved below the last one.
bool SlotCutsMerge(const SimpleTable& table, UInt32 x, UInt32 index) {
    const TableCellGrid& grid = table.CellArray();
    // Row 0 has nothing above it, and an index past the grid has no entry to compare. For a merge
    // over rows 1 and 2, index 2 cuts it, while 1 and 3 do not, because there the rows on either
    // side hold different cells.
    if (index == 0 || !grid.Contains(x, index)) return false;
    const TableCellEntry& above = grid.At(x, index - 1);
    const TableCellEntry& below = grid.At(x, index);
    return above.m_cell && above.m_cell == below.m_cell && below.IsVContinuation();
}

}  // namespace

// Stores the table and the index only; no grid line is made or claimed here.
SimpleTableRow::SimpleTableRow(iContentNodeBase& parent, SimpleTable* table, UInt32 index)
    : iTableRow(parent), m_table(table), m_row_index(index) {}

SimpleTableRow::~SimpleTableRow() = default;

// The gate for work that needs a table: it refuses instead of handing back null. It gives a
// writable table even from a const row, which the cell and style operations build on.
SimpleTable& SimpleTableRow::OwningTable() const {
    if (!m_table) Refuse("(m_table)", "SimpleTableRow", "the row belongs to no table");
    return *m_table;
}

// ---- Borders: those of the row's style ----

iBoxBorder* SimpleTableRow::GetBorders() const {
    // For reading, a row without a style of its own shows the borders of the table's default row
    // style, and a row without a table has none.
    if (!m_table) return nullptr;
    const SimpleTableStyle* style = m_table->RowStyle(*this);
    const SimpleBoxBorder* borders = style ? style->GetBorders() : m_table->DefaultRowStyle().GetBorders();
    return const_cast<SimpleBoxBorder*>(borders);
}

iBoxBorder* SimpleTableRow::GetBorders() {
    // Unlike the const version this one does not fall back to the default row style: a caller
    // could change it and so affect the other rows that use it.
    SimpleTableStyle* style = m_table ? m_table->RowStyle(*this) : nullptr;
    return style ? const_cast<SimpleBoxBorder*>(style->GetBorders()) : nullptr;
}

iElementBorders* SimpleTableRow::EnsureBorders(const iBoxBorder* source) {
    GetOrCreateBorders(source);
    return this;
}

iBoxBorder* SimpleTableRow::GetOrCreateBorders(const iBoxBorder* source) {
    // Asking for the style to write gives the row one of its own, so the borders returned here can
    // be changed without touching the default.
    SimpleBoxBorder& borders = OwningTable().RowStyleForWrite(*this).GetBordersForWrite();
    // The source may be these very borders, for instance when a row copies its own format; then
    // there is nothing to copy.
    if (source && source != &borders) borders.CopyFrom(*source);
    return &borders;
}

// ---- Grid line ----

UInt32 SimpleTableRow::FirstFreeColumn() const {
    const SimpleTable& table = OwningTable();
    const TableCellGrid& grid = table.CellArray();
    if (m_row_index >= grid.NumRows()) return grid.NumColumns();
    // The first gap counts, even with cells to the right of it. A line with no gap gives the
    // column count, which is the position just past the right edge.
    for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
        if (grid.At(x, m_row_index).IsEmpty()) return x;
    }
    return grid.NumColumns();
}

// A new cell may only take positions that are free or hold the shared
// placeholder: writing over another cell would leave that cell's other
// entries pointing at a cell the grid no longer knows.
void SimpleTableRow::CheckFreeRectangle(UInt32 x, UInt64 extra_columns, UInt64 extra_rows) const {
    const SimpleTable& table = OwningTable();
    // The extras count positions beyond the first, so x 3 with 2 extra columns needs 6 columns.
    // The sum is made in 64 bits because a huge span would wrap in 32 bits and slip under the
    // limit.
    if (UInt64(x) + extra_columns + 1 > Limits::kMaxGridColumns)
        Refuse("(x + span <= kMaxGridColumns)", "PlaceCell", "the cell would exceed the grid's column limit");
    if (UInt64(m_row_index) + extra_rows + 1 > Limits::kMaxGridRows)
        Refuse("(y + span <= kMaxGridRows)", "PlaceCell", "the cell would exceed the grid's row limit");
    const TableCellGrid& grid = table.CellArray();
    // Positions outside the grid count as free, since the grid grows to take them; hence both
    // loops stop at its edges.
    for (UInt64 y = m_row_index; y <= m_row_index + extra_rows && y < grid.NumRows(); ++y) {
        for (UInt64 c = x; c <= x + extra_columns && c < grid.NumColumns(); ++c) {
            const TableCellEntry& entry = grid.At(UInt32(c), UInt32(y));
            if (!entry.IsEmpty() && !entry.IsSet(CellFlags::eDefaultCell))
                Refuse("(entry.IsEmpty())", "PlaceCell", "another cell already covers a position of the new cell");
        }
    }
}

SimpleTableCell* SimpleTableRow::NewCell() {
    // Called only for its check: the cell's constructor takes its table from the parent row, so a
    // row without one is refused before memory is taken.
    OwningTable();
    void* block = AllocateBlock(sizeof(SimpleTableCell));
    SimpleTableCell* cell = nullptr;
    try {
        iContentNodeBase& parent = *this;
        cell = ::new (block) SimpleTableCell(parent);
    } catch (...) {
        // The constructor failed, so there is no object to destroy, just the raw block to give
        // back.
        FreeBlock(block);
        throw;
    }
    iContentElement* element = cell;
    // The element part of a cell need not start at the block's address, as the class has several
    // bases. The recorded distance leads back from the element to its block.
    element->SetAllocationOffset(OffsetOf(block, element));
    return cell;
}

void SimpleTableRow::DiscardCell(SimpleTableCell* cell) noexcept { DiscardNew(cell); }

// Records a new cell through `place` and only then makes it a child, so that
// a refused placement leaves neither a child nor a grid entry behind.
template <class Place>
SimpleTableCell* SimpleTableRow::AddNewCell(Place&& place) {
    SimpleTableCell* cell = NewCell();
    try {
        place(*cell);
    } catch (...) {
        DiscardCell(cell);
        throw;
    }
    AppendChild(cell);
    return cell;
}

SimpleTableCell* SimpleTableRow::AddCell(Int32 width_kind, double width_value) {
    // The column is found before the cell exists, so a full or blocked line is refused with
    // nothing to undo.
    const UInt32 x = FirstFreeColumn();
    CheckFreeRectangle(x, 0, 0);
    return AddNewCell([&](SimpleTableCell& cell) {
        OwningTable().PlaceCell(m_row_index, x, cell, 0, Spec(width_kind, width_value));
    });
}

SimpleTableCell* SimpleTableRow::AddHMergedCell(UInt32 num, Int32 width_kind, double width_value) {
    // Has to precede the subtraction below, where a span of 0 would wrap to 4294967295 extra
    // columns.
    if (!(num > 0)) Refuse("num > 0", "AddHMergedCell", "horizontal span must be at least 1");
    const UInt32 x = FirstFreeColumn();
    CheckFreeRectangle(x, num - 1, 0);
    return AddNewCell([&](SimpleTableCell& cell) {
        OwningTable().PlaceCell(m_row_index, x, cell, num - 1, Spec(width_kind, width_value));
    });
}

SimpleTableCell* SimpleTableRow::BeginHMergedCell(Int32 width_kind, double width_value) {
    // Only one position is checked, because the cell starts one column wide; each later
    // ContinueHMergedCell checks the column it adds.
    CheckFreeRectangle(FirstFreeColumn(), 0, 0);
    return AddNewCell([&](SimpleTableCell& cell) {
        OwningTable().AppendHMergedCell(m_row_index, &cell, true, width_kind, width_value);
    });
}

void SimpleTableRow::ContinueHMergedCell() {
    // The cell to widen is not passed in. It is whatever stands directly left of the first free
    // column, so no other cell may be added to the row between the begin and the continue calls.
    const UInt32 x = FirstFreeColumn();
    // Nothing before the first column to widen.
    if (x == 0) Refuse("(x > 0)", "ContinueHMergedCell", "no cell before the first free column to widen");
    CheckFreeRectangle(x, 0, 0);
    const TableCellEntry& before = OwningTable().CellArray().At(x - 1, m_row_index);
    if (!before.m_cell) Refuse("(cell)", "ContinueHMergedCell", "no cell before the first free column to widen");
    // With no cell and the start mark false, the table extends the merge at the end of the line.
    // The width arguments are zero because no new cell brings a width.
    OwningTable().AppendHMergedCell(m_row_index, nullptr, false, 0, 0.0);
}

SimpleTableCell* SimpleTableRow::AddVMergedCell(UInt32 x_span, UInt32 y_span, Int32 width_kind, double width_value) {
    if (!(x_span > 0 && y_span > 0))
        Refuse("x_span > 0 && y_span > 0", "AddVMergedCell", "x and y spans must be at least 1");
    return AddNewCell([&](SimpleTableCell& cell) {
        PlaceMergedCell(cell, x_span - 1, y_span - 1, Spec(width_kind, width_value));
        // PlaceMergedCell leaves a merge without extra rows open so that it can grow. Here the
        // height was given as exactly one row, so the merge is closed at once.
        if (y_span == 1) CloseOwnVMerge(cell, x_span);
    });
}

SimpleTableCell* SimpleTableRow::BeginVMergedCell(UInt32 x_span, Int32 width_kind, double width_value) {
    // The merge stays open after this call: its entries carry eVOngoing and no eVEnd until the
    // merge is finalized.
    if (!(x_span > 0)) Refuse("x_span > 0", "BeginVMergedCell", "x and y spans must be at least 1");
    return AddNewCell(
        [&](SimpleTableCell& cell) { PlaceMergedCell(cell, x_span - 1, 0, Spec(width_kind, width_value)); });
}

void SimpleTableRow::PlaceMergedCell(SimpleTableCell& cell, UInt32 extra_columns, UInt32 extra_rows,
                                     const TableWidthSpec& width) {
    SimpleTable& table = OwningTable();
    const UInt32 y = m_row_index;
    const UInt32 x = FirstFreeColumn();
    // Runs inside the placement step, so a refusal here also discards the new cell.
    CheckFreeRectangle(x, extra_columns, extra_rows);
    // Records the cell and its width in this row first; the loops below then write the whole
    // rectangle, the first line included.
    table.PlaceCell(y, x, cell, extra_columns, width);
    TableCellGrid& grid = table.CellArray();
    // The grid may become taller than the table has rows: a cell of three rows started in the last
    // row reserves two grid rows below it.
    if (grid.NumRows() < UInt64(y) + extra_rows + 1) grid.Resize(grid.NumColumns(), y + extra_rows + 1);
    for (UInt32 r = y; r <= y + extra_rows; ++r) {
        for (UInt32 c = x; c <= x + extra_columns; ++c) {
            TableCellEntry& entry = grid.At(c, r);
            entry.m_cell = &cell;
            // A position may have held the shared placeholder until now. Its mark must go, or
            // later code would treat the real cell as replaceable.
            entry.Clear(CellFlags::eDefaultCell);
            entry.Set(CellFlags::eOccupied);
            if (extra_columns > 0) {
                entry.Set(CellFlags::eHMerged);
                // A cell over columns 2 to 4 gets eHStart at 2, eHEnd at 4 and plain eHMerged at
                // 3. A cell one column wide gets no horizontal marks at all.
                if (c == x) entry.Set(CellFlags::eHStart);
                if (c == x + extra_columns) entry.Set(CellFlags::eHEnd);
            }
            entry.Set(CellFlags::eVMerged);
            if (r == y) entry.Set(CellFlags::eVStart);
            // A known height closes the merge: started in row 2 with two extra rows, it has
            // eVStart in row 2 and eVEnd in row 4. With no extra rows the end is still unknown, so
            // the entries are marked as ongoing.
            if (extra_rows > 0) {
                if (r == y + extra_rows) entry.Set(CellFlags::eVEnd);
            } else {
                entry.Set(CellFlags::eVOngoing);
            }
        }
    }
}

// A one-row vertical merge closes in its own row; closing it through the
// table would look for it in the last row, where it is not unless this row
// is the last.
void SimpleTableRow::CloseOwnVMerge(SimpleTableCell& cell, UInt32 x_span) {
    TableCellGrid& grid = OwningTable().CellArray();
    for (UInt32 c = cell.Column(); c < cell.Column() + x_span && c < grid.NumColumns(); ++c) {
        TableCellEntry& entry = grid.At(c, m_row_index);
        entry.Clear(CellFlags::eVOngoing);
        entry.Set(CellFlags::eVEnd);
    }
}

// Fills one position with the table's shared placeholder and returns it. The placeholder does not
// become a child of this row, and filling a position that already holds it is allowed.
SimpleTableCell* SimpleTableRow::AddDefaultCell(UInt32 column) {
    SimpleTable& table = OwningTable();
    if (column >= Limits::kMaxGridColumns)
        Refuse("(column < kMaxGridColumns)", "AddDefaultCell", "the column exceeds the grid's column limit");
    const TableCellGrid& grid = table.CellArray();
    if (grid.Contains(column, m_row_index)) {
        const TableCellEntry& entry = grid.At(column, m_row_index);
        if (!entry.IsEmpty() && !entry.IsSet(CellFlags::eDefaultCell))
            Refuse("(entry.IsEmpty())", "AddDefaultCell", "another cell already covers the column");
    }
    SimpleTableCell* placeholder = table.DefaultCell();
    table.PlaceSingleCell(m_row_index, column, *placeholder, TableWidthSpec{});
    return placeholder;
}

SimpleTableCell* SimpleTableRow::FinalizeVMergedCell(UInt32 column) {
    SimpleTable& table = OwningTable();
    if (!(table.NumRows() > 0)) Refuse("(m_rows.size() >0)", "FinalizeVMergedCell", "m_rows.size() >0");
    // An open merge is looked for in the table's last row, whatever row this is called on, since
    // that is where a merge can still grow. Null means that no merge is open in the column.
    const UInt32 last = table.NumRows() - 1;
    const TableCellGrid& grid = table.CellArray();
    if (!grid.Contains(column, last) || !grid.At(column, last).IsSet(CellFlags::eVOngoing)) return nullptr;
    SimpleTableCell* cell = grid.At(column, last).m_cell;
    if (!cell) Refuse("(cell)", "FinalizeVMergedCell", "cell");
    table.FinalizeVMergedCell(*cell);
    return cell;
}

SimpleTableCell* SimpleTableRow::GetCell(UInt32 column) { return OwningTable().GetCell(column, m_row_index); }

// A const row without a table finds no cell, whereas the overload above refuses. The const
// reference to the interface selects the table's const lookup.
const SimpleTableCell* SimpleTableRow::GetCell(UInt32 column) const {
    if (!m_table) return nullptr;
    const iTable& table = *m_table;
    return table.GetCell(column, m_row_index);
}

const SimpleTableCell* SimpleTableRow::FindCell(UInt32 column) const { return GetCell(column); }

// Counts the filled positions from the left up to the first gap. With entries in columns 0, 1 and
// 3 the answer is 2, although a cell stands further right.
UInt32 SimpleTableRow::NumColumns() const {
    if (!m_table) return 0;
    const TableCellGrid& grid = m_table->CellArray();
    if (m_row_index >= grid.NumRows()) return 0;
    UInt32 x = 0;
    while (x < grid.NumColumns() && !grid.At(x, m_row_index).IsEmpty()) ++x;
    return x;
}

UInt32 SimpleTableRow::NumColumns() { return static_cast<const SimpleTableRow&>(*this).NumColumns(); }

// Only ever adds: a smaller count leaves the line as it is. Going from 2 to 5 puts placeholders in
// columns 2, 3 and 4, and a real cell found behind a gap there is refused by AddDefaultCell.
void SimpleTableRow::EnsureNumColumns(UInt32 count) {
    if (count > Limits::kMaxGridColumns)
        Refuse("(count <= kMaxGridColumns)", "EnsureNumColumns", "the column count exceeds the grid's column limit");
    for (UInt32 x = NumColumns(); x < count; ++x) AddDefaultCell(x);
}

// Cells are renumbered from `first` on: each origin entry gives its column
// to its cell.
void SimpleTableRow::RenumberCells(UInt32 y, UInt32 first) {
    TableCellGrid& grid = OwningTable().CellArray();
    if (y >= grid.NumRows()) return;
    for (UInt32 i = first; i < grid.NumColumns(); ++i) {
        const TableCellEntry& entry = grid.At(i, y);
        // The origin test makes a merged cell take its leftmost column and not the last one it
        // covers. The placeholder is skipped because many positions share it, so no single column
        // is right for it.
        if (entry.m_cell && entry.IsOrigin() && !m_table->IsDefaultCell(entry.m_cell)) entry.m_cell->SetColumn(i);
    }
}

// Inserting before a cell shifts the rest of the line one column right; at any other position the
// cell takes a free column. All checks come before the cell is made.
SimpleTableCell* SimpleTableRow::InsertCell(const ChildPosition& at, Int32 width_kind, double width_value) {
    SimpleTable& table = OwningTable();
    // The child the new cell goes before.
    const iContentElement* anchor = nullptr;
    switch (at.kind) {
        case ChildPosition::eBefore: anchor = at.element; break;
        // After no element means at the front, so the new cell goes before the present first
        // child.
        case ChildPosition::eAfter: anchor = at.element ? at.element->NextElement() : FirstChild(); break;
        default: anchor = Navigate(at); break;
    }
    // An element of another node says nothing about this row's columns, so the position is then
    // resolved as an index.
    if (anchor && anchor->GetParent() != static_cast<iContentNodeBase*>(this)) anchor = nullptr;
    const bool at_cell = anchor && anchor->IsKind(TypeId::kTableCell);
    // The column comes from the cell and not from its place among the children, because spans make
    // the two differ: after a first cell three columns wide, the second child is in column 3.
    const UInt32 x = at_cell ? static_cast<const SimpleTableCell*>(AsNode(anchor))->Column()
                             : PositionToIndex(at, true, nullptr);
    TableCellGrid& grid = table.CellArray();
    const UInt32 n = grid.NumColumns();
    if (at_cell) {
        // The shift stays within the columns there are: refuse it when the
        // last entry holds a cell or when it would cut a merge apart.
        if (m_row_index >= grid.NumRows() || x >= n) Refuse("(x < NumColumns())", "InsertCell", "no such column");
        const TableCellEntry& last = grid.At(n - 1, m_row_index);
        // The last entry is overwritten by the shift, so it may only be empty or hold the
        // placeholder.
        if (!last.IsEmpty() && !last.IsSet(CellFlags::eDefaultCell))
            Refuse("(last entry free)", "InsertCell", "the row's last column is taken: the shift would drop a cell");
        for (UInt32 c = x; c < n; ++c) {
            // Only this row's line moves. A merge shared with another row would end up in
            // different columns in the two rows.
            if (grid.At(c, m_row_index).m_status & kVerticalFlags)
                Refuse("(!VMerged)", "InsertCell", "the shift would cut a vertical merge apart");
        }
        if (grid.At(x, m_row_index).IsHContinuation())
            Refuse("(!HContinuation)", "InsertCell", "the shift would cut a horizontal merge apart");
    } else {
        CheckFreeRectangle(x, 0, 0);
        if (grid.Contains(x, m_row_index)) {
            const TableCellEntry& entry = grid.At(x, m_row_index);
            if (!entry.IsEmpty() && !entry.IsSet(CellFlags::eDefaultCell))
                Refuse("(entry.IsEmpty())", "InsertCell", "another cell already covers the column");
        }
    }
    SimpleTableCell* cell = NewCell();
    try {
        if (at_cell) {
            TableCellEntry* line = grid.RowData(m_row_index);
            // Runs from right to left so that an entry is copied before it is overwritten. With 5
            // columns and x 1, columns 3, 2 and 1 go to 4, 3 and 2, and column 1 is emptied for
            // the new cell.
            for (UInt32 c = n - 1; c > x; --c) line[c] = line[c - 1];
            line[x] = TableCellEntry{};
        }
        table.PlaceSingleCell(m_row_index, x, *cell, Spec(width_kind, width_value));
    } catch (...) {
        DiscardCell(cell);
        throw;
    }
    // The cell is in the grid by now, so it must become a child in any case; if the position is
    // not accepted, it goes to the end.
    if (!InsertChild(cell, at)) AppendChild(cell);
    // Everything right of the new cell has moved by one column, and the cells still carry their
    // old numbers.
    RenumberCells(m_row_index, x + 1);
    return cell;
}

// ---- Removing cells ----

void SimpleTableRow::RemoveChild(iContentElement* child) {
    if (!child || !FirstChild()) return;
    if (child == FirstChild()) {
        DestroyChild(child, nullptr);
        return;
    }
    // The children are linked forward, so the one before has to be found first; a child without
    // one is not in this row, and nothing happens.
    if (iContentElement* previous = PreviousSibling(child)) DestroyChild(child, previous);
}

// A cell whose origin is in this row leaves a gap that the cells to its right
// close. The shift moves whole lines of the cell's rows, so a vertical merge
// to the right that reaches beyond those rows would be cut: such a removal is
// refused before anything changes.
void SimpleTableRow::DestroyChild(iContentElement* child, iContentElement* previous) {
    // Checks the pair before the grid is touched: a wrong predecessor must not cost the cell its
    // entries while it remains a child.
    if (!child || (previous ? previous->NextElement() != child : child != FirstChild())) return;
    SimpleTableCell* cell = child->IsKind(TypeId::kTableCell) ? static_cast<SimpleTableCell*>(AsNode(child)) : nullptr;
    // The grid is changed only for a cell that starts in this row and is really recorded there.
    // Other children are just destroyed.
    if (cell && m_table && cell->Row() == m_row_index && cell->InGrid()) {
        TableCellGrid& grid = m_table->CellArray();
        const UInt32 c = cell->Column();
        const UInt32 h = cell->HorizontalSpan();
        // Both spans are read from the grid before any entry moves; afterwards they could no
        // longer be worked out.
        const UInt32 v = cell->VerticalSpan();
        const UInt32 n = grid.NumColumns();
        const UInt32 top = m_row_index;
        const UInt32 bottom = top + v - 1;
        // With nothing to the right there is no gap to close, and the cell's entries are simply
        // emptied in the other branch.
        if (UInt64(c) + h < n) {
            for (UInt32 x = c + h; x < n; ++x) {
                const TableCellEntry& first = grid.At(x, top);
                const TableCellEntry& last = grid.At(x, bottom);
                const bool from_above = first.IsVContinuation();
                // A merge goes on below when its entry in the bottom row is no end, or is still
                // marked as ongoing. A merge that lies wholly within the removed cell's rows
                // passes both tests, as all of its lines shift together.
                const bool goes_below = last.IsSet(CellFlags::eVMerged) &&
                                        (!last.IsSet(CellFlags::eVEnd) || last.IsSet(CellFlags::eVOngoing));
                if (from_above || goes_below)
                    Refuse("(!crosses)", "RemoveChild", "removing the cell would cut a vertical merge apart");
            }
            for (UInt32 r = top; r <= bottom; ++r) {
                TableCellEntry* line = grid.RowData(r);
                // With 6 columns and a cell at column 1 two wide, columns 3, 4 and 5 move to 1, 2
                // and 3, and the loop below empties 4 and 5.
                for (UInt32 x = c; x + h < n; ++x) line[x] = line[x + h];
                for (UInt32 x = n - h; x < n; ++x) line[x] = TableCellEntry{};
                // Needed for each of the cell's rows, since cells that start in the lower rows
                // have moved left as well.
                RenumberCells(r, c);
            }
        } else {
            for (UInt32 r = top; r <= bottom; ++r) {
                TableCellEntry* line = grid.RowData(r);
                for (UInt32 x = c; x < c + h && x < n; ++x) line[x] = TableCellEntry{};
            }
        }
    }
    // Comes last, when the grid no longer holds entries for the cell about to go.
    iTableRow::DestroyChild(child, previous);
}

void SimpleTableRow::MoveChildTo(iContentElement* child, iContentNode* target, const ChildPosition& at) {
    // Children that are not cells have no grid entries, so they may still move in the ordinary
    // way.
    if (child && child->IsKind(TypeId::kTableCell)) RefuseCellMove("MoveChildTo");
    iTableRow::MoveChildTo(child, target, at);
}

// Refused for any arguments, as is the split below: both would take cells out of this row behind
// the grid's back.
iContentElement* SimpleTableRow::WrapChildren(iContentNode&) { RefuseCellMove("WrapChildren"); }

iContentNode* SimpleTableRow::SplitAfter(const ChildPosition&, iContentNode*, UInt32, iSplitListener*) {
    RefuseCellMove("SplitAfter");
}

// ---- Height, flags and style ----

double SimpleTableRow::Height() const { return OwningTable().RowHeight(m_row_index); }

void SimpleTableRow::SetHeight(double points) {
    FlexVector<Int32, 16>& heights = OwningTable().RowSizes();
    if (m_row_index >= heights.size()) {
        const UInt32 old = heights.size();
        heights.Resize(m_row_index + 1);
        // Rows that are skipped over get -1, so they do not pass for rows with a set height. With
        // two heights stored, setting row 4 writes -1 to rows 2, 3 and 4 and then the real value
        // to row 4.
        for (UInt32 r = old; r < heights.size(); ++r) heights[r] = -1;
    }
    heights[m_row_index] = PointsToLength(points);
}

// Asking through a non-const row gives the row a style of its own even if nothing is then changed;
// read through a const row to avoid that.
SimpleTableStyle& SimpleTableRow::Style() { return OwningTable().RowStyleForWrite(*this); }

const SimpleTableStyle& SimpleTableRow::Style() const {
    const SimpleTable& table = OwningTable();
    const SimpleTableStyle* own = table.RowStyle(*this);
    return own ? *own : table.DefaultRowStyle();
}

void SimpleTableRow::CopyFormat(const iTableRow& other) {
    // The row is widened to the other's column count but never narrowed. The cells themselves are
    // not copied, so the new positions hold placeholders.
    EnsureNumColumns(other.NumColumns());
    if (const iBoxBorder* borders = static_cast<const iContentNodeBase&>(other).GetBorders())
        GetOrCreateBorders(borders);
}

// ---- Properties ----

bool SimpleTableRow::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        // Resets the row's values to those of a blank style; the parent style is kept by
        // AssignRowStyle.
        case Prop::Style: AssignRowStyle(OwningTable(), *this, SimpleTableStyle()); return true;
        // The stored number is in fortieths of a point: 720 gives 18 points.
        case Prop::Height: SetHeight(value.AsNumber() * 0.025); return true;
        case Prop::NumColumns: EnsureNumColumns(value.AsUInt32()); return true;
        case Prop::RowFlags: SetRowFlags(value.AsUInt32()); return true;
        default: iTableRow::SetProperty(id, value, index); return true;
    }
}

bool SimpleTableRow::EndProperties() {
    SimpleTable* table = m_table;
    // The index alone is not proof: the table must also name this row at that index, or the line
    // of another row would be closed.
    if ((GetFlags() & ElementFlags::kHiddenToo) && table && m_row_index < table->NumRows() &&
        table->GetRow(m_row_index) == this) {
        // A line crossed by a vertical merge stays: closing it would cut the merge.
        bool merged = false;
        for (UInt32 x = 0; x < table->NumColumns() && !merged; ++x)
            merged = table->CellArray().At(x, m_row_index).IsSet(CellFlags::eVMerged);
        if (!merged) table->CloseRowSlot(m_row_index);
    }
    return iTableRow::EndProperties();
}

iSettableProperties* SimpleTableRow::GetNodePropertyTarget(UInt16 id) {
    switch (id) {
        // The style is made on demand so that there is something to read into, while the borders
        // below are null as long as the row has no style of its own.
        case Prop::Style: return &OwningTable().RowStyleForWrite(*this);
        case Prop::Borders: return GetBorders();
        default: return iTableRow::GetNodePropertyTarget(id);
    }
}

void SimpleTableRow::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    if (m_table) {
        const UInt32 columns = NumColumns();
        // The count is written when it differs from the table's, so a short or gapped line keeps
        // its length when read back.
        if (all || columns != m_table->NumColumns()) out.PutUInt32AtIndex(Prop::NumColumns, columns);
        // A row past the end of the height list has never had a height set and counts as the
        // default, which is left out unless everything is written.
        const Int32 height = m_row_index < m_table->RowSizes().size() ? PointsToLength(Height())
                                                                      : m_table->DefaultRowHeightUnits();
        if (all || height != m_table->DefaultRowHeightUnits()) out.PutInt32AtIndex(Prop::Height, height);
    }
    if (all || m_row_flags != 0) out.PutUInt32AtIndex(Prop::RowFlags, m_row_flags);
    const SimpleTableStyle* style = m_table ? m_table->RowStyle(*this) : nullptr;
    if (style && style->HasAnyValue()) {
        out.StartObjectAtIndex(Prop::Style);
        style->WriteProperties(out, flags);
        out.EndObject();
    } else if (all) {
        // When everything is written, a missing style is stated as null instead of being passed
        // over.
        out.PutNullAtIndex(Prop::Style);
    }
    iTableRow::WriteNodeProperties(out, flags);
}

// ---- Copies, moves and working copies ----

iContentNode* SimpleTableRow::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    if (!target.IsKind(TypeId::kTable)) Refuse("(target.IsKind(TypeId::kTable))", "Clone", "a row is cloned into a table");
    SimpleTable& table = static_cast<SimpleTable&>(target);
    // A nested copy keeps its row index and returns before the grid work further down; only a copy
    // of the row by itself opens a new line in the target.
    const bool keep_index = (flags & CloneFlags::kNested) != 0;
    const SimpleTable& source = OwningTable();
    UInt32 index = m_row_index;
    if (!keep_index) {
        // The copied line covers the source's columns.
        if (table.NumColumns() < source.NumColumns())
            Refuse("(target.NumColumns() >= NumColumns())", "Clone", "the target table has fewer columns than the row");
        // The child position can lie past the last row, so it is limited to the row count, which
        // means appending.
        index = std::min(target.PositionToIndex(at, false, nullptr), table.NumRows());
        if (table.NumRows() >= Limits::kMaxGridRows)
            Refuse("(NumRows() < kMaxGridRows)", "Clone", "the table has as many rows as the grid may hold");
        // A copy inside a vertical merge continues it only as a copy right
        // next to its source whose line holds that merge; elsewhere it would
        // cut the merge apart.
        const TableCellGrid& source_grid = source.CellArray();
        // The copy goes directly before the source, at the same index, or directly after it, at
        // the index plus one. For a merge over rows 1 and 2, a copy of row 1 placed at index 2
        // holds the same merge, which then runs unbroken over rows 1 to 3.
        const bool next_to_source = &table == &source && (m_row_index == index || m_row_index + 1 == index);
        for (UInt32 x = 0; x < table.NumColumns(); ++x) {
            if (!SlotCutsMerge(table, x, index)) continue;
            const SimpleTableCell* merged = table.CellArray().At(x, index).m_cell;
            const bool continues = next_to_source && source_grid.Contains(x, m_row_index) &&
                                   source_grid.At(x, m_row_index).m_cell == merged;
            if (!continues) Refuse("(!cuts merge)", "Clone", "the copy would cut a vertical merge apart");
        }
    }
    SimpleTableRow* clone = target.AddChild<SimpleTableRow>(at, &table, index);
    if (!clone) return nullptr;
    clone->m_flags = m_flags;
    clone->m_row_flags = m_row_flags;
    // The children are copied before the line is, because BindRowCopy needs the copied cells to
    // put into the entries.
    FinishClone(*clone, flags);
    if (keep_index) return clone;

    // Where this row's line is once the slot is open.
    UInt32 from = m_row_index;
    const bool same_table = &table == &source;
    table.OpenRowSlot(index);
    // Opening a slot at or above the source pushes the source's line down by one: copying row 2 to
    // index 2 leaves the original in row 3. Reading row 2 would give the new, still unfilled line.
    if (same_table && index <= from) ++from;
    if (const SimpleTableStyle* style = source.RowStyle(*this)) AssignRowStyle(table, *clone, *style);
    FlexVector<Int32, 16>& heights = table.RowSizes();
    if (index < heights.size() && from < source.RowSizes().size()) heights[index] = source.RowSizes()[from];
    TableCellGrid& grid = table.CellArray();
    const TableCellGrid& source_grid = source.CellArray();
    // The column check made earlier ensures that the target is wide enough for each entry copied
    // here.
    for (UInt32 x = 0; x < source_grid.NumColumns() && from < source_grid.NumRows(); ++x)
        grid.At(x, index) = source_grid.At(x, from);
    // The copied entries still point at the source's cells until this call binds them to the
    // copies. Settling has to follow, because it judges an entry by whose child its cell is.
    table.BindRowCopy(*clone, index, *this, true);
    clone->SettleCopiedLine();
    return clone;
}

// A copied line keeps only what it can stand for: entries of the source's
// default cell hold this table's, and a vertical merge the copy does not
// continue (a copy away from its neighbours, or into another table) ends in
// the copy, or gives way to the placeholder where the copy holds a part of a
// merge whose first row it is not. No entry may keep a cell of another row
// that the grid does not reach through an unbroken merge.
void SimpleTableRow::SettleCopiedLine() {
    SimpleTable& table = OwningTable();
    TableCellGrid& grid = table.CellArray();
    const UInt32 y = m_row_index;
    for (UInt32 x = 0; x < grid.NumColumns(); ++x) {
        TableCellEntry& entry = grid.At(x, y);
        if (entry.IsEmpty()) continue;
        SimpleTableCell* cell = entry.m_cell;
        const bool placeholder = entry.IsSet(CellFlags::eDefaultCell) || !cell || table.IsDefaultCell(cell) ||
                                 cell->Table() != &table;
        bool foreign = placeholder;
        // A cell that is a child of another row may stay only if the row directly above holds it
        // too and the entry is marked as continuing it.
        if (!foreign && cell->GetParent() != this) {
            // Held from another row: only as the continuation of a merge that
            // reaches this row from the one above.
            foreign = !entry.IsVContinuation() || y == 0 || grid.At(x, y - 1).m_cell != cell;
        }
        if (foreign) {
            entry.m_status = CellFlags::eOccupied | CellFlags::eDefaultCell;
            entry.m_cell = table.DefaultCell();
            continue;
        }
        // Vertical marks without a vertical merge mean nothing but would
        // make an appended row grow the cell.
        if (!entry.IsSet(CellFlags::eVMerged)) entry.m_status &= ~kVerticalFlags;
        // A merge open toward the row below that the row below does not continue.
        const bool open_below = entry.IsSet(CellFlags::eVMerged) &&
                                (!entry.IsSet(CellFlags::eVEnd) || entry.IsSet(CellFlags::eVOngoing));
        // The grid can be taller than the table, so a reserved line below the last row also counts
        // as continuing the merge.
        const bool continued = y + 1 < grid.NumRows() && grid.At(x, y + 1).m_cell == cell;
        // An ongoing merge in the table's last row is left open on purpose, as a row appended
        // later may still continue it.
        const bool grows = entry.IsSet(CellFlags::eVOngoing) && y + 1 == table.NumRows();
        if (open_below && !continued && !grows) {
            if (entry.IsSet(CellFlags::eVStart)) {
                // The merge starts here and nothing below continues it, so it becomes an ordinary
                // cell one row high.
                entry.m_status &= ~kVerticalFlags;
            } else {
                // The merge ends in the copy, closed all the way up.
                entry.Clear(CellFlags::eVOngoing);
                entry.Set(CellFlags::eVEnd);
                // Walks up to the start of the merge. If the copy is row 4 and the merge began in
                // row 2, row 4 gets eVEnd, and rows 3 and 2 lose both eVEnd and eVOngoing, which
                // leaves a single end.
                for (UInt32 r = y; r-- > 0 && grid.At(x, r).m_cell == cell;) {
                    TableCellEntry& above = grid.At(x, r);
                    above.Clear(CellFlags::eVOngoing);
                    above.Clear(CellFlags::eVEnd);
                    if (above.IsSet(CellFlags::eVStart)) break;
                }
            }
        }
        // The cell still records the row of the line it was copied from. Only the entry that
        // starts a merge may set it, as the lower ones belong to a cell with its origin further
        // up.
        if (entry.IsSet(CellFlags::eVStart) && entry.IsSet(CellFlags::eVMerged) && cell->Row() != y) cell->SetRow(y);
    }
}

void SimpleTableRow::MoveToTable(SimpleTable* table) {
    // Without a target the row is only detached: its grid line stays as it is, and operations that
    // need a table are refused from then on.
    if (!table) {
        m_table = nullptr;
        return;
    }
    SimpleTable& source = OwningTable();
    if (table == &source) return;
    const iContentElement* self = this;
    // The row goes to the end of the target's children unless it stands there already.
    const bool placed = table->Contains(self);
    if (!placed && GetParent() != static_cast<iContentNodeBase*>(&source))
        Refuse("(target.Contains(row))", "MoveToTable", "the row is neither a child of its table nor of the target");
    if (table->NumColumns() < source.NumColumns())
        Refuse("(target.NumColumns() >= NumColumns())", "MoveToTable", "the target table has fewer columns than the row");
    // A vertical merge through the row, or through the slot it goes to, would
    // leave one table holding the other's cells or cut a merge apart.
    const TableCellGrid& source_grid = source.CellArray();
    const UInt32 from = m_row_index;
    if (from < source_grid.NumRows()) {
        for (UInt32 x = 0; x < source_grid.NumColumns(); ++x) {
            // Any vertical mark refuses the move, even a merge of one row, since the row could not
            // take along the part held by other rows.
            if (source_grid.At(x, from).m_status & kVerticalFlags)
                Refuse("(!VMerged)", "MoveToTable", "a vertical merge crosses the row: split it first");
        }
    }
    // A row that already stands among the target's children takes its index from there, limited to
    // the row count; otherwise it is appended.
    const UInt32 index =
        placed ? std::min(table->IndexOfChild(self, true, nullptr), table->NumRows()) : table->NumRows();
    for (UInt32 x = 0; x < table->NumColumns(); ++x) {
        if (SlotCutsMerge(*table, x, index))
            Refuse("(!cuts merge)", "MoveToTable", "the row would cut a vertical merge of the target apart");
    }
    if (table->NumRows() >= Limits::kMaxGridRows)
        Refuse("(NumRows() < kMaxGridRows)", "MoveToTable", "the table has as many rows as the grid may hold");

    // The qualified call skips the table's own handling of moved children; the grid side of the
    // move is done by hand below.
    if (!placed) static_cast<iContentNodeBase&>(source).iContentNodeBase::MoveChildTo(this, table, ChildPosition::End());
    table->OpenRowSlot(index);
    TableCellGrid& grid = table->CellArray();
    for (UInt32 x = 0; x < source_grid.NumColumns() && from < source_grid.NumRows(); ++x) {
        TableCellEntry entry = source_grid.At(x, from);
        // Each table has its own placeholder, so the entry must point at the target's or it would
        // hold a cell of the source.
        if (entry.IsSet(CellFlags::eDefaultCell)) entry.m_cell = table->DefaultCell();
        grid.At(x, index) = entry;
    }
    FlexVector<Int32, 16>& heights = table->RowSizes();
    if (index < heights.size() && from < source.RowSizes().size()) heights[index] = source.RowSizes()[from];
    if (const SimpleTableStyle* style = source.RowStyle(*this)) AssignRowStyle(*table, *this, *style);
    // The row is its own copy: binding finds each cell as its own clone.
    table->BindRowCopy(*this, index, *this, true);
    // Only now, with the entries, height and style copied, may the source give up its line and
    // style; closing it earlier would put another row's line at this index.
    source.CloseRowSlot(from);
    source.DropRowStyle(*this);
    // Switched after the source is done with, because the lookups of the row's style and line up
    // to here belong to the old table.
    m_table = table;
    m_row_index = index;
    for (iContentElement* e = FirstChild(); e; e = e->Next()) {
        if (!e->IsKind(TypeId::kTableCell)) continue;
        auto* cell = static_cast<SimpleTableCell*>(AsNode(e));
        // The new row is set before the cell follows, so that its origin matches the new grid line
        // when it changes tables.
        cell->SetRow(index);
        cell->MoveToTable(*table);
    }
    // Runs last because it uses the new table and index, and compares each cell's table with the
    // row's; a cell not yet moved would be replaced by the placeholder.
    SettleCopiedLine();
}

iMutableElement* SimpleTableRow::AsMutable(iMutableElement* previous, PaginationContext& context) {
    MutableTableRow* made = MutableTableRow::Make(context, OwningTable(), nullptr);
    if (!made) return nullptr;
    made->SetCurrentRowIndex(m_row_index);
    // The working copy is linked behind the one before it only once it exists, so a failed
    // creation leaves the chain as it was.
    if (previous) previous->SetSibling(made);
    return made;
}

}  // namespace kzr::Layout
