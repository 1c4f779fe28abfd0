#pragma once
// Gradients of flow content as PDF shading patterns. The flow layout gives a
// gradient in its own units (1/40 point, y down) relative to an origin in
// PDF points; the pattern is a new indirect dictionary of the document.
#include "Common/Matrix2D.h"
#include "Layout/Style/GradientFill.h"
#include "PDF/PatternColor.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Kind 1 is axial from the start point along the direction; any other kind
// is radial about the start point, the direction's x the inner and its y
// the outer radius. With alpha_as_grey every stop gives its alpha as grey
// level (for a soft mask) instead of its colour. Stop offsets outside 0..1
// or out of order are clamped so that the function stays valid; a gradient
// without stops paints black. matrix maps the coordinates to the space the
// pattern is drawn in (a pattern ignores the transformations in force): it
// is written as the pattern's /Matrix unless it is the identity.
PatternColor MakeGradientPattern(SDF::SDFDoc& doc, double origin_x, double origin_y,
                                 const Layout::GradientFill& gradient, bool alpha_as_grey,
                                 const Common::Matrix2D& matrix = Common::Matrix2D());

// True when some stop is not fully opaque.
bool GradientHasAlpha(const Layout::GradientFill& gradient) noexcept;

}  // namespace kzr::PDF
