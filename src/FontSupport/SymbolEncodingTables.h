#pragma once
// The byte-code tables of the symbol fonts, indexed by encoding index (the
// third hexadecimal digit of a font's private-use block): 1 Wingdings 3,
// 2 Webdings, 13 Symbol, 14 Wingdings, 15 Wingdings 2; the other indexes
// are "Invalid" entries without pairs. Each pair names a Unicode character
// that the glyph of a byte code depicts; a byte may have several, the first
// in table order being the one it maps to. Constant data, written by
// gen/SymbolEncodingGen.py.
#include "Common/Types.h"

namespace kzr::FT {

struct SymbolEncodingPair {
    UInt32 unicode;
    UInt8 code;
};

struct SymbolEncoding {
    const char* name;
    UInt32 count;
    const SymbolEncodingPair* pairs;
};

inline constexpr UInt32 kSymbolEncodingCount = 16;
extern const SymbolEncoding kSymbolEncodings[kSymbolEncodingCount];

}  // namespace kzr::FT
