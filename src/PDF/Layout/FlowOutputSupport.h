#pragma once
// Small placement and state helpers of the flow output, shared with the
// placing of converted pictures.
#include "Common/Matrix2D.h"
#include "Common/Types.h"

namespace kzr::PDF {

class GState;

// The image placed at p0 with the scale (sx, sy), then its own transform m
// acting about p1: m is applied with p1 as its origin. No division by the
// scale, so a zero scale gives a flat matrix, never a NaN.
Common::Matrix2D PlaceImageMatrix(double p0x, double p0y, double sx, double sy, double p1x, double p1y,
                                  const Common::Matrix2D& m) noexcept;

// The graphics state's blend mode for a layout blend kind (2 multiply,
// 3 screen, 4 overlay, 5 darken, 6 lighten, 7 colour dodge, 8 colour burn,
// 9 hard light); -1 for any other kind.
int LayoutBlendMode(Int32 kind) noexcept;
// Sets the state's blend mode for the kind; any other kind leaves it as it is.
void SetLayoutBlendMode(GState& gs, Int32 kind);

}  // namespace kzr::PDF
