#pragma once
// Kind tests that take any object pointer: null and a reference to a free
// object answer false instead of failing, so callers can test entries they
// have just looked up without a check of their own first.
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

bool SafeIsName(const Obj* obj);
bool SafeIsString(const Obj* obj);
// A dictionary (a stream's dictionary does not count) / a stream.
bool IsLiveDict(const Obj* obj);
bool IsLiveStream(const Obj* obj);

}  // namespace kzr::SDF
