// Hashes of indirect objects: GetHash starts an xxHash32 state with the seed
// 0x0B3F21C0, feeds the 32-bit integer 8 (little-endian) and, unless the
// entry is free, lets the target add itself; AddToHash starts the state when
// needed and feeds the object number (little-endian), so hashing never
// follows references.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements object hashes replaces the whole file.
#include "Common/Exception.h"
#include "SDF/Indirect.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

UInt32 Indirect::GetHash() const { NotBuiltYet("GetHash"); }
void Indirect::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }

}  // namespace kzr::SDF
