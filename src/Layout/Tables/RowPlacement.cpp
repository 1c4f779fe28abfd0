// The placement of one table row into an area: header rows repeated at the
// top, the defer decision, the cells, the row's bookkeeping in the table's
// shared state.
#include "Layout/Tables/RowPlacement.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableBox.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationState.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/TableRowCells.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/MutableTableRow.h"

namespace kzr::Layout {

namespace {

// A row that goes on is placed next in a new area, which may be the next
// column of the same page: the page counter alone would not tell.
constexpr Int32 kNextArea = -1;

UInt32 LayoutModeOf(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    return document != nullptr ? document->LayoutMode() : 0;
}

void UnitStep(UInt8 d, Int64& x, Int64& y) {
    x = d == eLeftDir ? -1 : (d == eRightDir ? 1 : 0);
    y = d == eUpDir ? -1 : (d == eDownDir ? 1 : 0);
}

Int32 BlockHeight(const ResultBox& box) {
    const BoxExtent e = box.BlockExtent();
    return SaturateToInt32(Int64{e.m_extent[eUpDir]} + e.m_extent[eDownDir]);
}

void SetNothingPlacedBit(PaginationContext& child, const PaginationContext& parent) {
    for (UInt32& word : child.m_flags) {
        if (parent.NothingPlacedYet())
            word |= RowContextBits::kNothingPlacedYet;
        else
            word &= ~RowContextBits::kNothingPlacedYet;
    }
}

}  // namespace

void MutableTableRow::MarkDeferred(ResultBox& result) {
    result.m_placed = this;
    result.m_next = nullptr;
    result.m_overstack = this;
    MarkChainAlive(this);
    result.m_flags |= ResultBox::OverStack;
}

void MutableTableRow::PlaceContentInner(PaginationContext& context, ResultBox& result, ResultBox* vmerge_box,
                                        UInt32 mode) {
    const iRowPlacementTable& table = *m_reader;
    if (!(m_current_row < table.RowCount())) KZR_LAYOUT_ASSERT_FAIL("m_current_row < m_table.NumRows()");
    const UInt32 row = m_current_row;
    const bool full_row = mode <= 1;
    const UInt32 layout_mode = LayoutModeOf(context);
    PaginationContextCore& core = context.Core();

    // A page break before the row: only once something is in the area. The
    // passes over merged cells come after the row itself and never break.
    if (full_row && (table.RowFlagSet(row) & RowFlags::kPageBreakBefore) != 0 &&
        (m_rows_placed > 0 || !context.NothingPlacedYet())) {
        MarkDeferred(result);
        std::fill(m_column_extents.begin(), m_column_extents.end(), 0);
        m_used_height = 0;
        m_needs_cell_setup = true;
        m_area_serial = kNextArea;
        return;
    }

    const Int32 available = RowAvailableHeight(context);

    // Header rows at the top of an area the table continues into.
    std::vector<std::unique_ptr<ResultBox>> headers;
    const Int32 used_before_headers = m_used_height;
    const Int32 rows_before_headers = m_rows_placed;
    const UInt32 records_before_headers = m_shared ? m_shared->m_row_records.size() : 0;
    const UInt32 header_records_before = m_shared ? m_shared->m_header_records : 0;
    const PaginationState state_before_headers = core.m_pagination_state;
    if (full_row && m_current_row >= m_header_rows && m_rows_placed == 0 && m_header_rows > 0) {
        if (m_header_copy == nullptr) {
            iMutableElement* copy = Clone(context, nullptr);
            m_header_copy = static_cast<MutableTableRow*>(copy);
        }
        if (m_header_copy != nullptr) {
            MutableTableRow& h = *m_header_copy;
            h.m_merges_first.Clear();
            h.m_needs_cell_setup = true;
            h.m_current_row = 0;
            h.m_area_serial = static_cast<Int32>(core.m_page_counter);
            h.m_used_height = m_used_height;
            std::fill(h.m_column_extents.begin(), h.m_column_extents.end(), m_used_height);
            h.m_header_rows = 0;
            // This loop places the header rows one by one: the copy forms no
            // groups of its own, which could take body rows along.
            h.m_forced_start = 1;
            h.m_rows_placed = 0;
            for (UInt32 i = 0; i < m_header_rows; ++i) {
                PaginationContext child_context(context);
                child_context.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
                for (UInt32& word : child_context.m_flags) word |= RowContextBits::kHeaderRow | RowContextBits::kForceFirst;
                SetNothingPlacedBit(child_context, context);
                ResultBox child(result);
                const PaginationState saved = core.m_pagination_state;
                PlaceOrSkip(h, child_context, child);
                const Int32 reached = h.m_used_height;
                if (reached >= available || child.HasOverstackNext()) {
                    // The header does not fit: the body row goes alone.
                    if (m_shared)
                        m_shared->m_row_records.Resize(std::min(m_shared->m_header_records, m_shared->m_row_records.size()));
                    child.DiscardContentBlock();
                    core.m_pagination_state = saved;
                    break;
                }
                ++m_rows_placed;
                if (m_shared) m_shared->m_header_records = static_cast<UInt32>(m_shared->m_row_records.size());
                m_used_height = reached;
                m_third_offset = h.m_third_offset;
                // Held back until the body row is known to come here too.
                ContentBlock& block = child.Block();
                block.SetMaxTarget(ContentBlock::ePreBuffer);
                block.DetachFromParent();
                block.m_parent = ContentHandle();
                child.FinalizeContent();
                auto kept = std::make_unique<ResultBox>();
                *kept = std::move(child);
                headers.push_back(std::move(kept));
            }
            std::fill(m_column_extents.begin(), m_column_extents.end(), m_used_height);
        }
    }

    if (m_needs_cell_setup) {
        SetUpCellBoxes(context, mode);
        m_needs_cell_setup = false;
    } else {
        ResumeContinuingCells(context);
    }
    UpdateContinuingMerges();

    m_content_offsets[0] = m_content_offsets[1] = 0;
    m_float_check_done = false;
    m_x_offset = 0;
    m_extra_height = 0;
    m_restart_request = false;
    m_horizontal_offset = 0;
    m_push_down = 0;
    m_x_adjustment = 0;

    const Int32 row_height = table.RowHeightUnits(row);
    Int64 needed = 0;
    for (UInt32 c = 0; c < m_column_extents.size(); ++c)
        if (GridEntryEndsCell(table.GridFlags(c, row))) needed = std::max<Int64>(needed, m_column_extents[c]);
    needed += row_height;

    const bool forced = RowPlacementForced(context);
    const bool deferred = full_row && ((!forced && needed > available && mode <= 1) ||
                                       (m_defer_index != 0 && m_defer_index == m_current_row));
    if (deferred && !headers.empty()) {
        // Header rows without the row after them would stand alone at the
        // end of the area, and again in every area the row does not fit:
        // they go with the row.
        for (auto& header : headers) header->DiscardPendingContent();
        headers.clear();
        m_used_height = used_before_headers;
        m_rows_placed = rows_before_headers;
        std::fill(m_column_extents.begin(), m_column_extents.end(), m_used_height);
        if (m_shared) {
            m_shared->m_row_records.Resize(std::min(records_before_headers, m_shared->m_row_records.size()));
            m_shared->m_header_records = header_records_before;
        }
        core.m_pagination_state = state_before_headers;
    }
    for (auto& header : headers) {
        result.MergeChildExtent(*header, IntVec2{});
        result.AddChildContent(*header);
        header->ReleaseContent();
    }
    if (deferred) {
        m_deferred = true;
        MarkDeferred(result);
        m_defer_index = 0;
    } else {
        m_deferred = false;
        PaginationContext child_context(context);
        child_context.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
        for (UInt32& word : child_context.m_flags) {
            word |= RowContextBits::kInsideTable;
            if (layout_mode == 1) word |= RowContextBits::kModeOneCells;
            if (layout_mode == 2) word |= 0x101;
        }
        SetNothingPlacedBit(child_context, context);
        Int64 d0x, d0y, d1x, d1y;
        UnitStep(context.m_flow_side & 3, d0x, d0y);
        UnitStep(context.m_cross_side & 3, d1x, d1y);
        const BoxExtent& a = context.m_available;
        const Int32 dy = SaturateToInt32(d0y * m_used_height - (Int64{a.m_margin[eUpDir]} + a.m_extent[eUpDir]) * d1y);
        const Int32 dx =
            SaturateToInt32(d0x * m_used_height - (Int64{a.m_margin[eLeftDir]} + a.m_extent[eLeftDir]) * d1x);
        child_context.m_x = SaturateToInt32(Int64{child_context.m_x} + dx);
        child_context.m_y = SaturateToInt32(Int64{child_context.m_y} + dy);
        BoxExtent& ca = child_context.m_available;
        ca.m_extent[eLeftDir] = SaturateToInt32(Int64{ca.m_extent[eLeftDir]} + dx);
        ca.m_extent[eUpDir] = SaturateToInt32(Int64{ca.m_extent[eUpDir]} + dy);
        ca.m_extent[eRightDir] = SaturateToInt32(Int64{ca.m_extent[eRightDir]} - dx);
        ca.m_extent[eDownDir] = SaturateToInt32(Int64{ca.m_extent[eDownDir]} - dy);
        if (!result.PreMoveKnown()) result.Block().SetHeaderInt(1);
        const PaginationState saved = core.m_pagination_state;

        const std::string tag = RowTagText(table, row);
        // A header row repeated in a later area is an artifact: the tagged
        // table reads it once, where it first stands. Keyed by depth, so
        // that a table nested in a header cell closes only its own.
        const bool repeated_header = ((context.m_flags[0] | context.m_flags[1]) & RowContextBits::kHeaderRow) != 0;
        const std::string artifact = repeated_header ? "<<Decorative::" + std::to_string(context.m_depth) + ">>" : "";
        if (repeated_header) result.Block().BeginTag(StringRef(artifact));
        result.Block().BeginTag(StringRef(tag));
        // Only a body row the table placement can lay out again asks for it.
        const bool may_restart = full_row && m_shared && core.m_float_manager && core.m_float_manager->HasFloats() &&
                                 ((context.m_flags[0] | context.m_flags[1]) & RowContextBits::kHeaderRow) == 0;
        PlaceRowCells(child_context, result, available, full_row, may_restart);
        if (m_deferred) {
            // No room beside the floats: the row goes whole, and leaves no
            // row tag behind, unless the parts of merged cells beside the
            // rows above go into its box.
            MarkDeferred(result);
            bool parts = false;
            for (UInt32 c = 0; c < table.ColumnCount() && !parts; ++c) {
                const UInt32 f = table.GridFlags(c, row);
                parts = (f & TableCellFlags::kVMerged) != 0 && (f & TableCellFlags::kVStart) == 0;
            }
            if (!parts || layout_mode > 1) result.m_flags = ResultBox::NoContent | ResultBox::OverStack;
        }
        if (m_deferred || m_restart_request) core.m_pagination_state = saved;
        const UInt8 justification = table.HorizontalJustification();
        if (justification == 2 || justification == 3) {
            const BoxExtent e = result.BlockExtent();
            const Int64 wide = Int64{e.m_extent[eLeftDir]} + e.m_extent[eRightDir];
            const Int64 room = Int64{ca.m_extent[eLeftDir]} + ca.m_extent[eRightDir];
            if (wide > room) result.m_aux_value = SaturateToInt32(wide - room);
        }
        if (m_content_offsets[0] != 0 || m_content_offsets[1] != 0)
            result.Block().MoveTo(SaturateToInt32(-Int64{m_content_offsets[0]}),
                                  SaturateToInt32(-Int64{m_content_offsets[1]}));
        const std::string signal = "{{RowHeight:" + std::to_string(std::llabs(Int64{BlockHeight(result)})) + "}}";
        result.Block().Signal(StringRef(signal));
        result.Block().EndTag(StringRef(tag));
        if (repeated_header) result.Block().EndTag(StringRef(artifact));
        if (!full_row) {
            ReleaseCells();
            return;
        }
    }

    if (m_restart_request) {
        ReleaseCells();
        // The row comes again from the table's copy of it, its header rows
        // and records too. The table drops this box (NoContent).
        if (m_shared) {
            m_shared->m_row_records.Resize(std::min(records_before_headers, m_shared->m_row_records.size()));
            m_shared->m_header_records = header_records_before;
        }
        result.m_flags = ResultBox::NoContent;
        result.m_overstack = nullptr;
        result.m_placed = this;
        result.m_next = this;
        return;
    }

    const Int32 spacing = table.CellSpacingUnits();
    // The row's box already reaches cells moved down past floats.
    const Int32 block_bottom =
        SaturateToInt32(Int64{BlockHeight(result)} + spacing + m_extra_height - m_push_down);
    const Int32 used_before = m_used_height;
    Int32 bottom = block_bottom;
    if (result.HasOverstackNext()) {
        if (layout_mode != 2) {
            for (UInt32 c = 0; c < m_cell_boxes.size(); ++c)
                if ((table.GridFlags(c, row) & TableCellFlags::kVEnd) != 0 && m_cell_boxes[c] != nullptr) {
                    PaddingX4& size = m_cell_boxes[c]->CurrentSize();
                    size.m_up = 0;
                    size.m_down = row_height;
                }
        }
    } else {
        if (block_bottom == 0) bottom = SaturateToInt32(Int64{used_before} + row_height);
        m_used_height = bottom;
        for (UInt32 c = 0; c < m_column_extents.size(); ++c)
            if (GridEntryEndsCell(table.GridFlags(c, row))) {
                m_column_extents[c] = bottom;
                m_merge_rests.erase(c);
            }
        ++m_rows_placed;
        m_needs_cell_setup = true;
        m_merges_first.Clear();
        ++m_current_row;
        if (m_current_row >= table.RowCount()) {
            // Cells' bottom borders wider than the table's add to the last row.
            const Int32 grow = std::max<Int32>(0, m_bottom_border_excess - table.BottomBorderWidth());
            if (grow > 0) {
                BoxExtent e = result.BlockExtent();
                e.m_extent[eDownDir] = SaturateToInt32(Int64{e.m_extent[eDownDir]} + grow);
                result.SetBlockExtent(e);
            }
        }
        result.m_placed = this;
        result.m_next = m_current_row < table.RowCount() ? this : nullptr;
    }

    // A row that a cell sent on whole (m_deferred) is not in this area either.
    if (!m_deferred && m_shared) {
        TableRowRecord record;
        record.m_top = SaturateToInt32(Int64{used_before} + m_extra_height);
        record.m_bottom = std::max(bottom, record.m_top);
        record.m_x_offset = m_x_offset;
        m_shared->m_row_records.PushBack(record);
    }

    ReleaseCells();

    if (result.HasOverstackNext()) {
        if (layout_mode == 1 && mode == 1) {
            if (vmerge_box == nullptr) KZR_LAYOUT_ASSERT_FAIL("vmerge_box != nullptr");
            // A row that split laid out the merged cells ending in it: only
            // a row sent on whole leaves their parts to lay out here.
            PlaceMergedParts(context, *vmerge_box, !m_deferred);
        } else if (layout_mode <= 1) {
            // A merged cell whose rows the area end divides shows its part
            // here, beside its first rows, and goes on in the next area.
            PlaceMergedParts(context, vmerge_box != nullptr ? *vmerge_box : result, !m_deferred);
        }
        m_used_height = 0;
        std::fill(m_column_extents.begin(), m_column_extents.end(), 0);
        m_area_serial = kNextArea;
    }

    const Int32 height = BlockHeight(result);
    if (height > available) {
        BoxExtent e = result.BlockExtent();
        e.m_extent[eDownDir] = SaturateToInt32(Int64{e.m_extent[eDownDir]} - (Int64{height} - available));
        result.SetBlockExtent(e);
    }
}

void MutableTableRow::PlaceMergedParts(PaginationContext& context, ResultBox& target, bool row_placed) {
    const iRowPlacementTable& table = *m_reader;
    const UInt32 row = m_current_row < table.RowCount() ? m_current_row : table.RowCount() - 1;
    bool wanted = false;
    const UInt32 columns = static_cast<UInt32>(m_cell_boxes.size());
    for (UInt32 c = 0; c < columns && !wanted; ++c) {
        const UInt32 f = table.GridFlags(c, row);
        const bool merged = (f & TableCellFlags::kVMerged) != 0;
        if (row_placed)
            wanted = (f & TableCellFlags::kVStart) != 0 || (merged && (f & TableCellFlags::kVEnd) == 0);
        else
            wanted = merged && (f & TableCellFlags::kVStart) == 0;
    }
    if (!wanted) return;
    const UInt32 mode = row_placed ? 2 : 3;

    iMutableElement* placed = target.m_placed;
    iMutableElement* overstack = target.m_overstack;
    const UInt32 flags = target.m_flags;
    target.m_overstack = nullptr;
    target.m_flags = 0;

    auto* clone = static_cast<MutableTableRow*>(Clone(context, nullptr));
    if (clone != nullptr) {
        clone->m_needs_cell_setup = true;
        clone->PlaceContentInner(context, target, &target, mode);
        if (!target.Has(ResultBox::CouldNotPlace) && !target.Has(ResultBox::PaginationError))
            TakeMergeRests(context, *clone);
        for (const MergeState& entry : clone->m_merges_first) {
            const UInt32 c = entry.first;
            if (c >= columns) continue;
            MutableBox* theirs = c < clone->m_cell_boxes.size() ? clone->m_cell_boxes[c] : nullptr;
            iMutableElement* copy = theirs != nullptr ? theirs->Clone(context, nullptr) : nullptr;
            m_cell_boxes[c] = copy != nullptr && copy->GetTypeId() == MutableBox::kTypeId ? static_cast<MutableBox*>(copy)
                                                                                         : nullptr;
            const UInt32 f = table.GridFlags(c, row);
            if ((f & TableCellFlags::kVEnd) != 0) m_needs_cell_setup = true;
            if ((f & TableCellFlags::kVStart) != 0) {
                const MergeState mine{c, c < m_column_states.size() ? m_column_states[c] : UInt8(0)};
                MergeState* kept = std::remove(m_merges_second.begin(), m_merges_second.end(), mine);
                m_merges_second.Resize(static_cast<UInt32>(kept - m_merges_second.begin()));
            }
        }
        m_merge_map = clone->m_merge_map;
        if (mode == 3 && LayoutModeOf(context) == 1) {
            for (UInt32 c = 0; c < columns; ++c) {
                const MergeState pair{c, m_column_states[c]};
                const auto has = [&](const FlexVector<MergeState, 8>& list) {
                    return std::find(list.begin(), list.end(), pair) != list.end();
                };
                if (has(clone->m_merges_second) && !has(clone->m_merges_first)) continue;
                m_merges_first.PushBack(pair);
            }
        }
        clone->DestroySelf();
    }
    target.m_flags = flags;
    target.m_placed = placed;
    target.m_overstack = overstack;
    target.m_next = nullptr;
    if (overstack != nullptr) {
        MarkChainAlive(overstack);
        target.m_flags |= ResultBox::OverStack;
    }
}

}  // namespace kzr::Layout
