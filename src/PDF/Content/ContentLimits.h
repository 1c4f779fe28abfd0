#pragma once
// Named limits of the content layer.
#include "Common/Types.h"

namespace kzr::PDF {

// Deepest q nesting the element builder keeps states for. Producers rarely
// pass a few dozen levels; a stream of unmatched q operators would otherwise
// allocate one graphics state per operator. A q beyond the limit still
// yields its group element but saves no state, and its Q restores none, so
// q/Q pairs stay balanced for the builder's users.
constexpr Int32 kMaxGStateDepth = 1024;

}  // namespace kzr::PDF

namespace kzr::PDF {

// Most decoded content bytes a form made from a page gathers. The page's
// streams are copied into one buffer; a few small compressed streams could
// otherwise expand into gigabytes of memory.
constexpr UInt64 kMaxPageFormContentBytes = UInt64{256} << 20;

}  // namespace kzr::PDF
