#include "Layout/Tables/MutableTableRow.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/WorkingElementFactory.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/TableRowCells.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/MutableTableCellWithFloats.h"

namespace kzr::Layout {

// ---- rules without a working copy ------------------------------------------------------

bool GridEntryEndsCell(UInt32 flags) noexcept {
    return (flags & TableCellFlags::kVMerged) == 0 || (flags & TableCellFlags::kVEnd) != 0;
}

bool RowTagsCellAt(const iRowPlacementTable& table, UInt32 column, UInt32 row) {
    const UInt32 flags = table.GridFlags(column, row);
    // As the cell set-up lays cells out: once, at the first column, in the
    // row that ends it; the filler cell has no tag of its own.
    return flags != 0 && !table.IsSpacerPosition(column, row) && table.CellFirstColumn(column, row) == column &&
           GridEntryEndsCell(flags) && !table.CellStructureTag(column, row).empty();
}

namespace {

// Visits each cell of the row once, left to right: visit(c, first, span, end)
// with the column c the cell is met at, its first column (at most c), its
// span and the column past it (after c, at most `columns`); columns c to
// end - 1 hold it.
// Asking once per cell keeps a row of wide cells linear in its columns.
template <class Visit>
void ForEachRowCell(const iRowPlacementTable& table, UInt32 row, UInt32 columns, Visit visit) {
    for (UInt32 c = 0; c < columns;) {
        const UInt32 first = std::min(table.CellFirstColumn(c, row), c);
        const UInt32 span = std::max<UInt32>(1, table.CellColumnSpan(c, row));
        const UInt32 end = static_cast<UInt32>(std::clamp<UInt64>(UInt64{first} + span, UInt64{c} + 1, columns));
        visit(c, first, span, end);
        c = end;
    }
}

}  // namespace

std::string RowTagText(const iRowPlacementTable& table, UInt32 row) {
    std::string text = "<<TR::" + std::to_string(row) + ">>";
    std::string spacers;
    ForEachRowCell(table, row, table.ColumnCount(), [&](UInt32 c, UInt32 first, UInt32, UInt32 end) {
        // The columns a cell covers past its first are no cells of their own.
        for (UInt32 k = c; k < end; ++k)
            if (k != first || !RowTagsCellAt(table, k, row)) spacers += std::to_string(k) + ";";
    });
    if (!spacers.empty()) text += "{spacer_cols:[" + spacers + "]}";
    return text;
}

Int32 RowAvailableHeight(const PaginationContext& context) {
    const BoxExtent& a = context.m_available;
    Int64 height = Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir];
    if (height < 0) height = -height;
    const UInt32 either = context.m_flags[0] | context.m_flags[1];
    if ((either & RowContextBits::kNoEndReserve) == 0 && (either & RowContextBits::kReserveEnd) != 0)
        height -= context.Core().m_footnote_reserved;
    return SaturateToInt32(height);
}

bool RowPlacementForced(const PaginationContext& context) noexcept {
    if (((context.m_flags[0] | context.m_flags[1]) & RowContextBits::kForcedPlacement) != 0) return true;
    return (context.m_flags[AxisOf(context.m_flow_side)] & RowContextBits::kForceFirst) != 0;
}

Int32 CellLeftInset(Int32 spacing, UInt32 first_column) noexcept {
    const Int32 half = spacing / 2;
    return first_column == 0 ? SaturateToInt32(Int64{half} * 2) : half;
}

Int32 CellRightInset(Int32 spacing, UInt32 first_column, UInt32 span, UInt32 column_count) noexcept {
    const Int32 half = spacing / 2;
    return UInt64{first_column} + span >= column_count ? SaturateToInt32(Int64{half} * 2) : half;
}

// ---- construction ----------------------------------------------------------------------

namespace {

// A blank cell or column box: fixed width, growing height.
MutableBox* MakeTableBox(PaginationContext& context) {
    return MakeWorkingElement<MutableBox>(context, nullptr, nullptr, [](MutableBox& box) {
        box.Settings().horizontal_scalability = eBoxSizeFixed;
        box.Settings().vertical_scalability = eBoxExpandToContents;
        // Grown downward from the row's top edge.
        box.SetVerticalGravity(eAlignEnd);
    });
}

// A box's clone, when it is a box.
MutableBox* CloneBox(MutableBox* box, PaginationContext& context) {
    if (box == nullptr) return nullptr;
    iMutableElement* clone = box->Clone(context, nullptr);
    return clone != nullptr && clone->GetTypeId() == MutableBox::kTypeId ? static_cast<MutableBox*>(clone) : nullptr;
}

// A box of the same size and settings as `old`, without content: a cell
// whose content was all placed in an earlier area.
MutableBox* EmptyBoxLike(PaginationContext& context, MutableBox* old) {
    MutableBox* blank = MakeTableBox(context);
    if (blank != nullptr && old != nullptr) {
        blank->CurrentSize() = old->CurrentSize();
        blank->InnerPadding() = old->InnerPadding();
        blank->Settings() = old->Settings();
    }
    return blank;
}

template <class V, class T>
void Refill(V& list, UInt32 count, T value) {
    list.Clear();
    list.Resize(count);
    std::fill(list.begin(), list.end(), value);
}

}  // namespace

MutableTableRow::MutableTableRow(MutableObjectPool* pool, PaginationContext& context,
                                 std::shared_ptr<const iRowPlacementTable> table,
                                 std::shared_ptr<SharedTableContext> shared)
    : iMutableElement(pool, context), m_shared(std::move(shared)), m_reader(std::move(table)) {
    Construct(context);
}

MutableTableRow::MutableTableRow(MutableObjectPool* pool, PaginationContext& context, const MutableTableRow& source,
                                 iMutableElement* prev)
    : iMutableElement(pool, context, prev), m_table(source.m_table), m_shared(source.m_shared) {
    CopyFrom(context, source);
}

MutableTableRow* MutableTableRow::Make(PaginationContext& context, std::shared_ptr<const iRowPlacementTable> table,
                                       std::shared_ptr<SharedTableContext> shared) {
    PoolManagerSet* pools = context.Core().m_pools;
    if (pools == nullptr) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<MutableTableRow>();
    return ::new (static_cast<void*>(pool.Allocate())) MutableTableRow(&pool, context, std::move(table), std::move(shared));
}

void MutableTableRow::Construct(PaginationContext& context) {
    KZR_LAYOUT_ASSERT(m_reader != nullptr);
    const UInt32 columns = m_reader->ColumnCount();
    if (columns > Limits::kMaxGridColumns) KZR_LAYOUT_ASSERT_FAIL("columns <= Limits::kMaxGridColumns");
    Refill(m_cell_boxes, columns, static_cast<MutableBox*>(nullptr));
    Refill(m_column_boxes, columns, static_cast<MutableBox*>(nullptr));
    for (UInt32 c = 0; c < columns; ++c) m_cell_boxes[c] = MakeTableBox(context);
    for (UInt32 c = 0; c < columns; ++c) m_column_boxes[c] = MakeTableBox(context);
    Refill(m_column_extents, columns, Int32{0});
    Refill(m_column_widths, columns, Int32{0});
    Refill(m_column_states, columns, UInt8{0});
    Refill(m_column_lefts, columns, Int32{0});
    // A table inside a table repeats no header rows.
    if (((context.m_flags[0] | context.m_flags[1]) & RowContextBits::kInsideTable) == 0) {
        const UInt32 rows = m_reader->RowCount();
        while (m_header_rows < rows && (m_reader->RowFlagSet(m_header_rows) & RowFlags::kRepeatedHeader) != 0)
            ++m_header_rows;
    }
    m_needs_cell_setup = true;
}

MutableTableRow::~MutableTableRow() {
    m_saved_elements.Clear();
    m_merges_first.Clear();
    m_merges_second.Clear();
    m_merge_map.clear();
    m_merge_rests.clear();
    m_shared.reset();
}

// ---- clone and keep-alive --------------------------------------------------------------

void MutableTableRow::CopyFrom(PaginationContext& context, const MutableTableRow& source) {
    m_reader = source.m_reader;
    m_merges_first = source.m_merges_first;
    m_merge_map = source.m_merge_map;
    m_merges_second = source.m_merges_second;
    m_current_row = source.m_current_row;
    m_used_height = source.m_used_height;
    m_content_offsets[0] = source.m_content_offsets[0];
    m_content_offsets[1] = source.m_content_offsets[1];
    m_header_rows = source.m_header_rows;
    m_rows_placed = source.m_rows_placed;
    m_area_serial = source.m_area_serial;
    m_column_states = source.m_column_states;
    m_column_widths = source.m_column_widths;
    m_column_lefts = source.m_column_lefts;
    m_row_width = source.m_row_width;
    m_needs_cell_setup = source.m_needs_cell_setup;
    m_forced_start = source.m_forced_start;
    m_merge_starts = source.m_merge_starts;
    m_merge_continues = source.m_merge_continues;
    m_merge_ends = source.m_merge_ends;
    m_defer_index = source.m_defer_index;
    m_row_alignment_offset = source.m_row_alignment_offset;
    m_float_check_done = source.m_float_check_done;
    m_bottom_border_excess = source.m_bottom_border_excess;
    m_x_offset = source.m_x_offset;
    m_extra_height = source.m_extra_height;
    m_third_offset = source.m_third_offset;
    m_pass_columns = source.m_pass_columns;
    // Cell boxes hold what each column still has to place: each is cloned,
    // so that the copy resumes without touching the source.
    const UInt32 columns = source.m_cell_boxes.size();
    Refill(m_cell_boxes, columns, static_cast<MutableBox*>(nullptr));
    for (UInt32 c = 0; c < columns; ++c) m_cell_boxes[c] = CloneBox(source.m_cell_boxes[c], context);
    Refill(m_column_boxes, source.m_column_boxes.size(), static_cast<MutableBox*>(nullptr));
    for (UInt32 c = 0; c < source.m_column_boxes.size(); ++c)
        m_column_boxes[c] = CloneBox(source.m_column_boxes[c], context);
    m_column_extents = source.m_column_extents;
    for (const auto& [column, rest] : source.m_merge_rests) m_merge_rests[column] = CloneBox(rest, context);
}

iMutableElement* MutableTableRow::Clone(PaginationContext& context, iMutableElement* prev) {
    PoolManagerSet* pools = context.Core().m_pools;
    if (pools == nullptr) return nullptr;
    MutableObjectPool& pool = pools->FindFreePool<MutableTableRow>();
    return ::new (static_cast<void*>(pool.Allocate())) MutableTableRow(&pool, context, *this, prev);
}

void MutableTableRow::KeepChildrenAlive() {
    for (MutableBox* box : m_column_boxes)
        if (box != nullptr) KeepSingleAlive(box);
    for (MutableBox* box : m_cell_boxes)
        if (box != nullptr) KeepSingleAlive(box);
    for (const auto& entry : m_merge_rests)
        if (entry.second != nullptr) KeepSingleAlive(entry.second);
    if (m_header_copy != nullptr) MarkChainAlive(m_header_copy);
}

// ---- neighbouring rows -----------------------------------------------------------------

bool MutableTableRow::NextRowKeepsWithNext() const {
    if (UInt64{m_current_row} + 1 >= m_reader->RowCount() || m_forced_start) return false;
    return (m_reader->RowFlagSet(m_current_row) & RowFlags::kKeepWithNext) != 0;
}

bool MutableTableRow::PreviousRowKeepsWithNext() const {
    if (m_current_row == 0 || m_current_row >= m_reader->RowCount() || m_forced_start) return false;
    return (m_reader->RowFlagSet(m_current_row - 1) & RowFlags::kKeepWithNext) != 0;
}

bool MutableTableRow::RowKeepsTogether() const {
    if (m_current_row >= m_reader->RowCount()) return false;
    return (m_reader->RowFlagSet(m_current_row) & RowFlags::kKeepTogether) != 0;
}

// ---- saved cell boxes ------------------------------------------------------------------

ContentBlock* MutableTableRow::SaveChildBox(ResultBox& box, UInt32 index) {
    ++m_saves;
    if (index >= Limits::kMaxGridColumns) KZR_LAYOUT_ASSERT_FAIL("index < m_saved_elements.size()");
    if (index >= m_saved_elements.size()) m_saved_elements.Resize(index + 1);
    if (!(index < m_saved_elements.size())) KZR_LAYOUT_ASSERT_FAIL("index < m_saved_elements.size()");
    SavedElement& entry = m_saved_elements[index];
    if (entry.m_box && entry.m_box->IsValid()) KZR_LAYOUT_ASSERT_FAIL("!m_saved_elements[index].m_box.IsValid()");
    if (!entry.m_box) entry.m_box = std::make_unique<ResultBox>();
    entry.m_element = box.m_placed;
    // Move assignment: everything but the shortfall, the overstack element
    // kept alive with its chain.
    *entry.m_box = std::move(box);
    if (!entry.m_box->IsValid()) KZR_LAYOUT_ASSERT_FAIL("m_saved_elements[index].m_box.IsValid()");
    // The row stops waiting on the saved block; it reaches the row once its
    // position is known.
    entry.m_box->Block().DetachFromParent();
    return &entry.m_box->Block();
}

ResultBox* MutableTableRow::GetSavedChild(UInt32 index) {
    if (index >= m_saved_elements.size() || !m_saved_elements[index].m_box ||
        !m_saved_elements[index].m_box->IsValid())
        KZR_LAYOUT_ASSERT_FAIL("m_saved_elements[index].m_box.IsValid()");
    return m_saved_elements[index].m_box.get();
}

ResultBox& MutableTableRow::PlaceContent(PaginationContext& context, ResultBox& result) { return Place(context, result); }

ResultBox* MutableTableRow::SavedChildBox(UInt32 index) {
    if (index >= m_saved_elements.size()) return nullptr;
    return m_saved_elements[index].m_box.get();
}

// ---- cells -----------------------------------------------------------------------------

Int32 MutableTableRow::NodeAlignment(UInt8) const { return eSeriesPlacementStart; }

iConstElement* MutableTableRow::NodeHandleNonPlacement(NodePlacementState& state, ResultBox& child) {
    // Rows have no handling of their own: the base refuses.
    return HandleNonPlacement(*state.m_parent_context, *state.m_parent_box, child, state.m_child_index);
}

Int32 MutableTableRow::CellTop(UInt32 pass_index) const {
    if (pass_index >= m_pass_columns.size()) return m_used_height;
    const UInt32 c = m_pass_columns[pass_index];
    // A vertically merged cell starts where its column's content stopped:
    // the top of the merge's first row.
    if ((m_reader->GridFlags(c, m_current_row) & TableCellFlags::kVMerged) != 0 && c < m_column_extents.size())
        return std::min(m_column_extents[c], m_used_height);
    return m_used_height;
}

Int32 MutableTableRow::CellLeft(UInt32 pass_index) const {
    if (pass_index >= m_pass_columns.size()) return 0;
    const UInt32 c = m_pass_columns[pass_index];
    const Int32 spacing = m_reader->CellSpacingUnits();
    if (!m_reader->RightToLeft()) return SaturateToInt32(Int64{m_column_lefts[c]} + CellLeftInset(spacing, c));
    // Mirrored in the row's width, as the table draws its borders: the
    // cell's trailing inset is on its left.
    const UInt32 span = std::max<UInt32>(1, m_reader->CellColumnSpan(c, m_current_row));
    return SaturateToInt32(Int64{m_row_width} - m_column_lefts[c] - m_column_widths[c] +
                           CellRightInset(spacing, c, span, m_cell_boxes.size()));
}

void MutableTableRow::NodePositionChild(NodePlacementState& state, ResultBox& child, UInt8 direction) {
    PaginationContext& ctx = *state.m_child_context;
    // The second pass goes over the saved boxes: find which one this is.
    UInt32 index = state.m_child_index;
    for (UInt32 i = 0; i < m_saved_elements.size(); ++i)
        if (m_saved_elements[i].m_box.get() == &child) index = i;
    if (AxisOf(direction) == 0) {
        PositionChildAtStart(IntVec2{SaturateToInt32(Int64{CellLeft(index)} + m_horizontal_offset), 0}, 0x1, ctx, child);
    } else {
        PositionChildAtStart(IntVec2{0, SaturateToInt32(Int64{CellTop(index)} + m_push_down)}, 0x100, ctx, child);
    }
}

void MutableTableRow::NodeMergeChildExtents(NodePlacementState& state, ResultBox& child) {
    ResultBox& row = *state.m_parent_box;
    BoxExtent mine = row.BlockExtent();
    const BoxExtent c = child.BlockExtent();
    const UInt32 index = state.m_child_index;
    const Int64 left = CellLeft(index);
    const Int64 right = left + c.m_extent[eLeftDir] + c.m_extent[eRightDir] + c.m_margin[eLeftDir] + c.m_margin[eRightDir];
    Int64 height = Int64{c.m_extent[eUpDir]} + c.m_extent[eDownDir] + c.m_margin[eUpDir] + c.m_margin[eDownDir];
    // A cell that grows with its content takes the room it is offered
    // until the row's height is known: it counts with what its content
    // used, or its own height when that is more.
    auto* box = child.m_placed != nullptr && child.m_placed->GetTypeId() == MutableBox::kTypeId
                    ? static_cast<MutableBox*>(child.m_placed)
                    : nullptr;
    if (box != nullptr && child.NeedsPostResize(eDownDir)) {
        const PaddingX4& own = box->CurrentSize();
        Int64 needed = Int64{own.m_up} + own.m_down;
        if (box->SavedChild().IsValid()) {
            const BoxExtent content = box->SavedChild().BlockExtent();
            const PaddingX4& padding = box->InnerPadding();
            needed = std::max<Int64>(needed, Int64{padding.m_up} + padding.m_down + content.m_extent[eUpDir] +
                                                 content.m_extent[eDownDir] + content.m_margin[eUpDir] +
                                                 content.m_margin[eDownDir]);
        }
        height = needed;
    }
    const Int64 down = Int64{CellTop(index)} + height;
    mine.m_extent[eRightDir] = SaturateToInt32(std::max<Int64>(mine.m_extent[eRightDir], right));
    mine.m_extent[eDownDir] = SaturateToInt32(std::max<Int64>(mine.m_extent[eDownDir], down));
    row.SetBlockExtent(mine);
    row.m_flags &= ~UInt32(ResultBox::ZeroSizeContent);
}

void MutableTableRow::SetUpCellBoxes(PaginationContext& context, UInt32 mode) {
    const iRowPlacementTable& table = *m_reader;
    const UInt32 row = m_current_row;
    const UInt32 columns = m_cell_boxes.size();
    const Int32 spacing = table.CellSpacingUnits();
    const TableColumnWidths* widths = m_shared ? &m_shared->m_column_widths : nullptr;
    auto column_width = [&](UInt32 c) -> Int64 { return widths && c < widths->size() ? (*widths)[c] : 0; };

    // Column lefts are the prefix sums of the widths: a cell's width is the
    // difference of two.
    FlexVector<Int64, 8> lefts;
    lefts.Resize(columns + 1);
    Int64 left = 0;
    for (UInt32 c = 0; c < columns; ++c) {
        lefts[c] = left;
        m_column_lefts[c] = SaturateToInt32(left);
        left += column_width(c);
    }
    lefts[columns] = left;
    m_row_width = SaturateToInt32(left);
    m_merge_starts = m_merge_continues = m_merge_ends = false;
    m_bottom_border_excess = 0;
    // Per column, the first column and the span of the cell there.
    FlexVector<UInt32, 8> cell_first, cell_span;
    cell_first.Resize(columns);
    cell_span.Resize(columns);
    ForEachRowCell(table, row, columns, [&](UInt32 c, UInt32 first, UInt32 span, UInt32 end) {
        const Int32 width = SaturateToInt32(lefts[std::min<UInt64>(UInt64{first} + span, columns)] - lefts[first]);
        const bool holds_text = table.CellHoldsText(c, row);
        for (UInt32 k = c; k < end; ++k) {
            cell_first[k] = first;
            cell_span[k] = span;
            m_column_widths[k] = width;
            const UInt32 flags = table.GridFlags(k, row);
            const bool merged = (flags & (TableCellFlags::kHMerged | TableCellFlags::kVMerged)) != 0;
            m_column_states[k] = merged || holds_text ? 1 : 0;
            if (flags & TableCellFlags::kVStart) m_merge_starts = true;
            if (flags & TableCellFlags::kVMerged) m_merge_continues = true;
            if (flags & TableCellFlags::kVEnd) m_merge_ends = true;
            if (flags != 0)
                m_bottom_border_excess = std::max(m_bottom_border_excess, table.CellBottomBorderWidth(k, row));
        }
    });

    const UInt32 row_flags = table.RowFlagSet(row);
    const iFlowDocument* document = context.Core().m_document;
    const UInt32 layout_mode = document != nullptr ? document->LayoutMode() : 0;
    const bool exact = (row_flags & RowFlags::kExactHeight) != 0 || layout_mode == 2;
    const Int32 row_height = table.RowHeightUnits(row);

    m_pass_columns.Clear();
    MutableBox* previous = nullptr;
    for (UInt32 i = 0; i < columns; ++i) {
        const UInt32 c = table.RightToLeft() ? columns - 1 - i : i;
        const UInt32 flags = table.GridFlags(c, row);
        if (flags == 0 || table.IsSpacerPosition(c, row)) continue;
        // Each cell once, at its first column.
        if (cell_first[c] != c) continue;
        if (!PassLaysOutCell(flags, mode)) continue;
        const UInt32 span = cell_span[c];
        // A merged cell laid out in part in an earlier area goes on with
        // what is left of it, or with an empty box when nothing is.
        const auto rest = (flags & TableCellFlags::kVMerged) != 0 ? m_merge_rests.find(c) : m_merge_rests.end();
        const bool resumes = rest != m_merge_rests.end();
        MutableBox* box = resumes && rest->second != nullptr ? CloneBox(rest->second, context) : MakeTableBox(context);
        if (box == nullptr) continue;
        const Int32 inner = SaturateToInt32(Int64{m_column_widths[c]} - CellLeftInset(spacing, c) -
                                            CellRightInset(spacing, c, span, columns));
        Int32 height = row_height;
        if ((flags & TableCellFlags::kVMerged) != 0)
            height = std::max<Int32>(height, SaturateToInt32(Int64{m_used_height} + row_height - m_column_extents[c]));
        // The part of a cell beside rows that stay in this area, its row
        // going to the next: it reaches the last of them.
        if (mode == 3 && (flags & TableCellFlags::kVMerged) != 0)
            height = std::max<Int32>(0, SaturateToInt32(Int64{m_used_height} - m_column_extents[c]));
        box->CurrentSize() = PaddingX4(0, 0, std::max<Int32>(2, inner), std::max<Int32>(0, height));
        box->InnerPadding() = table.CellPadding(c, row);
        box->Settings().horizontal_scalability = eBoxSizeFixed;
        box->Settings().vertical_scalability = exact ? eBoxSizeFixed : eBoxExpandToContents;
        if (resumes) {
            m_cell_boxes[c] = box;
            if (previous != nullptr) previous->SetSibling(static_cast<iMutableElement*>(box));
            previous = box;
            m_pass_columns.PushBack(c);
            continue;
        }
        iConstElement* content = table.CellContent(c, row);
        // In layout mode 1 a cell's floats stay inside the cell: its content
        // is placed with a float manager of its own, which takes the box's
        // side padding.
        const bool own_floats = layout_mode == 1 && content != nullptr && ContainsFloatingBox(content);
        if (content != nullptr && (content->Next() != nullptr || own_floats)) {
            MutableElementGroup* group = MutableElementGroup::MakeBlank(context, nullptr, content);
            if (group != nullptr) content = group;
            PaddingX4& padding = box->InnerPadding();
            if (own_floats && group != nullptr) {
                const PaddingX4 sides(padding.m_left, 0, padding.m_right, 0);
                if (MutableTableCellWithFloats* wrapped = MutableTableCellWithFloats::Make(context, group, sides)) {
                    padding.m_left = padding.m_right = 0;
                    content = wrapped;
                }
            }
        }
        box->SetContentElement(content);
        box->SetStructureTag(table.CellStructureTag(c, row));
        m_cell_boxes[c] = box;
        if (previous != nullptr) previous->SetSibling(static_cast<iMutableElement*>(box));
        previous = box;
        m_pass_columns.PushBack(c);
    }
}

void MutableTableRow::UpdateContinuingMerges() {
    std::sort(m_merges_first.begin(), m_merges_first.end());
    MergeState* end = std::unique(m_merges_first.begin(), m_merges_first.end(),
                                  [](const MergeState& a, const MergeState& b) { return a.first == b.first; });
    m_merges_first.Resize(static_cast<UInt32>(end - m_merges_first.begin()));
    // The second list follows the pass: a cell's continuation names its
    // column by its index there.
    m_merges_second.Clear();
    for (UInt32 c : m_pass_columns)
        m_merges_second.EmplaceBack(c, c < m_column_states.size() ? m_column_states[c] : UInt8(0));
}

void MutableTableRow::ResumeContinuingCells(PaginationContext& context) {
    if (!m_merges_first.empty()) {
        for (UInt32 c : m_pass_columns) {
            const bool continues = std::any_of(m_merges_first.begin(), m_merges_first.end(),
                                               [c](const MergeState& e) { return e.first == c; });
            if (continues) continue;
            if (MutableBox* blank = EmptyBoxLike(context, m_cell_boxes[c])) m_cell_boxes[c] = blank;
        }
        // Consumed: the cells that go on from this area are listed afresh.
        m_merges_first.Clear();
    }
    MutableBox* previous = nullptr;
    for (UInt32 c : m_pass_columns) {
        MutableBox* box = m_cell_boxes[c];
        if (box == nullptr) continue;
        if (previous != nullptr) previous->SetSibling(static_cast<iMutableElement*>(box));
        previous = box;
    }
}

void MutableTableRow::TakeMergeRests(PaginationContext& context, const MutableTableRow& clone) {
    for (UInt32 c : clone.m_pass_columns) {
        if (c >= clone.m_cell_boxes.size() || c >= m_cell_boxes.size()) continue;
        const bool goes_on = std::any_of(clone.m_merges_first.begin(), clone.m_merges_first.end(),
                                         [c](const MergeState& e) { return e.first == c; });
        MutableBox* rest = goes_on ? CloneBox(clone.m_cell_boxes[c], context) : nullptr;
        m_merge_rests[c] = rest;
        if (rest != nullptr) continue;
        // A row sent on after its set-up would place the cell's box once
        // more in the next area: all of it is here, so it gets an empty one.
        const bool own = std::find(m_pass_columns.begin(), m_pass_columns.end(), c) != m_pass_columns.end();
        const bool continues = std::any_of(m_merges_first.begin(), m_merges_first.end(),
                                           [c](const MergeState& e) { return e.first == c; });
        if (!own || continues) continue;
        if (MutableBox* blank = EmptyBoxLike(context, m_cell_boxes[c])) m_cell_boxes[c] = blank;
    }
}

void MutableTableRow::PlaceRowCells(PaginationContext& context, ResultBox& result, Int32 available,
                                    bool whole_row, bool may_restart) {
    if ((context.m_flags[0] & ePlacementAborted) != 0 || context.m_depth < 0 ||
        UInt32(context.m_depth) > Limits::kMaxNesting) {
        result.m_flags = ResultBox::PaginationError;
        return;
    }
    result.m_placed = this;
    result.m_next = NextElement();
    result.m_drawable = nullptr;
    // A column whose box is gone (a continuation that was not a box) is
    // left out of the pass.
    UInt32* kept = std::remove_if(m_pass_columns.begin(), m_pass_columns.end(),
                                  [this](UInt32 c) { return m_cell_boxes[c] == nullptr; });
    m_pass_columns.Resize(static_cast<UInt32>(kept - m_pass_columns.begin()));
    MergeState* kept_cells = std::remove_if(m_merges_second.begin(), m_merges_second.end(), [this](const MergeState& e) {
        return e.first >= m_cell_boxes.size() || m_cell_boxes[e.first] == nullptr;
    });
    m_merges_second.Resize(static_cast<UInt32>(kept_cells - m_merges_second.begin()));
    if (m_pass_columns.empty()) return;

    // Under the old rules the cells go across only once the row's place
    // beside the floats is known.
    const bool legacy = whole_row && LegacyFloatRule(context);
    NodePlacementMarks marks;
    marks.m_position_now[0] = !legacy;
    marks.m_position_later[0] = legacy;
    marks.m_position_later[1] = true;
    auto state = BeginNodePlacement(*this, context, result, m_cell_boxes[m_pass_columns.front()], marks);
    // The cells get the room below the lowest top among them: the rows
    // placed in this area, or the top of a merge when only merged cells go.
    Int32 lowest_top = 0;
    for (UInt32 i = 0; i < m_pass_columns.size(); ++i) lowest_top = std::max(lowest_top, CellTop(i));
    const Int32 room = SaturateToInt32(Int64{available} - lowest_top);
    state->m_child_context->m_available.m_extent[eDownDir] = std::max<Int32>(0, room);
    // Only the cells of this pass: the chain ends at the last one.
    if (MutableBox* last = m_cell_boxes[m_pass_columns.back()]) last->SetSibling(static_cast<iConstElement*>(nullptr));
    const UInt32 placed = PlaceNodeChildren(*state);
    if (placed == 0 || result.Has(ResultBox::CouldNotPlace) || result.Has(ResultBox::PaginationError)) return;
    // Every cell reaches the row's bottom: a cell of this row takes the
    // row's height, a merged one the height from the top of its merge.
    const BoxExtent e = result.BlockExtent();
    const Int32 width = SaturateToInt32(Int64{e.m_extent[eLeftDir]} + e.m_extent[eRightDir]);
    PaginationContext positioning(context);
    positioning.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    for (UInt32 i = 0; i < m_saved_elements.size(); ++i) {
        ResultBox* saved = m_saved_elements[i].m_box.get();
        if (saved == nullptr || !saved->IsValid() || !saved->NeedsPostResize(eDownDir)) continue;
        positioning.m_available = BoxExtent{};
        positioning.m_available.m_extent[eRightDir] = width;
        positioning.m_available.m_extent[eDownDir] =
            SaturateToInt32(std::max<Int64>(0, Int64{e.m_extent[eDownDir]} - CellTop(i)));
        saved->DoPostResize(eDownDir, positioning);
        saved->m_second_pass_acceptor[1] = nullptr;  // sized: the pass below only positions it
    }
    if (legacy && !PostPositionAroundFloats(context, result, may_restart)) return;
    const IntVec2 size{width, SaturateToInt32(std::max<Int64>(0, Int64{e.m_extent[eDownDir]} - m_used_height))};
    PostPositionSavedChildrenImpl(*this, eDownDir, context, result, size);
    // The row's box reaches the cells moved beside the floats.
    if (m_horizontal_offset != 0 || m_push_down != 0) {
        BoxExtent grown = result.BlockExtent();
        grown.m_extent[eRightDir] = SaturateToInt32(Int64{grown.m_extent[eRightDir]} + std::max(0, m_horizontal_offset));
        grown.m_extent[eDownDir] = SaturateToInt32(Int64{grown.m_extent[eDownDir]} + m_push_down);
        result.SetBlockExtent(grown);
    }
}

void MutableTableRow::ReleaseCells() {
    for (UInt32 c : m_pass_columns)
        if (c < m_cell_boxes.size() && m_cell_boxes[c] != nullptr) m_cell_boxes[c]->BreakBonds();
    m_first_child = nullptr;
    DropSavedCells();
    m_saves = 0;
}

}  // namespace kzr::Layout
