#pragma once
// What the flow building asks of the text a LayoutBuilder holds before it
// places zones and tables: the main direction of the page's glyphs, whether
// a zone holds extracted text, and which recognised zone each run lies in
// (the LayoutBuilder members DominantDirection, ZoneHasText and
// AssignRunsToZones, declared with the builder).
//
// Nothing here reports an error; rectangles that are not numbers simply
// cover nothing.
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "PDF/Text/Block.h"
#include "PDF/Text/GlyphContext.h"

namespace kzr::PDF {

// Which recognised zone each run went to, both ways; owned by the caller.
// Keys are addresses, so the maps hold only while the zones and runs live.
struct ZoneAssignment {
    // Runs of a zone in the order they were assigned.
    std::map<const Figure*, std::vector<TRun*>> m_zone_runs;
    std::map<const TRun*, const Figure*> m_run_zone;
};

// At most 4 units wide or at most 4 units high.
bool IsTinyZone(const Figure& zone) noexcept;

// The zone's rectangle covers more than 80 % of the width and more than
// 80 % of the height of the block's bounding rectangle.
bool BlockMostlyInside(const Block& block, const Figure& zone) noexcept;

// Records the run under the zone of the list that it lies mostly inside
// with the largest common area (the earliest such zone on a tie); nothing
// when no zone qualifies. A run assigned before moves to the new zone in
// the run map and is listed under both zones.
void AssignRunToZone(TRun& run, const std::list<std::shared_ptr<Figure>>& zones, ZoneAssignment& maps);

}  // namespace kzr::PDF
