// The pagination context's helpers for tables and the rules of the table
// placement that need no table: room beside floats, alignment, signals.
#include "Layout/Tables/TablePlacementContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Layout/LayoutLimits.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

namespace {

// Sums of positions and extents are formed in 64 bits and brought back through here, so an
// oversized one stops at the Int32 limit instead of wrapping to the opposite sign.
Int32 Clamp(Int64 value) noexcept { return SaturateToInt32(value); }

// Only the low two bits of d choose the side. Left and up subtract, because x grows to the right
// and y grows downward.
void MoveAlong(PaginationContext& context, UInt8 d, Int64 amount) {
    switch (d & 3) {
        case eLeftDir: context.m_x = Clamp(Int64{context.m_x} - amount); break;
        case eUpDir: context.m_y = Clamp(Int64{context.m_y} - amount); break;
        case eRightDir: context.m_x = Clamp(Int64{context.m_x} + amount); break;
        default: context.m_y = Clamp(Int64{context.m_y} + amount); break;
    }
}

// Both vertical extents together, less both margins. FindSlotBesideFloats caps the shift it finds
// with this value.
Int32 AvailableHeightOf(const PaginationContext& context) noexcept {
    const BoxExtent& a = context.m_available;
    return Clamp(Int64{a.m_extent[eUpDir]} + a.m_extent[eDownDir] - a.m_margin[eUpDir] - a.m_margin[eDownDir]);
}

}  // namespace

// ---- context helpers -------------------------------------------------------------

IntVec2 PaginationContext::UpdateAxisOffsets(UInt8 d, const BoxExtent& box) {
    d &= 3;
    const UInt8 o = Opposite(d);
    // f runs from the current position to the box's reference point: the collapsed margin plus the
    // box's near extent, less the near extent already held. With a collapsed margin of 10, box
    // extents of 100 near and 20 far and nothing held, f is 110 and g, the whole advance, is 130.
    const Int64 f = Int64{CollapsedMargin(m_available.m_margin[o], box.m_margin[o])} + box.m_extent[o] -
                    m_available.m_extent[o];
    const Int64 g = f + box.m_extent[d];
    // f has to be computed before these writes, since it reads both near values. The near extent
    // is now used up, and the box's far margin becomes the one the next box collapses with.
    m_available.m_extent[o] = 0;
    m_available.m_margin[o] = box.m_margin[d];
    m_available.m_extent[d] = Clamp(Int64{m_available.m_extent[d]} - g);
    MoveAlong(*this, d, g);
    return IntVec2{Clamp(f), box.m_extent[d]};
}

// Tests the same advance as UpdateAxisOffsets without changing the context; offset is set even
// when the answer is false. The reserved end space counts only along the flow side. With 500
// available, a margin of 20 and a reserve of 30, 450 remain: f of 110 plus a far extent of 340
// just fits, 341 does not.
bool PaginationContext::FitsOnAxis(UInt8 d, const BoxExtent& box, Int32& offset) const {
    d &= 3;
    const UInt8 o = Opposite(d);
    const Int64 reserve = d == (m_flow_side & 3) ? m_core->m_reserved_end_space : 0;
    const Int64 f = Int64{CollapsedMargin(m_available.m_margin[o], box.m_margin[o])} + box.m_extent[o] -
                    m_available.m_extent[o];
    offset = Clamp(f);
    // A box without extent on this axis fits even when no room is left.
    if (Int64{box.m_extent[d]} + box.m_extent[o] == 0) return true;
    return Int64{m_available.m_extent[d]} - m_available.m_margin[d] - reserve >= f + box.m_extent[d];
}

// offset goes in and comes out relative to m_y: in, where to start looking; out, the nearest float
// edge at or below that point. It stays untouched when the answer is false.
bool PaginationContext::NextFloatEdge(Int32& offset) const {
    const FloatManager* floats = m_core->m_float_manager.get();
    if (floats == nullptr) return false;
    const Int64 y = Int64{m_y} + offset;
    // The list is kept sorted by the float manager, but a scan does not
    // depend on it.
    bool found = false;
    Int64 best = 0;
    for (Int32 edge : floats->ExtentList(1)) {
        if (edge < y) continue;
        if (!found || edge < best) best = edge;
        found = true;
    }
    if (!found) return false;
    // On the edge itself: one raster step past it.
    if (best == y) best = y + Int64(std::ceil(std::fabs(1.1 / FloatManager::kRasterScale)));
    offset = Clamp(best - m_y);
    return true;
}

bool PaginationContext::HasFloatsInArea() const {
    const FloatManager* floats = m_core->m_float_manager.get();
    return floats != nullptr && floats->IsTracking() &&
           (!floats->StoredFloats().empty() || !floats->FloatArea().Empty());
}

std::vector<LayoutRect> FreeIntervalsAt(PaginationContext& context, const LayoutRect& area) {
    FloatManager* floats = context.Core().m_float_manager.get();
    // An empty list stands for no float in the way, and callers then use the full width; an area
    // without width gets the same answer.
    if (floats == nullptr || !context.HasFloatsInArea() || area.width <= 0) return {};
    std::vector<LayoutRect> free = floats->FreeIntervals(area);
    // The query rebuilt a stale float area: now it can be asked whether a
    // float is there at all.
    if (!floats->HasFloatRasterIntersection(area)) return {};
    // Covered from side to side: one empty interval, so that the caller
    // sees floats without room.
    if (free.empty()) free.push_back(LayoutRect{area.x, area.y, 0, area.height});
    return free;
}


bool FindSlotBesideFloats(PaginationContext& rows, Int32 height, Int64 need, Int64 outer_left, Int32& x, Int32& width,
                          Int32& shift, SavedTablePositions& saved) {
    const Int32 available_w =
        Clamp(Int64{rows.m_available.m_extent[eLeftDir]} + rows.m_available.m_extent[eRightDir]);
    const Int32 available_h = AvailableHeightOf(rows);
    x = 0;
    // These are the results when no float interferes: the full width from the rows' start, without
    // a shift.
    width = available_w;
    shift = 0;
    Int64 s = 0;
    LayoutRect search{rows.m_x, rows.m_y, available_w, std::max(0, height)};
    std::vector<LayoutRect> free = FreeIntervalsAt(rows, search);
    if (free.empty()) return true;
    const auto first_wide = [need](const std::vector<LayoutRect>& list) -> const LayoutRect* {
        for (const LayoutRect& r : list)
            if (r.width >= need) return &r;
        return nullptr;
    };
    // Each round moves the search below one more float edge: the edges
    // are finite and every step goes down, and the rounds are capped.
    for (UInt32 round = 0; round < Limits::kMaxTableFloatRounds; ++round) {
        x = 0;
        width = available_w;
        if (const LayoutRect* r = first_wide(free)) {
            // Page coordinates become an offset from the rows' start, moved out by the left
            // padding: an interval at 3000 with rows at 1000 and a padding of 100 gives 1900. The
            // width stays that of the interval.
            x = Clamp(Int64{r->x} - rows.m_x - outer_left);
            width = r->width;
            shift = Clamp(std::min<Int64>(s, available_h));
            return true;
        }
        Int32 edge = Clamp(s);
        // An edge that does not lie below s would repeat the same search, so the loop ends there.
        if (!rows.NextFloatEdge(edge) || edge <= s) break;
        const LayoutRect band{rows.m_x, Clamp(Int64{rows.m_y} + s), available_w, Clamp(Int64{edge} - s)};
        const std::vector<LayoutRect> band_free = FreeIntervalsAt(rows, band);
        // The list belongs to the caller and may already hold entries, so its size is checked
        // apart from the round count.
        if (saved.size() < Limits::kMaxTableFloatRounds) {
            if (band_free.empty()) {
                saved.push_back(SavedTablePosition{0, available_w, Clamp(s), band.height});
            } else if (const LayoutRect* r = first_wide(band_free)) {
                saved.push_back(
                    SavedTablePosition{Clamp(Int64{r->x} - rows.m_x - outer_left), r->width, Clamp(s), band.height});
            }
        }
        s = edge;
        search.y = Clamp(Int64{rows.m_y} + s);
        free = FreeIntervalsAt(rows, search);
        // The floats have been passed. x and width still hold the full width set at the top of
        // this round.
        if (free.empty()) {
            shift = Clamp(std::min<Int64>(s, available_h));
            return true;
        }
    }
    // No slot was found: the shift uses up the available height, while x and width describe the
    // full width.
    shift = available_h;
    return false;
}

Int32 TableAlignmentOffset(UInt8 justification, bool right_to_left, Int32 interval_x, Int32 interval_width,
                           Int32 total_width, Int32 indent) {
    UInt8 a = justification;
    if (right_to_left) {
        // Right-to-left swaps start and end first, so the branches below serve both directions.
        // The values 4 and 5 end at the interval's start either way.
        if (a == 1) a = 3;
        else if (a == 3) a = 1;
        else if (a == 4) a = 5;
        else if (a == 5) a = 4;
    }
    // An interval at 1000 that is 5000 wide centres a table of 3000 at 2000. A table wider than
    // the interval starts to the left of it.
    if (a == 2) return Clamp(Int64{interval_x} + (Int64{interval_width} - total_width) / 2);
    // The indent counts here only for right-to-left tables, whose start is the right edge: an
    // interval from 0 to 5000, a table of 3000 and an indent of 200 give 1800.
    if (a == 3) return Clamp(Int64{interval_x} + interval_width - total_width - (right_to_left ? indent : 0));
    return interval_x;
}

std::string TableCellWidthsSignal(const Int32* widths, size_t count) {
    std::string out = "{{CellWidths:";
    // The comma follows the last width too, and a count of zero leaves just the prefix and the
    // closing braces.
    for (size_t i = 0; i < count; ++i) out += std::to_string(widths[i]) + ",";
    out += "}}";
    return out;
}

std::string TableRowCountSignal(UInt32 rows) { return "{{RowCount" + std::to_string(rows) + "}}"; }

}  // namespace kzr::Layout
