#pragma once
// Forward declarations of the Unicode text types, for headers that only pass
// them along.
#include "Common/Types.h"

namespace kzr {

// One UTF-16 code unit, in native byte order.
using Unicode = UInt16;

class UString;
class UStringImpl;
class UStringRef;

}  // namespace kzr
