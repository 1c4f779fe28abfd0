#pragma once
// Named limits of the XPS model.

namespace kzr::xps {

// Largest magnitude written for a number in markup. Readers that parse
// numbers as single-precision floats take anything larger as infinite and
// blank the page; infinities themselves are written as this value.
inline constexpr double kMarkupNumberLimit = 1e+38;

// Beyond this magnitude rounding to five decimal places changes nothing but
// could overflow the scaled intermediate value.
inline constexpr double kRoundingRange = 1e+15;

// Fresh part names: how many numbers are tried past the running count before
// naming gives up (each skip means a name already given in this context).
inline constexpr unsigned kMaxPartNameProbes = 1u << 20;

}  // namespace kzr::xps
