#pragma once
// Annotation and field flags as lists of words (the XFDF "flags" attribute)
// and the flag comparisons of the annotation merge.
//
// The word lists come from files: they may be empty, repeat words, hold
// unknown words or be very long. Parsing walks the text once and allocates
// nothing per word; only SplitText builds the chunks it returns.
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The chunks of text between delimiters, as successive std::getline reads
// give them: adjacent delimiters give an empty chunk, a delimiter at the very
// end no empty last chunk, an empty text no chunk.
std::vector<std::string> SplitText(const std::string& text, char delimiter);

// ORs the /Ff bit of one field-flag word ("ReadOnly", "Multiline", ...,
// exact letter case) into flags; any other word adds nothing.
void AddFieldFlagWord(StringRef word, Int32& flags);
// ORs the /Ff bits of the space-separated words of text into flags.
void ParseFieldFlagWords(StringRef text, Int32& flags);

// Writes /F of annot from space-separated annotation flag words: Print is
// set unless "NoPrint" is there; unknown words are ignored.
void SetAnnotFlagsFromWords(SDF::Obj& annot, StringRef text);

// The flag word an optional flag object stands for in the comparisons: the
// number plus 0.5 cut toward zero (NaN gives 0, values past the 32-bit range
// its ends); 0 for a missing object or one that is no number.
Int32 FlagValueOf(SDF::Obj* flags);

// Flag comparisons of two optional flag objects (either may be null).
// Exact equality.
bool SameFlags(SDF::Obj* a, SDF::Obj* b);
// Invisible, Hidden and Print (the three lowest bits) do not count.
bool SameFlagsIgnoringLowThree(SDF::Obj* a, SDF::Obj* b);
// Only the bits of 0x3BF count: ReadOnly (64) and bits from 1024 up do not.
bool SameFlagsMasked(SDF::Obj* a, SDF::Obj* b);

}  // namespace kzr::PDF
