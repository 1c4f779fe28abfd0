#include "Layout/Tables/SimpleTableCell.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/StyleInheritance.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace kzr::Layout {

namespace {

// The table of the row a new cell is made under; a cell needs one for its
// border store from the first moment.
SimpleTable& TableOfParentRow(iContentNodeBase& parent) {
    iContentNode* node = parent.AsContentNode();
    SimpleTable* table = nullptr;
    if (node && node->IsKind(TypeId::kTableRow)) table = static_cast<SimpleTableRow*>(node)->Table();
    if (!table) {
        Common::ReportText<LayoutAssertException>(KZR_SITE("(row && row->Table())", "SimpleTableCell"),
                                                  "a table cell needs a row of a table as its parent");
    }
    return *table;
}

// The inheriting view of the text or paragraph style a handle names.
iInheritableStyle* InheritableOf(const StyleHandle& handle) {
    iTextStyle* style = handle.AnyTextStyle();
    return style ? style->AsInheritable() : nullptr;
}

// The styles under a copied cell that are, or inherit from, the source
// cell's style get copies bound to the copy's style instead, so that the
// copy's text follows the copy's style and never the source's. Copies are
// made once per source style; parent chains are followed as deep as the
// style walks go.
class ClonedCellStyles {
public:
    ClonedCellStyles(const StyleHandle& source, const StyleHandle& copy)
        : m_source(source), m_copy(copy), m_source_style(InheritableOf(source)), m_copy_style(InheritableOf(copy)) {}

    // What an element of the copy holds for the source element's `handle`:
    // the handle itself when it does not derive from the source cell's style.
    StyleHandle Rebind(const StyleHandle& handle) {
        if (handle == m_source) return m_copy;
        iInheritableStyle* style = InheritableOf(handle);
        if (!style || !Derives(*style)) return handle;
        StyleHandle made = Rebound(*style, 0);
        return made ? made : handle;
    }

private:
    bool Derives(const iInheritableStyle& style) const {
        return m_source_style && m_copy_style && InheritsFrom(style, *m_source_style);
    }

    // The copy of `style` that inherits from the copied cell's style; empty
    // for a style of no kind a store takes.
    StyleHandle Rebound(iInheritableStyle& style, UInt32 depth) {
        const auto found = m_done.find(&style);
        if (found != m_done.end()) return found->second;
        iStyleManager* store = m_source.GetManager();
        StyleHandle made;
        if (const iParagraphStyle* paragraph = style.AsParagraphStyle())
            made = store->AddParagraphStyle(*paragraph);
        else if (const iTextStyle* text = style.AsTextStyle())
            made = store->AddTextStyle(*text);
        iInheritableStyle* view = InheritableOf(made);
        if (!view) return made;
        m_done.emplace(&style, made);
        ReplaceParents(*view, depth);
        return made;
    }

    // Each parent that derives from the source cell's style is swapped for
    // its rebound copy, in place and keeping which one is primary.
    void ReplaceParents(iInheritableStyle& style, UInt32 depth) {
        const iInheritableStyle::ParentList list = style.GetParents();
        std::vector<iInheritableStyle*> old(list.data, list.data + list.count);
        std::vector<iInheritableStyle*> now = old;
        bool changed = false;
        for (iInheritableStyle*& parent : now) {
            if (!parent || !Derives(*parent)) continue;
            const bool same = parent == m_source_style || parent->AsTextStyle() == m_source_style->AsTextStyle();
            if (same) {
                parent = m_copy_style;
            } else if (depth + 1 < Limits::kMaxNesting) {
                iInheritableStyle* rebound = InheritableOf(Rebound(*parent, depth + 1));
                if (!rebound) continue;
                parent = rebound;
            } else {
                continue;
            }
            changed = true;
        }
        if (!changed) return;
        const iInheritableStyle* primary = style.GetParent(kPrimaryParent);
        UInt32 primary_index = UInt32(old.size());
        for (UInt32 i = 0; i < old.size(); ++i) {
            if (old[i] == primary) primary_index = i;
        }
        for (iInheritableStyle* parent : old) {
            if (parent) style.RemoveParent(*parent);
        }
        // The primary goes first so that setting it removes nothing else.
        if (primary_index < now.size() && now[primary_index]) style.AddParent(*now[primary_index], kPrimaryParent, 0);
        for (UInt32 i = 0; i < now.size(); ++i) {
            if (i != primary_index && now[i]) style.AddParent(*now[i], kSecondaryParent, i);
        }
    }

    StyleHandle m_source;
    StyleHandle m_copy;
    iInheritableStyle* m_source_style;
    iInheritableStyle* m_copy_style;
    // Looked up only, never walked: the order of addresses does not matter.
    std::unordered_map<const iInheritableStyle*, StyleHandle> m_done;
};

// Walks the source cell's content beside its copy's and rebinds the styles
// of paragraphs and text runs, and the base text style of the nodes. Text
// left out of the copy (kSkipText) is passed over; where the two trees
// differ otherwise the walk stops, leaving the rest as copied.
void RebindCopiedContent(const iContentNodeBase& source, iContentNodeBase& copy, UInt32 flags,
                         ClonedCellStyles& styles) {
    struct Pair {
        const iContentNodeBase* from;
        iContentNodeBase* to;
    };
    std::vector<Pair> pending{{&source, &copy}};
    while (!pending.empty()) {
        const Pair pair = pending.back();
        pending.pop_back();
        iContentElement* made = pair.to->FirstChild();
        for (const iContentElement* e = pair.from->FirstChild(); e; e = e->NextElement()) {
            if ((flags & CloneFlags::kSkipText) && e->IsKind(TypeId::kTextBearing)) continue;
            if (!made) break;
            if (made->GetTypeId() != e->GetTypeId()) return;
            if (e->IsKind(TypeId::kTextRun)) {
                const StyleHandle& from = static_cast<const SimpleTextRun*>(e)->GetStyleHolder();
                StyleHandle rebound = styles.Rebind(from);
                if (rebound != from) static_cast<SimpleTextRun*>(made)->GetStyleHolder() = std::move(rebound);
            }
            const iContentNode* node = e->AsContentNode();
            iContentNode* made_node = made->AsContentNode();
            // A nested cell's copy has rebound its own content.
            if (node && made_node && !node->IsKind(TypeId::kTableCell)) {
                if (node->IsKind(TypeId::kParagraph)) {
                    const StyleHandle& from = static_cast<const SimpleParagraph*>(node)->GetStyleHandle();
                    StyleHandle rebound = styles.Rebind(from);
                    if (rebound != from) static_cast<SimpleParagraph*>(made_node)->GetStyleHandle() = std::move(rebound);
                }
                // The base style of new text in the node.
                const StyleHandle rebound = styles.Rebind(node->GetTextStyleHandle());
                if (rebound != node->GetTextStyleHandle()) made_node->SetTextStyleHandle(rebound);
                pending.push_back({node, made_node});
            }
            made = made->Next();
        }
    }
}

bool Covers(const TableAxisRange& outer, const TableAxisRange& inner) noexcept {
    return outer.Index() <= inner.Index() && outer.End() >= inner.End();
}

TableAxisRange Union(const TableAxisRange& a, const TableAxisRange& b) noexcept {
    const UInt32 first = std::min(a.Index(), b.Index());
    const UInt64 end = std::max(a.End(), b.End());
    return {first, UInt32(std::min<UInt64>(end - first, 0xFFFFFFFFu))};
}

}  // namespace

SimpleTableCell::SimpleTableCell(iContentNodeBase& parent) : SimpleTableCell(parent, TableOfParentRow(parent)) {}

SimpleTableCell::SimpleTableCell(iContentNodeBase& parent, SimpleTable& table)
    : SimpleBox(parent), m_border(table.BoxBorderStore()), m_table(&table) {
    // Cells grow with their content unless their row fixes the height.
    SetVerticalScalability(9);
}

SimpleTableCell::~SimpleTableCell() = default;

bool SimpleTableCell::InGrid() const noexcept {
    if (!m_table || m_table->IsDefaultCell(this)) return false;
    const TableCellGrid& grid = m_table->CellArray();
    return grid.Contains(m_column, m_row) && grid.At(m_column, m_row).m_cell == this;
}

// ---- Borders and backgrounds: the border object from the table's store ----

iBoxBorder* SimpleTableCell::GetBorders() const { return const_cast<FrugalBoxBorder*>(&m_border); }
iBoxBorder* SimpleTableCell::GetBorders() { return &m_border; }

iElementBorders* SimpleTableCell::EnsureBorders(const iBoxBorder* source) {
    GetOrCreateBorders(source);
    return this;
}

iBoxBorder* SimpleTableCell::GetOrCreateBorders(const iBoxBorder* source) {
    if (source && source != &m_border) m_border.CopyFrom(*source);
    return &m_border;
}

UInt32 SimpleTableCell::GetBackground() const { return m_border.GetBackground(); }
void SimpleTableCell::SetBackground(UInt32 argb) { m_border.SetBackground(argb); }
const GradientFill* SimpleTableCell::GetBackgroundGradient() const { return m_border.GetBackgroundGradient(); }
void SimpleTableCell::SetBackgroundGradient(const GradientFill* gradient) { m_border.SetBackgroundGradient(gradient); }
const ImageDescription* SimpleTableCell::GetBackgroundImage() const { return m_border.GetBackgroundImage(); }
void SimpleTableCell::SetBackgroundImage(const ImageDescription* image) { m_border.SetBackgroundImage(image); }

UInt32 SimpleTableCell::SetBoxFlags(UInt16 mask) {
    const UInt16 old = m_cell_box_flags;
    if (mask != 0 && (m_cell_box_flags & mask) != mask) m_cell_box_flags = static_cast<UInt16>(m_cell_box_flags | mask);
    return UInt32{m_cell_box_flags} | (UInt32{old} << 16);
}

bool SimpleTableCell::HasBoxFlags(UInt16 mask) const { return mask == 0 || (m_cell_box_flags & mask) == mask; }

// ---- Sizes: kept by the table ----

double SimpleTableCell::GetWidth() const {
    if (m_table->IsDefaultCell(this)) return m_table->DefaultColumnWidth();
    const TableWidthSpec spec = WidthSpec();
    return spec.m_kind == TableWidthSpec::ePoints ? spec.m_value : m_table->DefaultColumnWidth();
}

double SimpleTableCell::GetHeight() const {
    if (m_table->IsDefaultCell(this)) return m_table->DefaultRowHeight();
    const TableAxisRange rows = VerticalRange();
    const FlexVector<Int32, 16>& heights = m_table->RowSizes();
    const Int64 fallback = m_table->DefaultRowHeightUnits();
    Int64 total = 0;
    const UInt64 end = std::min<UInt64>(rows.End(), heights.size());
    for (UInt64 r = rows.Index(); r < end; ++r) total += heights[UInt32(r)] < 0 ? fallback : heights[UInt32(r)];
    return double(total) * 0.025;
}

void SimpleTableCell::SetWidth(double points) {
    if (m_table->IsDefaultCell(this)) {
        SimpleBox::SetWidth(points);
        return;
    }
    FlexVector<TableWidthSpec, 16>& columns = m_table->ColumnSizes();
    if (m_column >= columns.size()) {
        // A column the grid does not have yet: the list grows, bounded like the grid.
        if (m_column >= Limits::kMaxGridColumns) {
            Common::ReportText<LayoutAssertException>(KZR_SITE("(m_column < kMaxGridColumns)", KZR_FUNCTION),
                                                      "cell column beyond the grid limit");
        }
        columns.Resize(m_column + 1);
    }
    columns[m_column] = TableWidthSpec{TableWidthSpec::ePoints, LengthToPoints(PointsToLength(points))};
}

void SimpleTableCell::SetHeight(double points) {
    if (m_table->IsDefaultCell(this)) {
        SimpleBox::SetHeight(points);
        return;
    }
    FlexVector<Int32, 16>& heights = m_table->RowSizes();
    if (m_row >= heights.size()) {
        if (m_row >= Limits::kMaxGridRows) {
            Common::ReportText<LayoutAssertException>(KZR_SITE("(m_row < kMaxGridRows)", KZR_FUNCTION),
                                                      "cell row beyond the grid limit");
        }
        const UInt32 old = heights.size();
        heights.Resize(m_row + 1);
        for (UInt32 r = old; r < heights.size(); ++r) heights[r] = -1;
    }
    heights[m_row] = PointsToLength(points);
}

void SimpleTableCell::SetWidthSpec(Int32 width_kind, double width_value) {
    m_table->MergeWidthSpec(*this, HorizontalSpan() > 1, width_kind, width_value);
}

TableWidthSpec SimpleTableCell::WidthSpec() const {
    if (const TableWidthSpec* own = m_table->SpanningCellWidth(*this)) return *own;
    if (HorizontalSpan() == 1 && m_column < m_table->ColumnSizes().size()) return m_table->ColumnWidth(m_column);
    return {};
}

// ---- Place in the grid ----

TableAxisRange SimpleTableCell::HorizontalRange() const {
    if (!InGrid()) return {m_column, 1};
    return m_table->FindCellHorzRange(m_row, *this);
}

TableAxisRange SimpleTableCell::VerticalRange() const {
    if (!InGrid()) return {m_row, 1};
    return m_table->FindCellVertRange(m_column, *this);
}

UInt32 SimpleTableCell::HorizontalSpan() const { return HorizontalRange().Size(); }

UInt32 SimpleTableCell::VerticalSpan() const { return VerticalRange().Size(); }

TableRange2D SimpleTableCell::GetRange2D() const {
    if (m_table->IsDefaultCell(this)) {
        Common::ReportText<LayoutAssertException>(KZR_SITE("(!m_parent->IsDefaultCell(this))", "GetRange2D"),
                                                  "!m_parent->IsDefaultCell(this)");
    }
    return TableRange2D(HorizontalRange(), VerticalRange());
}

SimpleTableRow* SimpleTableCell::RowNode() const { return m_table->GetRow(m_row); }

// Where the neighbour in a direction starts looking; false when it would be
// before the first column or row.
bool SimpleTableCell::NeighbourPosition(UInt8 direction, UInt32& x, UInt32& y) const {
    const Int64 c = m_column;
    const Int64 r = m_row;
    Int64 nx = c;
    Int64 ny = r;
    const bool rtl = m_table->RightToLeft();
    switch (direction & 3) {
        case eDownDir: ny = Int64(VerticalRange().End()); break;
        case eUpDir: ny = r - 1; break;
        case eRightDir: nx = rtl ? c - 1 : Int64(HorizontalRange().End()); break;
        default: nx = rtl ? Int64(HorizontalRange().End()) : c - 1; break;
    }
    if (nx < 0 || ny < 0 || nx > 0xFFFFFFFF || ny > 0xFFFFFFFF) return false;
    x = UInt32(nx);
    y = UInt32(ny);
    return true;
}

SimpleTableCell* SimpleTableCell::GetNeighbour(UInt8 direction) {
    UInt32 x = 0;
    UInt32 y = 0;
    if (!NeighbourPosition(direction, x, y)) return nullptr;
    SimpleTableCell* other = m_table->GetCell(x, y);
    if (!other) return nullptr;
    // Up and down compare the columns, left and right the rows.
    const UInt8 other_axis = (direction & 1) ? 0 : 1;
    if (!Covers(other->Range(other_axis), Range(other_axis))) return nullptr;
    return other;
}

std::vector<SimpleTableCell*> SimpleTableCell::GetNeighbours(UInt8 direction) {
    std::vector<SimpleTableCell*> found;
    UInt32 x = 0;
    UInt32 y = 0;
    if (!NeighbourPosition(direction, x, y)) return found;
    const bool vertical = (direction & 1) != 0;
    const TableAxisRange along = vertical ? HorizontalRange() : VerticalRange();
    const iTable& table = *m_table;
    for (UInt64 i = along.Index(); i < along.End(); ++i) {
        const SimpleTableCell* cell = vertical ? table.GetCell(UInt32(i), y) : table.GetCell(x, UInt32(i));
        if (cell && (found.empty() || found.back() != cell)) found.push_back(const_cast<SimpleTableCell*>(cell));
    }
    return found;
}

// ---- Merging ----

SimpleTableCell* SimpleTableCell::MergeWith(SimpleTableCell& other, Int32 width_kind, double width_value) {
    return MergeWithRange(other.GetRange2D(), width_kind, width_value);
}

SimpleTableCell* SimpleTableCell::MergeWithRange(const TableRange2D& range, Int32 width_kind, double width_value) {
    const TableRange2D own = GetRange2D();
    const TableRange2D merged(Union(own.X(), range.X()), Union(own.Y(), range.Y()));
    const SimpleTable::PreMergeResult checked = m_table->DoPreMergeChecks(*this, merged);
    if (!checked.m_clean) return nullptr;
    m_table->MergeCellsSkipChecks(this, checked.m_range, width_kind, width_value);
    MoveToOriginRow();
    return this;
}

// A merge toward the top makes a row above the origin of the cell: the cell
// moves under that row, or removing its old row would free a cell the grid
// still holds.
void SimpleTableCell::MoveToOriginRow() {
    SimpleTableRow* origin = m_table->GetRow(m_row);
    iContentNodeBase* parent = GetParent();
    if (!origin || parent == origin || !parent) return;
    // After the nearest cell to the left that starts in this row, else first.
    const TableCellGrid& grid = m_table->CellArray();
    const iContentElement* after = nullptr;
    for (UInt32 x = m_column; x-- > 0;) {
        const TableCellEntry& entry = grid.At(x, m_row);
        if (entry.IsVContinuation()) continue;
        if (entry.m_cell && !m_table->IsDefaultCell(entry.m_cell) && entry.m_cell->GetParent() == origin)
            after = entry.m_cell;
        break;
    }
    parent->iContentNodeBase::MoveChildTo(this, origin, after ? ChildPosition::After(after) : ChildPosition::At(0));
}

void SimpleTableCell::SplitOrMergeCells(const TableRange2D& range) { m_table->SplitOrMergeCells(*this, range); }

void SimpleTableCell::FinalizeVMergedCell() { m_table->FinalizeVMergedCell(*this); }

SimpleTableCell* SimpleTableCell::MergeWithNeighbour(UInt8 direction) {
    static const Int32 kStep[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    const Int64 x = Int64(m_column) + kStep[direction & 3][0];
    const Int64 y = Int64(m_row) + kStep[direction & 3][1];
    SimpleTableCell* other = nullptr;
    if (x >= 0 && y >= 0 && x <= 0xFFFFFFFF && y <= 0xFFFFFFFF) other = m_table->GetCell(UInt32(x), UInt32(y));
    if (!other) {
        Common::ReportText<LayoutAssertException>(KZR_SITE("other", "MergeWithNeighbour"),
                                                  "Invalid cell merge: target is outside the table");
    }
    const UInt8 other_axis = (direction & 1) ? 0 : 1;
    const TableAxisRange range = Range(other_axis);
    const TableAxisRange other_range = other->Range(other_axis);
    if (!(range.Index() == other_range.Index() && range.Size() == other_range.Size())) {
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("range.Index() == other_range.Index() && range.Size() == other_range.Size()",
                     "MergeWithNeighbour"),
            "Invalid cell merge: target has a different size");
    }
    // Merges go through MergeWith, MergeWithRange and the span properties.
    Common::ReportText<LayoutAssertException>(
        KZR_SITE("(!\"Not implemented! Control flow should not come here\")", "MergeWithNeighbour"),
        "!\"Not implemented! Control flow should not come here\"");
}

// The span properties resize the cell to `columns` x `rows` from its origin,
// as the table's split-or-merge rule decides, but checked: the range is
// clipped to the table, a merge that another cell would cross is refused
// before anything changes, and a cell asked to merge smaller is split first
// so that none of its former positions keeps it outside the new range.
void SimpleTableCell::ResizeToSpans(UInt32 columns, UInt32 rows) {
    if (!InGrid()) return;
    const TableRange2D current = GetRange2D();
    if (current.X().Index() != m_column || current.Y().Index() != m_row) {
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("cell_range.X().Index() == source_cell.GetX() && cell_range.Y().Index() == source_cell.GetY()",
                     "SplitOrMergeCells"),
            "cell/range mismatch");
    }
    // Rows a stream announced but has not read yet count as rows: the merge
    // reserves them in the grid, as a vertical merge added by a row does.
    UInt64 row_bound = std::max(m_table->NumRows(), m_table->AnnouncedRows());
    // A stream reads a cell before the rows below it, and their cells must
    // find the merge to land beside it: a merge from the last row reserves
    // what it asks for, within the grid limits. The table ends it at its
    // last row once the stream is read.
    if (UInt64(m_row) + 1 >= m_table->NumRows()) {
        const UInt64 columns = std::max<UInt64>(m_table->CellArray().NumColumns(), 1);
        // Room left for the spare grid rows behind the last row.
        const UInt64 cap = std::min<UInt64>(Limits::kMaxGridRows, Limits::kMaxGridCells / columns - 2);
        row_bound = std::max(row_bound, std::min(UInt64(m_row) + rows, cap));
    }
    const UInt64 free_columns = UInt64(m_table->NumColumns()) - m_column;
    const UInt64 free_rows = row_bound > m_row ? row_bound - m_row : 0;
    const UInt32 w = UInt32(std::min<UInt64>(columns, free_columns));
    const UInt32 h = UInt32(std::min<UInt64>(rows, free_rows));
    if (w == 0 || h == 0) return;
    TableCellGrid& grid = m_table->CellArray();
    if (UInt64(m_row) + h > grid.NumRows()) grid.Resize(grid.NumColumns(), m_row + h);
    const UInt32 cw = current.X().Size();
    const UInt32 ch = current.Y().Size();
    bool split = false;
    if (w == cw && h == ch) {
        split = w > 1 || h > 1;
    } else if (h == ch) {
        split = w == 1;
    } else if (w == cw) {
        split = h == 1;
    }
    if (split) {
        m_table->SplitCellsSkipChecks(this, current);
        return;
    }
    const TableRange2D wanted(m_column, w, m_row, h);
    if (!CanMergeOver(wanted)) return;
    if (w < cw || h < ch) m_table->SplitCellsSkipChecks(this, current);
    m_table->MergeCellsSkipChecks(this, wanted, TableWidthSpec::eAuto, 0.0);
}

// True when every other cell in the range lies wholly inside it: a merge
// there deletes whole cells and cuts none.
bool SimpleTableCell::CanMergeOver(const TableRange2D& range) const {
    const TableCellGrid& grid = m_table->CellArray();
    if (range.X().End() > grid.NumColumns() || range.Y().End() > grid.NumRows()) return false;
    for (UInt32 y = range.Y().Index(); y < range.Y().End(); ++y) {
        for (UInt32 x = range.X().Index(); x < range.X().End(); ++x) {
            const TableCellEntry& entry = grid.At(x, y);
            const SimpleTableCell* cell = entry.m_cell;
            if (!cell || cell == this || m_table->IsDefaultCell(cell) || !entry.IsOrigin()) continue;
            if (!cell->InGrid()) return false;
            const TableRange2D other = cell->GetRange2D();
            if (!Covers(range.X(), other.X()) || !Covers(range.Y(), other.Y())) return false;
        }
    }
    // Continuations whose origin lies outside the range cross its edge.
    for (UInt32 y = range.Y().Index(); y < range.Y().End(); ++y) {
        for (UInt32 x = range.X().Index(); x < range.X().End(); ++x) {
            const SimpleTableCell* cell = grid.At(x, y).m_cell;
            if (!cell || cell == this || m_table->IsDefaultCell(cell)) continue;
            if (cell->m_column < range.X().Index() || cell->m_row < range.Y().Index()) return false;
        }
    }
    return true;
}

// ---- Properties ----

bool SimpleTableCell::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        case Prop::HorizontalSpan: ResizeToSpans(value.AsUInt32(), VerticalSpan()); return true;
        case Prop::VerticalSpan: ResizeToSpans(HorizontalSpan(), value.AsUInt32()); return true;
        case Prop::Clipping: SetClipping(value.AsBool()); return true;
        case Prop::IsSpacer: SetSpacer(value.AsBool()); return true;
        case Prop::NoWrap: SetNoWrap(value.AsBool()); return true;
        case Prop::TextDirection: SetTextDirection(UInt8(value.AsUInt32())); return true;
        // The grid owns the origin of a placed cell: a read value can only
        // place a cell that is not in the grid.
        case Prop::Row:
            if (!InGrid()) SetRow(value.AsUInt32());
            return true;
        case Prop::Column:
            if (!InGrid()) SetColumn(value.AsUInt32());
            return true;
        default: SimpleBox::SetProperty(id, value, index); return true;
    }
}

iSettableProperties* SimpleTableCell::GetNodePropertyTarget(UInt16 id) {
    switch (id) {
        case Prop::BackgroundGradient:
        case Prop::Transformation: return nullptr;
        case Prop::Size: return GetSizeContainer();
        case Prop::InnerPadding: return GetInnerPaddingContainer();
        case Prop::Borders: return &m_border;
        case Prop::BorderHidden: return &m_border_hidden;
        default: return SimpleBox::GetNodePropertyTarget(id);
    }
}

void SimpleTableCell::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    out.PutUInt32AtIndex(Prop::Row, m_row);
    out.PutUInt32AtIndex(Prop::Column, m_column);
    const UInt32 hspan = HorizontalSpan();
    const UInt32 vspan = VerticalSpan();
    if (all || hspan != 1) out.PutUInt32AtIndex(Prop::HorizontalSpan, hspan);
    if (all || vspan != 1) out.PutUInt32AtIndex(Prop::VerticalSpan, vspan);
    if (all || IsSpacer()) out.PutBoolAtIndex(Prop::IsSpacer, IsSpacer());
    if (all || !Clipping()) out.PutBoolAtIndex(Prop::Clipping, Clipping());
    if (all || NoWrap()) out.PutBoolAtIndex(Prop::NoWrap, NoWrap());
    if (all || m_text_direction != 2) out.PutInt32AtIndex(Prop::TextDirection, m_text_direction);
    bool any_hidden = false;
    for (UInt8 d = 0; d < 4; ++d) any_hidden = any_hidden || m_border_hidden[d];
    if (all || any_hidden) {
        out.StartObjectAtIndex(Prop::BorderHidden);
        for (UInt8 d = 0; d < 4; ++d) out.PutBoolAtIndex(Prop::Left + d, m_border_hidden[d]);
        out.EndObject();
    }
    // The borders live in the table's store, not in the node's own border
    // set: written here so that a cell's borders survive a round trip.
    if (!m_border.Current().SameValues(*m_table->BoxBorderStore().BlankBorder())) {
        out.BeginNamedObjectAtIndex(PropertyName(Prop::Borders), Prop::Borders);
        m_border.WriteProperties(out, flags);
        out.EndNamedObject();
    } else if (all) {
        out.PutNullAtIndex(Prop::Borders);
    }
    SimpleBox::WriteNodeProperties(out, flags | WriteFlags::kNoBorders);
}

void SimpleTableCell::WriteTree(StringRef name, KeyValueSerializerBase& target) const {
    (void)name;
    TreeSerializer tree(target);
    tree.PutString("Type", "TableCell");
    tree.StartArray("CellRange");
    tree.PutUInt32(StringRef(), m_column);
    tree.PutUInt32(StringRef(), m_row);
    tree.PutUInt32(StringRef(), HorizontalSpan());
    tree.PutUInt32(StringRef(), VerticalSpan());
    tree.EndArray();
    tree.StartArray("Children");
    WriteDebugTree(tree);
    tree.EndArray();
    tree.Finish();
}

void SimpleTableCell::AppendChild(iContentElement* element) {
    SimpleBox::AppendChild(element);
    OnContentChanged();
}

std::string SimpleTableCell::StructureTag() const { return StructureTag(StringRef()); }

std::string SimpleTableCell::StructureTag(StringRef prefix) const {
    const SimpleTableRow* row = m_table->GetRow(m_row);
    const bool header = (row && row->HasRowFlag(RowFlag::kHeaderRow)) || (m_column == 0 && m_table->TableFlag());
    std::string tag = "<<";
    tag.append(prefix.data(), prefix.size());
    tag += header ? "TH" : "TD";
    tag += "::[" + std::to_string(m_column) + "," + std::to_string(m_row) + "]>>";
    const UInt32 hspan = HorizontalSpan();
    const UInt32 vspan = VerticalSpan();
    if (hspan > 1 || vspan > 1) tag += "{cs:" + std::to_string(hspan) + ",rs:" + std::to_string(vspan) + "}";
    return tag;
}

const iParagraphStyle* SimpleTableCell::ParagraphStyle() const { return m_table->ParagraphStyle(); }
void SimpleTableCell::SetParagraphStyle(const iParagraphStyle* style) { m_table->SetParagraphStyle(style); }

void SimpleTableCell::CopyFormat(const SimpleTableCell& other) {
    if (&other == this) return;
    SimpleBox::CopyProperties(other);
    for (UInt8 side = 0; side < 4; ++side) m_border.SetSide(side, other.m_border.GetSide(side));
    if (other.m_table != m_table) SetParagraphStyle(other.ParagraphStyle());
    SetSpacer(other.IsSpacer());
    SetClipping(other.Clipping());
    SetTextDirection(other.TextDirection());
}

// ---- Copies and working copies ----

iContentNode* SimpleTableCell::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    if (!target.IsKind(TypeId::kTableRow) || !static_cast<SimpleTableRow&>(target).Table()) {
        Common::ReportText<LayoutAssertException>(KZR_SITE("(target.IsKind(TypeId::kTableRow))", "Clone"),
                                                  "a table cell is cloned into a table row");
    }
    SimpleTableCell* clone = target.AddChild<SimpleTableCell>(at);
    if (!clone) return nullptr;
    clone->m_flags = m_flags;
    if (&clone->m_table->BoxBorderStore() == &m_table->BoxBorderStore()) {
        clone->m_border = m_border;
    } else {
        clone->m_border.CopyFrom(m_border);
    }
    clone->m_border_hidden = m_border_hidden;
    clone->m_column = m_column;
    clone->m_row = m_row;
    clone->SetHorizontalJustification(GetHorizontalJustification());
    clone->SetVerticalJustification(GetVerticalJustification());
    clone->SetHorizontalGravity(GetHorizontalGravity());
    clone->SetVerticalGravity(GetVerticalGravity());
    *clone->GetInnerPaddingContainer() = InnerPadding();
    clone->m_cell_flags = m_cell_flags;
    clone->m_text_direction = m_text_direction;
    // The copy gets a text style of its own, equal to the cell's, before its
    // content is made under it; the content that followed the cell's style
    // then follows the copy's. kSameStyle shares the cell's entry instead.
    const StyleHandle& own = GetTextStyleHandle();
    const bool rebind = own && own.TextStyle() && !(flags & CloneFlags::kSameStyle) &&
                        own.GetManager() == &clone->GetStyleManager();
    if (rebind) {
        clone->SetTextStyleHandle(clone->GetStyleManager().AddTextStyle(*own.TextStyle()));
    } else if (own) {
        clone->SetTextStyleHandle(own);
    }
    FinishClone(*clone, flags);
    if (rebind) {
        ClonedCellStyles styles(own, clone->GetTextStyleHandle());
        RebindCopiedContent(*this, *clone, flags, styles);
    }
    if (const TableWidthSpec* own = m_table->SpanningCellWidth(*this))
        clone->m_table->MergeWidthSpec(*clone, true, own->m_kind, own->m_value);
    return clone;
}

iMutableElement* SimpleTableCell::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    MutableBox* new_box = MutableBox::Make(context, previous, *this);
    if (!new_box) Common::ReportText<LayoutAssertException>(KZR_SITE("(new_box)", "AsMutable"), "new_box");
    // Tells the pagination code that the box is a table cell.
    new_box->SetBoxFlags(new_box->BoxFlags() | 0x20);
    return new_box;
}

// The cell's width entry and its borders follow it: a border handle bound to
// the old table's store would outlive that store.
void SimpleTableCell::MoveToTable(SimpleTable& table) {
    if (&table == m_table) return;
    if (const TableWidthSpec* own = m_table->SpanningCellWidth(*this)) {
        const TableWidthSpec width = *own;
        table.MergeWidthSpec(*this, true, width.m_kind, width.m_value);
        m_table->DropSpanningWidth(*this);
    }
    FrugalBoxBorder moved(table.BoxBorderStore());
    moved.CopyFrom(m_border);
    m_border = moved;
    m_table = &table;
}

}  // namespace kzr::Layout
