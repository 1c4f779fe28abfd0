// Hashes of objects.
//
// Placeholder: every operation here reports that it is not built yet. The
// module that implements this subject replaces the whole file.
#include "Common/Exception.h"
#include "SDF/Null.h"
#include "SDF/Bool.h"
#include "SDF/Number.h"
#include "SDF/Name.h"
#include "SDF/Str.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"

namespace kzr::SDF {
namespace {
[[noreturn]] void NotBuiltYet(const char* operation) {
    KZR_FAIL("%s: not built yet", operation);
}
}  // namespace

UInt32 Obj::GetHash() const { NotBuiltYet("GetHash"); }
UInt32 Obj::GetShallowHash() const { NotBuiltYet("GetShallowHash"); }
void Obj::AddShallowToHash(HashState& state) const { AddToHash(state); }
void Null::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void Bool::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void Number::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void Name::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void Str::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void Array::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void Dict::AddToHash(HashState&) const { NotBuiltYet("AddToHash"); }
void Array::AddShallowToHash(HashState&) const { NotBuiltYet("AddShallowToHash"); }
void Dict::AddShallowToHash(HashState&) const { NotBuiltYet("AddShallowToHash"); }

}  // namespace kzr::SDF
