#pragma once
// The exponential pieces of gradient functions: content creation stitches
// them into one function per gradient.
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// Appends to functions a Type 2 function (N 1, Domain [0 1]) from the start
// to the end colour. Colours are 0xAARRGGBB; C0 and C1 are their red, green
// and blue over 255, or with alpha_only their alpha thrice (a grey ramp for
// a soft mask). Answers the new dictionary.
SDF::Obj* AppendExponentialFunction(SDF::Obj* functions, UInt32 start_argb, UInt32 end_argb, bool alpha_only);

}  // namespace kzr::PDF
