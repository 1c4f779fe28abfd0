#pragma once
// Named limits of the drawing object.
#include "Common/Types.h"

namespace kzr { namespace PDF {

// Largest drawing buffer (4 bytes a pixel) whose pages are packed into an
// output buffer of their own, so that the drawing buffer is left filled
// with the background for the next page: both are kept between pages.
// Larger pages are packed over their own pixels, as a single page is.
constexpr UInt64 kMaxKeptOutputBytes = UInt64(64) << 20;

}}  // namespace kzr::PDF
