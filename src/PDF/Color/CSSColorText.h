#pragma once
// A colour written as CSS text for rich-text appearances.
#include <string>

#include "Common/ColorComponents.h"

namespace kzr::PDF {

// "rgb(r,g,b)" of the colour taken as DeviceGray (1 component), DeviceCMYK
// (4) or DeviceRGB (any other count), each RGB component times 255 truncated
// towards zero. Components outside 0 to 1 (and NaN, taken as 0) are clamped
// after the conversion, so the numbers stay within 0 to 255.
std::string ColorToCSSString(const Common::ColorComponents& color, int num_components);

class ColorSpace;
// "#RRGGBB" (upper-case hexadecimal) of the colour converted to RGB through
// its space, each component times 255 truncated and clamped to 0 to 255.
std::string ColorToHexString(const Common::ColorComponents& color, const ColorSpace& space);

}  // namespace kzr::PDF
