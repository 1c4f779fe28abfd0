/*
 * Puts marked-content ids among an element's kids; a count of 0 leaves both the element and the
 * slot as they were.
 */
#include "PDF/Layout/StructKids.h"

#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/StructTree.h"

namespace kzr::PDF {

void AddStructKids(SDF::Obj& element, SDF::Obj*& slot, const UInt32* ids, UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) {
        if (!slot) {
            slot = SDF::MakeKidArray(element);
            slot->Insert(0, new SDF::Number(ids[i]));
        } else {
            slot->PushBack(new SDF::Number(ids[i]));
        }
    }
}

}  // namespace kzr::PDF
