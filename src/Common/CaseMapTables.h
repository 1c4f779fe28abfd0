#pragma once
// The generated simple case maps behind UpperCaseCodePoint and
// LowerCaseCodePoint (see gen/CaseMapGen.py). Internal to Common.
#include "Common/Types.h"

namespace kzr::CaseMaps {

inline constexpr UInt32 kBlockShift = 7;
inline constexpr UInt32 kBlockMask = (1u << kBlockShift) - 1;

// Two-stage table: stage1[cp >> kBlockShift] names a block of deltas; the
// mapping of cp is cp + deltas[block * block size + (cp & kBlockMask)].
// Code points at or above stage1_size << kBlockShift have no mapping.
struct CaseMapTable {
    const UInt16* stage1;
    UInt32 stage1_size;
    const Int32* deltas;
};

extern const CaseMapTable kUpper;
extern const CaseMapTable kLower;

}  // namespace kzr::CaseMaps
