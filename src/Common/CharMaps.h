#pragma once
// Single-character maps: the simple case maps of Unicode 7.0.0, the
// PDFDocEncoding encoder, and the toolkit's byte copy.
//
// All of them are pure functions over constant tables: no state, no
// allocation, safe on any thread at any time. Nothing here throws.
#include <cstddef>
#include <cstring>

#include "Common/Types.h"

namespace kzr {

// The Simple_Uppercase_Mapping of the code point as Unicode 7.0.0 gives it;
// the argument itself when it has none (also for values above 0x10FFFF).
UInt32 UpperCaseCodePoint(UInt32 cp) noexcept;

// The Simple_Lowercase_Mapping, likewise.
UInt32 LowerCaseCodePoint(UInt32 cp) noexcept;

// Result of PDFDocEncodeUnit for a unit without a PDFDocEncoding byte.
inline constexpr UInt32 kNoPDFDocByte = 0xFFFFFFFFu;

// The PDFDocEncoding byte of a UTF-16 unit (the low 16 bits of the argument),
// or kNoPDFDocByte. The zero unit and the undefined bytes' places have none.
UInt32 PDFDocEncodeUnit(UInt32 unit) noexcept;

// Whether every one of the count UTF-16 units has a PDFDocEncoding byte
// (PDFDocEncodeUnit); true for no units. A zero unit has none. The units
// may be null when count is 0.
bool IsPDFDocEncodable(const UInt16* units, std::size_t count) noexcept;

// Copies count bytes and returns the destination; the ranges must not overlap.
// A count of 0 touches neither pointer (either may then be null).
inline void* CopyBytes(void* destination, const void* source, std::size_t count) noexcept {
    if (count) std::memcpy(destination, source, count);
    return destination;
}

}  // namespace kzr
