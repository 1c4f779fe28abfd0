#include "PDF/NavSupport.h"

#include "SDF/Indirect.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

const SDF::Obj* ObjIdentity(const SDF::Obj* obj) {
    if (!obj || obj->IsIndirect()) return obj;
    // A direct object inside an indirect one has that owner too: only the
    // owner's own value stands for it.
    const SDF::Indirect* owner = obj->GetIndirect();
    if (owner && owner->Resolve(false) == obj) return owner;
    return obj;
}

}  // namespace kzr::PDF
