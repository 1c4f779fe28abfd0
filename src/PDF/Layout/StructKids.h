#pragma once
// Marked-content ids written as kids of a structure element.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Adds the ids as numbers to the element's "K" array, which slot caches for
// the caller. With an empty slot the array is looked up (made when "K" is
// none; an old single kid that is no array stays, first in it), kept in the
// slot, and the id goes to its front; with the array in the slot the id is
// appended. So [5] with 7 and 8 added becomes [7 5 8].
void AddStructKids(SDF::Obj& element, SDF::Obj*& slot, const UInt32* ids, UInt32 count);

}  // namespace kzr::PDF
