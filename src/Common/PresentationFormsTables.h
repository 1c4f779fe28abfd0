#pragma once
// Constant data behind PresentationForms.h, written by
// gen/PresentationFormsGen.py into PresentationFormsTables.cpp.
#include "Common/Types.h"

namespace kzr::PresentationFormsTables {

// A decomposition: kPool[offset .. offset + length); part is the flag bit that
// selects it (kDecomposeLigatures or kDecomposePositionalForms).
struct Entry {
    UInt16 offset;
    UInt8 length;
    UInt8 part;
};

// A ligature sequence and the lowest ligature unit that decomposes to it.
struct ComposeEntry {
    UInt16 offset;
    UInt16 length;
    UInt16 unit;
};

// The dense index spans the presentation-form blocks; kDense[u - kDenseFirst].
inline constexpr UInt32 kDenseFirst = 0xFB00;
inline constexpr UInt32 kDenseLast = 0xFEFC;

extern const UInt16 kPool[];
extern const Entry kDense[];
extern const UInt16 kOutlierUnits[];  // mapped units below kDenseFirst, ascending
extern const Entry kOutliers[];
extern const UInt32 kOutlierCount;
extern const ComposeEntry kCompose[];  // ordered by length, then by units
extern const UInt32 kComposeCount;

}  // namespace kzr::PresentationFormsTables
