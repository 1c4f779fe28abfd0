#pragma once
// Numbers as the plain decimal text that forms, formatters and options show.
#include <string>

#include "Common/Types.h"

namespace kzr::Common {

// x in fixed notation with precision digits after the point (any negative
// precision: max(0, 15 - floor(log10 |x|)), 0 for x = 0), cut to 15
// significant digits with rounding half up on the digit text, trailing zeros
// and a bare point removed: 1234, 0.3 for 0.1 + 0.2, 0.333333333333333 for
// 1/3, 1E+16 - 1 as 10000000000000000. Negative zero keeps its sign ("-0").
// NaN gives "nan", infinities "inf" and "-inf". The text never depends on
// the C locale, and a precision above 1100 writes what 1100 writes (no
// double has more fraction digits), so 1e308 stays under 1500 bytes. Never
// fails.
std::string DoubleToText(Int32 precision, double x);

}  // namespace kzr::Common
