#pragma once
// The steps containers share around their children: the fit check of the
// container's own box before anything is placed, the room it leaves, and
// the decision on which axes a box resizes once its children are placed.
// The per-child step and the second pass are in Model/PlacementProtocol.h.
#include "Common/Types.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class LineBuilder;
class iMutableElement;
class iPostSizer;
class PaginationContext;

// Fit-check modes: the low byte checks to the right, the high byte
// downward; the placement loops check both.
constexpr UInt32 kFitRight = 0x1;
constexpr UInt32 kFitDown = 0x100;
constexpr UInt32 kFitBothAxes = kFitRight | kFitDown;

// Per axis, the room a box of `shape` leaves in the context: both
// available extents, less the margins collapsed with the pending ones, less
// |the shape's two sides|. Computed in 64 bits, saturated.
IntVec2 AvailableSizeAfterPadding(const PaginationContext& context, const BoxExtent& shape);

// Sets the box block's shape and checks that it fits. A shortfall below 1 %
// of the shape plus margins, or on an axis whose word has 0x1 or
// eForceFirst, is tolerated (PlacedOversize). Otherwise the box reports
// CouldNotPlace with the shortfall, names `element` as placed and next, and
// the answer is false. Containers without a shape of their own pass an
// empty one and always fit.
bool CheckFit(iMutableElement& element, const BoxExtent& shape, PaginationContext& context, UInt32 mode,
              ResultBox& box);

// Whether a box with sizing mode `scalability` resizes on the axis whose
// flag word is `axis_flags`: modes above 4, except 5, 7 and 9 when the axis
// is positioned later.
bool BoxNeedsPostResize(UInt8 scalability, UInt32 axis_flags);

// Runs the sizer's PostResizeNode for eRightDir, then eDownDir, on the axes
// that need it (by `scalability`, horizontal then vertical).
void PostResizeBox(iPostSizer& sizer, const UInt8 scalability[2], PaginationContext& context, ResultBox& box);


// Before a float anchored in a line is placed: a float that a retry of the
// page will place again stops the line there (end reason StopHere, nothing
// left to place on it); in layout mode 1, a float followed by content that
// can no longer stay on a line already holding something ends the line
// before it (end reason Ordinary; the float starts the next line). Returns
// whether the line ends; anything but a working floating box never ends it.
bool CheckLineEndBeforeElement(LineBuilder& line, PaginationContext& context, iMutableElement& element,
                               ResultBox& result);

}  // namespace kzr::Layout
