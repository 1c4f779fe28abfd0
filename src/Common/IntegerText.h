#pragma once
// Integers as text in any base from 2 to 36: digits 0-9 then lower-case a-z,
// no sign for non-negative values, no padding and no prefix. The writers of
// PDF files and cross-reference entries use base 10.
//
// The caller's buffer must hold kInt32TextBytes (32-bit) or kInt64TextBytes
// (64-bit) bytes: the longest text plus its zero byte. A negative value gets a
// minus sign and its magnitude in base 10; in any other base its two's
// complement bit pattern is written as an unsigned number, so no text is ever
// longer than the unsigned one. A base outside 2..36 is reported through
// kzr::Common::Exception and the buffer is left alone.
#include "Common/Types.h"

namespace kzr {

inline constexpr UInt32 kInt32TextBytes = 33;
inline constexpr UInt32 kInt64TextBytes = 65;

// Each writes the text and its zero byte and returns the text's length.
UInt32 Int32ToBaseString(Int32 value, char* buffer, int base);
UInt32 Int64ToBaseString(Int64 value, char* buffer, int base);
UInt32 UInt32ToBaseString(UInt32 value, char* buffer, int base);
UInt32 UInt64ToBaseString(UInt64 value, char* buffer, int base);

}  // namespace kzr
