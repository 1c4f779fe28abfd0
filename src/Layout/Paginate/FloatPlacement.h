#pragma once
// The shape a floating box stands for in the float raster, as recorded
// elements: its outline polygon filled (and stroked one unit wide when the
// outline has no area), turned by the box's rotation about its centre; or,
// for a rectangular box that asks for it, its rectangle as a bounding-box
// marker. The float manager's placement members (FloatManager.h, section
// "float placement") are defined in FloatPlacement.cpp.
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include <vector>

#include "Layout/Model/SimplePolygon.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

class ContentBufferSink;

// What FloatingBoxShape reads of a floating box.
struct FloatShapeOutline {
    // The outline polygon in layout units; no points: the box is rectangular.
    PolygonPointView points;
    // Degrees; 0 = none.
    double rotation = 0.0;
    // A rectangular box is reported by its rectangle.
    bool report_box = false;
};

// Records the box's shape into `recorder` and returns the recorder's saved
// stream ({null, 0} when it recorded nothing); a rectangular box that does
// not ask to be reported returns `default_span` and records nothing.
ElementSpan FloatingBoxShape(const FloatShapeOutline& box, ElementSpan default_span, const LayoutRect& rect,
                             ContentBufferSink& recorder);

// A list of (x, y) positions back to unused: every entry (-1, 0), none used
// (what a retried or committed page does to the float manager's positions).
void ResetPositions(std::vector<IntVec2>& positions, UInt32& used) noexcept;

}  // namespace kzr::Layout
