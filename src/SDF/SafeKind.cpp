#include "SDF/SafeKind.h"

#include "SDF/Obj.h"

namespace kzr::SDF {

namespace {

// A reference whose entry is free has nothing to load.
bool IsSafeKindLive(const Obj* obj) { return obj && !(obj->IsIndirect() && obj->IsFree()); }

}  // namespace

bool SafeIsName(const Obj* obj) { return IsSafeKindLive(obj) && obj->IsName(); }
bool SafeIsString(const Obj* obj) { return IsSafeKindLive(obj) && obj->IsString(); }
bool IsLiveDict(const Obj* obj) { return IsSafeKindLive(obj) && obj->IsDict(); }
bool IsLiveStream(const Obj* obj) { return IsSafeKindLive(obj) && obj->IsStream(); }

}  // namespace kzr::SDF
