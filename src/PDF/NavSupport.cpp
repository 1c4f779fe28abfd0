#include "PDF/NavSupport.h"

#include "SDF/StructTree.h"

namespace kzr::PDF {

// The structure walks already define this identity; one definition serves both.
const SDF::Obj* ObjIdentity(const SDF::Obj* obj) { return SDF::StructIdentity(obj); }

}  // namespace kzr::PDF
