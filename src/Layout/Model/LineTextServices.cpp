#include "Layout/Model/LineTextServices.h"

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

Int32 AvailableLineExtent(const PaginationContext& context) {
    const UInt8 d = context.m_cross_side & 3;
    const UInt8 o = (d + 2) & 3;
    const BoxExtent& area = context.m_available;
    const Int64 extent = Int64(area.m_extent[d]) + area.m_extent[o] - area.m_margin[d] - area.m_margin[o];
    return SaturateToInt32(extent);
}

}  // namespace kzr::Layout
