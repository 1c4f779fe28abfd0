// The row working copy's placement slot: room for the table's bottom
// border, rows kept together on one page (rolled back whole when the group
// does not fit), and cells that continue in the next area.
#include <algorithm>
#include <cstdlib>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableBox.h"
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

// Shrinks the room downward by the border drawn below the table.
void ReserveBottomBorder(PaginationContext& context, Int32 width) {
    BoxExtent& a = context.m_available;
    if (width < a.m_extent[eDownDir]) {
        a.m_extent[eDownDir] = SaturateToInt32(Int64{a.m_extent[eDownDir]} - width);
        a.m_margin[eDownDir] = SaturateToInt32(std::max<Int64>(0, Int64{a.m_margin[eDownDir]} - std::llabs(Int64{width})));
    }
}

// F (or L) goes into E: finished, its extent merged, attached.
void TakeGroupBox(ResultBox& group, ResultBox& part, bool with_aux) {
    if (!part.IsValid()) return;
    part.FinalizeContent();
    group.MergeChildExtent(part, IntVec2{});
    group.m_flags |= part.m_flags & ~UInt32(ResultBox::NoContent);
    if (with_aux) group.m_aux_value = part.m_aux_value;
    group.AddChildContent(part);
}

}  // namespace

ResultBox& MutableTableRow::Place(PaginationContext& context, ResultBox& result) {
    PaginationContextCore& core = context.Core();
    if (static_cast<Int32>(core.m_page_counter) != m_area_serial) {
        m_rows_placed = 0;
        m_third_offset = 0;
        m_area_serial = static_cast<Int32>(core.m_page_counter);
        m_forced_start = (context.m_flags[1] & RowContextBits::kForceFirst) != 0;
    }
    PaginationContext inner(context);
    inner.m_depth = context.m_depth < INT32_MAX ? context.m_depth + 1 : INT32_MAX;
    Int32 border = m_reader->BottomBorderWidth();

    const iFlowDocument* document = core.m_document;
    const UInt32 layout_mode = document != nullptr ? document->LayoutMode() : 0;
    const bool old_table_rule = layout_mode == 1 && document->OptionFloat() < 15.0f && m_shared &&
                                m_shared->m_follows_paragraph != 0;

    const bool group = m_merges_first.empty() &&
                       ((NextRowKeepsWithNext() && !old_table_rule) ||
                        (RowKeepsTogether() && (inner.m_flags[1] & RowContextBits::kForceFirst) == 0));
    if (!group) {
        if (layout_mode == 1 && ((context.m_flags[0] | context.m_flags[1]) & RowContextBits::kNoEndReserve) == 0 &&
            m_current_row < m_reader->RowCount()) {
            for (UInt32 c = 0; c < m_reader->ColumnCount(); ++c)
                if (m_reader->GridFlags(c, m_current_row) != 0)
                    border = std::max(border, m_reader->CellBottomBorderWidth(c, m_current_row));
        }
        ReserveBottomBorder(inner, border);
        PlaceContentInner(inner, result, nullptr, 0);
        return result;
    }

    ReserveBottomBorder(inner, border);
    const UInt32 first_row = m_current_row;
    const UInt32 rows_placed_before = m_rows_placed;
    const UInt32 header_records = m_shared ? m_shared->m_header_records : 0;
    const UInt32 row_records = m_shared ? m_shared->m_row_records.size() : 0;
    const PaginationState saved_state = core.m_pagination_state;
    std::map<UInt32, UInt8> saved_map = m_merge_map;
    const std::map<UInt32, MutableBox*> saved_rests = m_merge_rests;
    const Int32 used_before = m_used_height;
    const FlexVector<Int32, 8> extents_before = m_column_extents;
    auto restore_counts = [&] {
        if (m_shared) {
            m_shared->m_header_records = header_records;
            m_shared->m_row_records.Resize(std::min<UInt32>(row_records, m_shared->m_row_records.size()));
        }
        core.m_pagination_state = saved_state;
    };

    ResultBox rows(result);
    // The parts of merged cells wait in a block of their own until the
    // group is done, so that the group's block is never waiting on two.
    ResultBox merged_parts;
    ResultBox* merged = nullptr;
    if (layout_mode == 1) {
        ResultBox loose(result.m_stream);
        merged_parts.InitChildOf(loose);
        merged_parts.Block().SetMaxTarget(ContentBlock::ePreBuffer);
        merged = &merged_parts;
    }

    bool keep_whole = false;
    UInt32 last_first = 1;
    if (old_table_rule) {
        keep_whole = RowKeepsTogether();
        last_first = 1;
        PlaceContentInner(inner, rows, merged, 1);
    } else {
        // Each row of the group goes into the same box; a row bounded by
        // the group limit so that a table of kept rows cannot loop.
        for (UInt32 guard = 0; guard <= m_reader->RowCount(); ++guard) {
            keep_whole = RowKeepsTogether();
            last_first = PreviousRowKeepsWithNext() ? 0 : 1;
            PlaceContentInner(inner, rows, merged, last_first);
            if (m_restart_request || rows.HasOverstackNext()) break;
            rows.m_flags &= ~UInt32(ResultBox::NoContent);
            if (!PreviousRowKeepsWithNext() || m_current_row >= m_reader->RowCount()) break;
        }
    }

    if (m_restart_request) {
        restore_counts();
        rows.DiscardPendingContent();
        merged_parts.DiscardPendingContent();
        // Nothing of the group stays: the table drops the box.
        result.m_flags = ResultBox::NoContent;
        result.m_placed = this;
        result.m_next = this;
        return result;
    }

    if (rows.HasOverstackNext()) {
        iMutableElement* overstack = rows.m_overstack;
        result.m_overstack = overstack;
        MarkChainAlive(overstack);
        result.m_flags |= ResultBox::OverStack;
        rows.m_overstack = nullptr;
        // A group that did not fit goes whole to the next area: rows that
        // keep with the next one, a row kept together, or a row that placed
        // nothing. A first row that splits goes on where it stopped.
        if (rows.Has(ResultBox::NoContent) || keep_whole || m_current_row != first_row) {
            rows.DiscardPendingContent();
            merged_parts.DiscardPendingContent();
            m_merges_first.Clear();
            m_needs_cell_setup = true;
            m_rows_placed = rows_placed_before;
            m_current_row = first_row;
            restore_counts();
            if (last_first != 1) m_merge_map.swap(saved_map);
            m_merge_rests = saved_rests;
            result.m_overstack = this;
            MarkChainAlive(this);
            // The group's first row may continue a merged cell begun above
            // it: that cell's part stays here, beside its first rows.
            if (layout_mode <= 1 && m_current_row < m_reader->RowCount()) {
                m_used_height = used_before;
                m_column_extents = extents_before;
                PlaceMergedParts(inner, result, false);
            }
            m_used_height = 0;
            std::fill(m_column_extents.begin(), m_column_extents.end(), 0);
        }
    }

    result.m_placed = rows.m_placed != nullptr ? rows.m_placed : this;
    result.m_next = rows.m_next;
    TakeGroupBox(result, rows, true);
    if (merged != nullptr) TakeGroupBox(result, merged_parts, false);
    return result;
}

iConstElement* MutableTableRow::HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                                 UInt32 child_index) {
    if (!child.HasOverstackNext()) KZR_LAYOUT_ASSERT_FAIL("(child.HasOverstackNext())");
    if (((context.m_flags[0] | context.m_flags[1]) & RowContextBits::kForcedPlacement) != 0) {
        parent.m_placed = this;
        parent.m_next = nullptr;
        return child.m_next;
    }
    const UInt32 row = m_current_row < m_reader->RowCount() ? m_current_row : 0;
    if (!child.Has(ResultBox::PlacedLine)) {
        bool any_merged = false;
        for (UInt32 c = 0; c < m_reader->ColumnCount() && !any_merged; ++c)
            any_merged = (m_reader->GridFlags(c, row) & TableCellFlags::kVMerged) != 0;
        const UInt8 stacking_axis = AxisOf(context.m_flow_side);
        if (!any_merged && (context.m_flags[stacking_axis] & RowContextBits::kForceFirst) == 0) {
            // Nothing of the cell fitted: the whole row moves on.
            parent.m_placed = this;
            parent.m_next = nullptr;
            parent.m_overstack = this;
            MarkChainAlive(this);
            // The row's own continuation is flagged as every other one is.
            parent.m_flags = ResultBox::NoContent | ResultBox::OverStack;
            child.ClearBlockExtent();
            std::fill(m_column_extents.begin(), m_column_extents.end(), 0);
            m_used_height = 0;
            m_needs_cell_setup = true;
            m_deferred = true;
            return child.m_next;
        }
    }
    // The row goes on in the next area with what is left of the cell.
    parent.m_overstack = this;
    MarkChainAlive(this);
    parent.m_flags |= ResultBox::OverStack;
    if (child_index < m_merges_second.size()) {
        const UInt32 c = m_merges_second[child_index].first;
        iMutableElement* rest = child.m_overstack;
        m_cell_boxes[c] = rest != nullptr && rest->GetTypeId() == MutableBox::kTypeId ? static_cast<MutableBox*>(rest)
                                                                                      : nullptr;
        m_merges_first.EmplaceBack(c, c < m_column_states.size() ? m_column_states[c] : UInt8(0));
    }
    child.m_overstack = nullptr;
    return child.m_next;
}

}  // namespace kzr::Layout
