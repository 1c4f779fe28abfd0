#pragma once
// The stages of a page's analysis after its content has been read: the
// recognised tables are filled with the text parked in their cells and
// finished, image regions become zones when asked, and the builder's layouts
// become the page's chain of flows (LayoutBuilder::MakeFlowChain). GetFlows
// (TextExtractorImpl.h) runs them.
#include <memory>

#include "Common/Types.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

class LayoutBuilder;
class Page;
class TextExtractorImpl;

// Lays the runs parked in each cell of the holder's table out into the
// cell's own layouts, regroups them, sets the cells' and the table's
// average sizes, trims the table to its text and appends it to the page
// layout of the direction with the most glyphs in its cells (the smaller
// direction on a tie). False when *cancel became non-zero after a cell:
// the table is destroyed. The holder is empty afterwards either way.
bool FinishTable(LayoutBuilder& builder, std::unique_ptr<Table, BlockDeleter>& holder, const UInt8* cancel);

// Without recognised zones: the page's image regions (merged), leaving out
// tiny ones and, as the extractor's zone options say, page-sized ones and
// those holding text, become zoned blocks of their own in the builder's
// layouts; with the option, the text under them goes first. Each text test
// walks the page's runs; past max_steps runs walked the regions left are
// not made zones, with one warning.
void PlaceImageZones(TextExtractorImpl& extractor, const Page& page, int direction,
                     UInt64 max_steps = kMaxImageZoneTextSteps);

}  // namespace kzr::PDF
