#pragma once
// Overlap repair of the upright layout once a page has been read: runs
// that a producer drew out of order or in several passes are put back into
// the line they overlap, and the first glyphs of a run that belong between
// the glyphs of the run before it move there. Nothing is repaired on a
// rotated page, on a page with scripts whose glyph order cannot be compared
// by position (right-to-left, Indic, combining marks, private use), or when
// two overlapping lines share a glyph at the same place (text drawn twice).
//
// Cost: the repair compares entries of the layout pairwise and the glyphs
// of overlapping runs pairwise; kMaxOverlapRepairSteps (TextLimits.h) ends
// it, with one warning, on a page that piles them up. What was repaired by
// then stays.
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"

namespace kzr::PDF {

class LayoutBuilder;

namespace overlap_repair {

// True when the entry is a TRun (zoned blocks included) or a TLine.
bool IsRunOrLine(const Block* entry) noexcept;
// The vertical overlap of a and b exceeds 0.7 of the smaller height.
bool VerticalOverlapMajor(const Rect& a, const Rect& b) noexcept;
// The horizontal overlap of a and b exceeds 0.2 of the larger height.
bool HorizontalOverlapByHeight(const Rect& a, const Rect& b) noexcept;
// Links run into line between two consecutive runs that it overlaps
// vertically and fits between (within a tenth of its height of their
// facing edges); never before the first or after the last run. True when
// the line took it (and owns it). The line's geometry is left as it was.
bool InsertRunIntoLine(TRun* run, TLine& line);

}  // namespace overlap_repair

// LayoutBuilder::RepairOverlaps with a step budget of its own (tests).
void RepairUprightOverlaps(LayoutBuilder& builder, UInt64 max_steps);

}  // namespace kzr::PDF
