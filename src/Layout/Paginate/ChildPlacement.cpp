/*
 * Measures a box's own margins and sides against the context's available extents, picks the axes
 * on which a box resizes after its children are placed, and decides whether a line ends before a
 * floating box. The fit check reports a failure through the result box, while the line check also
 * sets the line's end reason and current element, which tell its two kinds of ending apart.
 */
#include "Layout/Paginate/ChildPlacement.h"

#include <algorithm>
#include <cstdlib>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableFloatingBox.h"
#include "Layout/Model/iPostSizer.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"

namespace kzr::Layout {

IntVec2 AvailableSizeAfterPadding(const PaginationContext& context, const BoxExtent& shape) {
    const BoxExtent& a = context.m_available;
    Int64 room[2];
    for (UInt8 axis = 0; axis < 2; ++axis) {
        const UInt8 lo = axis;
        const UInt8 hi = axis + 2;
        // Indexes axis and axis + 2 are opposite sides, so each total spans both. It can go
        // negative, and CheckFit reads that as the shortfall.
        room[axis] = Int64{a.m_extent[lo]} + a.m_extent[hi] - CollapsedMargin(shape.m_margin[lo], a.m_margin[lo]) -
                     CollapsedMargin(shape.m_margin[hi], a.m_margin[hi]) -
                     std::llabs(Int64{shape.m_extent[lo]} + shape.m_extent[hi]);
    }
    return IntVec2{SaturateToInt32(room[0]), SaturateToInt32(room[1])};
}

bool CheckFit(iMutableElement& element, const BoxExtent& shape, PaginationContext& context, UInt32 mode,
              ResultBox& box) {
    if (box.m_content.IsValid()) box.SetBlockExtent(shape);
    const IntVec2 remaining = AvailableSizeAfterPadding(context, shape);
    const bool enabled[2] = {(mode & 0xFF) != 0, (mode & 0xFF00) != 0};
    IntVec2 shortfall;
    bool untolerated = false;
    for (UInt8 axis = 0; axis < 2; ++axis) {
        const Int64 extent = Int64{shape.m_extent[axis]} + shape.m_extent[axis + 2];
        // Widened before negating, since the saturated minimum has no positive counterpart in
        // Int32.
        const Int64 missing = -Int64{remaining[axis]};
        if (!enabled[axis] || extent <= 0 || missing <= 0) continue;
        // Negative margins could bring the sum to zero or below, so it is held at 1 for the
        // division. With an extent of 990 and margins of 5 and 5, a shortfall of 9 is 0.009 and
        // tolerated; 10 is exactly 0.01 and is not.
        const Int64 whole = std::max<Int64>(1, extent + shape.m_margin[axis] + shape.m_margin[axis + 2]);
        const bool forced = (context.m_flags[axis] & (PaginationContext::eForceFirst | 0x1)) != 0;
        if (forced || static_cast<double>(missing) / static_cast<double>(whole) < 0.01) {
            box.m_flags |= ResultBox::PlacedOversize;
        } else {
            shortfall[axis] = SaturateToInt32(missing);
            untolerated = true;
        }
    }
    if (!untolerated) return true;
    box.SetCannotPlace(shortfall);
    box.m_placed = &element;
    box.m_next = &element;
    return false;
}

bool BoxNeedsPostResize(UInt8 scalability, UInt32 axis_flags) {
    if (scalability < 5) return false;
    // With 0x10 set, mode 5 stays as it is while mode 6 still resizes.
    if ((scalability == 5 || scalability == 7 || scalability == 9) && (axis_flags & 0x10) != 0) return false;
    return true;
}

void PostResizeBox(iPostSizer& sizer, const UInt8 scalability[2], PaginationContext& context, ResultBox& box) {
    // Both answers are taken before either resize runs, so flags changed by the horizontal pass
    // cannot alter the vertical decision.
    const bool horizontal = BoxNeedsPostResize(scalability[0], context.m_flags[0]);
    const bool vertical = BoxNeedsPostResize(scalability[1], context.m_flags[1]);
    if (horizontal) sizer.PostResizeNode(eRightDir, context, box);
    if (vertical) sizer.PostResizeNode(eDownDir, context, box);
}

bool CheckLineEndBeforeElement(LineBuilder& line, PaginationContext& context, iMutableElement& element,
                               ResultBox& result) {
    // This test is what makes the downcast below valid, so it has to come first.
    if (element.GetTypeId() != MutableFloatingBox::kTypeId) return false;
    auto& box = static_cast<MutableFloatingBox&>(element);
    // A float the retry places again: the line stops here.
    if (box.FloatId() != 0xFFFFFFFFu && context.Core().Floats().IsRetryFloat(box.FloatId())) {
        line.SetEndReason(LineEndReason::StopHere);
        result.m_next = nullptr;
        line.SetCurrentElement(nullptr);
        return true;
    }
    // Without a document the mode counts as 0, which leaves only the retry rule above in force.
    const UInt32 layout_mode = context.Core().m_document ? context.Core().m_document->LayoutMode() : 0;
    // The line must already hold something: ending an empty one here would only hand the same
    // float on to the next line.
    if (layout_mode != 1 || result.m_next == nullptr || box.AnchorContent() != nullptr || line.InReorderingPass() ||
        line.ItemsPlaced() < 1 || box.NextElement() == nullptr || box.SpaceFillingMode() == 6)
        return false;
    if (box.NextContentFits(context, result)) return false;
    line.SetEndReason(LineEndReason::Ordinary);
    result.m_next = nullptr;
    line.SetCurrentElement(&element);
    return true;
}

}  // namespace kzr::Layout
