#pragma once
// Numbers as the plain decimal text that forms, formatters and options show.
#include <string>

#include "Common/Types.h"

namespace kzr::Common {

// x in fixed notation with precision digits after the point (-1: as many as
// 15 significant digits allow), cut to 15 significant digits with rounding,
// trailing zeros and a bare separator removed: 1234, 0.3 for 0.1 + 0.2,
// 0.333333333333333 for 1/3. Never fails.
std::string DoubleToText(Int32 precision, double x);

}  // namespace kzr::Common
