// Hashes of indirect objects. GetHash hashes the kind code 8 and the
// target's content, so two references hash equal when their targets have
// equal content; AddToHash, used inside containers, feeds only the object
// number, so a hash never follows references.
#include "SDF/HashState.h"
#include "SDF/Indirect.h"
#include "SDF/WalkGuard.h"

namespace kzr::SDF {

UInt32 Indirect::GetHash() const {
    HashState state;
    state.UpdateInt32(8);
    if (!IsFree()) {
        WalkGuard guard("GetHash");
        GetRefObj()->AddToHash(state);
    }
    return state.Digest();
}

void Indirect::AddToHash(HashState& state) const {
    state.Start();
    state.UpdateUInt32(m_obj_num);
}

}  // namespace kzr::SDF
