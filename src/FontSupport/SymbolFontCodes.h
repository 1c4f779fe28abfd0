#pragma once
// The private-use blocks in which the byte codes of the known symbol font
// families are addressed (block base plus byte code).
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::FT {

// 0xEE00 Wingdings, 0xEF00 Wingdings 2, 0xE100 Wingdings 3 (any one
// character between the name and the digit), 0xED00 Symbol, 0xE200
// Webdings, compared without case; 0 for any other name.
UInt32 GetSymbolFontPUABase(StringRef name);

}  // namespace kzr::FT
