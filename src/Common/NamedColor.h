#pragma once
// Named CSS colours and packed colour values.
//
// A packed colour is 0xAARRGGBB: alpha in bits 24-31, red 16-23, green 8-15,
// blue 0-7. The lookup folds ASCII case and answers opaque black for any name
// it does not know (also "transparent", empty and padded names). Lookups may
// run on any number of threads; the only failures are allocation failures.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class KeyValueSerializerBase;

constexpr UInt32 kOpaqueBlack = 0xFF000000u;

// The packed colour of the name, or kOpaqueBlack when it names no colour.
UInt32 LookupNamedColor(StringRef name);

// Writes "Red", "Green", "Blue" and "Alpha" (each 0 to 255) in that order
// with the unsigned put, and returns what the last put returns.
KeyValueSerializerBase& SerializeColor(UInt32 color, KeyValueSerializerBase& serializer);

}  // namespace kzr
