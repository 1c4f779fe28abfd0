#include "Layout/Model/PlacementProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElementGroup.h"

namespace kzr::Layout {

Int32 CollapseMargins(Int32 a, Int32 b) noexcept {
    const Int64 sum = Int64(a) + b;
    return SaturateToInt32(std::min<Int64>(sum, std::max(a, b)));
}

Int32 RoundToLayoutUnits(double value) noexcept {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<Int32>(std::nearbyint(value));
}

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

}  // namespace kzr::Layout
