// Layout statistics and the assignment of runs to recognised zones.
#include "PDF/Text/LayoutStats.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Text/LayoutBuilder.h"

namespace kzr::PDF {

namespace {

// Calls visit for every run of the layout: runs held directly, the runs
// of lines and the runs of the lines of paragraphs, in block order.
// Returns true as soon as visit does.
template <typename Visit>
bool VisitLayoutRuns(const TextLayout& layout, Visit&& visit) {
    // Blocks of other kinds, and null entries, match none of the casts and are passed over, so
    // runs held inside them are not visited. The layout is const but holds pointers, so visit may
    // still change the runs.
    for (Block* block : layout.m_blocks) {
        if (auto* para = dynamic_cast<TPara*>(block)) {
            for (TLine* line : para->m_lines)
                for (TRun* run : line->m_runs)
                    if (visit(*run)) return true;
        } else if (auto* line = dynamic_cast<TLine*>(block)) {
            for (TRun* run : line->m_runs)
                if (visit(*run)) return true;
        } else if (auto* run = dynamic_cast<TRun*>(block)) {
            if (visit(*run)) return true;
        }
    }
    return false;
}

}  // namespace

bool TRun::OverlapsZone(const Figure& zone, bool mode) const noexcept {
    // In this mode visible runs do not count; the order test on the next line then has no effect.
    if (mode && m_visible) return false;
    // A visible run counts only if its element index is greater than the zone's id: with id 7,
    // index 7 is refused and index 8 goes on to the rectangles.
    if (static_cast<UInt64>(zone.m_id) >= m_element_index && m_visible) return false;
    const Rect a = BoundingRect().m_rect;
    const Rect& z = zone.m_rect.m_rect;
    // Strict comparisons, so rectangles that merely touch do not overlap. The edges must be in
    // ascending order, which ZoneHasText ensures for its zone.
    return a.x1 < z.x2 && z.x1 < a.x2 && a.y1 < z.y2 && z.y1 < a.y2;
}

bool IsTinyZone(const Figure& zone) noexcept {
    const Rect& r = zone.m_rect.m_rect;
    return r.Width() <= 4.0 || r.Height() <= 4.0;
}

bool BlockMostlyInside(const Block& block, const Figure& zone) noexcept {
    const Rect a = block.BoundingRect().m_rect;
    Rect cut;
    if (!Rect::IntersectRect(cut, a, zone.m_rect.m_rect)) return false;
    // A block 100 by 10 needs a common part over 80 wide and over 8 high. A block without width or
    // height fails, as 0 is not greater than 0.
    return cut.Width() > 0.8 * a.Width() && cut.Height() > 0.8 * a.Height();
}

void AssignRunToZone(TRun& run, const std::list<std::shared_ptr<Figure>>& zones, ZoneAssignment& maps) {
    const Rect a = run.BoundingRect().m_rect;
    const Figure* best = nullptr;
    double best_area = 0.0;
    for (const std::shared_ptr<Figure>& zone : zones) {
        if (!zone || !BlockMostlyInside(run, *zone)) continue;
        Rect cut;
        // The result needs no check: BlockMostlyInside has just found that the two rectangles
        // intersect.
        Rect::IntersectRect(cut, a, zone->m_rect.m_rect);
        const double area = cut.Area();
        if (!best || area > best_area) {
            best = zone.get();
            best_area = area;
        }
    }
    if (!best) return;
    // Entries appear on first use, so a zone without runs has no key in the map.
    maps.m_zone_runs[best].push_back(&run);
    maps.m_run_zone[&run] = best;
}

int LayoutBuilder::DominantDirection() const noexcept {
    Int64 totals[4] = {0, 0, 0, 0};
    for (const std::shared_ptr<TextLayout>& layout : m_layouts) {
        if (!layout) continue;
        const Int8 code = layout->m_orientation;
        // Oblique text is left out rather than rounded to the nearest axis; code 5, for example,
        // adds to no total.
        if (code != 0 && code != 10 && code != 20 && code != 30) continue;
        Int64& total = totals[code / 10];
        VisitLayoutRuns(*layout, [&total](const TRun& run) {
            // Returning false keeps the walk going, so all runs of the layout are counted.
            total += run.m_glyph_count;
            return false;
        });
    }
    int winner = 0;
    for (int direction = 1; direction < 4; ++direction)
        if (totals[direction] > totals[winner]) winner = direction;
    return winner;
}

bool LayoutBuilder::ZoneHasText(const Figure& zone, bool mode) const noexcept {
    // A copy, so the caller's zone keeps its size.
    Figure shrunk = zone;
    Rect& r = shrunk.m_rect.m_rect;
    // The insets assume ascending edges; on reversed ones they would widen the zone. A zone 100 by
    // 200 shrinks by 10 on all four sides to 80 by 180.
    r.Normalize();
    const double dx = 0.1 * (r.x2 - r.x1);
    const double dy = 0.05 * (r.y2 - r.y1);
    r.x1 += dx;
    r.x2 -= dx;
    r.y1 += dy;
    r.y2 -= dy;
    for (const std::shared_ptr<TextLayout>& layout : m_layouts) {
        if (layout && VisitLayoutRuns(*layout, [&](const TRun& run) { return run.OverlapsZone(shrunk, mode); }))
            return true;
    }
    return false;
}

void LayoutBuilder::AssignRunsToZones(const std::list<std::shared_ptr<Figure>>& zones, ZoneAssignment& maps,
                                      UInt64 max_steps) const {
    // Each run is compared with every zone.
    const UInt64 per_run = std::max<UInt64>(1, zones.size());
    UInt64 left = max_steps;
    bool stopped = false;
    for (const std::shared_ptr<TextLayout>& layout : m_layouts) {
        if (!layout) continue;
        stopped = VisitLayoutRuns(*layout, [&](TRun& run) {
            // Tested before the subtraction because the unsigned count would wrap. With 3 zones
            // and 10 steps three runs are assigned and the fourth stops the walk with 1 step left.
            if (left < per_run) return true;
            left -= per_run;
            AssignRunToZone(run, zones, maps);
            return false;
        });
        // Without the break the next layout would overwrite stopped, and the warning could be
        // lost.
        if (stopped) break;
    }
    if (stopped) {
        KZR_WARN("steps <= kMaxZoneAssignSteps", "Runs left outside the %zu recognised zones after %llu steps",
                 zones.size(), static_cast<unsigned long long>(max_steps));
    }
}

}  // namespace kzr::PDF
