#pragma once
// Placing zoned blocks on the page once its content has been read (the
// LayoutBuilder members PlaceZonedBlock and AddZonedBlock, declared with
// the builder and defined in ZonedBlockPlacement.cpp): a zone first lays
// out the runs parked in it into its own layouts, then goes into a line
// whose text it overlaps (a small inline figure or formula; within the
// line's extent it goes between the runs around its left edge) or stands as
// a block of its own in the layout of the page's dominant direction. Also the
// page layouts' shared ownership and the corner order of a rotated zone.
//
// Cost: trying a zone against the lines of the page is linear in the page's
// blocks; over all zones of a page the builder takes at most kMaxZoneSteps
// such steps (TextLimits.h), after which zones stand as blocks of their own
// (one warning). Nothing else is reported.
#include <memory>

#include "PDF/Rect.h"
#include "PDF/Text/Block.h"

namespace kzr::PDF {

// Destroys every block of the layout and the layout; null does nothing.
void FreeTextLayout(TextLayout* layout) noexcept;

// A shared pointer owning layout, freed by FreeTextLayout. When the shared
// pointer cannot be made, the layout is freed and the failure propagates.
std::shared_ptr<TextLayout> MakeSharedTextLayout(TextLayout* layout);

// Rewrites rect's corners from its minima and maxima for k = (a - b)
// reduced to 0..3: k 0 keeps x1 <= x2 and y1 <= y2; k 1 swaps x (x1 the
// larger); k 2 swaps both; k 3 swaps y.
void OrientForRotation(Rect& rect, int a, int b) noexcept;

// The direction (quarter turns 0 to 3) of a layout's orientation code:
// codes 0, 10, 20 and 30; every other code counts as 0.
int LayoutDirection(Int8 orientation) noexcept;

}  // namespace kzr::PDF
