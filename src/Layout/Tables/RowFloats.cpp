// A table row beside the floats of its area, under the old table rules of
// layout mode 1: the row moves right into a free interval wide enough for
// the table, or down past the floats' edges; a row moved down is laid out
// again lower by the table, so that its cells' lines meet the floats where
// they now stand.
#include <algorithm>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/TableRowCells.h"
#include "Layout/Tables/MutableTableRow.h"
#include "Layout/Tables/TablePlacementContext.h"

namespace kzr::Layout {

namespace {

constexpr UInt32 kNoOldTableRule = 0x20;

// The room below the row's top: the row's context starts its area at the
// rows placed before it.
Int64 RoomBelowRowTop(const PaginationContext& context) {
    return std::max<Int64>(0, Int64{context.m_available.m_extent[eDownDir]} - context.m_available.m_margin[eDownDir]);
}

}  // namespace

bool MutableTableRow::LegacyFloatRule(const PaginationContext& context) {
    const iFlowDocument* document = context.Core().m_document;
    if (document == nullptr || document->LayoutMode() != 1 || document->OptionFloat() >= 15.0f) return false;
    return ((context.m_flags[0] | context.m_flags[1]) & kNoOldTableRule) == 0;
}

void MutableTableRow::PrepareRestart(Int32 extra_height) {
    m_used_height = SaturateToInt32(Int64{m_used_height} + extra_height);
    // The cells of the row start there. A merged cell ending in the row
    // keeps the top of its merge: it would lose its part above otherwise.
    const UInt32 row = m_current_row;
    for (UInt32 c = 0; c < m_column_extents.size(); ++c)
        if ((m_reader->GridFlags(c, row) & TableCellFlags::kVMerged) == 0) m_column_extents[c] = m_used_height;
}

bool MutableTableRow::PlaceRowAroundFloats(PaginationContext& context) {
    if (m_float_check_done || !LegacyFloatRule(context)) {
        m_float_check_done = true;
        return true;
    }
    m_float_check_done = true;
    m_horizontal_offset = 0;
    m_x_adjustment = 0;
    m_push_down = 0;

    Int64 tallest = 0;
    for (const SavedElement& saved : m_saved_elements) {
        if (!saved.m_box || !saved.m_box->IsValid()) continue;
        const BoxExtent e = saved.m_box->BlockExtent();
        tallest = std::max<Int64>(tallest, Int64{e.m_extent[eUpDir]} + e.m_extent[eDownDir]);
    }
    const Int32 spacing = m_reader->CellSpacingUnits();
    const UInt32 columns = static_cast<UInt32>(m_cell_boxes.size());
    const Int64 first_spacing = CellLeftInset(spacing, 0);
    const Int64 last_spacing = columns > 0 ? CellRightInset(spacing, columns - 1, 1, columns) : 0;
    const BoxExtent& a = context.m_available;
    const Int64 across = Int64{a.m_extent[eLeftDir]} + a.m_extent[eRightDir] - a.m_margin[eLeftDir] - a.m_margin[eRightDir];
    const Int64 height = std::max<Int64>(0, tallest + m_reader->RowHeightUnits(m_current_row));
    const Int64 top = Int64{context.m_y} + a.m_margin[eUpDir];
    LayoutRect rect{SaturateToInt32(Int64{context.m_x} + a.m_margin[eLeftDir] - first_spacing), SaturateToInt32(top),
                    SaturateToInt32(std::max<Int64>(0, across + first_spacing)), SaturateToInt32(height)};
    std::vector<LayoutRect> free = FreeIntervalsAt(context, rect);
    if (free.empty()) return true;

    const Int64 needed = Int64{m_row_width} - last_spacing - first_spacing;
    const Int64 room = RoomBelowRowTop(context);
    Int32 current = 0;
    // Each round goes below one more float edge; the rounds are capped as
    // the table's own search beside floats is.
    for (UInt32 round = 0; round < Limits::kMaxTableFloatRounds; ++round) {
        m_horizontal_offset = 0;
        m_x_adjustment = 0;
        for (const LayoutRect& interval : free) {
            if (interval.width < needed + m_horizontal_offset) continue;
            m_x_adjustment = SaturateToInt32(Int64{interval.x} - context.m_x - first_spacing);
            m_horizontal_offset = SaturateToInt32(Int64{m_horizontal_offset} + m_x_adjustment);
            return true;
        }
        Int32 line = current;
        if (!context.NextFloatEdge(line) || line <= current) {
            m_push_down = SaturateToInt32(room);
            return false;
        }
        m_push_down = SaturateToInt32(Int64{m_push_down} + line - current);
        current = line;
        if (Int64{m_push_down} + height > room) return false;
        rect.y = SaturateToInt32(top + m_push_down);
        free = FreeIntervalsAt(context, rect);
        if (free.empty()) {
            m_horizontal_offset = 0;
            return true;
        }
    }
    m_push_down = SaturateToInt32(room);
    return false;
}

void MutableTableRow::DropSavedCells() {
    while (!m_saved_elements.empty()) {
        SavedElement& back = m_saved_elements.back();
        if (back.m_box) back.m_box->DiscardPendingContent();
        m_saved_elements.PopBack();
    }
}

bool MutableTableRow::PostPositionAroundFloats(PaginationContext& context, ResultBox& result, bool may_restart) {
    const bool nothing = result.Has(ResultBox::NoContent);
    bool fits = nothing || PlaceRowAroundFloats(context) || m_push_down < 1;
    if (!fits) {
        const bool forced = (context.m_flags[AxisOf(context.m_flow_side)] & RowContextBits::kForceFirst) != 0;
        if (forced && m_push_down >= RoomBelowRowTop(context)) {
            m_push_down = 0;
        } else {
            // Not here: the row goes whole to the next area.
            DropSavedCells();
            m_deferred = true;
            m_needs_cell_setup = true;
            return false;
        }
    }
    if (nothing) m_push_down = 0;
    if (m_push_down >= 1) {
        m_extra_height = m_push_down;
        if (may_restart) {
            // The cells were laid out beside the floats: the table lays the
            // row out again at its new top.
            DropSavedCells();
            m_restart_request = true;
            m_needs_cell_setup = true;
            return false;
        }
    }
    m_x_offset = m_horizontal_offset;
    const BoxExtent e = result.BlockExtent();
    const IntVec2 size{SaturateToInt32(Int64{e.m_extent[eLeftDir]} + e.m_extent[eRightDir] + e.m_margin[eLeftDir] +
                                       e.m_margin[eRightDir]),
                       SaturateToInt32(Int64{e.m_extent[eUpDir]} + e.m_extent[eDownDir] + e.m_margin[eUpDir] +
                                       e.m_margin[eDownDir])};
    PostPositionSavedChildrenImpl(*this, eRightDir, context, result, size);
    return true;
}

}  // namespace kzr::Layout
