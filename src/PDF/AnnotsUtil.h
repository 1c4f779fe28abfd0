#pragma once
// Access to an annotation's appearance characteristics (/MK): the
// dictionary itself and its colour arrays.
#include "Common/ColorComponents.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF::Annots {

// The /MK dictionary; without create the entry as found (null when
// absent), with create a new empty dictionary in place of a missing or
// non-dictionary entry. Fails ("operation on invalid object") unless
// annot_dict is a dictionary.
SDF::Obj* GetMKDict(SDF::Obj* annot_dict, bool create);

// The colour array of /MK under key ("BC" or "BG"): its first four entries
// as numbers, the rest of the four components 0; (0, 0, 0, 0) without /MK
// or without an array there.
Common::ColorComponents GetMKColor(SDF::Obj* annot_dict, const char* key);

}  // namespace kzr::PDF::Annots
