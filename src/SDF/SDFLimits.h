#pragma once
// Named limits of the COS object model.
#include "Common/Types.h"

namespace kzr::SDF {

// Deepest nesting of direct containers that a recursive walk over objects
// (visitors, Clone, the owner-link walk, the containment check of the
// containers) enters before it fails with "Exceeds maximum nesting level".
// The tokenizer stops files at 999 levels, so every parsed object passes; the
// bound keeps objects built in memory, and walks that follow references
// round a cycle, from exhausting the stack. Destruction is iterative and
// needs no bound.
constexpr UInt32 kMaxNestingDepth = 1000;

}  // namespace kzr::SDF
