// The row placement's view of a table node: the grid, the rows' flags and
// heights, the cells' content, padding and borders, and the table style.
#include "Layout/Tables/MutableTableRow.h"

#include <algorithm>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/ParagraphBlock.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Tables/RowPlacement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

namespace {

// Content nodes looked at for a text run before a cell is taken to hold
// none: cells are searched to a bounded size so that a huge cell costs a
// bounded walk per row.
constexpr UInt32 kTextSearchNodes = 4096;

// Nothing is cached: an answer is read from the table node at the time of the call, so a change to
// the grid or the styles between two calls shows in the second. Queries that need the cell itself
// go through Cell(), which turns a position outside the grid and an empty entry alike into null;
// each query then picks its own answer for null.
class SimpleTableReader final : public iRowPlacementTable {
public:
    explicit SimpleTableReader(const SimpleTable& table) : m_table(table) {}

    UInt32 RowCount() const override { return Table().NumRows(); }
    UInt32 ColumnCount() const override { return Table().NumColumns(); }
    UInt32 RowFlagSet(UInt32 row) const override {
        const SimpleTableRow* node = Table().GetRow(row);
        return node != nullptr ? node->RowFlags() : 0;
    }
    Int32 RowHeightUnits(UInt32 row) const override { return PointsToLength(Table().RowHeight(row)); }
    UInt32 GridFlags(UInt32 column, UInt32 row) const override {
        const TableCellGrid& grid = m_table.CellArray();
        // The bound is the grid's, not the row count's: AppendRow leaves a spare grid row behind
        // the last row, and a position there is answered from its entry.
        return grid.Contains(column, row) ? grid.At(column, row).m_status : 0;
    }
    UInt32 CellFirstColumn(UInt32 column, UInt32 row) const override {
        const SimpleTableCell* cell = Cell(column, row);
        // The start is held at or before the column asked for: a range starting at 1 answers 1 for
        // column 3, one starting at 5 answers 3.
        return cell != nullptr ? std::min(cell->HorizontalRange().Index(), column) : column;
    }
    UInt32 CellColumnSpan(UInt32 column, UInt32 row) const override {
        const SimpleTableCell* cell = Cell(column, row);
        // A range of size 0 counts as one column, so a caller that steps by the span still moves
        // on.
        return cell != nullptr ? std::max<UInt32>(1, cell->HorizontalRange().Size()) : 1;
    }
    bool IsSpacerPosition(UInt32 column, UInt32 row) const override {
        const SimpleTableCell* cell = Cell(column, row);
        return cell == nullptr || cell->IsSpacer();
    }
    bool CellHoldsText(UInt32 column, UInt32 row) const override {
        const SimpleTableCell* cell = Cell(column, row);
        if (cell == nullptr) return false;
        std::vector<const iContentElement*> pending;
        for (const iContentElement* e = cell->FirstChild(); e != nullptr; e = NextOf(e)) pending.push_back(e);
        UInt32 seen = 0;
        // A walk with its own stack instead of recursion, so deep nesting costs no call depth.
        // After 4096 nodes it gives up and the answer is false, which therefore means that no run
        // was found within the limit.
        while (!pending.empty() && seen++ < kTextSearchNodes) {
            const iContentElement* e = pending.back();
            pending.pop_back();
            if (e->IsKind(TypeId::kTextRun)) return true;
            // Children are stacked only while fewer than 4096 nodes wait: with 4000 waiting, a
            // node with 200 children adds 96 and the rest are not looked at.
            if (const iContentNode* node = e->AsContentNode())
                for (const iContentElement* c = node->FirstChild(); c != nullptr && pending.size() < kTextSearchNodes;
                     c = NextOf(c))
                    pending.push_back(c);
        }
        return false;
    }
    iConstElement* CellContent(UInt32 column, UInt32 row) const override {
        // The cast is needed because the table is held as const while the placement takes content
        // it may change. Only the first child is returned; the others follow it as siblings.
        SimpleTableCell* cell = const_cast<SimpleTableCell*>(Cell(column, row));
        return cell != nullptr ? cell->FirstChild() : nullptr;
    }
    std::string CellStructureTag(UInt32 column, UInt32 row) const override {
        const SimpleTableCell* cell = Cell(column, row);
        // The table's filler cell stands in at many positions and knows
        // none of them: it is not a cell of its own.
        if (cell == nullptr || m_table.IsDefaultCell(cell)) return std::string();
        return cell->StructureTag();
    }
    PaddingX4 CellPadding(UInt32 column, UInt32 row) const override {
        const SimpleTableCell* cell = Cell(column, row);
        PaddingX4 padding;
        if (cell == nullptr) return padding;
        for (UInt8 d = 0; d < 4; ++d) padding[d] = PointsToLength(cell->GetInnerPadding(d));
        return padding;
    }
    Int32 CellBottomBorderWidth(UInt32 column, UInt32 row) const override {
        if (!m_table.CellArray().Contains(column, row)) return 0;
        bool outer = false;
        return BorderDrawnWidth(Table().GetCollapsedBorder(column, row, eDownDir, outer, true));
    }
    Int32 CellSpacingUnits() const override { return PointsToLength(Table().TableStyle().GetCellSpacing()); }
    UInt8 HorizontalJustification() const override {
        UInt8 j = Table().TableStyle().GetHorizontalJustification();
        if (Table().RightToLeft()) {
            // Mirrored by subtraction: 4 - 1 = 3 and 4 - 3 = 1, 9 - 4 = 5 and 9 - 5 = 4. Other
            // values, such as 2, stay as they are.
            if (j == 1 || j == 3) j = static_cast<UInt8>(4 - j);
            else if (j == 4 || j == 5) j = static_cast<UInt8>(9 - j);
        }
        return j;
    }
    bool RightToLeft() const override { return Table().RightToLeft(); }
    Int32 BottomBorderWidth() const override {
        const iBorder* border = Table().TableStyle().GetOuterBorder(eDownDir);
        return border != nullptr ? BorderDrawnWidth(*border) : 0;
    }

private:
    // Through the table interface: its bodies live with the table node.
    const iTable& Table() const { return m_table; }
    // Returns the shared filler cell like any other, so a query that must tell it apart has to ask
    // IsDefaultCell. Unlike the table's non-const GetCell, it does not put a new cell in the
    // filler's place, so placing rows leaves the grid unchanged.
    const SimpleTableCell* Cell(UInt32 column, UInt32 row) const {
        const TableCellGrid& grid = m_table.CellArray();
        if (!grid.Contains(column, row)) return nullptr;
        const TableCellEntry& entry = grid.At(column, row);
        return entry.IsEmpty() ? nullptr : entry.m_cell;
    }
    static const iContentElement* NextOf(const iContentElement* e) {
        return static_cast<const iContentElement*>(e->Next());
    }

    const SimpleTable& m_table;
};

}  // namespace

// Delegates to the constructor that takes a placement table, handing it a reader that refers to
// the node; the node must therefore outlive the row. m_table is set only after that constructor
// has finished, so code run from there cannot rely on it.
MutableTableRow::MutableTableRow(MutableObjectPool* pool, PaginationContext& context, SimpleTable& table,
                                 std::shared_ptr<SharedTableContext> shared)
    : MutableTableRow(pool, context, std::make_shared<SimpleTableReader>(table), std::move(shared)) {
    m_table = &table;
}

MutableTableRow* MutableTableRow::Make(PaginationContext& context, SimpleTable& table,
                                       std::shared_ptr<SharedTableContext> shared) {
    PoolManagerSet* pools = context.Core().m_pools;
    // Without a pool set there is no row to give, so callers must be ready for null.
    if (pools == nullptr) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<MutableTableRow>();
    // The object is built in memory that belongs to the pool, so it must not be released with a
    // plain delete.
    return ::new (static_cast<void*>(pool.Allocate())) MutableTableRow(&pool, context, table, std::move(shared));
}

}  // namespace kzr::Layout
