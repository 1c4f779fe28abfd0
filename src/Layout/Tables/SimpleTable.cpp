// The table node: construction, destruction, its rows as children and cell
// lookup. The grid bookkeeping is in TableGrid.cpp.
#include "Layout/Tables/SimpleTable.h"

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/SimpleBoxBorder.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"
#include "Layout/Tables/TablePrototypes.h"

namespace kzr::Layout {

namespace {

// Frees a node made by NewOwned.
void DestroyOwned(iContentElement* element, iContentNodeBase& owner) noexcept {
    // Null is accepted, so the destructor can call this for a table that never needed its filler
    // row or cell.
    if (element) DestroyContentElement(element, owner.Allocator());
}

// A node of type T made from the owner's allocator but linked nowhere.
template <class T, class... Args>
T* NewOwned(iContentNodeBase& owner, Args&&... args) {
    void* block = AllocateFromProvider(*owner.GetResourceProvider(), sizeof(T));
    T* made = nullptr;
    try {
        made = ::new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        // When the constructor throws, no object exists whose destruction could release the block,
        // so it goes back to the provider here before the exception travels on.
        FreeToProvider(*owner.GetResourceProvider(), block);
        throw;
    }
    iContentElement* element = made;
    // The element base need not sit at the start of T. If it lies 16 bytes in, 16 is stored, and
    // the start of the block can be found again from an element pointer.
    element->SetAllocationOffset(
        static_cast<Int16>(reinterpret_cast<const char*>(element) - static_cast<const char*>(block)));
    return made;
}

}  // namespace

SimpleTable* iContentNode::AddTable(const ChildPosition& at) { return AddChild<SimpleTable>(at); }

// Every table starts with a paragraph style of its own in the document's
// store: the properties reader sets a stored "PStyle" into it, and the
// positional prototypes copy it.
SimpleTable::SimpleTable(iContentNodeBase& parent)
    : iTable(parent), m_box_borders(std::make_shared<FrugalBoxBorderManager>()) {
    // A parent may have no provider; the table then keeps a default id and paragraph style. The
    // other constructor takes its provider by reference and needs no such test.
    if (iResourceProvider* provider = GetResourceProvider()) {
        m_id = provider->NextId();
        m_paragraph_style = provider->StyleManager().NewParagraphStyle();
    }
}

SimpleTable::SimpleTable(iResourceProvider& provider)
    : iTable(provider), m_box_borders(std::make_shared<FrugalBoxBorderManager>()) {
    m_id = provider.NextId();
    m_paragraph_style = provider.StyleManager().NewParagraphStyle();
}

SimpleTable::~SimpleTable() {
    // The filler cell goes before the filler row because it was made with that row as its parent.
    // Neither is linked as a child, so RemoveAllChildren would not free them.
    DestroyOwned(m_default_cell, *this);
    m_default_cell = nullptr;
    DestroyOwned(m_default_row, *this);
    m_default_row = nullptr;
    // The rows and their cells go before the members they use (the box-border
    // store above all); the grid then holds no live cell.
    m_cell_array.Clear();
    // With the row list already empty, a row removed through DestroyChild fails the index test
    // there and skips the slot work on the cleared grid.
    m_rows.Clear();
    RemoveAllChildren();
    m_spanning_widths.clear();
    // Row styles point to m_table_style as their base, so they are dropped while it still exists.
    m_row_styles.clear();
}

// ---- Borders: the table style's -------------------------------------------

iBoxBorder* SimpleTable::GetBorders() const {
    return const_cast<SimpleBoxBorder*>(m_table_style.GetBorders());
}

// Borders handed out for change become the table style's own on all sides.
iBoxBorder* SimpleTable::GetBorders() {
    // A table without borders answers null here and gets none made; GetOrCreateBorders is the call
    // that makes them.
    return m_table_style.GetBorders() ? &m_table_style.GetBordersForWrite() : nullptr;
}

iElementBorders* SimpleTable::EnsureBorders(const iBoxBorder* source) {
    GetOrCreateBorders(source);
    return this;
}

iBoxBorder* SimpleTable::GetOrCreateBorders(const iBoxBorder* source) {
    SimpleBoxBorder& borders = m_table_style.GetBordersForWrite();
    // A source overwrites borders the table already has; with a null source they stay as they are.
    if (source) borders.CopyFrom(*source);
    return &borders;
}

// ---- Rows as children ------------------------------------------------------

void SimpleTable::DestroyChild(iContentElement* child, iContentElement* previous) {
    // previous must stand directly before the child, or be null for the first child. Otherwise the
    // call does nothing.
    if (!child || (previous ? previous->Next() != child : child != FirstChild())) return;
    if (child->GetTypeId() == TypeId::kTableRow) {
        auto* row = static_cast<SimpleTableRow*>(child);
        const UInt32 index = row->RowIndex();
        // The index is the row's own claim, so it is checked against the list before a slot is
        // closed. The cells are released first, since the index no longer names this row once its
        // slot is gone.
        if (index < m_rows.size() && m_rows[index] == row) {
            ReleaseRowCells(index, *row);
            CloseRowSlot(index);
        }
        // Styles are keyed by the row's address. An entry left behind could be picked up by a
        // later row allocated at the same place.
        m_row_styles.erase(row);
        ForgetCellsOf(*row);
    }
    // The row is destroyed last because the steps above still read it.
    iTable::DestroyChild(child, previous);
}

// The grid holds the rows' cells: moving rows by the generic node
// operations would leave it pointing at cells it no longer owns.
void SimpleTable::MoveChildTo(iContentElement* child, iContentNode* target, const ChildPosition& at) {
    // Only rows are refused; a null child or one of another type goes on to the general code.
    if (child && child->GetTypeId() == TypeId::kTableRow) RefuseGenericRowMove();
    iTable::MoveChildTo(child, target, at);
}

iContentElement* SimpleTable::WrapChildren(iContentNode&) { RefuseGenericRowMove(); }

void SimpleTable::SwapChildren(iContentNode&) { RefuseGenericRowMove(); }

void SimpleTable::MergeNextSibling(iContentNodeBase&) { RefuseGenericRowMove(); }

iContentNode* SimpleTable::SplitAfter(const ChildPosition&, iContentNode*, UInt32, iSplitListener*) {
    RefuseGenericRowMove();
}

void SimpleTable::RefuseGenericRowMove() {
    // This call does not return, which is why WrapChildren and SplitAfter can end without
    // returning a value.
    Common::ReportText<LayoutException>(KZR_SITE("false", KZR_FUNCTION),
                                        "the rows of a table move only through the table's row operations");
}

UInt32 SimpleTable::IndexOfChild(const iContentElement* child, bool count_all,
                                 const PaginationContext* context) const {
    if (!count_all) {
        // Only a row of this very table has an index here. Anything else gets 0, the same answer
        // as the first row, so the result alone does not show that the child was found.
        if (child && child->GetTypeId() == TypeId::kTableRow && child->GetParent() == this) {
            return static_cast<const SimpleTableRow*>(child)->RowIndex();
        }
        return 0;
    }
    return iTable::IndexOfChild(child, count_all, context);
}

iContentElement* SimpleTable::Navigate(const ChildPosition& at) const {
    if (at.kind != ChildPosition::eIndex) return iTable::Navigate(at);
    const Int64 count = m_rows.size();
    // An index counts rows and not other children, and a negative one counts from the end: with 5
    // rows, -1 gives row 4, -5 gives row 0 and -6 gives null.
    const Int64 index = at.index < 0 ? count + at.index : at.index;
    if (index < 0 || index >= count) return nullptr;
    return m_rows[UInt32(index)];
}

SimpleTableRow* SimpleTable::AddRow(const ChildPosition& at) {
    if (!at.IsValid()) return nullptr;
    const bool append_default = at.kind == ChildPosition::eIndex && at.index == -1;
    if (append_default) return AppendRow();
    const UInt32 index = PositionToIndex(at, true, nullptr);
    // A position at or past the end is not refused but appends, as index -1 does.
    if (index >= NumRows()) return AppendRow();
    if (NumRows() >= Limits::kMaxGridRows) {
        Common::ReportText<LayoutException>(KZR_SITE("NumRows() < Limits::kMaxGridRows", KZR_FUNCTION), "a table may not have that many rows");
    }
    // The child is made first so that a refused position changes nothing.
    auto* row = NewOwned<SimpleTableRow>(*this, *this, this, index);
    try {
        OpenRowSlot(index);
    } catch (...) {
        // The row is not linked yet, so no parent would free it; it is destroyed here before the
        // exception goes on.
        DestroyOwned(row, *this);
        throw;
    }
    if (!InsertChild(row, at)) {
        // A refused insertion is undone in reverse order: the slot is closed, then the unlinked
        // row is destroyed.
        CloseRowSlot(index);
        DestroyOwned(row, *this);
        return nullptr;
    }
    // The opened slot holds no row until this point. Merges are grown only once the row is linked
    // and in its slot.
    m_rows[index] = row;
    GrowMergesIntoInsertedRow(index);
    return row;
}

SimpleTableRow* SimpleTable::AppendRow() {
    const UInt32 index = NumRows();
    if (index >= Limits::kMaxGridRows) {
        Common::ReportText<LayoutException>(KZR_SITE("NumRows() < Limits::kMaxGridRows", KZR_FUNCTION), "a table may not have that many rows");
    }
    // The grid must hold the new row and one spare row behind it. Appending to 3 rows gives index
    // 3, so a grid of 4 rows is resized to 5, while one of 10 is left alone and not shrunk. The
    // 64-bit sum cannot wrap.
    if (UInt64(index) + 2 >= m_cell_array.NumRows()) m_cell_array.Resize(m_cell_array.NumColumns(), index + 2);
    // Runs before the new row joins m_rows, while that list still ends with the old last row. The
    // first row has none above it to continue from.
    if (index > 0) GrowVMergedColumns();
    auto* row = NewOwned<SimpleTableRow>(*this, *this, this, index);
    AppendChild(row);
    m_rows.PushBack(row);
    // One entry goes in for the appended row, which keeps m_sizes_y in step with m_rows.
    m_sizes_y.PushBack(-1);
    return row;
}

const SimpleTableRow* SimpleTable::GetRow(UInt32 index) const { return index < NumRows() ? m_rows[index] : nullptr; }

SimpleTableRow* SimpleTable::GetRow(UInt32 index) { return index < NumRows() ? m_rows[index] : nullptr; }

void SimpleTable::SetNumRows(UInt32 count) {
    // Rows are only ever added here; a smaller count is ignored, whereas SetNumColumns does cut.
    if (count <= NumRows()) return;
    if (count > Limits::kMaxGridRows) {
        Common::ReportText<LayoutException>(KZR_SITE("count <= Limits::kMaxGridRows", KZR_FUNCTION), "a table may not have that many rows");
    }
    // Refused before the first row is appended, not half-way.
    if ((UInt64(count) + 2) * m_cell_array.NumColumns() > Limits::kMaxGridCells) {
        Common::ReportText<LayoutException>(KZR_SITE("columns * rows <= Limits::kMaxGridCells", KZR_FUNCTION),
                                            "a table may not have that many cells");
    }
    // Made before the first append, so that a failure to allocate it leaves the row count
    // unchanged.
    EnsureDefaultCell();
    const UInt32 first_new = NumRows();
    while (NumRows() < count) AppendRow();
    // Every position of the new rows and the spare row behind them holds a
    // placeholder, but open merges grown into them stay.
    const UInt32 columns = m_cell_array.NumColumns();
    for (UInt32 y = first_new; y < m_cell_array.NumRows(); ++y) {
        for (UInt32 x = 0; x < columns; ++x) {
            TableCellEntry& entry = m_cell_array.At(x, y);
            if (!entry.IsEmpty()) continue;
            // One shared cell fills all these positions. The eDefaultCell flag is what later tells
            // GetCell to put a real cell there.
            entry.m_status = CellFlags::eOccupied | CellFlags::eDefaultCell;
            entry.m_cell = m_default_cell;
        }
    }
}

void SimpleTable::SetNumColumns(UInt32 count) {
    if (count > Limits::kMaxGridColumns) {
        Common::ReportText<LayoutException>(KZR_SITE("count <= Limits::kMaxGridColumns", KZR_FUNCTION), "a table may not have that many columns");
    }
    const UInt32 old_count = m_cell_array.NumColumns();
    if (count == old_count) return;
    if (count < old_count) {
        CutColumns(count);
        return;
    }
    EnsureDefaultCell();
    // From 3 to 5 columns, x = 3 and 4 are filled in each grid row, the spare one included. No
    // emptiness test is needed as in SetNumRows, because the new columns held nothing before.
    m_cell_array.Resize(count, m_cell_array.NumRows());
    for (UInt32 y = 0; y < m_cell_array.NumRows(); ++y) {
        for (UInt32 x = old_count; x < count; ++x) {
            TableCellEntry& entry = m_cell_array.At(x, y);
            entry.m_status = CellFlags::eOccupied | CellFlags::eDefaultCell;
            entry.m_cell = m_default_cell;
        }
    }
    m_sizes_x.Resize(count);
}

// ---- Cells -----------------------------------------------------------------

void SimpleTable::EnsureDefaultCell() {
    if (m_default_cell) return;
    // The row is tested separately: if making the cell throws, the row stays and the next call
    // uses it. Its index 0 is nominal, since it does not stand in m_rows.
    if (!m_default_row) m_default_row = NewOwned<SimpleTableRow>(*this, *this, this, 0);
    m_default_cell = NewOwned<SimpleTableCell>(*this, *m_default_row, *this);
}

SimpleTableCell* SimpleTable::DefaultCell() {
    EnsureDefaultCell();
    return m_default_cell;
}

const SimpleTableCell* SimpleTable::GetCell(UInt32 x, UInt32 y) const {
    // The grid reaches past the last row, so the row count is tested too; a position in the spare
    // row answers null.
    if (!m_cell_array.Contains(x, y) || y >= NumRows()) return nullptr;
    const TableCellEntry& entry = m_cell_array.At(x, y);
    return entry.IsEmpty() ? nullptr : entry.m_cell;
}

const SimpleTableCell* SimpleTable::FindCell(UInt32 x, UInt32 y) const { return GetCell(x, y); }

SimpleTableCell* SimpleTable::GetCell(UInt32 x, UInt32 y) {
    if (!m_cell_array.Contains(x, y) || y >= NumRows()) return nullptr;
    TableCellEntry& entry = m_cell_array.At(x, y);
    if (entry.IsEmpty()) return nullptr;
    // A filler is replaced by a cell of its own on first access, so the caller cannot change
    // content shared by other positions. Even a plain look through a non-const table can therefore
    // add a cell; the const overload returns the filler itself.
    if (!entry.IsSet(CellFlags::eDefaultCell)) return entry.m_cell;
    // A slot opened for a row copy has no row until the copy is bound.
    SimpleTableRow* row = m_rows[y];
    if (!row) return nullptr;
    auto* cell = NewOwned<SimpleTableCell>(*this, *row);
    row->AppendChild(cell);
    ReplaceCell(cell, x, y);
    return cell;
}

SimpleTableCell* SimpleTable::NonDefaultCell(SimpleTableCell* cell) const {
    return IsDefaultCell(cell) ? nullptr : cell;
}

// ---- Styles and lengths ----------------------------------------------------

const iParagraphStyle* SimpleTable::ParagraphStyle() const { return m_paragraph_style.ParagraphStyle(); }

void SimpleTable::SetParagraphStyle(const iParagraphStyle* style) {
    if (!style) {
        // Null takes the style away from the table.
        m_paragraph_style.Reset();
        return;
    }
    m_paragraph_style = GetStyleManager().AddParagraphStyle(*style);
}

// Stored in 1/40 point: 12 points become 480.
void SimpleTable::SetSpaceBefore(double points) { m_space_before = PointsToLength(points); }

void SimpleTable::SetSpaceAfter(double points) { m_space_after = PointsToLength(points); }

SimpleTableStyle* SimpleTable::RowStyle(const SimpleTableRow& row) const {
    auto found = m_row_styles.find(&row);
    // Null means that the row has no style of its own; asking does not create one.
    return found == m_row_styles.end() ? nullptr : found->second.get();
}

SimpleTableStyle& SimpleTable::RowStyleForWrite(const SimpleTableRow& row) {
    // The lookup adds an empty entry for a new row, filled just below. The style is held by
    // pointer, so the returned reference stays valid when other rows are added to the map, until
    // this row is destroyed.
    std::unique_ptr<SimpleTableStyle>& style = m_row_styles[&row];
    if (!style) {
        style = std::make_unique<SimpleTableStyle>();
        style->SetBaseStyle(&m_table_style);
    }
    return *style;
}

}  // namespace kzr::Layout
