#pragma once
// Constant data behind GetMirroredCodePoint, written by gen/BidiMirroringGen.py
// into BidiMirroringTables.cpp.
#include "Common/Types.h"

namespace kzr::BidiMirroringTables {

struct MirrorPair {
    UInt16 from;
    UInt16 to;
};

extern const MirrorPair kPairs[];  // ascending by from; symmetric
extern const UInt32 kPairCount;

}  // namespace kzr::BidiMirroringTables
