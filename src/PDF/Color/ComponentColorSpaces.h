#pragma once
// Colour spaces chosen for raw colour arrays (annotation /C and /IC, widget
// /MK colours) and colour spaces carried between documents.
#include "PDF/Color/ColorSpace.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The shared device space for a colour array of count components: 1 gray,
// 3 RGB, every other count CMYK. A borrowed handle on the standard set; no
// object is made.
ColorSpace DeviceColorSpaceForComponents(int count);

// cs as usable in target: a space whose object belongs to another document
// is rebuilt on a deep copy of that object in target; a space of target
// itself, a built-in one or an empty handle is returned as it is.
ColorSpace ImportColorSpace(const ColorSpace& cs, SDF::SDFDoc& target);

}  // namespace kzr::PDF
