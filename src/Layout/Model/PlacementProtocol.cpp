#include "Layout/Model/PlacementProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {


bool CanPostPositionAlignment(Int32 alignment) {
    switch (alignment) {
    case eSeriesPlacementStart:
    case eSeriesPlacementCentered:
    case eSeriesPlacementBaseline:
    case eSeriesPlacementEnd:
    case eSeriesPlacementNone: return true;
    case eSeriesPlacementNextTo: return false;
    default: KZR_LAYOUT_ASSERT_FAIL("m_align[d] == eSeriesPlacementNextTo");
    }
}

bool NodeMayPlaceChildren(const PaginationContext& context) noexcept {
    if (context.m_depth < 0 || UInt32(context.m_depth) > Limits::kMaxNesting) return false;
    return (context.m_flags[0] & ePlacementAborted) == 0;
}

ResultBox& PlaceOrSkip(iMutableElement& element, PaginationContext& context, ResultBox& result) {
    if (!CanSkipInContext(element, context)) return element.PlaceContent(context, result);
    result.m_placed = &element;
    result.m_next = element.NextElement();
    result.m_flags = ZeroSizeContent;
    return result;
}

}  // namespace kzr::Layout
