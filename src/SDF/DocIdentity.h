#pragma once
// The identity of a document while it lives: 16 bytes of a random version-4
// UUID, made on the first request and answered unchanged after that. Two
// documents never share one, even when the second takes the address of a
// freed first, which is why caches keyed by document compare identities
// rather than pointers.
#include <array>

#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

using DocIdentity = std::array<UInt8, 16>;

// Safe against concurrent first requests (the document's load mutex).
DocIdentity GetDocIdentity(SDFDoc& doc);

}  // namespace kzr::SDF
