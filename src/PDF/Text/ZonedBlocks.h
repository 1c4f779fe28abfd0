#pragma once
// Zoned blocks made from zone records once a page has been read: the text
// lying mostly inside a zone leaves the page layouts, to be laid out in the
// zone (headers, footers, footnotes and page numbers that keep their text)
// or to be dropped; and, once the flows exist, the anchors that record
// where an inline zone sits among the runs of its line. The zoned block's
// construction, join cost and insertion at a line's start are the members
// declared in Block.h and defined in ZonedBlocks.cpp.
//
// Cost: collecting the text is zones times the blocks and lines of the
// page; one call takes at most kMaxZoneSteps such steps (TextLimits.h).
// Past them the zones left still get their zoned blocks but take no text,
// with one warning. Nothing else is reported.
#include <list>
#include <memory>

#include "Common/Types.h"
#include "PDF/Text/Block.h"

namespace kzr::PDF {

class LayoutBuilder;
struct Figure;

// The zone kinds that may keep the text lying in them: header, footer,
// footnote and page number.
bool ZoneKindKeepsText(Int32 kind) noexcept;

// Appends to out one zoned block per zone record, in order, and takes the
// page text mostly inside each zone out of the builder's page layouts:
// into the zone's own layouts when discard_zone_text is clear and the zone
// keeps text, destroyed otherwise. A paragraph loses the lines inside the
// zone and is split where a line in its middle left; a layout left empty
// leaves the builder. Zoned blocks and tables in the layouts stay.
void BuildZonedBlocks(LayoutBuilder& builder, const std::list<std::shared_ptr<Figure>>& zones,
                      std::list<BlockPtr>& out, bool discard_zone_text);

// Destroys the page text mostly inside any of the zones, as
// BuildZonedBlocks with discard_zone_text set does; no zone is kept.
void RemoveTextInZones(LayoutBuilder& builder, const std::list<std::shared_ptr<Figure>>& zones);

// Fills the anchors of the zoned blocks standing in the line: the gaps to
// the runs beside them and their height over the line's text baseline.
// Stops when *cancel becomes non-zero (cancel may be null).
void RecordZoneAnchors(TLine& line, const UInt8* cancel);

}  // namespace kzr::PDF
