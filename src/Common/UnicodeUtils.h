#pragma once
// The Unicode encoding forms: single code points and whole buffers between
// UTF-8, UTF-16 and UTF-32, the 16- and 32-bit forms in native byte order
// (Nat) or byte-swapped (Swp). The host is little-endian, so Nat is UTF-16LE
// and UTF-32LE, Swp UTF-16BE and UTF-32BE.
//
// Error policy. Malformed input throws kzr::Uni::UnicodeException (code 0),
// with one exception: in native UTF-16 a high surrogate followed by a unit
// that is not a low surrogate is joined with it into one code point after a
// warning report. Input that ends inside a sequence, and a destination too
// small for the next code point, are not errors for the single-code-point and
// buffer routines: they report what they used and wrote and leave the rest.
// Decoding is accepted as given: overlong UTF-8 forms decode to their value,
// and only three-byte UTF-8 sequences are tested for surrogate values.
// No routine reads before its source or past the count it is given, or writes
// past the room it is given. Counts are in the units of their form (bytes,
// 16-bit units, 32-bit units) and are pointer-sized.
//
// The routines keep no state and may run on any number of threads. The
// converter table is constant data, complete before any code runs.
#include <cstddef>
#include <string>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Common/UStringRef.h"
#include "Common/UnicodeFwd.h"

namespace kzr::Uni {

KZR_DECLARE_EXCEPTION(UnicodeException, "UnicodeException");

using std::size_t;

// Single code points ---------------------------------------------------------

// Writes the UTF-8 form of cp (meant for cp >= 0x80; smaller values give one
// byte) and returns the bytes written, or 0 when they do not fit into room.
// Throws for cp above 0x10FFFF and for surrogate code points.
size_t CodePoint_to_UTF8_Multi(UInt32 cp, char* out, size_t room);

// Decodes the sequence that starts with a lead byte: used = 2 to 4, or 0 when
// fewer bytes than the lead byte asks for are available (cp is then 0).
// Throws for a byte that cannot lead, a bad continuation byte, a three-byte
// surrogate value and a four-byte value above 0x10FFFF.
void CodePoint_from_UTF8_Multi(const char* in, size_t available, UInt32& cp, size_t& used);

// As CodePoint_from_UTF8_Multi, and used = 1 for a byte below 0x80, 0 for no input.
void CodePoint_from_UTF8(const char* in, size_t available, UInt32& cp, size_t& used);

// The last code point of a UTF-8 text: steps back at most to the fourth byte
// from the end to find where it starts. Throws for an empty text and when no
// start is found.
void CodePoint_from_UTF8_Back(const char* in, size_t count, UInt32& cp, size_t& used);

// The 1 to 4 UTF-8 bytes of cp, written into buffer; errors as above.
StringRef CodePointToUTF8Ref(UInt32 cp, char (&buffer)[8]);

// Writes cp as one unit or a surrogate pair; returns the units written, or 0
// when room is too small. Throws for cp above 0x10FFFF and for surrogates.
size_t CodePoint_to_UTF16Nat(UInt32 cp, Unicode* out, size_t room);
size_t CodePoint_to_UTF16Swp(UInt32 cp, Unicode* out, size_t room);

// Decodes one code point: used = 1 or 2, or 0 for no input or a high
// surrogate with nothing after it (cp is then 0). Throws for a leading low
// surrogate; a high surrogate followed by another unit is joined with it
// (warning) in native order and throws in swapped order.
void CodePoint_from_UTF16Nat(const Unicode* in, size_t available, UInt32& cp, size_t& used);
void CodePoint_from_UTF16Swp(const Unicode* in, size_t available, UInt32& cp, size_t& used);

// Buffer converters ----------------------------------------------------------
// (source, source count, destination, room, consumed, written): convert code
// point by code point from the start and stop when the source is used up,
// when the next code point does not fit whole into the room left, or when
// the source ends inside a sequence. On a throw nothing is rolled back and the
// two out-parameters are not set.

void ConvertUTF8ToUTF16Nat(const char* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF8ToUTF16Swp(const char* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF8ToUTF32Nat(const char* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF8ToUTF32Swp(const char* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF16NatToUTF8(const Unicode* src, size_t count, char* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF16SwpToUTF8(const Unicode* src, size_t count, char* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF32NatToUTF8(const UInt32* src, size_t count, char* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF32SwpToUTF8(const UInt32* src, size_t count, char* dst, size_t room, size_t& consumed, size_t& written);
// From UTF-32, values up to 0xFFFF become one unit unchecked (a surrogate
// value passes); values above 0x10FFFF throw.
void ConvertUTF32NatToUTF16Nat(const UInt32* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF32NatToUTF16Swp(const UInt32* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF32SwpToUTF16Nat(const UInt32* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF32SwpToUTF16Swp(const UInt32* src, size_t count, Unicode* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF16NatToUTF32Nat(const Unicode* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF16NatToUTF32Swp(const Unicode* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF16SwpToUTF32Nat(const Unicode* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written);
void ConvertUTF16SwpToUTF32Swp(const Unicode* src, size_t count, UInt32* dst, size_t room, size_t& consumed, size_t& written);

// Whole strings --------------------------------------------------------------

// Replaces out by the native UTF-16 units of the UTF-8 bytes (two bytes per
// unit). Throws "Incomplete Unicode at end of string" when the bytes end
// inside a sequence.
void ToUTF16Native(const char* utf8, size_t count, std::string& out);

// Replaces out by the UTF-8 form of the native units. Throws "Incomplete
// Unicode at end of string" when they end with a high surrogate.
void FromUTF16Native(const Unicode* units, size_t count, std::string& out);

// The length FromUTF16Native would produce, with the same errors.
size_t CountUTF8BytesFromUTF16Native(const Unicode* units, size_t count);

// The units of the UTF-8 bytes written straight into dst, which has room for
// count units (a byte never gives more than one unit); returns the units
// written. Errors as ToUTF16Native; on a throw dst holds what was written.
size_t DecodeUTF8ToUTF16Nat(const char* utf8, size_t count, Unicode* dst);

// Span routines --------------------------------------------------------------

struct UTF32Span {
    const UInt32* data = nullptr;
    UInt32 size = 0;
};

// rest: the source not consumed; out: the destination given; written: units
// written. An empty source gives the all-zero result.
template <class View, class Out>
struct SpanConversionResult {
    View rest;
    Out* out = nullptr;
    size_t written = 0;
};

SpanConversionResult<StringRef, UInt32> ConvertUTF8ToUTF32(StringRef src, UInt32* dst, size_t room);
SpanConversionResult<UTF32Span, char> ConvertUTF32ToUTF8(UTF32Span src, char* dst, size_t room);
SpanConversionResult<UTF32Span, Unicode> ConvertUTF32ToUTF16(UTF32Span src, Unicode* dst, size_t room);
SpanConversionResult<UStringRef, char> ConvertUTF16ToUTF8(UStringRef src, char* dst, size_t room);

// Converter table ------------------------------------------------------------

using tCodePointToUTF16 = size_t (*)(UInt32, Unicode*, size_t);
using tCodePointFromUTF16 = void (*)(const Unicode*, size_t, UInt32&, size_t&);
using tUTF8ToUTF16 = void (*)(const char*, size_t, Unicode*, size_t, size_t&, size_t&);
using tUTF8ToUTF32 = void (*)(const char*, size_t, UInt32*, size_t, size_t&, size_t&);
using tUTF16ToUTF8 = void (*)(const Unicode*, size_t, char*, size_t, size_t&, size_t&);
using tUTF32ToUTF8 = void (*)(const UInt32*, size_t, char*, size_t, size_t&, size_t&);
using tUTF32ToUTF16 = void (*)(const UInt32*, size_t, Unicode*, size_t, size_t&, size_t&);
using tUTF16ToUTF32 = void (*)(const Unicode*, size_t, UInt32*, size_t, size_t&, size_t&);

// Index of the byte-order entries of the first six conversions.
enum ByteOrderIndex : int { kNativeOrder = 0, kLittleEndian = 1, kBigEndian = 2 };
// Index of the two-order conversions: 0 native, 1 swapped.
enum SwapIndex : int { kNat = 0, kSwp = 1 };

struct UnicodeConverters {
    tCodePointToUTF16 code_point_to_utf16[3];
    tCodePointFromUTF16 code_point_from_utf16[3];
    tUTF8ToUTF16 utf8_to_utf16[3];
    tUTF8ToUTF32 utf8_to_utf32[3];
    tUTF16ToUTF8 utf16_to_utf8[3];
    tUTF32ToUTF8 utf32_to_utf8[3];
    tUTF32ToUTF16 utf32_to_utf16[2][2];  // [source order][destination order]
    tUTF16ToUTF32 utf16_to_utf32[2][2];
    // Index of the low-order 16-bit half inside a byte-swapped 32-bit unit.
    int low_half_index;
};

// The table. It is constant data, filled at compile time, so it is valid
// before any code runs and is never written: every thread may read it at any
// time without set-up.
const UnicodeConverters& GetUnicodeConverters() noexcept;

// The call the toolkit's initialisation makes once; it returns the table and
// changes nothing, so calling it again, or never, is harmless.
const UnicodeConverters& SetUpUnicodeConverters() noexcept;

}  // namespace kzr::Uni
