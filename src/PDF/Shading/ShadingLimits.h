#pragma once
// Limits on what a shading object may claim. Mesh shadings add theirs here.
#include "Common/Types.h"

namespace kzr::PDF::Shd::ShadingLimits {

// Functions of one shading (/Function as an array): one per colour
// component, and no colour space has more than 32 components.
constexpr Int32 kMaxFunctions = 32;

// Parameter values a function receives from a function-based (two) or an
// axial or radial (one) shading; a function with more inputs reads zeros
// for the others.
constexpr Int32 kEvalInputs = 3;

// Entries of one colour ramp: a renderer samples a parameter range into at
// most this many colours, whatever length it asks for.
constexpr Int32 kMaxRampEntries = 1 << 16;

}  // namespace kzr::PDF::Shd::ShadingLimits
