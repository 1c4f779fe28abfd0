// Merging cells over a rectangle of positions and splitting them back into
// one cell per position.
#include <algorithm>
#include <vector>

#include "Common/Exception.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

namespace {

// A null node or a node of another type gives null, so callers cast first and test the result
// afterwards.
SimpleTableCell* AsTableCell(iContentNode* node) {
    return node && node->GetTypeId() == TypeId::kTableCell ? static_cast<SimpleTableCell*>(node) : nullptr;
}

// The comparisons are inclusive, so a range contains itself: merging a cell over exactly its own
// rectangle passes this test.
bool RangeContains(const TableRange2D& outer, const TableRange2D& inner) {
    return inner.X().Index() >= outer.X().Index() && inner.X().End() <= outer.X().End() &&
           inner.Y().Index() >= outer.Y().Index() && inner.Y().End() <= outer.Y().End();
}

}  // namespace

// Takes a cell out of the grid and out of its row. The default cell is left alone, because it is
// the shared placeholder of many positions and not the content of one.
void SimpleTable::DeleteCell(SimpleTableCell* cell) {
    if (IsDefaultCell(cell)) return;
    KZR_LAYOUT_ASSERT(cell);
    const TableRange2D range = cell->GetRange2D();
    const SimpleTableCell* ptr = cell;
    // The positions are checked before the first one is cleared, so a grid that disagrees with the
    // cell's range trips the assertion while it is still unchanged.
    for (UInt32 y = range.Y().Index(); y < range.Y().End(); ++y) {
        for (UInt32 x = range.X().Index(); x < range.X().End(); ++x) {
            const TableCellEntry& entry = m_cell_array.At(x, y);
            KZR_LAYOUT_ASSERT(entry.m_cell == ptr);
        }
    }
    for (UInt32 y = range.Y().Index(); y < range.Y().End(); ++y) {
        for (UInt32 x = range.X().Index(); x < range.X().End(); ++x) m_cell_array.At(x, y) = TableCellEntry{};
    }
    ForgetCell(*cell);
    // The parent row, which holds the cell whatever row it was recorded in.
    if (iContentNode* parent = cell->GetParent() ? cell->GetParent()->AsContentNode() : nullptr) {
        parent->RemoveChild(cell);
    }
}

// Bad requests are reported as exceptions, while a rectangle that merely cuts through a cell on
// its boundary comes back with m_clean false. The returned range is the asked one clipped to the
// table, so it can be smaller than what was passed in.
SimpleTable::PreMergeResult SimpleTable::DoPreMergeChecks(const SimpleTableCell& source, const TableRange2D& asked) {
    const UInt32 x0 = asked.X().Index();
    const UInt32 y0 = asked.Y().Index();
    if (!GetCell(x0, y0)) {
        Common::Report<LayoutAssertException>(KZR_SITE("(top_cell != 0)", KZR_FUNCTION), "Cannot find cell (%u, %u)",
                                              x0, y0);
    }
    // The unsigned subtractions count on x0 and y0 lying inside the table. Asking for 5 columns
    // from column 2 of a 4-column table gives min(5, 2) = 2.
    const UInt32 w = std::min(asked.X().Size(), NumColumns() - x0);
    const UInt32 h = std::min(asked.Y().Size(), NumRows() - y0);
    if (!(w > 0 && h > 0)) {
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("(range.X().Size() > 0 && range.Y().Size() >0)", KZR_FUNCTION), "Merge range must be greater than 0");
    }
    const TableRange2D range(x0, w, y0, h);
    if (!RangeContains(range, source.GetRange2D())) {
        Common::ReportText<LayoutAssertException>(KZR_SITE("(Contains(range, current_range))", KZR_FUNCTION),
                                                  "Merge range must fully contain the source cell");
    }
    const UInt32 x_last = x0 + w - 1;
    const UInt32 y_last = y0 + h - 1;
    // The cell in the far corner must end exactly where the range ends. With columns 0 to 2 asked,
    // the end is 3; a corner cell over columns 2 and 3 ends at 4 and is reported. A missing cell
    // or the placeholder counts as one position.
    const SimpleTableCell* far = FindCell(x_last, y_last);
    const TableRange2D far_range =
        far && !IsDefaultCell(far) ? far->GetRange2D() : TableRange2D(x_last, 1, y_last, 1);
    if (range.X().End() != far_range.X().End() || range.Y().End() != far_range.Y().End()) {
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("(range.X().Index() + range.X().Size() == far_range.X().Index() + far_range.X().Size() && "
                     "range.Y().Index() + range.Y().Size() == far_range.Y().Index() + far_range.Y().Size())",
                     KZR_FUNCTION),
            "Merge range must end at the far limit of an existing cell");
    }

    // The boundary, clockwise from the top left. A cell that reaches over an
    // edge, or a walk that overshoots a corner, means the range cuts a cell.
    PreMergeResult result{range, false};
    // Signed walkers are needed because the leftward and upward walks step to -1 when the range
    // starts at 0, which an unsigned index would wrap.
    const Int64 x_end = Int64(x0) + w;
    const Int64 y_end = Int64(y0) + h;
    Int64 x = x0;
    // Steps from cell to cell along the top edge. With x_end 3, spans ending at 2 and then at 3
    // land on the corner; a second span ending at 4 overshoots and leaves the result unclean.
    while (x < x_end) {
        if (VerticalCellSpan(UInt32(x), y0).Index() != y0) return result;
        x = HorizontalCellSpan(UInt32(x), y0).End();
    }
    if (x != x_end) return result;
    Int64 y = y0;
    while (y < y_end) {
        if (HorizontalCellSpan(x_last, UInt32(y)).End() != UInt64(x_end)) return result;
        y = VerticalCellSpan(x_last, UInt32(y)).End();
    }
    if (y != y_end) return result;
    x = x_last;
    // Walking back, the next stop is one before the start of the current cell, so a matching walk
    // finishes at x0 - 1.
    while (x >= Int64(x0)) {
        if (VerticalCellSpan(UInt32(x), y_last).End() != UInt64(y_end)) return result;
        x = Int64(HorizontalCellSpan(UInt32(x), y_last).Index()) - 1;
    }
    if (x + 1 != Int64(x0)) return result;
    y = y_last;
    while (y >= Int64(y0)) {
        if (HorizontalCellSpan(x0, UInt32(y)).Index() != x0) return result;
        y = Int64(VerticalCellSpan(x0, UInt32(y)).Index()) - 1;
    }
    if (y + 1 != Int64(y0)) return result;
    // Checking the boundary is enough: a rectangular cell that crosses an edge from inside must
    // also cover a boundary position.
    result.m_clean = true;
    return result;
}

void SimpleTable::MergeCellsSkipChecks(iContentNode* node, const TableRange2D& range, Int32 width_kind,
                                       double width_value) {
    MergeCellsSkipChecks(node, range.X(), range.Y(), width_kind, width_value);
}

// The given cell takes over the rectangle and the other cells in it are deleted. The caller
// answers for the rectangle not cutting another cell, since DeleteCell clears that cell's
// positions outside the rectangle too.
void SimpleTable::MergeCellsSkipChecks(iContentNode* node, TableAxisRange xr, TableAxisRange yr, Int32 width_kind,
                                       double width_value) {
    SimpleTableCell* simple_cell = AsTableCell(node);
    KZR_LAYOUT_ASSERT(simple_cell);
    KZR_LAYOUT_ASSERT(xr.Size() > 0 && yr.Size() > 0);
    KZR_LAYOUT_ASSERT(xr.End() <= m_cell_array.NumColumns() && yr.End() <= m_cell_array.NumRows());
    KZR_LAYOUT_ASSERT(!IsDefaultCell(simple_cell));
    const UInt32 x0 = xr.Index();
    const UInt32 y0 = yr.Index();
    const UInt32 w = xr.Size();
    const UInt32 h = yr.Size();
    // Positions the cell held outside the new rectangle become plain
    // placeholders, so that the cell stays one rectangle.
    if (m_cell_array.Contains(simple_cell->Column(), simple_cell->Row()) &&
        m_cell_array.At(simple_cell->Column(), simple_cell->Row()).m_cell == simple_cell) {
        const TableRange2D old = simple_cell->GetRange2D();
        for (UInt32 y = old.Y().Index(); y < old.Y().End(); ++y) {
            for (UInt32 x = old.X().Index(); x < old.X().End(); ++x) {
                TableCellEntry& entry = m_cell_array.At(x, y);
                // Shrinking from columns 0 to 2 down to columns 0 and 1 frees column 2. Positions
                // that lie in both rectangles are skipped, as the loop below rewrites them.
                if (entry.m_cell != simple_cell || (x >= x0 && x < xr.End() && y >= y0 && y < yr.End())) continue;
                EnsureDefaultCell();
                // At or past NumRows() a freed position is left empty instead of getting the
                // placeholder.
                entry.m_cell = y < NumRows() ? m_default_cell : nullptr;
                entry.m_status = y < NumRows() ? CellFlags::eOccupied | CellFlags::eDefaultCell : 0;
            }
        }
    }
    // Set after the release above, which looks the cell up at its old position.
    simple_cell->SetColumn(x0);
    simple_cell->SetRow(y0);
    for (UInt32 y = y0; y < yr.End(); ++y) {
        for (UInt32 x = x0; x < xr.End(); ++x) {
            SimpleTableCell* held = m_cell_array.At(x, y).m_cell;
            // DeleteCell empties the held cell's whole range, so its later positions read null
            // here and it is not deleted twice. For the placeholder the call does nothing and the
            // entry is simply overwritten.
            if (held && held != simple_cell) DeleteCell(held);
            UInt32 flags = UInt32(CellFlags::eOccupied);
            // In a cell of two columns and three rows, the top left carries both start flags,
            // while the left position of the middle row has eHStart but neither eVStart nor eVEnd.
            // An axis of size one gets no merge flags.
            if (h >= 2) {
                flags |= UInt32(CellFlags::eVMerged);
                if (y == y0) flags |= UInt32(CellFlags::eVStart);
                if (y == yr.End() - 1) flags |= UInt32(CellFlags::eVEnd);
            }
            if (w >= 2) {
                flags |= UInt32(CellFlags::eHMerged);
                if (x == x0) flags |= UInt32(CellFlags::eHStart);
                if (x == xr.End() - 1) flags |= UInt32(CellFlags::eHEnd);
            }
            TableCellEntry& entry = m_cell_array.At(x, y);
            entry.m_status = flags;
            entry.m_cell = simple_cell;
        }
    }
    MergeWidthSpec(*simple_cell, w > 1, width_kind, width_value);
}

void SimpleTable::SplitCellsSkipChecks(iContentNode* node, const TableRange2D& range) {
    SplitCellsSkipChecks(node, range.X(), range.Y());
}

// The source cell keeps the top-left position and copies without its children fill the rest.
// Positions outside the range are not rewritten, so SplitOrMergeCells passes the cell's full
// rectangle.
void SimpleTable::SplitCellsSkipChecks(iContentNode* node, TableAxisRange xr, TableAxisRange yr) {
    SimpleTableCell* simple_cell = AsTableCell(node);
    KZR_LAYOUT_ASSERT(simple_cell);
    KZR_LAYOUT_ASSERT(xr.End() <= m_cell_array.NumColumns() && yr.End() <= m_cell_array.NumRows());
    for (UInt32 y = yr.Index(); y < yr.End(); ++y) {
        for (UInt32 x = xr.Index(); x < xr.End(); ++x) {
            KZR_LAYOUT_ASSERT(m_cell_array.At(x, y).m_cell == simple_cell);
        }
    }
    const UInt32 x0 = xr.Index();
    const UInt32 y0 = yr.Index();
    const UInt32 w = xr.Size();
    // The new cells are made first: a failed copy leaves the grid as it was.
    std::vector<SimpleTableCell*> made(std::size_t(w) * yr.Size(), nullptr);
    // Tells what a position will hold after the split while the grid still shows the merged cell.
    // Copies are stored row by row: with w = 3, the position two right and one down has index 1 *
    // 3 + 2 = 5. Null means that nothing was made there.
    auto planned = [&](UInt32 x, UInt32 y) -> SimpleTableCell* {
        if (x >= x0 && x < xr.End() && y >= y0 && y < yr.End()) {
            return x == x0 && y == y0 ? simple_cell : made[std::size_t(y - y0) * w + (x - x0)];
        }
        const TableCellEntry& entry = m_cell_array.At(x, y);
        return entry.IsEmpty() ? nullptr : entry.m_cell;
    };
    try {
        for (UInt32 y = y0; y < yr.End(); ++y) {
            SimpleTableRow* row = GetRow(y);
            for (UInt32 x = x0; x < xr.End(); ++x) {
                if ((x == x0 && y == y0) || !row) continue;
                // After the nearest cell to the left that lives in this row.
                const SimpleTableCell* reference = nullptr;
                // Counts down from x - 1 to 0. Outside the range a vertical continuation belongs
                // to a cell from a row above and is passed over; inside it the entries still carry
                // the merged cell's flags, so that test is not applied to them.
                for (UInt32 i = x; i-- > 0;) {
                    const TableCellEntry& entry = m_cell_array.At(i, y);
                    const bool inside = i >= x0 && y >= y0;
                    if (!inside && entry.IsVContinuation()) continue;
                    reference = planned(i, y);
                    break;
                }
                // ChildPosition::After needs a sibling, so a placeholder or a cell with another
                // parent cannot serve as the reference.
                if (reference && (IsDefaultCell(reference) || reference->GetParent() != row)) reference = nullptr;
                const ChildPosition at = reference ? ChildPosition::After(reference) : ChildPosition::At(0);
                iContentNode* copy = simple_cell->CloneInto(*row, CloneFlags::kNoChildren, at);
                SimpleTableCell* cell = AsTableCell(copy);
                if (!cell) {
                    if (copy) row->RemoveChild(copy);
                    continue;
                }
                // Recorded before the copy is set up further, so that a throw from AddGroup has
                // this copy removed by the handler as well.
                made[std::size_t(y - y0) * w + (x - x0)] = cell;
                cell->AddGroup(ChildPosition::At(0));
                cell->SetColumn(x);
                cell->SetRow(y);
            }
        }
    } catch (...) {
        // The copies already sit in their rows but the grid has not been written yet, so taking
        // them out again undoes the split.
        for (SimpleTableCell* cell : made) {
            if (cell) cell->GetParent()->RemoveChild(cell);
        }
        throw;
    }
    EnsureDefaultCell();
    // The grid is written from here on, once the copies exist. Assigning the status afresh drops
    // the old merge flags.
    for (UInt32 y = y0; y < yr.End(); ++y) {
        for (UInt32 x = x0; x < xr.End(); ++x) {
            TableCellEntry& entry = m_cell_array.At(x, y);
            SimpleTableCell* cell = planned(x, y);
            if (cell) {
                entry.m_status = UInt32(CellFlags::eOccupied);
                entry.m_cell = cell;
            } else if (y < NumRows()) {
                // No copy could be made: the position keeps a placeholder.
                entry.m_status = CellFlags::eOccupied | CellFlags::eDefaultCell;
                entry.m_cell = m_default_cell;
            } else {
                entry = TableCellEntry{};
            }
        }
    }
}

// Asking for the size the cell already has works as a toggle and splits it, except for a single
// position, where nothing happens. The range must start at the cell's own top left.
void SimpleTable::SplitOrMergeCells(SimpleTableCell& source_cell, const TableRange2D& merge_range) {
    if (!(merge_range.X().Index() == source_cell.Column() && merge_range.Y().Index() == source_cell.Row())) {
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("(merge_range.X().Index() == source_cell.GetX() && merge_range.Y().Index() == "
                     "source_cell.GetY())",
                     KZR_FUNCTION),
            "cell/range mismatch");
    }
    const TableRange2D cell_range = source_cell.GetRange2D();
    if (!(cell_range.X().Index() == source_cell.Column() && cell_range.Y().Index() == source_cell.Row())) {
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("(cell_range.X().Index() == source_cell.GetX() && cell_range.Y().Index() == "
                     "source_cell.GetY())",
                     KZR_FUNCTION),
            "cell/range mismatch");
    }
    const UInt32 w = merge_range.X().Size();
    const UInt32 h = merge_range.Y().Size();
    const UInt32 cw = cell_range.X().Size();
    const UInt32 ch = cell_range.Y().Size();
    // A cell of three columns and one row asked to become 1 by 1 is split outright; asked to
    // become 2 by 1 it leaves this flag false and goes on below. So does a request that changes
    // both sizes.
    bool split = false;
    if (w == cw && h == ch) {
        if (cw == 1 && ch == 1) return;
        split = true;
    } else if (w != cw && h == ch) {
        split = w == 1;
    } else if (w == cw && h != ch) {
        split = h == 1;
    }
    if (split) {
        SplitCellsSkipChecks(&source_cell, cell_range);
        return;
    }
    // A smaller rectangle on either axis: split first, so that no position
    // outside the new rectangle keeps the cell.
    if (w < cw || h < ch) SplitCellsSkipChecks(&source_cell, cell_range);
    MergeCellsSkipChecks(&source_cell, merge_range, 0, 0.0);
}

}  // namespace kzr::Layout
