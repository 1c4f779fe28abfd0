#pragma once
// Named limits of the drawing object.
#include "Common/Types.h"

namespace kzr { namespace PDF {

// Largest buffer a drawing keeps between pages (a page of 300 dpi on A3
// paper and a little more); after a larger page the buffer shrinks to the
// next page's size. The same bound holds for the pages that are packed into
// an output buffer of their own, so that the drawing buffer is left filled
// with the background for the next page; larger pages are packed over
// their own pixels, as a single page is.
constexpr UInt64 kMaxKeptBufferBytes = UInt64(64) << 20;

}}  // namespace kzr::PDF
