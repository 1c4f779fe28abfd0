#include "Layout/Model/BoxTransform.h"

namespace kzr::Layout {

BoxTransformResult UpdateContentTransform(const BoxTransformInput& box, const std::function<ContentBounds()>& measure) {
    BoxTransformResult out;
    out.m_extents = box.m_extents;
    (void)measure;
    return out;
}

PaddingX4 GetInnerArea(const BoxTransformInput& box, Int32, Int32) { return box.m_extents; }

PaddingX4 GrowExtentsByMatrix(const PaddingX4& extents, const Common::Matrix2D&) { return extents; }

}  // namespace kzr::Layout
