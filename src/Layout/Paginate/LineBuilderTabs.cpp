// The line builder's tabs: finishing a deferred right, centre or decimal tab
// once what follows it is known. The stop and the space a tab takes are
// chosen by the tab-stop arithmetic (Style/LineTabStops.h); here the space is
// put on the line in front of the results kept behind the tab.
#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LineTextServices.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/LineTabStops.h"

namespace kzr::Layout {

namespace {

// The box the line opened for its next element waits under the range box; while the tab's segment goes
// into the range it is held apart, and then it waits there again.
class TabsOpenChildAside {
public:
    explicit TabsOpenChildAside(ResultBox& range) {
        if (!range.IsValid() || !range.Block().m_child.IsValid()) return;
        m_range = &range;
        m_open = range.Block().m_child;
        ContentBlock& child = range.Block().m_promise_stream->GetBlock(m_open);
        child.SetMaxTarget(ContentBlock::ePreBuffer);
        child.DetachFromParent();
        child.m_parent = ContentHandle();
    }
    ~TabsOpenChildAside() noexcept(false) {
        // Unwinding, the line is discarded with its boxes: nothing to wait for.
        if (m_range && m_range->IsValid() && std::uncaught_exceptions() == 0) m_range->Block().AttachDependent(m_open);
    }
    TabsOpenChildAside(const TabsOpenChildAside&) = delete;
    TabsOpenChildAside& operator=(const TabsOpenChildAside&) = delete;

private:
    ResultBox* m_range = nullptr;
    ContentHandle m_open;
};

}  // namespace

void LineBuilder::ResolveTabSegment(PaginationContext& context) {
    if (!TabPending()) return;
    const UInt8 id = context.m_cross_side & 3;
    // The kept results have not moved the pen: it stands where the tab began.
    const Int64 pen = TabPen(context);
    const Int64 available = TabRoom(context);
    PendingTabSpace tab;
    tab.alignment = m_tab.GetAlignment();
    const Int64 reach = Int64(m_tab.GetPosition()) - pen;
    tab.reserved = SaturateToInt32(tab.alignment == e_tab_center ? 2 * reach : reach);
    if (!m_tab_entries.empty())
        tab.following = SaturateToInt32(Int64(m_tab_extents.m_extent[id]) + m_tab_extents.m_extent[Opposite(id)]);
    // A centred segment may not run past the line's end; a decimal one is kept within it by the arithmetic.
    tab.remaining = SaturateToInt32(tab.alignment == e_tab_center ? available - tab.following : available);
    tab.before_separator = m_decimal_position >= 0 ? m_decimal_position : tab.following;
    const PaginationContextCore& core = context.Core();
    const iFlowDocument* document = core.m_document;
    const bool mode1 = document && document->LayoutMode() == 1;
    // A table cell of the kind that asks for it gives its right tab the cell's extra space.
    tab.cell_right = mode1 && core.m_tab_cell_right;
    tab.cell_extra = core.m_tab_cell_extra;
    // Beside a float, too, the centred text keeps to what is left of the range after it: taking the
    // whole room would run it past the range's end, over the float.
    const StringRef fill = m_tab.GetFillString();
    std::string leader(fill.data(), fill.size());
    // A stop the tab state deferred is finished there and recorded for a
    // replay of the line; a label's stop is the line's own.
    Int32 space = 0;
    Int32 back = 0;
    if (m_label_tab) {
        // The label's stop counts from a point m_label_value behind the line's start: a right label ends
        // where the line starts, a centred one centres there. It may reach back into the hanging room,
        // not past the paragraph's edge.
        const bool centre = tab.alignment == e_tab_center;
        const Int64 since_start = pen - (Int64(m_line_start) - m_paragraph_start);
        const Int64 reach = Int64(m_tab.GetPosition()) - (centre ? 2 : 1) * (Int64(m_label_value) + since_start);
        Int64 b = centre ? (reach - tab.following) / 2 : reach - tab.following;
        b = std::max<Int64>(b, -std::max<Int64>(0, pen));
        if (b >= 0) {
            space = SaturateToInt32(b);
        } else {
            back = SaturateToInt32(b);
        }
        m_label_tab = false;
    } else if (m_tab_state.Pending()) {
        const TabSpaceOrder order = FinishPendingTab(m_tab_state, tab, SaturateToInt32(Int64(m_items_placed) + m_elements_consumed));
        space = order.width;
        leader = order.leader;
    } else {
        space = FinishedTabSpace(tab);
    }

    // The next line, and results after this, go on without a deferred stop.
    m_tab = Tab();
    m_tab.SetAlignment(e_tab_left);
    m_tab.SetPosition(0);
    m_decimal_state = 0;
    m_decimal_position = -1;
    m_tab_extents = BoxExtent{};

    TabsOpenChildAside aside(m_range_box);
    const iTextStyle* tab_style = m_pending_tab_style;
    m_pending_tab_style = nullptr;
    if (space > 0) PlaceTabGap(context, space, leader, tab_style);
    if (back < 0) MoveTabPen(context, back, true);
    std::vector<TabSegmentEntry> kept = std::move(m_tab_entries);
    m_tab_entries.clear();
    for (TabSegmentEntry& entry : kept) {
        if (entry.m_element && entry.m_box) ProcessResultNoTabs(context, *entry.m_box, entry.m_element);
    }
}

void LineBuilder::PlaceTabGap(PaginationContext& context, Int32 width, const std::string& leader,
                              const iTextStyle* style) {
    const UInt8 id = context.m_cross_side & 3;
    if (FlexibleSpace* space = MakeTabSpace(*this, context, width, nullptr)) {
        AddCreatedElement(space);
        if (style) space->SetTextStyle(style);
        if (!leader.empty()) space->SetFillString(leader);
        ResultBox box(m_range_box);
        box.Block().SetHeaderInt(1);
        PlaceOrSkip(*space, context, box);
        const BoxExtent extent = box.IsValid() ? box.BlockExtent() : BoxExtent{};
        if (!box.NothingPlaced() && Int64(extent.m_extent[id]) + extent.m_extent[Opposite(id)] == width) {
            ProcessResultNoTabs(context, box, space);
            return;
        }
        box.DiscardContentBlock();
    }
    // Nothing to draw the space with: the pen alone moves over it.
    MoveTabPen(context, width, false);
}

namespace {
// How far the range's start lies ahead of the cursor (0 once something is placed).
Int64 TabsGapToRange(const PaginationContext& context) {
    const UInt8 id = context.m_cross_side & 3;
    return std::max<Int64>(0, -Int64(context.m_available.m_extent[Opposite(id)]));
}
}  // namespace

Int32 LineBuilder::TabPen(const PaginationContext& context) const {
    const UInt8 id = context.m_cross_side & 3;
    const Int64 cursor = (id & 1) ? context.m_y : context.m_x;
    const Int64 moved = (id & 2) ? cursor - m_paragraph_start : Int64(m_paragraph_start) - cursor;
    return SaturateToInt32(moved + TabsGapToRange(context));
}

Int32 LineBuilder::TabRoom(const PaginationContext& context) const {
    const UInt8 id = context.m_cross_side & 3;
    return SaturateToInt32(Int64(context.m_available.m_extent[id]) - TabsGapToRange(context));
}

void LineBuilder::MoveTabPen(PaginationContext& context, Int32 width, bool from_range_start) {
    // From the range's start the pen first goes there, as a placed item takes it.
    const UInt8 id = context.m_cross_side & 3;
    const Int64 total = (from_range_start ? TabsGapToRange(context) : 0) + width;
    const Int32 sign = (id & 2) ? 1 : -1;
    Int32& cursor = (id & 1) ? context.m_y : context.m_x;
    cursor = SaturateToInt32(Int64(cursor) + total * sign);
    context.m_available.m_extent[id] = SaturateToInt32(Int64(context.m_available.m_extent[id]) - total);
    if (from_range_start) context.m_available.m_extent[Opposite(id)] = 0;
    const Int32 step = SaturateToInt32(total * sign);
    if (m_range_box.IsValid()) {
        if (id & 1) {
            m_range_box.Block().MoveTo(0, step);
        } else {
            m_range_box.Block().MoveTo(step, 0);
        }
    }
    m_range_advance = SaturateToInt32(Int64(m_range_advance) + total);
}

void LineBuilder::ResetLabelStop(PaginationContext& context) {
    m_label_tab = false;
    m_label_value = 0;
    // Every pass over the first line, and the first line laid again on a later page, places its label
    // anew.
    if (m_line_count == 0) m_label_stop = false;
    // A reordered line's pieces come in visual order: its label is not held behind a stop.
    if (m_reordering_pass) return;
    const bool first = !m_label_stop;
    const Int32 value = LabelStopAtReset(context, 0);
    if (!first || !m_label_stop || value <= 0 || !TabPending()) return;
    m_label_tab = true;
    m_label_value = value;
}

void LineBuilder::ResetLineTabs(PaginationContext& context) {
    (void)context;
    // The justification and reordering passes lay the same line again: its
    // tabs take the widths the first pass gave them, so the room spread over
    // the line's gaps is not taken back by a tab that reaches its stop sooner.
    const bool replay = (m_justification_pass || m_reordering_pass) && !m_tab_state.recorded.empty();
    m_tab_state.ResetLine();
    m_tab_state.replay = replay;
    m_tab_state.replay_next = 0;
    if (!replay) m_tab_state.recorded.clear();
    m_tab_from_label = false;
    m_tab_style = nullptr;
    m_pending_tab_style = nullptr;
}

}  // namespace kzr::Layout
