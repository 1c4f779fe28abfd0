#pragma once
// The direction a text starts in, and the bidi mirror image of a character.
//
// The direction tests look for the first code point that is plainly
// right-to-left (Hebrew and Arabic letters and their presentation forms) or
// left-to-right (ASCII letters and the Latin ligatures); every other code
// point, digits and other scripts included, decides nothing. Malformed UTF-16
// is reported as the code-point decoder reports it.
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"

namespace kzr {

bool StartsRightToLeft(const UString& text);
bool StartsLeftToRight(const UString& text);

// The Bidi_Mirroring_Glyph of a code point (Unicode 13.0 pairs), or 0.
UInt32 GetMirroredCodePoint(UInt32 codePoint);

}  // namespace kzr
