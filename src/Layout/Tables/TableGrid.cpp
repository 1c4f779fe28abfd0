// The table grid: its storage, span queries, the recording of a row's cells,
// vertical merges that follow appended rows, and row slots.
#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

namespace {

// PlaceSingleCell hands this value straight back and records nothing. It is the largest UInt32, so
// adding one to it as a column would wrap to 0.
constexpr UInt32 kNoColumn = 0xFFFFFFFFu;

// Grid rows beyond the table's rows: the spare row behind the last one and
// rows that vertical merges reserve below it.
constexpr UInt64 kMaxGridLines = UInt64(Limits::kMaxGridRows) + 2;

// Takes 64-bit counts so that callers can pass sums such as x + extra + 1 before they are
// narrowed. The two single limits are tested first, so the product below is taken from bounded
// factors. Callers run it before they touch the grid, so a refused size leaves the entries as they
// were.
void CheckGridSize(UInt64 columns, UInt64 rows) {
    if (columns > Limits::kMaxGridColumns) {
        Common::ReportText<LayoutException>(KZR_SITE("columns <= Limits::kMaxGridColumns", KZR_FUNCTION),
                                            "a table may not have that many columns");
    }
    if (rows > kMaxGridLines) {
        Common::ReportText<LayoutException>(KZR_SITE("rows <= Limits::kMaxGridRows", KZR_FUNCTION),
                                            "a table may not have that many rows");
    }
    if (columns * rows > Limits::kMaxGridCells) {
        Common::ReportText<LayoutException>(KZR_SITE("columns * rows <= Limits::kMaxGridCells", KZR_FUNCTION),
                                            "a table may not have that many cells");
    }
}

// Opens a gap of `count` items at `at` and fills it with `value`; a position past the end is
// clamped, which makes it an append.
template <class T, UInt32 N>
void InsertItems(FlexVector<T, N>& list, UInt32 at, UInt32 count, const T& value) {
    const UInt32 old_size = list.size();
    at = std::min(at, old_size);
    list.Resize(old_size + count);
    // Moves from the back, because source and target overlap and a forward walk would overwrite
    // items not yet moved. With 3 items, at 1 and count 2, item 2 goes to 4 and item 1 to 3, and
    // then slots 1 and 2 are filled.
    for (UInt32 i = old_size; i > at; --i) list[i - 1 + count] = list[i - 1];
    for (UInt32 i = 0; i < count; ++i) list[at + i] = value;
}

template <class T, UInt32 N>
void EraseItem(FlexVector<T, N>& list, UInt32 at) {
    // A position past the end is ignored, so a list shorter than the others stays as it is.
    if (at >= list.size()) return;
    for (UInt32 i = at + 1; i < list.size(); ++i) list[i - 1] = list[i];
    list.PopBack();
}

}  // namespace

// ---- Storage ---------------------------------------------------------------

void TableCellGrid::Resize(UInt32 columns, UInt32 rows) {
    // Refuses oversized grids before the products below are taken in 32 bits.
    CheckGridSize(columns, rows);
    // Entries lie row after row, at y * columns + x, so with an unchanged width a change of height
    // only lengthens or cuts the tail. A new width moves the start of each row after the first,
    // hence the copy into a fresh array below.
    if (columns == m_columns) {
        m_entries.Resize(columns * rows);
        m_rows = rows;
        return;
    }
    FlexVector<TableCellEntry, 16> entries;
    entries.Resize(columns * rows);
    const UInt32 keep_columns = std::min(columns, m_columns);
    const UInt32 keep_rows = std::min(rows, m_rows);
    for (UInt32 y = 0; y < keep_rows; ++y) {
        // At still reads the old layout here, while the target index uses the new width; m_columns
        // may change only after this copy.
        for (UInt32 x = 0; x < keep_columns; ++x) entries[y * columns + x] = At(x, y);
    }
    m_entries.Swap(entries);
    m_columns = columns;
    m_rows = rows;
}

void TableCellGrid::InsertRows(UInt32 at, UInt32 count) {
    if (count == 0) return;
    // A position past the last row appends. CheckGridSize then gets the sum in 64 bits, so a large
    // count cannot wrap below the limit.
    at = std::min(at, m_rows);
    CheckGridSize(m_columns, UInt64(m_rows) + count);
    const UInt32 old_rows = m_rows;
    m_entries.Resize(m_columns * (old_rows + count));
    m_rows = old_rows + count;
    // Last row first, since the shifted block overlaps itself. Inserting 2 rows at 1 into 3 rows
    // moves row 2 to 4 and row 1 to 3.
    for (UInt32 y = old_rows; y > at; --y) {
        for (UInt32 x = 0; x < m_columns; ++x) At(x, y - 1 + count) = At(x, y - 1);
    }
    for (UInt32 y = at; y < at + count; ++y) {
        // After the shift these rows still hold copies of the entries that were there, so they are
        // blanked. Merges crossing the gap are not continued here; GrowMergesIntoInsertedRow does
        // that for a single row.
        for (UInt32 x = 0; x < m_columns; ++x) At(x, y) = TableCellEntry{};
    }
}

// Closes the gap by moving the rows below up by one. Merge flags and cell pointers move unchanged,
// so a merge that started or ended in the erased row has to be adjusted beforehand, as
// ReleaseRowCells does.
void TableCellGrid::EraseRow(UInt32 at) {
    if (at >= m_rows) return;
    for (UInt32 y = at + 1; y < m_rows; ++y) {
        for (UInt32 x = 0; x < m_columns; ++x) At(x, y - 1) = At(x, y);
    }
    --m_rows;
    m_entries.Resize(m_columns * m_rows);
}

void TableCellGrid::Clear() noexcept {
    m_entries.Clear();
    m_columns = 0;
    m_rows = 0;
}

// ---- Span queries ----------------------------------------------------------

namespace {

// The entries of one grid row or column, by position along it.
struct GridLine {
    const TableCellGrid& grid;
    UInt32 fixed;  // the row (horizontal) or column (vertical)
    bool horizontal;

    // The number of entries along the line: a row is as long as there are columns, and a column
    // covers all grid rows, including those beyond the table's own.
    UInt32 Length() const { return horizontal ? grid.NumColumns() : grid.NumRows(); }
    const TableCellEntry& operator[](UInt32 i) const { return horizontal ? grid.At(i, fixed) : grid.At(fixed, i); }
};

// From the merge flags: the nearest start at or before `pos`, the nearest end
// at or after it. 0 for the end when none is found.
std::pair<UInt32, UInt32> SpanByFlags(const GridLine& line, UInt32 pos, CellFlags start_flag, CellFlags end_flag) {
    UInt32 first = 0;
    // The decrement sits in the condition, so the unsigned index visits pos down to 0 and stops
    // without wrapping.
    for (UInt32 i = pos + 1; i-- > 0;) {
        if (line[i].IsSet(start_flag)) {
            first = i;
            break;
        }
    }
    UInt32 end = 0;
    for (UInt32 i = pos; i < line.Length(); ++i) {
        if (line[i].IsSet(end_flag)) {
            // One past the flagged entry, so the result is a half-open range. With the start flag
            // at 2, the end flag at 4 and pos 3, the result is {2, 5}, a span of 3. As a found end
            // is at least 1, 0 can stand for none.
            end = i + 1;
            break;
        }
    }
    return {first, end};
}

// The run of entries holding `cell` that contains `from`, else the first
// run along the line; an empty range when there is none.
TableAxisRange RunOfCell(const GridLine& line, UInt32 from, const SimpleTableCell& cell) {
    const UInt32 length = line.Length();
    UInt32 scan = 0;
    // Backs up to the start of the run if `from` lies inside it; otherwise the scan begins at 0.
    // The hint therefore decides which run is found when the same cell pointer occurs in several
    // separate runs, as a shared default cell can.
    if (from < length && line[from].m_cell == &cell) {
        scan = from;
        while (scan > 0 && line[scan - 1].m_cell == &cell) --scan;
    }
    while (scan < length && line[scan].m_cell != &cell) ++scan;
    UInt32 end = scan;
    while (end < length && line[end].m_cell == &cell) ++end;
    // Without a match both scan and end equal the line's length. The callers recognise this by an
    // index at or past the end of the line.
    return {scan, end - scan};
}

}  // namespace

// Goes by the merge flags, not by cell pointers, so neighbouring entries that share one cell
// without being merged still count singly. A position outside the grid or in no horizontal merge
// gives a span of 1 at x itself.
TableAxisRange SimpleTable::HorizontalCellSpan(UInt32 x, UInt32 y) const {
    if (!m_cell_array.Contains(x, y) || !m_cell_array.At(x, y).IsSet(CellFlags::eHMerged)) return {x, 1};
    const auto [col_start, col_end] =
        SpanByFlags(GridLine{m_cell_array, y, true}, x, CellFlags::eHStart, CellFlags::eHEnd);
    // Fails when no end flag was found (end is 0), which would otherwise make the unsigned size
    // below wrap.
    if (!(col_end > col_start)) KZR_LAYOUT_ASSERT_FAIL("col_end > col_start");
    return {col_start, col_end - col_start};
}

// The same lookup down a column. It runs over all grid rows, so a merge whose end flag lies in a
// reserved row below the table's last is measured in full.
TableAxisRange SimpleTable::VerticalCellSpan(UInt32 x, UInt32 y) const {
    if (!m_cell_array.Contains(x, y) || !m_cell_array.At(x, y).IsSet(CellFlags::eVMerged)) return {y, 1};
    const auto [row_start, row_end] =
        SpanByFlags(GridLine{m_cell_array, x, false}, y, CellFlags::eVStart, CellFlags::eVEnd);
    if (!(row_end > row_start)) KZR_LAYOUT_ASSERT_FAIL("row_end > row_start");
    return {row_start, row_end - row_start};
}

// Goes by the cell pointer instead of the flags, so it also works while a merge has no end flag
// yet. A negative `start` means the cell's own recorded column is the hint.
TableAxisRange SimpleTable::FindCellHorzRange(UInt32 y, const SimpleTableCell& cell, Int32 start) const {
    if (y >= m_cell_array.NumRows()) KZR_LAYOUT_ASSERT_FAIL("row_start > 0");
    const TableAxisRange run =
        RunOfCell(GridLine{m_cell_array, y, true}, start < 0 ? cell.Column() : UInt32(start), cell);
    // An index past the last column is RunOfCell's sign that the row does not hold the cell.
    if (run.Index() >= m_cell_array.NumColumns()) KZR_LAYOUT_ASSERT_FAIL("row_start > 0");
    return run;
}

TableAxisRange SimpleTable::FindCellVertRange(UInt32 x, const SimpleTableCell& cell, Int32 start) const {
    if (x >= m_cell_array.NumColumns()) KZR_LAYOUT_ASSERT_FAIL("row_start > 0");
    const TableAxisRange run =
        RunOfCell(GridLine{m_cell_array, x, false}, start < 0 ? cell.Row() : UInt32(start), cell);
    if (run.Index() >= m_cell_array.NumRows()) KZR_LAYOUT_ASSERT_FAIL("row_start > 0");
    return run;
}

// ---- Recording cells -------------------------------------------------------

void SimpleTable::GrowColumns(UInt32 count) {
    // Only ever widens, and keeps m_sizes_x at one entry per grid column. The resize replaces the
    // entry storage, so references to entries taken before this call must not be used after it.
    if (count <= m_cell_array.NumColumns()) return;
    m_cell_array.Resize(count, m_cell_array.NumRows());
    m_sizes_x.Resize(count);
}

// Puts a node in place of the cell covering (x, y), across its whole merged rectangle. A null
// node, or one that is not a table cell, empties the rectangle and drops its merge flags.
void SimpleTable::ReplaceCell(iContentNode* node, UInt32 x, UInt32 y) {
    KZR_LAYOUT_ASSERT(m_cell_array.Contains(x, y));
    const TableAxisRange h = HorizontalCellSpan(x, y);
    const TableAxisRange v = VerticalCellSpan(x, y);
    SimpleTableCell* cell =
        node && node->GetTypeId() == TypeId::kTableCell ? static_cast<SimpleTableCell*>(node) : nullptr;
    const bool is_default = IsDefaultCell(cell);
    if (cell && !is_default) {
        // The cell records the top left corner of the rectangle, which need not be the x and y
        // passed in. The default cell stands in many places at once, so it is given no position.
        cell->SetColumn(h.Index());
        cell->SetRow(v.Index());
    }
    // The flags of the rectangle outlive the cell that held it.
    std::vector<UInt32> flags;
    flags.reserve(std::size_t(h.Size()) * v.Size());
    for (UInt32 yy = v.Index(); yy < v.End(); ++yy) {
        for (UInt32 xx = h.Index(); xx < h.End(); ++xx) flags.push_back(m_cell_array.At(xx, yy).m_status);
    }
    SimpleTableCell* old = m_cell_array.At(h.Index(), v.Index()).m_cell;
    // Must come after the flags are saved and before the new cell is written. Replacing a cell by
    // itself skips the deletion, as the pointer is still needed.
    if (old && old != cell) DeleteCell(old);
    std::size_t i = 0;
    for (UInt32 yy = v.Index(); yy < v.End(); ++yy) {
        for (UInt32 xx = h.Index(); xx < h.End(); ++xx) {
            TableCellEntry& entry = m_cell_array.At(xx, yy);
            // Read in the same order as the flags were saved, row by row, so `i` stays in step
            // even for entries that are then cleared.
            entry.m_status = flags[i++];
            entry.m_cell = cell;
            if (!cell) {
                entry.m_status = 0;
                continue;
            }
            entry.Set(CellFlags::eOccupied);
            if (is_default) {
                entry.Set(CellFlags::eDefaultCell);
            } else {
                entry.Clear(CellFlags::eDefaultCell);
            }
        }
    }
}

UInt32 SimpleTable::PlaceCell(UInt32 y, UInt32 x, SimpleTableCell& cell, UInt32 extra_columns,
                              const TableWidthSpec& width) {
    KZR_LAYOUT_ASSERT(y < m_cell_array.NumRows());
    // Computed in 64 bits and checked before anything is recorded. A cell at x = 3 with 2 extra
    // columns needs 6 columns and ends at column 5.
    const UInt64 needed = UInt64(x) + extra_columns + 1;
    CheckGridSize(needed, m_cell_array.NumRows());
    const bool is_default = IsDefaultCell(&cell);
    if (!is_default) {
        cell.SetColumn(x);
        cell.SetRow(y);
    }
    // Widening comes before the loop, because it moves the storage that the entry references point
    // into.
    GrowColumns(UInt32(needed));
    const UInt32 last = x + extra_columns;
    for (UInt32 i = x; i <= last; ++i) {
        TableCellEntry& entry = m_cell_array.At(i, y);
        entry.Clear(CellFlags::eOccupied);
        entry.Clear(CellFlags::eDefaultCell);
        // Only a cell wider than one column gets horizontal merge flags. With x = 3 and 2 extra
        // columns, column 3 gets the start flag, columns 3 to 5 the merged flag, and column 5 the
        // end flag after the loop.
        if (extra_columns > 0 && i == x) entry.Set(CellFlags::eHStart);
        entry.Set(CellFlags::eOccupied);
        if (extra_columns > 0) entry.Set(CellFlags::eHMerged);
        if (is_default) entry.Set(CellFlags::eDefaultCell);
        entry.m_cell = &cell;
    }
    if (extra_columns > 0) m_cell_array.At(last, y).Set(CellFlags::eHEnd);
    // The default cell is shared, so a width preference is recorded only for real cells; the
    // second argument tells whether the width belongs to several columns.
    if (!is_default) MergeWidthSpec(cell, extra_columns > 0, width.m_kind, width.m_value);
    return x;
}

UInt32 SimpleTable::PlaceSingleCell(UInt32 y, UInt32 x, SimpleTableCell& cell, const TableWidthSpec& width) {
    // A caller without a free column gets the same value back and the grid stays untouched. This
    // has to precede x + 1 below.
    if (x == kNoColumn) return x;
    KZR_LAYOUT_ASSERT(y < m_cell_array.NumRows());
    CheckGridSize(UInt64(x) + 1, m_cell_array.NumRows());
    GrowColumns(x + 1);
    const bool is_default = IsDefaultCell(&cell);
    TableCellEntry& entry = m_cell_array.At(x, y);
    entry.Clear(CellFlags::eOccupied);
    entry.Clear(CellFlags::eDefaultCell);
    entry.Set(CellFlags::eOccupied);
    if (is_default) entry.Set(CellFlags::eDefaultCell);
    entry.m_cell = &cell;
    if (!is_default) {
        cell.SetColumn(x);
        cell.SetRow(y);
        MergeWidthSpec(cell, false, width.m_kind, width.m_value);
    }
    return x;
}

// Works on the first empty entry of row y, adding a column if the row is full. With `begin` a
// one-column merge starts there; without it, the merge just before is widened by one and the
// `cell` argument is not used. Returns the column written.
UInt32 SimpleTable::AppendHMergedCell(UInt32 y, SimpleTableCell* cell, bool begin, Int32 width_kind,
                                      double width_value) {
    KZR_LAYOUT_ASSERT(y < m_cell_array.NumRows());
    UInt32 x = 0;
    const UInt32 columns = m_cell_array.NumColumns();
    while (x < columns && !m_cell_array.At(x, y).IsEmpty()) ++x;
    if (!begin) {
        // Widening needs a merge that ends right before the free column and
        // takes part in no vertical merge (it would stop being a rectangle).
        if (x == 0) KZR_LAYOUT_ASSERT_FAIL("x > 0");
        const TableCellEntry& before = m_cell_array.At(x - 1, y);
        if (!before.IsSet(CellFlags::eHMerged) || !before.IsSet(CellFlags::eHEnd) ||
            before.IsSet(CellFlags::eVMerged)) {
            KZR_LAYOUT_ASSERT_FAIL("the cell before the first free column ends a horizontal merge");
        }
    } else {
        KZR_LAYOUT_ASSERT(cell);
    }
    if (x == columns) {
        CheckGridSize(UInt64(columns) + 1, m_cell_array.NumRows());
        GrowColumns(columns + 1);
    }
    TableCellEntry& entry = m_cell_array.At(x, y);
    if (begin) {
        // A new merge is complete at once, start and end in the same entry, so span queries work
        // after each call; widening later moves the end flag.
        entry.m_status = CellFlags::eOccupied | CellFlags::eHMerged | CellFlags::eHStart | CellFlags::eHEnd;
        if (IsDefaultCell(cell)) {
            entry.Set(CellFlags::eDefaultCell);
        } else {
            cell->SetColumn(x);
            cell->SetRow(y);
        }
        entry.m_cell = cell;
    } else {
        // Fetched again rather than reusing the earlier reference, since GrowColumns may have
        // moved the entries in between.
        TableCellEntry& before = m_cell_array.At(x - 1, y);
        entry = before;
        // The copy keeps the end flag and loses the start flag, and the old last entry does the
        // reverse. A one-column merge at 2 with start and end becomes start at 2 and end at 3.
        entry.Clear(CellFlags::eHStart);
        before.Clear(CellFlags::eHEnd);
        cell = entry.m_cell;
    }
    // An automatic width leaves a preference set by an earlier call in place; any other kind
    // replaces it, so the last explicit width wins.
    if (width_kind != TableWidthSpec::eAuto && cell && !IsDefaultCell(cell)) {
        m_spanning_widths[cell] = TableWidthSpec{width_kind, width_value};
    }
    return x;
}

// ---- Vertical merges -------------------------------------------------------

void SimpleTable::FinalizeVMergedCell(const SimpleTableCell& cell) {
    // NumRows() - 1 below would wrap for a table without rows.
    if (!(m_rows.size() > 0)) KZR_LAYOUT_ASSERT_FAIL("m_rows.size() >0");
    const UInt32 last = NumRows() - 1;
    // The cell must still reach the table's last row, as its columns are looked up there. Reserved
    // grid rows further down are not considered.
    const TableAxisRange columns = FindCellHorzRange(last, cell, Int32(cell.Column()));
    for (UInt32 r = last + 1; r-- > 0;) {
        // Only the cell's own entries: the walk never reaches into another merge.
        if (m_cell_array.At(columns.Index(), r).m_cell != &cell) break;
        for (UInt32 x = columns.Index(); x < columns.End(); ++x) {
            TableCellEntry& entry = m_cell_array.At(x, r);
            entry.Clear(CellFlags::eVOngoing);
            // The end flag goes on the last row only, while the ongoing flag is cleared all the
            // way up. A merge of one row thus ends up with both start and end in that row.
            if (r == last && entry.IsSet(CellFlags::eVMerged)) entry.Set(CellFlags::eVEnd);
        }
        if (m_cell_array.At(columns.Index(), r).IsSet(CellFlags::eVStart)) break;
    }
}

// Carries merges still marked as ongoing into the grid row just behind the last table row, which
// must therefore exist before the call.
void SimpleTable::GrowVMergedColumns() {
    if (!(m_cell_array.NumRows() > m_rows.size())) {
        KZR_LAYOUT_ASSERT_FAIL("m_cell_array.NumRows() > m_rows.size()");
    }
    const UInt32 a = NumRows();
    if (a == 0) return;
    for (UInt32 x = 0; x < m_cell_array.NumColumns(); ++x) {
        const TableCellEntry& above = m_cell_array.At(x, a - 1);
        if (!above.IsSet(CellFlags::eVOngoing)) continue;
        TableCellEntry& entry = m_cell_array.At(x, a);
        // The whole entry is copied, horizontal flags and ongoing flag included, so a wide merge
        // stays a rectangle and the next appended row can continue it in turn. Only the start flag
        // is dropped, as it belongs to the first row.
        entry = above;
        entry.Clear(CellFlags::eVStart);
    }
}

void SimpleTable::GrowMergesIntoInsertedRow(UInt32 index) {
    // No merge can come from above the first row, and without a grid row below there is nothing to
    // continue.
    if (index == 0 || index + 1 >= m_cell_array.NumRows()) return;
    for (UInt32 x = 0; x < m_cell_array.NumColumns(); ++x) {
        const TableCellEntry& below = m_cell_array.At(x, index + 1);
        // An entry below that continues a merge shows that the merge crosses the new row. A merge
        // that starts below, or that ended above, leaves the new entry blank.
        if (!below.IsVContinuation() || !below.m_cell) continue;
        TableCellEntry& entry = m_cell_array.At(x, index);
        entry = below;
        // The row below still carries the end flag if the merge ends there; keeping it here as
        // well would cut the merge one row short.
        entry.Clear(CellFlags::eVEnd);
    }
}

// ---- Row slots -------------------------------------------------------------

void SimpleTable::OpenRowSlot(UInt32 index) { OpenRowSlots(index, 1); }

// Makes room for `count` rows in the row list, the grid and the row heights together, which must
// stay in step. The new slots hold a null row, blank entries and height 0 until a row is bound to
// them.
void SimpleTable::OpenRowSlots(UInt32 index, UInt32 count) {
    if (count == 0) return;
    if (UInt64(NumRows()) + count > Limits::kMaxGridRows) {
        Common::ReportText<LayoutException>(KZR_SITE("rows <= Limits::kMaxGridRows", KZR_FUNCTION),
                                            "a table may not have that many rows");
    }
    // The grid first: it is the one that can refuse.
    m_cell_array.InsertRows(std::min(index, m_cell_array.NumRows()), count);
    InsertItems(m_rows, index, count, static_cast<SimpleTableRow*>(nullptr));
    InsertItems(m_sizes_y, index, count, Int32(0));
    // Only rows behind the gap changed their index. Opening 2 slots at 1 in a table of 3 rows
    // turns rows 1 and 2 into 3 and 4, so numbering restarts at 3.
    RenumberRows(index + count);
}

// Removes the slot from all three lists without looking at merges or at the row object itself;
// ReleaseRowCells needs the slot still in place, so it has to run first.
void SimpleTable::CloseRowSlot(UInt32 index) {
    KZR_LAYOUT_ASSERT(index < m_rows.size());
    EraseItem(m_rows, index);
    m_cell_array.EraseRow(index);
    EraseItem(m_sizes_y, index);
    RenumberRows(index);
}

void SimpleTable::RenumberRows(UInt32 first) {
    const UInt32 columns = m_cell_array.NumColumns();
    for (UInt32 i = first; i < NumRows(); ++i) {
        // Slots opened but not yet bound are null and are passed over.
        if (m_rows[i]) m_rows[i]->SetRowIndex(i);
        if (i >= m_cell_array.NumRows()) continue;
        for (UInt32 x = 0; x < columns; ++x) {
            const TableCellEntry& entry = m_cell_array.At(x, i);
            // Only the origin entry sets the row. A continuation entry further down would
            // otherwise overwrite the cell's first row with its own.
            if (entry.IsOrigin() && entry.m_cell && !IsDefaultCell(entry.m_cell)) entry.m_cell->SetRow(i);
        }
    }
}

// Prepares row `index` for removal by detaching vertical merges that reach beyond it. Cells
// without a vertical merge are left alone, and each merged cell is handled once, at its leftmost
// entry.
void SimpleTable::ReleaseRowCells(UInt32 index, SimpleTableRow& row) {
    const UInt32 columns = m_cell_array.NumColumns();
    if (index >= m_cell_array.NumRows()) return;
    for (UInt32 x = 0; x < columns; ++x) {
        const TableCellEntry entry = m_cell_array.At(x, index);
        SimpleTableCell* cell = entry.m_cell;
        if (!cell || IsDefaultCell(cell) || !entry.IsSet(CellFlags::eVMerged) || entry.IsHContinuation()) continue;
        const TableAxisRange span = FindCellHorzRange(index, *cell, Int32(x));
        if (!entry.IsSet(CellFlags::eVStart)) {
            // The merge comes from above: ending here, it now ends a row higher.
            if (entry.IsSet(CellFlags::eVEnd) && index > 0) {
                for (UInt32 xx = span.Index(); xx < span.End(); ++xx) {
                    TableCellEntry& above = m_cell_array.At(xx, index - 1);
                    if (above.m_cell == cell) above.Set(CellFlags::eVEnd);
                }
            }
            continue;
        }
        // Start and end in the same row: the merge lies wholly inside this row and nothing has to
        // be handed on.
        if (entry.IsSet(CellFlags::eVEnd)) continue;
        // The merge starts here and reaches below: the cell moves to the row
        // below, which becomes its first row, so no entry outlives it.
        const UInt32 below = index + 1;
        if (below < NumRows() && m_cell_array.At(x, below).m_cell == cell) {
            // The cell's recorded row needs no change: once this slot is closed, the row below
            // takes over the same index. The qualified call runs the base class's move even if a
            // derived class has its own.
            row.iContentNodeBase::MoveChildTo(cell, m_rows[below], ChildPosition::End());
            for (UInt32 xx = span.Index(); xx < span.End(); ++xx) {
                m_cell_array.At(xx, below).Set(CellFlags::eVStart);
            }
            continue;
        }
        // Nothing but reserved grid rows below: those entries go with it.
        for (UInt32 y = below; y < m_cell_array.NumRows(); ++y) {
            bool held = false;
            for (UInt32 xx = span.Index(); xx < span.End(); ++xx) {
                TableCellEntry& e = m_cell_array.At(xx, y);
                if (e.m_cell != cell) continue;
                e = TableCellEntry{};
                held = true;
            }
            // A merge is contiguous, so the first row without the cell is the end of it.
            if (!held) break;
        }
    }
}

void SimpleTable::ForgetCellsOf(const SimpleTableRow& row) {
    // Walks the row's children instead of the grid, so a cell is reached even if no entry holds
    // it.
    for (const iContentElement* child = row.FirstChild(); child; child = child->NextElement()) {
        if (child->GetTypeId() == TypeId::kTableCell) ForgetCell(*static_cast<const SimpleTableCell*>(child));
    }
}

// Keeps the first `count` columns. Cells that start at or beyond the cut are deleted, and those
// that start before it are shortened. With count 3, a cell over columns 2 to 4 gets its end flag
// at column 2, and a cell at column 3 goes.
void SimpleTable::CutColumns(UInt32 count) {
    const UInt32 old_count = m_cell_array.NumColumns();
    std::vector<SimpleTableCell*> doomed;
    std::unordered_set<const SimpleTableCell*> seen;
    for (UInt32 y = 0; y < m_cell_array.NumRows(); ++y) {
        for (UInt32 x = count; x < old_count; ++x) {
            TableCellEntry& entry = m_cell_array.At(x, y);
            SimpleTableCell* cell = entry.m_cell;
            if (!cell || IsDefaultCell(cell)) continue;
            if (cell->Column() >= count) {
                // A merged cell turns up in several entries, so the set makes sure it is deleted
                // once. Deletion waits until the walk is over, as the walk still reads Column()
                // through the pointers.
                if (seen.insert(cell).second) doomed.push_back(cell);
            } else if (count > 0) {
                // A cell across the cut keeps its columns left of it.
                m_cell_array.At(count - 1, y).Set(CellFlags::eHEnd);
            }
        }
    }
    // Runs while the grid still has its old width, so the cut columns are dropped only after their
    // cells are gone.
    for (SimpleTableCell* cell : doomed) DeleteCell(cell);
    m_cell_array.Resize(count, m_cell_array.NumRows());
    m_sizes_x.Resize(count);
}

// Binds the clone of a row to a slot whose entries still point to the source's cells. Each pointer
// is exchanged for the matching clone, and where the copy lies next to its source in the same
// table, vertical merges are joined across the two instead of being duplicated.
void SimpleTable::BindRowCopy(SimpleTableRow& new_row, UInt32 index, const SimpleTableRow& source, bool renumber) {
    KZR_LAYOUT_ASSERT(index < m_rows.size() && index < m_cell_array.NumRows());
    m_rows[index] = &new_row;
    // The smaller index is subtracted from the larger, as an unsigned difference would wrap. Index
    // 5 with source 4 is adjacent, with source 7 it is not.
    const bool adjacent = source.Table() == this &&
                          (source.RowIndex() > index ? source.RowIndex() - index : index - source.RowIndex()) <= 1;
    const UInt32 s = source.RowIndex();
    std::vector<iContentElement*> to_remove;
    for (UInt32 x = 0; x < m_cell_array.NumColumns(); ++x) {
        TableCellEntry& e = m_cell_array.At(x, index);
        SimpleTableCell* c = e.m_cell;
        if (!c || IsDefaultCell(c)) continue;
        SimpleTableCell* bound = nullptr;
        if (e.IsVContinuation()) {
            // A continuation has no clone among the new row's children; its cell is taken from the
            // grid in the row where the merge starts.
            if (c->Row() < m_cell_array.NumRows()) bound = m_cell_array.At(x, c->Row()).m_cell;
        } else {
            // The clone stands where the cell stands among the source's children.
            const iContentElement* from = source.FirstChild();
            iContentElement* to = new_row.FirstChild();
            while (from && to && from != c) {
                from = from->NextElement();
                to = to->Next();
            }
            if (from == c && to && to->GetTypeId() == TypeId::kTableCell) bound = static_cast<SimpleTableCell*>(to);
        }
        if (adjacent) {
            // The source row ends the merge, and now two rows claim the end. Whichever lies higher
            // gives up its flag: the source if the copy is below it, otherwise the copy.
            if (e.IsSet(CellFlags::eVEnd)) {
                if (s < index) {
                    if (s < m_cell_array.NumRows()) m_cell_array.At(x, s).Clear(CellFlags::eVEnd);
                } else {
                    e.Clear(CellFlags::eVEnd);
                }
            } else if (e.IsSet(CellFlags::eVStart)) {
                // The merge starts in the source row. A copy below becomes its second row: it
                // loses the start flag, points to the source's cell, and its own clone is
                // superfluous. A copy above cannot join from there, so its clone becomes a cell
                // without a vertical merge.
                if (s < index) {
                    if (!e.IsHContinuation() && bound &&
                        std::find(to_remove.begin(), to_remove.end(), bound) == to_remove.end()) {
                        to_remove.push_back(bound);
                    }
                    e.Clear(CellFlags::eVStart);
                    bound = c;
                } else {
                    e.Clear(CellFlags::eVMerged);
                    e.Clear(CellFlags::eVStart);
                }
            }
        }
        e.m_cell = bound;
        // No counterpart was found, so the entry becomes empty; flags without a cell would pass
        // for part of a merge.
        if (!bound) e.m_status = 0;
        if (renumber && bound && e.IsOrigin()) bound->SetRow(index);
    }
    // Removed only after the loop, because clones are matched by counting children in step with
    // the source, and an early removal would shift the later ones.
    for (iContentElement* clone : to_remove) new_row.RemoveChild(clone);
}

}  // namespace kzr::Layout
