#pragma once
// Presentation forms and ligatures, to their nominal letters and back.
//
// One constant table maps a UTF-16 unit that is a presentation form to the
// units it stands for (its Unicode decomposition, applied once, tag dropped).
// The table has two parts chosen by flag bits: ligatures (typographic and
// Arabic) and positional forms (contextual shapes of single Arabic letters
// and marks). Lookups allocate nothing; the sequences live in static storage
// for the whole run. Contextual shaping itself is not done here.
#include "Common/Types.h"
#include "Common/UStringRef.h"
#include "Common/UnicodeFwd.h"

namespace kzr {

inline constexpr UInt32 kDecomposeLigatures = 1;
inline constexpr UInt32 kDecomposePositionalForms = 2;

// Points *sequence at the units *unit stands for under flags and returns their
// number (at least 1). An unmapped unit gives itself: *sequence = unit, 1.
Int32 DecomposePresentationForm(const Unicode* unit, const Unicode** sequence, UInt32 flags);
// The same sequence as a view.
UStringRef DecomposePresentationForm(const Unicode* unit, UInt32 flags);

// result = the concatenated sequences of every unit of source. Text without a
// mapped unit shares the source's buffer. result and source may be one string.
void DecomposePresentationForms(UString& result, const UString& source, UInt32 flags);

// The lowest ligature unit whose sequence is exactly units[0 .. count), or 0.
// Only ligature sequences of 2 to 18 units compose; positional forms never do.
Unicode ComposeLigature(const Unicode* units, Int32 count);

// True when the last of count units is Hebrew or Arabic (U+0591 to U+06FF);
// false for count 0 or below.
bool EndsWithHebrewOrArabic(const Unicode* units, Int32 count);

}  // namespace kzr
