#pragma once
// Fitting a box's content to the box and turning the box about its pivot:
// after a box is laid out, the scale that makes its content fill (or only
// shrink into) the inner area, and the box's own transformation taken about
// the point its origin codes name. Lengths are layout units, y downward.
#include <functional>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

class iTransformation;

// What the computation reads of a box. Extents are distances from the box
// origin to its edges (left, up, right, down).
struct BoxTransformInput {
    PaddingX4 m_extents;
    UInt8 m_width_mode = 1;   // the horizontal scalability code
    UInt8 m_height_mode = 1;
    UInt8 m_horizontal_alignment = 0;  // the overflow alignment used to split a size
    UInt8 m_vertical_alignment = 0;
    PaddingX4 m_paddings;
    const iTransformation* m_transformation = nullptr;
};

// The content's measured box.
struct ContentBounds {
    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
};

struct BoxTransformResult {
    bool m_has_final_matrix = false;
    Common::Matrix2D m_final_matrix;
    bool m_has_content_transform = false;
    Common::Matrix2D m_content_transform;
    bool m_has_value_pair = false;
    double m_value = 0.0;
    Int32 m_int_value = 0;
    double m_sx = 1.0;
    double m_sy = 1.0;
    bool m_x_fitted = false;
    bool m_y_fitted = false;
    bool m_measured = false;
    // The box's extents, grown to the turned outline when the transformation
    // asks for it.
    PaddingX4 m_extents;
};

// `measure` is called at most once, only when the content's box is needed.
BoxTransformResult UpdateContentTransform(const BoxTransformInput& box, const std::function<ContentBounds()>& measure);

// The inner area the content is fitted into, for a box of `width` x
// `height` (exchanged when the transformation turns the box on its side).
PaddingX4 GetInnerArea(const BoxTransformInput& box, Int32 width, Int32 height);

// The extents of the box's four corners mapped by `matrix`.
PaddingX4 GrowExtentsByMatrix(const PaddingX4& extents, const Common::Matrix2D& matrix);

}  // namespace kzr::Layout
